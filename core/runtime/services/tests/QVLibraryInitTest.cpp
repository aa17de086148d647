#include "core/runtime/services/QVLibraryInit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVLzo.h"
#include "core/runtime/services/QVNdiRuntime.h"
#include "core/runtime/services/QVResourceLibrary.h"
#include "core/runtime/services/QVTrustedLibrary.h"
#include "platform/messages/Msg.h"
#include "platform/messages/RegisteredMessage.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/Utf.h"

namespace {

using platform::testsupport::TempFolderTest;
using platform::testsupport::WriteBytes;

int32_t ReadI32(const uint8_t* image, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, image + offset, 4);
  return value;
}

// Every test starts from a released library and leaves it initialised with
// the defaults, as the rest of the test program expects.
class QVLibraryInitTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    QVReleaseLibrary();
  }
  void TearDown() override {
    QVReleaseLibrary();
    QVInitLibrary();
    TempFolderTest::TearDown();
  }
};

TEST_F(QVLibraryInitTest, InitialisesOnceHoweverOftenAndFromWhereverItIsCalled) {
  const uint32_t before = QVLibraryInitCount();
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { EXPECT_EQ(QVInitLibrary(), 1); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(QVInitLibrary(), 1);
  EXPECT_TRUE(QVIsLibraryInitialised());
  EXPECT_EQ(QVLibraryInitCount(), before + 1);

  QVReleaseLibrary();
  QVReleaseLibrary();  // a second release finds everything cleared
  EXPECT_FALSE(QVIsLibraryInitialised());
  EXPECT_EQ(QVGetEngineLock().State(), 0);
  EXPECT_EQ(QVInitLibrary(), 1);
  EXPECT_EQ(QVLibraryInitCount(), before + 2);
  EXPECT_EQ(QVGetEngineLock().State(), 1);
}

TEST_F(QVLibraryInitTest, CloseMessageIsARegisteredMessageAndStable) {
  QVInitLibrary();
  const uint32_t message = QVGetGlobalWM_Nuvexa_Close();
  EXPECT_GE(message, platform::messages::kFirstRegisteredMessage);
  EXPECT_LE(message, platform::messages::kLastRegisteredMessage);
  EXPECT_EQ(platform::messages::RegisterWindowMessage("GlobalWM_Nuvexa_Close"), message);
  QVReleaseLibrary();
  QVInitLibrary();
  EXPECT_EQ(QVGetGlobalWM_Nuvexa_Close(), message);
}

TEST_F(QVLibraryInitTest, AbortEventIsTheProcessWideOneAndNotSignalled) {
  const platform::kernel::EventHandle before = QVCoreAbortEvent();
  QVInitLibrary();
  EXPECT_EQ(QVCoreAbortEvent(), before);  // no second event
  EXPECT_FALSE(QVIsCoreAborted());
}

TEST_F(QVLibraryInitTest, WithoutResourceLibraryTheBuiltInReplacementsApply) {
  SQVLibraryInitOptions options;
  options.resourceLibraryPath = Root() / "bin" / kQVResourceLibraryFile;  // not there
  QVInitLibrary(options);
  EXPECT_FALSE(QVGetResourceLibrary().IsLoaded());

  EXPECT_EQ(QVGetPreferedCalibrationExportTyp(0, 5), 2);
  const uint8_t* normal = QVGetStdTestPatternImage(false);
  ASSERT_EQ(normal, QVBuiltInTestPatternImage(false));
  EXPECT_EQ(ReadI32(normal, 0), 1024);
  EXPECT_EQ(ReadI32(normal, 4), 768);
  EXPECT_EQ(ReadI32(normal, 12), 24);              // bits per pixel
  EXPECT_EQ(ReadI32(normal, 16), 1024 * 768 * 3);  // frame bytes
  const uint8_t* wide = QVGetStdTestPatternImage(true);
  EXPECT_EQ(ReadI32(wide, 0), 1920);
  EXPECT_EQ(ReadI32(wide, 4), 1080);
  EXPECT_EQ(ReadI32(wide, 16), 6220800);
  // The first pixel is the white border, then a grey grid line, then the bars.
  const uint8_t* pixels = normal + kQVImgRecordHeaderSize;
  EXPECT_EQ(pixels[0], 255);
  const uint8_t* inner = pixels + 1024 * 3 * 10 + 3 * 200;  // row 10, column 200: the yellow bar
  EXPECT_EQ(inner[0], 0);
  EXPECT_EQ(inner[1], 255);
  EXPECT_EQ(inner[2], 255);

  const void* logo = reinterpret_cast<const void*>(1);
  float scale = 0;
  int32_t gap = 0, inset = 0;
  EXPECT_EQ(QVGetProgressNotifyParam(&logo, &scale, &gap, &inset), 0);
  EXPECT_EQ(logo, nullptr);
  EXPECT_FLOAT_EQ(scale, 0.5f);
  EXPECT_EQ(gap, 25);
  EXPECT_EQ(inset, 60);
  uint32_t colour = 0, bar = 0;
  EXPECT_EQ(QVGetProgressBarColors(&colour, &bar), 0);
  EXPECT_EQ(colour, 0xE6E6E6u);
  EXPECT_EQ(bar, 0x64BEC8u);
  EXPECT_EQ(QVGetResourceImage(QVResImage::kCompanyLogo), nullptr);
  EXPECT_EQ(QVGetPointMarkerImageRGBA(nullptr, 0), nullptr);

  const auto lines = QVDescribeLibraryState();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("built-in replacements apply"), std::string::npos) << lines[2];
}

