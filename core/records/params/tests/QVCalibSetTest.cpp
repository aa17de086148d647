// The calibration set record: defaults, release, reset and copies, the
// summary entry, completeness, the camera-space size, generated sets, dummy
// camera maps and the stream size.

#include "core/records/params/QVCalibSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "core/runtime/services/QVLibraryInit.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

bool SamePlain(const SQVCalibSet& a, const SQVCalibSet& b) {
  return std::memcmp(static_cast<const SQVCalibSetPlain*>(&a), static_cast<const SQVCalibSetPlain*>(&b),
                     sizeof(SQVCalibSetPlain)) == 0;
}

void MakeMaps(SQVImgBuffer& image, int32_t w, int32_t h, int32_t frames) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(w, h, kQVImgFloatBGR, "maps", frames, 0, 0, 0), 1);
  ASSERT_EQ(image.Create(&f, 1), 1);
  for (int32_t i = 0; i < frames; ++i) image.FillFrameFloat(i, 0.25f * static_cast<float>(i + 1), 40 + i);
}

SQVDisplayCalib* AddMember(SQVCalibSet& set, int32_t resID, int32_t tileID = -1) {
  SQVDisplayCalib* c = SQVDisplayCalib::New();
  EXPECT_NE(c, nullptr);
  c->srcPrjInfo.resID = resID;
  c->tileID = tileID;
  set.displayCalibs.Append(c);
  return c;
}

// A set with something in every part.
void MakeBusy(SQVCalibSet& set) {
  set.uid = 77;
  set.iListPos = 4;
  set.compoundID = 3;
  set.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibDisplayCompound);
  set.colorAdjustment[3] = 0.5f;
  pt::CopyText(set.strSrcW, std::u16string_view(u"hall"));
  ASSERT_EQ(set.VCDef.MakeDefault(1.5f, kQVPtTopoRegular, 1, 3, 3), 1);
  ASSERT_EQ(set.PrjMask.Create(16, 8, 1), 1);
  set.LoD0Plane.bFilled = 1;
  set.LoD0Plane.HomoMat[0] = 2.0f;
  MakeMaps(set.PrjBmp, 8, 4, 2);
  MakeMaps(set.CamBmp, 6, 5, 3);
  MakeMaps(set.Map3DBmp, 2, 2, 1);
  set.cntSpace3DConvert.cntSpaceW = 640;
  ASSERT_EQ(set.cntSpace3DConvert.transVC.MakeDefault(1.0f, kQVPtTopoRegular, 0, 2, 2), 1);
  ASSERT_NE(set.bubbleDetectI.bubbles.Append(), nullptr);
  set.bubbleDetectI.header.bFilled = 1;
  AddMember(set, 1);
  AddMember(set, 2);
}

TEST(QVCalibSetTest, ANewSetHasItsDefaults) {
  SQVCalibSet set;
  EXPECT_EQ(set.iListPos, -1);
  EXPECT_EQ(set.compoundID, -1);
  EXPECT_EQ(set.superCompoundID, -1);
  EXPECT_EQ(set.uidCompoundDS, -1);
  EXPECT_EQ(set.PrjInfo.resID, -1);
  EXPECT_EQ(set.PrjInfo.tDevClass, 5);
  EXPECT_EQ(set.CamInfo.idAgent, -1);
  EXPECT_EQ(set.displayCalibs.count, 0);
  EXPECT_EQ(set.displayCalibs.first, nullptr);
  EXPECT_EQ(set.MethDesc.defCntRatio, 1.3333334f);
  EXPECT_EQ(set.MethDesc.tTexMapping, 1);
  EXPECT_EQ(set.MethDesc.vDefBgColor[3], 1.0f);
  EXPECT_EQ(set.MethDesc.fGeomCorrAreaSz, 1.2f);
  EXPECT_EQ(set.MethDesc.qVisiblePrjRegionExtend, 30u);
  EXPECT_EQ(set.MethDesc.tDisplayArrangement, 1);
  const float colors[kQVColorAdjustCount] = {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < kQVColorAdjustCount; ++i) EXPECT_EQ(set.colorAdjustment[i], colors[i]) << i;
  EXPECT_EQ(set.PartCntInfo.vRelPartCntPos[2], 1.0f);
  EXPECT_EQ(set.LoD0Plane.dispScaleX, 1.0);
  EXPECT_EQ(set.CamBmp.iCurrent, -1);
  EXPECT_EQ(set.next, nullptr);
  EXPECT_EQ(set.prev, nullptr);
  EXPECT_EQ(set.qPlainSize, sizeof(SQVCalibSetPlain));
  EXPECT_EQ(set.IsComplete(), 0);
}

