#include "platform/fs/TrustedFile.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"

namespace platform::fs {
namespace {

namespace sfs = std::filesystem;

// An id that is neither root nor the test's user.
constexpr uid_t kOtherUser = 65534;

void WriteFile(const sfs::path& path, sfs::perms mode) {
  { std::ofstream(path, std::ios::binary) << "x"; }
  sfs::permissions(path, mode, sfs::perm_options::replace);
}

sfs::path MakeFolder(const sfs::path& path, sfs::perms mode) {
  sfs::create_directory(path);
  sfs::permissions(path, mode, sfs::perm_options::replace);
  return path;
}

class TrustedFileTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    safe_ = MakeFolder(Root() / "safe", sfs::perms(0755));
    WriteFile(safe_ / "good", sfs::perms(0644));
    WriteFile(safe_ / "private", sfs::perms(0600));
    WriteFile(safe_ / "group-writable", sfs::perms(0664));
    WriteFile(safe_ / "group-only-writable", sfs::perms(0620));
    WriteFile(safe_ / "world-writable", sfs::perms(0646));
    for (const auto& [name, mode] :
         {std::pair{"group-folder", 0775}, {"world-folder", 0777}, {"sticky-folder", 01777}}) {
      const auto folder = MakeFolder(Root() / name, sfs::perms(mode));
      WriteFile(folder / "file", sfs::perms(0644));
    }
  }

  sfs::path safe_;
};

TEST_F(TrustedFileTest, OnePolicyForFileAndFolder) {
  const struct {
    sfs::path path;
    TrustFailure failure;
  } cases[] = {
      {safe_ / "good", TrustFailure::kNone},
      {safe_ / "private", TrustFailure::kNone},
      {"good", TrustFailure::kNotAbsolute},
      {"safe/good", TrustFailure::kNotAbsolute},
      {"", TrustFailure::kNotAbsolute},
      {safe_ / ".." / "safe" / "good", TrustFailure::kStepsUp},
      {safe_ / "missing", TrustFailure::kNotFound},
      {safe_ / "missing" / "good", TrustFailure::kNotFound},
      {safe_, TrustFailure::kNotRegularFile},
      {safe_ / "group-writable", TrustFailure::kFileWritable},
      {safe_ / "group-only-writable", TrustFailure::kFileWritable},
      {safe_ / "world-writable", TrustFailure::kFileWritable},
      {Root() / "group-folder" / "file", TrustFailure::kFolderWritable},
      {Root() / "world-folder" / "file", TrustFailure::kFolderWritable},
      {Root() / "sticky-folder" / "file", TrustFailure::kFolderWritable},
  };
  for (const auto& c : cases) {
    const TrustedFileCheck check = CheckTrustedFile(c.path);
    EXPECT_EQ(check.failure, c.failure) << c.path << ": " << check.Reason();
    EXPECT_EQ(check.Ok(), c.failure == TrustFailure::kNone) << c.path;
  }
}

TEST_F(TrustedFileTest, ReasonsSayWhyInWords) {
  EXPECT_EQ(CheckTrustedFile(safe_ / "good").Reason(), "");
  EXPECT_EQ(CheckTrustedFile("good").Reason(), "not an absolute path");
  EXPECT_EQ(CheckTrustedFile(safe_ / ".." / "x").Reason(), "path steps up with '..'");
  EXPECT_EQ(CheckTrustedFile(safe_ / "missing").Reason(), "not found");
  EXPECT_EQ(CheckTrustedFile(safe_).Reason(), "not a regular file");
  EXPECT_EQ(CheckTrustedFile(safe_ / "group-writable").Reason(), "file is writable by other users");
  EXPECT_EQ(CheckTrustedFile(Root() / "group-folder" / "file").Reason(), "folder is writable by other users");
  EXPECT_EQ(TrustFailureText(TrustFailure::kFileOwner), "file belongs to another user");
  EXPECT_EQ(TrustFailureText(TrustFailure::kFolderOwner), "folder belongs to another user");
  EXPECT_EQ(TrustFailureText(TrustFailure::kFolderNotFound), "folder not found");
}

TEST_F(TrustedFileTest, LinksAreJudgedByWhereTheyLead) {
  // A link in a safe folder to a file in a shared one: the shared one counts.
  sfs::create_symlink(Root() / "world-folder" / "file", safe_ / "to-shared");
  EXPECT_EQ(CheckTrustedFile(safe_ / "to-shared").failure, TrustFailure::kFolderWritable);
  // A link in a shared folder to a safe file: the safe file counts, and it
  // is what a caller must open.
  sfs::create_symlink(safe_ / "good", Root() / "world-folder" / "to-safe");
  const TrustedFileCheck check = CheckTrustedFile(Root() / "world-folder" / "to-safe");
  EXPECT_TRUE(check.Ok()) << check.Reason();
  EXPECT_EQ(check.resolved, sfs::canonical(safe_ / "good"));
  // A link to a folder is not a file.
  sfs::create_symlink(safe_, Root() / "folder-link");
  EXPECT_EQ(CheckTrustedFile(Root() / "folder-link").failure, TrustFailure::kNotRegularFile);
  sfs::create_symlink(safe_ / "gone", safe_ / "dangling");
  EXPECT_EQ(CheckTrustedFile(safe_ / "dangling").failure, TrustFailure::kNotFound);
}

TEST_F(TrustedFileTest, FilesAndFoldersOfOtherUsersAreNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const auto other = MakeFolder(Root() / "other", sfs::perms(0755));
  WriteFile(other / "file", sfs::perms(0644));
  WriteFile(safe_ / "theirs", sfs::perms(0644));
  ASSERT_EQ(::chown((safe_ / "theirs").c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chown(other.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(CheckTrustedFile(safe_ / "theirs").failure, TrustFailure::kFileOwner);
  EXPECT_EQ(CheckTrustedFile(other / "file").failure, TrustFailure::kFolderOwner);
}

TEST_F(TrustedFileTest, RootsFilesAreTrustedWhoeverRuns) {
  // A system file: root's, in root's folder, writable by root only.
  EXPECT_TRUE(CheckTrustedFile("/etc/passwd").Ok()) << CheckTrustedFile("/etc/passwd").Reason();
}

}  // namespace
}  // namespace platform::fs
