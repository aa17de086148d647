#include "platform/testsupport/TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace platform::testsupport {
namespace {

constexpr const char* kVariables[] = {
    "HOME",           "XDG_CONFIG_HOME",   "XDG_DATA_HOME",         "XDG_CACHE_HOME",
    "XDG_STATE_HOME", "XDG_RUNTIME_DIR",   "XDG_DOCUMENTS_DIR",     "NUVEXA_COMMON_APPDATA",
    "NUVEXA_PUBLIC_DOCUMENTS",
};

std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

class FolderFixtureTest : public TempFolderTest {};

TEST_F(FolderFixtureTest, PointsEveryFolderVariableIntoItsOwnCreatedFolder) {
  const struct {
    const char* name;
    std::filesystem::path expected;
  } cases[] = {
      {"HOME", Home()},
      {"XDG_CONFIG_HOME", ConfigHome()},
      {"XDG_DATA_HOME", DataHome()},
      {"XDG_CACHE_HOME", CacheHome()},
      {"XDG_STATE_HOME", StateHome()},
      {"XDG_RUNTIME_DIR", RuntimeDir()},
      {"XDG_DOCUMENTS_DIR", Documents()},
      {"NUVEXA_COMMON_APPDATA", CommonAppData()},
      {"NUVEXA_PUBLIC_DOCUMENTS", PublicDocuments()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Env(c.name).has_value());
    EXPECT_EQ(*Env(c.name), c.expected.string());
    EXPECT_TRUE(std::filesystem::is_directory(c.expected));
    EXPECT_EQ(c.expected.string().rfind(Root().string(), 0), 0u);
  }
  struct stat info {};
  ASSERT_EQ(::stat(RuntimeDir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// Drives the fixture by hand to see what it leaves behind.
class ManualFixture : public TempFolderTest {
 public:
  void TestBody() override {}
  void Begin() { SetUp(); }
  void End() { TearDown(); }
  std::filesystem::path RootPath() const { return Root(); }
};

TEST(TempFolderFixture, RestoresSetAndUnsetVariablesAndRemovesFolder) {
  std::optional<std::string> before[std::size(kVariables)];
  for (size_t i = 0; i < std::size(kVariables); ++i) {
    before[i] = Env(kVariables[i]);
  }
  ::setenv("HOME", "/sentinel/home", 1);
  ::unsetenv("XDG_STATE_HOME");

  std::filesystem::path root;
  {
    ManualFixture fixture;
    fixture.Begin();
    root = fixture.RootPath();
    EXPECT_TRUE(std::filesystem::is_directory(root));
    EXPECT_NE(Env("HOME"), std::optional<std::string>("/sentinel/home"));
    EXPECT_TRUE(Env("XDG_STATE_HOME").has_value());
    fixture.End();
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(Env("HOME"), std::optional<std::string>("/sentinel/home"));
  EXPECT_FALSE(Env("XDG_STATE_HOME").has_value());

  for (size_t i = 0; i < std::size(kVariables); ++i) {
    if (before[i]) {
      ::setenv(kVariables[i], before[i]->c_str(), 1);
    } else {
      ::unsetenv(kVariables[i]);
    }
  }
}

TEST(TempFolderFixture, EachTestGetsAFreshFolder) {
  ManualFixture first;
  first.Begin();
  std::filesystem::create_directories(first.RootPath() / "leftover");
  const std::filesystem::path firstRoot = first.RootPath();
  first.End();

  ManualFixture second;
  second.Begin();
  EXPECT_NE(second.RootPath(), firstRoot);
  EXPECT_FALSE(std::filesystem::exists(second.RootPath() / "leftover"));
  second.End();
}

TEST(ScopedTempFolder, RemovesFolderAndContentOnDestruction) {
  std::filesystem::path path;
  {
    ScopedTempFolder folder;
    path = folder.Path();
    ASSERT_TRUE(std::filesystem::is_directory(path));
    std::filesystem::create_directories(path / "a/b");
    std::filesystem::permissions(path / "a", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    ScopedTempFolder other;
    EXPECT_NE(other.Path(), path);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace platform::testsupport
