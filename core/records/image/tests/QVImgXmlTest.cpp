#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/records/image/QVImgFormat.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/xml/Document.h"
#include "platform/xml/Node.h"

namespace {

using platform::xml::AttributeEntry;
using platform::xml::Document;
using platform::xml::Node;

using Attributes = std::vector<AttributeEntry>;

SQVImgFormat Format(int32_t w, int32_t h, uint32_t type, int32_t desired, const char* name = nullptr,
                    int64_t tmPerBm = 0) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(w, h, type, name, desired, tmPerBm, 0, 0), 1);
  return f;
}

SQVImgFormat ResetFormat() {
  SQVImgFormat f;
  f.SetResetState();
  return f;
}

bool SameFormat(const SQVImgFormat& a, const SQVImgFormat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// 5 x 2 grey (8 bytes a row, 3 of them padding), one frame, 2^32 + 7, "cam".
SQVImgFormat ExampleFormat() {
  SQVImgFormat f = Format(5, 2, kQVImgGray, 1, "cam", (int64_t{1} << 32) + 7);
  EXPECT_EQ(f.BytPerLn, 8);
  EXPECT_EQ(f.PadPerLn, 3);
  EXPECT_EQ(f.BytPerBm, 16);
  return f;
}

// A document with one element that a buffer is written onto, and the
// writer that collects the referenced blocks.
struct SQVOut {
  Document document;
  SQVXmlBinaryWriter writer;
  Node element;

  SQVOut() {
    document.SetDeclaration("ISO-8859-1");
    element = document.AppendElement("Qelvar").AppendElement("Image");
  }
};

// The same document after it went through the framed form in memory.
struct SQVIn {
  Document document;
  SQVXmlBinaryBlockMap map;
  Node element;
};

void Frame(SQVOut& out, SQVIn& in) {
  std::string framed;
  int32_t error = -1;
  ASSERT_EQ(QVBuildFramedXml(framed, out.document, out.writer, &error), 1);
  ASSERT_EQ(QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(framed.data()), framed.size(),
                                          in.document, in.map, &error),
            1);
  in.element = in.document.SelectSingleNode("Qelvar/Image");
  ASSERT_TRUE(in.element);
}

// ---------------------------------------------------------------------------
// Format attributes

TEST(QVImgFormatXml, ExampleIsWrittenInTheOrderOfEachFormAndReadsBack) {
  const SQVImgFormat f = ExampleFormat();
  const Attributes numbers = {{"_Width", "5"},     {"_Height", "2"},   {"_ChnPerPx", "1"},   {"_BitPerPx", "8"},
                              {"_BytPerBm", "16"}, {"_BytPerLn", "8"}, {"_PadPerLn", "3"},   {"_tChannel", "0"},
                              {"_tImage", "2"},    {"_tOrientate", "0"}, {"_tContent", "0"}, {"_tDesired", "1"}};
  const AttributeEntry hi{"_TmPerBmHi", "1"};
  const AttributeEntry lo{"_TmPerBmLo", "7"};
  const AttributeEntry name{"_Name", "cam"};
  struct Case {
    QVImgXmlOrder order;
    Attributes tail;
  };
  for (const Case& c : {Case{QVImgXmlOrder::kFormat, {hi, lo, name}}, Case{QVImgXmlOrder::kBuffer, {name, hi, lo}}}) {
    SCOPED_TRACE(static_cast<int>(c.order));
    Document document;
    Node element = document.AppendElement("calibBMPDef");
    ASSERT_EQ(f.WriteXml(element, c.order), 1);
    Attributes expected = numbers;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(element.Attributes(), expected);

    SQVImgFormat back;
    back.Width = 77;
    EXPECT_EQ(back.ReadXml(element), 1);
    EXPECT_TRUE(SameFormat(back, f));
  }
}

