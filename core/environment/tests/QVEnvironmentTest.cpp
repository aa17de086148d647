#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/environment/QVEnvironment.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/kernel/Clock.h"
#include "platform/text/Utf.h"

namespace {

using namespace qvenvtest;

class EnvTest : public EnvironmentTest {};

TEST_F(EnvTest, SetUpIsReadyOnceAndRefusesAMissingModuleFolder) {
  EXPECT_TRUE(env_.IsReady());
  EXPECT_EQ(env_.Setup({module_}), 0);

  SQVEnvironment relative;
  SQVEnvironmentSetup setup;
  setup.moduleFolder = "relative/bin";
  EXPECT_EQ(relative.Setup(setup), -2);
  EXPECT_FALSE(relative.IsReady());

  SQVEnvironment tooLong;
  setup.moduleFolder = Root() / std::string(300, 'm');
  EXPECT_EQ(tooLong.Setup(setup), -2);
}

TEST_F(EnvTest, WithoutDataFolderTheModuleFolderIsTheDefault) {
  ::unsetenv("NUVEXA_COMMON_APPDATA");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  SQVEnvironment env;
  ASSERT_EQ(env.Setup({module_}), 1);
  SQVEnvFolders folders;
  ASSERT_EQ(env.folders.GetFolders(&folders, 5000), 1);
  EXPECT_EQ(folders.baseData, ModuleFolder());
  EXPECT_TRUE(folders.sharedAppData.empty());
  std::string found;
  int32_t error = -1;
  ASSERT_EQ(env.Lock().Lock(0, 5000), 1);
  EXPECT_EQ(env.folders.FindFile(&found, "none.ini", kQVFindRead, "", &error), 0);
  env.Lock().Unlock();
  EXPECT_EQ(error, kQVErrObjectNotFound);
}

TEST_F(EnvTest, NotSetUpRefusesEverything) {
  SQVEnvironment env;
  int32_t error = -1;
  int32_t number = 0;
  EXPECT_EQ(env.identity.NextInstanceNumber(&number, 5000), -2);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(env.folders.SetBaseDataPath("/tmp", &error, 5000), -2);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  error = -1;
  EXPECT_EQ(env.folders.SetIniPath("/tmp", &error, 5000), -2);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  error = -1;
  int32_t uid = 5;
  EXPECT_EQ(env.identity.GetCoreUid(&uid, &error, 5000), -2);
  EXPECT_EQ(uid, -1);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  error = -1;
  EXPECT_EQ(env.folders.DeleteTempFiles("*.*", &error, 5000), -2);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  char buffer[kQVEnvPathChars];
  error = -1;
  EXPECT_EQ(env.folders.GetDataSubPath(buffer, sizeof(buffer), 0, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  EXPECT_EQ(env.identity.SetCoreUid(3), -2);
  EXPECT_EQ(env.folders.SetBootUpStartScript(u"x"), -2);
  EXPECT_EQ(env.gui.AddWindowClassUse(0, 5000), -2);
}

TEST_F(EnvTest, InstanceNumbersStartAtOneAndContinueWith1000AfterOverflow) {
  int32_t number = 0;
  ASSERT_EQ(env_.identity.NextInstanceNumber(&number, 5000), 1);
  EXPECT_EQ(number, 1);
  ASSERT_EQ(env_.identity.NextInstanceNumber(&number, 5000), 1);
  EXPECT_EQ(number, 2);
  env_.identity.SetInstanceCounter(INT32_MAX - 1);
  ASSERT_EQ(env_.identity.NextInstanceNumber(&number, 5000), 1);
  EXPECT_EQ(number, INT32_MAX);
  ASSERT_EQ(env_.identity.NextInstanceNumber(&number, 5000), 1);
  EXPECT_EQ(number, 1000);
  ASSERT_EQ(env_.identity.NextInstanceNumber(&number, 5000), 1);
  EXPECT_EQ(number, 1001);
}

TEST_F(EnvTest, InstanceNumbersAreUniqueAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kDraws = 500;
  std::vector<std::vector<int32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kDraws; ++i) {
        int32_t number = 0;
        if (env_.identity.NextInstanceNumber(&number, platform::kernel::kInfinite) == 1)
          drawn[t].push_back(number);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<int32_t> all;
  for (const auto& numbers : drawn) {
    EXPECT_EQ(numbers.size(), size_t{kDraws});
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    all.insert(numbers.begin(), numbers.end());
  }
  EXPECT_EQ(all.size(), size_t{kThreads * kDraws});
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kDraws);
}

TEST_F(EnvTest, InstalledAsIdAllocatorEveryEntityNumberComesFromTheEnvironment) {
  env_.identity.SetInstanceCounter(41);
  env_.identity.InstallAsIdAllocator();
  int32_t number = 0;
  ASSERT_EQ(QVNextInstanceNumber(nullptr, &number, 5000), 1);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(env_.identity.InstanceCounter(), 42);
  // The registries still come from the services installed before.
  EXPECT_NE(QVDataSetRegistry(nullptr), nullptr);
  EXPECT_NE(QVEntityRegistry(nullptr), nullptr);
  const auto installed = QVGetCoreServices();
  env_.identity.UninstallIdAllocator();
  EXPECT_NE(QVGetCoreServices(), installed);
  ASSERT_EQ(QVNextInstanceNumber(nullptr, &number, 5000), 1);
  EXPECT_EQ(env_.identity.InstanceCounter(), 42);
}

TEST_F(EnvTest, DestroyedEnvironmentUninstallsItself) {
  {
    SQVEnvironment env;
    ASSERT_EQ(env.Setup({module_}), 1);
    env.identity.InstallAsIdAllocator();
  }
  int32_t number = 0;
  EXPECT_EQ(QVNextInstanceNumber(nullptr, &number, 5000), 1);
}

TEST(FileSecondsTest, KnownDates) {
  struct Case {
    platform::SYSTEMTIME time;
    double seconds;
  } const cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0.0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 11644473600.0},
      {{2000, 3, 3, 1, 12, 34, 56, 789}, 12596387696.789},  // 2000-03-01, after a leap day
      {{2024, 12, 2, 31, 23, 59, 59, 999}, 13380163199.999},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(QVSystemTimeToFileSeconds(c.time), c.seconds, 1e-4) << c.time.wYear;
  }
}