TEST(QVCalibSetTest, CopyFromNullEqualsReset) {
  SQVCalibSet reset;
  MakeBusy(reset);
  reset.Reset();
  SQVCalibSet copied;
  MakeBusy(copied);
  EXPECT_EQ(copied.CopyFrom(nullptr), 1);
  const SQVCalibSet fresh;
  for (const SQVCalibSet* s : {&reset, &copied}) {
    EXPECT_TRUE(SamePlain(*s, fresh));
    EXPECT_EQ(s->VCDef.points.count, 0u);
    EXPECT_EQ(s->VCDef.tPtTopo, kQVPtTopoNone);
    EXPECT_EQ(s->PrjMask.HasBitmap(), 0);
    EXPECT_EQ(std::memcmp(&s->LoD0Plane, &fresh.LoD0Plane, sizeof(SQVDisplayHomography)), 0);
    for (const SQVImgBuffer* image : {&s->PrjBmp, &s->CamBmp, &s->Map3DBmp}) {
      EXPECT_EQ(image->frames.count, 0u);
      EXPECT_EQ(image->fmt.Width, 0);
      EXPECT_EQ(image->iCurrent, -1);
    }
    EXPECT_EQ(s->cntSpace3DConvert.cntSpaceW, 0);
    EXPECT_EQ(s->bubbleDetectI.bubbles.count, 0u);
    EXPECT_EQ(s->bubbleDetectI.header.bFilled, 0);
    EXPECT_EQ(s->displayCalibs.count, 0);
    EXPECT_EQ(s->displayCalibs.first, nullptr);
  }
}

TEST(QVCalibSetTest, ReleaseFreesTheOwnedMemoryAndKeepsThePlainPart) {
  SQVCalibSet set;
  MakeBusy(set);
  set.Release();
  EXPECT_EQ(set.uid, 77u);
  EXPECT_EQ(set.compoundID, 3);
  EXPECT_EQ(set.VCDef.points.count, 0u);
  EXPECT_EQ(set.PrjMask.MaskBmp.frames.count, 0u);
  EXPECT_EQ(set.PrjBmp.frames.count, 0u);
  EXPECT_EQ(set.CamBmp.frames.count, 0u);
  EXPECT_EQ(set.cntSpace3DConvert.transVC.points.count, 0u);
  EXPECT_EQ(set.bubbleDetectI.bubbles.buffer, nullptr);
  EXPECT_EQ(set.displayCalibs.first, nullptr);
}

TEST(QVCalibSetTest, CopyFromIsDeepAndCopyContentLeavesListAndPlainPart) {
  SQVCalibSet source;
  MakeBusy(source);
  SQVCalibSet copy;
  ASSERT_EQ(copy.CopyFrom(&source), 1);
  EXPECT_TRUE(SamePlain(copy, source));
  EXPECT_EQ(copy.iListPos, 4);
  EXPECT_EQ(copy.VCDef.points.count, 9u);
  EXPECT_NE(copy.VCDef.points.buffer, source.VCDef.points.buffer);
  ASSERT_EQ(copy.CamBmp.frames.count, 3u);
  EXPECT_NE(copy.CamBmp.frames[0]->pData, source.CamBmp.frames[0]->pData);
  EXPECT_EQ(std::memcmp(copy.CamBmp.frames[2]->pData, source.CamBmp.frames[2]->pData, source.CamBmp.fmt.BytPerBm),
            0);
  EXPECT_EQ(copy.LoD0Plane.HomoMat[0], 2.0f);
  EXPECT_EQ(copy.bubbleDetectI.bubbles.count, 1u);
  EXPECT_EQ(copy.cntSpace3DConvert.cntSpaceW, 640);
  ASSERT_EQ(copy.displayCalibs.count, 2);
  EXPECT_NE(copy.displayCalibs.first, source.displayCalibs.first);
  EXPECT_EQ(copy.displayCalibs.last->srcPrjInfo.resID, 2);
  EXPECT_EQ(copy.next, nullptr);

  SQVCalibSet content;
  ASSERT_EQ(content.CopyContent(source), 1);
  EXPECT_TRUE(SamePlain(content, SQVCalibSet{}));
  EXPECT_EQ(content.displayCalibs.count, 0);
  EXPECT_EQ(content.VCDef.points.count, 9u);
  EXPECT_EQ(content.Map3DBmp.frames.count, 1u);
}

