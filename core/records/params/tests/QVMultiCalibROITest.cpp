#include "core/records/params/QVMultiCalibROI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Document;
using platform::xml::Node;

Node Load(Document& doc, const std::string& xml) {
  EXPECT_TRUE(doc.LoadXml(xml).Ok()) << xml;
  return doc.Root();
}

SQVMultiCalibROIElement Element(int32_t uid, const char16_t* name, int32_t left) {
  SQVMultiCalibROIElement e;
  e.bUsed = uid % 2;
  CopyText(e.desc, std::u16string_view(name));
  e.uid = uid;
  e.tCalib = 3;
  e.left = left;
  e.top = 10;
  e.width = 640;
  e.height = 480;
  return e;
}

void ExpectCleared(const SQVMultiCalibROI& roi) {
  EXPECT_EQ(roi.cntW, 0);
  EXPECT_EQ(roi.cntH, 0);
  EXPECT_EQ(TextOf(roi.desc), u"");
  EXPECT_EQ(roi.elements.count, 0u);
  EXPECT_EQ(roi.elements.elementSize, 284u);
}

TEST(QVMultiCalibROITest, NewSlotsAreZeroWithoutACalibration) {
  SQVMultiCalibROI roi;
  EXPECT_EQ(roi.qPlainSize, 264u);
  ASSERT_EQ(roi.elements.SetCapacity(3, false), 1);
  for (uint64_t i = 0; i < 3; ++i) {
    const SQVMultiCalibROIElement& e = roi.elements.buffer[i];
    EXPECT_EQ(e.uid, -1);
    EXPECT_EQ(e.bUsed + e.tCalib + e.left + e.top + e.width + e.height, 0);
    EXPECT_EQ(TextOf(e.desc), u"");
  }
}

TEST(QVMultiCalibROITest, ReadsTheCanvasAndTheElementsWithACalibration) {
  Document doc;
  const Node node =
      Load(doc,
           "<MultiCalibROI desc=\"Wand \xC3\xBC\" cntW=\"3840\" cntH=\"1080\">"
           "<Element desc=\"left\" bUsed=\"1\" uid=\"4\" tCalib=\"3\" left=\"0\" top=\"0\" "
           "width=\"1920\" height=\"1080\"/>"
           "<Element desc=\"gone\" bUsed=\"1\" uid=\"-1\" tCalib=\"0\" left=\"5\" top=\"5\" "
           "width=\"5\" height=\"5\"/>"
           "<Other/>"
           "<Element desc=\"right\" bUsed=\"0\" uid=\"0\" tCalib=\"4\" left=\"1920\" top=\"-2\" "
           "width=\"1920\" height=\"1082\"/>"
           "</MultiCalibROI>");
  SQVMultiCalibROI roi;
  ASSERT_EQ(roi.ReadXml(node), 1);
  EXPECT_EQ(roi.cntW, 3840);
  EXPECT_EQ(roi.cntH, 1080);
  EXPECT_EQ(TextOf(roi.desc), u"Wand \u00FC");
  ASSERT_EQ(roi.elements.count, 2u) << "uid -1 is dropped";
  const SQVMultiCalibROIElement& a = roi.elements[0];
  EXPECT_EQ(TextOf(a.desc), u"left");
  EXPECT_EQ(a.bUsed, 1);
  EXPECT_EQ(a.uid, 4);
  EXPECT_EQ(a.tCalib, 3);
  EXPECT_EQ(a.width, 1920);
  const SQVMultiCalibROIElement& b = roi.elements[1];
  EXPECT_EQ(TextOf(b.desc), u"right");
  EXPECT_EQ(b.uid, 0);
  EXPECT_EQ(b.tCalib, 4);
  EXPECT_EQ(b.left, 1920);
  EXPECT_EQ(b.top, -2);
  EXPECT_EQ(b.height, 1082);

  // Without Element children: the canvas only.
  Document bare;
  ASSERT_EQ(roi.ReadXml(Load(bare, "<MultiCalibROI desc=\"\" cntW=\"800\" cntH=\"600\"/>")), 1);
  EXPECT_EQ(roi.cntW, 800);
  EXPECT_EQ(roi.cntH, 600);
  EXPECT_EQ(roi.elements.count, 0u);
}

