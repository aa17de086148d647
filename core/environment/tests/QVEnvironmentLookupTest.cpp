#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/environment/QVEnvironment.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "platform/text/Utf.h"

namespace {

using namespace qvenvtest;

class LookupTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    base_ = Root() / "data";
    ini_ = Root() / "ini";
    ASSERT_EQ(env_.folders.SetBaseDataPath(base_.c_str(), nullptr, 5000), 1);
    ASSERT_EQ(env_.folders.SetIniPath(ini_.c_str(), nullptr, 5000), 1);
  }

  // FindFile as its callers use it: under the shared lock.
  int Find(std::string* result, std::string_view name, int32_t mode, std::string_view extension,
           int32_t* error) {
    EXPECT_EQ(env_.Lock().Lock(0, 5000), 1);
    const int r = env_.folders.FindFile(result, name, mode, extension, error);
    env_.Lock().Unlock();
    return r;
  }
  int FindTrusted(std::string* result, std::string_view name, int32_t* error) {
    EXPECT_EQ(env_.Lock().Lock(0, 5000), 1);
    const int r = env_.folders.FindTrustedFile(result, name, kQVFindRead, error);
    env_.Lock().Unlock();
    return r;
  }

  fs::path base_;
  fs::path ini_;
};

TEST_F(LookupTest, RelativeNamesFollowTheSearchOrderAndSkipTemp) {
  const std::string base = Slash(base_);
  const std::string module = ModuleFolder();
  // Every candidate, in the order the look-up tries them.
  const std::vector<std::string> candidates = {
      base + "probe.ini",
      base + "Calibration/probe.ini",
      base + "Export/probe.ini",
      base + "Scripting/probe.ini",
      base + "Content/probe.ini",
      base + "3DModel/probe.ini",
      base + "Execute/probe.ini",
      base + "TNC/probe.ini",
      base + "Config/probe.ini",
      Slash(ini_) + "probe.ini",
      module + "probe.ini",
      module + "../probe.ini",
      Slash(CommonAppData()) + "Vendor/probe.ini",
  };
  for (const std::string& candidate : candidates) WriteBytes(candidate, "x");
  WriteBytes(base + "Temp/probe.ini", "never found");

  for (const std::string& expected : candidates) {
    std::string found;
    int32_t error = -1;
    ASSERT_EQ(Find(&found, "probe.ini", kQVFindRead, "Vendor", &error), 1) << expected;
    EXPECT_EQ(found, expected);
    EXPECT_EQ(error, kQVErrNone);
    fs::remove(expected);
  }
  std::string found = "unchanged";
  int32_t error = -1;
  EXPECT_EQ(Find(&found, "probe.ini", kQVFindRead, "Vendor", &error), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(found, "unchanged");
}

TEST_F(LookupTest, EmptyNameFindsTheFirstExistingFolder) {
  std::string found;
  ASSERT_EQ(Find(&found, "", kQVFindExists, "", nullptr), 1);
  EXPECT_EQ(found, base_.string());
}

TEST_F(LookupTest, NamesWithBackslashesAreConverted) {
  WriteBytes(base_ / "Config/sub/file.xml", "x");
  std::string found;
  ASSERT_EQ(Find(&found, "sub\\file.xml", kQVFindRead, "", nullptr), 1);
  EXPECT_EQ(found, Slash(base_) + "Config/sub/file.xml");
}

TEST_F(LookupTest, LookUpIsCaseSensitive) {
  WriteBytes(base_ / "Probe.ini", "x");
  std::string found;
  int32_t error = -1;
  EXPECT_EQ(Find(&found, "probe.ini", kQVFindRead, "", &error), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);
}

TEST_F(LookupTest, AnchoredNames) {
  const fs::path absolute = Root() / "elsewhere/abs.ini";
  WriteBytes(absolute, "x");
  WriteBytes(base_ / "abs.ini", "x");
  struct Case {
    std::string name;
    int result;
    std::string found;
  } const cases[] = {
      {absolute.string(), 1, absolute.string()},
      {(Root() / "elsewhere/none.ini").string(), 0, ""},
      // Drive letters and servers name places on other machines; no other
      // candidate is tried for them.
      {"C:\\abs.ini", 0, ""},
      {"C:abs.ini", 0, ""},
      {"\\\\server\\share\\abs.ini", 0, ""},
  };
  for (const Case& c : cases) {
    std::string found;
    int32_t error = -1;
    EXPECT_EQ(Find(&found, c.name, kQVFindRead, "", &error), c.result) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(error, c.result == 1 ? 0 : 21) << c.name;
  }
}

TEST_F(LookupTest, WriteAccessNeedsAnExistingFile) {
  std::string found;
  EXPECT_EQ(Find(&found, "new.ini", kQVFindWrite, "", nullptr), 0);
  WriteBytes(ini_ / "new.ini", "x");
  ASSERT_EQ(Find(&found, "new.ini", kQVFindWrite, "", nullptr), 1);
  EXPECT_EQ(found, Slash(ini_) + "new.ini");
}

TEST_F(LookupTest, FindFileWGivesWideText) {
  WriteBytes(base_ / "Content/vidéo.mp4", "x");
  std::u16string found;
  ASSERT_EQ(env_.folders.FindFileW(&found, u"vidéo.mp4", kQVFindRead, u"", nullptr), 1);
  EXPECT_EQ(found, platform::text::Utf8ToUtf16(Slash(base_) + "Content/vidéo.mp4"));
}

TEST_F(LookupTest, ResolveWriteFileName) {
  WriteBytes(base_ / "Config/Found.ini", "x");
  struct Case {
    const char16_t* defaultName;
    const char16_t* given;
    std::string expected;
  } const cases[] = {
      {u"QVDevices.ini", u"/srv/defs/Mine.ini", "/srv/defs/Mine.ini"},
      {u"QVDevices.ini", u"Found.ini", Slash(base_) + "Config/Found.ini"},
      // Found nowhere: the default name in the ini folder, whatever was given.
      {u"QVDevices.ini", u"Other.ini", Slash(ini_) + "QVDevices.ini"},
      {u"QVDevices.ini", u"", Slash(ini_) + "QVDevices.ini"},
  };
  for (const Case& c : cases) {
    std::u16string result;
    ASSERT_EQ(env_.Lock().Lock(0, 5000), 1);
    EXPECT_EQ(env_.folders.ResolveWriteFileName(&result, c.defaultName, c.given, nullptr), 1);
    env_.Lock().Unlock();
    EXPECT_EQ(platform::text::Utf16ToUtf8(result), c.expected);
  }
}

TEST_F(LookupTest, GetFilePathTakesTheLockAndBoundsThePath) {
  WriteBytes(base_ / "Config/a.ini", "x");
  char path[kQVEnvPathChars];
  int32_t error = -1;
  ASSERT_EQ(env_.folders.GetFilePath(path, "a.ini", &error, 5000), 1);
  EXPECT_EQ(std::string(path), Slash(base_) + "Config/a.ini");
  EXPECT_EQ(env_.folders.GetFilePath(path, "b.ini", &error, 5000), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);

  // A path longer than the record's 260 characters is refused.
  std::string deep = base_.string();
  while (deep.size() < 300) deep += "/deeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeep";
  WriteBytes(fs::path(deep) / "long.ini", "x");
  const std::string name = deep.substr(base_.string().size() + 1) + "/long.ini";
  EXPECT_EQ(env_.folders.GetFilePath(path, name, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);

  // The lock is honoured.
  ASSERT_EQ(env_.Lock().Lock(1, 5000), 1);
  EXPECT_EQ(env_.folders.GetFilePath(path, "a.ini", &error, 0), 0);
  EXPECT_EQ(error, kQVErrAreaInterface);
  env_.Lock().Unlock();
}

TEST_F(LookupTest, SettingsFileIsLookedUpOnlyInTrustedFolders) {
  // In every data folder the core writes to, the file is not taken.
  WriteBytes(base_ / "Nuvexa.ini", "data");
  WriteBytes(base_ / "Config/Nuvexa.ini", "data");
  WriteBytes(ini_ / "Nuvexa.ini", "ini");
  std::string found;
  int32_t error = -1;
  EXPECT_EQ(FindTrusted(&found, "Nuvexa.ini", &error), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);

  // The per-machine settings folder counts.
  ASSERT_EQ(env_.folders.SetPathExtension("Vendor\\Nuvexa"), 1);
  WriteBytes(CommonAppData() / "Vendor/Nuvexa/Nuvexa.ini", "machine");
  ASSERT_EQ(FindTrusted(&found, "Nuvexa.ini", &error), 1);
  EXPECT_EQ(found, Slash(CommonAppData()) + "Vendor/Nuvexa/Nuvexa.ini");

  // The program's own folder comes first.
  WriteBytes(module_ / "Nuvexa.ini", "module");
  ASSERT_EQ(FindTrusted(&found, "Nuvexa.ini", &error), 1);
  EXPECT_EQ(found, ModuleFolder() + "Nuvexa.ini");
}

TEST_F(LookupTest, SettingsFolderInsideTheDataFolderDoesNotCount) {
  ASSERT_EQ(env_.folders.SetBaseDataPath((CommonAppData() / "Nuvexa").c_str(), nullptr, 5000), 1);
  ASSERT_EQ(env_.folders.SetPathExtension("Nuvexa/Config"), 1);
  WriteBytes(CommonAppData() / "Nuvexa/Config/Nuvexa.ini", "data");
  std::string found;
  EXPECT_EQ(FindTrusted(&found, "Nuvexa.ini", nullptr), 0);
}

TEST_F(LookupTest, SettingsFileThatOtherUsersCanChangeIsPassedOverAndTheLogSaysWhy) {
  // One rule for every file the core runs or takes settings from: neither
  // the file nor its folder may be writable by group or others.
  const struct {
    const char* name;
    uint32_t fileMode;
    uint32_t folderMode;
    const char* reason;
  } cases[] = {
      {"world-writable file", 0666, 0755, "file is writable by other users"},
      {"group-writable file", 0664, 0755, "file is writable by other users"},
      {"world-writable folder", 0644, 0777, "folder is writable by other users"},
      {"group-writable folder", 0644, 0775, "folder is writable by other users"},
  };
  WriteBytes(module_ / "Nuvexa.ini", "module");
  WriteBytes(CommonAppData() / "Nuvexa.ini", "machine");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod((module_ / "Nuvexa.ini").c_str(), c.fileMode);
    ::chmod(module_.c_str(), c.folderMode);
    std::string found;
    ASSERT_EQ(FindTrusted(&found, "Nuvexa.ini", nullptr), 1);
    EXPECT_EQ(found, Slash(CommonAppData()) + "Nuvexa.ini");
    const auto kept = env_.KeptLogMessages();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back().severity, 1);
    EXPECT_EQ(kept.back().text, "\"" + ModuleFolder() + "Nuvexa.ini\" is not used: " + c.reason + ".");
  }

  // Owner-only write rights: the program's folder comes first again.
  ::chmod((module_ / "Nuvexa.ini").c_str(), 0644);
  ::chmod(module_.c_str(), 0755);
  std::string found;
  ASSERT_EQ(FindTrusted(&found, "Nuvexa.ini", nullptr), 1);
  EXPECT_EQ(found, ModuleFolder() + "Nuvexa.ini");
}

