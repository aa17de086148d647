#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVAdditionalCalibParam.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/formats/tests/QVFramedXmlTestSupport.h"
#include "platform/text/FixedText.h"
#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

bool SamePlain(const SQVAdditionalCalibPlain& a, const SQVAdditionalCalibPlain& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool IsZero(const SQVPatternDetection& e) {
  static const SQVPatternDetection kZero{};
  return std::memcmp(&e, &kZero, sizeof e) == 0;
}

std::vector<uint8_t> Frame0(const SQVImgBuffer& b) {
  const SQVImgFrame* f = b.GetFrame(0);
  if (f == nullptr || f->pData == nullptr) return {};
  return std::vector<uint8_t>(f->pData, f->pData + f->qBytes);
}

void MakeCamMask(SQVImgBuffer& image) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(40, 30, kQVImgGray, "camera mask", 1, 0, 0, 0), 1);
  ASSERT_EQ(image.Create(&f, 1), 1);
  for (uint32_t i = 0; i < image.frames[0]->qBytes; ++i) image.frames[0]->pData[i] = static_cast<uint8_t>(i);
  image.frames[0]->tFill = 1;
}

// Entry 0 as a calibration fills it.
SQVPatternDetection Filled() {
  SQVPatternDetection e;
  e.bFilled = 1;
  e.threshold = 0.3125f;
  e.thresManualCorr = -0.25f;
  e.thresholdLnW = 12;
  e.areaSize = 1.5f;
  e.patternPadding = 8;
  e.vPatternCropL = 1;
  e.vPatternCropT = -2;
  e.vPatternCropR = 3;
  e.vPatternCropB = 40000;
  e.brightMeasured = 0.8f;
  e.brightManualCorr = 0.1f;
  return e;
}

std::vector<std::string> AttributeNames(Node element) {
  std::vector<std::string> names;
  for (const auto& a : element.Attributes()) names.push_back(a.name);
  return names;
}

// ---------------------------------------------------------------------------
// Record

TEST(QVAdditionalCalibParamTest, NewRecordHasTheCaptureModeDefaultsAndZeroEntries) {
  SQVAdditionalCalibParam p;
  EXPECT_EQ(p.qPlainSize, 17056u);
  SQVImageDeviceModeDefinition defaults;
  defaults.Init();
  EXPECT_EQ(std::memcmp(&p.captureMode, &defaults, sizeof defaults), 0);
  EXPECT_EQ(p.captureMode.iMode, -5);
  EXPECT_EQ(p.captureMode.Mode.iDevMode, -1);
  EXPECT_EQ(p.captureMode.Mode.tImage, 51);
  EXPECT_EQ(p.captureMode.Mode.tAMMediaFormatI, 6);
  for (const SQVPatternDetection& e : p.detection) EXPECT_TRUE(IsZero(e));
  EXPECT_EQ(p.CamMask.frames.count, 0u);
  EXPECT_EQ(p.CamMask.iCurrent, -1);
}

TEST(QVAdditionalCalibParamTest, CopyResetAndFree) {
  SQVAdditionalCalibParam source;
  source.captureMode.iMode = 3;
  source.detection[0] = Filled();
  source.detection[127].thresholdLnW = 9;
  MakeCamMask(source.CamMask);

  SQVAdditionalCalibParam copy;
  ASSERT_EQ(copy.CopyFrom(source), 1);
  EXPECT_TRUE(SamePlain(copy, source));
  EXPECT_EQ(Frame0(copy.CamMask), Frame0(source.CamMask));
  EXPECT_NE(copy.CamMask.frames[0]->pData, source.CamMask.frames[0]->pData);

  copy.Reset();
  EXPECT_TRUE(SamePlain(copy, SQVAdditionalCalibParam{}));
  EXPECT_EQ(copy.CamMask.frames.count, 0u);
  EXPECT_EQ(copy.CamMask.fmt.Width, 0);
  EXPECT_EQ(copy.CamMask.iCurrent, -1);

  source.Free();
  EXPECT_EQ(source.CamMask.frames.count, 0u);
  EXPECT_EQ(source.CamMask.frames.buffer, nullptr);
  EXPECT_EQ(source.detection[127].thresholdLnW, 9);
}

// ---------------------------------------------------------------------------
// XML

