// The bubble mesh set: copies, the scan data file and the XML element.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/params/QVExtrapolateParamSet.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/formats/tests/QVFramedXmlTestSupport.h"
#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/xml/Document.h"

namespace {

namespace ts = platform::testsupport;
using platform::xml::Document;
using platform::xml::Node;

SQVExtrapolateParam InitParam() {
  SQVExtrapolateParam p;
  SQVExtrapolateParam::Init(p);
  return p;
}

SQVSingleBubble Bubble(int32_t row, int32_t col, float base) {
  SQVSingleBubble b;
  b.iGridRow = row;
  b.iGridCol = col;
  b.dispCx = base + 0.5f;
  b.dispCy = base + 1.25f;
  b.camCx = base * 2.0f;
  b.camCy = base * 3.0f;
  b.dispRadA = 3.9f;
  b.dispRadB = 3.2f;
  b.camAxisW = 7.5f;
  b.camAxisH = 5.25f;
  b.camAngle = -12.5f;
  return b;
}

void Add(SQVExtrapolateParamSet& set, const SQVSingleBubble& b) {
  ASSERT_NE(set.bubbles.Append(&b), nullptr);
}

// A filled set of two bubbles with parameters that differ from Init.
void MakeScan(SQVExtrapolateParamSet& set) {
  set.Clear();
  Add(set, Bubble(1, 1, 10.0f));
  Add(set, Bubble(2, 3, 20.0f));
  set.header = {1, 4, 5, 1920, 1080, 1280, 960, 0};
  set.param.bFilled = 1;
  set.param.tExtrapolate = 3;
  set.param.radiusDome = 2.5;
  std::strcpy(set.param.saveFile, "/scans/display 1.bdi");
}

bool SameSet(const SQVExtrapolateParamSet& a, const SQVExtrapolateParamSet& b) {
  return std::memcmp(&a.header, &b.header, sizeof a.header) == 0 &&
         std::memcmp(&a.param, &b.param, sizeof a.param) == 0 && a.bubbles.count == b.bubbles.count &&
         (a.bubbles.count == 0 ||
          std::memcmp(a.bubbles.buffer, b.bubbles.buffer, a.bubbles.count * sizeof(SQVSingleBubble)) == 0);
}

void ExpectEmpty(const SQVExtrapolateParamSet& set) {
  SQVExtrapolateParamSet empty;
  EXPECT_TRUE(SameSet(set, empty));
}

class QVExtrapolateParamSetTest : public ::testing::Test {
 protected:
  std::filesystem::path File(const char* name) const { return temp_.Path() / name; }

  // The set's scan data file, as bytes.
  std::string Written(const SQVExtrapolateParamSet& set) {
    const std::filesystem::path path = File("written.bdi");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    int32_t error = -1;
    EXPECT_EQ(set.WriteBinary(f, &error), 1);
    EXPECT_EQ(error, kQVErrNone);
    std::fclose(f);
    return ts::ReadBytes(path);
  }

