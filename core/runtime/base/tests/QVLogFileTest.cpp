#include "core/runtime/base/QVLogFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

namespace fs = std::filesystem;
namespace pk = platform::kernel;
using platform::testsupport::ReadBytes;

const std::regex kLinePattern(
    R"(^--- \(\d{6} \d{2}:\d{2}:\d{2}:\d{3}\) (INFO|WARNING|ERROR|!FATAL ERROR!): .* ---\r\n$)");

// Lines with their CR LF; a trailing piece without one is returned as is.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 2 - start));
    start = end + 2;
  }
  return lines;
}

// The log is process-wide: every test points it at its own folder and leaves
// it switched off.
class LogFileTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    logPath_ = Root() / "Nuvexa.log";
    ASSERT_EQ(QVGetLogFile().SetPath(logPath_.c_str(), 5000), 1);
    QVSetLogLevel(0);
  }
  void TearDown() override {
    QVSetLogLevel(0);
    EXPECT_EQ(QVGetLogFile().SetPath("", 5000), 1) << "a test left the log lock held";
    TempFolderTest::TearDown();
  }

  std::vector<std::string> Lines() const { return SplitLines(ReadBytes(logPath_)); }

  fs::path logPath_;
};

class FixedLocalTime : public pk::ClockSource {
 public:
  explicit FixedLocalTime(platform::SYSTEMTIME t) : time_(t) {}
  int64_t PerformanceCounter() noexcept override {
    return std::chrono::steady_clock::now().time_since_epoch().count() / 100;
  }
  uint64_t TickCount64() noexcept override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  platform::SYSTEMTIME LocalTime() noexcept override { return time_; }
  platform::FILETIME SystemTime() noexcept override { return platform::FILETIME{0, 0}; }

 private:
  platform::SYSTEMTIME time_;
};

TEST_F(LogFileTest, EveryLineMatchesTheLineFormat) {
  QVSetLogLevel(1);
  for (int severity : {0, 1, 2, 3, -1, 7}) {
    EXPECT_EQ(QVWriteLogLine("a finished line", static_cast<int8_t>(severity), 2000), 1) << severity;
    EXPECT_EQ(LogPrintf(0, static_cast<int8_t>(severity), "formatted %d of %s", severity, "six"), 1)
        << severity;
  }
  const std::string text = ReadBytes(logPath_);
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 12u);
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, kLinePattern)) << line;
  size_t lineFeeds = 0;
  for (char c : text) lineFeeds += c == '\n';
  EXPECT_EQ(lineFeeds, 12u) << "every line feed comes with its CR";
}

TEST_F(LogFileTest, SeverityChoosesTheLevelText) {
  struct Row {
    int severity;
    const char* text;
  };
  const Row rows[] = {{0, "INFO"},  {1, "WARNING"},       {-1, "WARNING"},      {-128, "WARNING"},
                      {2, "ERROR"}, {3, "!FATAL ERROR!"}, {7, "!FATAL ERROR!"}, {127, "!FATAL ERROR!"}};
  QVSetLogLevel(1);
  for (const Row& row : rows) {
    ASSERT_EQ(QVWriteLogLine("plain", static_cast<int8_t>(row.severity), 2000), 1);
    ASSERT_EQ(LogPrintf(0, static_cast<int8_t>(row.severity), "formatted"), 1);
  }
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2 * std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].severity);
    const std::string level = std::string(") ") + rows[i].text + ": ";
    EXPECT_EQ(lines[2 * i].substr(24), level + "plain ---\r\n");
    EXPECT_EQ(lines[2 * i + 1].substr(24), level + "formatted ---\r\n");
  }
}

TEST_F(LogFileTest, TimeStampIsTwoDigitYearAndZeroPaddedLocalTime) {
  struct Row {
    platform::SYSTEMTIME time;
    const char* stamp;
  };
  const Row rows[] = {
      {{2007, 3, 0, 4, 9, 5, 3, 7}, "--- (070304 09:05:03:007) "},
      {{2026, 12, 3, 16, 14, 3, 7, 42}, "--- (261216 14:03:07:042) "},
      {{2100, 1, 5, 1, 0, 0, 0, 0}, "--- (000101 00:00:00:000) "},
  };
  QVSetLogLevel(1);
  std::string expected;
  for (const Row& row : rows) {
    FixedLocalTime clock(row.time);
    pk::ScopedClockOverride use(clock);
    ASSERT_EQ(QVWriteLogLine("stamped", 1, 2000), 1);
    ASSERT_EQ(LogPrintf(0, 0, "stamped %s", "too"), 1);
    expected += std::string(row.stamp) + "WARNING: stamped ---\r\n";
    expected += std::string(row.stamp) + "INFO: stamped too ---\r\n";
  }
  EXPECT_EQ(ReadBytes(logPath_), expected);
}

TEST_F(LogFileTest, LevelTwoWritesVerbositiesZeroAndOneOnly) {
  QVSetLogLevel(2);
  for (int v = 0; v <= 5; ++v) EXPECT_EQ(LogPrintf(v, 0, "verbosity %d", v), v < 2 ? 1 : 0) << v;
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" verbosity 0 ---"), std::string::npos);
  EXPECT_NE(lines[1].find(" verbosity 1 ---"), std::string::npos);
}