TEST_F(QVLibraryInitTest, ExportPrefixFallsBackToTheLastFileRequest) {
  QVInitLibrary();
  SQVLogFile& log = QVGetLogFile();
  const int owner = 0;
  ASSERT_EQ(log.Acquire(&owner, 1000), 1);
  const int32_t oldFlag = log.lastFileFlag;
  char oldFile[SQVLogFile::kPathChars];
  std::memcpy(oldFile, log.lastFile, sizeof oldFile);
  log.lastFileFlag = 1;
  std::strcpy(log.lastFile, "/shows/Dome_A.qvs");
  log.Release(&owner);

  char prefix[260];
  EXPECT_EQ(QVGetDefaultCalibExportFilePrefix(prefix, sizeof prefix), 1);
  EXPECT_STREQ(prefix, "Dome_A.qvs");

  ASSERT_EQ(log.Acquire(&owner, 1000), 1);
  log.lastFileFlag = 0;
  log.Release(&owner);
  EXPECT_EQ(QVGetDefaultCalibExportFilePrefix(prefix, sizeof prefix), 0);
  EXPECT_STREQ(prefix, "");

  ASSERT_EQ(log.Acquire(&owner, 1000), 1);
  log.lastFileFlag = oldFlag;
  std::memcpy(log.lastFile, oldFile, sizeof oldFile);
  log.Release(&owner);
}

TEST_F(QVLibraryInitTest, LibrariesOpenOnlyFromTrustedAbsolutePaths) {
  const auto folder = Root() / "libs";
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  WriteBytes(folder / "good.so", "not a library", 0644);
  WriteBytes(folder / "open.so", "x", 0666);
  const auto shared = Root() / "shared";
  std::filesystem::create_directory(shared);
  WriteBytes(shared / "lib.so", "x", 0644);
  ::chmod(shared.c_str(), 0777);

  EXPECT_EQ(QVCheckTrustedLibraryPath(folder / "good.so"), "");
  EXPECT_EQ(QVCheckTrustedLibraryPath("libndi.so.4"), "not an absolute path");
  EXPECT_EQ(QVCheckTrustedLibraryPath("relative/libndi.so.4"), "not an absolute path");
  EXPECT_EQ(QVCheckTrustedLibraryPath(folder / ".." / "libs" / "good.so"), "path steps up with '..'");
  EXPECT_EQ(QVCheckTrustedLibraryPath(folder / "missing.so"), "not found");
  EXPECT_EQ(QVCheckTrustedLibraryPath(folder), "not a regular file");
  EXPECT_EQ(QVCheckTrustedLibraryPath(folder / "open.so"), "file is writable by other users");
  EXPECT_EQ(QVCheckTrustedLibraryPath(shared / "lib.so"), "folder is writable by other users");
  // A link into the world-writable folder is judged by where it leads.
  std::filesystem::create_symlink(shared / "lib.so", folder / "link.so");
  EXPECT_EQ(QVCheckTrustedLibraryPath(folder / "link.so"), "folder is writable by other users");

  std::string reason;
  EXPECT_EQ(QVOpenTrustedLibrary(folder / "good.so", &reason), nullptr);  // trusted, but not a library
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(QVOpenTrustedLibrary("libc.so.6", &reason), nullptr);  // never by bare name
  EXPECT_EQ(reason, "not an absolute path");
}

