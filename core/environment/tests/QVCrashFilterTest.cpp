// The crash filter. The crashes run as death tests: GoogleTest forks a child
// that installs the filter and faults; the parent then looks at the log, the
// crash folder and what the stand-in supervisor received. They run only in
// the build without sanitizers, whose own handlers would compete.
#include "core/environment/QVCrashFilter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/environment/QVCoreState.h"
#include "core/environment/QVCrashRestart.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/kernel/Thread.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;

const bool kSanitized = !QVCrashFilterAvailable();

// 2024-03-05 14:07:09.250 on the wall clock.
constexpr int64_t kFixedTimeMs = 1709647629250;

[[noreturn]] void Fault() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
  std::abort();
}

// Deep enough to overflow any thread's stack; not a tail call.
volatile int g_depthLimit = 1 << 30;
int Recurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  if (depth >= g_depthLimit) return pad[0];
  return Recurse(depth + 1) + pad[0];
}

enum class Where { kMainThread, kCoreThread, kForeignThread, kCoreThreadOverflow, kTerminate };

void CrashOn(Where where) {
  switch (where) {
    case Where::kMainThread:
      Fault();
    case Where::kCoreThread: {
      auto thread = platform::kernel::StartThread([]() -> uint32_t { Fault(); }, "crasher");
      platform::kernel::WaitOne(*thread, platform::kernel::kInfinite);
      break;
    }
    case Where::kForeignThread:
      std::thread([] { Fault(); }).join();
      break;
    case Where::kCoreThreadOverflow: {
      // Only the thread's alternate signal stack leaves room for the filter.
      auto thread = platform::kernel::StartThread([]() -> uint32_t { return static_cast<uint32_t>(Recurse(0)); });
      platform::kernel::WaitOne(*thread, platform::kernel::kInfinite);
      break;
    }
    case Where::kTerminate:
      // The terminate handler logs and aborts; the abort reaches the filter.
      std::set_terminate(&QVTerminateHandler);
      std::terminate();
  }
  std::abort();
}

// The stand-in supervisor's output: its first entry and the arguments.
std::vector<std::string> StubOutput(const fs::path& file) {
  const std::string bytes = ReadBytes(file);
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\0', start);
    entries.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

// The supervisor runs on after the crashed child: wait for its file.
bool WaitForFile(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::vector<fs::path> Reports(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  return files;
}

class CrashFilterTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // Forked children keep the parent's temporary paths.
    GTEST_FLAG_SET(death_test_style, "fast");
    log_ = Root() / "Nuvexa.log";
    WriteBytes(log_, "");
    crash_ = Root() / "crashes";
    out_ = Root() / "stub.out";
    setenv("NUVEXA_CRASH_STUB_OUT", out_.c_str(), 1);
  }
  void TearDown() override {
    QVRemoveCrashFilter();
    unsetenv("NUVEXA_CRASH_STUB_OUT");
    TempFolderTest::TearDown();
  }

  SQVCrashFilterSetup Setup() const {
    SQVCrashFilterSetup setup;
    setup.logFileLevel = 3;
    setup.saveErrorDump = 1;
    setup.bShowErrorMessage = 1;
    setup.bAutoRestartOnError = 0;
    setup.autoRestartDelayMs = 0;
    setup.logPath = log_.string();
    setup.crashFolder = crash_.string();
    setup.supervisor = NUVEXA_CRASH_STUB_PATH;
    setup.program = "/opt/nuvexa/bin/front end";
    setup.arguments = {"front end", "-x", "/L:old.qvs"};
    return setup;
  }

  fs::path log_, crash_, out_;
};