TEST(QVCalibSetTest, CompletenessByKind) {
  enum Grid { kNoGrid, kThree, kFour };
  struct Case {
    const char* what;
    uint32_t ext;
    int members;       // members added with resID / tileID 0 ...
    bool badMember;    // the last member has resID (tileID) -1
    Grid grid;
    bool display;      // PrjInfo resID 0 and uidStr set
    int32_t tCorrColor, tCorrGeom, fExtCorrColor;
    bool prjBmp, camBmp;
    int complete;
  };
  const uint32_t dc = kQVExtCalibDisplayCompound;
  const uint32_t sc = kQVExtCalibSuperCompound;
  const Case cases[] = {
      {"compound 0x100 without members", dc | 0x100, 0, false, kNoGrid, false, 9, 0, 0, false, false, 1},
      {"compound without members", dc, 0, false, kFour, true, 3, 0, 0, false, false, 0},
      {"compound, a member without display", dc, 2, true, kFour, true, 3, 0, 0, false, false, 0},
      {"compound with a grid", dc, 2, false, kFour, false, 9, 0, 0, false, false, 1},
      {"compound, 3 points, falls to the display", dc, 2, false, kThree, false, 3, 0, 0, false, false, 0},
      {"compound, 3 points, display, colour 2 with members", dc, 1, false, kThree, true, 2, 0, 1, false, false, 1},
      {"compound, 3 points, display, colour 3 geometry 4", dc, 1, false, kThree, true, 3, 4, 0, false, true, 1},
      {"super compound, member without tile", sc, 2, true, kFour, true, 3, 0, 0, false, false, 0},
      {"super compound without members, grid", sc, 0, false, kFour, false, 9, 0, 0, false, false, 1},
      {"single without display", 0, 0, false, kFour, false, 3, 0, 0, true, true, 0},
      {"colour 0 all there", 0, 0, false, kFour, true, 0, 0, 0, true, true, 1},
      {"colour 1 without CamBmp", 0, 0, false, kFour, true, 1, 0, 0, true, false, 0},
      {"colour 1 three points", 0, 0, false, kThree, true, 1, 0, 0, true, true, 0},
      {"colour 2 without the flag", 0, 1, false, kNoGrid, true, 2, 0, 0, false, false, 0},
      {"colour 2 flag without members", 0, 0, false, kNoGrid, true, 2, 0, 1, false, false, 0},
      {"colour 3 geometry 3", 0, 0, false, kNoGrid, true, 3, 3, 0, true, true, 1},
      {"colour 3 geometry 3 no PrjBmp", 0, 0, false, kFour, true, 3, 3, 0, false, true, 0},
      {"colour 3 geometry 4", 0, 0, false, kNoGrid, true, 3, 4, 0, false, true, 1},
      {"colour 3 geometry 5 no grid", 0, 0, false, kNoGrid, true, 3, 5, 0, true, true, 0},
      {"colour 3 geometry 5", 0, 0, false, kFour, true, 3, 5, 0, true, false, 1},
      {"colour 3 geometry 2 grid", 0, 0, false, kFour, true, 3, 2, 0, false, false, 1},
      {"colour 4", 0, 0, false, kFour, true, 4, 0, 0, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVCalibSet set;
    set.MethDesc.fExtCalib = static_cast<int32_t>(c.ext);
    for (int i = 0; i < c.members; ++i) {
      const int32_t id = c.badMember && i == c.members - 1 ? -1 : i;
      AddMember(set, (c.ext & sc) != 0 ? 0 : id, (c.ext & sc) != 0 ? id : -1);
    }
    if (c.grid != kNoGrid) {
      ASSERT_EQ(set.VCDef.points.SetCount(c.grid == kFour ? 4 : 3), 1);
    }
    if (c.display) {
      set.PrjInfo.resID = 0;
      pt::CopyText(set.PrjInfo.uidStr, std::u16string_view(u"DISPLAY1"));
    }
    set.MethDesc.tCorrColor = c.tCorrColor;
    set.MethDesc.tCorrGeom = c.tCorrGeom;
    set.MethDesc.fExtCorrColor = c.fExtCorrColor;
    if (c.prjBmp) MakeMaps(set.PrjBmp, 4, 4, 1);
    if (c.camBmp) MakeMaps(set.CamBmp, 4, 4, 2);
    EXPECT_EQ(set.IsComplete(), c.complete);
  }
}

TEST(QVCalibSetTest, CameraSpaceSize) {
  QVSetViewDimMax(2048);
  struct Case {
    const char* what;
    uint32_t camType;  // kQVImgTypeNone: no camera image
    int32_t tCorrGeom;
    float ratio;
    int result;
    int32_t w, h;
  };
  const Case cases[] = {
      {"ratio 1.6", kQVImgTypeNone, 2, 1.6f, 1, 2048, 1280},
      {"ratio 0.5", kQVImgTypeNone, 2, 0.5f, 1, 1024, 2048},
      {"ratio 0", kQVImgTypeNone, 2, 0.0f, 1, 2048, 2048},
      {"geometry 0 takes the display", kQVImgTypeNone, 0, 1.6f, 1, 1920, 1200},
      {"a float camera image", kQVImgFloatBGR, 2, 1.6f, 1, 320, 200},
      {"a 16-bit camera image", kQVImgI16Gray, 2, 1.6f, 1, 320, 200},
      {"a point image is no camera space", kQVImgVCPoint, 2, 1.0f, 1, 2048, 2048},
  };
  for (const Case& c : cases) {
    SQVCalibSet set;
    set.MethDesc.tCorrGeom = c.tCorrGeom;
    set.PrjInfo.rDimW = 1920;
    set.PrjInfo.rDimH = 1200;
    if (c.camType != kQVImgTypeNone) {
      SQVImgFormat f;
      ASSERT_EQ(f.Init(320, 200, c.camType, nullptr, 1, 0, 0, 0), 1) << c.what;
      ASSERT_EQ(set.CamBmp.Create(&f, 1), 1) << c.what;
    }
    int32_t w = 0, h = 0;
    EXPECT_EQ(set.GetCamSpaceSize(&w, &h, c.ratio), c.result) << c.what;
    EXPECT_EQ(w, c.w) << c.what;
    EXPECT_EQ(h, c.h) << c.what;
  }
  SQVCalibSet display;  // geometry 0 without a display size
  int32_t w = 0, h = 0;
  EXPECT_EQ(display.GetCamSpaceSize(&w, &h, 1.0f), 0);
  EXPECT_EQ(display.GetCamSpaceSize(nullptr, &h, 1.0f), 0);
  QVSetViewDimMax(kQVViewDimMaxDefault);
}

SQVDeviceDesc Display(int32_t w, int32_t h) {
  SQVDeviceDesc d;
  d.resID = 2;
  d.rDimW = w;
  d.rDimH = h;
  pt::CopyText(d.uidStr, std::u16string_view(u"DISPLAY2"));
  pt::CopyText(d.descStr, std::u16string_view(u"Left"));
  return d;
}

TEST(QVCalibSetTest, GeneratedSetsForDisplaysWithoutCamera) {
  SQVCalibSet set;
  MakeBusy(set);
  const SQVDeviceDesc good = Display(1920, 1080);
  SQVDeviceDesc noId = good;
  noId.uidStr[0] = 0;
  SQVDeviceDesc negative = good;
  negative.resID = -1;
  const SQVDeviceDesc flat = Display(1920, 0);
  const struct {
    const char* what;
    const SQVDeviceDesc* display;
    float num, den;
  } refused[] = {{"no description", nullptr, 16, 9},  {"empty uidStr", &noId, 16, 9},
                 {"negative resID", &negative, 16, 9}, {"no height", &flat, 16, 9},
                 {"numerator 0", &good, 0, 9},         {"denominator -1", &good, 16, -1}};
  for (const auto& r : refused) {
    EXPECT_EQ(set.InitGenerated(r.display, 1, r.num, r.den, 1), 0) << r.what;
    EXPECT_EQ(set.uid, 77u) << r.what << ": the set stays untouched";
    EXPECT_EQ(set.VCDef.points.count, 9u) << r.what;
  }

  ASSERT_EQ(set.InitGenerated(&good, 1, 16, 9, 2), 1);
  EXPECT_NE(set.uid, 77u);
  EXPECT_NE(set.tmCreated.wYear, 0);
  EXPECT_EQ(pt::TextOf(set.PrjInfo.descStr), u"Left");
  EXPECT_EQ(set.CamInfo.bActive, 1);
  EXPECT_EQ(pt::TextOf(set.CamInfo.uidStr), u"Camera DUMMY");
  EXPECT_EQ(pt::TextOf(set.CamInfo.descStr), u"Camera DUMMY");
  EXPECT_EQ(set.CamInfo.resID, 2147483647);
  EXPECT_EQ(pt::TextOf(set.strSrcW), u"generated");
  EXPECT_EQ(set.MethDesc.fDefRenderFeature, 1);
  EXPECT_EQ(set.MethDesc.tCorrGeom, 0);
  EXPECT_EQ(set.MethDesc.tCorrColor, 3);
  EXPECT_EQ(set.MethDesc.fExtCalib, 0) << "reset before";
  EXPECT_EQ(set.displayCalibs.count, 0);
  EXPECT_EQ(set.CamBmp.frames.count, 0u);
  for (const SQVPrjMask* m : {&set.PrjMask, &set.PrjCalibMask}) {
    EXPECT_EQ(m->ViewW, 1920);
    EXPECT_EQ(m->ViewH, 1080);
    EXPECT_EQ(m->HasBitmap(), 0);
  }
  EXPECT_EQ(set.VCDef.tPtTopo, kQVPtTopoRegular);
  EXPECT_EQ(set.VCDef.tPtInterpolate, 2);
  EXPECT_EQ(set.VCDef.points.count, 4u);
  EXPECT_FLOAT_EQ(set.VCDef.viewRatio, 16.0f / 9.0f);
  EXPECT_EQ(set.IsComplete(), 1);

  ASSERT_EQ(set.InitGenerated(&good, 0, 4, 3, 2), 1);
  EXPECT_EQ(set.VCDef.tPtTopo, kQVPtTopoCornersCentre);
  EXPECT_EQ(set.VCDef.tPtInterpolate, 0);
  // The set's own display may be the description.
  ASSERT_EQ(set.InitGenerated(&set.PrjInfo, 0, 4, 3, 0), 1);
  EXPECT_EQ(set.PrjInfo.rDimW, 1920);
}

float Pixel(const SQVImgBuffer& image, int32_t frame, int32_t x, int32_t y, int channel) {
  const SQVImgFrame* f = image.GetFrame(frame);
  float v = 0;
  std::memcpy(&v, f->pData + static_cast<size_t>(y) * image.fmt.BytPerLn + (static_cast<size_t>(x) * 3 + channel) * 4,
              sizeof v);
  return v;
}

TEST(QVCalibSetTest, DummyCameraMaps) {
  {
    SQVCalibSet set;
    set.MethDesc.tCorrGeom = kQVCorrGeomAnySurface;
    EXPECT_EQ(set.AddDummyCameraMaps(640, 480), 1);
    SQVCalibSet reference;
    reference.MethDesc.tCorrGeom = kQVCorrGeomAnySurface;
    EXPECT_TRUE(SamePlain(set, reference)) << "nothing changes";
    EXPECT_EQ(set.CamBmp.frames.count, 0u);
    EXPECT_EQ(set.CamInfo.resID, -1);
    set.MethDesc.tCorrGeom = 0;
    EXPECT_EQ(set.AddDummyCameraMaps(0, 480), 0);
    EXPECT_EQ(set.AddDummyCameraMaps(640, -1), 0);
    EXPECT_EQ(set.CamBmp.frames.count, 0u);
  }
  {
    SQVCalibSet single;
    single.PrjInfo.rDimW = 8;
    single.PrjInfo.rDimH = 6;
    single.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibSimpleSurface | kQVExtCalibExtSimpleSurface | 0x80);
    single.MethDesc.tCorrColor = 3;
    ASSERT_EQ(single.AddDummyCameraMaps(5, 4), 1);
    ASSERT_EQ(single.CamBmp.frames.count, 4u);
    EXPECT_EQ(single.CamBmp.fmt.tImage, kQVImgFloatBGR);
    EXPECT_EQ(single.CamBmp.fmt.Width, 5);
    EXPECT_EQ(single.CamBmp.frames[1]->iFrameNo, 18);
    EXPECT_EQ(single.CamBmp.frames[2]->iFrameNo, 19);
    EXPECT_EQ(single.CamBmp.frames[3]->iFrameNo, 9);
    EXPECT_EQ(single.CamBmp.frames[3]->tFill, 1);
    EXPECT_EQ(Pixel(single.CamBmp, 1, 4, 3, 2), 1.0f);
    EXPECT_EQ(Pixel(single.CamBmp, 0, 4, 3, 0), 0.0f) << "frame 0 stays cleared";
    EXPECT_EQ(Pixel(single.CamBmp, 3, 0, 0, 2), 1.0f);
    EXPECT_GT(Pixel(single.CamBmp, 3, 4, 3, 0), Pixel(single.CamBmp, 3, 0, 3, 0));
    ASSERT_EQ(single.PrjBmp.frames.count, 3u);
    EXPECT_EQ(single.PrjBmp.fmt.Width, 8);
    EXPECT_EQ(single.PrjBmp.fmt.Height, 6);
    EXPECT_EQ(single.PrjBmp.frames[0]->iFrameNo, 1);
    EXPECT_EQ(single.PrjBmp.frames[0]->tFill, 1);
    EXPECT_EQ(single.PrjBmp.frames[2]->iFrameNo, 16);
    EXPECT_EQ(Pixel(single.PrjBmp, 2, 7, 5, 1), 1.0f);
    EXPECT_EQ(single.MethDesc.fExtCalib, 0x80);
    EXPECT_EQ(single.MethDesc.fDefRenderFeature, 35);
    EXPECT_EQ(single.MethDesc.tCorrGeom, 2);
    EXPECT_EQ(single.MethDesc.tCorrColor, 0);
    EXPECT_EQ(single.CamInfo.resID, 2147483645);
    EXPECT_EQ(single.CamInfo.rDimW, 5);
    EXPECT_EQ(single.CamInfo.rDimH, 4);
    EXPECT_EQ(pt::TextOf(single.CamInfo.descStr), u"Camera DUMMY");
  }
  {
    SQVCalibSet compound;
    compound.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibSuperCompound);
    MakeMaps(compound.PrjBmp, 4, 4, 2);
    ASSERT_EQ(compound.AddDummyCameraMaps(5, 4), 1);
    ASSERT_EQ(compound.CamBmp.frames.count, 1u);
    EXPECT_EQ(compound.CamBmp.frames[0]->iFrameNo, 17);
    EXPECT_EQ(Pixel(compound.CamBmp, 0, 2, 2, 0), 1.0f);
    EXPECT_EQ(compound.PrjBmp.frames.count, 0u);
    EXPECT_EQ(compound.PrjBmp.fmt.Width, 0);
  }
  {
    SQVCalibSet noDisplay;  // a single display of no size: its maps cannot be made
    EXPECT_EQ(noDisplay.AddDummyCameraMaps(5, 4), -1);
  }
}

