#include "core/records/params/QVCalibOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/FixedText.h"
#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Document;
using platform::xml::Node;

constexpr int32_t kV4_9[4] = {4, 9, 0, 0};
constexpr int32_t kV5[4] = {5, 0, 0, 0};

Node Parse(Document& doc, const std::string& xml) {
  EXPECT_TRUE(doc.LoadXml(xml)) << xml;
  return doc.Root();
}

SQVCalibOptions Defaults() {
  SQVCalibOptions o;
  o.SetDefaults();
  return o;
}

// Every field away from its default; bits 0x1C0 of fDefRenderFeature clear.
SQVCalibOptions Filled() {
  SQVCalibOptions o;
  o.tCorrGeom = 2;
  o.tCorrColor = 3;
  o.tCorrAmb = 4;
  o.tTexMapping = 2;
  o.tCamSpaceConvert = 1;
  o.fExtCorrColor = 0x55;
  o.fExtCalib = static_cast<int32_t>(0x80008806u);
  o.fExtSCCalibCreate = 17;
  o.qImgToB = 4000000000u;
  o.brightDlt = -0.125f;
  o.defCntRatio = 16.0f / 9.0f;
  o.bOrthogonalCnt = 0;
  o.minCamCtrlDiff = 200;
  o.fCamColorCut = 0.1f;
  o.fCamKell = 0.7f;
  o.fPrjKell = 0.85f;
  o.bUseVignetteEffectFilter = 1;
  o.fDefRenderFeature = 0x23;
  o.bKeepCntRatio = 0;
  o.bExtCamOptions = 1;
  o.bAWBCamUsed = 1;
  o.bSkipMPCamAdjust = 0;
  o.vDefBgColor[0] = 0.2f;
  o.vDefBgColor[1] = 0.4f;
  o.vDefBgColor[2] = 0.6f;
  o.vDefBgColor[3] = 0.8f;
  o.vP2CMapBound[0] = 0.05f;
  o.vP2CMapBound[1] = 0.1f;
  o.vP2CMapBound[2] = 0.95f;
  o.vP2CMapBound[3] = 0.9f;
  o.fGeomCorrAreaSz = 1.5f;
  o.patternPadding = 8;
  o.vPatternCrop[0] = -1;
  o.vPatternCrop[1] = 2;
  o.vPatternCrop[2] = -3;
  o.vPatternCrop[3] = 4;
  o.fEdgeBlendLinearize = 0.3f;
  o.qVisiblePrjRegionExtend = 64;
  o.fFixParam = 0x2006;
  o.tDisplayArrangement = 3;
  CopyText(o.cutomContentSpace, "Dome 5m");
  CopyText(o.observer, "Sitz 12 \xC3\xBC");  // UTF-8 u-umlaut
  o.vAutoBlacklevelExtend[0] = 1;
  o.vAutoBlacklevelExtend[1] = 2;
  o.vAutoBlacklevelExtend[2] = 3;
  o.vAutoBlacklevelExtend[3] = 4;
  return o;
}

std::vector<std::pair<std::string, std::string>> CacheKeys();
std::string CacheElement(const std::vector<std::pair<std::string, std::string>>& keys);

