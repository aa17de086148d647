#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/environment/QVEnvironment.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "platform/testsupport/Golden.h"

namespace {

using namespace qvenvtest;
using platform::testsupport::ModeOf;

const char* const kSubFolders[] = {"Calibration", "Export", "Scripting", "Content", "3DModel",
                                   "Execute",     "TNC",    "Temp",      "Config"};

// An absolute folder of exactly `length` characters below root, in parts
// short enough for any file system.
std::string FolderOfLength(const fs::path& root, size_t length) {
  std::string folder = root.string();
  while (folder.size() < length) {
    const size_t remaining = length - folder.size();
    if (remaining == 1) {
      folder += 'd';  // a folder name never ends with its '/'
      break;
    }
    folder += '/';
    folder += std::string(std::min<size_t>(remaining - 1, 40), 'd');
  }
  return folder;
}

class FoldersTest : public EnvironmentTest {};

TEST_F(FoldersTest, SetUpDefaultsToTheMachineWideDataFolderNotMarked) {
  const SQVEnvFolders folders = Folders();
  EXPECT_EQ(folders.module, ModuleFolder());
  EXPECT_EQ(folders.baseData, DefaultBaseFolder());
  EXPECT_EQ(folders.baseDataSet, 0);
  EXPECT_EQ(folders.ini, DefaultBaseFolder());
  EXPECT_EQ(folders.iniSet, 0);
  EXPECT_EQ(folders.sharedAppData, Slash(CommonAppData()));
  // Nothing is created at set-up.
  EXPECT_FALSE(fs::exists(CommonAppData() / "Nuvexa"));
}

TEST_F(FoldersTest, SetBaseDataPathCreatesTheNineSubFoldersNeverGroupOrWorldWritable) {
  const mode_t old = ::umask(0);
  const fs::path base = Root() / "data";
  int32_t error = -1;
  const int result = env_.folders.SetBaseDataPath(base.c_str(), &error, 5000);
  ::umask(old);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(Folders().baseData, Slash(base));
  EXPECT_EQ(Folders().baseDataSet, 1);
  EXPECT_EQ(ModeOf(base) & 022, 0u);
  for (const char* name : kSubFolders) {
    ASSERT_TRUE(fs::is_directory(base / name)) << name;
    EXPECT_EQ(ModeOf(base / name) & 022, 0u) << name;
  }
}

TEST_F(FoldersTest, CheckOrCreateDirectoryLeavesAnExistingFolderAsItIs) {
  const fs::path folder = Root() / "shared";
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0777);
  const std::string text = Slash(folder);
  int32_t error = -1;
  EXPECT_EQ(CheckOrCreateDirectory(text.c_str(), text.size(), kQVFolderModeEveryone, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(ModeOf(folder), 0777u);
}

TEST_F(FoldersTest, CheckOrCreateDirectoryRefusals) {
  const fs::path file = Root() / "plain-file";
  WriteBytes(file, "x");
  const std::string underFile = (file / "sub").string();
  struct Case {
    const char* label;
    const char* folder;
    size_t length;
    int32_t error;
  } const cases[] = {
      {"null", nullptr, 4, 5},
      {"length 0", "/tmp", 0, 5},
      {"relative", "relative/folder", 15, 21},
      {"drive letter", "C:\\data", 7, 21},
      {"below a file", underFile.c_str(), underFile.size(), 21},
  };
  for (const Case& c : cases) {
    int32_t error = -1;
    EXPECT_EQ(CheckOrCreateDirectory(c.folder, c.length, kQVFolderModeEveryone, &error), 0) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
  }
  EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(FoldersTest, SetBaseDataPathConvertsBackslashes) {
  std::string folder = (Root() / "win").string();
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  ASSERT_EQ(env_.folders.SetBaseDataPath(folder.c_str(), nullptr, 5000), 1);
  EXPECT_EQ(Folders().baseData, Slash(Root() / "win"));
  EXPECT_TRUE(fs::is_directory(Root() / "win/Config"));
}

TEST_F(FoldersTest, EmptyDataFolderResetsToTheModuleFolderNotMarked) {
  for (const char* folder : {static_cast<const char*>(nullptr), ""}) {
    ASSERT_EQ(env_.folders.SetBaseDataPath((Root() / "first").c_str(), nullptr, 5000), 1);
    int32_t error = -1;
    EXPECT_EQ(env_.folders.SetBaseDataPath(folder, &error, 5000), 1);
    EXPECT_EQ(error, kQVErrNone);
    EXPECT_EQ(Folders().baseData, ModuleFolder());
    EXPECT_EQ(Folders().baseDataSet, 0);
  }
}

TEST_F(FoldersTest, ANamedDataFolderThatCannotBeOneIsRefusedBeforeAnythingIsCreated) {
  const fs::path file = Root() / "plain-file";
  WriteBytes(file, "x");
  const std::string underFile = (file / "data").string();
  const std::string tooLong = FolderOfLength(Root(), 259);
  const std::string noRoomForSubFolders = FolderOfLength(Root(), 250);
  struct Case {
    const char* label;
    std::string folder;
    const char* why;
  } const cases[] = {
      {"a file", file.string(), "it is a file, not a folder"},
      {"below a file", underFile, "it cannot be created: "},
      {"in /proc", "/proc/nuvexa-data", "it cannot be created: "},
      {"259 characters", tooLong, "the path is too long"},
      {"no room for the sub-folders", noRoomForSubFolders, "the path is too long for its sub-folders"},
      {"relative", "data", "it is not an absolute folder"},
      {"drive letter", "D:\\data", "it is not an absolute folder"},
      {"steps up", (Root() / "a/../b").string(), "it steps up with '..'"},
  };
  const std::string first = Slash(Root() / "first");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(env_.folders.SetBaseDataPath(first.c_str(), nullptr, 5000), 1);
    env_.WriteKeptLogMessages();  // forgets them
    int32_t error = -1;
    EXPECT_EQ(env_.folders.SetBaseDataPath(c.folder.c_str(), &error, 5000), -2);
    EXPECT_EQ(error, kQVErrSetData);
    const SQVEnvFolders folders = Folders();
    EXPECT_EQ(folders.baseData, first) << "the folder in force stays";
    EXPECT_EQ(folders.baseDataSet, 1);
    const auto kept = env_.KeptLogMessages();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].noticeCode, 74) << "a notice, whatever the log level";
    EXPECT_NE(kept[0].text.find("\"" + c.folder + "\" is refused: " + c.why), std::string::npos) << kept[0].text;
  }
  // Nothing anywhere else: not in the program's folder, not in place of the
  // refused ones.
  for (const char* name : kSubFolders) EXPECT_FALSE(fs::exists(module_ / name)) << name;
  EXPECT_FALSE(fs::exists(tooLong));
  EXPECT_FALSE(fs::exists(noRoomForSubFolders));
  EXPECT_FALSE(fs::exists(Root() / "b"));
  EXPECT_FALSE(fs::exists("data"));
}