TEST(QVCalibSetTest, FillEntrySummarisesTheFirst128Members) {
  SQVCalibSet set;
  MakeBusy(set);
  set.uidOrigin = -9;
  set.tmCreated.wYear = 2024;
  set.PrjMask.fKindOf = 0x6;
  set.displayCalibs.Clear();
  for (int i = 0; i < 130; ++i) {
    SQVDisplayCalib* c = AddMember(set, i);
    c->uid = 1000 + static_cast<uint64_t>(i);
    c->tScatterCorr = i % 3;
    c->extAdjust[0] = 0.25f;
  }
  SQVDisplayCalib* first = set.displayCalibs.first;
  first->primColor.green = 0.5f;
  ASSERT_EQ(first->topology.surfAreas.SetCount(2), 1);
  first->topology.surfAreas[0].fSurfacePos = 0;
  first->topology.surfAreas[1].fSurfacePos = 4;
  MakeMaps(first->CalibBmp, 3, 3, 1);

  auto entry = std::make_unique<SQVCalibSetEntry>();
  entry->ScatterCalibInfo[127].tileID = 55;
  entry->iWorkIndex = 6;
  set.FillEntry(entry.get());
  EXPECT_EQ(entry->uid, 77u);
  EXPECT_EQ(entry->uidOrigin, -9);
  EXPECT_EQ(entry->tmCreated.wYear, 2024);
  EXPECT_EQ(entry->compoundID, 3);
  EXPECT_EQ(entry->_fKindOf, 0x6);
  EXPECT_EQ(pt::TextOf(entry->strSrcW), u"hall");
  EXPECT_EQ(std::memcmp(&entry->CamBMPDef, &set.CamBmp.fmt, sizeof(SQVImgFormat)), 0);
  EXPECT_EQ(entry->PrjBMPDef.Width, 8);
  EXPECT_EQ(entry->iWorkIndex, 0);
  EXPECT_EQ(entry->bytPerCalib, static_cast<int32_t>(set.BinarySize()));
  int used = 0;
  for (const SQVScatterCalibInfo& slot : entry->ScatterCalibInfo) used += slot.bSuitable;
  EXPECT_EQ(used, 128);
  const SQVScatterCalibInfo& s0 = entry->ScatterCalibInfo[0];
  EXPECT_EQ(s0.uid, 1000u);
  EXPECT_EQ(s0.primColor.green, 0.5f);
  EXPECT_EQ(s0.extAdjust[0], 0.25f);
  EXPECT_EQ(s0.fDstPrjPos, 0);
  EXPECT_EQ(s0.fSrcPrjPos, 4);
  EXPECT_EQ(s0.calibBMPDef.Width, 3);
  EXPECT_EQ(s0.szDynData, static_cast<int32_t>(first->BinarySize()));
  const SQVScatterCalibInfo& s127 = entry->ScatterCalibInfo[127];
  EXPECT_EQ(s127.srcPrjInfo.resID, 127);
  EXPECT_EQ(s127.tScatterCorr, 127 % 3);
  EXPECT_EQ(s127.tileID, -1);
  EXPECT_EQ(s127.fDstPrjPos, 1) << "no surface area";
  EXPECT_EQ(s127.fSrcPrjPos, 1);
  set.FillEntry(nullptr);
}