  // Reads bytes as a scan data file.
  int Read(SQVExtrapolateParamSet& set, const std::string& bytes) {
    const std::filesystem::path path = File("read.bdi");
    ts::WriteBytes(path, bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    const int rc = set.ReadBinary(f);
    std::fclose(f);
    return rc;
  }

  ts::ScopedTempFolder temp_;
};

template <typename T>
void Put(std::string& bytes, const T& value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The file form assembled by hand: header, count, bubbles, size word and
// whatever parameter bytes the case gives.
std::string FileBytes(const SQVExtrapolateParamSetHeader& header, int32_t count,
                      const std::vector<SQVSingleBubble>& bubbles, uint32_t sizeWord,
                      const std::string& param) {
  std::string bytes;
  Put(bytes, header);
  Put(bytes, count);
  for (const auto& b : bubbles) Put(bytes, b);
  Put(bytes, sizeWord);
  return bytes + param;
}

// A parameter record whose every field differs from Init.
SQVExtrapolateParam BusyParam() {
  SQVExtrapolateParam p = InitParam();
  p.bFilled = 1;
  p.tExtrapolate = 1;
  std::strcpy(p.testImageFile, "t.png");
  std::strcpy(p.cropMaskFile, "c.png");
  std::strcpy(p.saveFile, "s.bdi");
  p.bBubbleCropOnly = 1;
  p.qGridPtExtrapolateDist = 4;
  p.gridPtExtrapolatePolyOrder = 2;
  p.tVCPseudoPtExtrapolate = 1;
  p.bubbleValidateAbsDimDiffMax = 0.5f;
  p.bubbleValidatePolyOrder = 2;
  p.fExtParam = 0x1FF;
  p.polyOrderDetectErrMax = 0.7;
  p.polyOrderDetectErrDiff = 0.07;
  p.gridPtSetUseFactor = 0.9;
  p.ellipseBoundDetectPtExtend = 2.0;
  p.paramPtExtrapolatePolyOrderMax = 2;
  p.radiusDome = 3.0;
  p.meshCurveValidationFactor = 0.3;
  p.maxMeshCurveValidationItQ = 7;
  p.tEllipseExtrapolate = 1;
  return p;
}

std::string BytesOf(const SQVExtrapolateParam& p, size_t from, size_t n) {
  return std::string(reinterpret_cast<const char*>(&p) + from, n);
}

TEST_F(QVExtrapolateParamSetTest, EmptySetWritesTheGoldenFile) {
  SQVExtrapolateParamSet set;
  const std::string bytes = Written(set);
  EXPECT_EQ(bytes.size(), 920u);
  EXPECT_TRUE(
      ts::MatchesGolden(bytes, ts::SourcePath("core/records/params/tests/data/bubble-set-empty.bdi")));

  SQVExtrapolateParamSet back;
  MakeScan(back);
  ASSERT_EQ(Read(back, bytes), 1);
  ExpectEmpty(back);
}

TEST_F(QVExtrapolateParamSetTest, ScanWithTwoBubblesReadsBackByteEqual) {
  SQVExtrapolateParamSet set;
  MakeScan(set);
  const std::string bytes = Written(set);
  ASSERT_EQ(bytes.size(), 32u + 4u + 2u * 44u + 4u + 880u);
  EXPECT_EQ(bytes.substr(0, 36),
            std::string(reinterpret_cast<const char*>(&set.header), 32) + std::string("\x02\x00\x00\x00", 4));

  SQVExtrapolateParamSet back;
  ASSERT_EQ(Read(back, bytes), 1);
  EXPECT_TRUE(SameSet(back, set));
  EXPECT_EQ(Written(back), bytes);
}

TEST_F(QVExtrapolateParamSetTest, ReadingLeavesTheFileBehindTheForm) {
  SQVExtrapolateParamSet set;
  MakeScan(set);
  const std::string bytes = Written(set);
  const std::filesystem::path path = File("two.bdi");
  ts::WriteBytes(path, bytes + bytes + "tail");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  SQVExtrapolateParamSet first;
  SQVExtrapolateParamSet second;
  EXPECT_EQ(first.ReadBinary(f), 1);
  EXPECT_EQ(std::ftell(f), static_cast<long>(bytes.size()));
  EXPECT_EQ(second.ReadBinary(f), 1);
  EXPECT_EQ(std::ftell(f), static_cast<long>(2 * bytes.size()));
  std::fclose(f);
  EXPECT_TRUE(SameSet(first, set));
  EXPECT_TRUE(SameSet(second, set));
}

TEST_F(QVExtrapolateParamSetTest, OlderLayoutTakesTheWordAsBFilledAndKeepsLaterFields) {
  const SQVExtrapolateParam busy = BusyParam();
  const SQVExtrapolateParamSetHeader header{1, 4, 5, 100, 80, 64, 48, 0};
  SQVExtrapolateParamSet set;
  ASSERT_EQ(Read(set, FileBytes(header, 1, {Bubble(1, 2, 5.0f)}, 1, BytesOf(busy, 4, 812))), 1);
  SQVExtrapolateParam expected = InitParam();
  std::memcpy(&expected, &busy, 816);
  EXPECT_EQ(std::memcmp(&set.param, &expected, sizeof expected), 0);
  EXPECT_EQ(set.param.bFilled, 1);
  EXPECT_EQ(set.param.polyOrderDetectErrMax, 0.1);
  EXPECT_EQ(set.param.radiusDome, 10000.0);
  EXPECT_EQ(set.param.maxMeshCurveValidationItQ, 1000);
  EXPECT_EQ(set.header.dispW, 100);
  ASSERT_EQ(set.bubbles.count, 1u);
  EXPECT_EQ(set.bubbles[0].iGridCol, 2);
}

TEST_F(QVExtrapolateParamSetTest, ParameterSizeWordBoundsTheRecord) {
  const SQVExtrapolateParam busy = BusyParam();
  const SQVExtrapolateParamSetHeader header{1, 3, 3, 10, 10, 10, 10, 0};

  SQVExtrapolateParamSet partial;
  ASSERT_EQ(Read(partial, FileBytes(header, 0, {}, 816, BytesOf(busy, 0, 816))), 1);
  SQVExtrapolateParam expected = InitParam();
  std::memcpy(&expected, &busy, 816);
  EXPECT_EQ(std::memcmp(&partial.param, &expected, sizeof expected), 0);

  SQVExtrapolateParamSet tooLarge;
  EXPECT_EQ(Read(tooLarge, FileBytes(header, 0, {}, 900, BytesOf(busy, 0, 880) + std::string(20, '\0'))), 0);
  ExpectEmpty(tooLarge);
}

TEST_F(QVExtrapolateParamSetTest, ShortOrForgedFileGivesZeroAndAnEmptySet) {
  SQVExtrapolateParamSet set;
  MakeScan(set);
  const std::string whole = Written(set);
  const SQVExtrapolateParamSetHeader header{1, 3, 3, 10, 10, 10, 10, 0};
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"inside the header", whole.substr(0, 20)},
      {"inside the bubbles", whole.substr(0, 36 + 50)},
      {"before the size word", whole.substr(0, 36 + 88)},
      {"inside the parameters", whole.substr(0, whole.size() - 1)},
      // Counts far beyond the file: nothing may be allocated for them.
      {"count 1000 in a short file",
       FileBytes(header, 1000, {Bubble(1, 1, 1.0f)}, 880, BytesOf(InitParam(), 0, 880))},
      {"count INT32_MAX", FileBytes(header, INT32_MAX, {}, 880, BytesOf(InitParam(), 0, 880))},
  };
  for (const Case& c : cases) {
    SQVExtrapolateParamSet target;
    MakeScan(target);
    EXPECT_EQ(Read(target, c.bytes), 0) << c.what;
    ExpectEmpty(target);
  }
  // A negative count is read as no bubbles.
  SQVExtrapolateParamSet negative;
  EXPECT_EQ(Read(negative, FileBytes(header, -4, {}, 880, BytesOf(InitParam(), 0, 880))), 1);
  EXPECT_EQ(negative.bubbles.count, 0u);
  EXPECT_EQ(negative.header.qRow, 3);
}

TEST_F(QVExtrapolateParamSetTest, UnterminatedPathsFromAFileAreCut) {
  SQVExtrapolateParam raw = InitParam();
  std::memset(raw.saveFile, 'z', sizeof raw.saveFile);
  raw.reserved = 77;
  SQVExtrapolateParamSet set;
  ASSERT_EQ(Read(set, FileBytes({}, 0, {}, 880, BytesOf(raw, 0, 880))), 1);
  EXPECT_EQ(std::string(set.param.saveFile), std::string(259, 'z'));
  EXPECT_EQ(set.param.reserved, 0);
}

TEST_F(QVExtrapolateParamSetTest, WriteBinaryReportsItsFailures) {
  SQVExtrapolateParamSet set;
  MakeScan(set);
  int32_t error = 0;
  EXPECT_EQ(set.WriteBinary(nullptr, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(set.WriteBinary(nullptr, nullptr), 0);

  // A stream open for reading takes no bytes.
  ts::WriteBytes(File("readonly.bdi"), "x");
  std::FILE* f = std::fopen(File("readonly.bdi").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(set.WriteBinary(f, &error), 0);
  EXPECT_EQ(error, kQVErrSaveToFile);
  std::fclose(f);
  EXPECT_EQ(set.ReadBinary(nullptr), 0);
}

TEST(QVExtrapolateParamSetCopyTest, CopyClearAndRelease) {
  SQVExtrapolateParamSet source;
  MakeScan(source);
  SQVExtrapolateParamSet target;
  ASSERT_EQ(target.CopyFrom(source), 1);
  EXPECT_TRUE(SameSet(target, source));

  // An array of another element size cannot be copied: the target is
  // emptied rather than left half old, half new.
  SQVExtrapolateParamSet odd;
  MakeScan(odd);
  odd.bubbles.elementSize = 40;
  EXPECT_EQ(target.CopyFrom(odd), 0);
  ExpectEmpty(target);
  odd.bubbles.elementSize = sizeof(SQVSingleBubble);

  target.CopyFrom(source);
  const SQVSingleBubble* buffer = target.bubbles.buffer;
  target.Clear();
  ExpectEmpty(target);
  EXPECT_EQ(target.bubbles.buffer, buffer);
  target.Release();
  ExpectEmpty(target);
  EXPECT_EQ(target.bubbles.buffer, nullptr);
  EXPECT_EQ(target.bubbles.elementSize, sizeof(SQVSingleBubble));
  EXPECT_EQ(target.qHeaderBytes, 32u);
  EXPECT_EQ(target.qParamBytes, 880u);
}

// ---------------------------------------------------------------------------
// XML

// Writes the set onto "bubbleDetectI" and brings the document through the
// framed form with its binary part.
void WriteAndLoad(const SQVExtrapolateParamSet& set, Loaded& out, int expected = 1) {
  Document document;
  Node root = document.AppendElement("bubbleDetectI");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(set.WriteXml(root, &writer), expected);
  FrameAndLoad(document, writer, out);
}

TEST(QVExtrapolateParamSetXmlTest, ScanReadsBackFromTheFramedForm) {
  SQVExtrapolateParamSet set;
  MakeScan(set);
  Loaded loaded;
  WriteAndLoad(set, loaded);
  const Node root = loaded.document.Root();
  std::vector<std::string> names;
  for (const auto& a : root.Attributes()) names.push_back(a.name + "=" + a.value);
  const std::vector<std::string> expected = {"bFilled=1",  "qRow=4",    "qCol=5",   "dispW=1920",
                                             "dispH=1080", "camW=1280", "camH=960", "qSingleBubbleI=2"};
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(root.FirstChildElement("data").IsNull());
  EXPECT_EQ(root.FirstChildElement("BMMParam").Attribute("radiusDome"), "2.5");

  SQVExtrapolateParamSet back;
  ASSERT_EQ(back.ReadXml(root, loaded.map, nullptr), 1);
  EXPECT_TRUE(SameSet(back, set));
}

TEST(QVExtrapolateParamSetXmlTest, UnfilledSetStillWritesEverythingAndReadsEmpty) {
  SQVExtrapolateParamSet set;
  MakeScan(set);
  set.header.bFilled = 0;
  Loaded loaded;
  WriteAndLoad(set, loaded);
  const Node root = loaded.document.Root();
  EXPECT_EQ(root.Attributes().size(), 8u);
  EXPECT_EQ(root.Attribute("bFilled"), "0");
  EXPECT_FALSE(root.FirstChildElement("data").IsNull());
  EXPECT_FALSE(root.FirstChildElement("BMMParam").IsNull());

  SQVExtrapolateParamSet back;
  MakeScan(back);
  EXPECT_EQ(back.ReadXml(root, loaded.map, nullptr), 1);
  ExpectEmpty(back);

  // Without bubbles there is no data element.
  SQVExtrapolateParamSet none;
  Loaded bare;
  WriteAndLoad(none, bare);
  EXPECT_TRUE(bare.document.Root().FirstChildElement("data").IsNull());
  EXPECT_EQ(bare.document.Root().FirstChildElement("BMMParam").Attributes().size(), 1u);
}

TEST(QVExtrapolateParamSetXmlTest, InvalidContentClearsTheSet) {
  SQVExtrapolateParamSet set;
  MakeScan(set);
  struct Case {
    const char* what;
    void (*change)(Node root);
  };
  const Case cases[] = {
      {"no bubble count", [](Node r) { r.RemoveAttribute("qSingleBubbleI"); }},
      {"bubble count 0", [](Node r) { r.SetAttribute("qSingleBubbleI", "0"); }},
      {"more bubbles than the block holds", [](Node r) { r.SetAttribute("qSingleBubbleI", "3"); }},
      {"fewer bubbles than the block holds", [](Node r) { r.SetAttribute("qSingleBubbleI", "1"); }},
      {"forged bubble count", [](Node r) { r.SetAttribute("qSingleBubbleI", "2147483647"); }},
      {"no data element", [](Node r) { r.RemoveChild(r.FirstChildElement("data")); }},
      {"data element names no block",
       [](Node r) { r.FirstChildElement("data").SetAttribute("binOffset", "999"); }},
      {"method 9 in BMMParam",
       [](Node r) { r.FirstChildElement("BMMParam").SetAttribute("tExtrapolate", "9"); }},
      {"camera width 0", [](Node r) { r.SetAttribute("camW", "0"); }},
      {"no row count", [](Node r) { r.RemoveAttribute("qRow"); }},
  };
  for (const Case& c : cases) {
    Loaded loaded;
    WriteAndLoad(set, loaded);
    const Node root = loaded.document.Root();
    c.change(root);
    SQVExtrapolateParamSet back;
    MakeScan(back);
    EXPECT_EQ(back.ReadXml(root, loaded.map, nullptr), -1) << c.what;
    ExpectEmpty(back);
  }
  SQVExtrapolateParamSet back;
  Loaded unused;
  EXPECT_EQ(back.ReadXml(Node(), unused.map, nullptr), 0);
}

TEST(QVExtrapolateParamSetXmlTest, MissingParametersReadAsInitialValues) {
  SQVExtrapolateParamSet set;
  MakeScan(set);
  Loaded loaded;
  WriteAndLoad(set, loaded);
  Node root = loaded.document.Root();
  root.RemoveChild(root.FirstChildElement("BMMParam"));
  SQVExtrapolateParamSet back;
  ASSERT_EQ(back.ReadXml(root, loaded.map, nullptr), 1);
  const SQVExtrapolateParam initial = InitParam();
  EXPECT_EQ(std::memcmp(&back.param, &initial, sizeof initial), 0);
  EXPECT_EQ(back.bubbles.count, 2u);
}

TEST(QVExtrapolateParamSetXmlTest, CompressedBubbleBlockReads) {
  // Many equal bubbles: the block really shrinks.
  SQVExtrapolateParamSet set;
  MakeScan(set);
  for (int i = 0; i < 200; ++i) Add(set, Bubble(1, 1, 10.0f));
  Document document;
  Node root = document.AppendElement("bubbleDetectI");
  for (const char* name : {"bFilled", "qRow", "qCol", "dispW", "dispH", "camW", "camH"}) {
    root.SetAttributeInt32(name, 7);
  }
  root.SetAttributeInt32("qSingleBubbleI", static_cast<int32_t>(set.bubbles.count));
  SQVXmlBinaryWriter writer;
  int32_t error = -1;
  ASSERT_EQ(writer.AddBlock(root, set.bubbles.buffer, set.bubbles.count * 44, 3, 6, &error), 1);
  std::string framed;
  ASSERT_EQ(QVBuildFramedXml(framed, document, writer, &error), 1);
  Loaded loaded;
  ASSERT_EQ(QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(framed.data()), framed.size(),
                                          loaded.document, loaded.map, &error),
            1);
  EXPECT_EQ(loaded.document.Root().FirstChildElement("data").Attribute("bCompressed"), "3");
  SQVExtrapolateParamSet back;
  ASSERT_EQ(back.ReadXml(loaded.document.Root(), loaded.map, nullptr), 1);
  ASSERT_EQ(back.bubbles.count, set.bubbles.count);
  EXPECT_EQ(std::memcmp(back.bubbles.buffer, set.bubbles.buffer, set.bubbles.count * 44), 0);

  // The same block claiming far more raw bytes than it can expand to.
  loaded.document.Root().SetAttributeInt32("qSingleBubbleI", 100000000);
  loaded.document.Root().FirstChildElement("data").SetAttribute("binSizeRaw", "4400000000");
  EXPECT_EQ(back.ReadXml(loaded.document.Root(), loaded.map, nullptr), -1);
  ExpectEmpty(back);
}

TEST(QVExtrapolateParamSetXmlTest, WriterNeedsAnElementAndABinaryWriter) {
  SQVExtrapolateParamSet set;
  MakeScan(set);
  SQVXmlBinaryWriter writer;
  EXPECT_EQ(set.WriteXml(Node(), &writer), 0);
  Document document;
  EXPECT_EQ(set.WriteXml(document.AppendElement("bubbleDetectI"), nullptr), -1);
}

}  // namespace