bool SameBytes(const SQVCalibOptions& a, const SQVCalibOptions& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// ---------------------------------------------------------------------------
// Setup-file element

TEST(QVCalibOptionsTest, DefaultsOfTheFieldTable) {
  const SQVCalibOptions o = Defaults();
  EXPECT_EQ(o.tCorrGeom, 0);
  EXPECT_EQ(o.tTexMapping, 1);
  EXPECT_EQ(o.defCntRatio, 1.3333334f);
  EXPECT_EQ(o.bOrthogonalCnt, 1);
  EXPECT_EQ(o.bKeepCntRatio, 1);
  EXPECT_EQ(o.bSkipMPCamAdjust, 1);
  EXPECT_EQ(o.vDefBgColor[3], 1.0f);
  EXPECT_EQ(o.vDefBgColor[0], 0.0f);
  EXPECT_EQ(o.vP2CMapBound[1], 0.0f);
  EXPECT_EQ(o.vP2CMapBound[2], 1.0f);
  EXPECT_EQ(o.vP2CMapBound[3], 1.0f);
  EXPECT_EQ(o.fGeomCorrAreaSz, 1.2f);
  EXPECT_EQ(o.qVisiblePrjRegionExtend, 30u);
  EXPECT_EQ(o.tDisplayArrangement, 1);
  const SQVCalibOptions zero;
  uint8_t zeros[sizeof(zero)] = {};
  EXPECT_EQ(std::memcmp(&zero, zeros, sizeof(zero)), 0) << "a new record is all zero";
}

TEST(QVCalibOptionsTest, EmptyElementReadsAsTheDefaults) {
  SQVCalibOptions o = Filled();
  o.fRunState = 7;
  o.bCalibExist = 1;
  Document doc;
  ASSERT_EQ(o.ReadXml(Parse(doc, "<MethDesc/>"), kV5), 1);
  EXPECT_TRUE(SameBytes(o, Defaults()));
  EXPECT_EQ(o.cutomContentSpace[0], 0);
  EXPECT_EQ(o.fRunState, 0u);
  EXPECT_EQ(o.bCalibExist, 0);

  SQVCalibOptions untouched = Filled();
  EXPECT_EQ(untouched.ReadXml(Node{}, kV5), 0);
  EXPECT_TRUE(SameBytes(untouched, Filled()));
}

TEST(QVCalibOptionsTest, RenderFeaturesOfOlderFilesMoveDown) {
  constexpr int32_t kV4_10[4] = {4, 10, 0, 0};
  constexpr int32_t kV5_0_1[4] = {5, 0, 1, 0};
  constexpr int32_t kV4_99_99[4] = {4, 99, 99, 99};
  struct Case {
    int32_t value;
    const int32_t* version;
    int32_t expected;
  } cases[] = {
      {32, kV4_9, 16},     {32, kV5, 32},       {511, kV4_9, 63},    {511, kV5, 63},
      {32, nullptr, 32},   {32, kV4_10, 16},    {32, kV5_0_1, 32},   {0x2F, kV4_99_99, 0x1F},
      {-1, kV4_9, ~0x1C0}, {0x17, kV4_9, 0x07}, {0x200, kV5, 0x200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " from " << (c.version ? c.version[0] : -1) << "."
                                    << (c.version ? c.version[1] : -1));
    Document doc;
    SQVCalibOptions o;
    ASSERT_EQ(
        o.ReadXml(Parse(doc, "<MethDesc fDefRenderFeature=\"" + std::to_string(c.value) + "\"/>"), c.version),
        1);
    EXPECT_EQ(o.fDefRenderFeature, c.expected);
  }
}

TEST(QVCalibOptionsTest, ReadingRulesByTable) {
  struct Case {
    const char* attrs;
    void (*check)(const SQVCalibOptions&);
  } cases[] = {
      {R"(qVisiblePrjRegionExtend="-1")",
       [](const SQVCalibOptions& o) { EXPECT_EQ(o.qVisiblePrjRegionExtend, 30u); }},
      {R"(qVisiblePrjRegionExtend="0")",
       [](const SQVCalibOptions& o) { EXPECT_EQ(o.qVisiblePrjRegionExtend, 0u); }},
      {R"(vAutoBlacklevelExtendT="-7")",
       [](const SQVCalibOptions& o) { EXPECT_EQ(o.vAutoBlacklevelExtend[1], 0); }},
      {R"(vAutoBlacklevelExtendB="12")",
       [](const SQVCalibOptions& o) { EXPECT_EQ(o.vAutoBlacklevelExtend[3], 12); }},
      {R"(tCorrGeom="9")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.tCorrGeom, 9); }},
      {R"(tDisplayArrangement="-1")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.tDisplayArrangement, -1); }},
      // A value that does not fit its field counts as missing.
      {R"(minCamCtrlDiff="300")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.minCamCtrlDiff, 0); }},
      {R"(minCamCtrlDiff="255")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.minCamCtrlDiff, 255); }},
      {R"(tTexMapping="4294967296")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.tTexMapping, 1); }},
      {R"(qImgToB="4000000000")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.qImgToB, 4000000000u); }},
      {R"(qImgToB="-2")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.qImgToB, 0u); }},
      // A text that is no number keeps the default.
      {R"(defCntRatio="wide")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.defCntRatio, 1.3333334f); }},
      {R"(bKeepCntRatio="yes")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.bKeepCntRatio, 1); }},
      {R"(defCntRatio="1.6")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.defCntRatio, 1.6f); }},
      {R"(fExtCalib="-2147483648")", [](const SQVCalibOptions& o) { EXPECT_EQ(o.fExtCalib, INT32_MIN); }},
      // The compact form's names are not the element's.
      {R"(vDefBgColorA="0.5" bCalibExist="1" fRunState="3")",
       [](const SQVCalibOptions& o) {
         EXPECT_EQ(o.vDefBgColor[3], 1.0f);
         EXPECT_EQ(o.bCalibExist, 0);
         EXPECT_EQ(o.fRunState, 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    Document doc;
    SQVCalibOptions o;
    ASSERT_EQ(o.ReadXml(Parse(doc, std::string("<MethDesc ") + c.attrs + "/>"), kV5), 1);
    c.check(o);
  }
}

TEST(QVCalibOptionsTest, NamesAreCutBetweenWholeCharacters) {
  const std::string e = "\xC3\xA9";  // e-acute, two bytes
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += e;
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {std::string(80, 'c'), std::string(71, 'c')},
      {accents, accents.substr(0, 70)},                    // 35 whole characters
      {"x" + accents, "x" + accents.substr(0, 70)},        // 71 bytes fit exactly
      {"\xF0\x9F\x8E\xA5 Kino", "\xF0\x9F\x8E\xA5 Kino"},  // four-byte character
  };
  for (const Case& c : cases) {
    Document doc;
    Node element = doc.AppendElement("MethDesc");
    ASSERT_TRUE(element.SetAttribute("cutomContentSpace", c.in));
    ASSERT_TRUE(element.SetAttribute("observer", c.in));
    SQVCalibOptions o;
    ASSERT_EQ(o.ReadXml(element, kV5), 1);
    EXPECT_EQ(TextOf(o.cutomContentSpace), c.out);
    EXPECT_EQ(TextOf(o.observer), c.out);
    EXPECT_EQ(o.observer[71], 0);
  }
}

TEST(QVCalibOptionsTest, WriterSetsTheFortySixAttributesInOrder) {
  Document doc;
  Node element = doc.AppendElement("MethDesc");
  ASSERT_EQ(Filled().WriteXml(element), 1);
  std::vector<std::string> names;
  for (const auto& a : element.Attributes()) names.push_back(a.name);
  const std::vector<std::string> expected = {"tCorrGeom",
                                             "tCorrColor",
                                             "tCorrAmb",
                                             "tTexMapping",
                                             "tCamSpaceConvert",
                                             "fExtCorrColor",
                                             "fExtCalib",
                                             "fExtSCCalibCreate",
                                             "qImgToB",
                                             "brightDlt",
                                             "defCntRatio",
                                             "bOrthogonalCnt",
                                             "minCamCtrlDiff",
                                             "fCamColorCut",
                                             "fCamKell",
                                             "fPrjKell",
                                             "bUseVignetteEffectFilter",
                                             "fDefRenderFeature",
                                             "bKeepCntRatio",
                                             "bExtCamOptions",
                                             "bAWBCamUsed",
                                             "bSkipMPCamAdjust",
                                             "vDefBgColor0",
                                             "vDefBgColor1",
                                             "vDefBgColor2",
                                             "vDefBgColor3",
                                             "vP2CMapBoundL",
                                             "vP2CMapBoundT",
                                             "vP2CMapBoundR",
                                             "vP2CMapBoundB",
                                             "fGeomCorrAreaSz",
                                             "patternPadding",
                                             "vPatternCropL",
                                             "vPatternCropT",
                                             "vPatternCropR",
                                             "vPatternCropB",
                                             "fEdgeBlendLinearize",
                                             "qVisiblePrjRegionExtend",
                                             "fFixParam",
                                             "tDisplayArrangement",
                                             "cutomContentSpace",
                                             "observer",
                                             "vAutoBlacklevelExtendL",
                                             "vAutoBlacklevelExtendT",
                                             "vAutoBlacklevelExtendR",
                                             "vAutoBlacklevelExtendB"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(element.Attribute("fExtCalib"), "-2147448826");
  EXPECT_EQ(element.Attribute("qImgToB"), "4000000000");
  EXPECT_EQ(element.Attribute("defCntRatio"), "1.7777778");
  EXPECT_EQ(element.Attribute("observer"), "Sitz 12 \xC3\xBC");

  EXPECT_EQ(Filled().WriteXml(Node{}), 0);

  // A float with no text that reads back fails the write instead of leaving
  // a value the reader would take as missing.
  SQVCalibOptions broken = Filled();
  broken.fCamKell = std::numeric_limits<float>::quiet_NaN();
  Document other;
  Node target = other.AppendElement("MethDesc");
  EXPECT_EQ(broken.WriteXml(target), -1);
  EXPECT_FALSE(target.HasAttribute("fCamKell"));
}

TEST(QVCalibOptionsTest, WriteThenReadGivesTheRecordBack) {
  SQVCalibOptions written = Filled();
  written.fRunState = 0x11;
  written.bCalibExist = 1;
  written.fDefRenderFeature |= 0x1C0;
  Document doc;
  Node element = doc.AppendElement("MethDesc");
  ASSERT_EQ(written.WriteXml(element), 1);

  Document reread;
  SQVCalibOptions back;
  ASSERT_EQ(back.ReadXml(Parse(reread, doc.Xml()), kV5), 1);
  SQVCalibOptions expected = Filled();
  EXPECT_TRUE(SameBytes(back, expected)) << doc.Xml();
}

TEST(QVCalibOptionsTest, ReadsAndWritesTheSameUnderACommaLocale) {
  NV_REQUIRE_COMMA_LOCALE();
  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  Document doc;
  Node element = doc.AppendElement("MethDesc");
  ASSERT_EQ(Filled().WriteXml(element), 1);
  EXPECT_EQ(element.Attribute("brightDlt"), "-0.125");
  SQVCalibOptions back;
  ASSERT_EQ(back.ReadXml(element, kV5), 1);
  EXPECT_TRUE(SameBytes(back, Filled()));

  Document cache;
  SQVUMA_CalibMethodDesc desc;
  ASSERT_EQ(desc.ReadXml(Parse(cache, CacheElement(CacheKeys()))), 1);
  EXPECT_EQ(desc.defCntRatio, 1.777778f);
  EXPECT_EQ(desc.vDefBgColor[2], 0.3f);
}

// ---------------------------------------------------------------------------
// Raw form

TEST(QVCalibOptionsTest, RawFormIsTheMemoryImageWithZeroGap) {
  SQVCalibOptions o = Filled();
  o.reserved[0] = 0x5A;
  o.reserved[2] = 0x5A;
  o.bCalibExist = 1;
  uint8_t raw[kQVCalibOptionsBinarySize];
  CQVByteWriter writer(raw, sizeof(raw));
  ASSERT_EQ(o.Pack(writer), 1);
  EXPECT_EQ(raw[48], 200);
  EXPECT_EQ(raw[49], 0);
  EXPECT_EQ(raw[50], 0);
  EXPECT_EQ(raw[51], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 164)), "Dome 5m");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 236)), "Sitz 12 \xC3\xBC");
  int32_t word;
  std::memcpy(&word, raw + 160, 4);
  EXPECT_EQ(word, 3);
  std::memcpy(&word, raw + 324, 4);
  EXPECT_EQ(word, 1);

  CQVByteWriter tooShort(raw, sizeof(raw) - 1);
  EXPECT_EQ(o.Pack(tooShort), -1);

  // Names without a terminator end at their last byte.
  std::memset(raw + 164, 'x', 144);
  SQVCalibOptions back;
  CQVByteReader reader(raw, sizeof(raw));
  ASSERT_EQ(back.Unpack(reader), 1);
  EXPECT_EQ(TextOf(back.cutomContentSpace), std::string(71, 'x'));
  EXPECT_EQ(TextOf(back.observer), std::string(71, 'x'));
  EXPECT_EQ(back.tDisplayArrangement, 3);
  EXPECT_EQ(back.reserved[0], 0);
}

// ---------------------------------------------------------------------------
// Compact form

TEST(QVCalibMethodDescTest, CompactFormFollowsTheOffsetTable) {
  SQVCalibOptions o = Filled();
  o.bCalibExist = 1;
  SQVUMA_CalibMethodDesc d;
  std::memset(static_cast<void*>(&d), 0x77, sizeof(d));
  o.ExportSurvey(d);
  uint8_t raw[kQVCalibMethodDescBinarySize];
  CQVByteWriter writer(raw, sizeof(raw));
  ASSERT_EQ(d.Pack(writer), 1);

  const auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, raw + at, 4);
    return v;
  };
  const auto f32 = [&](size_t at) {
    float v;
    std::memcpy(&v, raw + at, 4);
    return v;
  };
  EXPECT_EQ(i32(0), 2);
  EXPECT_EQ(i32(4), 3);
  EXPECT_EQ(i32(8), 4);
  EXPECT_EQ(i32(12), 2);
  EXPECT_EQ(i32(16), 1);
  EXPECT_EQ(i32(20), 0x55);
  EXPECT_EQ(static_cast<uint32_t>(i32(24)), 0x80008806u);
  EXPECT_EQ(i32(28), 17);
  EXPECT_EQ(i32(32), 0x23);
  EXPECT_EQ(i32(36), 0);
  EXPECT_EQ(static_cast<uint32_t>(i32(40)), 4000000000u);
  EXPECT_EQ(f32(44), -0.125f);
  EXPECT_EQ(f32(48), 16.0f / 9.0f);
  EXPECT_EQ(i32(52), 0);
  EXPECT_EQ(i32(56), 200) << "the byte and three zero bytes";
  EXPECT_EQ(f32(60), 0.1f);
  EXPECT_EQ(f32(64), 0.7f);
  EXPECT_EQ(f32(68), 0.85f);
  EXPECT_EQ(i32(72), 1);
  EXPECT_EQ(i32(76), 1);
  EXPECT_EQ(i32(80), 1);
  EXPECT_EQ(i32(84), 0);
  EXPECT_EQ(f32(88), 0.2f);
  EXPECT_EQ(f32(100), 0.8f);
  EXPECT_EQ(f32(104), 0.05f);
  EXPECT_EQ(f32(116), 0.9f);
  EXPECT_EQ(f32(120), 1.5f);
  EXPECT_EQ(i32(124), 8);
  EXPECT_EQ(i32(128), -1);
  EXPECT_EQ(i32(140), 4);
  EXPECT_EQ(f32(144), 0.3f);
  EXPECT_EQ(i32(148), 64);
  EXPECT_EQ(i32(152), 0x2006);
  EXPECT_EQ(i32(156), 3);
  EXPECT_EQ(i32(160), 1);
  EXPECT_EQ(i32(172), 4);
  EXPECT_EQ(i32(176), 1);

  SQVUMA_CalibMethodDesc back;
  CQVByteReader reader(raw, sizeof(raw));
  ASSERT_EQ(back.Unpack(reader), 1);
  EXPECT_EQ(std::memcmp(&back, raw, sizeof(raw)), 0);
}

TEST(QVCalibMethodDescTest, ExportClampsPaddingAndImportGivesTheOptionsBack) {
  SQVCalibOptions o = Filled();
  o.patternPadding = -3;
  o.bCalibExist = 1;
  SQVUMA_CalibMethodDesc d;
  o.ExportSurvey(d);
  EXPECT_EQ(d.patternPadding, 0);
  EXPECT_EQ(d.vPatternCrop[0], -1) << "negative crops are copied";
  EXPECT_EQ(d.vPatternCrop[2], -3);
  EXPECT_EQ(d.reserved[0] | d.reserved[1] | d.reserved[2], 0);

  SQVCalibOptions back;
  back.SetDefaults();
  CopyText(back.cutomContentSpace, "kept");
  back.fRunState = 9;
  ASSERT_EQ(back.ImportSurvey(d), 1);
  SQVCalibOptions expected = o;
  expected.patternPadding = 0;
  CopyText(expected.cutomContentSpace, "kept");
  std::memset(expected.observer, 0, sizeof(expected.observer));
  expected.fRunState = 9;
  EXPECT_TRUE(SameBytes(back, expected));

  // Export of the imported record is the same compact record.
  SQVUMA_CalibMethodDesc again;
  back.ExportSurvey(again);
  EXPECT_EQ(std::memcmp(&again, &d, sizeof(d)), 0);
}

// All 45 keys of the cache form with readable values, as the cache writer
// puts them.
std::vector<std::pair<std::string, std::string>> CacheKeys() {
  return {{"tCorrGeom", "2"},
          {"tCorrColor", "1"},
          {"tCorrAmb", "4"},
          {"tTexMapping", "3"},
          {"tCamSpaceConvert", "1"},
          {"fExtCorrColor", "5"},
          {"fExtCalib", "34"},
          {"fExtSCCalibCreate", "6"},
          {"fDefRenderFeature", "35"},
          {"bKeepCntRatio", "1"},
          {"qImgToB", "3000000000"},
          {"brightDlt", "0.250000"},
          {"defCntRatio", "1.777778"},
          {"bOrthogonalCnt", "1"},
          {"minCamCtrlDiff", "12"},
          {"fCamColorCut", "0.100000"},
          {"fCamKell", "0.700000"},
          {"fPrjKell", "0.800000"},
          {"bUseVignetteEffectFilter", "1"},
          {"bExtCamOptions", "0"},
          {"bAWBCamUsed", "1"},
          {"bSkipMPCamAdjust", "1"},
          {"vDefBgColorR", "0.100000"},
          {"vDefBgColorG", "0.200000"},
          {"vDefBgColorB", "0.300000"},
          {"vDefBgColorA", "1.000000"},
          {"vP2CMapBoundL", "0.000000"},
          {"vP2CMapBoundT", "0.000000"},
          {"vP2CMapBoundR", "1.000000"},
          {"vP2CMapBoundB", "1.000000"},
          {"fGeomCorrAreaSz", "1.200000"},
          {"patternPadding", "-4"},
          {"vPatternCropL", "1"},
          {"vPatternCropT", "2"},
          {"vPatternCropR", "3"},
          {"vPatternCropB", "4"},
          {"fEdgeBlendLinearize", "0.500000"},
          {"qVisiblePrjRegionExtend", "30"},
          {"fFixParam", "0"},
          {"tDisplayArrangement", "2"},
          {"vAutoBlacklevelExtendL", "5"},
          {"vAutoBlacklevelExtendT", "6"},
          {"vAutoBlacklevelExtendR", "7"},
          {"vAutoBlacklevelExtendB", "8"},
          {"bCalibExist", "1"}};
}

std::string CacheElement(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string xml = "<MethDesc";
  for (const auto& [k, v] : keys) xml += " " + k + "=\"" + v + "\"";
  return xml + "/>";
}

std::vector<std::pair<std::string, std::string>> With(std::string key, std::string value) {
  auto keys = CacheKeys();
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (it->first != key) continue;
    if (value == "<missing>") {
      keys.erase(it);
    } else {
      it->second = value;
    }
    break;
  }
  return keys;
}

TEST(QVCalibMethodDescTest, CacheFormReadsEveryKey) {
  Document doc;
  SQVUMA_CalibMethodDesc d;
  ASSERT_EQ(d.ReadXml(Parse(doc, CacheElement(CacheKeys()))), 1);
  EXPECT_EQ(d.tCorrGeom, 2);
  EXPECT_EQ(d.tCorrAmb, 4);
  EXPECT_EQ(d.fExtCalib, 34);
  EXPECT_EQ(d.fDefRenderFeature, 35) << "no migration, no cleared bits";
  EXPECT_EQ(d.qImgToB, 3000000000u);
  EXPECT_EQ(d.defCntRatio, 1.777778f);
  EXPECT_EQ(d.minCamCtrlDiff, 12);
  EXPECT_EQ(d.vDefBgColor[2], 0.3f);
  EXPECT_EQ(d.vP2CMapBound[3], 1.0f);
  EXPECT_EQ(d.patternPadding, -4) << "the reader copies; only the export clamps";
  EXPECT_EQ(d.vPatternCrop[3], 4);
  EXPECT_EQ(d.fEdgeBlendLinearize, 0.5f);
  EXPECT_EQ(d.tDisplayArrangement, 2);
  EXPECT_EQ(d.vAutoBlacklevelExtend[0], 5);
  EXPECT_EQ(d.vAutoBlacklevelExtend[3], 8);
  EXPECT_EQ(d.bCalibExist, 1);

  EXPECT_EQ(d.ReadXml(Node{}), 0);
  EXPECT_EQ(d.tCorrGeom, 0) << "zeroed even without an element";
}

TEST(QVCalibMethodDescTest, CacheFormRulesByTable) {
  struct Case {
    const char* key;
    const char* value;
    int result;
    void (*check)(const SQVUMA_CalibMethodDesc&);
  } cases[] = {
      {"bCalibExist", "<missing>", 0,
       [](const SQVUMA_CalibMethodDesc& d) {
         EXPECT_EQ(d.vAutoBlacklevelExtend[3], 8) << "all before it read";
         EXPECT_EQ(d.bCalibExist, 0);
       }},
      {"vAutoBlacklevelExtendR", "<missing>", 1,
       [](const SQVUMA_CalibMethodDesc& d) {
         EXPECT_EQ(d.vAutoBlacklevelExtend[2], 0);
         EXPECT_EQ(d.bCalibExist, 1);
       }},
      {"vAutoBlacklevelExtendL", "-3", 1,
       [](const SQVUMA_CalibMethodDesc& d) { EXPECT_EQ(d.vAutoBlacklevelExtend[0], 0); }},
      {"vAutoBlacklevelExtendT", "many", 1,
       [](const SQVUMA_CalibMethodDesc& d) { EXPECT_EQ(d.vAutoBlacklevelExtend[1], 0); }},
      {"minCamCtrlDiff", "300", 1, [](const SQVUMA_CalibMethodDesc& d) { EXPECT_EQ(d.minCamCtrlDiff, 255); }},
      {"minCamCtrlDiff", "-5", 1, [](const SQVUMA_CalibMethodDesc& d) { EXPECT_EQ(d.minCamCtrlDiff, 0); }},
      {"minCamCtrlDiff", "5000000000", 0,
       [](const SQVUMA_CalibMethodDesc& d) { EXPECT_EQ(d.minCamCtrlDiff, 0); }},
      {"tDisplayArrangement", "-1", 0,
       [](const SQVUMA_CalibMethodDesc& d) {
         EXPECT_EQ(d.tDisplayArrangement, 0);
         EXPECT_EQ(d.fFixParam, 0);
         EXPECT_EQ(d.qVisiblePrjRegionExtend, 30u) << "read before the failure";
         EXPECT_EQ(d.vAutoBlacklevelExtend[0], 0) << "not read after it";
       }},
      {"tCorrGeom", "9", 0,
       [](const SQVUMA_CalibMethodDesc& d) {
         EXPECT_EQ(d.tCorrGeom, 0);
         EXPECT_EQ(d.tCorrColor, 0) << "nothing after it";
       }},
      {"tCorrGeom", "7", 1, [](const SQVUMA_CalibMethodDesc& d) { EXPECT_EQ(d.tCorrGeom, 7); }},
      {"tCamSpaceConvert", "2", 0, [](const SQVUMA_CalibMethodDesc& d) { EXPECT_EQ(d.tCorrGeom, 2); }},
      {"tCorrColor", "<missing>", 0,
       [](const SQVUMA_CalibMethodDesc& d) {
         EXPECT_EQ(d.tCorrGeom, 2);
         EXPECT_EQ(d.tCorrAmb, 0);
       }},
      {"qImgToB", "-1", 0, [](const SQVUMA_CalibMethodDesc& d) { EXPECT_EQ(d.bKeepCntRatio, 1); }},
      {"defCntRatio", "1e40", 0, [](const SQVUMA_CalibMethodDesc& d) { EXPECT_EQ(d.defCntRatio, 0.0f); }},
      {"defCntRatio", "wide", 1,
       [](const SQVUMA_CalibMethodDesc& d) {
         EXPECT_EQ(d.defCntRatio, 0.0f) << "no number: the zero stays";
         EXPECT_EQ(d.bCalibExist, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
    Document doc;
    SQVUMA_CalibMethodDesc d;
    EXPECT_EQ(d.ReadXml(Parse(doc, CacheElement(With(c.key, c.value)))), c.result);
    c.check(d);
  }
}

}  // namespace
