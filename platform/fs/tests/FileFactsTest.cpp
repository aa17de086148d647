#include "platform/fs/FileFacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"

namespace platform::fs {
namespace {

namespace sfs = std::filesystem;

void WriteBytes(const sfs::path& path, std::string_view bytes, sfs::perms mode = sfs::perms(0644)) {
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  sfs::permissions(path, mode, sfs::perm_options::replace);
}

void SetTimes(const sfs::path& path, int64_t accessed, int64_t modified) {
  const timespec times[2] = {{accessed, 250'000'000}, {modified, 125'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class FileFactsTest : public testsupport::TempFolderTest {};

TEST_F(FileFactsTest, RegularFileGivesItsSizeModeOwnerAndTimes) {
  const auto file = Root() / "data.bin";
  WriteBytes(file, "0123456789", sfs::perms(0640));
  SetTimes(file, 1'600'000'000, 1'700'000'000);

  const auto facts = GetFileFacts(file);
  ASSERT_TRUE(facts.Ok()) << facts.status.message;
  EXPECT_EQ(facts.value.kind, FileKind::kRegular);
  EXPECT_TRUE(facts.value.IsRegular());
  EXPECT_EQ(facts.value.size, 10u);
  EXPECT_EQ(facts.value.permissions, 0640u);
  EXPECT_EQ(facts.value.owner, static_cast<uint32_t>(::geteuid()));
  EXPECT_EQ(facts.value.modified.seconds, 1'700'000'000);
  EXPECT_EQ(facts.value.modified.nanoseconds, 125'000'000u);
  EXPECT_EQ(facts.value.accessed.seconds, 1'600'000'000);
  EXPECT_EQ(facts.value.accessed.nanoseconds, 250'000'000u);
  if (!facts.value.hasBirthTime) {
    EXPECT_EQ(facts.value.created.seconds, facts.value.modified.seconds);
    EXPECT_EQ(facts.value.created.nanoseconds, facts.value.modified.nanoseconds);
  }
}

TEST_F(FileFactsTest, KindsFollowLinksUnlessAskedNotTo) {
  sfs::create_directory(Root() / "folder");
  WriteBytes(Root() / "target", "abc");
  sfs::create_symlink(Root() / "target", Root() / "link");
  sfs::create_symlink(Root() / "gone", Root() / "dangling");
  ::mkfifo((Root() / "pipe").c_str(), 0600);

  const struct {
    const char* name;
    LinkHandling links;
    bool ok;
    FileKind kind;
  } cases[] = {
      {"folder", LinkHandling::kFollow, true, FileKind::kFolder},
      {"link", LinkHandling::kFollow, true, FileKind::kRegular},
      {"link", LinkHandling::kNoFollow, true, FileKind::kSymbolicLink},
      {"dangling", LinkHandling::kFollow, false, FileKind::kOther},
      {"dangling", LinkHandling::kNoFollow, true, FileKind::kSymbolicLink},
      {"pipe", LinkHandling::kFollow, true, FileKind::kOther},
      {"missing", LinkHandling::kFollow, false, FileKind::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.links == LinkHandling::kFollow ? " followed" : " not followed"));
    const auto facts = GetFileFacts(Root() / c.name, c.links);
    EXPECT_EQ(facts.Ok(), c.ok) << facts.status.message;
    if (c.ok) {
      EXPECT_EQ(facts.value.kind, c.kind);
    } else {
      EXPECT_EQ(facts.status.error, ENOENT);
      EXPECT_NE(facts.status.message.find(c.name), std::string::npos) << facts.status.message;
    }
  }
  EXPECT_EQ(GetFileFacts(Root() / "link").value.size, 3u);
  EXPECT_FALSE(GetFileFacts("").Ok());
}

TEST_F(FileFactsTest, OpenStreamGivesTheFactsOfItsFile) {
  const auto path = Root() / "stream.bin";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("hello", file);
  std::fflush(file);
  const auto facts = GetOpenFileFacts(file);
  std::fclose(file);
  ASSERT_TRUE(facts.Ok()) << facts.status.message;
  EXPECT_TRUE(facts.value.IsRegular());
  EXPECT_EQ(facts.value.size, 5u);

  const auto none = GetOpenFileFacts(nullptr);
  EXPECT_FALSE(none.Ok());
  EXPECT_EQ(none.status.error, EBADF);
}

TEST_F(FileFactsTest, ReadableFactsFailWhereReadingFails) {
  WriteBytes(Root() / "open.txt", "text");
  const auto readable = GetReadableFileFacts(Root() / "open.txt");
  ASSERT_TRUE(readable.Ok()) << readable.status.message;
  EXPECT_EQ(readable.value.size, 4u);
  // A folder opens for reading; its facts say what it is.
  sfs::create_directory(Root() / "folder");
  const auto folder = GetReadableFileFacts(Root() / "folder");
  ASSERT_TRUE(folder.Ok());
  EXPECT_TRUE(folder.value.IsFolder());

  const auto missing = GetReadableFileFacts(Root() / "missing.txt");
  EXPECT_FALSE(missing.Ok());
  EXPECT_EQ(missing.status.error, ENOENT);

  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WriteBytes(Root() / "closed.txt", "text", sfs::perms(0200));
  const auto closed = GetReadableFileFacts(Root() / "closed.txt");
  EXPECT_FALSE(closed.Ok());
  EXPECT_EQ(closed.status.error, EACCES);
}

TEST_F(FileFactsTest, EntryExistsForAnythingAtThePathEvenADanglingLink) {
  WriteBytes(Root() / "file", "x");
  sfs::create_symlink(Root() / "gone", Root() / "dangling");
  EXPECT_TRUE(EntryExists(Root() / "file"));
  EXPECT_TRUE(EntryExists(Root()));
  EXPECT_TRUE(EntryExists(Root() / "dangling"));
  EXPECT_FALSE(EntryExists(Root() / "gone"));
  EXPECT_FALSE(EntryExists(""));
}

TEST_F(FileFactsTest, AccessChecksFollowTheModeBits) {
  WriteBytes(Root() / "read-only", "x", sfs::perms(0444));
  WriteBytes(Root() / "shared", "x", sfs::perms(0644));
  sfs::create_directory(Root() / "folder");
  EXPECT_TRUE(CanAccess(Root() / "shared", AccessCheck::kExists));
  EXPECT_TRUE(CanAccess(Root() / "shared", AccessCheck::kReadWrite));
  EXPECT_TRUE(CanAccess(Root() / "read-only", AccessCheck::kRead));
  EXPECT_TRUE(CanAccess(Root() / "folder/", AccessCheck::kWrite));
  EXPECT_FALSE(CanAccess(Root() / "missing", AccessCheck::kExists));
  EXPECT_FALSE(CanAccess(Root() / "shared/", AccessCheck::kExists));  // not a folder
  EXPECT_FALSE(CanAccess("", AccessCheck::kExists));
  if (::geteuid() == 0) GTEST_SKIP() << "root writes every file";
  EXPECT_FALSE(CanAccess(Root() / "read-only", AccessCheck::kWrite));
  EXPECT_FALSE(CanAccess(Root() / "read-only", AccessCheck::kReadWrite));
}

TEST_F(FileFactsTest, CloseDescriptorClosesAndIgnoresNegativeOnes) {
  WriteBytes(Root() / "file", "x");
  const int descriptor = ::open((Root() / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  CloseDescriptor(descriptor);
  errno = 0;
  EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  CloseDescriptor(-1);
}

}  // namespace
}  // namespace platform::fs