TEST(CrashReportNameTest, FormatsTheLocalTime) {
  const struct {
    int64_t ms;
    const char* name;
  } cases[] = {
      {kFixedTimeMs, "Nuvexa__240305_140709.txt"},
      {951868799000, "Nuvexa__000229_235959.txt"},
      {946598400000, "Nuvexa__991231_000000.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(QVCrashReportName(c.ms), c.name) << c.ms;
}

TEST(CrashRestartArgumentsTest, AddsTheSetupFileAsOneArgument) {
  const std::vector<std::string> original = {"nuvexa", "-x", "/L:old.qvs"};
  const struct {
    int32_t loadLast;
    const char* path;
    std::vector<std::string> expected;
  } cases[] = {
      {1, "", {"nuvexa", "-x", "/L:old.qvs"}},
      {0, "/data/a.qvs", {"nuvexa", "-x", "/L:old.qvs"}},
      {1, "/data/my \"best\" setup; rm -rf x.qvs", {"nuvexa", "-x", "/L:/data/my \"best\" setup; rm -rf x.qvs"}},
  };
  for (const auto& c : cases) {
    SQVRestartRecord record{};
    record.magic = kQVRestartRecordMagic;
    record.loadLast = c.loadLast;
    std::strncpy(record.path, c.path, sizeof(record.path) - 1);
    EXPECT_EQ(QVRestartArguments(original, record), c.expected) << c.path;
  }
}

TEST(CrashRestartSupervisorTest, RefusesAHostThatIsNotItsParent) {
  char self[] = "nuvexa_restart";
  char host[] = "1";
  char program[] = "/bin/true";
  char argv0[] = "true";
  char* argv[] = {self, host, program, argv0, nullptr};
  EXPECT_EQ(QVRunRestartSupervisor(4, argv, -1, -1, &QVSpawnRestartProgram), 2);
  EXPECT_EQ(QVRunRestartSupervisor(2, argv, -1, -1, &QVSpawnRestartProgram), 2);
}

TEST_F(CrashFilterTest, RemovingGivesThePreviousActionsBack) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep their own handlers";
  struct sigaction mine {};
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  struct sigaction before[2];
  ASSERT_EQ(sigaction(SIGSEGV, &mine, &before[0]), 0);
  ASSERT_EQ(sigaction(SIGBUS, &mine, &before[1]), 0);

  ASSERT_EQ(QVInstallCrashFilter(Setup()), 1);
  EXPECT_TRUE(QVCrashFilterInstalled());
  struct sigaction now {};
  sigaction(SIGSEGV, nullptr, &now);
  EXPECT_EQ(now.sa_sigaction, &QVTopLevelExceptionFilter);
  EXPECT_NE(now.sa_flags & SA_ONSTACK, 0);
  EXPECT_TRUE(platform::kernel::AlternateSignalStacksOn());

  EXPECT_EQ(QVRemoveCrashFilter(), 1);
  EXPECT_EQ(QVRemoveCrashFilter(), 0);
  for (int signal : {SIGSEGV, SIGBUS}) {
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, mine.sa_handler) << signal;
  }
  EXPECT_FALSE(platform::kernel::AlternateSignalStacksOn());
  sigaction(SIGSEGV, &before[0], nullptr);
  sigaction(SIGBUS, &before[1], nullptr);
}

TEST_F(CrashFilterTest, TheCrashFolderIsPrivate) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep their own handlers";
  fs::create_directories(crash_);
  fs::permissions(crash_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(QVInstallCrashFilter(Setup()), 1);
  EXPECT_EQ(fs::status(crash_).permissions() & fs::perms::all, fs::perms::owner_all);
  QVRemoveCrashFilter();

  // A link in its place is not followed: no reports.
  const fs::path elsewhere = Root() / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path link = Root() / "linked";
  fs::create_directory_symlink(elsewhere, link);
  SQVCrashFilterSetup setup = Setup();
  setup.crashFolder = link.string();
  std::vector<std::string> notes;
  ASSERT_EQ(QVInstallCrashFilter(setup, &notes), 1);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("crash reports are off"), std::string::npos);
}