TEST_F(QVLibraryInitTest, NdiRunTimeIsLookedForOnlyInTrustedPlaces) {
  // The product's folder variable names a folder holding a file of the
  // run time's name: it must not even be considered.
  const auto planted = Root() / "planted";
  std::filesystem::create_directory(planted);
  WriteBytes(planted / "libndi.so.4", "x", 0644);
  ::setenv("NDI_RUNTIME_DIR_V4", planted.c_str(), 1);
  const auto candidates = QVNdiCandidatePaths();
  ::unsetenv("NDI_RUNTIME_DIR_V4");
  ASSERT_FALSE(candidates.empty());
  for (const auto& path : candidates) {
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_NE(path.parent_path(), planted) << path;
  }

  SQVLibraryInitOptions options;
  options.ndiCandidates = std::vector<std::filesystem::path>{planted / "libndi.so.4", "libndi.so.4"};
  QVInitLibrary(options);
  EXPECT_EQ(QVGetNdiState(), 0);
  const SQVNdiInfo info = QVGetNdiInfo();
  EXPECT_EQ(info.state, 0);
  EXPECT_TRUE(info.loadedFrom.empty());
  EXPECT_EQ(info.reason, "not an absolute path");  // the last candidate's reason
  EXPECT_NE(QVDescribeLibraryState()[1].find("NDI run time: not available"), std::string::npos);
  QVReleaseLibrary();  // releasing an absent run time does nothing
  EXPECT_EQ(QVGetNdiState(), 0);
}

TEST(QVOsVersionFlags, FollowTheWindowsVersionRule) {
  struct Case {
    int32_t major;
    int32_t minor;
    int32_t win10;
    int32_t win7;
  };
  const Case cases[] = {{6, 0, 0, 0}, {6, 1, 0, 1}, {6, 3, 0, 1}, {5, 2, 0, 0}, {10, 0, 1, 1}, {11, 0, 1, 1}};
  for (const Case& c : cases) {
    const SQVOsFlags flags = QVOsFlagsFromVersion(c.major, c.minor);
    EXPECT_EQ(flags.bWin10OrLater, c.win10) << c.major << "." << c.minor;
    EXPECT_EQ(flags.bWin7OrLater, c.win7) << c.major << "." << c.minor;
    QVSetOsVersionFlags(c.major, c.minor);
    EXPECT_EQ(QVIsWin10OrLater(), c.win10);
    EXPECT_EQ(QVIsWin7OrLater(), c.win7);
  }
  // A Linux system answers as 10.0.
  QVReleaseLibrary();
  QVInitLibrary();
  EXPECT_EQ(QVIsWin10OrLater(), 1);
  EXPECT_EQ(QVIsWin7OrLater(), 1);
}