TEST_F(FoldersTest, ADataFolderWithRoomForItsSubFoldersIsTaken) {
  const std::string folder = FolderOfLength(Root(), 259 - 12 - 1);  // "Calibration/" is the longest
  ASSERT_EQ(env_.folders.SetBaseDataPath(folder.c_str(), nullptr, 5000), 1);
  const SQVEnvFolders folders = Folders();
  EXPECT_EQ(folders.baseData, folder + "/");
  EXPECT_EQ(folders.baseDataSet, 1);
  EXPECT_TRUE(fs::is_directory(folder + "/Calibration"));
}

TEST_F(FoldersTest, SetIniPathFallbacks) {
  ASSERT_EQ(env_.folders.SetBaseDataPath((Root() / "data").c_str(), nullptr, 5000), 1);
  // A null folder marks the ini folder as set, to the base data folder.
  int32_t error = -1;
  EXPECT_EQ(env_.folders.SetIniPath(nullptr, &error, 5000), 1);
  EXPECT_EQ(Folders().ini, Slash(Root() / "data"));
  EXPECT_EQ(Folders().iniSet, 1);
  // A relative folder is unusable: the base data folder, marked.
  EXPECT_EQ(env_.folders.SetIniPath("ini", &error, 5000), -2);
  EXPECT_EQ(error, kQVErrSetData);
  EXPECT_EQ(Folders().ini, Slash(Root() / "data"));
  EXPECT_EQ(Folders().iniSet, 1);
  // A folder that cannot be created: the module folder, not marked.
  const fs::path file = Root() / "plain-file";
  WriteBytes(file, "x");
  EXPECT_EQ(env_.folders.SetIniPath((file / "ini").c_str(), &error, 5000), -2);
  EXPECT_EQ(error, kQVErrSetData);
  EXPECT_EQ(Folders().ini, ModuleFolder());
  EXPECT_EQ(Folders().iniSet, 0);
  // A good one, without sub-folders.
  EXPECT_EQ(env_.folders.SetIniPath((Root() / "ini").c_str(), &error, 5000), 1);
  EXPECT_EQ(Folders().ini, Slash(Root() / "ini"));
  EXPECT_EQ(Folders().iniSet, 1);
  EXPECT_FALSE(fs::exists(Root() / "ini/Config"));
}