TEST(QVCalibSetTest, StreamSizeAddsTheParts) {
  SQVCalibSet empty;
  // Fixed blocks, two masks and four images without frames, the additional
  // parameters without a camera mask.
  EXPECT_EQ(empty.BinarySize(), 1740u + 2 * 132 + 17184 + 4 * 132);

  SQVCalibSet set;
  ASSERT_EQ(set.VCDef.MakeDefault(1.0f, kQVPtTopoRegular, 0, 3, 2), 1);
  MakeMaps(set.PrjBmp, 4, 2, 2);
  ASSERT_EQ(set.PrjBmp.SetFrameCount(3), 1);
  SQVImgFrame::Delete(set.PrjBmp.frames[2]);
  set.PrjBmp.frames[2] = nullptr;  // an empty slot
  ASSERT_EQ(set.PrjMask.MaskDef.SetCount(5), 1);
  ASSERT_NE(set.bubbleDetectI.bubbles.Append(), nullptr);
  SQVImgFormat mask;
  ASSERT_EQ(mask.Init(8, 8, kQVImgGray, nullptr, 2, 0, 0, 0), 1);
  ASSERT_EQ(set.AdditionalCalibParam.CamMask.Create(&mask, 1), 1);
  const uint64_t prj = 132 + 2 * (12 + 4 * 2 * 12) + 4;
  const uint64_t camMask = 2 * 64;
  EXPECT_EQ(set.BinarySize(), 1740u + 6 * 52 + (2 * 132 + 10) + (17184 + camMask) + prj + 3 * 132 + 44);
}

}  // namespace