TEST(QVAdditionalCalibParamTest, DetectionValuesAreReadOnlyUnderANonzeroFlag) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> attributes;
    SQVPatternDetection expect;
  };
  SQVPatternDetection read;
  read.bFilled = 2;
  read.threshold = 12.5f;
  read.patternPadding = -7;
  read.brightManualCorr = 0.75f;
  SQVPatternDetection flagOnly;
  flagOnly.bFilled = 1;
  const Case cases[] = {
      {"flag 0", {{"bFilled0", "0"}, {"threshold0", "12.5"}, {"thresholdLnW0", "4"}}, SQVPatternDetection{}},
      {"no flag", {{"threshold0", "12.5"}}, SQVPatternDetection{}},
      {"flag that is no number", {{"bFilled0", "yes"}, {"threshold0", "12.5"}}, SQVPatternDetection{}},
      {"flag 2",
       {{"bFilled0", "2"}, {"threshold0", "12.5"}, {"patternPadding0", "-7"}, {"brightManualCorr0", "0.75"}},
       read},
      {"values that are no numbers stay zero",
       {{"bFilled0", "1"}, {"threshold0", "0,5"}, {"thresholdLnW0", "4x"}, {"areaSize0", ""}},
       flagOnly},
  };
  for (const Case& c : cases) {
    Document document;
    Node element = document.AppendElement("AdditionalCalibParam");
    for (const auto& [name, value] : c.attributes) ASSERT_TRUE(element.SetAttribute(name, value));
    SQVAdditionalCalibParam p;
    p.detection[0].areaSize = 9.0f;
    ASSERT_EQ(p.ReadXml(element, SQVXmlBinaryBlockMap(), nullptr), 1) << c.what;
    EXPECT_EQ(std::memcmp(&p.detection[0], &c.expect, sizeof c.expect), 0) << c.what;
  }
}

TEST(QVAdditionalCalibParamTest, UnfilledRecordIsWrittenWithoutDetectionAttributes) {
  SQVAdditionalCalibParam p;
  p.detection[0].threshold = 12.5f;  // not filled: not written
  Document document;
  Node element = document.AppendElement("AdditionalCalibParam");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(p.WriteXml(element, &writer), 1);
  EXPECT_TRUE(element.Attributes().empty());
  std::vector<std::string> children;
  for (Node child : element.ChildElements()) children.emplace_back(child.Name());
  EXPECT_EQ(children, (std::vector<std::string>{"ImageDeviceModeDefinition", "CamMask"}));
}

TEST(QVAdditionalCalibParamTest, FilledEntryIsWrittenInItsOrder) {
  SQVAdditionalCalibParam p;
  p.detection[0] = Filled();
  p.detection[1] = Filled();  // never stored
  Document document;
  Node element = document.AppendElement("AdditionalCalibParam");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(p.WriteXml(element, &writer), 1);
  EXPECT_EQ(
      AttributeNames(element),
      (std::vector<std::string>{"bFilled0", "threshold0", "thresManualCorr0", "thresholdLnW0", "areaSize0",
                                "patternPadding0", "vPatternCropL0", "vPatternCropT0", "vPatternCropR0",
                                "vPatternCropB0", "brightMeasured0", "brightManualCorr0"}));
  EXPECT_EQ(element.Attribute("threshold0"), "0.3125");
  EXPECT_EQ(element.Attribute("vPatternCropT0"), "-2");
  // A value no attribute can hold fails the record.
  p.detection[0].areaSize = std::numeric_limits<float>::infinity();
  Document other;
  Node again = other.AppendElement("AdditionalCalibParam");
  EXPECT_EQ(p.WriteXml(again, &writer), -1);
}

TEST(QVAdditionalCalibParamTest, WithoutCamMaskTheMaskIsEmpty) {
  Document document;
  Node element = document.AppendElement("AdditionalCalibParam");
  ASSERT_TRUE(element.SetAttribute("bFilled0", "1"));
  SQVAdditionalCalibParam p;
  MakeCamMask(p.CamMask);
  ASSERT_EQ(p.ReadXml(element, SQVXmlBinaryBlockMap(), nullptr), 1);
  EXPECT_EQ(p.CamMask.frames.count, 0u);
  EXPECT_EQ(p.CamMask.fmt.Width, 0);
  EXPECT_EQ(p.detection[0].bFilled, 1);
}

TEST(QVAdditionalCalibParamTest, ReadingResetsTheEntriesBeyondTheFirst) {
  Document document;
  Node element = document.AppendElement("AdditionalCalibParam");
  SQVAdditionalCalibParam p;
  for (int i = 1; i < kQVPatternDetectionEntries; ++i) p.detection[i] = Filled();
  p.captureMode.iMode = 2;
  ASSERT_EQ(p.ReadXml(element, SQVXmlBinaryBlockMap(), nullptr), 1);
  for (const SQVPatternDetection& e : p.detection) EXPECT_TRUE(IsZero(e));
  EXPECT_EQ(p.captureMode.iMode, -5);
}