TEST_F(FoldersTest, IniFolderDefaultsToTheDataFolderInForceOnlyWhenNotSet) {
  std::string folder;
  int32_t error = -1;
  ASSERT_EQ(env_.folders.EnsureDataFolders(&folder, &error), 1);
  EXPECT_EQ(folder, DefaultBaseFolder());
  for (const char* name : kSubFolders) EXPECT_TRUE(fs::is_directory(fs::path(folder) / name)) << name;

  EXPECT_EQ(env_.folders.ApplyDefaultIniPath(folder, &error), 1);
  EXPECT_EQ(Folders().ini, DefaultBaseFolder());
  EXPECT_EQ(Folders().iniSet, 1);
  // Once set, the default does not apply again.
  EXPECT_EQ(env_.folders.ApplyDefaultIniPath((Root() / "elsewhere").string(), &error), 0);
  EXPECT_EQ(Folders().ini, DefaultBaseFolder());

  // An ini folder given before start-up is kept.
  SQVEnvironment other;
  SQVEnvironmentSetup setup;
  setup.moduleFolder = module_;
  ASSERT_EQ(other.Setup(setup), 1);
  ASSERT_EQ(other.folders.SetIniPath((Root() / "given-ini").c_str(), nullptr, 5000), 1);
  EXPECT_EQ(other.folders.ApplyDefaultIniPath(folder, &error), 0);
  SQVEnvFolders otherFolders;
  ASSERT_EQ(other.folders.GetFolders(&otherFolders, 5000), 1);
  EXPECT_EQ(otherFolders.ini, Slash(Root() / "given-ini"));
}

TEST_F(FoldersTest, DataFoldersFallBackToTheModuleFolderWhenTheDataFolderCannotBeCreated) {
  const fs::path file = Root() / "not-a-folder";
  WriteBytes(file, "x");
  ::setenv("NUVEXA_COMMON_APPDATA", (file / "appdata").c_str(), 1);
  SQVEnvironment env;
  SQVEnvironmentSetup setup;
  setup.moduleFolder = module_;
  ASSERT_EQ(env.Setup(setup), 1);

  std::string folder;
  int32_t error = -1;
  ASSERT_EQ(env.folders.EnsureDataFolders(&folder, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(folder, ModuleFolder());
  SQVEnvFolders folders;
  ASSERT_EQ(env.folders.GetFolders(&folders, 5000), 1);
  EXPECT_EQ(folders.baseData, ModuleFolder());
  EXPECT_EQ(folders.baseDataSet, 1);
  for (const char* name : kSubFolders) EXPECT_TRUE(fs::is_directory(module_ / name)) << name;
  const auto kept = env.KeptLogMessages();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].text.find("could not be created"), std::string::npos);
  EXPECT_EQ(kept[0].noticeCode, 74) << "the user learns that the data went elsewhere";
}

