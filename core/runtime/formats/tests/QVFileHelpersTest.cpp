#include "core/runtime/formats/QVFileHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/Utf.h"

namespace {

using platform::testsupport::TempFolderTest;
using platform::testsupport::WriteBytes;

std::u16string TextOf(const CQVArrayT<char16_t>& text) {
  return text.buffer == nullptr ? std::u16string() : std::u16string(text.buffer, text.count);
}

// ---------------------------------------------------------------------------
// Extension classes

TEST(QVFileHelpers, ClassifiesExtensionsByTable) {
  struct Case {
    const char* extension;
    int32_t category;
    int32_t type;
  };
  const Case cases[] = {
      {"txt", 3, 0},    {"QVS", 3, 1},   {"qve", 3, 2},  {"QvX", 3, 3},   {"cmd", 3, 5},    {"VWF", 3, 6},
      {"xml", 3, 7},    {"cct", 3, 8},   {"x", 3, 9},    {"sgc", 3, 10},  {"mpcdi", 3, 11}, {"dct", 3, 12},
      {"dbf", 3, 13},   {"pbf", 3, 14},  {"ppt", 3, 15}, {"pptx", 3, 15}, {"exr", 1, 4},    {"PFM", 1, 4},
      {"avi", 2, 0},    {"wmv", 2, 1},   {"mpg", 2, 2},  {"mpeg", 2, 2},  {"mp4", 2, 2},    {"mov", 2, 3},
      {"mkv", 2, 4},    {"mrd", 4, 3},   {"png", 2, 5},  {"divx", 2, 5},  {"XVID", 2, 5},   {"", 2, 5},
      {"abcdef", 2, 5}, {"mpeg4", 2, 5},
  };
  for (const Case& c : cases) {
    int32_t category = -9, type = -9;
    EXPECT_TRUE(QVClassifyFileExtension(&category, &type, c.extension)) << c.extension;
    EXPECT_EQ(category, c.category) << c.extension;
    EXPECT_EQ(type, c.type) << c.extension;
  }
  int32_t category = 0, type = 0;
  EXPECT_FALSE(QVClassifyFileExtension(&category, &type, nullptr));
  EXPECT_EQ(category, 7);
}

TEST(QVFileHelpers, RecognisesCoreDataAndMediaFiles) {
  EXPECT_TRUE(QVIsCoreDataFileW(u"/a/run.qvs"));
  EXPECT_TRUE(QVIsCoreDataFileW(u"notes.TXT"));
  EXPECT_FALSE(QVIsCoreDataFileW(u"start.cmd"));  // type 5
  EXPECT_FALSE(QVIsCoreDataFileW(u"clip.mp4"));
  EXPECT_TRUE(QVIsMediaFileW(u"clip.mp4"));
  EXPECT_TRUE(QVIsMediaFileW(u"map.exr"));
  EXPECT_TRUE(QVIsMediaFileW(u"picture.png"));  // the catch-all the players try
  EXPECT_FALSE(QVIsMediaFileW(u"model.mrd"));
  EXPECT_FALSE(QVIsMediaFileW(u"no_extension"));
  EXPECT_FALSE(QVIsMediaFileW(nullptr));
}

// ---------------------------------------------------------------------------
// Path records

TEST(QVFileHelpers, ParsesFilePathsIntoRecords) {
  struct Case {
    const char* path;
    bool ok;
    int32_t category;
    int32_t type;
    int32_t nameOffset;
    int32_t extOffset;
  };
  const Case cases[] = {
      {"/data/show.qvs", true, 3, 1, 6, 10},
      {"clip.mkv", true, 2, 4, 0, 4},
      {"/a.b/c.d/pic.tar.exr", true, 1, 4, 9, 16},
      {"/data/", false, 7, -1, 0, 0},         // no name
      {"/data/.hidden", false, 7, -1, 0, 0},  // name starts with a dot
      {"/data/README", false, 7, -1, 0, 0},   // no dot
      {"/data/file.", false, 7, -1, 0, 0},    // ends with its dot
      {"", false, 7, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SQVFilePathInfo info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(QVInitFilePathInfo(&info, c.path, false), c.ok) << c.path;
    EXPECT_EQ(info.category, c.category) << c.path;
    EXPECT_EQ(info.type, c.type) << c.path;
    EXPECT_EQ(info.nameOffset, c.nameOffset) << c.path;
    EXPECT_EQ(info.extOffset, c.extOffset) << c.path;
    EXPECT_EQ(info.index, -1) << c.path;
    EXPECT_EQ(info.ownerData[0], 0) << c.path;
  }
  SQVFilePathInfo info;
  ASSERT_TRUE(QVInitFilePathInfo(&info, "/x/y.png", true));
  EXPECT_EQ(info.category, 3);  // classification skipped
  EXPECT_EQ(info.type, -1);
  const std::string tooLong(kQVMaxPath, 'a');
  EXPECT_FALSE(QVInitFilePathInfo(&info, tooLong.c_str(), false));
}

TEST(QVFileHelpers, FileEntryIsClearedWholeOnAnyFailure) {
  SQVFileEntry entry;
  std::memset(&entry, 0x5A, sizeof entry);
  ASSERT_TRUE(QVInitFileEntry(&entry, "/out/projector1.vwf", u"Projector 1", "P1", false));
  EXPECT_EQ(entry.info.category, 3);
  EXPECT_EQ(entry.info.type, 6);
  EXPECT_EQ(std::u16string(entry.wideName), u"Projector 1");
  EXPECT_STREQ(entry.name, "P1");
  EXPECT_EQ(entry.callerArea[519], 0);

  const std::u16string longWide(300, u'w');
  ASSERT_TRUE(QVInitFileEntry(&entry, "/out/a.txt", longWide.c_str(), nullptr, false));
  EXPECT_EQ(std::u16string(entry.wideName).size(), 127u);
  EXPECT_EQ(entry.name[0], '\0');

  std::memset(&entry, 0x5A, sizeof entry);
  EXPECT_FALSE(QVInitFileEntry(&entry, "/out/README", u"x", "x", false));
  EXPECT_EQ(entry.info.type, -1);
  EXPECT_EQ(entry.info.index, -1);
  EXPECT_EQ(entry.wideName[0], u'\0');
  EXPECT_EQ(entry.callerArea[100], 0);
  EXPECT_FALSE(QVInitFileEntry(&entry, "/out/a.txt", u"", "x", false));
}

// ---------------------------------------------------------------------------
// Paths

TEST(QVFileHelpers, AbsolutePathsStartWithSlash) {
  struct Case {
    const char* path;
    bool absolute;
  };
  // Windows forms are relative here: they must be converted where they are read.
  const Case cases[] = {{"/x", true},   {"//server/share", true}, {"/", true},    {"x", false},
                        {"./x", false}, {"C:\\x", false},         {"C:x", false}, {"\\x", false},
                        {"", false},    {"ab:c", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(QVIsAbsolutePath(c.path), c.absolute) << c.path;
    const std::u16string wide(c.path, c.path + std::strlen(c.path));
    EXPECT_EQ(QVIsAbsolutePathW(wide.c_str()), c.absolute) << c.path;
  }
  EXPECT_FALSE(QVIsAbsolutePath(nullptr));
  EXPECT_FALSE(QVIsAbsolutePathW(nullptr));
}

TEST(QVFileHelpers, FileNamePartFollowsLastSlash) {
  const char* path = "/a/b/c.txt";
  EXPECT_EQ(QVGetFileNamePart(path), path + 5);
  const char* bare = "c:name.txt";  // a colon is an ordinary character
  EXPECT_EQ(QVGetFileNamePart(bare), bare);
  const char* folder = "/a/b/";
  EXPECT_STREQ(QVGetFileNamePart(folder), "");
  EXPECT_EQ(QVGetFileNamePart(nullptr), nullptr);
  const char16_t* wide = u"/a/w.txt";
  EXPECT_EQ(QVGetFileNamePartW(wide), wide + 3);
}

class QVExpandPathTest : public TempFolderTest {};

TEST_F(QVExpandPathTest, ExpandsPlaceholdersAndJoinsToBase) {
  const std::string docs = Documents().string();
  struct Case {
    const char* source;
    const char* base;
    bool trailing;
    bool ok;
    std::string expected;
  };
  const Case cases[] = {
      {"$USERDOC$\\Projects", nullptr, true, true, docs + "/Projects/"},
      {"$userdoc$/Projects/", nullptr, false, true, docs + "/Projects"},
      {"$foo$x", "/b", false, true, "/b/x"},
      {"$foo$x", "/b/", true, true, "/b/x/"},
      {"", "/b/", false, true, "/b"},
      {"", "/b", true, true, "/b/"},
      {"sub\\dir", "/base", false, true, "/base/sub/dir"},
      {"/abs/path/", "/ignored", false, true, "/abs/path"},
      {"/", nullptr, false, true, "/"},
      {"rel$x", "/b", false, true, "/b/rel"},  // a lone '$' ends the text
      {"rel", nullptr, false, false, ""},      // no base
      {"rel", "relative/base", false, false, ""},
      {"C:\\Data", "/b", false, false, ""},  // another machine's drive
      {"\\\\server\\share", "/b", false, false, ""},
  };
  for (const Case& c : cases) {
    char out[kQVMaxPath];
    EXPECT_EQ(QVExpandPath(out, sizeof out, c.source, c.base, c.trailing), c.ok) << c.source;
    if (c.ok) {
      EXPECT_EQ(std::string(out), c.expected) << c.source;
    }
  }
}

TEST_F(QVExpandPathTest, RefusesResultsThatDoNotFit) {
  char out[8];
  EXPECT_TRUE(QVExpandPath(out, sizeof out, "x", "/base", false));
  EXPECT_STREQ(out, "/base/x");
  EXPECT_FALSE(QVExpandPath(out, sizeof out, "x", "/base", true));  // "/base/x/" needs 9
  EXPECT_FALSE(QVExpandPath(out, sizeof out, "/long/absolute", nullptr, false));
  EXPECT_FALSE(QVExpandPath(out, 0, "x", "/b", false));
  EXPECT_FALSE(QVExpandPath(out, sizeof out, nullptr, "/b", false));
}

TEST(QVFileHelpers, MakesRelativeFoldersAbsolute) {
  char folder[kQVMaxPath] = "shows";
  ASSERT_TRUE(QVMakeAbsoluteFolder(folder, "/data"));
  EXPECT_STREQ(folder, "/data/shows/");
  ASSERT_TRUE(QVMakeAbsoluteFolder(folder, "/other"));  // absolute now: unchanged
  EXPECT_STREQ(folder, "/data/shows/");
  char relative[kQVMaxPath] = "x";
  EXPECT_FALSE(QVMakeAbsoluteFolder(relative, ""));
  EXPECT_FALSE(QVMakeAbsoluteFolder(relative, nullptr));
  const std::string longBase = "/" + std::string(kQVMaxPath - 3, 'b');
  EXPECT_FALSE(QVMakeAbsoluteFolder(relative, longBase.c_str()));
  EXPECT_STREQ(relative, "x");

  char16_t wide[kQVMaxPath] = u"a/b";
  ASSERT_TRUE(QVMakeAbsoluteFolderW(wide, u"/root/"));
  EXPECT_EQ(std::u16string(wide), u"/root/a/b/");
}

TEST(QVFileHelpers, PathsMatchEqualOrRelativeToBase) {
  struct Case {
    const char* a;
    const char* b;
    const char* base;
    bool match;
  };
  const Case cases[] = {
      {"/d/x.txt", "/d/x.txt", "/d/", true},
      {"/d/sub/x.txt", "sub/x.txt", "/d/", true},
      {"sub/x.txt", "/d/sub/x.txt", "/d/", true},
      {"/d/sub/x.txt", "sub/x.txt", "/d", true},  // base without trailing '/'
      {"/e/sub/x.txt", "sub/x.txt", "/d/", false},
      {"/d/sub/x.txt", "sub/y.txt", "/d/", false},
      {"/d/x.txt", "/d/y.txt", "/d/", false},  // both absolute, different
      {"a", "b", "/d/", false},                // both relative
      {"/d/X.txt", "x.txt", "/d/", false},     // case-sensitive
      {"", "", "/d/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(QVPathsMatch(c.a, c.b, c.base), c.match) << c.a << " / " << c.b;
  EXPECT_FALSE(QVPathsMatch(nullptr, "x", "/d/"));
}

TEST(QVFileHelpers, SetsFileExtensionFromLastDot) {
  struct Case {
    const char* path;
    const char* extension;
    bool ok;
    const char* expected;
  };
  const Case cases[] = {
      {"/d/show.xml", ".qvs", true, "/d/show.qvs"},
      {"/d/show.xml", "name.tar.qvs", true, "/d/show.qvs"},  // from the last dot on
      {"/d/show", ".qvs", true, "/d/show.qvs"},
      {"/d/show.qvs", ".qvs", true, "/d/show.qvs"},
      {"/d/show.QVS", ".qvs", true, "/d/show.qvs"},  // names are case-sensitive
      {"/d.v1/show", ".qvs", true, "/d.qvs"},        // the last dot of the whole path
      {"/d/show.xml", "qvs", false, "/d/show.xml"},  // no dot
  };
  for (const Case& c : cases) {
    char path[kQVMaxPath];
    std::strcpy(path, c.path);
    EXPECT_EQ(QVSetFileExtension(path, c.extension), c.ok) << c.path;
    EXPECT_STREQ(path, c.expected) << c.path;
  }
  char full[kQVMaxPath];
  std::memset(full, 'a', sizeof full);
  full[kQVMaxPath - 2] = '\0';
  EXPECT_FALSE(QVSetFileExtension(full, ".x"));

  char16_t wide[kQVMaxPath] = u"/d/a.txt";
  ASSERT_TRUE(QVSetFileExtensionW(wide, u".xml"));
  EXPECT_EQ(std::u16string(wide), u"/d/a.xml");
}

TEST(QVFileHelpers, SanitizesReservedNameCharacters) {
  char name[] = "a\"b&c*d/e:f<g>h?i\\j|k";
  EXPECT_TRUE(QVSanitizeFileName(name));
  EXPECT_STREQ(name, "a_b_c_d_e_f_g_h_i_j_k");
  char clean[] = "plain name.txt";
  EXPECT_FALSE(QVSanitizeFileName(clean));
  char empty[] = "";
  EXPECT_FALSE(QVSanitizeFileName(empty));
  EXPECT_FALSE(QVSanitizeFileName(nullptr));
  char16_t wide[] = u"Proj\u00e9ctor: 1/2";
  EXPECT_TRUE(QVSanitizeFileNameW(wide));
  EXPECT_EQ(std::u16string(wide), u"Proj\u00e9ctor_ 1_2");
}

TEST(QVFileHelpers, WideToStdStringRefusesUnpairedSurrogates) {
  EXPECT_EQ(WideToStdString(u"Caf\u00e9 \U0001F600"), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
  const char16_t unpaired[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(WideToStdString(unpaired), "");
  const char16_t lowAlone[] = {0xDC00, 0};
  EXPECT_EQ(WideToStdString(lowAlone), "");
  EXPECT_EQ(WideToStdString(nullptr), "");
}

// ---------------------------------------------------------------------------
// Folders

class QVFolderTest : public TempFolderTest {};

TEST_F(QVFolderTest, DirectoryExistsChecksFolderAndAccess) {
  const std::string folder = (Root() / "dir").string();
  std::filesystem::create_directory(folder);
  WriteBytes(Root() / "file.txt", "x");
  EXPECT_TRUE(QVDirectoryExists(folder.c_str(), kQVAccessExists));
  EXPECT_TRUE(QVDirectoryExists((folder + "/").c_str(), kQVAccessReadWrite));
  EXPECT_TRUE(QVDirectoryExists("/", kQVAccessExists));
  EXPECT_FALSE(QVDirectoryExists((Root() / "file.txt").c_str(), kQVAccessExists));
  EXPECT_FALSE(QVDirectoryExists((Root() / "missing").c_str(), kQVAccessExists));
  EXPECT_FALSE(QVDirectoryExists(folder.c_str(), 7));
  EXPECT_FALSE(QVDirectoryExists("", kQVAccessExists));
  if (::geteuid() != 0) {
    ::chmod(folder.c_str(), 0500);
    EXPECT_TRUE(QVDirectoryExists(folder.c_str(), kQVAccessRead));
    EXPECT_FALSE(QVDirectoryExists(folder.c_str(), kQVAccessWrite));
    ::chmod(folder.c_str(), 0700);
  }
}

TEST_F(QVFolderTest, CreatesEveryLevelWithoutWorldWriteAccess) {
  const std::string deep = (Root() / "a" / "b" / "c").string() + "/";
  const mode_t old = ::umask(0);
  const bool created = QVCreateDirectoryTree(deep.c_str(), 0777);
  ::umask(old);
  ASSERT_TRUE(created);
  for (const auto& level : {Root() / "a", Root() / "a/b", Root() / "a/b/c"}) {
    struct stat st {};
    ASSERT_EQ(::stat(level.c_str(), &st), 0) << level;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0022, 0u) << level;  // never group- or world-writable
  }
  EXPECT_TRUE(QVCreateDirectoryTree(deep.c_str()));  // already there
}

TEST_F(QVFolderTest, RefusesMalformedOrBlockedTrees) {
  WriteBytes(Root() / "file", "x");
  EXPECT_FALSE(QVCreateDirectoryTree("relative/path"));
  EXPECT_FALSE(QVCreateDirectoryTree((Root().string() + "/x//y").c_str()));
  EXPECT_FALSE(QVCreateDirectoryTree((Root() / "file" / "sub").c_str()));
  EXPECT_FALSE(QVCreateDirectoryTree(nullptr));
  EXPECT_FALSE(std::filesystem::exists(Root() / "x"));
}

TEST_F(QVFolderTest, FindsFilesByWildcardPattern) {
  const auto dir = Root() / "list";
  std::filesystem::create_directory(dir);
  for (const char* name : {"a.xml", "b.XML", "c.txt", "ab.xml.bak", "noext"}) WriteBytes(dir / name, "1234");
  std::filesystem::create_directory(dir / "sub.xml");

  struct Case {
    const char* mask;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.xml", {"a.xml", "sub.xml"}},
      {"?.xml", {"a.xml"}},
      {"a*", {"a.xml", "ab.xml.bak"}},
      {"*.*", {".", "..", "a.xml", "ab.xml.bak", "b.XML", "c.txt", "noext", "sub.xml"}},
      {"*", {".", "..", "a.xml", "ab.xml.bak", "b.XML", "c.txt", "noext", "sub.xml"}},
      {"c.txt", {"c.txt"}},
      {"*.none", {}},
      {"missing.txt", {}},
  };
  for (const Case& c : cases) {
    CQVArrayT<platform::WIN32_FIND_DATAA> found;
    const std::string pattern = (dir / c.mask).string();
    EXPECT_EQ(QVFindFiles(found, pattern.c_str()), !c.names.empty()) << c.mask;
    std::vector<std::string> names;
    for (const auto& entry : found) names.emplace_back(entry.cFileName);
    EXPECT_EQ(names, c.names) << c.mask;
  }

  CQVArrayT<platform::WIN32_FIND_DATAA> found;
  ASSERT_TRUE(QVFindFiles(found, (dir / "*.xml").c_str()));
  ASSERT_EQ(found.count, 2u);
  EXPECT_EQ(found[0].nFileSizeLow, 4u);
  EXPECT_EQ(found[0].dwFileAttributes & kQVFileAttributeDirectory, 0u);
  EXPECT_NE(found[1].dwFileAttributes & kQVFileAttributeDirectory, 0u);
  EXPECT_NE(found[0].ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_FALSE(QVFindFiles(found, ""));
  EXPECT_EQ(found.count, 0u);
  EXPECT_FALSE(QVFindFiles(found, (dir / "nofolder" / "*").c_str()));
}

TEST_F(QVFolderTest, FindsWideNames) {
  WriteBytes(Root() / "Caf\xC3\xA9.txt", "x");
  CQVArrayT<platform::WIN32_FIND_DATAW> found;
  const std::u16string pattern = platform::text::Utf8ToUtf16((Root() / "*.txt").string());
  ASSERT_TRUE(QVFindFilesW(found, pattern.c_str()));
  ASSERT_EQ(found.count, 1u);
  EXPECT_EQ(std::u16string(found[0].cFileName), u"Caf\u00e9.txt");
}

// ---------------------------------------------------------------------------
// Files

TEST_F(QVFolderTest, FileSizeOnlyForNonEmptyRegularFiles) {
  WriteBytes(Root() / "five", "12345");
  WriteBytes(Root() / "empty", "");
  uint64_t size = 99;
  EXPECT_TRUE(QVGetFileSize(&size, (Root() / "five").c_str()));
  EXPECT_EQ(size, 5u);
  EXPECT_FALSE(QVGetFileSize(&size, (Root() / "empty").c_str()));
  EXPECT_EQ(size, 0u);
  size = 99;
  EXPECT_FALSE(QVGetFileSize(&size, Root().c_str()));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(QVGetFileSize(&size, (Root() / "missing").c_str()));
}

TEST_F(QVFolderTest, LoadsNarrowTextFilesAsWideText) {
  WriteBytes(Root() / "t.txt", "Line 1\r\nCaf\xC3\xA9\n\xFF");
  CQVArrayT<char16_t> text;
  ASSERT_TRUE(QVLoadTextFileWide(text, (Root() / "t.txt").c_str()));
  EXPECT_EQ(TextOf(text), u"Line 1\r\nCaf\u00e9\n\uFFFD");
  EXPECT_EQ(text.buffer[text.count], u'\0');

  WriteBytes(Root() / "empty.txt", "");
  ASSERT_TRUE(QVLoadTextFileWide(text, (Root() / "empty.txt").c_str()));
  EXPECT_EQ(text.count, 0u);
  EXPECT_EQ(text.buffer[0], u'\0');

  EXPECT_FALSE(QVLoadTextFileWide(text, (Root() / "missing.txt").c_str()));
  EXPECT_EQ(text.count, 0u);
  EXPECT_FALSE(QVLoadTextFileWide(text, (Root() / "t.txt").c_str(), 4));  // above the limit
}

TEST_F(QVFolderTest, LoadsUtf16TextFilesDroppingAnOddByte) {
  WriteBytes(Root() / "w.txt", std::string("A\0\xE9\0", 4) + "!");
  const std::u16string path = platform::text::Utf8ToUtf16((Root() / "w.txt").string());
  CQVArrayT<char16_t> text;
  ASSERT_TRUE(QVLoadTextFileW(text, path.c_str(), 0));
  EXPECT_EQ(TextOf(text), u"A\u00e9");
  ASSERT_TRUE(QVLoadTextFileW(text, path.c_str(), 1));  // the same bytes taken as narrow text
  EXPECT_EQ(text.count, 5u);
}

std::string BytesOf(const CQVArrayT<uint8_t>& bytes) {
  return bytes.count == 0 ? std::string()
                          : std::string(reinterpret_cast<const char*>(bytes.buffer), bytes.count);
}

TEST_F(QVFolderTest, ReadsWholeFilesIntoByteArrays) {
  // Larger than one read chunk, with bytes of every value.
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  WriteBytes(Root() / "big.bin", big);
  WriteBytes(Root() / "small.bin", std::string("ab\0c", 4));
  CQVArrayT<uint8_t> bytes;
  ASSERT_EQ(QVReadFileToBuffer(bytes, (Root() / "big.bin").c_str(), 1), 1);
  EXPECT_EQ(BytesOf(bytes), big);

  // Appends without the flag, replaces with it.
  ASSERT_EQ(QVReadFileToBuffer(bytes, (Root() / "small.bin").c_str(), 0), 1);
  EXPECT_EQ(BytesOf(bytes), big + std::string("ab\0c", 4));
  ASSERT_EQ(QVReadFileToBuffer(bytes, (Root() / "small.bin").c_str(), 1), 1);
  EXPECT_EQ(BytesOf(bytes), std::string("ab\0c", 4));

  // A file whose size the file system does not know is read to its end.
  CQVArrayT<uint8_t> status;
  ASSERT_EQ(QVReadFileToBuffer(status, "/proc/self/status", 1), 1);
  EXPECT_EQ(BytesOf(status).rfind("Name:", 0), 0u);
}

TEST_F(QVFolderTest, FailedFileReadLeavesTheArrayAsItWas) {
  WriteBytes(Root() / "ten.bin", "0123456789");
  CQVArrayT<uint8_t> bytes;
  ASSERT_EQ(QVReadFileToBuffer(bytes, (Root() / "ten.bin").c_str(), 1), 1);
  struct Case {
    const char* what;
    std::string path;
    uint64_t limit;
  } cases[] = {
      {"missing file", (Root() / "missing").string(), kQVMaxTextFileBytes},
      {"folder", Root().string(), kQVMaxTextFileBytes},
      {"above the limit", (Root() / "ten.bin").string(), 9},
      {"empty path", "", kQVMaxTextFileBytes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVReadFileToBuffer(bytes, c.path.c_str(), 0, c.limit), 0) << c.what;
    EXPECT_EQ(BytesOf(bytes), "0123456789") << c.what;
  }
  EXPECT_EQ(QVReadFileToBuffer(bytes, (Root() / "ten.bin").c_str(), 0, 10), 1)
      << "a file of exactly the limit";
  EXPECT_EQ(QVReadFileToBuffer(bytes, nullptr, 0), 0);
  // With the flag the array was emptied first, and stays so.
  EXPECT_EQ(QVReadFileToBuffer(bytes, (Root() / "missing").c_str(), 1), 0);
  EXPECT_EQ(bytes.count, 0u);
}

TEST_F(QVFolderTest, ReadsTheRestOfAnOpenFileAsUtf16) {
  WriteBytes(Root() / "r.bin", std::string("HEADx\0y\0", 8));
  std::FILE* file = std::fopen((Root() / "r.bin").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fseek(file, 4, SEEK_SET), 0);
  CQVArrayT<char16_t> text;
  EXPECT_TRUE(QVReadRemainingTextW(text, file));
  EXPECT_EQ(TextOf(text), u"xy");
  ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  EXPECT_FALSE(QVReadRemainingTextW(text, file, 6));  // 8 bytes left, limit 6
  std::fclose(file);
  EXPECT_FALSE(QVReadRemainingTextW(text, nullptr));
}

}  // namespace
