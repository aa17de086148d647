// The CostumResourceParam elements of the setup file: written under
// /qelvar/nuvexa, read back through the setup file's frame, and read from
// hand-made documents (older capitalised roots, missing and bad attributes).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/records/params/QVCustomResource.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

namespace pt = platform::text;
using platform::xml::Document;
using platform::xml::Node;

template <size_t N>
std::u16string Text(const char16_t (&field)[N]) {
  return std::u16string(field, pt::BoundedLength(field, N));
}

Node Frame(Document& doc, const char* root = "qelvar", const char* child = "nuvexa") {
  return doc.AppendElement(root).AppendElement(child);
}

// Writes the list into a setup-file frame, stores it with its blocks and
// reads it back as the setup-file reader does.
int RoundTrip(const SQVCustomResourceList& list, SQVCustomResourceList& back, std::string* xml = nullptr) {
  Document doc;
  Node nuvexa = Frame(doc);
  SQVXmlBinaryWriter writer;
  EXPECT_EQ(QVWriteCostumResourceParamXml(&list, nuvexa, &writer), 1);
  if (xml != nullptr) *xml = doc.Xml();
  std::string framed;
  int32_t error = -1;
  EXPECT_EQ(QVBuildFramedXml(framed, doc, writer, &error), 1);
  Document loaded;
  SQVXmlBinaryBlockMap map;
  EXPECT_EQ(QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(framed.data()), framed.size(),
                                          loaded, map, &error),
            1);
  return QVReadCostumResourceParamXml(&back, loaded.AsNode(), map, nullptr);
}

int ReadDoc(SQVCustomResourceList& list, const Document& doc) {
  return QVReadCostumResourceParamXml(&list, doc.AsNode(), SQVXmlBinaryBlockMap{}, nullptr);
}

TEST(QVCustomResourceXmlTest, ADescriptionWithoutCaptureModeRoundTrips) {
  SQVCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.AddById(&at, 3, kQVCustomResPresenter), 1);
  SQVCustomResource& e = list.entries.buffer[0];
  pt::CopyText(e.strDesc, u"Bühne <links> & \"rechts\"");
  pt::CopyText(e.uidStr, u"pres-3");
  pt::CopyText(e.orgDesc, u"Presenter 3");
  e.fParam = kQVCustomResParamStrDesc;
  e.fIdentify = kQVCustomResIdUid | kQVCustomResIdUidStr | kQVCustomResIdOrgDesc | kQVCustomResIdHDevice |
                kQVCustomResIdSysEnum;
  e.tDevClass = 2;
  e.hDevice = 99;
  e.iSysEnum = 4;

  SQVCustomResourceList back;
  std::string xml;
  ASSERT_EQ(RoundTrip(list, back, &xml), 1);
  EXPECT_NE(
      xml.find("<qelvar><nuvexa><CostumResourceParam no=\"0\" bActive=\"1\" tResource=\"3\" fIdentify=\"31\" "
               "fParam=\"1\" uid=\"3\" uidStr=\"pres-3\" orgDesc=\"Presenter 3\" tDevClass=\"2\" strDesc="),
      std::string::npos)
      << xml;
  EXPECT_EQ(xml.find("ImageDeviceModeDefinition"), std::string::npos);
  ASSERT_EQ(back.entries.count, 1u);
  EXPECT_EQ(back.bFilled, 1);
  const SQVCustomResource& r = back.entries.buffer[0];
  EXPECT_EQ(Text(r.strDesc), Text(e.strDesc));
  EXPECT_EQ(Text(r.uidStr), u"pres-3");
  EXPECT_EQ(Text(r.orgDesc), u"Presenter 3");
  EXPECT_EQ(r.bActive, 1);
  EXPECT_EQ(r.tResource, kQVCustomResPresenter);
  EXPECT_EQ(r.fIdentify, e.fIdentify);
  EXPECT_EQ(r.fParam, kQVCustomResParamStrDesc);
  EXPECT_EQ(r.uid, 3);
  EXPECT_EQ(r.tDevClass, 2);
  // Not stored: new-entry values even though fIdentify names them.
  EXPECT_EQ(r.hDevice, 0u);
  EXPECT_EQ(r.iSysEnum, -1);
  EXPECT_EQ(r.bTouched, 0);
  EXPECT_EQ(r.captureMode.iMode, kQVModeUnset);
}

