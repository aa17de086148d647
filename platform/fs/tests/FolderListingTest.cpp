#include "platform/fs/FolderListing.h"

#include <cerrno>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"

namespace platform::fs {
namespace {

namespace sfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

void WriteBytes(const sfs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(FileMaskTest, WildcardsMatchCodePointsCaseSensitively) {
  const struct {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.xml", "a.xml", true},
      {"*.xml", "a.XML", false},  // names compare case-sensitively
      {"*.XML", "a.xml", false},
      {"*.xml", "a.xml.bak", false},
      {"*.xml", ".xml", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"a?z", "a\xC3\xA9z", true},  // '?' is one character, two bytes here
      {"a??z", "a\xC3\xA9z", false},
      {"?", "\xE2\x82\xAC", true},
      {"*", "", true},
      {"*", "anything", true},
      {"*.*", "noextension", true},  // as on Windows
      {"*.*", ".", true},
      {"*.?", "noextension", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*a", "banana", true},
      {"**x", "x", true},
      {"name", "name", true},
      {"name", "Name", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesFileMask(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
  }
  EXPECT_TRUE(HasWildcards("a*"));
  EXPECT_TRUE(HasWildcards("a?"));
  EXPECT_FALSE(HasWildcards("plain.txt"));
}

class FolderListingTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    folder_ = Root() / "list";
    sfs::create_directory(folder_);
    for (const char* name : {"b.xml", "a.xml", "C.xml", "notes.txt", "plain", "a.xml.bak"}) {
      WriteBytes(folder_ / name, name);
    }
    sfs::create_directory(folder_ / "sub.xml");
  }

  sfs::path folder_;
};

TEST_F(FolderListingTest, MatchingEntriesComeSortedByName) {
  const struct {
    const char* mask;
    std::vector<std::string> names;
  } cases[] = {
      {"*.xml", {"C.xml", "a.xml", "b.xml", "sub.xml"}},
      {"?.xml", {"C.xml", "a.xml", "b.xml"}},
      {"*.*", {".", "..", "C.xml", "a.xml", "a.xml.bak", "b.xml", "notes.txt", "plain", "sub.xml"}},
      {"*", {".", "..", "C.xml", "a.xml", "a.xml.bak", "b.xml", "notes.txt", "plain", "sub.xml"}},
      {"*.bin", {}},
  };
  for (const auto& c : cases) {
    const auto listed = ListFolder(folder_, c.mask);
    ASSERT_TRUE(listed.Ok()) << c.mask << ": " << listed.status.message;
    EXPECT_THAT(Names(listed.value), ElementsAreArray(c.names)) << c.mask;
  }
}

TEST_F(FolderListingTest, EntriesCarryTheirFacts) {
  const auto listed = ListFolder(folder_, "*.xml");
  ASSERT_TRUE(listed.Ok());
  ASSERT_EQ(listed.value.size(), 4u);
  EXPECT_TRUE(listed.value[1].facts.IsRegular());
  EXPECT_EQ(listed.value[1].facts.size, 5u);  // "a.xml"
  EXPECT_TRUE(listed.value[3].facts.IsFolder());
}

TEST_F(FolderListingTest, AMaskWithoutWildcardsNamesOneEntry) {
  auto listed = ListFolder(folder_, "notes.txt");
  ASSERT_TRUE(listed.Ok());
  EXPECT_THAT(Names(listed.value), ElementsAre("notes.txt"));
  listed = ListFolder(folder_, ".");
  ASSERT_TRUE(listed.Ok());
  ASSERT_THAT(Names(listed.value), ElementsAre("."));
  EXPECT_TRUE(listed.value[0].facts.IsFolder());
  // Not there: nothing, which is no failure.
  listed = ListFolder(folder_, "NOTES.TXT");
  ASSERT_TRUE(listed.Ok());
  EXPECT_TRUE(listed.value.empty());
}

TEST_F(FolderListingTest, LinksAreDescribedByTheirTargetsDanglingOnesByThemselves) {
  sfs::create_symlink(folder_ / "notes.txt", folder_ / "link.lnk");
  sfs::create_symlink(folder_ / "gone", folder_ / "dangling.lnk");
  const auto listed = ListFolder(folder_, "*.lnk");
  ASSERT_TRUE(listed.Ok());
  ASSERT_THAT(Names(listed.value), ElementsAre("dangling.lnk", "link.lnk"));
  EXPECT_EQ(listed.value[0].facts.kind, FileKind::kSymbolicLink);
  EXPECT_EQ(listed.value[1].facts.kind, FileKind::kRegular);
  EXPECT_EQ(listed.value[1].facts.size, 9u);  // "notes.txt"
}

TEST_F(FolderListingTest, AFolderThatCannotBeOpenedOrAnEmptyMaskFails) {
  auto listed = ListFolder(Root() / "missing", "*");
  EXPECT_FALSE(listed.Ok());
  EXPECT_EQ(listed.status.error, ENOENT);
  listed = ListFolder(folder_ / "notes.txt", "*");
  EXPECT_FALSE(listed.Ok());
  EXPECT_EQ(listed.status.error, ENOTDIR);
  listed = ListFolder(folder_, "");
  EXPECT_FALSE(listed.Ok());
  EXPECT_EQ(listed.status.error, EINVAL);
}

}  // namespace
}  // namespace platform::fs
