#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/records/parsers/QVDeviceParamCacheParser.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/text/tests/CommaLocale.h"

namespace {

namespace pt = platform::text;
using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;

std::string TextOf(CQVSWS_INI_FileParserBase& p) {
  CQVTextArray text;
  EXPECT_EQ(p.WriteText(&text), 1);
  return std::string(QVTextOf(text));
}

bool SameEntry(const SQVDisplayCacheEntry& a, const SQVDisplayCacheEntry& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One display with every group and one camera with both files.
void Fill(CQVSWS_DeviceParamCache_FileParser& p) {
  SQVDisplayCacheEntry* d = nullptr;
  ASSERT_EQ(p.FindOrAddDisplay(&d, "Proj & <\"1\"> \xC3\xA9\xE6\xBC\xA2"), 1);
  d->fParam = 0x1F;
  d->tGeomCorr = 2;
  d->thresLnWidth = 3;
  d->thresMeasured = -17;
  d->thresUsed = 40;
  d->thresCorrVal = -1.25f;
  d->brightMeasured = 200;
  d->brightUsed = 180;
  d->brightCorrVal = 1.5f;
  d->bubbleAreaSz = 0.125f;
  d->bubblePadding = 4;
  d->bubbleCropL = -1;
  d->bubbleCropT = 2;
  d->bubbleCropR = 3;
  d->bubbleCropB = 4;
  d->bmm.tExtrapolate = 3;
  pt::CopyText(d->bmm.testImageFile, std::string_view("/data/t\xC3\xA9st & \"x\".png"));
  pt::CopyText(d->bmm.saveFile, std::string_view("/data/save<1>.xml"));
  d->bmm.qGridPtExtrapolateDist = -1;
  d->bmm.radiusDome = 2.5;
  SQVCameraCacheEntry* c = nullptr;
  ASSERT_EQ(p.FindOrAddCamera(&c, "Cam & 1"), 1);
  c->fParam = 3;
  pt::CopyText(c->modeFile, std::string_view("/data/\xE6\xBC\xA2/mode&1.xml"));
  pt::CopyText(c->maskFile, std::string_view("/data/mask\"1\".png"));
}

class DeviceCacheFile : public platform::testsupport::TempFolderTest {
 protected:
  std::string Path() const { return (Root() / "QVDevParamCache.ini").string(); }
  std::string Put(const std::string& body) {
    WriteBytes(Path(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Qelvar>\n" + body + "</Qelvar>\n");
    return Path();
  }
};

TEST_F(DeviceCacheFile, HeaderAndLayoutAreByteExact) {
  CQVSWS_DeviceParamCache_FileParser p;
  SQVDisplayCacheEntry* d = nullptr;
  ASSERT_EQ(p.FindOrAddDisplay(&d, "A&B"), 1);
  d->fParam = 0x03;
  d->tGeomCorr = 1;
  d->thresLnWidth = 2;
  d->thresMeasured = 3;
  d->thresUsed = 4;
  d->thresCorrVal = 0.5f;
  SQVCameraCacheEntry* c = nullptr;
  ASSERT_EQ(p.FindOrAddCamera(&c, "Cam"), 1);
  c->fParam = 2;
  pt::CopyText(c->maskFile, std::string_view("/m.png"));
  EXPECT_EQ(TextOf(p),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"6070\"/>\n\n"
            "  <Display name=\"A&amp;B\" fParam=\"3\" tGeomCorr=\"1\" thresLnWidth=\"2\" thresMeasured=\"3\" "
            "thresUsed=\"4\" thresCorrVal=\"0.50000\" >\n"
            "  </Display>\n"
            "  <Camera name=\"Cam\" fParam=\"2\" maskFile=\"/m.png\" >\n"
            "  </Camera>\n"
            "</Qelvar>\n");
  d->fParam = 0x10;
  const std::string text = TextOf(p);
  EXPECT_NE(text.find("  <Display name=\"A&amp;B\" fParam=\"16\" >\n    <BMM tExtrapolate=\"6\" testImageFile=\"\" "
                      "cropMaskFile=\"\" saveFile=\"\" bBubbleCropOnly=\"0\" qGridPtExtrapolateDist=\"-1\" "
                      "gridPtExtrapolatePolyOrder=\"4\" tVCPseudoPtExtrapolate=\"0\" "
                      "bubbleValidateAbsDimDiffMax=\"3.000000\" bubbleValidatePolyOrder=\"1\" fExtParam=\"30\" "
                      "polyOrderDetectErrMax=\"0.100000\" polyOrderDetectErrDiff=\"0.001000\" "
                      "gridPtSetUseFactor=\"0.400000\" ellipseBoundDetectPtExtend=\"0.000000\" "
                      "paramPtExtrapolatePolyOrderMax=\"5\" radiusDome=\"10000.000000\" "
                      "meshCurveValidationFactor=\"0.010000\" maxMeshCurveValidationItQ=\"1000\" "
                      "tEllipseExtrapolate=\"0\" />\n  </Display>\n"),
            std::string::npos)
      << text;
}

TEST_F(DeviceCacheFile, RoundTripThroughTheFileUnderACommaLocale) {
  platform::text::tests::ScopedCommaProcessLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma installed";
  CQVSWS_DeviceParamCache_FileParser out;
  Fill(out);
  const std::string written = TextOf(out);
  EXPECT_NE(written.find("brightCorrVal=\"1.50000\""), std::string::npos);
  int32_t error = -1;
  ASSERT_EQ(QVSaveParserFile(&out, Path().c_str(), true, &error), 1);
  CQVSWS_DeviceParamCache_FileParser in;
  ASSERT_EQ(in.Load(Path().c_str(), &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(in.displays.count, 1u);
  EXPECT_EQ(in.displays.buffer[0].brightCorrVal, 1.5f);
  EXPECT_TRUE(SameEntry(in.displays.buffer[0], out.displays.buffer[0]));
  ASSERT_EQ(in.cameras.count, 1u);
  EXPECT_EQ(std::memcmp(&in.cameras.buffer[0], &out.cameras.buffer[0], sizeof(SQVCameraCacheEntry)), 0);
  EXPECT_EQ(TextOf(in), written);
}

TEST_F(DeviceCacheFile, RandomContentsSurviveWriteAndRead) {
  std::mt19937 rng(20250317);
  const std::string alphabet[] = {"a", "Z", "7", " ", "&", "<", ">", "\"", "\xC3\xA9", "\xE6\xBC\xA2", "_"};
  auto text = [&](size_t maxBytes) {
    std::string s;
    const size_t n = 1 + rng() % 20;
    while (s.size() < n) {
      const std::string& piece = alphabet[rng() % std::size(alphabet)];
      if (s.size() + piece.size() >= maxBytes) break;
      s += piece;
    }
    return s.empty() ? std::string("x") : s;
  };
  auto integer = [&] { return static_cast<int32_t>(rng() % 20001) - 10000; };
  auto real = [&] { return static_cast<float>(static_cast<int32_t>(rng() % 4001) - 2000) / 8.0f; };
  for (int round = 0; round < 20; ++round) {
    CQVSWS_DeviceParamCache_FileParser out;
    const int displays = static_cast<int>(rng() % 8);
    for (int i = 0; i < displays; ++i) {
      SQVDisplayCacheEntry* d = nullptr;
      ASSERT_EQ(out.FindOrAddDisplay(&d, (text(100) + std::to_string(i)).c_str()), 1);
      d->fParam = 1 + rng() % 0x1F;
      d->tGeomCorr = integer();
      d->thresLnWidth = integer();
      d->thresMeasured = integer();
      d->thresUsed = integer();
      d->thresCorrVal = real();
      d->brightMeasured = integer();
      d->brightUsed = integer();
      d->brightCorrVal = real();
      d->bubbleAreaSz = real();
      d->bubblePadding = integer();
      d->bubbleCropL = integer();
      d->bubbleCropT = integer();
      d->bubbleCropR = integer();
      d->bubbleCropB = integer();
      d->bmm.tExtrapolate = static_cast<int32_t>(rng() % 9);
      pt::CopyText(d->bmm.cropMaskFile, std::string_view(text(259)));
      // Fields outside a set group are not stored: leave them as a reader
      // leaves them.
      SQVDisplayCacheEntry clean;
      clean.Init();
      std::memcpy(clean.name, d->name, sizeof clean.name);
      clean.fParam = d->fParam;
      if (d->fParam & kQVDevCacheGeomCorr) clean.tGeomCorr = d->tGeomCorr;
      if (d->fParam & kQVDevCacheThreshold) {
        clean.thresLnWidth = d->thresLnWidth;
        clean.thresMeasured = d->thresMeasured;
        clean.thresUsed = d->thresUsed;
        clean.thresCorrVal = d->thresCorrVal;
      }
      if (d->fParam & kQVDevCacheBrightness) {
        clean.brightMeasured = d->brightMeasured;
        clean.brightUsed = d->brightUsed;
        clean.brightCorrVal = d->brightCorrVal;
      }
      if (d->fParam & kQVDevCacheBubble) {
        clean.bubbleAreaSz = d->bubbleAreaSz;
        clean.bubblePadding = d->bubblePadding;
        clean.bubbleCropL = d->bubbleCropL;
        clean.bubbleCropT = d->bubbleCropT;
        clean.bubbleCropR = d->bubbleCropR;
        clean.bubbleCropB = d->bubbleCropB;
      }
      if (d->fParam & kQVDevCacheMarkerMap) clean.bmm = d->bmm;
      *d = clean;
    }
    const int cameras = static_cast<int>(rng() % 4);
    for (int i = 0; i < cameras; ++i) {
      SQVCameraCacheEntry* c = nullptr;
      ASSERT_EQ(out.FindOrAddCamera(&c, (text(100) + std::to_string(i)).c_str()), 1);
      c->fParam = 1 + rng() % 3;
      if (c->fParam & kQVDevCacheModeFile) pt::CopyText(c->modeFile, std::string_view(text(259)));
      if (c->fParam & kQVDevCacheMaskFile) pt::CopyText(c->maskFile, std::string_view(text(259)));
    }
    int32_t error = -1;
    ASSERT_EQ(QVSaveParserFile(&out, Path().c_str(), true, &error), 1);
    CQVSWS_DeviceParamCache_FileParser in;
    ASSERT_EQ(in.Load(Path().c_str(), &error), 1);
    ASSERT_EQ(in.displays.count, out.displays.count);
    for (uint64_t i = 0; i < in.displays.count; ++i) {
      EXPECT_TRUE(SameEntry(in.displays.buffer[i], out.displays.buffer[i])) << "round " << round << " display " << i;
    }
    ASSERT_EQ(in.cameras.count, out.cameras.count);
    for (uint64_t i = 0; i < in.cameras.count; ++i) {
      EXPECT_EQ(std::memcmp(&in.cameras.buffer[i], &out.cameras.buffer[i], sizeof(SQVCameraCacheEntry)), 0);
    }
  }
}

TEST_F(DeviceCacheFile, ElementsSkippedAndGroupsReadWhole) {
  const std::string longName(128, 'n');
  const std::string body =
      "  <Display name=\"zero\" fParam=\"0\" tGeomCorr=\"5\" >\n  </Display>\n"
      "  <Display name=\"thres\" fParam=\"2\" thresLnWidth=\"1\" thresMeasured=\"2\" thresUsed=\"3\" >\n  </Display>\n"
      "  <Display name=\"high\" fParam=\"35\" tGeomCorr=\"7\" thresLnWidth=\"1\" thresMeasured=\"2\" thresUsed=\"3\" "
      "thresCorrVal=\"1.5e0\" >\n  </Display>\n"
      "  <Display name=\"" + longName + "\" fParam=\"1\" tGeomCorr=\"1\" >\n  </Display>\n"
      "  <Display fParam=\"1\" tGeomCorr=\"1\" />\n"
      "  <Display name=\"nofparam\" tGeomCorr=\"1\" />\n"
      "  <Display name=\"bad\" fParam=\"x\" tGeomCorr=\"1\" />\n"
      "  <Display name=\"thres\" fParam=\"1\" tGeomCorr=\"9\" />\n"
      "  <Camera name=\"cam\" fParam=\"1\" modeFile=\"\" >\n  </Camera>\n"
      "  <Camera name=\"cam2\" fParam=\"2\" maskFile=\"" + std::string(260, 'm') + "\" />\n"
      "  <Camera name=\"cam3\" fParam=\"0\" modeFile=\"/x\" />\n";
  CQVSWS_DeviceParamCache_FileParser p;
  int32_t error = -1;
  ASSERT_EQ(p.Load(Put(body).c_str(), &error), 1);
  ASSERT_EQ(p.displays.count, 3u);
  const SQVDisplayCacheEntry& thres = p.displays.buffer[0];
  EXPECT_STREQ(thres.name, "thres");
  EXPECT_EQ(thres.fParam, 0u) << "an incomplete group leaves its bit clear";
  EXPECT_EQ(thres.thresLnWidth, 1);
  EXPECT_EQ(thres.thresMeasured, 2);
  EXPECT_EQ(thres.thresUsed, 3);
  const SQVDisplayCacheEntry& high = p.displays.buffer[1];
  EXPECT_EQ(high.fParam, 0x03u) << "bits above 0x10 are dropped";
  EXPECT_EQ(high.tGeomCorr, 7);
  EXPECT_EQ(high.thresCorrVal, 1.5f);
  SQVDisplayCacheEntry* found = nullptr;
  ASSERT_EQ(p.FindOrAddDisplay(&found, "thres"), 1);
  EXPECT_EQ(found, &p.displays.buffer[0]) << "the first of two equal names";
  EXPECT_EQ(p.displays.buffer[2].tGeomCorr, 9);
  ASSERT_EQ(p.cameras.count, 2u);
  EXPECT_EQ(p.cameras.buffer[0].fParam, 0u);
  EXPECT_EQ(p.cameras.buffer[1].fParam, 0u) << "a path that does not fit is not taken";
  EXPECT_EQ(p.FindCamera("cam2"), &p.cameras.buffer[1]);
  EXPECT_EQ(p.FindCamera("cam3"), nullptr);
  EXPECT_EQ(p.FindCamera(""), nullptr);
}

TEST_F(DeviceCacheFile, WindowsStyleFileWithRawBytesLoads) {
  // The Windows product declared UTF-8 here but wrote cp1252 bytes, with
  // CR LF line ends: names stay the bytes they were, so look-ups by those
  // bytes find them.
  WriteBytes(Path(),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Qelvar>\r\n  <File version=\"1.0.0\" build=\"6070\"/>\r\n"
             "\r\n  <Display name=\"Caf\xE9\" fParam=\"1\" tGeomCorr=\"2\" >\r\n  </Display>\r\n"
             "  <Camera name=\"Cam\xE9\" fParam=\"1\" modeFile=\"C:\\Data\\mode\xE9.xml\" >\r\n  </Camera>\r\n"
             "</Qelvar>\r\n");
  CQVSWS_DeviceParamCache_FileParser p;
  int32_t error = -1;
  ASSERT_EQ(p.Load(Path().c_str(), &error), 1);
  SQVDisplayCacheEntry* d = nullptr;
  ASSERT_EQ(p.FindOrAddDisplay(&d, "Caf\xE9"), 1);
  EXPECT_EQ(d, &p.displays.buffer[0]);
  EXPECT_EQ(d->tGeomCorr, 2);
  const SQVCameraCacheEntry* c = p.FindCamera("Cam\xE9");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->modeFile, "C:\\Data\\mode\xE9.xml");
}

TEST(DeviceCacheEntries, FindOrAddDefaultsAndRefusals) {
  CQVSWS_DeviceParamCache_FileParser p;
  SQVDisplayCacheEntry* d = nullptr;
  ASSERT_EQ(p.FindOrAddDisplay(&d, "new"), 1);
  SQVExtrapolateParam defaults;
  SQVExtrapolateParam::InitSettingsDefault(defaults);
  EXPECT_EQ(d->fParam, 0u);
  EXPECT_EQ(std::memcmp(&d->bmm, &defaults, sizeof defaults), 0);
  EXPECT_EQ(d->thresUsed, 0);
  SQVDisplayCacheEntry* again = nullptr;
  ASSERT_EQ(p.FindOrAddDisplay(&again, "new"), 1);
  EXPECT_EQ(again, d);
  EXPECT_EQ(p.displays.count, 1u);
  const std::string tooLong(128, 'x');
  for (const char* name : {static_cast<const char*>(nullptr), "", tooLong.c_str()}) {
    d = reinterpret_cast<SQVDisplayCacheEntry*>(&p);
    EXPECT_EQ(p.FindOrAddDisplay(&d, name), 0);
    EXPECT_EQ(d, nullptr);
    SQVCameraCacheEntry* c = reinterpret_cast<SQVCameraCacheEntry*>(&p);
    EXPECT_EQ(p.FindOrAddCamera(&c, name), 0);
    EXPECT_EQ(c, nullptr);
  }
  EXPECT_EQ(p.FindOrAddDisplay(&d, std::string(127, 'x').c_str()), 1);
  SQVCameraCacheEntry* c = nullptr;
  ASSERT_EQ(p.FindOrAddCamera(&c, "cam"), 1);
  EXPECT_EQ(c->fParam, 0u);
  EXPECT_EQ(p.FindCamera("cam"), c);
  p.Clear();
  EXPECT_EQ(p.displays.count, 0u);
  EXPECT_EQ(p.cameras.count, 0u);
}

}  // namespace