TEST(QVOsVersion, ParsesReleaseTexts) {
  EXPECT_EQ(QVParseOsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\n"),
            "Debian GNU/Linux 13 (trixie)");
  EXPECT_EQ(QVParseOsReleaseName("NAME=Fedora\r\nID=fedora\r\n"), "Fedora");
  EXPECT_EQ(QVParseOsReleaseName("PRETTY_NAME='Single \"quoted\"'"), "Single \"quoted\"");
  EXPECT_EQ(QVParseOsReleaseName("PRETTY_NAME=\"With \\\"escape\\\"\""), "With \"escape\"");
  EXPECT_EQ(QVParseOsReleaseName("# nothing"), "");

  int32_t major = -1, minor = -1, patch = -1;
  QVParseKernelRelease("6.8.0-45-generic", &major, &minor, &patch);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 8);
  EXPECT_EQ(patch, 0);
  QVParseKernelRelease("5.15", &major, &minor, &patch);
  EXPECT_EQ(minor, 15);
  EXPECT_EQ(patch, 0);
  QVParseKernelRelease("weird", &major, &minor, &patch);
  EXPECT_EQ(major, 0);

  const SQVOsVersion version = QVReadOsVersion("/nonexistent/os-release", "/nonexistent/too");
  EXPECT_FALSE(version.release.empty());  // uname always answers
  EXPECT_GT(version.major, 0);
  EXPECT_TRUE(version.name.empty());
}

TEST_F(QVLibraryInitTest, CoreFactsAfterInitialisation) {
  QVInitLibrary();
  EXPECT_GE(QVGetProcessorCoreQ(), 1);
  EXPECT_EQ(QVIs64BitOs(), 1);
  EXPECT_EQ(QVGetEngineRuntimeState(), 0);
  EXPECT_EQ(QVGetLzoReadyFlag(), QVLzoCheckPassed());
  EXPECT_EQ(QVGetLzoReadyFlag(), 1);

  const SQVPoseFileOptions pose = QVGetPoseFileOptions();
  EXPECT_STREQ(pose.rootName, "Qelvar");
  EXPECT_STREQ(pose.fileExtension, "cal");
  EXPECT_EQ(pose.bWithIntrinsic, 1);
  EXPECT_EQ(pose.bSymmetricFrustrum, 0);
  EXPECT_EQ(pose.bClearedDistorsion, 0);
  EXPECT_EQ(pose.bTransposed, 1);
  EXPECT_EQ(pose.bWriteSurveySet, 1);
  EXPECT_EQ(QVGetFillAbsentDisplValues(), 1);
  QVSetFillAbsentDisplValues(7);
  EXPECT_EQ(QVGetFillAbsentDisplValues(), 1);
  QVSetFillAbsentDisplValues(0);
  EXPECT_EQ(QVGetFillAbsentDisplValues(), 0);
  QVSetFillAbsentDisplValues(1);

  char name[72];
  int32_t word = -1;
  ASSERT_TRUE(QVSetInteractionName(1, "IA_GUI", 7));
  QVReleaseLibrary();
  QVInitLibrary();
  ASSERT_TRUE(QVGetInteractionName(1, name, &word));
  EXPECT_STREQ(name, "");  // cleared by the initialisation
  EXPECT_EQ(word, 0);
  EXPECT_FALSE(QVSetInteractionName(2, "x", 0));

  for (int i = 0; i < kQVProjectSubFolderCount; ++i) {
    EXPECT_EQ(kQVProjectSubFolders[i].back(), '/');
    EXPECT_EQ(kQVProjectSubFolders[i].size(), kQVProjectSubFoldersW[i].size());
  }
  EXPECT_EQ(kQVProjectSubFolders[7], "Temp/");
}

TEST_F(QVLibraryInitTest, ViewDimMaxHasItsDefaultAndFloor) {
  QVInitLibrary();
  EXPECT_EQ(QVGetViewDimMax(), 4096);
  const struct {
    int32_t set, got;
  } cases[] = {{8192, 8192}, {2048, 2048}, {2047, 2048}, {0, 2048}, {-5, 2048}, {INT32_MAX, INT32_MAX}};
  for (const auto& c : cases) {
    QVSetViewDimMax(c.set);
    EXPECT_EQ(QVGetViewDimMax(), c.got) << c.set;
  }
  // A new initialisation starts from the default again.
  QVReleaseLibrary();
  QVInitLibrary();
  EXPECT_EQ(QVGetViewDimMax(), 4096);
}

