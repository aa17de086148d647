// The message-window thread of the runtime on the environment's real
// window-class table.

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/services/QVMessageWindow.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVEnvironmentWindowClasses.h"
#include "platform/kernel/Event.h"
#include "platform/kernel/Thread.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/MessageWindow.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace pk = platform::kernel;
namespace pm = platform::messages;

constexpr uint32_t kPatienceMs = 30'000;
constexpr int32_t kTestClass = 0;
constexpr uint32_t kPing = pm::WM_USER + 7;

struct Received {
  std::atomic<uint64_t> thread{0};
  std::atomic<uint64_t> wParam{0};
  std::atomic<int> destroyed{0};
  pk::EventHandle arrived = pk::CreateEvent(false, false);
};

int64_t RecordingProc(pm::WindowId window, uint32_t message, uint64_t wParam, int64_t lParam, void* user) {
  auto* received = static_cast<Received*>(user);
  if (message == kPing) {
    received->thread = pk::CurrentThreadId();
    received->wParam = wParam;
    received->arrived->Set();
    return 1;
  }
  if (message == pm::WM_DESTROY) ++received->destroyed;
  return pm::DefWindowProc(window, message, wParam, lParam);
}

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class QVMessageWindowTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    SQVEnvironmentSetup setup;
    setup.moduleFolder = Root() / "module";
    ASSERT_EQ(environment_.Setup(setup), 1);
    ASSERT_TRUE(QVSetWindowClassProcedure(kTestClass, &RecordingProc));
  }
  void TearDown() override {
    QVSetWindowClassProcedure(kTestClass, nullptr);
    TempFolderTest::TearDown();
  }

  SQVMessageWindowDesc Describe(int32_t classIndex) {
    SQVMessageWindowDesc d;
    d.core = reinterpret_cast<SQVCoreState*>(&environment_);
    d.classes = &classes_;
    d.timeout = kPatienceMs;
    d.classIndex = classIndex;
    d.creationParam = &received_;
    return d;
  }

  SQVEnvironment environment_;
  CQVEnvironmentWindowClasses classes_{environment_};
  Received received_;
};

