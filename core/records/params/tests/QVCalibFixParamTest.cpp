#include "core/records/params/QVCalibFixParam.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

SQVCalibOptions Options(int32_t geometry, uint32_t extCalib) {
  SQVCalibOptions o;
  o.SetDefaults();
  o.tCorrGeom = geometry;
  o.fExtCalib = static_cast<int32_t>(extCalib);
  o.fFixParam = 0x7FFF;  // cleared by every application
  return o;
}

SQVCalibFixParam Request(uint32_t given, int32_t method) {
  SQVCalibFixParam r;
  r.fGiven = given;
  r.methodCode = method;
  r.tCamSpaceConvert = 1;
  r.tDisplayArrangement = 3;
  r.defCntRatio = 2.35f;
  r.fGeomCorrAreaSz = 0.8f;
  r.patternPadding = -6;
  r.fEdgeBlendLinearize = 0.25f;
  r.fExtCalib = static_cast<int32_t>(0xFFFFFFFFu);
  r.fExtSCCalibCreate = 12;
  return r;
}

TEST(QVCalibFixParamTest, MethodCodesMapBothWays) {
  struct Case {
    int32_t code;
    int32_t geometry;
    uint32_t surfaceBits;
  } cases[] = {
      {0, 0, 0},
      {1, 1, 0},
      {2, 2, 0},
      {3, 2, kQVExtCalibSimpleSurface},
      {4, 2, kQVExtCalibExtSimpleSurface},
      {5, 3, 0},
      {6, 4, 0},
      {7, 5, 0},
      {8, 6, 0},
      {9, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SQVCalibOptions o = Options(5, kQVExtCalibSimpleSurface | kQVExtCalibExtSimpleSurface | 0x10);
    ASSERT_EQ(SetCalibMethodFromCode(o, c.code), 1);
    EXPECT_EQ(o.tCorrGeom, c.geometry);
    EXPECT_EQ(static_cast<uint32_t>(o.fExtCalib), c.surfaceBits | 0x10) << "only the surface bits change";
    EXPECT_EQ(QVCalibMethodCode(o), c.code);
  }
  for (int32_t bad : {-1, 10, 11}) {
    SQVCalibOptions o = Options(5, 0x8004);
    EXPECT_EQ(SetCalibMethodFromCode(o, bad), 0);
    EXPECT_EQ(o.tCorrGeom, 5);
    EXPECT_EQ(o.fExtCalib, 0x8004);
  }
  EXPECT_EQ(QVCalibMethodCode(Options(2, 0x8004)), 3) << "both surface bits: simple surface";
  EXPECT_EQ(QVCalibMethodCode(Options(8, 0)), kQVCalibMethodNone);
  EXPECT_EQ(QVCalibMethodCode(Options(-1, 0)), kQVCalibMethodNone);
}

TEST(QVCalibFixParamTest, ApplyingRequestsByTable) {
  struct Case {
    const char* what;
    uint32_t given;
    int32_t method;
    uint32_t mask;
    int result;
    int32_t geometry;
    uint32_t extCalib;
    int32_t fixed;
    float ratio;
    int32_t arrangement;
  } cases[] = {
      {"method 3 and ratio", 0x0A, 3, kQVFixAllTransfers, 1, 2, 0x10 | kQVExtCalibSimpleSurface, 0x0A, 2.35f,
       1},
      {"method 11 fails, the ratio still applies", 0x0A, 11, kQVFixAllTransfers, 0, 5, 0x8010, 0x08, 2.35f,
       1},
      {"given but not allowed", 0x0E, 4, kQVFixMethodAndLayout, 1, 2, 0x10 | kQVExtCalibExtSimpleSurface,
       0x06, 1.3333334f, 3},
      {"nothing given clears the marks", 0, 3, kQVFixAllTransfers, 1, 5, 0x8010, 0, 1.3333334f, 1},
      {"value bits are not transfers", kQVFixValueA | kQVFixValueB, 3, 0xFFFFFFFF, 1, 5, 0x8010, 0,
       1.3333334f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVCalibOptions o = Options(5, 0x8010);
    EXPECT_EQ(o.ApplyFixedParams(Request(c.given, c.method), c.mask), c.result);
    EXPECT_EQ(o.tCorrGeom, c.geometry);
    EXPECT_EQ(static_cast<uint32_t>(o.fExtCalib), c.extCalib);
    EXPECT_EQ(o.fFixParam, c.fixed);
    EXPECT_EQ(o.defCntRatio, c.ratio);
    EXPECT_EQ(o.tDisplayArrangement, c.arrangement);
  }
}

TEST(QVCalibFixParamTest, EveryTransferOfTheFullMask) {
  SQVCalibOptions o = Options(0, 0xFFFFFFFF);
  ASSERT_EQ(o.ApplyFixedParams(Request(0xFFFFFFFF, 1), kQVFixAllTransfers), 1);
  EXPECT_EQ(o.fFixParam, static_cast<int32_t>(kQVFixAllTransfers));
  EXPECT_EQ(o.tCorrGeom, 1);
  EXPECT_EQ(o.tCamSpaceConvert, 1);
  EXPECT_EQ(o.tDisplayArrangement, 3);
  EXPECT_EQ(o.defCntRatio, 2.35f);
  EXPECT_EQ(o.fGeomCorrAreaSz, 0.8f);
  EXPECT_EQ(o.patternPadding, -6) << "copied as requested";
  EXPECT_EQ(o.fEdgeBlendLinearize, 0.25f);
  EXPECT_EQ(o.fExtSCCalibCreate, 12);
  // The method cleared the surface bits; the request cannot set them.
  EXPECT_EQ(static_cast<uint32_t>(o.fExtCalib), 0xFFFFFFFFu & ~0x8004u);

  // Request bits only where the mask lets them through; kept bits stay.
  SQVCalibOptions kept = Options(2, 0xFA009C07);
  SQVCalibFixParam r = Request(kQVFixExtCalib, 0);
  r.fExtCalib = 0;
  ASSERT_EQ(kept.ApplyFixedParams(r, kQVFixAllTransfers), 1);
  EXPECT_EQ(static_cast<uint32_t>(kept.fExtCalib), 0xFA009C07u);
  r.fExtCalib = static_cast<int32_t>(0xFFFFFFFFu);
  kept.fExtCalib = 0;
  ASSERT_EQ(kept.ApplyFixedParams(r, kQVFixAllTransfers), 1);
  EXPECT_EQ(static_cast<uint32_t>(kept.fExtCalib), 0x05FF63F8u);
}

TEST(QVCalibFixParamTest, ExportingFillsOnlyTheWantedFields) {
  SQVCalibOptions o = Options(2, 0x8004 | 0x01000000 | 0x2);
  o.tCamSpaceConvert = 1;
  o.patternPadding = 5;
  o.fFixParam = 0x1234;
  SQVCalibFixParam r;
  r.fGiven = kQVFixMethod | kQVFixExtCalib | kQVFixPatternPadding;
  r.tCamSpaceConvert = -9;
  ASSERT_EQ(o.ExportFixedParams(r), 1);
  EXPECT_EQ(r.methodCode, 3);
  EXPECT_EQ(static_cast<uint32_t>(r.fExtCalib), 0x01000000u) << "only the request bits";
  EXPECT_EQ(r.patternPadding, 5);
  EXPECT_EQ(r.tCamSpaceConvert, -9) << "not wanted";
  EXPECT_EQ(o.fFixParam, 0x1234) << "export leaves the marks";

  SQVCalibOptions none = Options(12, 0);
  SQVCalibFixParam wanted;
  wanted.fGiven = kQVFixMethod | kQVFixDefCntRatio;
  wanted.methodCode = 4;
  EXPECT_EQ(none.ExportFixedParams(wanted), 0);
  EXPECT_EQ(wanted.methodCode, kQVCalibMethodNone);
  EXPECT_EQ(wanted.defCntRatio, 1.3333334f);

  // What one calibration exports, another applies to the same options.
  SQVCalibFixParam all;
  all.fGiven = kQVFixAllTransfers;
  SQVCalibOptions source = Options(4, 0x00200008);
  source.defCntRatio = 1.6f;
  ASSERT_EQ(source.ExportFixedParams(all), 1);
  SQVCalibOptions target = Options(0, 0x8004);
  ASSERT_EQ(target.ApplyFixedParams(all, kQVFixAllTransfers), 1);
  target.fFixParam = source.fFixParam;
  EXPECT_EQ(std::memcmp(&target, &source, sizeof(target)), 0);
}

TEST(QVCalibFixParamTest, AnySurfaceGeometry) {
  struct Case {
    int32_t geometry;
    uint32_t before;
    uint32_t after;
  } cases[] = {
      {2, 0x8004 | 0x10, 0x10}, {0, 0x4, 0}, {1, 0x4, 0x4},  // already any surface: nothing changes
  };
  for (const Case& c : cases) {
    SQVCalibOptions o = Options(c.geometry, c.before);
    EXPECT_EQ(o.SetAnySurfaceGeometry(), 1);
    EXPECT_EQ(o.tCorrGeom, 1);
    EXPECT_EQ(static_cast<uint32_t>(o.fExtCalib), c.after);
  }
}

}  // namespace
