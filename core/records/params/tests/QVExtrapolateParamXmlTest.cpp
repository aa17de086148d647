// The extrapolation parameters as XML attributes and as type-68 control data.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/records/QVExtrapolateParam.h"
#include "platform/xml/Document.h"
#include "platform/xml/Node.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

using Attributes = std::vector<std::pair<std::string, std::string>>;

SQVExtrapolateParam InitRecord() {
  SQVExtrapolateParam p;
  SQVExtrapolateParam::Init(p);
  return p;
}

SQVExtrapolateParam SettingsRecord() {
  SQVExtrapolateParam p;
  SQVExtrapolateParam::InitSettingsDefault(p);
  return p;
}

bool SameBytes(const SQVExtrapolateParam& a, const SQVExtrapolateParam& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// An element with the given attributes, in a document of its own.
struct Element {
  Document document;
  Node node;

  explicit Element(const Attributes& attributes, const char* name = "BMMParam") {
    node = document.AppendElement(name);
    for (const auto& [k, v] : attributes) EXPECT_TRUE(node.SetAttribute(k, v));
  }
};

Attributes With(Attributes base, const Attributes& more) {
  for (const auto& a : more) {
    bool replaced = false;
    for (auto& b : base) {
      if (b.first == a.first) {
        b.second = a.second;
        replaced = true;
      }
    }
    if (!replaced) base.push_back(a);
  }
  return base;
}

const Attributes kFilled = {{"bFilled", "1"}, {"tExtrapolate", "2"}};

struct ReadCase {
  const char* what;
  Attributes attributes;  // added to bFilled 1, tExtrapolate 2
  std::function<bool(const SQVExtrapolateParam&)> holds;
};

TEST(QVExtrapolateParamXmlTest, ReaderAppliesTheFallbackAndLimitOfEveryAttribute) {
  const std::string longPath(260, 'p');
  const std::string fullPath(259, 'q');
  const ReadCase cases[] = {
      {"nothing else: fallbacks",
       {},
       [](const auto& p) {
         return p.bFilled == 1 && p.tExtrapolate == 2 && p.gridPtExtrapolatePolyOrder == 3 &&
                p.bBubbleCropOnly == 1 && p.qGridPtExtrapolateDist == -1 && p.fExtParam == 22u &&
                p.bubbleValidateAbsDimDiffMax == 3.0f && p.radiusDome == 10000.0;
       }},
      {"grid order 0 -> 3",
       {{"gridPtExtrapolatePolyOrder", "0"}},
       [](const auto& p) { return p.gridPtExtrapolatePolyOrder == 3; }},
      {"grid order 7",
       {{"gridPtExtrapolatePolyOrder", "7"}},
       [](const auto& p) { return p.gridPtExtrapolatePolyOrder == 7; }},
      {"crop only 0", {{"bBubbleCropOnly", "0"}}, [](const auto& p) { return p.bBubbleCropOnly == 0; }},
      {"crop only 5 -> 1", {{"bBubbleCropOnly", "5"}}, [](const auto& p) { return p.bBubbleCropOnly == 1; }},
      {"crop only -2 -> 0",
       {{"bBubbleCropOnly", "-2"}},
       [](const auto& p) { return p.bBubbleCropOnly == 0; }},
      {"option bits 1023 -> 511", {{"fExtParam", "1023"}}, [](const auto& p) { return p.fExtParam == 511u; }},
      {"option bits not a number keep 22",
       {{"fExtParam", "many"}},
       [](const auto& p) { return p.fExtParam == 22u; }},
      {"use factor 5 -> 1.0",
       {{"gridPtSetUseFactor", "5"}},
       [](const auto& p) { return p.gridPtSetUseFactor == 1.0; }},
      {"use factor 0 -> 0.01",
       {{"gridPtSetUseFactor", "0"}},
       [](const auto& p) { return p.gridPtSetUseFactor == 0.01; }},
      {"use factor 0.25",
       {{"gridPtSetUseFactor", "0.25"}},
       [](const auto& p) { return p.gridPtSetUseFactor == 0.25; }},
      {"dome 0.5 -> 1.0", {{"radiusDome", "0.5"}}, [](const auto& p) { return p.radiusDome == 1.0; }},
      {"ellipse mode 7 -> 1",
       {{"tEllipseExtrapolate", "7"}},
       [](const auto& p) { return p.tEllipseExtrapolate == 1; }},
      {"ellipse mode -3 -> 0",
       {{"tEllipseExtrapolate", "-3"}},
       [](const auto& p) { return p.tEllipseExtrapolate == 0; }},
      {"dim diff 0.05 -> 3.0",
       {{"bubbleValidateAbsDimDiffMax", "0.05"}},
       [](const auto& p) { return p.bubbleValidateAbsDimDiffMax == 3.0f; }},
      {"dim diff 0.5",
       {{"bubbleValidateAbsDimDiffMax", "0.5"}},
       [](const auto& p) { return p.bubbleValidateAbsDimDiffMax == 0.5f; }},
      {"pseudo 3 -> 0",
       {{"tVCPseudoPtExtrapolate", "3"}},
       [](const auto& p) { return p.tVCPseudoPtExtrapolate == 0; }},
      {"pseudo 2",
       {{"tVCPseudoPtExtrapolate", "2"}},
       [](const auto& p) { return p.tVCPseudoPtExtrapolate == 2; }},
      {"validate order -1 -> 1",
       {{"bubbleValidatePolyOrder", "-1"}},
       [](const auto& p) { return p.bubbleValidatePolyOrder == 1; }},
      {"negative reals -> 0",
       {{"polyOrderDetectErrMax", "-1"},
        {"polyOrderDetectErrDiff", "-2"},
        {"ellipseBoundDetectPtExtend", "-3"},
        {"meshCurveValidationFactor", "-4"}},
       [](const auto& p) {
         return p.polyOrderDetectErrMax == 0.0 && p.polyOrderDetectErrDiff == 0.0 &&
                p.ellipseBoundDetectPtExtend == 0.0 && p.meshCurveValidationFactor == 0.0;
       }},
      {"counts below 1 -> 1",
       {{"paramPtExtrapolatePolyOrderMax", "0"}, {"maxMeshCurveValidationItQ", "-5"}},
       [](const auto& p) {
         return p.paramPtExtrapolatePolyOrderMax == 1 && p.maxMeshCurveValidationItQ == 1;
       }},
      {"distance as read",
       {{"qGridPtExtrapolateDist", "-7"}},
       [](const auto& p) { return p.qGridPtExtrapolateDist == -7; }},
      {"integer rounds half to even",
       {{"gridPtExtrapolatePolyOrder", "2.5"}},
       [](const auto& p) { return p.gridPtExtrapolatePolyOrder == 2; }},
      {"path of 259 bytes kept",
       {{"saveFile", fullPath}},
       [fullPath](const auto& p) { return std::string(p.saveFile) == fullPath; }},
      {"path of 260 bytes empty",
       {{"testImageFile", longPath}},
       [](const auto& p) { return p.testImageFile[0] == '\0'; }},
      {"path whose last character crosses 259 bytes empty",
       {{"cropMaskFile", std::string(258, 'a') + "\xC3\xA9"}},
       [](const auto& p) { return p.cropMaskFile[0] == '\0'; }},
      {"UTF-8 path kept",
       {{"cropMaskFile",
         "/masken/\xC3\xBC"
         "ber.png"}},
       [](const auto& p) {
         return std::string(p.cropMaskFile) ==
                "/masken/\xC3\xBC"
                "ber.png";
       }},
  };
  for (const ReadCase& c : cases) {
    Element e(With(kFilled, c.attributes));
    SQVExtrapolateParam p;
    ASSERT_EQ(SQVExtrapolateParam::ReadXml(p, e.node), 1) << c.what;
    EXPECT_TRUE(c.holds(p)) << c.what;
    EXPECT_TRUE(SQVExtrapolateParam::IsValid(p)) << c.what;
  }
}

TEST(QVExtrapolateParamXmlTest, ReaderGivesAnEmptyRecordWithoutBFilled) {
  const Attributes others = {{"tExtrapolate", "3"}, {"radiusDome", "7"}, {"saveFile", "x.bdi"}};
  const Attributes cases[] = {others, With(others, {{"bFilled", "0"}}), With(others, {{"bFilled", "yes"}})};
  for (const Attributes& attributes : cases) {
    Element e(attributes);
    SQVExtrapolateParam p = SettingsRecord();
    EXPECT_EQ(SQVExtrapolateParam::ReadXml(p, e.node), 1);
    EXPECT_TRUE(SameBytes(p, InitRecord()));
  }
  SQVExtrapolateParam p = SettingsRecord();
  EXPECT_EQ(SQVExtrapolateParam::ReadXml(p, Node()), 0);
  EXPECT_TRUE(SameBytes(p, InitRecord()));
}

TEST(QVExtrapolateParamXmlTest, ReaderRefusesAMethodOutsideTheTable) {
  for (const char* method : {"9", "-1", "x", ""}) {
    Attributes attributes = {{"bFilled", "1"}, {"radiusDome", "7"}, {"gridPtSetUseFactor", "0.5"}};
    if (*method != '\0') attributes.emplace_back("tExtrapolate", method);
    Element e(attributes);
    SQVExtrapolateParam p = SettingsRecord();
    EXPECT_EQ(SQVExtrapolateParam::ReadXml(p, e.node), -1) << method;
    EXPECT_TRUE(SameBytes(p, InitRecord())) << method;
  }
}

TEST(QVExtrapolateParamXmlTest, EmptyRecordWritesOnlyBFilled) {
  Element e({});
  EXPECT_EQ(SQVExtrapolateParam::WriteXml(InitRecord(), e.node), 1);
  const std::vector<platform::xml::AttributeEntry> expected = {{"bFilled", "0"}};
  EXPECT_EQ(e.node.Attributes(), expected);
  EXPECT_EQ(SQVExtrapolateParam::WriteXml(InitRecord(), Node()), 0);
}

TEST(QVExtrapolateParamXmlTest, FilledRecordWritesEveryAttributeInOrderAndReadsBackByteEqual) {
  SQVExtrapolateParam p = InitRecord();
  p.bFilled = 1;
  p.tExtrapolate = 8;
  std::strcpy(p.testImageFile, "/home/k\xC3\xA4the/test image.png");
  std::strcpy(p.cropMaskFile, "C:\\masks\\crop<&>\".bmp");
  std::strcpy(p.saveFile, "scan.bdi");
  p.bBubbleCropOnly = 1;
  p.qGridPtExtrapolateDist = 12;
  p.gridPtExtrapolatePolyOrder = 5;
  p.tVCPseudoPtExtrapolate = 2;
  p.bubbleValidateAbsDimDiffMax = 0.1f + 1e-7f;
  p.bubbleValidatePolyOrder = 3;
  p.fExtParam = 0x1FF;
  p.polyOrderDetectErrMax = 1.0 / 3.0;
  p.polyOrderDetectErrDiff = 1e-300;
  p.gridPtSetUseFactor = 0.1 + 0.2;
  p.ellipseBoundDetectPtExtend = 123456789.123456789;
  p.paramPtExtrapolatePolyOrderMax = 9;
  p.radiusDome = 1.0000000000000002;
  p.meshCurveValidationFactor = std::nextafter(0.01, 1.0);
  p.maxMeshCurveValidationItQ = 2147483647;
  p.tEllipseExtrapolate = 1;

  Element e({});
  ASSERT_EQ(SQVExtrapolateParam::WriteXml(p, e.node), 1);
  std::vector<std::string> names;
  for (const auto& a : e.node.Attributes()) names.push_back(a.name);
  const std::vector<std::string> expected = {"bFilled",
                                             "tExtrapolate",
                                             "testImageFile",
                                             "cropMaskFile",
                                             "saveFile",
                                             "qGridPtExtrapolateDist",
                                             "gridPtExtrapolatePolyOrder",
                                             "tVCPseudoPtExtrapolate",
                                             "bBubbleCropOnly",
                                             "bubbleValidateAbsDimDiffMax",
                                             "bubbleValidatePolyOrder",
                                             "fExtParam",
                                             "polyOrderDetectErrMax",
                                             "polyOrderDetectErrDiff",
                                             "gridPtSetUseFactor",
                                             "ellipseBoundDetectPtExtend",
                                             "paramPtExtrapolatePolyOrderMax",
                                             "radiusDome",
                                             "meshCurveValidationFactor",
                                             "maxMeshCurveValidationItQ",
                                             "tEllipseExtrapolate"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(e.node.Attribute("gridPtSetUseFactor"), "0.30000000000000004");

  // Through the document's text and back.
  Document reloaded;
  ASSERT_TRUE(reloaded.LoadXml(e.document.Xml()).Ok());
  SQVExtrapolateParam back = SettingsRecord();
  ASSERT_EQ(SQVExtrapolateParam::ReadXml(back, reloaded.Root()), 1);
  EXPECT_TRUE(SameBytes(back, p));
}

TEST(QVExtrapolateParamXmlTest, WriterRefusesAValueWithoutText) {
  SQVExtrapolateParam p = InitRecord();
  p.bFilled = 1;
  p.radiusDome = std::numeric_limits<double>::infinity();
  Element e({});
  EXPECT_EQ(SQVExtrapolateParam::WriteXml(p, e.node), -1);
  EXPECT_FALSE(e.node.HasAttribute("radiusDome"));
  EXPECT_TRUE(e.node.HasAttribute("paramPtExtrapolatePolyOrderMax"));
}

TEST(QVExtrapolateParamXmlTest, CacheReaderStartsFromTheSettingsDefaults) {
  // A display entry with its BMM child, as the cache writer makes it.
  Document document;
  Node entry = document.AppendElement("Display");
  Node bmm = entry.AppendElement("BMM");
  bmm.SetAttribute("tExtrapolate", "4");
  bmm.SetAttribute("radiusDome", "0.25");
  bmm.SetAttribute("saveFile", "/scans/a.bdi");
  SQVExtrapolateParam p = InitRecord();
  ASSERT_EQ(SQVExtrapolateParam::ReadCacheXml(p, entry), 1);
  EXPECT_EQ(p.bFilled, 0);
  EXPECT_EQ(p.tExtrapolate, 4);
  EXPECT_EQ(p.fExtParam, 30u);  // missing: the settings default stays
  EXPECT_EQ(p.radiusDome, 1.0);
  EXPECT_EQ(p.gridPtExtrapolatePolyOrder, 3);
  EXPECT_STREQ(p.saveFile, "/scans/a.bdi");

  bmm.SetAttribute("tExtrapolate", "9");
  EXPECT_EQ(SQVExtrapolateParam::ReadCacheXml(p, entry), 0);
  EXPECT_TRUE(SameBytes(p, SettingsRecord()));

  Document bare;
  Node noChild = bare.AppendElement("Display");
  p = InitRecord();
  EXPECT_EQ(SQVExtrapolateParam::ReadCacheXml(p, noChild), 0);
  EXPECT_TRUE(SameBytes(p, SettingsRecord()));
  EXPECT_EQ(SQVExtrapolateParam::ReadCacheXml(p, Node()), 0);
}

TEST(QVExtrapolateParamXmlTest, ControlDataExportFillsOnlyTypeSixtyEight) {
  SQVExtrapolateParam p = InitRecord();
  p.bFilled = 1;
  p.tExtrapolate = 5;
  std::strcpy(p.testImageFile, "t.png");

  SQVUMA_GUICtrlData other{};
  const uint8_t pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(other.CreateInitBuffer(67, pattern, sizeof pattern), 1);
  const std::vector<uint8_t> before(other.initBuffer, other.initBuffer + other.initSize);
  EXPECT_EQ(SQVExtrapolateParam::ExportCtrlData(p, &other), -1);
  EXPECT_EQ(std::vector<uint8_t>(other.initBuffer, other.initBuffer + other.initSize), before);
  QVDestroy(&other);

  SQVUMA_GUICtrlData data{};
  EXPECT_EQ(SQVExtrapolateParam::ExportCtrlData(p, nullptr), 0);
  EXPECT_EQ(SQVExtrapolateParam::ExportCtrlData(p, &data), 0);  // no init buffer yet
  ASSERT_EQ(data.CreateInitBuffer(kQVGUICtrlExtrapolateParam, nullptr, 0), 1);
  ASSERT_EQ(data.initSize, sizeof(SQVExtrapolateParam));
  std::memset(data.initBuffer, 0xAB, data.initSize);
  // A buffer that claims less than the record is never written past.
  data.initSize = 100;
  EXPECT_EQ(SQVExtrapolateParam::ExportCtrlData(p, &data), 0);
  EXPECT_EQ(data.initBuffer[0], 0xAB);
  data.initSize = sizeof(SQVExtrapolateParam);
  ASSERT_EQ(SQVExtrapolateParam::ExportCtrlData(p, &data), 1);
  SQVExtrapolateParam exported;
  std::memcpy(&exported, data.initBuffer, sizeof exported);
  SQVExtrapolateParam expected = p;
  expected.bFilled = 0;  // the change mask
  EXPECT_TRUE(SameBytes(exported, expected));
  QVDestroy(&data);
}

}  // namespace