TEST(QVImgFormatXml, ReaderTakesWhatConvertsAndLeavesTheRestReset) {
  const std::string longName(100, 'n');
  // 70 ASCII bytes and a two-byte character: the cut at 71 bytes would split it.
  const std::string accentedName = std::string(70, 'a') + "\xC3\xA9";
  struct Case {
    const char* what;
    Attributes attributes;
    std::function<void(SQVImgFormat&)> expect;
  };
  const Case cases[] = {
      {"no attributes", {}, [](SQVImgFormat&) {}},
      {"low half alone", {{"_TmPerBmLo", "333333"}}, [](SQVImgFormat& f) { f.TmPerBm = 333333; }},
      {"high half alone", {{"_TmPerBmHi", "3"}}, [](SQVImgFormat& f) { f.TmPerBm = int64_t{3} << 32; }},
      {"both halves", {{"_TmPerBmHi", "1"}, {"_TmPerBmLo", "4294967295"}},
       [](SQVImgFormat& f) { f.TmPerBm = (int64_t{1} << 33) - 1; }},
      {"letters for a number", {{"_Width", "abc"}, {"_Height", "2"}}, [](SQVImgFormat& f) { f.Height = 2; }},
      {"negative and unsigned fields", {{"_tContent", "-4"}, {"_tImage", "8"}, {"_tDesired", "0"}},
       [](SQVImgFormat& f) {
         f.tContent = -4;
         f.tImage = 8;
         f.tDesired = 0;
       }},
      {"name of 100 characters", {{"_Name", longName}},
       [&](SQVImgFormat& f) { std::memcpy(f.Name, longName.data(), 71); }},
      {"name cut between characters", {{"_Name", accentedName}},
       [&](SQVImgFormat& f) { std::memcpy(f.Name, accentedName.data(), 70); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document document;
    Node element = document.AppendElement("e");
    for (const AttributeEntry& a : c.attributes) ASSERT_TRUE(element.SetAttribute(a.name, a.value));
    SQVImgFormat read = ExampleFormat();
    EXPECT_EQ(read.ReadXml(element), 1);
    SQVImgFormat expected = ResetFormat();
    c.expect(expected);
    EXPECT_TRUE(SameFormat(read, expected)) << read.Name;
  }
}

TEST(QVImgFormatXml, WithoutAnElementNothingIsReadOrWritten) {
  SQVImgFormat f = ExampleFormat();
  EXPECT_EQ(f.ReadXml(Node()), 0);
  EXPECT_TRUE(SameFormat(f, ResetFormat()));

  Document document;
  Node root = document.AppendElement("r");
  Node text = root.AppendText("t");
  EXPECT_EQ(ExampleFormat().WriteXml(Node()), 0);
  EXPECT_EQ(ExampleFormat().WriteXml(text), 0);
  EXPECT_EQ(document.Xml(), "<r>t</r>");
}

TEST(QVImgFormatXml, WritingReplacesAttributesOfTheSameNameInPlace) {
  Document document;
  Node element = document.AppendElement("e");
  ASSERT_TRUE(element.SetAttribute("_Width", "999"));
  ASSERT_TRUE(element.SetAttribute("keep", "x"));
  ASSERT_EQ(ExampleFormat().WriteXml(element), 1);
  const Attributes attributes = element.Attributes();
  ASSERT_EQ(attributes.size(), 16u);
  EXPECT_EQ(attributes[0], (AttributeEntry{"_Width", "5"}));
  EXPECT_EQ(attributes[1], (AttributeEntry{"keep", "x"}));
  EXPECT_EQ(attributes[2], (AttributeEntry{"_Height", "2"}));
}

TEST(QVImgFormatXml, NameBytesThatAreNotUtf8StillGiveAWritableDocument) {
  SQVImgFormat f = ExampleFormat();
  std::memcpy(f.Name, "a\xFF" "b", 4);
  SQVOut out;
  ASSERT_EQ(f.WriteXml(out.element), 1);
  EXPECT_EQ(out.element.Attribute("_Name"), "a\xEF\xBF\xBD" "b");
  SQVIn in;
  Frame(out, in);
  SQVImgFormat back;
  ASSERT_EQ(back.ReadXml(in.element), 1);
  EXPECT_STREQ(back.Name, "a\xEF\xBF\xBD" "b");
}

}  // namespace
