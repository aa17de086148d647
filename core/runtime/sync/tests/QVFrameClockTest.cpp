#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/sync/QVFrameClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "core/runtime/sync/QVSyncParam.h"
#include "core/runtime/sync/tests/QVTestClock.h"
#include "core/runtime/sync/tests/QVTestWaits.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Thread.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/MessageWindow.h"
#include "platform/messages/SendMessage.h"

namespace pk = platform::kernel;
namespace pm = platform::messages;

namespace {

constexpr int64_t kFrequency = 10'000'000;

SQVSyncParam Param(double fps, int64_t reference, int64_t frequency = kFrequency) {
  SQVSyncParam p;
  QVInitSyncParam(p);
  p.referenceCounter = reference;
  p.counterFrequency = frequency;
  p.frequency = static_cast<double>(frequency);
  p.referenceTick = reference * 1000 / (frequency > 0 ? frequency : 1);
  p.fps = fps;
  return p;
}

// Frame boundary k of a clock's grid.
int64_t Boundary(const SQVFrameClock& c, double k) {
  return c.reference + static_cast<int64_t>(k * c.period);
}

TEST(SyncParam, InitSetsDefaults) {
  SQVSyncParam p;
  p.referenceCounter = 7;
  p.bSyncOutput = 1;
  QVInitSyncParam(p);
  EXPECT_EQ(p.referenceCounter, 0);
  EXPECT_EQ(p.counterFrequency, 0);
  EXPECT_EQ(p.bSyncOutput, 0);
  EXPECT_EQ(p.fps, 29.97);
  EXPECT_FALSE(p.IsValid()) << "no counter frequency";

  SQVStereoOptions s{5, 9.0};
  QVInitStereoOptions(s);
  EXPECT_EQ(s.bNoneWaitSync, 0);
  EXPECT_EQ(s.maxMatchDiffTime, 0.001);
}

TEST(FrameClock, StartAcceptsOnlyValidParameters) {
  struct Case {
    double fps;
    int64_t frequency;
    int expected;
  } cases[] = {
      {0.0005, kFrequency, 0},
      {1000.5, kFrequency, 0},
      {29.97, 0, 0},
      {29.97, -1, 0},
      {std::numeric_limits<double>::quiet_NaN(), kFrequency, 0},
      {0.001, kFrequency, 1},
      {1000.0, kFrequency, 1},
  };
  QVTestClock clock;
  clock.Freeze(1'000'000'000);
  for (const Case& c : cases) {
    SQVFrameClock fc;
    EXPECT_EQ(fc.Start(Param(c.fps, 0, c.frequency)), c.expected) << c.fps << " fps, " << c.frequency;
    EXPECT_EQ(fc.active, c.expected);
    EXPECT_EQ(fc.waitEvent != nullptr, c.expected == 1);
  }
}

TEST(FrameClock, StartPutsTheClockOnTheGridOfItsParameters) {
  QVTestClock clock;
  // 25 fps: 400,000 counts a frame; started 3 frames and 5 counts after the
  // reference, so the next boundary is frame 4.
  clock.Freeze(1000 + 3 * 400'000 + 5);
  SQVFrameClock fc;
  ASSERT_EQ(fc.Start(Param(25.0, 1000)), 1);
  EXPECT_EQ(fc.tickMode, 0);
  EXPECT_EQ(fc.frequency, 10'000'000.0);
  EXPECT_EQ(fc.period, 400'000.0);
  EXPECT_EQ(fc.tolerance, 600'001);
  EXPECT_EQ(fc.frameIndex, 4.0);
  EXPECT_EQ(fc.next, 1000 + 4 * 400'000);
  EXPECT_EQ(fc.params.fps, 25.0);
  EXPECT_EQ(fc.params.referenceCounter, 1000);
}

TEST(FrameClock, ClocksStartedFromOneParameterShareTheFrameGrid) {
  QVTestClock clock;
  const SQVSyncParam param = Param(60.0, 123'456);  // 166,666.67 counts a frame
  SQVFrameClock a, b, c;
  clock.Freeze(123'456 + 10'050'000);
  ASSERT_EQ(a.Start(param), 1);
  clock.Freeze(123'456 + 10'100'000);  // later in the same frame
  ASSERT_EQ(b.Start(param), 1);
  clock.Freeze(123'456 + 37'654'321);  // seconds later
  ASSERT_EQ(c.Start(param), 1);
  EXPECT_EQ(a.next, b.next);
  EXPECT_EQ(a.frameIndex, b.frameIndex);
  for (const SQVFrameClock* fc : {&a, &b, &c}) {
    EXPECT_EQ(fc->frameIndex, std::floor(fc->frameIndex)) << "a whole frame";
    EXPECT_EQ(fc->next, Boundary(a, fc->frameIndex)) << "on a's grid";
  }
  EXPECT_GE(c.next, 123'456 + 37'654'321);
  EXPECT_LT(c.next - (123'456 + 37'654'321), 166'667);
}

TEST(FrameClock, DueBoundaryReturnsAtOnceAndAFrameWaitsUntilItsBoundary) {
  QVTestClock clock;
  clock.Freeze(400'000);
  SQVFrameClock fc;
  ASSERT_EQ(fc.Start(Param(25.0, 0)), 1);  // now exactly on frame 1
  EXPECT_EQ(fc.next, 400'000);
  clock.Freeze(800'000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fc.WaitNextFrame(), 1) << "frame 2 is due now";
  EXPECT_LT(QVElapsedMs(start), 5000.0);
  EXPECT_EQ(fc.frameIndex, 2.0);

  // Frame 3 is 40 ms ahead of a running clock: the wait ends at its boundary.
  clock.RunFrom(800'000);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(fc.WaitNextFrame(), 1);
  EXPECT_GE(QVElapsedMs(start), 39.0);
  EXPECT_EQ(fc.frameIndex, 3.0);
  EXPECT_GE(pk::QueryPerformanceCounter(), fc.next - 10'000)
      << "not more than the truncated millisecond early";
}

TEST(FrameClock, CallerBlockedForSeveralFramesReAlignsToTheGrid) {
  QVTestClock clock;
  clock.Freeze(200'000);  // half a frame at 25 fps
  SQVFrameClock fc;
  ASSERT_EQ(fc.Start(Param(25.0, 0)), 1);
  EXPECT_EQ(fc.frameIndex, 1.0);

  // Blocked until 5.3 frames: the next return is at frame 6, not frames 2..6.
  clock.RunFrom(5 * 400'000 + 120'000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fc.WaitNextFrame(), 1);
  EXPECT_GE(QVElapsedMs(start), 27.0) << "waited for the 0.7 frame left to frame 6";
  EXPECT_EQ(fc.frameIndex, 6.0);
  EXPECT_EQ(fc.next, 6 * 400'000);
  EXPECT_EQ(fc.WaitNextFrame(), 1);
  EXPECT_GE(fc.frameIndex, 7.0);
}

TEST(FrameClock, ReAlignsAfterARealBlockInsteadOfCatchingUp) {
  SQVFrameClock fc;
  ASSERT_EQ(fc.Start(Param(100.0, pk::QueryPerformanceCounter())), 1);  // 10 ms frames
  ASSERT_EQ(fc.WaitNextFrame(), 1);
  const double before = fc.frameIndex;
  std::this_thread::sleep_for(std::chrono::milliseconds(55));
  ASSERT_EQ(fc.WaitNextFrame(), 1);
  EXPECT_GE(fc.frameIndex - before, 5.0) << "skipped the missed frames in one call";
  EXPECT_GE(pk::QueryPerformanceCounter(), fc.next - 10'000);
  EXPECT_EQ(fc.next, Boundary(fc, fc.frameIndex));
}

TEST(FrameClock, TickModeWhenTheSettingsCounterIsNotOurs) {
  QVTestClock clock;
  // The tick count's upper half is dropped: ticks 2^32 + 1,000,000 read as 1,000,000.
  clock.Freeze(((int64_t{1} << 32) + 1'000'000) * 10'000);
  SQVSyncParam p = Param(50.0, 0, 1000);  // 20 ms frames
  p.referenceTick = 999'990;
  SQVFrameClock fc;
  ASSERT_EQ(fc.Start(p), 1);
  EXPECT_EQ(fc.tickMode, 1);
  EXPECT_EQ(fc.frequency, 1000.0);
  EXPECT_EQ(fc.period, 20.0);
  EXPECT_EQ(fc.reference, 999'990);
  EXPECT_EQ(fc.now, 1'000'000);
  EXPECT_EQ(fc.frameIndex, 1.0);
  EXPECT_EQ(fc.next, 1'000'010);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fc.WaitNextFrame(), 1);
  EXPECT_GE(QVElapsedMs(start), 30.0) << "frame 2 was 30 ms ahead of the frozen clock";
  EXPECT_EQ(fc.next, 1'000'030);
}

TEST(FrameClock, InterruptEndsAPendingWaitWithZero) {
  SQVFrameClock fc;
  EXPECT_EQ(fc.WaitNextFrame(), 0) << "not started";
  EXPECT_EQ(fc.Interrupt(), kQVErrNone);
  ASSERT_EQ(fc.Start(Param(1.0, pk::QueryPerformanceCounter() + 5'000'000)), 1);  // boundary 0.5 s ahead

  std::atomic<int> result{99};
  pk::EventHandle wake = fc.waitEvent;
  std::thread pacer([&] { result = fc.WaitNextFrame(); });
  ASSERT_TRUE(QVWaitForWaiters(*wake, 1));
  EXPECT_EQ(fc.Interrupt(), kQVErrNothingToDo);
  pacer.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(fc.WaitNextFrame(), 0) << "stays interrupted";

  ASSERT_EQ(fc.Start(Param(1000.0, pk::QueryPerformanceCounter())), 1) << "a restart clears it";
  EXPECT_EQ(fc.WaitNextFrame(), 1);
}

// An output window's thread paces its frames with the clock; its windows must
// keep receiving messages meanwhile, without the frame coming early.
TEST(FrameClock, DispatchesWindowMessagesWhileItWaits) {
  struct Window {
    std::atomic<bool> waiting{false};
    std::atomic<int> received{0};
    std::atomic<int> receivedWhileWaiting{0};
  } window;
  std::atomic<pm::WindowId> hwnd{pm::kNoWindow};
  std::atomic<int> result{99};
  std::atomic<int64_t> lateBy{0};
  pk::EventHandle wake;
  std::atomic<bool> started{false};

  std::thread pacer([&] {
    hwnd = pm::CreateMessageWindow(
        [](pm::WindowId, uint32_t message, uint64_t, int64_t, void* data) -> int64_t {
          auto* w = static_cast<Window*>(data);
          if (message == pm::WM_USER + 1) {
            w->received.fetch_add(1);
            if (w->waiting.load()) w->receivedWhileWaiting.fetch_add(1);
            return 42;
          }
          return 0;
        },
        &window);
    SQVFrameClock fc;
    fc.Start(Param(1.0, pk::QueryPerformanceCounter()));  // one frame a second
    wake = fc.waitEvent;
    started = true;
    window.waiting = true;
    result = fc.WaitNextFrame();
    window.waiting = false;
    lateBy = pk::QueryPerformanceCounter() - fc.next;
    pm::DestroyWindow(hwnd);
  });
  while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(QVWaitForWaiters(*wake, 1));
  EXPECT_TRUE(pm::PostMessage(hwnd, pm::WM_USER + 1, 0, 0));
  EXPECT_EQ(pm::SendMessage(hwnd, pm::WM_USER + 1, 0, 0), 42) << "sent messages run inside the wait";
  pacer.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(window.received.load(), 2);
  EXPECT_EQ(window.receivedWhileWaiting.load(), 2);
  EXPECT_GE(lateBy.load(), -10'000) << "a message does not end the frame early";
}

TEST(FrameClock, QuitRequestEndsTheWaitAndStaysForTheThreadsLoop) {
  std::atomic<uint64_t> threadId{0};
  std::atomic<int> result{99};
  std::atomic<int> loopResult{99};
  std::atomic<uint64_t> exitCode{0};
  pk::EventHandle wake;
  std::atomic<bool> started{false};

  std::thread pacer([&] {
    threadId = pk::CurrentThreadId();
    SQVFrameClock fc;
    fc.Start(Param(1.0, pk::QueryPerformanceCounter()));  // one frame a second
    wake = fc.waitEvent;
    started = true;
    result = fc.WaitNextFrame();
    pm::Msg msg;
    loopResult = pm::GetMessage(msg);
    exitCode = msg.wParam;
  });
  while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(QVWaitForWaiters(*wake, 1));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(pm::PostThreadMessage(threadId, pm::WM_QUIT, 7, 0));
  pacer.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_LT(QVElapsedMs(start), 5000.0);
  EXPECT_EQ(loopResult.load(), 0) << "the thread's own loop still sees the quit";
  EXPECT_EQ(exitCode.load(), 7u);
}

TEST(FrameClock, ResetReturnsToTheInitialState) {
  QVTestClock clock;
  clock.Freeze(12'345'678);
  SQVFrameClock fc;
  ASSERT_EQ(fc.Start(Param(60.0, 0)), 1);
  ASSERT_EQ(fc.Start(Param(30.0, 5)), 1) << "restart of an active clock";
  EXPECT_EQ(fc.params.fps, 30.0);
  EXPECT_EQ(fc.reference, 5);
  fc.Reset();
  EXPECT_EQ(fc.active, 0);
  EXPECT_EQ(fc.waitEvent, nullptr);
  EXPECT_EQ(fc.next, 0);
  EXPECT_EQ(fc.period, 0.0);
  EXPECT_EQ(fc.params.fps, 29.97);
  EXPECT_EQ(fc.params.counterFrequency, 0);
  EXPECT_EQ(fc.WaitNextFrame(), 0);
}

}  // namespace
