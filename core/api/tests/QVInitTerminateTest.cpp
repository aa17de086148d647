// The exported QVInit and QVTerminate on the library's one core state: the
// start record check, restarts, the worker pool of the running core, and
// repeated start-stop cycles that must leave no thread, file descriptor or
// memory behind. Each test first unloads what earlier tests of the same
// process left (QVUnloadCoreLibrary), so it meets a library whose core state
// is not built yet, whether it runs alone or after others.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/api/Nuvexa.h"
#include "core/api/QVCoreInstance.h"
#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/scheduling/QVAgentRegistry.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/sync/QVThreadStop.h"
#include "core/runtime/pools/QVWorkerPool.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/RecordingSink.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

namespace fs = std::filesystem;
namespace pm = platform::messages;
using platform::testsupport::ReadBytes;
using QVRunTimeEnvironement::SQVAppFrontendData;

constexpr auto kPatience = std::chrono::seconds(30);

size_t CountEntries(const char* folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
  return n;
}
size_t Threads() { return CountEntries("/proc/self/task"); }
// The iterator's own descriptor is counted every time alike.
size_t FileDescriptors() { return CountEntries("/proc/self/fd"); }

// Threads that ended are gone from /proc a moment after their end is
// signalled.
bool ThreadsSettleAt(size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (Threads() > count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The thread count once it has not changed for a while: the threads of a
// stopped core are gone from /proc shortly after their end is signalled.
size_t SettledThreads() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  size_t last = Threads();
  auto stableSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const size_t now = Threads();
    if (now != last) {
      last = now;
      stableSince = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - stableSince > std::chrono::milliseconds(300)) {
      break;
    }
  }
  return last;
}

class QVInitTerminateTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    const int leftBehind = QVIsLibraryInitialised() || QVHasCoreState() ? 1 : 0;
    ASSERT_EQ(QVUnloadCoreLibrary(), leftBehind);
    ASSERT_FALSE(QVHasCoreState());
    ASSERT_FALSE(QVIsLibraryInitialised());
    sink_ = std::make_shared<pm::RecordingSink>();
    window_ = pm::RegisterSink(sink_);
    QVRunTimeEnvironement::QVInitAppFrontendData(record_);
    record_.hModule = 1;
    record_.hFrontendWnd = window_;
    record_.logFileLevel = 3;
    const std::string data = (Root() / "data").string() + "/";
    std::memcpy(record_.baseDataPath, data.data(), data.size());
  }
  void TearDown() override {
    QVTerminate();
    pm::UnregisterSink(window_);
    QVGetLogFile().SetPath("", 30'000);
    TempFolderTest::TearDown();
  }

  fs::path Log() const { return Root() / "data" / "Nuvexa.log"; }

  std::shared_ptr<pm::RecordingSink> sink_;
  pm::WindowId window_ = pm::kNoWindow;
  SQVAppFrontendData record_{};
};

TEST_F(QVInitTerminateTest, WithoutRecordOrModuleInitGives5AndBuildsNothing) {
  EXPECT_EQ(QVInit(nullptr), 5);
  record_.hModule = 0;
  EXPECT_EQ(QVInit(&record_), 5);
  EXPECT_STREQ(QVGetErrorDesc(kQVErrParamMissing), "Reqired parameter missing.");
  EXPECT_FALSE(QVHasCoreState());
  EXPECT_FALSE(QVIsLibraryInitialised());
  EXPECT_FALSE(fs::exists(Root() / "data"));
  EXPECT_EQ(QVTerminate(), 1) << "nothing to stop";
}

