#include "platform/fs/TextFile.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace platform::fs {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::WriteBytes;

struct LineCase {
  std::string text;
  std::vector<std::string> lines;
};

// Shared by the whole-text splitter and the streaming reader: both must agree.
const LineCase kLineCases[] = {
    {"", {}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\nb\n", {"a", "b"}},
    {"a\r\nb\nc", {"a", "b", "c"}},
    {"last without end", {"last without end"}},
    {"a\n\n", {"a", ""}},
    {"\r\n\r\n", {"", ""}},
    {"\n", {""}},
    {"lone\rcr\r\n", {"lone\rcr"}},
    {"cr at end\r", {"cr at end\r"}},
    {"a\r\r\n", {"a\r"}},
    {std::string("nul\0inside\n", 11), {std::string("nul\0inside", 10)}},
};

class TextFileTest : public testsupport::TempFolderTest {};

TEST(TextLines, SplitAcceptsCrLfLfAndUnterminatedLastLine) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(SplitLines(c.text), c.lines);
  }
}

TEST(TextLines, JoinEndsEveryLineWithCrLf) {
  EXPECT_EQ(JoinLines(std::vector<std::string>{"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinLines(std::vector<std::string>{}), "");
  std::string text = "x\r\n";
  AppendLine(text, "y");
  EXPECT_EQ(text, "x\r\ny\r\n");
}

TEST_F(TextFileTest, WrittenFileMatchesCrLfGolden) {
  const std::vector<std::string> lines = {"[Display]", "Name=Left projector", "", "Gamma=2.2"};
  const auto path = Root() / "display.ini";
  ASSERT_TRUE(WriteTextLines(path, lines));
  const FsResult<std::string> bytes = ReadWholeFile(path, 1024);
  ASSERT_TRUE(bytes) << bytes.status.message;
  EXPECT_TRUE(testsupport::MatchesGolden(
      bytes.value, testsupport::SourcePath("platform/fs/tests/data/crlf_lines.txt")));

  const FsResult<std::vector<std::string>> back = ReadTextLines(path, 1024);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.value, lines);
}

TEST_F(TextFileTest, StreamedLinesEndWithCrLf) {
  const auto path = Root() / "streamed.txt";
  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(WriteLine(writer, "one"));
  ASSERT_TRUE(WriteLine(writer, ""));
  ASSERT_TRUE(WriteLine(writer, "three"));
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(ReadWholeFile(path, 100).value, "one\r\n\r\nthree\r\n");
}

TEST_F(TextFileTest, WholeFileReaderRefusesFilesAboveTheLimit) {
  const auto path = Root() / "sized.bin";
  const std::string bytes(1000, 'x');
  WriteBytes(path, bytes);

  const FsResult<std::string> atLimit = ReadWholeFile(path, 1000);
  ASSERT_TRUE(atLimit) << atLimit.status.message;
  EXPECT_EQ(atLimit.value, bytes);

  const FsResult<std::string> overLimit = ReadWholeFile(path, 999);
  EXPECT_FALSE(overLimit);
  EXPECT_EQ(overLimit.status.error, EFBIG);
  EXPECT_THAT(overLimit.status.message, HasSubstr(path.native()));
  EXPECT_TRUE(overLimit.value.empty());

  EXPECT_EQ(ReadTextLines(path, 10).status.error, EFBIG);
  EXPECT_EQ(ReadWholeFile(path, 0).status.error, EFBIG);

  WriteBytes(Root() / "empty", "");
  const FsResult<std::string> empty = ReadWholeFile(Root() / "empty", 0);
  EXPECT_TRUE(empty);
  EXPECT_TRUE(empty.value.empty());
}

TEST_F(TextFileTest, WholeFileReaderBoundsFilesWhoseSizeIsUnknown) {
  // /proc files report size 0: the limit must hold on the bytes read.
  const FsResult<std::string> maps = ReadWholeFile("/proc/self/maps", 16);
  EXPECT_EQ(maps.status.error, EFBIG);
  const FsResult<std::string> whole = ReadWholeFile("/proc/self/maps", 64 * 1024 * 1024);
  ASSERT_TRUE(whole) << whole.status.message;
  EXPECT_GT(whole.value.size(), 16u);
}

TEST_F(TextFileTest, ReadersReportMissingFilesAndFolders) {
  const FsResult<std::string> missing = ReadWholeFile(Root() / "absent.txt", 100);
  EXPECT_EQ(missing.status.error, ENOENT);
  EXPECT_THAT(missing.status.message, HasSubstr("absent.txt"));
  EXPECT_EQ(ReadWholeFile(Root(), 100).status.error, EISDIR);

  TextLineReader reader;
  EXPECT_EQ(reader.Open(Root() / "absent.txt").error, ENOENT);
  std::string line;
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_EQ(reader.Open(Root()).error, EISDIR);
}

// Every line the reader gives, checking that it opened and ended cleanly.
std::vector<std::string> ReadAllLines(const std::filesystem::path& path) {
  TextLineReader reader;
  std::vector<std::string> lines;
  EXPECT_TRUE(reader.Open(path));
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  EXPECT_TRUE(reader.Status()) << reader.Status().message;
  return lines;
}

TEST_F(TextFileTest, LineReaderAgreesWithSplitter) {
  const auto path = Root() / "lines.txt";
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    WriteBytes(path, c.text);
    EXPECT_EQ(ReadAllLines(path), c.lines);
  }
}

TEST_F(TextFileTest, LineReaderHandlesLinesAcrossItsBuffer) {
  // Lines of many lengths, some longer than the reader's 64 KiB chunk, with
  // CR LF straddling chunk borders somewhere.
  std::vector<std::string> expected;
  std::string text;
  for (size_t i = 0; i < 300; ++i) {
    std::string line((i * 977) % 150000, static_cast<char>('a' + i % 26));
    text += line;
    text += i % 3 == 0 ? "\n" : "\r\n";
    expected.push_back(std::move(line));
  }
  const auto path = Root() / "big.txt";
  WriteBytes(path, text);
  const std::vector<std::string> lines = ReadAllLines(path);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], expected[i]) << "line " << i;
  }
  EXPECT_EQ(SplitLines(text), expected);
}

TEST_F(TextFileTest, LineReaderStopsOnOverlongLine) {
  const auto path = Root() / "long.txt";
  const struct {
    std::string text;
    size_t okLines;
    bool fails;
  } cases[] = {
      {"12345678\r\nabc\n", 2, false},         // exactly at the limit, CR not counted
      {"12345678", 1, false},                  // unterminated, at the limit
      {"ok\n123456789\nnever\n", 1, true},     // one byte over
      {"ok\n123456789", 1, true},              // over, unterminated
      {std::string(200000, 'z') + "\n", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    WriteBytes(path, c.text);
    TextLineReader reader(8);
    ASSERT_TRUE(reader.Open(path));
    std::string line;
    size_t count = 0;
    while (reader.ReadLine(line)) {
      EXPECT_LE(line.size(), 8u);
      ++count;
    }
    EXPECT_EQ(count, c.okLines);
    EXPECT_EQ(reader.Status().error, c.fails ? EOVERFLOW : 0);
  }
}

}  // namespace
}  // namespace platform::fs
