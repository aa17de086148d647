#include "platform/fs/Folders.h"

#include <sys/stat.h>

#include <cerrno>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace platform::fs {
namespace {

using ::testing::HasSubstr;
using testsupport::ModeOf;
using testsupport::ScopedUmask;

class FoldersTest : public testsupport::TempFolderTest {};

TEST_F(FoldersTest, CreatedFoldersAreNeverGroupOrWorldWritable) {
  ScopedUmask mask(0);  // only our own limit applies
  const struct {
    const char* name;
    uint32_t requested;
    uint32_t expected;
  } cases[] = {
      {"default", kFolderMode, 0755},
      {"loose", 0777, 0755},
      {"private", 0700, 0700},
      {"group", 0750, 0750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto base = Root() / c.name;
    ASSERT_TRUE(CreateFolders(base / "a/b/c", c.requested));
    for (const char* sub : {"", "a", "a/b", "a/b/c"}) {
      EXPECT_EQ(ModeOf(base / sub), c.expected) << sub;
    }
  }
}

TEST_F(FoldersTest, UmaskCanOnlyMakeFoldersStricter) {
  ScopedUmask mask(077);
  ASSERT_TRUE(CreateFolders(Root() / "strict/inner"));
  EXPECT_EQ(ModeOf(Root() / "strict/inner"), 0700u);
}

TEST_F(FoldersTest, ExistingFoldersAreAcceptedAndKeepTheirMode) {
  const auto existing = Root() / "existing";
  std::filesystem::create_directory(existing);
  ::chmod(existing.c_str(), 0711);
  ASSERT_TRUE(CreateFolders(existing / "new/"));
  EXPECT_EQ(ModeOf(existing), 0711u);
  EXPECT_TRUE(std::filesystem::is_directory(existing / "new"));
  // Creating what exists is not a failure; nor are "." and "..".
  EXPECT_TRUE(CreateFolders(existing / "new"));
  EXPECT_TRUE(CreateFolders(existing / "./new/../new"));
  EXPECT_TRUE(CreateFolders("/"));
}

TEST_F(FoldersTest, FailsClearlyWhereAFolderCannotBe) {
  testsupport::WriteBytes(Root() / "plain", "file");
  const struct {
    const char* name;
    std::filesystem::path path;
    int error;
    std::filesystem::path named;
  } cases[] = {
      {"file in the way", Root() / "plain", ENOTDIR, Root() / "plain"},
      {"file as a parent", Root() / "plain/sub/deeper", ENOTDIR, Root() / "plain"},
      {"empty path", "", EINVAL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FsStatus status = CreateFolders(c.path);
    EXPECT_EQ(status.error, c.error) << status.message;
    EXPECT_THAT(status.message, HasSubstr(c.named.native()));
  }
  // /proc refuses new folders even to root.
  const FsStatus proc = CreateFolders("/proc/self/nuvexa-folder/inner");
  EXPECT_FALSE(proc);
  EXPECT_THAT(proc.message, HasSubstr("/proc/self/nuvexa-folder"));
}

}  // namespace
}  // namespace platform::fs