TEST(QVAdditionalCalibParamTest, RoundTripWithAnExplicitCaptureMode) {
  SQVAdditionalCalibParam p;
  p.captureMode.iMode = kQVModeExplicit;
  p.captureMode.tPrefCaptFormat = 2;
  platform::text::CopyText(p.captureMode.extParamSetName, std::string_view("Saal"));
  SQVImageDeviceMode& mode = p.captureMode.Mode;
  mode.bSupported = 1;
  mode.iDevMode = 4;
  mode.tImage = 0;
  mode.tAMMediaFormatI = kQVFormatVideoInfo;
  mode.qAMMediaFormatI = 88;
  for (uint32_t i = 0; i < kQVFormatBlockSize; ++i) mode.FormatBlock[i] = static_cast<uint8_t>(i * 3);
  mode.MediaType.majortype = platform::MEDIATYPE_Video;
  mode.MediaType.formattype = platform::FORMAT_VideoInfo;
  mode.MediaType.cbFormat = 88;
  mode.StreamCaps.InputSize = {1920, 1080};
  p.detection[0] = Filled();
  MakeCamMask(p.CamMask);

  Document document;
  Node element = document.AppendElement("AdditionalCalibParam");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(p.WriteXml(element, &writer), 1);
  Loaded loaded;
  FrameAndLoad(document, writer, loaded);
  SQVAdditionalCalibParam back;
  ASSERT_EQ(back.ReadXml(loaded.document.Root(), loaded.map, nullptr), 1);
  EXPECT_TRUE(SamePlain(back, p));
  EXPECT_EQ(back.captureMode.iMode, kQVModeExplicit);
  EXPECT_EQ(std::memcmp(&back.CamMask.fmt, &p.CamMask.fmt, sizeof(SQVImgFormat)), 0);
  EXPECT_EQ(Frame0(back.CamMask), Frame0(p.CamMask));
}

TEST(QVAdditionalCalibParamTest, CommaLocaleReadsThePoint) {
  NV_REQUIRE_COMMA_LOCALE();
  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  Document document;
  Node element = document.AppendElement("AdditionalCalibParam");
  ASSERT_TRUE(element.SetAttribute("bFilled0", "1"));
  ASSERT_TRUE(element.SetAttribute("thresManualCorr0", "-0.75"));
  SQVAdditionalCalibParam p;
  ASSERT_EQ(p.ReadXml(element, SQVXmlBinaryBlockMap(), nullptr), 1);
  EXPECT_EQ(p.detection[0].thresManualCorr, -0.75f);
}

TEST(QVAdditionalCalibParamTest, MissingElementWriterOrBrokenMask) {
  SQVAdditionalCalibParam p;
  p.detection[0] = Filled();
  EXPECT_EQ(p.ReadXml(Node(), SQVXmlBinaryBlockMap(), nullptr), 0);
  EXPECT_EQ(p.detection[0].bFilled, 1);
  SQVXmlBinaryWriter writer;
  EXPECT_EQ(p.WriteXml(Node(), &writer), 0);
  Document document;
  Node element = document.AppendElement("AdditionalCalibParam");
  EXPECT_EQ(p.WriteXml(element, nullptr), 0);
  EXPECT_FALSE(element.FirstChildElement());

  // A camera mask whose stride is not its type's fails the read.
  MakeCamMask(p.CamMask);
  ASSERT_EQ(p.WriteXml(element, &writer), 1);
  ASSERT_TRUE(element.FirstChildElement("CamMask").SetAttribute("_BytPerLn", "4"));
  SQVAdditionalCalibParam back;
  EXPECT_EQ(back.ReadXml(element, SQVXmlBinaryBlockMap(), nullptr), -1);
  EXPECT_EQ(back.detection[0].bFilled, 1);
  EXPECT_EQ(back.CamMask.frames.count, 0u);
}

// ---------------------------------------------------------------------------
// Names

TEST(QVCopyWideToNameTest, ConvertsWhatFitsAndZeroesWhatDoesNot) {
  struct Case {
    const char* what;
    std::u16string text;
    size_t capacity;
    int result;
    std::string name;
  };
  const std::u16string umlauts35(35, u'\u00E4');
  const Case cases[] = {
      {"empty", u"", SIZE_MAX, 1, ""},
      {"ASCII", u"Projector 3", SIZE_MAX, 1, "Projector 3"},
      {"71 bytes fit", std::u16string(71, u'x'), SIZE_MAX, 1, std::string(71, 'x')},
      {"72 bytes do not", std::u16string(72, u'x'), SIZE_MAX, 0, ""},
      {"70 bytes of two-byte characters", umlauts35, SIZE_MAX, 1,
       [] {
         std::string s;
         for (int i = 0; i < 35; ++i) s += "\xC3\xA4";
         return s;
       }()},
      {"72 bytes of two-byte characters", umlauts35 + u"\u00E4", SIZE_MAX, 0, ""},
      {"a character outside the basic plane", u"\U0001F600", SIZE_MAX, 1, "\xF0\x9F\x98\x80"},
      {"capacity bounds an unterminated text", u"abcdef", 3, 1, "abc"},
  };
  for (const Case& c : cases) {
    char name[72];
    std::memset(name, 0x5A, sizeof name);
    EXPECT_EQ(QVCopyWideToName(name, c.text.c_str(), c.capacity), c.result) << c.what;
    EXPECT_EQ(std::string(name), c.name) << c.what;
    const size_t used = c.name.size();
    bool zeroTail = true;
    for (size_t i = used; i < sizeof name; ++i) zeroTail = zeroTail && name[i] == 0;
    EXPECT_TRUE(zeroTail) << c.what;
  }
  char name[72];
  std::memset(name, 0x5A, sizeof name);
  EXPECT_EQ(QVCopyWideToName(name, nullptr), 1);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(name[71], 0);
  EXPECT_EQ(QVCopyWideToName(nullptr, u"x"), 0);
}

}  // namespace