TEST_F(FoldersTest, ANamedDataFolderThatCannotBeMadeSureOfIsNotSwappedForTheModuleFolder) {
  const fs::path data = Root() / "data";
  ASSERT_EQ(env_.folders.SetBaseDataPath(data.c_str(), nullptr, 5000), 1);
  // Gone, and a file in its place, by the time start-up makes sure of it.
  fs::remove_all(data);
  WriteBytes(data, "x");
  env_.WriteKeptLogMessages();
  std::string folder = "untouched";
  int32_t error = -1;
  EXPECT_EQ(env_.folders.EnsureDataFolders(&folder, &error), -2);
  EXPECT_EQ(error, kQVErrSetData);
  EXPECT_TRUE(folder.empty());
  EXPECT_EQ(Folders().baseData, Slash(data));
  for (const char* name : kSubFolders) EXPECT_FALSE(fs::exists(module_ / name)) << name;
  const auto kept = env_.KeptLogMessages();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].noticeCode, 74);
  EXPECT_NE(kept[0].text.find(Slash(data)), std::string::npos) << kept[0].text;
}

TEST_F(FoldersTest, DeleteFilesCases) {
  const fs::path folder = Root() / "del";
  struct Case {
    const char* label;
    const char* pattern;
    int result;
    int32_t error;
    bool aTmpLeft;
    bool noteLeft;
    bool plainLeft;
  } const cases[] = {
      {"default pattern", nullptr, 1, 0, false, true, true},
      {"empty pattern", "", 1, 0, false, true, true},
      {"star dot star matches names without a dot", "*.*", 1, 0, false, false, false},
      {"no match", "*.bak", 1, 21, true, true, true},
      {"case-sensitive", "*.TMP", 1, 21, true, true, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder);
    WriteBytes(folder / "a.tmp", "1");
    WriteBytes(folder / "note.txt", "2");
    WriteBytes(folder / "plain", "3");
    fs::create_directories(folder / "dir.tmp");
    int32_t error = -1;
    EXPECT_EQ(DeleteFiles(folder.c_str(), c.pattern, &error), c.result) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
    EXPECT_EQ(fs::exists(folder / "a.tmp"), c.aTmpLeft) << c.label;
    EXPECT_EQ(fs::exists(folder / "note.txt"), c.noteLeft) << c.label;
    EXPECT_EQ(fs::exists(folder / "plain"), c.plainLeft) << c.label;
    EXPECT_TRUE(fs::is_directory(folder / "dir.tmp")) << c.label;
  }
}

TEST_F(FoldersTest, DeleteFilesWithNothingToDeleteGivesOneWithError21) {
  const fs::path folder = Root() / "empty";
  fs::create_directories(folder);
  int32_t error = -1;
  EXPECT_EQ(DeleteFiles(folder.c_str(), "*.tmp", &error), 1);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(DeleteFiles((Root() / "missing").c_str(), "*.tmp", &error), 1);
  EXPECT_EQ(error, kQVErrObjectNotFound);
}

TEST_F(FoldersTest, DeleteFilesRefusesLongAndRelativeParts) {
  const std::string longPattern(260, 'x');
  int32_t error = -1;
  EXPECT_EQ(DeleteFiles(Root().c_str(), longPattern.c_str(), &error), 0);
  EXPECT_EQ(error, kQVErrSetData);
  EXPECT_EQ(DeleteFiles("relative", "*.tmp", &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
}

TEST_F(FoldersTest, DeleteFilesReportsAFailedDeletion) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes from a read-only folder";
  const fs::path folder = Root() / "locked";
  WriteBytes(folder / "a.tmp", "1");
  ::chmod(folder.c_str(), 0555);
  int32_t error = -1;
  EXPECT_EQ(DeleteFiles(folder.c_str(), "*.tmp", &error), 0);
  EXPECT_EQ(error, kQVErrFileNotDestroyed);
  ::chmod(folder.c_str(), 0755);
}

TEST_F(FoldersTest, DeleteTempFilesEmptiesTheTempSubFolderOnly) {
  std::string folder;
  ASSERT_EQ(env_.folders.EnsureDataFolders(&folder, nullptr), 1);
  WriteBytes(fs::path(folder) / "Temp/x.bin", "1");
  WriteBytes(fs::path(folder) / "Temp/y", "2");
  WriteBytes(fs::path(folder) / "Config/keep.bin", "3");
  int32_t error = -1;
  EXPECT_EQ(env_.folders.DeleteTempFiles("*.*", &error, 5000), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_TRUE(fs::is_empty(fs::path(folder) / "Temp"));
  EXPECT_TRUE(fs::exists(fs::path(folder) / "Config/keep.bin"));
  EXPECT_EQ(env_.folders.DeleteTempFiles("*.*", &error, 5000), 1);
  EXPECT_EQ(error, kQVErrObjectNotFound);
}

class StartScriptTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    ASSERT_EQ(env_.folders.EnsureDataFolders(&folder_, nullptr), 1);
  }
  fs::path Script(const char* name) const { return fs::path(folder_) / "Scripting" / name; }
  std::string folder_;
};