TEST(QVCustomResourceXmlTest, ACaptureModeRoundTripsThroughTheFrame) {
  SQVCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.AddById(&at, 0, kQVCustomResCamera), 1);
  SQVCustomResource& e = list.entries.buffer[0];
  e.fParam = kQVCustomResParamCaptureMode;
  e.captureMode.iMode = kQVModePreferredType;
  e.captureMode.tPrefCaptFormat = 12;
  pt::CopyText(e.captureMode.extParamSetName, "wide-angle");
  e.captureMode.paramDSH.bFilled = 1;
  e.captureMode.paramDSH.paramProcAmp[2] = {1, 2, 40, 30, 2};
  pt::CopyText(e.strDesc, u"not written");

  SQVCustomResourceList back;
  std::string xml;
  ASSERT_EQ(RoundTrip(list, back, &xml), 1);
  EXPECT_EQ(xml.find("strDesc"), std::string::npos);
  ASSERT_EQ(back.entries.count, 1u);
  const SQVCustomResource& r = back.entries.buffer[0];
  EXPECT_EQ(r.fParam, kQVCustomResParamCaptureMode);
  EXPECT_EQ(r.strDesc[0], u'\0');
  EXPECT_EQ(r.captureMode.iMode, kQVModePreferredType);
  EXPECT_EQ(r.captureMode.tPrefCaptFormat, 12);
  EXPECT_STREQ(r.captureMode.extParamSetName, "wide-angle");
  EXPECT_EQ(r.captureMode.paramDSH, e.captureMode.paramDSH);
}

TEST(QVCustomResourceXmlTest, AnExplicitModeWithoutBlockWriterFails) {
  SQVCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.AddById(&at, 0, kQVCustomResCamera), 1);
  ASSERT_EQ(list.AddById(&at, 1, kQVCustomResCamera), 1);
  list.entries.buffer[0].fParam = kQVCustomResParamCaptureMode;
  list.entries.buffer[0].captureMode.iMode = kQVModeExplicit;
  Document doc;
  Node nuvexa = Frame(doc);
  EXPECT_EQ(QVWriteCostumResourceParamXml(&list, nuvexa, nullptr), -1);
  // What was appended stays; the entry after it is not written.
  EXPECT_EQ(nuvexa.SelectNodes("CostumResourceParam").size(), 1u);
}