TEST_F(QVMessageWindowTest, TheWindowRunsOnItsOwnThreadUntilStopped) {
  SQVMessageWindow window;
  int32_t error = -1;
  ASSERT_EQ(window.Start(Describe(kTestClass), &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_TRUE(window.IsRunning());
  const pm::WindowId id = window.Window();
  ASSERT_TRUE(pm::IsWindow(id));
  EXPECT_EQ(environment_.gui.WindowClassUseCount(kTestClass), 1);

  ASSERT_TRUE(pm::PostMessage(id, kPing, 42, 0));
  ASSERT_EQ(pk::WaitOne(*received_.arrived, kPatienceMs), pk::kWaitObject0);
  EXPECT_EQ(received_.wParam.load(), 42u);
  EXPECT_EQ(received_.thread.load(), window.threadId);
  EXPECT_NE(received_.thread.load(), pk::CurrentThreadId());

  window.Stop(kPatienceMs, 0);
  EXPECT_FALSE(window.IsRunning());
  EXPECT_EQ(window.LastExitCode(), 0u);
  EXPECT_FALSE(pm::IsWindow(id));
  EXPECT_EQ(received_.destroyed.load(), 1) << "the window is destroyed on its own thread";
  EXPECT_EQ(environment_.gui.WindowClassUseCount(kTestClass), -1) << "the last use released the class";
  EXPECT_EQ(window.desc.creationParam, nullptr);
}

TEST_F(QVMessageWindowTest, ASecondWindowOfARegisteredClassOnlyRaisesItsUseCount) {
  SQVMessageWindow first;
  SQVMessageWindow second;
  ASSERT_EQ(first.Start(Describe(kTestClass), nullptr), 1);
  ASSERT_EQ(second.Start(Describe(kTestClass), nullptr), 1);
  EXPECT_EQ(environment_.gui.WindowClassUseCount(kTestClass), 2);
  EXPECT_NE(first.Window(), second.Window());
  first.Stop(kPatienceMs, 0);
  EXPECT_EQ(environment_.gui.WindowClassUseCount(kTestClass), 1);
  EXPECT_TRUE(pm::IsWindow(second.Window()));
  second.Destroy();
  EXPECT_EQ(environment_.gui.WindowClassUseCount(kTestClass), -1);
}

TEST_F(QVMessageWindowTest, StartingAgainStopsTheWindowThatRuns) {
  SQVMessageWindow window;
  ASSERT_EQ(window.Start(Describe(kTestClass), nullptr), 1);
  const pm::WindowId before = window.Window();
  ASSERT_EQ(window.Start(Describe(9), nullptr), 1);
  EXPECT_FALSE(pm::IsWindow(before));
  EXPECT_TRUE(pm::IsWindow(window.Window()));
  EXPECT_EQ(environment_.gui.WindowClassUseCount(kTestClass), -1);
  EXPECT_EQ(environment_.gui.WindowClassUseCount(9), 1);
  window.Destroy();
}

TEST_F(QVMessageWindowTest, IncompleteDescriptionsAreRefusedWith5) {
  SQVMessageWindow window;
  SQVMessageWindowDesc noParam = Describe(kTestClass);
  noParam.creationParam = nullptr;
  SQVMessageWindowDesc noCore = Describe(kTestClass);
  noCore.core = nullptr;
  SQVMessageWindowDesc noTable = Describe(kTestClass);
  noTable.classes = nullptr;
  for (const SQVMessageWindowDesc& d : {noParam, noCore, noTable, Describe(10), Describe(-1)}) {
    int32_t error = 0;
    EXPECT_EQ(window.Start(d, &error), 0);
    EXPECT_EQ(error, kQVErrParamMissing);
    EXPECT_FALSE(window.IsRunning());
  }
}

TEST_F(QVMessageWindowTest, FailuresLeaveNothingRunning) {
  SQVMessageWindow window;
  int32_t error = 0;
  // Class 5 has no window procedure.
  EXPECT_EQ(window.Start(Describe(5), &error), -1);
  EXPECT_EQ(error, kQVErrRegisterEntity);
  EXPECT_EQ(environment_.gui.WindowClassUseCount(5), -1);
  // A class whose owner has not installed its procedure.
  EXPECT_EQ(window.Start(Describe(3), &error), -1);
  EXPECT_EQ(error, kQVErrRegisterEntity);
  // No module instance in the environment.
  ASSERT_EQ(environment_.identity.SetModuleHandle(0, nullptr, kPatienceMs), 1);
  EXPECT_EQ(window.Start(Describe(kTestClass), &error), -1);
  EXPECT_EQ(error, kQVErrInstanceHandleMissing);
  EXPECT_FALSE(window.IsRunning());
  EXPECT_EQ(window.classRegistered, 0);

  SQVEnvironment notSetUp;
  CQVEnvironmentWindowClasses classes(notSetUp);
  SQVMessageWindowDesc d = Describe(kTestClass);
  d.classes = &classes;
  EXPECT_EQ(window.Start(d, &error), -1);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
}

TEST_F(QVMessageWindowTest, TheCallersStopEventIsResetAndEndsTheThread) {
  SQVMessageWindow window;
  SQVMessageWindowDesc d = Describe(kTestClass);
  d.stopEvent = pk::CreateEvent(true, true);
  ASSERT_EQ(window.Start(d, nullptr), 1);
  EXPECT_FALSE(d.stopEvent->IsSignalled());
  const pm::WindowId id = window.Window();
  d.stopEvent->Set();
  EXPECT_TRUE(Eventually([&] { return !window.IsRunning(); }));
  EXPECT_FALSE(pm::IsWindow(id));
  window.Stop(kPatienceMs, 0);
  EXPECT_EQ(window.LastExitCode(), 0u);
  EXPECT_EQ(environment_.gui.WindowClassUseCount(kTestClass), -1);
}

}  // namespace