TEST_F(QVLibraryInitTest, CalibTransferOptionsHaveTheirDefaultsAndBounds) {
  QVInitLibrary();
  SQVCalibTransferOptions options = QVGetCalibTransferOptions();
  EXPECT_EQ(options.fReducedCalibSet, 0);
  EXPECT_EQ(options.minImageWidth, 640);
  EXPECT_EQ(options.minImageHeight, 480);
  const struct {
    int32_t flags, width, height;
    int32_t gotFlags, gotWidth, gotHeight;
  } cases[] = {
      {0x1, 800, 600, 0x1, 800, 600},
      {0x3, 100, 100, 0x3, 100, 100},
      {0xFF, 99, -4, 0x3, 100, 100},
      {0x4, 0, 12000, 0, 100, 12000},
  };
  for (const auto& c : cases) {
    QVSetCalibTransferOptions({c.flags, c.width, c.height});
    options = QVGetCalibTransferOptions();
    EXPECT_EQ(options.fReducedCalibSet, c.gotFlags) << c.flags;
    EXPECT_EQ(options.minImageWidth, c.gotWidth) << c.width;
    EXPECT_EQ(options.minImageHeight, c.gotHeight) << c.height;
  }
  QVReleaseLibrary();
  QVInitLibrary();
  EXPECT_EQ(QVGetCalibTransferOptions().minImageWidth, 640);
  EXPECT_EQ(QVGetCalibTransferOptions().fReducedCalibSet, 0);
}

TEST_F(QVLibraryInitTest, MultiClientOverridesStartOffAndStoreOnAsOne) {
  QVInitLibrary();
  const SQVMultiClientOptions initial = QVGetMultiClientOptions();
  EXPECT_EQ(initial.bOverrideMultiPrjRenderFeature, 0);
  EXPECT_EQ(initial.bOverrideMultiPrjColorAdjust, 0);
  EXPECT_EQ(initial.bOverrideMultiPrjEdgeBlendAdjust, 0);
  EXPECT_EQ(initial.bOverrideMultiPrjPrimaryBrightness, 0);
  EXPECT_EQ(initial.bOverrideMultiPrjVC, 0);
  QVSetMultiClientOptions({7, 0, -1, 1, 0});
  const SQVMultiClientOptions set = QVGetMultiClientOptions();
  EXPECT_EQ(set.bOverrideMultiPrjRenderFeature, 1);
  EXPECT_EQ(set.bOverrideMultiPrjColorAdjust, 0);
  EXPECT_EQ(set.bOverrideMultiPrjEdgeBlendAdjust, 1);
  EXPECT_EQ(set.bOverrideMultiPrjPrimaryBrightness, 1);
  EXPECT_EQ(set.bOverrideMultiPrjVC, 0);
  QVReleaseLibrary();
  QVInitLibrary();
  EXPECT_EQ(QVGetMultiClientOptions().bOverrideMultiPrjEdgeBlendAdjust, 0);
}

TEST_F(QVLibraryInitTest, TemporaryFolderIsPrivateToTheUser) {
  QVInitLibrary();
  const std::string folder = QVGetCoreTempFolder();
  EXPECT_EQ(folder, RuntimeDir().string() + "/Nuvexa/");
  EXPECT_EQ(QVGetCoreTempFolderW(), std::u16string(folder.begin(), folder.end()));
  ASSERT_TRUE(QVEnsureCoreTempFolder());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_FALSE(QVSetCoreTempFolder("relative/tmp"));
  EXPECT_TRUE(QVSetCoreTempFolder((Root() / "mytemp").c_str()));
  EXPECT_EQ(QVGetCoreTempFolder(), (Root() / "mytemp").string() + "/");

  // Without a runtime folder the user's cache folder takes its place.
  QVReleaseLibrary();
  ::unsetenv("XDG_RUNTIME_DIR");
  QVInitLibrary();
  EXPECT_EQ(QVGetCoreTempFolder(), CacheHome().string() + "/Nuvexa/Temp/");
}

}  // namespace