TEST_F(EnvTest, ClockCalibrationTiesTheCounterToTheLocalTime) {
  SQVEnvSyncParam sync;
  int32_t error = -1;
  ASSERT_EQ(env_.identity.GetSyncParam(&sync, &error, 5000), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(sync.counterFrequency, platform::kernel::QueryPerformanceFrequency());
  EXPECT_EQ(sync.frequency, static_cast<double>(sync.counterFrequency));
  EXPECT_DOUBLE_EQ(sync.fps, 29.97);
  EXPECT_EQ(sync.bSyncInput, 0);
  EXPECT_EQ(sync.bSyncOutput, 0);
  EXPECT_EQ(sync.reserved, 0);
  // The counter at start stands for the local time at start ...
  EXPECT_NEAR(sync.counterAtStart / sync.frequency + sync.timeOffset,
              QVSystemTimeToFileSeconds(sync.localTimeAtStart), 1e-3);
  // ... and a counter reading now for the local time now.
  const double now = platform::kernel::QueryPerformanceCounter() / sync.frequency + sync.timeOffset;
  EXPECT_NEAR(now, QVSystemTimeToFileSeconds(platform::kernel::GetLocalTime()), 1.0);

  const SQVSyncParam frame = sync.ToFrameClockParam();
  EXPECT_EQ(frame.referenceCounter, sync.counterAtStart);
  EXPECT_EQ(frame.counterFrequency, sync.counterFrequency);
  EXPECT_EQ(frame.referenceTick, static_cast<int64_t>(sync.tickAtStart));
  EXPECT_TRUE(frame.IsValid());
}

TEST_F(EnvTest, SyncParamSetterRefusesInvalidBlocks) {
  SQVEnvSyncParam sync;
  ASSERT_EQ(env_.identity.GetSyncParam(&sync, nullptr, 5000), 1);
  struct Case {
    double fps;
    int64_t frequency;
    int result;
  } const cases[] = {{0.0005, 10'000'000, -2},
                     {1000.5, 10'000'000, -2},
                     {25.0, 0, -2},
                     {0.001, 10'000'000, 1},
                     {1000.0, 10'000'000, 1}};
  for (const Case& c : cases) {
    SQVEnvSyncParam changed = sync;
    changed.fps = c.fps;
    changed.counterFrequency = c.frequency;
    changed.bSyncOutput = 1;
    EXPECT_EQ(env_.identity.SetSyncParam(changed), c.result) << c.fps << " " << c.frequency;
    SQVEnvSyncParam stored;
    ASSERT_EQ(env_.identity.GetSyncParam(&stored, nullptr, 5000), 1);
    if (c.result == 1) {
      EXPECT_EQ(stored.fps, c.fps);
    }
  }
}

TEST_F(EnvTest, SyncParamGetterGivesDefaultsOnFailure) {
  SQVEnvironment notReady;
  SQVEnvSyncParam sync;
  sync.fps = 50;
  sync.counterFrequency = 7;
  int32_t error = -1;
  EXPECT_EQ(notReady.identity.GetSyncParam(&sync, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  EXPECT_EQ(sync.counterFrequency, 0);
  EXPECT_DOUBLE_EQ(sync.fps, 29.97);

  ASSERT_EQ(env_.Lock().Lock(1, 5000), 1);
  sync.fps = 50;
  EXPECT_EQ(env_.identity.GetSyncParam(&sync, &error, 0), 0);
  EXPECT_EQ(error, kQVErrAreaInterface);
  EXPECT_DOUBLE_EQ(sync.fps, 29.97);
  env_.Lock().Unlock();
}

TEST_F(EnvTest, SmallAccessors) {
  int32_t uid = 0;
  int32_t error = -1;
  ASSERT_EQ(env_.identity.GetCoreUid(&uid, &error, 5000), 1);
  EXPECT_EQ(uid, -1);
  ASSERT_EQ(env_.identity.SetCoreUid(7), 1);
  ASSERT_EQ(env_.identity.GetCoreUid(&uid, &error, 5000), 1);
  EXPECT_EQ(uid, 7);

  int32_t mask = 0;
  ASSERT_EQ(env_.identity.SetReducedCalibFeatureMask(0x1FF, &error, 5000), 1);
  ASSERT_EQ(env_.identity.GetReducedCalibFeatureMask(&mask, &error, 5000), 1);
  EXPECT_EQ(mask, 0x7F);

  platform::messages::WindowId window = 99;
  EXPECT_EQ(env_.identity.GetFrontendWindow(&window, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(window, platform::messages::kNoWindow);
  ASSERT_EQ(env_.identity.SetFrontendWindow(12, &error, 5000), 1);
  ASSERT_EQ(env_.identity.GetFrontendWindow(&window, &error, 5000), 1);
  EXPECT_EQ(window, 12u);

  std::string ip;
  ASSERT_EQ(env_.identity.SetCoreIP("10.0.0.7", &error, 5000), 1);
  ASSERT_EQ(env_.identity.GetCoreIP(&ip, 5000), 1);
  EXPECT_EQ(ip, "10.0.0.7");
  const std::string longIp(80, '1');
  EXPECT_EQ(env_.identity.SetCoreIP(longIp.c_str(), &error, 5000), -2);
  EXPECT_EQ(error, kQVErrGetData);
  ASSERT_EQ(env_.identity.GetCoreIP(&ip, 5000), 1);
  EXPECT_EQ(ip, "10.0.0.7");
  ASSERT_EQ(env_.identity.SetCoreIP("", &error, 5000), 1);
  ASSERT_EQ(env_.identity.GetCoreIP(&ip, 5000), 1);
  EXPECT_TRUE(ip.empty());

  SQVProcessRecord process{};
  ASSERT_EQ(env_.identity.GetProcessRecord(&process, 5000), 1);
  EXPECT_EQ(process.processId, static_cast<int32_t>(::getpid()));
  EXPECT_NE(process.systemAffinity, 0u);
  EXPECT_EQ(process.priorityClass, process.savedPriorityClass);
}

TEST_F(EnvTest, LockFailuresGiveTheLocksResultAndError70) {
  ASSERT_EQ(env_.Lock().Lock(1, 5000), 1);
  int32_t uid = 0;
  int32_t error = -1;
  EXPECT_EQ(env_.identity.GetCoreUid(&uid, &error, 0), 0);
  EXPECT_EQ(uid, -1);
  EXPECT_EQ(error, kQVErrAreaInterface);
  int32_t number = 0;
  EXPECT_EQ(env_.identity.NextInstanceNumber(&number, 0), 0);
  EXPECT_EQ(number, -1);
  error = -1;
  EXPECT_EQ(env_.folders.SetBaseDataPath("/tmp/x", &error, 0), 0);
  EXPECT_EQ(error, kQVErrAreaInterface);
  env_.Lock().Unlock();
}

TEST_F(EnvTest, DataSubPaths) {
  char buffer[kQVEnvPathChars];
  char16_t wide[kQVEnvPathChars];
  int32_t error = -1;
  ASSERT_EQ(env_.folders.GetDataSubPath(buffer, sizeof(buffer), 7, &error, 5000), 1);
  EXPECT_EQ(std::string(buffer), DefaultBaseFolder() + "Temp/");
  ASSERT_EQ(env_.folders.GetDataSubPathW(wide, kQVEnvPathChars, 8, &error, 5000), 1);
  EXPECT_EQ(std::u16string(wide), platform::text::Utf8ToUtf16(DefaultBaseFolder() + "Config/"));
  EXPECT_EQ(env_.folders.GetDataSubPath(buffer, sizeof(buffer), 9, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(env_.folders.GetDataSubPath(nullptr, 0, 0, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(env_.folders.GetDataSubPath(buffer, 8, 0, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrGetData);
  ASSERT_EQ(env_.folders.GetModulePathW(wide, kQVEnvPathChars, &error, 5000), 1);
  EXPECT_EQ(std::u16string(wide), platform::text::Utf8ToUtf16(ModuleFolder()));
  EXPECT_EQ(env_.folders.GetModulePathW(wide, 4, &error, 5000), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
}

TEST_F(EnvTest, WindowClassRegisteredTwiceIsReleasedOnTheSecondRelease) {
  ASSERT_EQ(env_.gui.AddWindowClassUse(3, 5000), 1);
  ASSERT_EQ(env_.gui.AddWindowClassUse(3, 5000), 1);
  EXPECT_EQ(env_.gui.WindowClassUseCount(3), 2);
  EXPECT_EQ(env_.gui.ReleaseWindowClass(3, 0, 5000), 1);
  EXPECT_EQ(env_.gui.WindowClassUseCount(3), 1);
  EXPECT_EQ(env_.gui.ReleaseWindowClass(3, 0, 5000), 1);
  EXPECT_EQ(env_.gui.WindowClassUseCount(3), -1);
  EXPECT_EQ(env_.gui.ReleaseWindowClass(3, 0, 5000), -2);
  EXPECT_EQ(env_.gui.ReleaseWindowClass(10, 0, 5000), -2);
  EXPECT_EQ(env_.gui.AddWindowClassUse(-1, 5000), -2);
  EXPECT_STREQ(QVWindowClassName(3), "QVDSHCAMWD");
  EXPECT_EQ(QVWindowClassName(10), nullptr);
}

TEST_F(EnvTest, KeptMessagesAreWrittenOnceTheLogIsOpen) {
  const fs::path log = Root() / "Nuvexa.log";
  ASSERT_EQ(QVGetLogFile().SetPath(log.c_str(), 5000), 1);
  QVSetLogLevel(1);
  env_.KeepLogMessage(2, "first problem");
  env_.KeepLogMessage(1, std::string(5000, 'w'));
  for (int i = 0; i < 300; ++i) env_.KeepLogMessage(0, "filler");
  EXPECT_EQ(env_.KeptLogMessages().size(), 256u);
  EXPECT_EQ(env_.WriteKeptLogMessages(), 302);
  EXPECT_TRUE(env_.KeptLogMessages().empty());
  const std::string text = ReadBytes(log);
  EXPECT_NE(text.find("ERROR: first problem ---"), std::string::npos);
  EXPECT_EQ(text.find(std::string(4097, 'w')), std::string::npos);
  EXPECT_NE(text.find(std::string(4096, 'w')), std::string::npos);
  EXPECT_NE(text.find("46 further start-up messages were dropped."), std::string::npos);
  QVSetLogLevel(0);
  QVGetLogFile().SetPath("", 5000);
}

class EnvNoticeTest : public EnvironmentWithWindowTest {};

TEST_F(EnvNoticeTest, NoticesReachStandardErrorTheLogAtLevelZeroAndTheFrontEnd) {
  const fs::path log = Root() / "Nuvexa.log";
  ASSERT_EQ(QVGetLogFile().SetPath(log.c_str(), 5000), 1);
  QVSetLogLevel(0);  // what applies when the file that sets the level is not read
  int32_t error = 0;
  ASSERT_EQ(env_.identity.SetFrontendWindow(window_, &error, 5000), 1);

  testing::internal::CaptureStderr();
  env_.KeepNotice(2, kQVErrLoadConfigFile, "Nuvexa.ini is broken");
  env_.KeepLogMessage(1, "an ordinary warning");
  const std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stderrText, "Nuvexa: Nuvexa.ini is broken\n") << "at once, before any log exists";
  EXPECT_TRUE(sink_->Messages().empty()) << "the front end hears of it with the log";

  EXPECT_EQ(env_.WriteKeptLogMessages(), 2);
  const std::string text = ReadBytes(log);
  EXPECT_NE(text.find("ERROR: Nuvexa.ini is broken ---"), std::string::npos) << text;
  EXPECT_EQ(text.find("an ordinary warning"), std::string::npos) << "level 0 keeps the rest out";

  const auto posted = sink_->WaitFor(kQVMsgConsoleEntry, 5000);
  ASSERT_TRUE(posted.has_value());
  EXPECT_EQ(posted->lParam, 0);
  SQVConsoleEntry entry;
  ASSERT_EQ(env_.interaction.TakeConsoleEntry(static_cast<int32_t>(posted->wParam), &entry, 5000), 1);
  EXPECT_EQ(entry.entryClass, kQVConsoleError);
  EXPECT_EQ(entry.code, kQVErrLoadConfigFile);
  EXPECT_LT(entry.sender, 0) << "the core itself";
  EXPECT_EQ(env_.interaction.TakeConsoleEntry(static_cast<int32_t>(posted->wParam), &entry, 5000), 0)
      << "taken once";
  QVGetLogFile().SetPath("", 5000);
}

TEST_F(EnvNoticeTest, TheConsoleTableReusesFreeSlotsAndIsBounded) {
  SQVConsoleEntry entry;
  entry.entryClass = kQVConsoleInformation;
  EXPECT_EQ(env_.interaction.PostConsoleEntry(entry, 5000), 0) << "no front-end window";
  int32_t error = 0;
  ASSERT_EQ(env_.identity.SetFrontendWindow(window_, &error, 5000), 1);
  for (size_t i = 0; i < kQVMaxConsoleEntries; ++i) ASSERT_EQ(env_.interaction.PostConsoleEntry(entry, 5000), 1);
  EXPECT_EQ(env_.interaction.PostConsoleEntry(entry, 5000), -1) << "full: nobody takes them";
  SQVConsoleEntry taken;
  ASSERT_EQ(env_.interaction.TakeConsoleEntry(5, &taken, 5000), 1);
  EXPECT_EQ(taken.slot, 5);
  EXPECT_EQ(taken.sequence, 5);
  ASSERT_EQ(env_.interaction.PostConsoleEntry(entry, 5000), 1);
  ASSERT_EQ(env_.interaction.TakeConsoleEntry(5, &taken, 5000), 1);
  EXPECT_EQ(taken.sequence, static_cast<int32_t>(kQVMaxConsoleEntries)) << "the free slot was used again";
}

TEST_F(EnvTest, ChosenFoldersAreLogged) {
  const fs::path log = Root() / "Nuvexa.log";
  ASSERT_EQ(QVGetLogFile().SetPath(log.c_str(), 5000), 1);
  QVSetLogLevel(1);
  env_.folders.LogChosenFolders();
  const std::string text = ReadBytes(log);
  EXPECT_NE(text.find("Data folder \"" + DefaultBaseFolder() + "\" (default)."), std::string::npos);
  EXPECT_NE(text.find("Module folder \"" + ModuleFolder() + "\"."), std::string::npos);
  EXPECT_NE(text.find("No settings file was read; every setting has its start value."), std::string::npos);
  ASSERT_EQ(env_.folders.SetSettingsFile(ModuleFolder() + "Nuvexa.ini"), 1);
  env_.folders.LogChosenFolders();
  EXPECT_NE(ReadBytes(log).find("Settings file \"" + ModuleFolder() + "Nuvexa.ini\"."), std::string::npos);
  QVSetLogLevel(0);
  QVGetLogFile().SetPath("", 5000);
}

}  // namespace
