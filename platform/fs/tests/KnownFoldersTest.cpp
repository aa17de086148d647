#include "platform/fs/KnownFolders.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"

namespace platform::fs {
namespace {

class KnownFoldersTest : public testsupport::TempFolderTest {};

constexpr const char* kXdgVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                         "XDG_CACHE_HOME",  "XDG_STATE_HOME",
                                         "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR"};

void UnsetAllOverrides() {
  for (const char* name : kXdgVariables) {
    ::unsetenv(name);
  }
  ::unsetenv("NUVEXA_COMMON_APPDATA");
  ::unsetenv("NUVEXA_PUBLIC_DOCUMENTS");
}

TEST_F(KnownFoldersTest, EachFolderComesFromItsVariable) {
  const struct {
    KnownFolder folder;
    std::filesystem::path expected;
  } cases[] = {
      {KnownFolder::kHome, Home()},
      {KnownFolder::kConfig, ConfigHome()},
      {KnownFolder::kData, DataHome()},
      {KnownFolder::kCache, CacheHome()},
      {KnownFolder::kState, StateHome()},
      {KnownFolder::kRuntime, RuntimeDir()},
      {KnownFolder::kDocuments, Documents()},
      {KnownFolder::kCommonAppData, CommonAppData()},
      {KnownFolder::kPublicDocuments, PublicDocuments()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.folder));
    EXPECT_EQ(GetKnownFolder(c.folder), c.expected);
  }
  EXPECT_EQ(CommonAppDataFolder(), CommonAppData());
  EXPECT_EQ(ConfigFolder(), ConfigHome());
}

TEST_F(KnownFoldersTest, DefaultsLieUnderHomeWhenVariablesAreUnsetEmptyOrRelative) {
  const struct {
    KnownFolder folder;
    const char* variable;
    const char* underHome;
  } cases[] = {
      {KnownFolder::kConfig, "XDG_CONFIG_HOME", ".config"},
      {KnownFolder::kData, "XDG_DATA_HOME", ".local/share"},
      {KnownFolder::kCache, "XDG_CACHE_HOME", ".cache"},
      {KnownFolder::kState, "XDG_STATE_HOME", ".local/state"},
      {KnownFolder::kDocuments, "XDG_DOCUMENTS_DIR", "Documents"},
  };
  const std::filesystem::path home = Root() / "elsewhere";
  ::setenv("HOME", home.c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    ::unsetenv(c.variable);
    EXPECT_EQ(GetKnownFolder(c.folder), home / c.underHome);
    ::setenv(c.variable, "", 1);
    EXPECT_EQ(GetKnownFolder(c.folder), home / c.underHome);
    // XDG: a relative value is invalid and ignored.
    ::setenv(c.variable, "relative/folder", 1);
    EXPECT_EQ(GetKnownFolder(c.folder), home / c.underHome);
  }
}

TEST_F(KnownFoldersTest, SystemFoldersFallBackToDataAndDocuments) {
  ::unsetenv("NUVEXA_COMMON_APPDATA");
  ::unsetenv("NUVEXA_PUBLIC_DOCUMENTS");
  EXPECT_EQ(CommonAppDataFolder(), DataHome());
  EXPECT_EQ(PublicDocumentsFolder(), Documents());

  ::setenv("NUVEXA_COMMON_APPDATA", "not/absolute", 1);
  ::setenv("NUVEXA_PUBLIC_DOCUMENTS", "", 1);
  EXPECT_EQ(CommonAppDataFolder(), DataHome());
  EXPECT_EQ(PublicDocumentsFolder(), Documents());

  // And from there to the defaults under HOME.
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(CommonAppDataFolder(), Home() / ".local/share");
  EXPECT_EQ(PublicDocumentsFolder(), Home() / "Documents");
}

TEST_F(KnownFoldersTest, NothingIsGuessedWithoutHome) {
  UnsetAllOverrides();
  const KnownFolder all[] = {KnownFolder::kHome,        KnownFolder::kConfig,
                             KnownFolder::kData,        KnownFolder::kCache,
                             KnownFolder::kState,       KnownFolder::kRuntime,
                             KnownFolder::kDocuments,   KnownFolder::kCommonAppData,
                             KnownFolder::kPublicDocuments};
  for (const char* home : {static_cast<const char*>(nullptr), "", "home/relative"}) {
    SCOPED_TRACE(home ? home : "(unset)");
    if (home) {
      ::setenv("HOME", home, 1);
    } else {
      ::unsetenv("HOME");
    }
    for (const KnownFolder folder : all) {
      EXPECT_TRUE(GetKnownFolder(folder).empty()) << static_cast<int>(folder);
    }
  }
  // An absolute override still counts without HOME.
  ::setenv("NUVEXA_COMMON_APPDATA", CommonAppData().c_str(), 1);
  EXPECT_EQ(CommonAppDataFolder(), CommonAppData());
}

TEST_F(KnownFoldersTest, RuntimeFolderHasNoDefault) {
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(RuntimeFolder().empty());
  ::setenv("XDG_RUNTIME_DIR", "run/user", 1);
  EXPECT_TRUE(RuntimeFolder().empty());
}

TEST_F(KnownFoldersTest, ValuesAreNormalisedWithoutTrailingSeparator) {
  const std::string messy = Root().string() + "//data/./x/../share/";
  ::setenv("XDG_DATA_HOME", messy.c_str(), 1);
  EXPECT_EQ(DataFolder(), Root() / "data/share");
  EXPECT_EQ(DataFolder().string().back(), 'e');
  ::setenv("XDG_CACHE_HOME", "/", 1);
  EXPECT_EQ(CacheFolder(), std::filesystem::path("/"));
}

TEST_F(KnownFoldersTest, EnvironmentIsReadOnEveryCall) {
  EXPECT_EQ(ConfigFolder(), ConfigHome());
  ::setenv("XDG_CONFIG_HOME", (Root() / "second").c_str(), 1);
  EXPECT_EQ(ConfigFolder(), Root() / "second");
}

TEST_F(KnownFoldersTest, ModuleFolderHoldsTheRunningExecutable) {
  const std::filesystem::path folder = ModuleFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(folder.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "platform_fs_tests")) << folder;
  EXPECT_EQ(GetKnownFolder(KnownFolder::kModule), folder);
}

}  // namespace
}  // namespace platform::fs