TEST_F(LogFileTest, LevelZeroNeverOpensTheFile) {
  QVSetLogLevel(-3);
  EXPECT_EQ(QVGetLogLevel(), 0) << "negative levels are taken as 0";
  for (int v = -1; v <= 5; ++v) EXPECT_EQ(LogPrintf(v, 2, "verbosity %d", v), 0) << v;
  EXPECT_FALSE(fs::exists(logPath_));
}

TEST_F(LogFileTest, LockHeldElsewhereTimesOutAndWritesNothing) {
  SQVLogFile& log = QVGetLogFile();
  int holder = 0;
  int stranger = 0;
  // The lock has no owning thread: taken on one thread, given back on another.
  std::thread([&] { EXPECT_EQ(log.Acquire(&holder, 0), 1); }).join();

  EXPECT_EQ(QVWriteLogLine("blocked", 0, 50), 0);
  EXPECT_EQ(log.AppendRaw("raw", 3, 50), 0);
  EXPECT_EQ(log.Acquire(&stranger, 0), 0);
  EXPECT_EQ(log.Release(&stranger), 0) << "only the holder's owner releases";
  EXPECT_EQ(log.Release(nullptr), 0) << "a line writer cannot release another holder";
  EXPECT_FALSE(fs::exists(logPath_));

  EXPECT_EQ(log.Release(&holder), 1);
  EXPECT_EQ(log.Release(&holder), 0) << "a free lock is not released twice";
  EXPECT_EQ(QVWriteLogLine("free again", 0, 2000), 1);
  EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(LogFileTest, EmptyMessageFailsWithoutTakingTheLock) {
  SQVLogFile& log = QVGetLogFile();
  int holder = 0;
  ASSERT_EQ(log.Acquire(&holder, 0), 1);
  // Waiting for the held lock would give 0 after the time-out.
  EXPECT_EQ(QVWriteLogLine("", 0, 2000), -2);
  EXPECT_EQ(QVWriteLogLine(nullptr, 0, 2000), -2);
  EXPECT_EQ(log.AppendRaw("", 0, 2000), -2);
  EXPECT_EQ(log.AppendRaw(nullptr, 5, 2000), -2);
  EXPECT_EQ(log.Release(&holder), 1);
  EXPECT_FALSE(fs::exists(logPath_));
}

TEST_F(LogFileTest, WithoutAUsablePathWritesFailAndLeaveTheLockFree) {
  SQVLogFile& log = QVGetLogFile();
  QVSetLogLevel(1);
  const fs::path missing = Root() / "no-such-folder" / "Nuvexa.log";
  const std::pair<const char*, int> paths[] = {{"", -2}, {missing.c_str(), -2}};
  for (const auto& [path, expected] : paths) {
    SCOPED_TRACE(path);
    ASSERT_EQ(log.SetPath(path, 2000), 1);
    EXPECT_EQ(QVWriteLogLine("lost", 0, 2000), expected);
    EXPECT_EQ(log.AppendRaw("lost", 4, 2000), expected);
    EXPECT_EQ(LogPrintf(0, 0, "lost"), 0);
    int probe = 0;
    ASSERT_EQ(log.Acquire(&probe, 0), 1) << "a failed write gives the lock back";
    EXPECT_EQ(log.Release(&probe), 1);
  }
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(LogFileTest, PathOfTwoHundredSixtyBytesIsRefused) {
  SQVLogFile& log = QVGetLogFile();
  const std::string tooLong(SQVLogFile::kPathChars, 'x');
  EXPECT_EQ(log.SetPath(tooLong.c_str(), 2000), -2);
  EXPECT_EQ(log.SetPath(nullptr, 2000), -2);
  EXPECT_EQ(QVWriteLogLine("still here", 0, 2000), 1) << "the previous path stays";
  EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(LogFileTest, AppendRawWritesTheBytesUnchanged) {
  const char bytes[] = {'a', '\n', '\0', 'b', '\r'};
  EXPECT_EQ(QVGetLogFile().AppendRaw(bytes, sizeof(bytes), 2000), 1);
  EXPECT_EQ(QVGetLogFile().AppendRaw(bytes, 1, 2000), 1);
  EXPECT_EQ(ReadBytes(logPath_), std::string(bytes, sizeof(bytes)) + "a");
}

TEST_F(LogFileTest, FormatsMessagesInTheCoreDialect) {
  QVSetLogLevel(1);
  EXPECT_EQ(LogPrintf(0, 0, "%I64u %S %.2f %hs", uint64_t{18446744073709551615u}, u"wide", 1.5, "narrow"), 1);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(24), ") INFO: 18446744073709551615 wide 1.50 narrow ---\r\n");
}

TEST_F(LogFileTest, EmptyFormattedMessageLeavesPrefixAndSuffixButFails) {
  QVSetLogLevel(1);
  EXPECT_EQ(LogPrintf(0, 2, "%s", ""), 0);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(24), ") ERROR:  ---\r\n");
}

TEST_F(LogFileTest, EightThreadsWriteExactlyTheirLinesIntact) {
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 500;
  QVSetLogLevel(1);
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kLinesPerThread; ++i) {
        if (LogPrintf(0, static_cast<int8_t>(t % 4), "thread %d line %d", t, i) != 1) ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;

  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesPerThread));
  const std::regex body(R"(: thread (\d) line (\d+) ---\r\n$)");
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    ASSERT_TRUE(std::regex_match(line, kLinePattern)) << line;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, body)) << line;
    const int t = std::stoi(m[1]);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(std::stoi(m[2]), next[t]) << "each thread's lines in order, once";
    ++next[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLinesPerThread);
}

}  // namespace