TEST_F(LookupTest, ASettingsFileThatIsNoRegularFileIsPassedOverWithWhatItIs) {
  WriteBytes(CommonAppData() / "Nuvexa.ini", "machine");
  const fs::path candidate = module_ / "Nuvexa.ini";
  const struct {
    const char* name;
    std::function<void()> make;
    const char* kind;
  } cases[] = {
      {"folder", [&] { fs::create_directory(candidate); }, "a folder"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(candidate.c_str(), 0644), 0); }, "a FIFO"},
      {"link to a device", [&] { fs::create_symlink("/dev/null", candidate); }, "a character device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(candidate);
    c.make();
    env_.WriteKeptLogMessages();  // forgets them
    std::string found;
    ASSERT_EQ(FindTrusted(&found, "Nuvexa.ini", nullptr), 1);
    EXPECT_EQ(found, Slash(CommonAppData()) + "Nuvexa.ini");
    const auto kept = env_.KeptLogMessages();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "\"" + ModuleFolder() + "Nuvexa.ini\" is not used: not a regular file but " +
                                std::string(c.kind) + ".");
    EXPECT_EQ(kept[0].noticeCode, 91) << "a notice: the user learns why the file is not read";
  }
  fs::remove_all(candidate);
}

TEST_F(LookupTest, TrustedLookUpRefusesAnchoredAndClimbingNames) {
  WriteBytes(Root() / "opt/nuvexa/Nuvexa.ini", "parent");
  for (const char* name : {"../Nuvexa.ini", "/etc/passwd", "C:\\Nuvexa.ini", "", "sub/"}) {
    std::string found;
    int32_t error = -1;
    EXPECT_EQ(FindTrusted(&found, name, &error), 0) << name;
    EXPECT_EQ(error, kQVErrObjectNotFound) << name;
  }
}

