#include "core/agents/QVLastSetupFile.h"

#include <string>

#include <gtest/gtest.h>

#include "core/environment/QVCrashFilter.h"

namespace {

constexpr uint32_t kPatienceMs = 30'000;

TEST(QVLastSetupFileTest, OnlyFileRequestsOfKinds8To16WithANameAreRecorded) {
  ASSERT_EQ(SQVLastSetupFile::Clear(kPatienceMs), 1);
  struct Case {
    const char* file;
    int32_t kind;
    int expected;
  };
  const Case cases[] = {
      {"/setups/a.qvs", 7, 0},
      {"/setups/b.qvs", 8, 1},
      {"/setups/c.qvs", 16, 1},
      {"/setups/d.qvs", 17, 0},
      {"", 12, 0},
      {nullptr, 12, 0},
  };
  std::string last;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(SQVLastSetupFile::Record(c.file, c.kind, kPatienceMs), c.expected);
    if (c.expected == 1) last = c.file;
    SQVLastSetupFile read;
    ASSERT_EQ(SQVLastSetupFile::Read(&read, kPatienceMs), 1);
    EXPECT_EQ(read.flag, last.empty() ? 0 : 1);
    EXPECT_EQ(std::string(read.path), last);
  }
  // A name that does not fit 260 characters is not recorded, not cut.
  const std::string tooLong(260, 'x');
  EXPECT_EQ(SQVLastSetupFile::Record(tooLong.c_str(), 9, kPatienceMs), 0);
  SQVLastSetupFile read;
  ASSERT_EQ(SQVLastSetupFile::Read(&read, kPatienceMs), 1);
  EXPECT_EQ(std::string(read.path), "/setups/c.qvs");
  EXPECT_EQ(read.kind, 16);

  ASSERT_EQ(SQVLastSetupFile::Clear(kPatienceMs), 1);
  ASSERT_EQ(SQVLastSetupFile::Read(&read, kPatienceMs), 1);
  EXPECT_EQ(read.flag, 0);
  EXPECT_EQ(read.path[0], '\0');
}

// The crash filter reads its own copy, without the lock the crashed thread
// may hold: it follows every change of the record.
TEST(QVLastSetupFileTest, TheCrashFilterCopyFollowsTheRecord) {
  ASSERT_EQ(SQVLastSetupFile::Record("/setups/x y; z.qvs", 9, kPatienceMs), 1);
  EXPECT_EQ(QVCrashFilterLastSetupFile(), "/setups/x y; z.qvs");
  ASSERT_EQ(SQVLastSetupFile::Record("/setups/w.qvs", 17, kPatienceMs), 0);
  EXPECT_EQ(QVCrashFilterLastSetupFile(), "/setups/x y; z.qvs") << "not recorded, not copied";
  ASSERT_EQ(SQVLastSetupFile::Clear(kPatienceMs), 1);
  EXPECT_EQ(QVCrashFilterLastSetupFile(), "");
}

}  // namespace
