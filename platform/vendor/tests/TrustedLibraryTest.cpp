#include "platform/vendor/TrustedLibrary.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"

namespace platform::vendor {
namespace {

namespace sfs = std::filesystem;
using platform::fs::TrustFailure;

// Where the build put the test library; its build folder may be shared with
// a group, so the tests load copies from folders of their own.
const sfs::path kBuiltLibrary = NUVEXA_TEST_LIBRARY;

using AnswerFunction = int (*)();

class TrustedLibraryTest : public testsupport::TempFolderTest {
 protected:
  sfs::path Install(const std::string& folderName, sfs::perms folderMode, sfs::perms fileMode) {
    const sfs::path folder = Root() / folderName;
    sfs::create_directories(folder);
    const sfs::path library = folder / "libanswer.so";
    sfs::copy_file(kBuiltLibrary, library, sfs::copy_options::overwrite_existing);
    sfs::permissions(library, fileMode, sfs::perm_options::replace);
    sfs::permissions(folder, folderMode, sfs::perm_options::replace);
    return library;
  }
};

TEST_F(TrustedLibraryTest, TrustedLibraryLoadsAndItsSymbolsAreFound) {
  const sfs::path library = Install("libs", sfs::perms(0755), sfs::perms(0755));
  const LibraryOpenResult opened = OpenTrustedLibrary(library);
  ASSERT_TRUE(opened.Ok()) << opened.status.reason;
  ASSERT_NE(opened.handle, nullptr);
  EXPECT_TRUE(opened.status.reason.empty());
  const auto answer =
      reinterpret_cast<AnswerFunction>(FindLibrarySymbol(opened.handle, "NuvexaTestLibraryAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(FindLibrarySymbol(opened.handle, "NoSuchSymbol"), nullptr);
  EXPECT_EQ(FindLibrarySymbol(opened.handle, nullptr), nullptr);
  EXPECT_EQ(FindLibrarySymbol(nullptr, "NuvexaTestLibraryAnswer"), nullptr);
  CloseLibrary(opened.handle);
  CloseLibrary(nullptr);
}

TEST_F(TrustedLibraryTest, ALinkLoadsWhatItLeadsTo) {
  const sfs::path library = Install("libs", sfs::perms(0755), sfs::perms(0644));
  sfs::create_symlink(library, Root() / "libs" / "libanswer.so.1");
  const LibraryOpenResult opened = OpenTrustedLibrary(Root() / "libs" / "libanswer.so.1");
  ASSERT_TRUE(opened.Ok()) << opened.status.reason;
  EXPECT_NE(FindLibrarySymbol(opened.handle, "NuvexaTestLibraryAnswer"), nullptr);
  CloseLibrary(opened.handle);
}

TEST_F(TrustedLibraryTest, UntrustedLibrariesAreNeverLoaded) {
  const struct {
    const char* name;
    sfs::path path;
    TrustFailure trust;
  } cases[] = {
      {"group-writable file", Install("a", sfs::perms(0755), sfs::perms(0775)), TrustFailure::kFileWritable},
      {"world-writable file", Install("b", sfs::perms(0755), sfs::perms(0757)), TrustFailure::kFileWritable},
      {"group-writable folder", Install("c", sfs::perms(0775), sfs::perms(0755)),
       TrustFailure::kFolderWritable},
      {"world-writable folder", Install("d", sfs::perms(0777), sfs::perms(0755)),
       TrustFailure::kFolderWritable},
      {"bare name", "libc.so.6", TrustFailure::kNotAbsolute},
      {"relative path", "libs/libanswer.so", TrustFailure::kNotAbsolute},
      {"missing", Root() / "libs" / "missing.so", TrustFailure::kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LibraryOpenResult opened = OpenTrustedLibrary(c.path);
    EXPECT_FALSE(opened.Ok());
    EXPECT_EQ(opened.handle, nullptr);
    EXPECT_EQ(opened.status.error, LibraryError::kUntrusted);
    EXPECT_EQ(opened.status.trust, c.trust);
    EXPECT_EQ(opened.status.reason, platform::fs::TrustFailureText(c.trust));
  }
}

TEST_F(TrustedLibraryTest, ATrustedFileThatIsNoLibraryIsRefusedByTheLoader) {
  const sfs::path folder = Root() / "libs";
  sfs::create_directory(folder);
  sfs::permissions(folder, sfs::perms(0755), sfs::perm_options::replace);
  { std::ofstream(folder / "text.so") << "not a library"; }
  sfs::permissions(folder / "text.so", sfs::perms(0644), sfs::perm_options::replace);
  const LibraryOpenResult opened = OpenTrustedLibrary(folder / "text.so");
  EXPECT_FALSE(opened.Ok());
  EXPECT_EQ(opened.handle, nullptr);
  EXPECT_EQ(opened.status.error, LibraryError::kRefused);
  EXPECT_EQ(opened.status.trust, TrustFailure::kNone);
  EXPECT_NE(opened.status.reason.find("text.so"), std::string::npos) << opened.status.reason;
}

}  // namespace
}  // namespace platform::vendor