TEST_F(LookupTest, BootUpStartScript) {
  WriteBytes(module_ / "Boot.qvs", "x");
  std::u16string script;
  ASSERT_EQ(env_.folders.SetBootUpStartScript(u"Boot.qvs"), 1);
  ASSERT_EQ(env_.folders.GetBootUpStartScript(&script, 5000), 1);
  EXPECT_EQ(platform::text::Utf16ToUtf8(script), ModuleFolder() + "Boot.qvs");

  // Not in a trusted folder: refused, the old value stays.
  WriteBytes(base_ / "Scripting/Data.qvs", "x");
  EXPECT_EQ(env_.folders.SetBootUpStartScript(u"Data.qvs"), -2);
  ASSERT_EQ(env_.folders.GetBootUpStartScript(&script, 5000), 1);
  EXPECT_EQ(platform::text::Utf16ToUtf8(script), ModuleFolder() + "Boot.qvs");

  // An absolute name is stored as it is (in '/' form).
  EXPECT_EQ(env_.folders.SetBootUpStartScript(u"\\srv\\boot.qvs"), 1);
  ASSERT_EQ(env_.folders.GetBootUpStartScript(&script, 5000), 1);
  EXPECT_EQ(script, u"/srv/boot.qvs");
  EXPECT_EQ(env_.folders.SetBootUpStartScript(u"D:\\boot.qvs"), -2);

  EXPECT_EQ(env_.folders.SetBootUpStartScript(nullptr), 1);
  ASSERT_EQ(env_.folders.GetBootUpStartScript(&script, 5000), 1);
  EXPECT_TRUE(script.empty());
}

}  // namespace