TEST(QVCustomResourceXmlTest, PositionsAreWrittenAndIgnoredOnReading) {
  SQVCustomResourceList list;
  int32_t at = -1;
  for (int32_t id : {10, 11, 12}) ASSERT_EQ(list.AddById(&at, id, kQVCustomResPresenter), 1);
  Document doc;
  Node nuvexa = Frame(doc);
  ASSERT_EQ(QVWriteCostumResourceParamXml(&list, nuvexa, nullptr), 1);
  const std::vector<Node> written = nuvexa.SelectNodes("CostumResourceParam");
  ASSERT_EQ(written.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(written[i].AttributeUInt32("no"), i);

  // Elements out of order read in document order.
  Document reversed;
  Node n = Frame(reversed);
  for (const char* no : {"2", "0", "1"}) {
    Node e = n.AppendElement("CostumResourceParam");
    e.SetAttribute("no", no);
    e.SetAttribute("uid", no);
  }
  SQVCustomResourceList back;
  ASSERT_EQ(ReadDoc(back, reversed), 1);
  ASSERT_EQ(back.entries.count, 3u);
  EXPECT_EQ(back.entries.buffer[0].uid, 2);
  EXPECT_EQ(back.entries.buffer[1].uid, 0);
  EXPECT_EQ(back.entries.buffer[2].uid, 1);
}

TEST(QVCustomResourceXmlTest, AttributesAsTheReaderTakesThem) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> attributes;
    void (*check)(const SQVCustomResource&);
  };
  const Case cases[] = {
      {"none: a cleared entry",
       {},
       [](const SQVCustomResource& r) {
         EXPECT_EQ(r.tResource, kQVCustomResNone);
         EXPECT_EQ(r.uid, -1);
         EXPECT_EQ(r.tDevClass, -1);
         EXPECT_EQ(r.bActive, 0);
         EXPECT_EQ(r.fIdentify, 0u);
         EXPECT_EQ(r.fParam, 0u);
       }},
      {"strDesc without its fParam bit",
       {{"fParam", "2"}, {"strDesc", "user"}},
       [](const SQVCustomResource& r) {
         EXPECT_EQ(r.strDesc[0], u'\0');
         EXPECT_EQ(r.fParam, 2u);
       }},
      {"strDesc with its bit",
       {{"fParam", "1"}, {"strDesc", "user"}},
       [](const SQVCustomResource& r) { EXPECT_EQ(Text(r.strDesc), u"user"); }},
      {"numbers that do not convert",
       {{"uid", "x"}, {"tResource", "two"}, {"bActive", "99999999999"}},
       [](const SQVCustomResource& r) {
         EXPECT_EQ(r.uid, -1);
         EXPECT_EQ(r.tResource, kQVCustomResNone);
         EXPECT_EQ(r.bActive, 0);
       }},
      {"values out of range are kept",
       {{"tResource", "7"}, {"fIdentify", "-1"}},
       [](const SQVCustomResource& r) {
         EXPECT_EQ(r.tResource, 7);
         EXPECT_EQ(r.fIdentify, 0xFFFFFFFFu);
       }},
      {"texts longer than their fields",
       {{"uidStr", std::string(260, 'u')}, {"orgDesc", std::string(128, 'o')}},
       [](const SQVCustomResource& r) {
         EXPECT_EQ(r.uidStr[0], u'\0');
         EXPECT_EQ(r.orgDesc[0], u'\0');
       }},
      {"texts that just fit",
       {{"uidStr", std::string(259, 'u')}, {"orgDesc", std::string(127, 'o')}},
       [](const SQVCustomResource& r) {
         EXPECT_EQ(Text(r.uidStr).size(), 259u);
         EXPECT_EQ(Text(r.orgDesc).size(), 127u);
       }},
  };
  for (const Case& c : cases) {
    Document doc;
    Node e = Frame(doc).AppendElement("CostumResourceParam");
    for (const auto& [name, value] : c.attributes) e.SetAttribute(name, value);
    SQVCustomResourceList back;
    ASSERT_EQ(ReadDoc(back, doc), 1) << c.what;
    ASSERT_EQ(back.entries.count, 1u) << c.what;
    SCOPED_TRACE(c.what);
    c.check(back.entries.buffer[0]);
  }
}

TEST(QVCustomResourceXmlTest, RootsAndEmptyDocuments) {
  // A list with entries already: reading empties it.
  SQVCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.AddById(&at, 1, kQVCustomResPresenter), 1);

  Document empty;
  Frame(empty);
  ASSERT_EQ(ReadDoc(list, empty), 1);
  EXPECT_EQ(list.entries.count, 0u);
  EXPECT_EQ(list.bFilled, 0);

  struct Case {
    const char* root;
    const char* child;
    uint64_t entries;
  };
  const Case cases[] = {
      {"qelvar", "nuvexa", 1}, {"Qelvar", "Nuvexa", 1}, {"QELVAR", "nuvexa", 0}, {"qelvar", "x", 0}};
  for (const Case& c : cases) {
    Document doc;
    Frame(doc, c.root, c.child).AppendElement("CostumResourceParam").SetAttribute("uid", "4");
    SQVCustomResourceList back;
    // Any node of the document leads to the same elements.
    ASSERT_EQ(QVReadCostumResourceParamXml(&back, doc.AsNode().FirstChildElement(), {}, nullptr), 1);
    EXPECT_EQ(back.entries.count, c.entries) << c.root << "/" << c.child;
    EXPECT_EQ(back.bFilled, c.entries != 0 ? 1 : 0);
  }
}

TEST(QVCustomResourceXmlTest, NullArguments) {
  SQVCustomResourceList list;
  Document doc;
  Node nuvexa = Frame(doc);
  EXPECT_EQ(QVWriteCostumResourceParamXml(&list, Node{}, nullptr), 0);
  EXPECT_EQ(QVWriteCostumResourceParamXml(nullptr, nuvexa, nullptr), 0);
  EXPECT_EQ(QVWriteCostumResourceParamXml(&list, nuvexa, nullptr), 1);
  EXPECT_EQ(nuvexa.FirstChildElement(), Node{});
  EXPECT_EQ(QVReadCostumResourceParamXml(&list, Node{}, {}, nullptr), 0);
  EXPECT_EQ(QVReadCostumResourceParamXml(nullptr, nuvexa, {}, nullptr), 0);
}

}  // namespace
