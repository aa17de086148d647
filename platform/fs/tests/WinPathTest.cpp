#include "platform/fs/WinPath.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace platform::fs {
namespace {

TEST(WinPath, BackslashesBecomeForwardSlashes) {
  EXPECT_EQ(ToForwardSlashes("C:\\Data\\Shows\\a.xml"), "C:/Data/Shows/a.xml");
  EXPECT_EQ(ToForwardSlashes("\\\\srv\\share\\x"), "//srv/share/x");
  EXPECT_EQ(ToForwardSlashes("mixed/and\\back"), "mixed/and/back");
  EXPECT_EQ(ToForwardSlashes(""), "");
}

TEST(WinPath, ClassifiesDriveUncRootedAndRelativePaths) {
  const struct {
    const char* path;
    WinPathKind kind;
  } cases[] = {
      {"C:\\x", WinPathKind::kDriveAbsolute},
      {"c:/x", WinPathKind::kDriveAbsolute},
      {"Z:\\", WinPathKind::kDriveAbsolute},
      {"C:", WinPathKind::kDriveRelative},
      {"d:file.txt", WinPathKind::kDriveRelative},
      {"\\\\server\\share", WinPathKind::kUnc},
      {"//server/share/x", WinPathKind::kUnc},
      {"\\\\?\\C:\\long", WinPathKind::kUnc},
      {"\\x", WinPathKind::kRooted},
      {"/usr/share", WinPathKind::kRooted},
      {"\\\\", WinPathKind::kRooted},
      {"\\\\\\x", WinPathKind::kRooted},
      {"a\\b", WinPathKind::kRelative},
      {"..\\b", WinPathKind::kRelative},
      {"1:\\x", WinPathKind::kRelative},
      {"", WinPathKind::kRelative},
      {"x", WinPathKind::kRelative},
      {"ab:\\x", WinPathKind::kRelative},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ClassifyWinPath(c.path), c.kind);
    EXPECT_EQ(IsAnchoredWinPath(c.path), c.kind != WinPathKind::kRelative);
    EXPECT_EQ(HasDriveLetter(c.path), c.kind == WinPathKind::kDriveAbsolute ||
                                          c.kind == WinPathKind::kDriveRelative);
    EXPECT_EQ(IsUncPath(c.path), c.kind == WinPathKind::kUnc);
  }
}

TEST(WinPath, SplitsFolderNameAndExtensionTheWindowsWay) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\Data\\show.xml", "C:\\Data\\", "show", ".xml"},
      {"C:/Data/archive.tar.gz", "C:/Data/", "archive.tar", ".gz"},
      {"dir\\sub/file", "dir\\sub/", "file", ""},
      {"C:file.txt", "C:", "file", ".txt"},
      {"C:", "C:", "", ""},
      {"folder\\", "folder\\", "", ""},
      {"dot.dir\\noext", "dot.dir\\", "noext", ""},
      {".profile", "", "", ".profile"},
      {"name.", "", "name", "."},
      {"\\\\srv\\share\\f.ini", "\\\\srv\\share\\", "f", ".ini"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const WinPathParts parts = SplitWinPath(c.path);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.extension, c.extension);
    EXPECT_EQ(WinFolderOf(c.path), c.folder);
    EXPECT_EQ(WinFileNameOf(c.path), std::string(c.name) + c.extension);
    EXPECT_EQ(WinExtensionOf(c.path), c.extension);
  }
}

TEST(WinPath, JoinPutsExactlyOneSeparatorBetweenParts) {
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/data", "a.xml", "/data/a.xml"},
      {"/data/", "a.xml", "/data/a.xml"},
      {"/data//", "/a.xml", "/data/a.xml"},
      {"C:\\data\\", "\\sub\\a.xml", "C:\\data/sub\\a.xml"},
      {"/", "etc", "/etc"},
      {"rel", "x", "rel/x"},
      {"", "x", "x"},
      {"/data", "", "/data/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
    EXPECT_EQ(JoinPath(c.folder, c.name), c.joined);
  }
}

TEST(WinPath, TrailingSeparatorIsAddedOnlyWhenMissing) {
  EXPECT_EQ(EnsureTrailingSeparator("/data"), "/data/");
  EXPECT_EQ(EnsureTrailingSeparator("/data/"), "/data/");
  EXPECT_EQ(EnsureTrailingSeparator("/"), "/");
  EXPECT_EQ(EnsureTrailingSeparator(""), "");
}

TEST(WinPath, ComparisonIgnoresSeparatorFormButNotCase) {
  EXPECT_TRUE(SameWinPath("data\\Shows\\a.xml", "data/Shows/a.xml"));
  EXPECT_TRUE(SameWinPath("/data//shows/", "/data/shows"));
  EXPECT_TRUE(SameWinPath("/", "\\"));
  EXPECT_FALSE(SameWinPath("data/Shows/a.xml", "data/shows/a.xml"));
  EXPECT_FALSE(SameWinPath("A.XML", "a.xml"));
  EXPECT_FALSE(SameWinPath("/data", "data"));
}

TEST(WinPath, ConfineKeepsRelativePathsInsideTheirFolder) {
  const std::filesystem::path folder = "/srv/nuvexa/data";
  const struct {
    const char* relative;
    const char* expected;
  } cases[] = {
      {"show.xml", "/srv/nuvexa/data/show.xml"},
      {"sub\\deeper\\map.bin", "/srv/nuvexa/data/sub/deeper/map.bin"},
      {"sub/../other.xml", "/srv/nuvexa/data/other.xml"},
      {"./a//b/./c", "/srv/nuvexa/data/a/b/c"},
      {"sub\\", "/srv/nuvexa/data/sub"},
      {".", "/srv/nuvexa/data"},
      {"a/..", "/srv/nuvexa/data"},
      {"...", "/srv/nuvexa/data/..."},
      {"x/C:", "/srv/nuvexa/data/x/C:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const FsResult<std::filesystem::path> result = ConfinePath(folder, c.relative);
    ASSERT_TRUE(result) << result.status.message;
    EXPECT_EQ(result.value, std::filesystem::path(c.expected));
  }
  // The folder's own spelling does not matter.
  EXPECT_EQ(ConfinePath("/srv/nuvexa/./data/", "a").value, "/srv/nuvexa/data/a");
}

TEST(WinPath, ConfineRefusesEscapesAndAnchoredPaths) {
  const std::filesystem::path folder = "/srv/nuvexa/data";
  const char* refused[] = {
      "..",
      "../secret",
      "..\\secret",
      "a/../../secret",
      "a\\..\\..\\data\\x",  // steps out and back in: still refused
      "../data/x",
      "/etc/passwd",
      "\\Windows\\win.ini",
      "C:\\Windows\\win.ini",
      "c:relative",
      "\\\\server\\share\\x",
      "//server/share/x",
      "",
  };
  for (const char* relative : refused) {
    SCOPED_TRACE(relative);
    const FsResult<std::filesystem::path> result = ConfinePath(folder, relative);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.status.error, EINVAL);
    EXPECT_FALSE(result.status.message.empty());
    EXPECT_TRUE(result.value.empty());
  }
  const std::string withNul("a\0/../../x", 10);
  EXPECT_FALSE(ConfinePath(folder, withNul));
  EXPECT_FALSE(ConfinePath("relative/folder", "a"));
}

}  // namespace
}  // namespace platform::fs