// One crash per row: where it happens, the log level and the dump level.
TEST_F(CrashFilterTest, ACrashWritesTheLineAndThePrivateReport) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep their own handlers";
  const struct {
    const char* name;
    Where where;
    int32_t logLevel;
    int32_t dump;
    bool holdLogLock;
  } cases[] = {
      {"core thread", Where::kCoreThread, 3, 1, false},
      {"foreign thread with memory map", Where::kForeignThread, 1, 2, false},
      {"log lock held elsewhere", Where::kMainThread, 3, 1, true},
      {"no log line", Where::kMainThread, 0, 1, false},
      {"no report", Where::kCoreThread, 3, 0, false},
      {"stack overflow on a core thread", Where::kCoreThreadOverflow, 3, 1, false},
      {"terminate", Where::kTerminate, 3, 1, false},
  };
  const std::regex line(
      R"(([^\n]*\n)?!!! \(\d{6} \d\d:\d\d:\d\d:\d{3}\) Fatal Error        "After closing this dialog, the application will be finished\." !!!\r\n)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(log_, "");
    fs::remove_all(crash_);
    SQVCrashFilterSetup setup = Setup();
    setup.logFileLevel = c.logLevel;
    setup.saveErrorDump = c.dump;
    const int signal = c.where == Where::kTerminate ? SIGABRT : SIGSEGV;
    EXPECT_EXIT(
        {
          if (c.holdLogLock) {
            static const char holder = 0;
            std::thread([] { QVGetLogFile().Acquire(&holder, 1000); }).join();
          }
          if (QVInstallCrashFilter(setup) != 1) std::exit(7);
          if (c.where == Where::kTerminate) QVGetLogFile().SetPath(log_.c_str(), 1000);
          CrashOn(c.where);
        },
        testing::KilledBySignal(signal), "An unrecoverable error was detected");
    const std::string logged = ReadBytes(log_);
    EXPECT_EQ(std::regex_match(logged, line), c.logLevel != 0) << logged;
    const std::vector<fs::path> reports = Reports(crash_);
    ASSERT_EQ(reports.size(), c.dump > 0 ? 1u : 0u);
    if (reports.empty()) continue;
    EXPECT_TRUE(std::regex_match(reports[0].filename().string(), std::regex(R"(Nuvexa__\d{6}_\d{6}\.txt)")));
    EXPECT_EQ(fs::status(reports[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string report = ReadBytes(reports[0]);
    EXPECT_NE(report.find(signal == SIGSEGV ? "signal 11 (SIGSEGV)" : "signal 6 (SIGABRT)"), std::string::npos);
    EXPECT_NE(report.find("backtrace:"), std::string::npos);
    EXPECT_EQ(report.find("memory map:") != std::string::npos, c.dump >= 2);
  }
}

TEST_F(CrashFilterTest, TheReportIsNamedAfterTheCrashTime) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep their own handlers";
  SQVCrashFilterSetup setup = Setup();
  setup.fixedLocalTimeMs = kFixedTimeMs;
  setup.bShowErrorMessage = 0;
  EXPECT_EXIT(
      {
        QVInstallCrashFilter(setup);
        raise(SIGABRT);
      },
      testing::KilledBySignal(SIGABRT), "");
  EXPECT_TRUE(fs::exists(crash_ / "Nuvexa__240305_140709.txt"));
  EXPECT_EQ(ReadBytes(log_),
            "!!! (240305 14:07:09:250) Fatal Error        \"After closing this dialog, the application will be "
            "finished.\" !!!\r\n");
}

struct KilledWithCore {
  bool core;
  bool operator()(int status) const {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV && (WCOREDUMP(status) != 0) == core;
  }
};

// Below level 3 the process leaves no core dump, which would hold all its
// private memory; from 3 on the system's own setting stands.
TEST_F(CrashFilterTest, OnlyLevelThreeAndAboveLeaveACoreDump) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep their own handlers";
  constexpr rlim_t kCoreBytes = 1 << 20;  // a truncated core is enough to tell
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kCoreBytes) GTEST_SKIP() << "no core dumps allowed here";
  const fs::path cores = Root() / "cores";
  fs::create_directories(cores);
  for (const int32_t dump : {1, 3}) {
    SCOPED_TRACE(dump);
    SQVCrashFilterSetup setup = Setup();
    setup.saveErrorDump = dump;
    setup.bShowErrorMessage = 0;
    const KilledWithCore killed{dump >= 3};
    struct rlimit some = limit;
    some.rlim_cur = kCoreBytes;
    EXPECT_EXIT(
        {
          // A core lands in the working folder, not among the build's files.
          if (chdir(cores.c_str()) != 0) std::exit(7);
          setrlimit(RLIMIT_CORE, &some);
          QVInstallCrashFilter(setup);
          CrashOn(Where::kMainThread);
        },
        killed, "");
    fs::remove_all(crash_);
  }
}