TEST(QVMultiCalibROITest, AnyMissingOrUnfitValueFailsTheWholeRead) {
  const std::string good =
      "<Element desc=\"a\" bUsed=\"1\" uid=\"1\" tCalib=\"0\" left=\"0\" top=\"0\" "
      "width=\"10\" height=\"10\"/>";
  const std::string tooLong(128, 'x');
  struct Case {
    const char* what;
    std::string xml;
  };
  const Case cases[] = {
      {"no desc", "<R cntW=\"1\" cntH=\"1\"/>"},
      {"no cntH", "<R desc=\"\" cntW=\"1\"/>"},
      {"cntW not a number", "<R desc=\"\" cntW=\"wide\" cntH=\"1\"/>"},
      {"desc of 128 units", "<R desc=\"" + tooLong + "\" cntW=\"1\" cntH=\"1\"/>"},
      {"an element without height after a good one",
       "<R desc=\"\" cntW=\"1\" cntH=\"1\">" + good +
           "<Element desc=\"b\" bUsed=\"1\" uid=\"2\" tCalib=\"0\" left=\"0\" top=\"0\" width=\"10\"/></R>"},
      {"an element whose desc does not fit",
       "<R desc=\"\" cntW=\"1\" cntH=\"1\"><Element desc=\"" + tooLong +
           "\" bUsed=\"1\" uid=\"2\" tCalib=\"0\" left=\"0\" top=\"0\" width=\"10\" height=\"1\"/></R>"},
      {"a dropped element is read all the same",
       "<R desc=\"\" cntW=\"1\" cntH=\"1\"><Element desc=\"b\" uid=\"-1\"/></R>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc;
    SQVMultiCalibROI roi;
    roi.cntW = 5;
    const SQVMultiCalibROIElement e = Element(1, u"old", 0);
    ASSERT_NE(roi.elements.Append(&e), nullptr);
    EXPECT_EQ(roi.ReadXml(Load(doc, c.xml)), -1);
    ExpectCleared(roi);
  }
  SQVMultiCalibROI roi;
  roi.cntW = 5;
  EXPECT_EQ(roi.ReadXml(Node()), 0);
  ExpectCleared(roi);
}

TEST(QVMultiCalibROITest, WrittenRecordReadsBackWithoutElementsThatStandForNothing) {
  SQVMultiCalibROI roi;
  roi.cntW = 1920;
  roi.cntH = 1200;
  CopyText(roi.desc, std::u16string_view(u"Kuppel \u00E4"));
  for (const SQVMultiCalibROIElement& e :
       {Element(3, u"eins", 0), Element(-1, u"none", 5), Element(0, u"zwei", 960), Element(-7, u"", 1)}) {
    ASSERT_NE(roi.elements.Append(&e), nullptr);
  }
  Document doc;
  const Node node = doc.AppendElement("MultiCalibROI");
  ASSERT_EQ(roi.WriteXml(node), 1);
  EXPECT_EQ(node.Xml(),
            "<MultiCalibROI desc=\"Kuppel \xC3\xA4\" cntW=\"1920\" cntH=\"1200\">"
            "<Element desc=\"eins\" bUsed=\"1\" uid=\"3\" tCalib=\"3\" left=\"0\" top=\"10\" width=\"640\" "
            "height=\"480\"/>"
            "<Element desc=\"zwei\" bUsed=\"0\" uid=\"0\" tCalib=\"3\" left=\"960\" top=\"10\" width=\"640\" "
            "height=\"480\"/>"
            "</MultiCalibROI>");

  SQVMultiCalibROI back;
  ASSERT_EQ(back.ReadXml(node), 1);
  EXPECT_EQ(back.cntW, 1920);
  EXPECT_EQ(back.cntH, 1200);
  EXPECT_EQ(TextOf(back.desc), TextOf(roi.desc));
  ASSERT_EQ(back.elements.count, 2u);
  EXPECT_EQ(0, std::memcmp(&back.elements[0], &roi.elements[0], sizeof(SQVMultiCalibROIElement)));
  EXPECT_EQ(0, std::memcmp(&back.elements[1], &roi.elements[2], sizeof(SQVMultiCalibROIElement)));

  // Only elements that stand for nothing: the three attributes alone.
  SQVMultiCalibROI none;
  const SQVMultiCalibROIElement e = Element(-1, u"x", 0);
  ASSERT_NE(none.elements.Append(&e), nullptr);
  Document other;
  const Node bare = other.AppendElement("MultiCalibROI");
  ASSERT_EQ(none.WriteXml(bare), 1);
  EXPECT_EQ(bare.Xml(), "<MultiCalibROI desc=\"\" cntW=\"0\" cntH=\"0\"/>");
  EXPECT_EQ(none.WriteXml(Node()), 0);
  EXPECT_EQ(none.WriteXml(other.AsNode()), 0) << "the document node is no element";
}

TEST(QVMultiCalibROITest, CopyTakesElementsAndPlainPartOrNothing) {
  SQVMultiCalibROI from;
  from.cntW = 100;
  from.cntH = 50;
  CopyText(from.desc, std::u16string_view(u"source"));
  for (int32_t i = 0; i < 7; ++i) {
    const SQVMultiCalibROIElement e = Element(i, u"e", i * 10);
    ASSERT_NE(from.elements.Append(&e), nullptr);
  }
  SQVMultiCalibROI to;
  ASSERT_EQ(to.CopyFrom(from), 1);
  EXPECT_EQ(to.cntW, 100);
  EXPECT_EQ(TextOf(to.desc), u"source");
  ASSERT_EQ(to.elements.count, 7u);
  EXPECT_EQ(to.elements[6].left, 60);

  SQVMultiCalibROI other;
  other.elements.elementSize = 280;
  other.cntW = 9;
  EXPECT_EQ(to.CopyFrom(other), 0);
  EXPECT_EQ(to.cntW, 100);
  EXPECT_EQ(to.elements.count, 7u);

  to.Clear();
  ExpectCleared(to);
  EXPECT_EQ(to.elements.buffer, nullptr);
  EXPECT_EQ(to.qPlainSize, 264u) << "the size of the plain part stays";
}

}  // namespace
