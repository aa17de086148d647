#include "core/runtime/formats/QVXmlBinary.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/formats/QVLzo.h"
#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/Utf.h"
#include "platform/xml/Document.h"

namespace {

using platform::testsupport::TempFolderTest;
using platform::testsupport::WriteBytes;
using platform::xml::Document;
using platform::xml::Node;

std::vector<uint8_t> Pattern(size_t n, uint32_t seed, bool compressible) {
  std::vector<uint8_t> bytes(n);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = compressible ? static_cast<uint8_t>((i / 7) % 13) : static_cast<uint8_t>(rng());
  return bytes;
}

std::string Utf16Le(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::u16string TextOf(const CQVArrayT<char16_t>& text) { return std::u16string(text.buffer, text.count); }

// A document whose root holds one owner element per block.
struct SQVBuiltFile {
  Document document;
  SQVXmlBinaryWriter binary;
  std::vector<std::vector<uint8_t>> blocks;
};

void BuildFile(SQVBuiltFile& file, const std::vector<std::pair<std::vector<uint8_t>, uint32_t>>& blocks) {
  file.document.SetDeclaration("ISO-8859-1");
  Node root = file.document.AppendElement("Qelvar");
  Node fileElement = root.AppendElement("File");
  fileElement.SetAttribute("version", "7.2.1");
  fileElement.SetAttribute("build", "11064");
  for (size_t i = 0; i < blocks.size(); ++i) {
    Node owner = root.AppendElement("Block");
    owner.SetAttribute("index", std::to_string(i));
    int32_t error = -1;
    ASSERT_EQ(file.binary.AddBlock(owner, blocks[i].first.data(), blocks[i].first.size(), blocks[i].second, 6,
                                   &error),
              1);
    ASSERT_EQ(error, kQVErrNone);
    file.blocks.push_back(blocks[i].first);
  }
}

// The framed bytes of a built file.
std::string FramedBytes(const SQVBuiltFile& file) {
  std::string bytes;
  EXPECT_TRUE(
      QVBuildFramedXml(bytes, file.document, file.binary.Section().data(), file.binary.Section().size()));
  return bytes;
}

// Parses framed or unframed bytes from memory into a document and a map.
bool LoadFromMemory(const std::string& bytes, Document& document, SQVXmlBinaryBlockMap& map) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  uint64_t remaining = bytes.size();
  CQVArrayT<char16_t> text;
  if (!QVReadXmlTextFromMemory(text, &data, &remaining)) return false;
  if (!document.LoadXml(platform::text::Utf16ToUtf8(TextOf(text))).Ok()) return false;
  return map.LoadFromMemory(data, remaining, document.Root()) == 1;
}

// ---------------------------------------------------------------------------

class QVXmlBinaryFileTest : public TempFolderTest {};

TEST_F(QVXmlBinaryFileTest, RoundTripsBlocksOfEveryKind) {
  SQVBuiltFile built;
  BuildFile(built, {{Pattern(5000, 1, true), 0},
                    {Pattern(7000, 2, true), 3},
                    {Pattern(9000, 3, true), 4},
                    {Pattern(333, 4, false), 3},  // does not compress: stored raw
                    {Pattern(1, 5, false), 4}});
  const auto path = Root() / "setup.qvs";
  int32_t error = -1;
  ASSERT_EQ(QVSaveXmlWithBinary(path, built.document, built.binary, &error), 1);
  EXPECT_EQ(error, kQVErrNone);

  Document document;
  SQVXmlBinaryBlockMap map;
  ASSERT_EQ(QVLoadXmlWithBinary(path, document, map, &error), 1);
  EXPECT_EQ(map.Count(), built.blocks.size());
  int32_t version[4];
  ASSERT_EQ(QVReadFileVersionElement(version, document.SelectSingleNode("Qelvar/File")), 1);
  EXPECT_EQ(version[0], 7);
  EXPECT_EQ(version[3], 11064);

  const int32_t expectedKinds[] = {0, 3, 4, 0, 0};
  size_t i = 0;
  for (Node owner : document.Root().ChildElements("Block")) {
    Node data = owner.FirstChildElement("data");
    ASSERT_FALSE(data.IsNull());
    EXPECT_EQ(data.AttributeInt32("bCompressed"), expectedKinds[i]) << i;
    EXPECT_EQ(data.Attribute("binOffset")->size(), 20u);
    EXPECT_EQ(data.Attribute("binSize")->size(), 20u);
    std::vector<uint8_t> out(built.blocks[i].size() + 64, 0xEE);
    uint64_t produced = 0;
    ASSERT_EQ(QVReadXmlBinaryBlock(&produced, out.data(), out.size(), map, data, version, &error), 1) << i;
    EXPECT_EQ(error, kQVErrNone);
    ASSERT_EQ(produced, built.blocks[i].size());
    EXPECT_TRUE(std::equal(built.blocks[i].begin(), built.blocks[i].end(), out.begin())) << i;
    EXPECT_EQ(out[produced], 0xEE);
    ++i;
  }
  EXPECT_EQ(i, built.blocks.size());
}

TEST(QVXmlBinary, SmallFramedFileMatchesGoldenBytes) {
  SQVBuiltFile built;
  BuildFile(built, {{{'A', 'B', 'C', 'D'}, 0}});
  const std::string bytes = FramedBytes(built);
  EXPECT_TRUE(platform::testsupport::MatchesGolden(
      bytes, platform::testsupport::SourcePath("core/runtime/formats/tests/data/framed-small.qvs")));

  // The frame, independently of the golden file: FF FE, the text's byte
  // length, the UTF-16LE text, then the section right after it.
  ASSERT_GE(bytes.size(), 14u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xFE);
  uint64_t length = 0;
  std::memcpy(&length, bytes.data() + 2, 8);
  const std::string expectedText =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Qelvar><File version=\"7.2.1\" build=\"11064\"/>"
      "<Block index=\"0\"><data binOffset=\"00000000000000000000\" binSize=\"00000000000000000004\" "
      "binSizeRaw=\"4\" bCompressed=\"0\"/></Block></Qelvar>";
  EXPECT_EQ(length, expectedText.size() * 2);
  EXPECT_EQ(bytes.substr(10, length), Utf16Le(platform::text::Utf8ToUtf16(expectedText)));
  EXPECT_EQ(bytes.substr(10 + length), "ABCD");
}

TEST_F(QVXmlBinaryFileTest, FileIsLeftAtTheStartOfTheSection) {
  SQVBuiltFile built;
  BuildFile(built, {{Pattern(100, 1, false), 0}});
  const std::string bytes = FramedBytes(built);
  WriteBytes(Root() / "f.bin", bytes);
  std::FILE* file = std::fopen((Root() / "f.bin").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  CQVArrayT<char16_t> text;
  ASSERT_TRUE(QVReadXmlTextFromFile(text, file));
  EXPECT_EQ(static_cast<size_t>(::ftello(file)), bytes.size() - 100);
  EXPECT_EQ(text.buffer[text.count], u'\0');
  std::fclose(file);
}

TEST_F(QVXmlBinaryFileTest, ReadsUnframedTextWithATagSplitBetweenChunks) {
  // The first character is read alone, then chunks of 10240 characters: a
  // tag starting at character 10236 spans the first chunk boundary.
  const std::u16string head = u"<Qelvar p=\"" + std::u16string(10223, u'x') + u"\">";
  ASSERT_EQ(head.size(), 10236u);
  const std::u16string text = head + u"</Qelvar>\r\n";
  const std::string bytes = Utf16Le(text) + "SECTION";
  WriteBytes(Root() / "u.bin", bytes);
  std::FILE* file = std::fopen((Root() / "u.bin").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  CQVArrayT<char16_t> read;
  ASSERT_TRUE(QVReadXmlTextFromFile(read, file));
  EXPECT_EQ(TextOf(read), text);
  EXPECT_EQ(static_cast<size_t>(::ftello(file)), text.size() * 2);
  char rest[8] = {};
  EXPECT_EQ(std::fread(rest, 1, 7, file), 7u);
  EXPECT_STREQ(rest, "SECTION");
  std::fclose(file);

  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  uint64_t remaining = bytes.size();
  ASSERT_TRUE(QVReadXmlTextFromMemory(read, &data, &remaining));
  EXPECT_EQ(TextOf(read), text);
  EXPECT_EQ(remaining, 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 7), "SECTION");
}

TEST_F(QVXmlBinaryFileTest, UnframedFileWithBlocksReadsLikeAFramedOne) {
  const std::u16string text =
      u"<Qelvar><Grid><data binOffset=\"00000000000000000000\" binSize=\"00000000000000000003\" "
      u"binSizeRaw=\"3\" bCompressed=\"0\"/></Grid></Qelvar>\r\n";
  WriteBytes(Root() / "u.qvs", Utf16Le(text) + "xyz");
  Document document;
  SQVXmlBinaryBlockMap map;
  int32_t error = -1;
  ASSERT_EQ(QVLoadXmlWithBinary(Root() / "u.qvs", document, map, &error), 1);
  char out[3];
  uint64_t produced = 0;
  ASSERT_EQ(QVReadXmlBinaryBlock(&produced, out, sizeof out, map,
                                 document.SelectSingleNode("Qelvar/Grid/data"), nullptr, &error),
            1);
  EXPECT_EQ(std::string(out, 3), "xyz");
}

TEST_F(QVXmlBinaryFileTest, RefusesBadTextFrames) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const auto frame = [](uint64_t length, std::string_view body) {
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(&length), 8);
    bytes.append(body);
    return bytes;
  };
  const std::string text = Utf16Le(u"<Qelvar/>");
  const Case cases[] = {
      {"odd length", frame(3, text)},
      {"zero length", frame(0, text)},
      {"length beyond the file", frame(text.size() + 2, text)},
      {"huge length", frame(UINT64_MAX - 1, text)},
      {"short header", std::string("\xFF\xFE\x04\x00", 4)},
      {"unframed without closing tag", Utf16Le(u"<Qelvar></Qelvar>")},
      {"one byte", "<"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    WriteBytes(Root() / "bad.bin", c.bytes);
    std::FILE* file = std::fopen((Root() / "bad.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    CQVArrayT<char16_t> read;
    EXPECT_FALSE(QVReadXmlTextFromFile(read, file)) << c.what;
    EXPECT_EQ(read.count, 0u) << c.what;
    std::fclose(file);

    const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
    const auto* before = data;
    uint64_t remaining = c.bytes.size();
    EXPECT_FALSE(QVReadXmlTextFromMemory(read, &data, &remaining)) << c.what;
    EXPECT_EQ(data, before) << c.what;
    EXPECT_EQ(remaining, c.bytes.size()) << c.what;
  }
  Document document;
  SQVXmlBinaryBlockMap map;
  int32_t error = 0;
  EXPECT_EQ(QVLoadXmlWithBinary(Root() / "absent.qvs", document, map, &error), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
}

// ---------------------------------------------------------------------------
// The block reader on damaged data

struct SQVBlockCase {
  const char* what;
  // Changes the data element (or the file bytes) before reading.
  std::function<void(Node data, std::string& fileBytes)> damage;
  uint64_t capacity;
  int expectedResult;
  int32_t expectedError;
};

class QVXmlBinaryCorruptionTest : public ::testing::Test {
 protected:
  static constexpr size_t kRaw = 4000;

  // One block of the given kind, read back after the damage.
  void Check(uint32_t kind, const SQVBlockCase& c) {
    SQVBuiltFile built;
    BuildFile(built, {{Pattern(kRaw, 7, true), kind}});
    std::string bytes = FramedBytes(built);
    Document document;
    SQVXmlBinaryBlockMap map;
    ASSERT_TRUE(LoadFromMemory(bytes, document, map));
    Node data = document.SelectSingleNode("Qelvar/Block/data");
    c.damage(data, bytes);
    // The section as the damaged bytes hold it, described by the damaged element.
    SQVXmlBinaryBlockMap rereadMap;
    const auto* section = reinterpret_cast<const uint8_t*>(bytes.data());
    uint64_t remaining = bytes.size();
    CQVArrayT<char16_t> text;
    ASSERT_TRUE(QVReadXmlTextFromMemory(text, &section, &remaining));
    ASSERT_EQ(rereadMap.LoadFromMemory(section, remaining, document.Root()), 1);
    std::vector<uint8_t> out(c.capacity, 0xEE);
    uint64_t produced = 77;
    int32_t error = -1;
    const int result =
        QVReadXmlBinaryBlock(&produced, out.data(), out.size(), rereadMap, data, nullptr, &error);
    EXPECT_EQ(result, c.expectedResult) << c.what << " kind " << kind;
    EXPECT_EQ(error, c.expectedError) << c.what << " kind " << kind;
    if (result == 0) {
      EXPECT_EQ(produced, 0u) << c.what;
    } else {
      EXPECT_LE(produced, c.capacity) << c.what;
    }
  }
};

void SetAttr(Node data, const char* name, const std::string& value) { data.SetAttribute(name, value); }

TEST_F(QVXmlBinaryCorruptionTest, DamagedBlocksGiveTheirErrorsAndNoOverRead) {
  const auto none = [](Node, std::string&) {};
  const auto truncate = [](Node, std::string& bytes) { bytes.resize(bytes.size() - 10); };
  const std::vector<SQVBlockCase> cases = {
      {"intact", none, kRaw, 1, kQVErrNone},
      {"section truncated", truncate, kRaw, 0, kQVErrGetData},
      {"binSize beyond the file", [](Node d, std::string&) { SetAttr(d, "binSize", "00000000000000090000"); },
       100000, 0, kQVErrGetData},
      {"binOffset beyond the file",
       [](Node d, std::string&) { SetAttr(d, "binOffset", "00000000000000100000"); }, kRaw, 0, kQVErrGetData},
      {"binOffset missing", [](Node d, std::string&) { d.RemoveAttribute("binOffset"); }, kRaw, 0,
       kQVErrGetData},
      {"binSizeRaw above capacity", [](Node d, std::string&) { SetAttr(d, "binSizeRaw", "4001"); }, kRaw, 0,
       kQVErrGetData},
      {"capacity below binSize", none, 16, 0, kQVErrGetData},
      {"kind 5", [](Node d, std::string&) { SetAttr(d, "bCompressed", "5"); }, kRaw, 0, kQVErrSetMode},
      {"marked stored without raw size: binSize bytes copied",
       [](Node d, std::string&) {
         SetAttr(d, "binSizeRaw", "0");
         SetAttr(d, "bCompressed", "0");
       },
       kRaw, 1, kQVErrNone},
      {"binSize 0: no block", [](Node d, std::string&) { SetAttr(d, "binSize", "0"); }, kRaw, 0,
       kQVErrGetData},
  };
  for (uint32_t kind : {0u, 3u, 4u}) {
    for (const auto& c : cases) Check(kind, c);
  }
}

TEST_F(QVXmlBinaryCorruptionTest, RawSizeLargerThanTheBlockIsRefused) {
  // A stored block of 4000 bytes whose element claims 5000 raw bytes: the
  // reader must not copy past the 4000 bytes it has.
  SQVBlockCase c{"raw size larger than present",
                 [](Node d, std::string&) { SetAttr(d, "binSizeRaw", "5000"); }, 8000, 0, 75};
  Check(0, c);
  SQVBlockCase smaller{"raw size smaller than present",
                       [](Node d, std::string&) { SetAttr(d, "binSizeRaw", "10"); }, 8000, 1, 0};
  Check(0, smaller);
}

TEST_F(QVXmlBinaryCorruptionTest, GarbageInCompressedBlocksFailsTheExpansion) {
  const auto scramble = [](Node, std::string& bytes) {
    for (size_t i = bytes.size() - 60; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
  };
  Check(3, {"zlib garbage", scramble, kRaw, 0, 117});
  Check(4, {"lzo garbage", scramble, kRaw, 0, 117});
}

TEST(QVXmlBinary, CompressedBlockLargerThanCapacityIsRefusedEvenIfItsDataWouldFit) {
  const std::vector<uint8_t> raw = Pattern(100, 3, false);
  std::vector<uint8_t> packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress2(packed.data(), &packedSize, raw.data(), raw.size(), 9), Z_OK);
  ASSERT_GT(packedSize, 100u);  // random bytes grow
  SQVXmlBinaryBlockMap map;
  ASSERT_TRUE(map.Put(0, packed.data(), packedSize));
  Document document;
  ASSERT_TRUE(document
                  .LoadXml("<a><data binOffset=\"0\" binSize=\"" + std::to_string(packedSize) +
                           "\" binSizeRaw=\"100\" bCompressed=\"3\"/><data binOffset=\"0\" binSize=\"0\" "
                           "binSizeRaw=\"100\" bCompressed=\"3\"/></a>")
                  .Ok());
  std::vector<uint8_t> out(packedSize - 1);
  uint64_t produced = 0;
  int32_t error = 0;
  EXPECT_EQ(QVReadXmlBinaryBlock(&produced, out.data(), out.size(), map, document.SelectSingleNode("a/data"),
                                 nullptr, &error),
            0);
  EXPECT_EQ(error, kQVErrGetData);
  out.resize(packedSize);
  EXPECT_EQ(QVReadXmlBinaryBlock(&produced, out.data(), out.size(), map, document.SelectSingleNode("a/data"),
                                 nullptr, &error),
            1);
  EXPECT_EQ(produced, 100u);
  // A compressed block of binSize 0 cannot be expanded.
  EXPECT_EQ(QVReadXmlBinaryBlock(&produced, out.data(), out.size(), map,
                                 document.SelectSingleNode("a/data[2]"), nullptr, &error),
            0);
  EXPECT_EQ(error, kQVErrCalculation);
}

TEST(QVXmlBinary, ArgumentChecksComeFirst) {
  SQVXmlBinaryBlockMap map;
  ASSERT_TRUE(map.Put(0, "abc", 3));
  Document document;
  ASSERT_TRUE(document.LoadXml("<a><data binOffset=\"0\" binSize=\"0\" binSizeRaw=\"0\"/></a>").Ok());
  const Node data = document.SelectSingleNode("a/data");
  char out[8];
  int32_t error = 0;
  uint64_t produced = 0;
  EXPECT_EQ(QVReadXmlBinaryBlock(&produced, nullptr, 8, map, data, nullptr, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(QVReadXmlBinaryBlock(&produced, out, 0, map, data, nullptr, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(QVReadXmlBinaryBlock(&produced, out, 8, map, Node(), nullptr, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  // Both sizes 0 on a stored block.
  EXPECT_EQ(QVReadXmlBinaryBlock(&produced, out, 8, map, data, nullptr, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
}

TEST(QVXmlBinary, OldFilesNumberCompressionKindsFromOne) {
  // The same LZO block marked 2: LZO in 6.0.0, stored (copied raw) in 6.0.1.
  const std::vector<uint8_t> raw = Pattern(3000, 9, true);
  SQVLZOCompressor lzo;
  ASSERT_EQ(lzo.Init(), 1);
  CQVArrayT<uint8_t> packed;
  ASSERT_EQ(lzo.Compress(packed, raw.data(), raw.size()), 1);
  SQVXmlBinaryBlockMap map;
  ASSERT_TRUE(map.Put(0, packed.buffer, packed.count));
  Document document;
  ASSERT_TRUE(document
                  .LoadXml("<a><data binOffset=\"0\" binSize=\"" + std::to_string(packed.count) +
                           "\" binSizeRaw=\"0\" bCompressed=\"2\"/></a>")
                  .Ok());
  const Node data = document.SelectSingleNode("a/data");
  std::vector<uint8_t> out(4000);
  uint64_t produced = 0;
  int32_t error = -1;

  const int32_t old[4] = {6, 0, 0, 500};
  ASSERT_EQ(QVReadXmlBinaryBlock(&produced, out.data(), out.size(), map, data, old, &error), 1);
  EXPECT_EQ(produced, raw.size());
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin()));

  const int32_t newer[4] = {6, 0, 1, 0};
  ASSERT_EQ(QVReadXmlBinaryBlock(&produced, out.data(), out.size(), map, data, newer, &error), 1);
  EXPECT_EQ(produced, packed.count);
  EXPECT_EQ(std::memcmp(out.data(), packed.buffer, packed.count), 0);
}

TEST(QVXmlBinary, VersionRulesAndElementReading) {
  struct Case {
    int32_t version[4];
    bool old;
  };
  const Case cases[] = {{{5, 99, 99, 0}, true}, {{6, 0, 0, 0}, true},  {{6, -1, 5, 0}, true},
                        {{6, 0, 1, 0}, false},  {{6, 1, 0, 0}, false}, {{7, 0, 0, 0}, false}};
  for (const Case& c : cases) EXPECT_EQ(QVUsesOldCompressionNumbering(c.version), c.old) << c.version[0];
  EXPECT_FALSE(QVUsesOldCompressionNumbering(nullptr));

  Document document;
  ASSERT_TRUE(document.LoadXml("<Qelvar><File version=\"6.12\" build=\" 42x\"/><Other/></Qelvar>").Ok());
  int32_t version[4] = {9, 9, 9, 9};
  EXPECT_EQ(QVReadFileVersionElement(version, document.SelectSingleNode("Qelvar/File")), 1);
  EXPECT_EQ(version[0], 6);
  EXPECT_EQ(version[1], 12);
  EXPECT_EQ(version[2], 0);
  EXPECT_EQ(version[3], 42);
  EXPECT_EQ(QVReadFileVersionElement(version, document.SelectSingleNode("Qelvar/Other")), 1);
  EXPECT_EQ(version[0], 0);
  EXPECT_EQ(version[3], 0);
}

TEST(QVXmlBinary, OverlappingBlocksCannotMultiplyMemory) {
  // Many elements claim the whole section at distinct offsets; together they
  // hold more than the section, which no valid file does.
  std::string xml = "<a>";
  for (int i = 0; i < 3; ++i) xml += "<data binOffset=\"" + std::to_string(i) + "\" binSize=\"90\"/>";
  xml += "</a>";
  Document document;
  ASSERT_TRUE(document.LoadXml(xml).Ok());
  const std::vector<uint8_t> section(100, 1);
  SQVXmlBinaryBlockMap map;
  EXPECT_EQ(map.LoadFromMemory(section.data(), section.size(), document.Root()), -2);
  EXPECT_EQ(map.Count(), 0u);
}

// Bounded mutation fuzzing: damaged attribute values and damaged bytes must
// never make the reader write past its buffer or read past a block (ASan
// watches both), and every result is one of the documented ones.
TEST(QVXmlBinaryFuzz, MutatedFilesNeverOverrunTheBuffers) {
  SQVBuiltFile built;
  BuildFile(built, {{Pattern(600, 1, true), 0}, {Pattern(900, 2, true), 3}, {Pattern(700, 3, true), 4}});
  const std::string pristine = FramedBytes(built);
  const char* attributes[] = {"binOffset", "binSize", "binSizeRaw", "bCompressed"};
  const std::vector<std::string> values = {"0",
                                           "1",
                                           "2",
                                           "3",
                                           "4",
                                           "5",
                                           "6",
                                           "-1",
                                           "599",
                                           "600",
                                           "601",
                                           "1024",
                                           "1025",
                                           "2199",
                                           "2200",
                                           "4096",
                                           "abc",
                                           "",
                                           "18446744073709551615",
                                           "9e9"};
  std::mt19937 rng(20240611);
  int results[2] = {0, 0};
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = pristine;
    const auto* section = reinterpret_cast<const uint8_t*>(bytes.data());
    uint64_t remaining = bytes.size();
    CQVArrayT<char16_t> text;
    ASSERT_TRUE(QVReadXmlTextFromMemory(text, &section, &remaining));
    const uint64_t sectionStart = bytes.size() - remaining;
    // Damage the section bytes.
    const int flips = static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      bytes[sectionStart + rng() % remaining] = static_cast<char>(rng());
    }
    if (rng() % 5 == 0) bytes.resize(sectionStart + rng() % (remaining + 1));
    section = reinterpret_cast<const uint8_t*>(bytes.data()) + sectionStart;
    remaining = bytes.size() - sectionStart;

    Document document;
    ASSERT_TRUE(document.LoadXml(platform::text::Utf16ToUtf8(TextOf(text))).Ok());
    std::vector<Node> elements;
    for (Node owner : document.Root().ChildElements("Block"))
      elements.push_back(owner.FirstChildElement("data"));
    // Damage attribute values.
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      Node target = elements[rng() % elements.size()];
      const char* name = attributes[rng() % 4];
      if (rng() % 6 == 0) {
        target.RemoveAttribute(name);
      } else {
        target.SetAttribute(name, values[rng() % values.size()]);
      }
    }
    SQVXmlBinaryBlockMap map;
    const int loaded = map.LoadFromMemory(section, remaining, document.Root());
    ASSERT_TRUE(loaded == 1 || loaded == -2);
    const int32_t version[4] = {static_cast<int32_t>(5 + rng() % 3), 0, 0, 0};
    for (Node data : elements) {
      const uint64_t capacity = rng() % 2 == 0 ? 1 + rng() % 1200 : 1200;
      // Exactly capacity bytes on the heap, so ASan sees any overrun.
      std::vector<uint8_t> out(capacity);
      uint64_t produced = 0;
      int32_t error = -1;
      const int result = QVReadXmlBinaryBlock(&produced, out.data(), capacity, map, data, version, &error);
      ASSERT_TRUE(result == 0 || result == 1);
      if (result == 1) {
        EXPECT_EQ(error, kQVErrNone);
        EXPECT_LE(produced, capacity);
      } else {
        EXPECT_EQ(produced, 0u);
        EXPECT_TRUE(error == 5 || error == 75 || error == 79 || error == 117) << error;
      }
      ++results[result];
    }
  }
  // The mutations reach both outcomes.
  EXPECT_GT(results[0], 0);
  EXPECT_GT(results[1], 0);
}

TEST(QVXmlBinary, WriterRefusesWhatItCannotStore) {
  Document document;
  Node root = document.AppendElement("Qelvar");
  SQVXmlBinaryWriter writer;
  int32_t error = 0;
  const char data[] = "abc";
  EXPECT_EQ(writer.AddBlock(Node(), data, 3, 0, 6, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(writer.AddBlock(root, nullptr, 3, 0, 6, &error), 0);
  EXPECT_EQ(writer.AddBlock(root, data, 0, 0, 6, &error), 0);
  EXPECT_EQ(writer.AddBlock(root, data, 3, 5, 6, &error), 0);
  EXPECT_TRUE(writer.Section().empty());
  EXPECT_TRUE(root.FirstChildElement().IsNull());
}

// ---------------------------------------------------------------------------
// Block references

// The bytes of the block a data element names, read back through the map.
std::vector<uint8_t> ReadBack(const SQVXmlBinaryBlockMap& map, Node data, uint64_t capacity) {
  std::vector<uint8_t> out(static_cast<size_t>(capacity) + 1);
  uint64_t produced = 0;
  int32_t error = -1;
  if (QVReadXmlBinaryBlock(&produced, out.data(), out.size(), map, data, nullptr, &error) != 1) return {};
  out.resize(static_cast<size_t>(produced));
  return out;
}

uint64_t Number(Node data, const char* name) { return std::stoull(data.Attribute(name).value_or("0")); }

TEST(QVXmlBinaryReference, BlockIsReferredToByIdAndResolvesToItsSpan) {
  const std::vector<uint8_t> bytes = Pattern(10240, 7, false);
  Document document;
  Node owner = document.AppendElement("Qelvar").AppendElement("Image");
  ASSERT_TRUE(owner.AppendElement("first"));
  SQVXmlBinaryWriter writer;
  Node data;
  ASSERT_EQ(QVWriteXmlBinaryBlock(&data, owner, &writer, bytes.data(), bytes.size()), 1);
  EXPECT_EQ(owner.LastChild(), data);
  EXPECT_EQ(data.Name(), "data");
  const auto attributes = data.Attributes();
  ASSERT_EQ(attributes.size(), 4u);
  EXPECT_EQ(attributes[0].name, "binOffset");
  EXPECT_EQ(attributes[0].value.size(), 20u);
  EXPECT_GE(std::stoull(attributes[0].value), kQVXmlBlockIdBase);  // an id, not an address
  EXPECT_EQ(attributes[1].name, "binSize");
  EXPECT_EQ(attributes[1].value, "00000000000000010240");
  EXPECT_EQ(attributes[2].name, "binSizeRaw");
  EXPECT_EQ(attributes[2].value, "00000000000000010240");
  EXPECT_EQ(attributes[3].name, "bCompressed");
  EXPECT_EQ(attributes[3].value, "0");
  EXPECT_TRUE(writer.Section().empty());  // nothing copied yet
  const std::string before = document.Xml();

  std::string framed;
  int32_t error = -1;
  ASSERT_EQ(QVBuildFramedXml(framed, document, writer, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(document.Xml(), before);  // the id stays for another save

  Document loaded;
  SQVXmlBinaryBlockMap map;
  ASSERT_EQ(QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(framed.data()), framed.size(),
                                          loaded, map, &error),
            1);
  const Node stored = loaded.SelectSingleNode("Qelvar/Image/data");
  EXPECT_EQ(stored.Attribute("binOffset"), "00000000000000000000");
  EXPECT_EQ(stored.Attribute("binSize"), "00000000000000010240");
  EXPECT_EQ(stored.Attribute("binSizeRaw"), "00000000000000010240");
  EXPECT_EQ(stored.Attribute("bCompressed"), "0");
  EXPECT_EQ(ReadBack(map, stored, bytes.size()), bytes);
  // The section is exactly the block, right behind the text.
  EXPECT_EQ(framed.substr(framed.size() - bytes.size()), std::string(bytes.begin(), bytes.end()));
}

TEST(QVXmlBinaryReference, EmptyBlockGivesAnElementWithoutAttributes) {
  Document document;
  Node owner = document.AppendElement("Qelvar");
  SQVXmlBinaryWriter writer;
  Node data;
  const uint8_t byte = 1;
  ASSERT_EQ(QVWriteXmlBinaryBlock(&data, owner, &writer, &byte, 0), 1);
  ASSERT_EQ(QVWriteXmlBinaryBlock(nullptr, owner, &writer, nullptr, 0), 1);
  EXPECT_EQ(document.Xml(), "<Qelvar><data/><data/></Qelvar>");
  std::string framed;
  ASSERT_EQ(QVBuildFramedXml(framed, document, writer, nullptr), 1);
  Document loaded;
  SQVXmlBinaryBlockMap map;
  ASSERT_EQ(QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(framed.data()), framed.size(),
                                          loaded, map, nullptr),
            1);
  EXPECT_EQ(loaded.Xml(), "<Qelvar><data/><data/></Qelvar>");
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_EQ(framed.size(), kQVXmlFrameHeaderSize + 2 * std::string("<Qelvar><data/><data/></Qelvar>").size());
}

TEST(QVXmlBinaryReference, RefusesWhatItCannotReferTo) {
  Document document;
  Node root = document.AppendElement("Qelvar");
  Node text = root.AppendText("t");
  SQVXmlBinaryWriter writer;
  const uint8_t bytes[4] = {1, 2, 3, 4};
  Node data = root;
  EXPECT_EQ(QVWriteXmlBinaryBlock(&data, root, nullptr, bytes, 4), 0);
  EXPECT_TRUE(data.IsNull());
  EXPECT_EQ(QVWriteXmlBinaryBlock(&data, Node(), &writer, bytes, 4), 0);
  EXPECT_EQ(QVWriteXmlBinaryBlock(&data, text, &writer, bytes, 4), 0);
  EXPECT_EQ(QVWriteXmlBinaryBlock(&data, root, &writer, nullptr, 4), 0);
  EXPECT_EQ(document.Xml(), "<Qelvar>t</Qelvar>");
}

// Stored and referenced blocks, placed in a document in another order than
// they were added, come out in document order, contiguous, each with its own
// bytes; saving again gives the same file.
TEST_F(QVXmlBinaryFileTest, StoredAndReferencedBlocksAreLaidOutInDocumentOrder) {
  std::mt19937 rng(99);
  for (int round = 0; round < 20; ++round) {
    Document document;
    Node root = document.AppendElement("Qelvar");
    std::vector<Node> owners;
    for (int i = 0; i < 6; ++i) {
      Node parent = owners.empty() || rng() % 3 == 0 ? root : owners[rng() % owners.size()];
      owners.push_back(parent.AppendElement("Owner"));
    }
    SQVXmlBinaryWriter writer;
    std::vector<std::vector<uint8_t>> blocks;
    for (int i = 0; i < 12; ++i) {
      blocks.push_back(Pattern(1 + rng() % 3000, static_cast<uint32_t>(round * 100 + i), rng() % 2 == 0));
      Node owner = owners[rng() % owners.size()];
      Node data;
      const uint32_t how = rng() % 4;  // 0: referenced, else stored raw, zlib or LZO
      if (how == 0) {
        ASSERT_EQ(QVWriteXmlBinaryBlock(&data, owner, &writer, blocks.back().data(), blocks.back().size()),
                  1);
      } else {
        ASSERT_EQ(writer.AddBlock(owner, blocks.back().data(), blocks.back().size(), how == 1 ? 0 : how + 1,
                                  6, nullptr),
                  1);
        data = owner.LastChild();
      }
      data.SetAttributeInt32("index", i);
    }
    const std::string text = document.Xml();
    const auto path = Root() / "mixed.qvs";
    int32_t error = -1;
    ASSERT_EQ(QVSaveXmlWithBinary(path, document, writer, &error), 1);
    EXPECT_EQ(document.Xml(), text);
    std::string framed;
    ASSERT_EQ(QVBuildFramedXml(framed, document, writer, &error), 1);
    EXPECT_EQ(platform::testsupport::ReadBytes(path), framed);

    Document loaded;
    SQVXmlBinaryBlockMap map;
    ASSERT_EQ(QVLoadXmlWithBinary(path, loaded, map, &error), 1);
    uint64_t expectedOffset = 0;
    int seen = 0;
    // The data elements depth-first, in document order.
    std::vector<Node> inOrder;
    std::function<void(Node)> walk = [&](Node node) {
      for (Node child : node.ChildElements()) {
        if (child.Name() == "data") inOrder.push_back(child);
        walk(child);
      }
    };
    walk(loaded.Root());
    for (Node data : inOrder) {
      EXPECT_EQ(Number(data, "binOffset"), expectedOffset);
      expectedOffset += Number(data, "binSize");
      const int index = data.AttributeInt32("index").value();
      EXPECT_EQ(ReadBack(map, data, blocks[index].size()), blocks[index]) << round << " " << index;
      ++seen;
    }
    EXPECT_EQ(seen, 12);
    EXPECT_EQ(framed.size(), kQVXmlFrameHeaderSize + 2 * loaded.Xml().size() + expectedOffset);
  }
}

// The writer keeps spans, not copies: what is written is what the bytes hold
// when the document is written.
TEST(QVXmlBinaryReference, ReferencedBytesAreTakenWhenTheDocumentIsWritten) {
  std::vector<uint8_t> bytes(64, 0x11);
  Document document;
  Node root = document.AppendElement("Qelvar");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(QVWriteXmlBinaryBlock(nullptr, root, &writer, bytes.data(), bytes.size()), 1);
  std::fill(bytes.begin(), bytes.end(), 0x22);
  std::string framed;
  ASSERT_EQ(QVBuildFramedXml(framed, document, writer, nullptr), 1);
  EXPECT_EQ(framed.substr(framed.size() - 64), std::string(64, '\x22'));
}

// Any data element the writer cannot account for fails the whole save: no
// bytes are guessed, no file is written, the document stays as it was.
TEST_F(QVXmlBinaryFileTest, UnresolvedBlocksFailTheSave) {
  const std::vector<uint8_t> bytes = Pattern(100, 3, false);
  const struct {
    const char* what;
    std::function<void(Node data, Node root, SQVXmlBinaryWriter& writer)> damage;
  } cases[] = {
      {"id of another writer",
       [&](Node data, Node, SQVXmlBinaryWriter&) {
         SQVXmlBinaryWriter other;
         Document scratch;
         Node element;
         ASSERT_EQ(QVWriteXmlBinaryBlock(&element, scratch.AppendElement("r"), &other, bytes.data(), 100), 1);
         data.SetAttribute("binOffset", *element.Attribute("binOffset"));
       }},
      {"id beyond the table",
       [&](Node data, Node, SQVXmlBinaryWriter&) {
         data.SetAttribute("binOffset", std::to_string(std::stoull(*data.Attribute("binOffset")) + 5));
       }},
      {"ids forgotten by Clear", [&](Node, Node, SQVXmlBinaryWriter& writer) { writer.Clear(); }},
      {"size changed", [&](Node data, Node, SQVXmlBinaryWriter&) { data.SetAttribute("binSize", "99"); }},
      {"raw size changed",
       [&](Node data, Node, SQVXmlBinaryWriter&) { data.SetAttribute("binSizeRaw", "99"); }},
      {"compression claimed",
       [&](Node data, Node, SQVXmlBinaryWriter&) { data.SetAttribute("bCompressed", "3"); }},
      {"not a number", [&](Node data, Node, SQVXmlBinaryWriter&) { data.SetAttribute("binOffset", "12x"); }},
      {"offset the writer never stored",
       [&](Node, Node root, SQVXmlBinaryWriter&) {
         QVAppendXmlDataElement(root.AppendElement("Copied"), 0, 100, 100, 0);
       }},
      {"stored block with another size",
       [&](Node, Node root, SQVXmlBinaryWriter& writer) {
         Node owner = root.AppendElement("Stored");
         ASSERT_EQ(writer.AddBlock(owner, bytes.data(), 10, 0, 6, nullptr), 1);
         owner.FirstChildElement("data").SetAttribute("binSize", "00000000000000000009");
       }},
  };
  for (const auto& c : cases) {
    Document document;
    Node root = document.AppendElement("Qelvar");
    SQVXmlBinaryWriter writer;
    Node data;
    ASSERT_EQ(QVWriteXmlBinaryBlock(&data, root.AppendElement("Ref"), &writer, bytes.data(), bytes.size()),
              1);
    c.damage(data, root, writer);
    const std::string text = document.Xml();
    const auto path = Root() / "kept.qvs";
    WriteBytes(path, "previous");
    int32_t error = -1;
    std::string framed = "old";
    EXPECT_EQ(QVBuildFramedXml(framed, document, writer, &error), -2) << c.what;
    EXPECT_EQ(error, kQVErrGetData) << c.what;
    EXPECT_TRUE(framed.empty()) << c.what;
    error = -1;
    EXPECT_EQ(QVSaveXmlWithBinary(path, document, writer, &error), -2) << c.what;
    EXPECT_EQ(error, kQVErrGetData) << c.what;
    EXPECT_EQ(platform::testsupport::ReadBytes(path), "previous") << c.what;
    EXPECT_EQ(document.Xml(), text) << c.what;
  }
}

TEST_F(QVXmlBinaryFileTest, SaveIntoAMissingFolderFailsWithTheWriteError) {
  const uint8_t bytes[3] = {1, 2, 3};
  Document document;
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(QVWriteXmlBinaryBlock(nullptr, document.AppendElement("Qelvar"), &writer, bytes, 3), 1);
  int32_t error = -1;
  EXPECT_EQ(QVSaveXmlWithBinary(Root() / "missing" / "x.qvs", document, writer, &error), -2);
  EXPECT_EQ(error, kQVErrCreateResource);
}

TEST(QVXmlBinaryReference, MemoryLoaderRefusesWhatIsNotAFile) {
  Document document;
  SQVXmlBinaryBlockMap map;
  int32_t error = -1;
  EXPECT_EQ(QVLoadXmlWithBinaryFromMemory(nullptr, 10, document, map, &error), -2);
  EXPECT_EQ(error, kQVErrGetData);
  const std::string notXml = "\xFF\xFE\x04\0\0\0\0\0\0\0<\0a\0";
  EXPECT_EQ(QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(notXml.data()), notXml.size(),
                                          document, map, &error),
            -2);
  EXPECT_TRUE(document.Root().IsNull());
}

}  // namespace