TEST_F(QVInitTerminateTest, TheCoreStartsAgainAfterItWasStopped) {
  ASSERT_EQ(QVInit(&record_), 0);
  EXPECT_FALSE(QVIsCoreAborted());
  EXPECT_EQ(QVTerminate(), 0);
  EXPECT_TRUE(QVIsCoreAborted()) << "the abort event ends whatever still waits on the core";
  const std::string first = ReadBytes(Log());
  EXPECT_NE(first.find("Nuvexa core was stopped"), std::string::npos) << first;

  ASSERT_EQ(QVInit(&record_), 0);
  EXPECT_FALSE(QVIsCoreAborted()) << "start-up resets the abort event";
  EXPECT_EQ(ReadBytes(Root() / "data" / "Nuvexa_last.log"), first);
  CQVEntityRef<CQVAgent> idle;
  ASSERT_EQ(QVGetCoreState().agents.FindIdle(30'000, &idle), 1);
  EXPECT_EQ(idle->Activation(), 2);
  idle.Reset();
  EXPECT_EQ(QVTerminate(), 0);
  EXPECT_EQ(QVTerminate(), 1);
}

TEST_F(QVInitTerminateTest, ASecondInitWhileTheCoreRunsIsRefusedAndLeavesTheRunningCoreAsItWas) {
  ASSERT_EQ(QVInit(&record_), 0);
  SQVCoreState& core = QVGetCoreState();
  const pm::WindowId controlWindow = core.messageWindow.Window();
  const uint32_t workers = core.workerPool.WorkerCount();
  const std::string logBefore = ReadBytes(Log());

  SQVAppFrontendData second = record_;
  std::strcpy(second.coreIP, "192.168.1");  // a start would clear it
  EXPECT_EQ(QVInit(&second), kQVErrRegisterEntity);
  EXPECT_STREQ(second.coreIP, "192.168.1") << "the caller's record is untouched";
  EXPECT_TRUE(core.IsStarted());
  CQVEntityRef<CQVAgent> idle;
  ASSERT_EQ(core.agents.FindIdle(30'000, &idle), 1);
  EXPECT_EQ(idle->Activation(), 2);
  idle.Reset();
  EXPECT_TRUE(core.messageWindow.IsRunning());
  EXPECT_EQ(core.messageWindow.Window(), controlWindow) << "the services were not restarted";
  EXPECT_EQ(core.workerPool.WorkerCount(), workers);
  const std::string log = ReadBytes(Log());
  EXPECT_EQ(log.substr(0, logBefore.size()), logBefore) << "the log was not started afresh";
  EXPECT_NE(log.find("A start of the core while it runs was refused (49)."), std::string::npos) << log;

  // QVTerminate stops the core that runs, and says so.
  EXPECT_EQ(QVTerminate(), 0);
  EXPECT_NE(ReadBytes(Log()).find("Nuvexa core was stopped"), std::string::npos);
  EXPECT_EQ(QVTerminate(), 1);
}

TEST_F(QVInitTerminateTest, TheWorkerPoolOfTheStartedCoreRunsWork) {
  if (QVGetProcessorCoreQ() < 2) GTEST_SKIP() << "one processor core: the core starts no worker pool";
  ASSERT_EQ(QVInit(&record_), 0);
  SQVWorkerPool& pool = QVGetCoreState().workerPool;
  EXPECT_EQ(pool.WorkerCount(), static_cast<uint32_t>(std::min(QVGetProcessorCoreQ(), 63)));
  SQVWorkItemList items;
  for (int i = 0; i < 8; ++i) {
    auto* item = new SQVWorkItem();
    item->Init(nullptr, [](SQVWorkItem* it) -> int32_t {
      it->result = 1;
      return 1;
    });
    items.Append(item);
  }
  platform::kernel::EventHandle job;
  int32_t error = -1;
  ASSERT_EQ(pool.Submit(job, items, 30'000, &error), 1) << error;
  ASSERT_EQ(pool.Wait(items, job, 30'000, &error), 1) << error;
  ASSERT_EQ(items.count, 8);
  for (int i = 0; i < items.count; ++i) EXPECT_EQ(items.At(i)->result, 1);
  EXPECT_EQ(QVTerminate(), 0);
  EXPECT_EQ(pool.WorkerCount(), 0u);
}

TEST_F(QVInitTerminateTest, TwentyStartStopCyclesLeaveNoThreadDescriptorOrMemoryBehind) {
  // The recording sink would keep every message; no front-end window here.
  record_.hFrontendWnd = pm::kNoWindow;
  // One cycle first: the library's own statics exist from then on (and a
  // sanitizer's background thread, which starts with the first thread).
  ASSERT_EQ(QVInit(&record_), 0);
  ASSERT_EQ(QVTerminate(), 0);
  const size_t threads = SettledThreads();
  const size_t descriptors = FileDescriptors();

  auto twentyCycles = [&] {
    for (int cycle = 0; cycle < 20; ++cycle) {
      SCOPED_TRACE(cycle);
      ASSERT_EQ(QVInit(&record_), 0);
      EXPECT_GT(Threads(), threads) << "\"IDLE\" and the message window run";
      ASSERT_EQ(QVTerminate(), 0);
    }
    EXPECT_TRUE(ThreadsSettleAt(threads)) << Threads() << " threads, " << threads << " before";
    EXPECT_EQ(QVAbandonedThreadsRunning(), 0u);
    EXPECT_EQ(FileDescriptors(), descriptors);
  };
#ifdef NUVEXA_SANITIZED
  // The sanitizers' own allocator keeps no comparable figures; the leak
  // check at the end of the process covers memory there.
  twentyCycles();
#else
  auto heap = [] {
    malloc_trim(0);
    return static_cast<int64_t>(mallinfo2().uordblks);
  };
  const int64_t before = heap();
  twentyCycles();
  const int64_t afterFirst = heap();
  twentyCycles();
  const int64_t afterSecond = heap();
  twentyCycles();
  const int64_t afterThird = heap();
  // One cycle allocates several hundred KiB (agents, queues, windows, pool
  // threads, registry nodes). The containers that outlive a cycle settle at
  // their capacity within the first twenty; after that a cycle adds nothing.
  // On a loaded machine a queue can still reach a new capacity once in a
  // later round, so of the two further rounds one must add nothing; a leak
  // adds in every round.
  EXPECT_LT(afterFirst - before, 16 * 1024) << "bytes more on the heap after 20 cycles";
  EXPECT_LT(std::min(afterSecond - afterFirst, afterThird - afterSecond), 4 * 1024)
      << "bytes more on the heap in each of two further rounds of 20 cycles: " << afterSecond - afterFirst
      << " and " << afterThird - afterSecond;
#endif
  EXPECT_NE(ReadBytes(Log()).find("Nuvexa core was stopped"), std::string::npos);
}

TEST_F(QVInitTerminateTest, TheFrontEndWindowHearsFromTheAgentRegistry) {
  ASSERT_EQ(QVInit(&record_), 0);
  // "IDLE" changing its state is told to the front end.
  EXPECT_TRUE(sink_->WaitFor(kQVMsgAgentRegistry, 30'000).has_value());
  EXPECT_EQ(QVTerminate(), 0);
  EXPECT_TRUE(sink_
                  ->WaitFor(
                      [](const pm::Msg& m) {
                        return m.message == kQVMsgAgentRegistry &&
                               (m.wParam == kQVAgentUnregistered || m.wParam == kQVAgentUnregisteredEnded);
                      },
                      30'000)
                  .has_value());
}

}  // namespace