// The stand-in supervisor receives the restart record and writes what it
// would start.
TEST_F(CrashFilterTest, TheSupervisorGetsTheRestartRecord) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep their own handlers";
  const char* kOddPath = "/data/my \"best\" setup; echo x.qvs";
  const struct {
    const char* name;
    int32_t delaySeconds;
    int32_t logLevel;
    const char* lastFile;  // null: none recorded
    std::vector<std::string> expected;
  } cases[] = {
      {"no delay, no recorded file", 0, 3, nullptr, {"0", "front end", "-x", "/L:old.qvs"}},
      {"log level 0 still restarts", 1, 0, "/data/a.qvs", {"1000", "front end", "-x", "/L:/data/a.qvs"}},
      {"odd path is one argument", 0, 3, kOddPath, {"0", "front end", "-x", std::string("/L:") + kOddPath}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out_);
    SQVCrashFilterSetup setup = Setup();
    setup.bAutoRestartOnError = 1;
    setup.autoRestartDelayMs = c.delaySeconds * 1000;
    setup.logFileLevel = c.logLevel;
    const std::string tail = "restarted in " + std::to_string(c.delaySeconds) + " seconds";
    EXPECT_EXIT(
        {
          QVCrashFilterNoteLastSetupFile(c.lastFile);
          if (QVInstallCrashFilter(setup) != 1 || QVCrashSupervisorPid() <= 0) std::exit(7);
          CrashOn(Where::kForeignThread);
        },
        testing::KilledBySignal(SIGSEGV), tail);
    ASSERT_TRUE(WaitForFile(out_));
    EXPECT_EQ(StubOutput(out_), c.expected);
    EXPECT_EQ(Reports(crash_).size(), 1u);
    fs::remove_all(crash_);
  }
  QVCrashFilterNoteLastSetupFile(nullptr);
}

// The real supervisor starts the program again, without a shell and with a
// clean signal state.
TEST_F(CrashFilterTest, TheSupervisorStartsTheProgramAgain) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep their own handlers";
  const std::string odd = "/data/it's \"a\" $(touch x); setup.qvs";
  SQVCrashFilterSetup setup = Setup();
  setup.bAutoRestartOnError = 1;
  setup.supervisor = NUVEXA_RESTART_PATH;
  setup.program = NUVEXA_CRASH_STUB_PATH;
  setup.arguments = {"stub", "--record-argv", "a b"};
  EXPECT_EXIT(
      {
        QVCrashFilterNoteLastSetupFile(odd.c_str());
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
        QVInstallCrashFilter(setup);
        CrashOn(Where::kMainThread);
      },
      testing::KilledBySignal(SIGSEGV), "");
  ASSERT_TRUE(WaitForFile(out_));
  const std::vector<std::string> expected = {"program", "stub", "--record-argv", "a b", "/L:" + odd};
  EXPECT_EQ(StubOutput(out_), expected);
  QVCrashFilterNoteLastSetupFile(nullptr);
}

// A normal end closes the pipe: the supervisor leaves and starts nothing.
TEST_F(CrashFilterTest, RemovingLetsTheSupervisorGo) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep their own handlers";
  SQVCrashFilterSetup setup = Setup();
  setup.bAutoRestartOnError = 1;
  ASSERT_EQ(QVInstallCrashFilter(setup), 1);
  const pid_t supervisor = QVCrashSupervisorPid();
  ASSERT_GT(supervisor, 0);
  EXPECT_EQ(QVRemoveCrashFilter(), 1);
  EXPECT_EQ(QVCrashSupervisorPid(), 0);
  EXPECT_NE(kill(supervisor, 0), 0);  // reaped
  EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
