#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/xml/Document.h"
#include "platform/xml/Node.h"

namespace {

using platform::testsupport::ScopedTempFolder;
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

void Paint(SQVImgFrame* frame, uint8_t seed) {
  for (uint32_t i = 0; i < frame->qBytes; ++i) frame->pData[i] = static_cast<uint8_t>(seed + i * 13);
}

std::vector<uint8_t> BytesOf(const SQVImgFrame* frame) {
  return {frame->pData, frame->pData + frame->qBytes};
}

// A document with one element that a buffer is written onto, and the
// writer that collects the referenced blocks.
struct SQVOut {
  Document document;
  SQVXmlBinaryWriter writer;
  Node element;
  // Blocks the writer refers to must live until the document is written.
  std::deque<std::vector<uint8_t>> kept;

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

// Writes source, frames the document and reads it into destination.
int RoundTrip(const SQVImgBuffer& source, SQVImgBuffer& destination) {
  SQVOut out;
  EXPECT_EQ(source.WriteXml(out.element, &out.writer), 1);
  SQVIn in;
  Frame(out, in);
  return destination.ReadXml(in.element, in.map, nullptr);
}

void ExpectEmpty(const SQVImgBuffer& b) {
  SQVImgFormat zero;
  zero.SetZeroState();
  EXPECT_TRUE(SameFormat(b.fmt, zero));
  EXPECT_EQ(b.frames.count, 0u);
  EXPECT_EQ(b.iCurrent, -1);
}

// A buffer with some content of its own, to see that a read replaces it all.
void FillWithOtherContent(SQVImgBuffer& b) {
  const SQVImgFormat f = Format(4, 4, kQVImgBGR, 2, "old");
  ASSERT_EQ(b.Create(&f, 1), 1);
  for (SQVImgFrame* frame : b.frames) {
    Paint(frame, 99);
    frame->tFill = 1;
    frame->iFrameNo = 55;
    frame->StampTime(0);
  }
}

// ---------------------------------------------------------------------------
// Format attributes

TEST(QVImgFormatXml, ExampleIsWrittenInTheOrderOfEachFormAndReadsBack) {
  const SQVImgFormat f = ExampleFormat();
  const Attributes numbers = {{"_Width", "5"},      {"_Height", "2"},    {"_ChnPerPx", "1"},
                              {"_BitPerPx", "8"},   {"_BytPerBm", "16"}, {"_BytPerLn", "8"},
                              {"_PadPerLn", "3"},   {"_tChannel", "0"},  {"_tImage", "2"},
                              {"_tOrientate", "0"}, {"_tContent", "0"},  {"_tDesired", "1"}};
  const AttributeEntry hi{"_TmPerBmHi", "1"};
  const AttributeEntry lo{"_TmPerBmLo", "7"};
  const AttributeEntry name{"_Name", "cam"};
  struct Case {
    QVImgXmlOrder order;
    Attributes tail;
  };
  for (const Case& c :
       {Case{QVImgXmlOrder::kFormat, {hi, lo, name}}, Case{QVImgXmlOrder::kBuffer, {name, hi, lo}}}) {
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
      {"both halves",
       {{"_TmPerBmHi", "1"}, {"_TmPerBmLo", "4294967295"}},
       [](SQVImgFormat& f) { f.TmPerBm = (int64_t{1} << 33) - 1; }},
      {"letters for a number", {{"_Width", "abc"}, {"_Height", "2"}}, [](SQVImgFormat& f) { f.Height = 2; }},
      {"negative and unsigned fields",
       {{"_tContent", "-4"}, {"_tImage", "8"}, {"_tDesired", "0"}},
       [](SQVImgFormat& f) {
         f.tContent = -4;
         f.tImage = 8;
         f.tDesired = 0;
       }},
      {"name of 100 characters",
       {{"_Name", longName}},
       [&](SQVImgFormat& f) { std::memcpy(f.Name, longName.data(), 71); }},
      {"name cut between characters",
       {{"_Name", accentedName}},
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
  std::memcpy(f.Name,
              "a\xFF"
              "b",
              4);
  SQVOut out;
  ASSERT_EQ(f.WriteXml(out.element), 1);
  EXPECT_EQ(out.element.Attribute("_Name"),
            "a\xEF\xBF\xBD"
            "b");
  SQVIn in;
  Frame(out, in);
  SQVImgFormat back;
  ASSERT_EQ(back.ReadXml(in.element), 1);
  EXPECT_STREQ(back.Name,
               "a\xEF\xBF\xBD"
               "b");
}

// ---------------------------------------------------------------------------
// Buffer element

TEST(QVImgBufferXml, FormatIsWrittenInTheBufferOrderWithTheTimeInTwoHalves) {
  struct Case {
    int64_t tmPerBm;
    const char* hi;
    const char* lo;
  };
  for (const Case& c : {Case{(int64_t{1} << 32) + 2, "1", "2"}, Case{333333, "0", "333333"}}) {
    SCOPED_TRACE(c.tmPerBm);
    const SQVImgFormat f = Format(3, 2, kQVImgBGR, 1, "pic", c.tmPerBm);
    SQVImgBuffer b;
    ASSERT_EQ(b.Create(&f, 1), 1);
    SQVOut out;
    ASSERT_EQ(b.WriteXml(out.element, &out.writer), 1);
    const Attributes attributes = out.element.Attributes();
    ASSERT_EQ(attributes.size(), 15u);
    const char* const names[] = {"_Width",    "_Height",   "_ChnPerPx", "_BitPerPx",  "_BytPerBm",
                                 "_BytPerLn", "_PadPerLn", "_tChannel", "_tImage",    "_tOrientate",
                                 "_tContent", "_tDesired", "_Name",     "_TmPerBmHi", "_TmPerBmLo"};
    for (size_t i = 0; i < attributes.size(); ++i) EXPECT_EQ(attributes[i].name, names[i]) << i;
    EXPECT_EQ(attributes[12].value, "pic");
    EXPECT_EQ(attributes[13].value, c.hi);
    EXPECT_EQ(attributes[14].value, c.lo);

    SQVImgBuffer back;
    ASSERT_EQ(b.frames.count, 1u);
    SQVIn in;
    Frame(out, in);
    ASSERT_EQ(back.ReadXml(in.element, in.map, nullptr), 1);
    EXPECT_EQ(back.fmt.TmPerBm, c.tmPerBm);
  }
}

// Written to a real file and read from it: the first frame's pixels and
// number come back, the frame without data leaves an empty slot.
TEST(QVImgBufferXml, SecondFrameWithoutDataIsABareChildAndAnEmptySlot) {
  const SQVImgFormat f = Format(3, 2, kQVImgBGR, 2, "two");
  SQVImgBuffer source;
  ASSERT_EQ(source.Create(&f, 1), 1);
  Paint(source.frames[0], 3);
  source.frames[0]->tFill = 1;
  source.frames[0]->iFrameNo = 17;
  source.frames[1]->Release();

  SQVOut out;
  ASSERT_EQ(source.WriteXml(out.element, &out.writer), 1);
  std::vector<Node> children;
  for (Node child : out.element.ChildElements()) children.push_back(child);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].Name(), "data");
  EXPECT_EQ(children[0].Attribute("binSize"), "00000000000000000024");
  EXPECT_EQ(children[0].Attribute("bFilled"), "1");
  EXPECT_EQ(children[0].Attribute("tData"), "17");
  EXPECT_EQ(children[1].Name(), "data");
  EXPECT_TRUE(children[1].Attributes().empty());

  ScopedTempFolder folder;
  const std::filesystem::path file = folder.Path() / "image.xml";
  int32_t error = -1;
  ASSERT_EQ(QVSaveXmlWithBinary(file, out.document, out.writer, &error), 1);
  Document loaded;
  SQVXmlBinaryBlockMap map;
  ASSERT_EQ(QVLoadXmlWithBinary(file, loaded, map, &error), 1);

  SQVImgBuffer back;
  FillWithOtherContent(back);
  ASSERT_EQ(back.ReadXml(loaded.SelectSingleNode("Qelvar/Image"), map, nullptr), 1);
  EXPECT_TRUE(SameFormat(back.fmt, f));
  ASSERT_EQ(back.frames.count, 2u);
  ASSERT_NE(back.frames[0], nullptr);
  EXPECT_EQ(BytesOf(back.frames[0]), BytesOf(source.frames[0]));
  EXPECT_EQ(back.frames[0]->tFill, 1);
  EXPECT_EQ(back.frames[0]->iFrameNo, 17);
  EXPECT_EQ(back.frames[0]->tmStamp, 0u);
  EXPECT_EQ(back.frames[0]->qRows, 2u);
  EXPECT_EQ(back.frames[1], nullptr);
}

TEST(QVImgBufferXml, FillStateAndNumberComeFromTheChild) {
  struct Case {
    const char* what;
    int32_t writtenFill;
    std::function<void(Node)> edit;
    int32_t fill;
    int32_t number;
  };
  const Case cases[] = {
      {"empty frame", 0, [](Node) {}, 0, 9},
      {"filled frame", 1, [](Node) {}, 1, 9},
      {"unusable frame is written empty", -1, [](Node) {}, 0, 9},
      {"no bFilled, no tData", 0,
       [](Node d) {
         d.RemoveAttribute("bFilled");
         d.RemoveAttribute("tData");
       },
       1, 0},
      {"bFilled not a number", 0, [](Node d) { d.SetAttribute("bFilled", "yes"); }, 1, 9},
      {"bFilled other than 1", 0, [](Node d) { d.SetAttribute("bFilled", "-3"); }, 1, 9},
      {"tData not a number", 1, [](Node d) { d.SetAttribute("tData", "x"); }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SQVImgFormat f = Format(2, 2, kQVImgGray, 1);
    SQVImgBuffer source;
    ASSERT_EQ(source.Create(&f, 1), 1);
    Paint(source.frames[0], 1);
    source.frames[0]->tFill = c.writtenFill;
    source.frames[0]->iFrameNo = 9;
    SQVOut out;
    ASSERT_EQ(source.WriteXml(out.element, &out.writer), 1);
    SQVIn in;
    Frame(out, in);
    c.edit(in.element.FirstChildElement("data"));
    SQVImgBuffer back;
    ASSERT_EQ(back.ReadXml(in.element, in.map, nullptr), 1);
    ASSERT_EQ(back.frames.count, 1u);
    ASSERT_NE(back.frames[0], nullptr);
    EXPECT_EQ(back.frames[0]->tFill, c.fill);
    EXPECT_EQ(back.frames[0]->iFrameNo, c.number);
    EXPECT_EQ(BytesOf(back.frames[0]), BytesOf(source.frames[0]));
  }
}

// A hand-built element: the format's attributes and, per frame, a block of
// the given size (a bare child for 0).
void BuildElement(SQVOut& out, const SQVImgFormat& f, const std::vector<std::vector<uint8_t>>& blocks) {
  ASSERT_EQ(f.WriteXml(out.element, QVImgXmlOrder::kBuffer), 1);
  for (const std::vector<uint8_t>& given : blocks) {
    const std::vector<uint8_t>& block = out.kept.emplace_back(given);
    Node data;
    ASSERT_EQ(QVWriteXmlBinaryBlock(&data, out.element, &out.writer, block.data(), block.size()), 1);
    if (!block.empty()) {
      ASSERT_TRUE(data.SetAttributeInt32("tData", static_cast<int32_t>(block.size())));
    }
  }
}

std::vector<uint8_t> Block(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + 3 * i);
  return bytes;
}

TEST(QVImgBufferXml, ChildWhoseBlockCannotBeHadLeavesOnlyItsSlotEmpty) {
  const SQVImgFormat f = Format(2, 2, kQVImgGray, 3);  // 4 x 2 bytes: 8 a frame
  struct Case {
    const char* what;
    std::vector<uint8_t> middle;
    std::function<void(Node)> edit;
  };
  const Case cases[] = {
      {"bare child", {}, [](Node) {}},
      {"block larger than the frame", Block(12, 5), [](Node) {}},
      {"offset not in the file", Block(8, 5),
       [](Node d) { d.SetAttribute("binOffset", "00000000000099999999"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVOut out;
    BuildElement(out, f, {Block(8, 1), c.middle, Block(8, 2)});
    SQVIn in;
    Frame(out, in);
    std::vector<Node> children;
    for (Node child : in.element.ChildElements("data")) children.push_back(child);
    ASSERT_EQ(children.size(), 3u);
    c.edit(children[1]);

    SQVImgBuffer back;
    ASSERT_EQ(back.ReadXml(in.element, in.map, nullptr), 1);
    ASSERT_EQ(back.frames.count, 3u);
    ASSERT_NE(back.frames[0], nullptr);
    EXPECT_EQ(BytesOf(back.frames[0]), Block(8, 1));
    EXPECT_EQ(back.frames[1], nullptr);
    ASSERT_NE(back.frames[2], nullptr);
    EXPECT_EQ(BytesOf(back.frames[2]), Block(8, 2));
    EXPECT_EQ(back.frames[2]->iFrameNo, 8);
    EXPECT_EQ(back.fmt.tDesired, 3);
  }
}

TEST(QVImgBufferXml, BlockThatDoesNotFillItsFrameFailsAndEmptiesTheBuffer) {
  const SQVImgFormat f = Format(2, 2, kQVImgGray, 2);
  struct Case {
    const char* what;
    std::function<void(Node)> edit;
  };
  const Case cases[] = {
      {"short block", [](Node) {}},
      {"chunked block", [](Node d) { d.SetAttribute("bCompressed", "5"); }},
      {"compressed block that does not expand", [](Node d) { d.SetAttribute("bCompressed", "3"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVOut out;
    BuildElement(out, f, {Block(8, 1), Block(7, 2)});
    SQVIn in;
    Frame(out, in);
    c.edit(in.element.LastChild());
    SQVImgBuffer back;
    FillWithOtherContent(back);
    EXPECT_EQ(back.ReadXml(in.element, in.map, nullptr), -1);
    ExpectEmpty(back);
  }
}

TEST(QVImgBufferXml, OneFrameUnderTDesiredZeroKeepsItsPixels) {
  const SQVImgFormat f = Format(3, 3, kQVImgFloatGray, 0, "single");
  SQVImgBuffer source;
  ASSERT_EQ(source.Create(&f, 1), 1);
  ASSERT_EQ(source.frames.count, 1u);
  Paint(source.frames[0], 40);
  source.frames[0]->tFill = 1;
  source.frames[0]->iFrameNo = 4;

  SQVImgBuffer back;
  ASSERT_EQ(RoundTrip(source, back), 1);
  EXPECT_TRUE(SameFormat(back.fmt, f));
  EXPECT_EQ(back.IsValid(), 1);
  EXPECT_EQ(back.iCurrent, 0);
  ASSERT_NE(back.frames[0], nullptr);
  EXPECT_EQ(BytesOf(back.frames[0]), BytesOf(source.frames[0]));
  EXPECT_EQ(back.frames[0]->tFill, 1);
  EXPECT_EQ(back.frames[0]->iFrameNo, 4);
}

class QVImgBufferXmlLog : public ::testing::Test {
 protected:
  void SetUp() override {
    logPath_ = folder_.Path() / "Nuvexa.log";
    ASSERT_EQ(QVGetLogFile().SetPath(logPath_.c_str(), 5000), 1);
    QVSetLogLevel(3);
  }
  void TearDown() override {
    QVSetLogLevel(0);
    EXPECT_EQ(QVGetLogFile().SetPath("", 5000), 1);
  }
  std::string Log() const { return platform::testsupport::ReadBytes(logPath_); }

  ScopedTempFolder folder_;
  std::filesystem::path logPath_;
};

// Children that do not match the frame count drop the frames: the buffer
// keeps the format without frames, and the loss is logged.
TEST_F(QVImgBufferXmlLog, ChildCountOtherThanTheFrameCountGivesAFramelessBuffer) {
  struct Case {
    int32_t desired;
    size_t children;
    int32_t bufferDesired;
    const char* logged;  // null: nothing logged
  };
  const Case cases[] = {
      {3, 2, 0, "\"mism\": 2 data elements for 3 frames"},
      {2, 0, 0, "\"mism\": 0 data elements for 2 frames"},
      {0, 2, 0, "\"mism\": 2 data elements for 1 frames"},
      {-1, 1, -1, "\"mism\": 1 data elements for 0 frames"},
      {-1, 0, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desired);
    platform::testsupport::WriteBytes(logPath_, "");
    SQVImgFormat f = Format(2, 2, kQVImgBGRA, 1, "mism");
    f.tDesired = c.desired;
    SQVOut out;
    BuildElement(out, f, std::vector<std::vector<uint8_t>>(c.children, Block(16, 1)));
    SQVIn in;
    Frame(out, in);
    SQVImgBuffer back;
    FillWithOtherContent(back);
    ASSERT_EQ(back.ReadXml(in.element, in.map, nullptr), 1);
    EXPECT_EQ(back.frames.count, 0u);
    EXPECT_EQ(back.iCurrent, -1);
    SQVImgFormat expected = f;
    expected.tDesired = c.bufferDesired;
    EXPECT_TRUE(SameFormat(back.fmt, expected));
    if (c.logged != nullptr) {
      EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    } else {
      EXPECT_EQ(Log(), "");
    }
  }
}

TEST(QVImgBufferXml, InvalidFormatGivesTheEmptyBufferOrFailsWhenItHasItsFrames) {
  struct Case {
    const char* what;
    Attributes attributes;
    size_t children;
    int result;
  };
  const Case cases[] = {
      {"no attributes", {}, 0, 1},
      {"width only", {{"_Width", "5"}}, 0, 1},
      {"zero height, counts match", {{"_Width", "2"}, {"_Height", "0"}, {"_tDesired", "1"}}, 1, -1},
      {"no type fields, counts match", {{"_Width", "2"}, {"_Height", "2"}, {"_tDesired", "2"}}, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVOut out;
    for (const AttributeEntry& a : c.attributes) ASSERT_TRUE(out.element.SetAttribute(a.name, a.value));
    for (size_t i = 0; i < c.children; ++i) {
      const std::vector<uint8_t>& block = out.kept.emplace_back(Block(8, 1));
      ASSERT_EQ(QVWriteXmlBinaryBlock(nullptr, out.element, &out.writer, block.data(), block.size()), 1);
    }
    SQVIn in;
    Frame(out, in);
    SQVImgBuffer back;
    FillWithOtherContent(back);
    EXPECT_EQ(back.ReadXml(in.element, in.map, nullptr), c.result);
    ExpectEmpty(back);
  }
}

// A valid format whose fields disagree with its size and type would let row
// walks run past the frames: refused before any frame is made, whether the
// children match or not.
TEST(QVImgBufferXml, InconsistentFormatIsRefused) {
  struct Case {
    const char* attribute;
    const char* value;
  };
  const Case cases[] = {
      {"_BytPerLn", "4"}, {"_BytPerBm", "64"}, {"_PadPerLn", "0"},
      {"_ChnPerPx", "3"}, {"_tChannel", "3"},  {"_BitPerPx", "32"},
  };
  for (const Case& c : cases) {
    for (const int32_t desired : {1, 3}) {
      SCOPED_TRACE(std::string(c.attribute) + " with tDesired " + std::to_string(desired));
      SQVImgFormat f = Format(5, 2, kQVImgGray, 1);
      f.tDesired = desired;
      SQVOut out;
      BuildElement(out, f, {Block(16, 1)});
      ASSERT_TRUE(out.element.SetAttribute(c.attribute, c.value));
      SQVIn in;
      Frame(out, in);
      SQVImgBuffer back;
      FillWithOtherContent(back);
      EXPECT_EQ(back.ReadXml(in.element, in.map, nullptr), -1);
      ExpectEmpty(back);
    }
  }
}

TEST(QVImgBufferXml, MissingElementOrWriterIsRefused) {
  SQVImgBuffer back;
  FillWithOtherContent(back);
  SQVXmlBinaryBlockMap map;
  EXPECT_EQ(back.ReadXml(Node(), map, nullptr), -1);
  ExpectEmpty(back);

  const SQVImgFormat f = Format(2, 2, kQVImgGray, 1);
  SQVImgBuffer source;
  ASSERT_EQ(source.Create(&f, 1), 1);
  SQVOut out;
  EXPECT_EQ(source.WriteXml(Node(), &out.writer), 0);
  EXPECT_EQ(source.WriteXml(out.element, nullptr), 0);
  EXPECT_TRUE(out.element.Attributes().empty());
  EXPECT_FALSE(out.element.FirstChild());
}

// Every type the format accepts, at small random sizes, orientations, frame
// counts, fill states and names, goes through the framed file unchanged.
TEST(QVImgBufferXml, EveryUsableTypeRoundTripsThroughTheFramedFile) {
  std::mt19937 rng(20240611);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int types = 0;
  for (uint32_t type = 0; type <= kQVImgTypeMax; ++type) {
    bool usable = false;
    for (int trial = 0; trial < 3; ++trial) {
      const int32_t width = pick(1, 13);
      const int32_t height = pick(1, 7);
      const int32_t desired = pick(0, 3);
      const std::string name = "img" + std::to_string(type) + "_" + std::to_string(pick(0, 99999));
      const int64_t tmPerBm = std::uniform_int_distribution<int64_t>(0, INT64_MAX)(rng);
      SQVImgFormat f;
      if (f.Init(width, height, type, name.c_str(), desired, tmPerBm, static_cast<uint32_t>(pick(0, 1)), 0) !=
          1) {
        continue;
      }
      usable = true;
      f.tContent = pick(-5, 5);
      SCOPED_TRACE(testing::Message()
                   << "type " << type << ", " << width << " x " << height << ", tDesired " << desired);
      SQVImgBuffer source;
      ASSERT_EQ(source.Create(&f, 1), 1);
      for (uint64_t i = 0; i < source.frames.count; ++i) {
        if (source.frames.count > 1 && pick(0, 3) == 0) {
          SQVImgFrame::Delete(source.frames[i]);
          source.frames[i] = nullptr;
          continue;
        }
        for (uint32_t k = 0; k < source.frames[i]->qBytes; ++k)
          source.frames[i]->pData[k] = static_cast<uint8_t>(rng());
        source.frames[i]->tFill = pick(0, 1);
        source.frames[i]->iFrameNo = pick(-1000, 1000);
      }

      SQVImgBuffer back;
      FillWithOtherContent(back);
      ASSERT_EQ(RoundTrip(source, back), 1);
      EXPECT_TRUE(SameFormat(back.fmt, source.fmt));
      EXPECT_EQ(back.iCurrent, source.iCurrent);
      ASSERT_EQ(back.frames.count, source.frames.count);
      for (uint64_t i = 0; i < source.frames.count; ++i) {
        const SQVImgFrame* a = source.frames[i];
        const SQVImgFrame* b = back.frames[i];
        ASSERT_EQ(a == nullptr, b == nullptr) << i;
        if (a == nullptr) continue;
        EXPECT_EQ(BytesOf(b), BytesOf(a)) << i;
        EXPECT_EQ(b->qRows, a->qRows) << i;
        EXPECT_EQ(b->tFill, a->tFill) << i;
        EXPECT_EQ(b->iFrameNo, a->iFrameNo) << i;
      }
    }
    types += usable ? 1 : 0;
  }
  EXPECT_GE(types, 30);
}

}  // namespace