TEST_F(StartScriptTest, ThreePresentersGiveTheGoldenScript) {
  ASSERT_EQ(env_.identity.SetPresenterCount(3, nullptr, 5000), 1);
  int32_t error = -1;
  ASSERT_EQ(env_.folders.CheckOrCreateStdStartScript("StdStart.qvs", &error, 5000), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_TRUE(platform::testsupport::MatchesGolden(
      ReadBytes(Script("StdStart.qvs")),
      platform::testsupport::SourcePath("core/environment/tests/data/StdStartScript3.qvs")));
}

TEST_F(StartScriptTest, AnExistingScriptIsNeverRewritten) {
  WriteBytes(Script("Mine.qvs"), "hand-made");
  ASSERT_EQ(env_.identity.SetPresenterCount(5, nullptr, 5000), 1);
  int32_t error = -1;
  EXPECT_EQ(env_.folders.CheckOrCreateStdStartScript("Mine.qvs", &error, 5000), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(ReadBytes(Script("Mine.qvs")), "hand-made");
}

TEST_F(StartScriptTest, PresenterCountIsLimited) {
  struct Case {
    int32_t presenters;
    int channels;
  } const cases[] = {{0, 1}, {1, 1}, {7, 7}, {32, 32}, {33, 32}, {998, 32}, {999, 32}, {-1, 32}};
  const std::regex create("<task action=\"create\" name=\"RP(\\d+)\"");
  for (const Case& c : cases) {
    ASSERT_EQ(env_.identity.SetPresenterCount(c.presenters, nullptr, 5000), 1);
    const std::string name = "S" + std::to_string(c.presenters) + ".qvs";
    ASSERT_EQ(env_.folders.CheckOrCreateStdStartScript(name, nullptr, 5000), 1) << c.presenters;
    const std::string text = ReadBytes(Script(name.c_str()));
    int count = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), create); it != std::sregex_iterator();
         ++it) {
      ++count;
      EXPECT_EQ(std::stoi((*it)[1]), count);
    }
    EXPECT_EQ(count, c.channels) << c.presenters;
  }
}

TEST_F(StartScriptTest, Refusals) {
  int32_t error = -1;
  EXPECT_EQ(env_.folders.CheckOrCreateStdStartScript("", &error, 5000), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(env_.folders.CheckOrCreateStdStartScript("../escape.qvs", &error, 5000), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(env_.folders.CheckOrCreateStdStartScript("/tmp/abs.qvs", &error, 5000), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_FALSE(fs::exists(fs::path(folder_) / "escape.qvs"));

  const std::string longName(300, 'n');
  EXPECT_EQ(env_.folders.CheckOrCreateStdStartScript(longName, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrCreateResource);

  fs::remove_all(fs::path(folder_) / "Scripting");
  EXPECT_EQ(env_.folders.CheckOrCreateStdStartScript("a.qvs", &error, 5000), -2);
  EXPECT_EQ(error, kQVErrSaveToFile);

  SQVEnvironment notReady;
  EXPECT_EQ(notReady.folders.CheckOrCreateStdStartScript("a.qvs", &error, 5000), -2);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
}

}  // namespace
