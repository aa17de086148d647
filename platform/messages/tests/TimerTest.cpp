#include "platform/messages/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/messages/tests/MessageTestSupport.h"

namespace platform::messages {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

int64_t NullProc(WindowId, uint32_t, uint64_t, int64_t, void*) { return 0; }

// Takes the next message within the bound; WM_NULL if none came.
Msg NextMessage(uint32_t boundMs = kPromptMs) {
  Msg m;
  if (MsgWaitAny({}, boundMs) != kernel::kWaitObject0 || !PeekMessage(m, kNoWindow, 0, 0, true)) {
    return Msg{};
  }
  return m;
}

TEST(Timer, FiresRepeatedlyNoSoonerThanItsPeriod) {
  OnNewThread([] {
    const WindowId w = CreateMessageWindow(NullProc, nullptr);
    const auto start = Clock::now();
    ASSERT_EQ(SetTimer(w, 5, 30), 5u);
    for (int i = 1; i <= 5; ++i) {
      Msg m;
      ASSERT_EQ(GetMessage(m), 1);  // blocks: only the timer can wake it
      EXPECT_EQ(m.hwnd, w);
      EXPECT_EQ(m.message, WM_TIMER);
      EXPECT_EQ(m.wParam, 5u);
      EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30 * i)) << "tick " << i;
    }
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kPromptMs));
  });
}

TEST(Timer, BusyThreadFindsOneMessagePerTimerNotABacklog) {
  OnNewThread([] {
    constexpr auto kPeriod = std::chrono::milliseconds(100);
    const WindowId a = CreateMessageWindow(NullProc, nullptr);
    const WindowId b = CreateMessageWindow(NullProc, nullptr);
    ASSERT_NE(SetTimer(a, 1, 100), 0u);
    ASSERT_NE(SetTimer(b, 2, 100), 0u);
    std::this_thread::sleep_for(10 * kPeriod);
    EXPECT_EQ(InspectQueue().timersDue, 2u);
    const auto drainStart = Clock::now();
    std::vector<std::pair<WindowId, uint64_t>> fired;
    Msg m;
    while (fired.size() < 100 && PeekMessage(m, kNoWindow, 0, 0, true)) {
      ASSERT_EQ(m.message, WM_TIMER);
      fired.emplace_back(m.hwnd, m.wParam);
    }
    ASSERT_GE(fired.size(), 2u);
    EXPECT_NE(fired[0], fired[1]);
    for (const auto& [hwnd, id] : fired) {
      EXPECT_TRUE((hwnd == a && id == 1) || (hwnd == b && id == 2));
    }
    // A timer taken is due again only a period later; a drain that was that
    // slow (a loaded machine) may legitimately have seen one more round.
    if (Clock::now() - drainStart < kPeriod) {
      EXPECT_EQ(fired.size(), 2u) << "ten periods must not leave ten messages per timer";
    }
  });
}

TEST(Timer, TimerComesAfterPostedMessages) {
  OnNewThread([] {
    const WindowId w = CreateMessageWindow(NullProc, nullptr);
    ASSERT_NE(SetTimer(w, 1, 10), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(PostMessage(w, WM_USER, 0, 0));
    Msg m;
    ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, true));
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, true));
    EXPECT_EQ(m.message, WM_TIMER);
  });
}

TEST(Timer, PeekWithoutRemoveKeepsTheTimerDue) {
  OnNewThread([] {
    constexpr auto kPeriod = std::chrono::milliseconds(300);
    const WindowId w = CreateMessageWindow(NullProc, nullptr);
    ASSERT_NE(SetTimer(w, 3, 300), 0u);
    ASSERT_EQ(MsgWaitAny({}, kPromptMs), kernel::kWaitObject0);
    Msg m;
    ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, false));
    EXPECT_EQ(m.message, WM_TIMER);
    ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, true));
    const auto taken = Clock::now();
    EXPECT_EQ(m.message, WM_TIMER);
    const bool again = PeekMessage(m, kNoWindow, 0, 0, true);
    if (Clock::now() - taken < kPeriod) {
      EXPECT_FALSE(again) << "taken: the next period has begun";
    }
  });
}

TEST(Timer, ResettingTheSameIdReplacesTheTimer) {
  OnNewThread([] {
    const WindowId w = CreateMessageWindow(NullProc, nullptr);
    ASSERT_NE(SetTimer(w, 1, 600'000), 0u);
    const auto start = Clock::now();
    ASSERT_NE(SetTimer(w, 1, 20), 0u);
    const Msg first = NextMessage();
    EXPECT_EQ(first.message, WM_TIMER);
    EXPECT_EQ(first.wParam, 1u);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kPromptMs));
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 1)) << "only one timer had that id";
  });
}

TEST(Timer, KilledTimerNoLongerFires) {
  OnNewThread([] {
    const WindowId w = CreateMessageWindow(NullProc, nullptr);
    ASSERT_NE(SetTimer(w, 1, 10), 0u);
    ASSERT_TRUE(KillTimer(w, 1));
    EXPECT_EQ(MsgWaitAny({}, 100), kernel::kWaitTimeout);
    EXPECT_FALSE(KillTimer(w, 2));
  });
}

TEST(Timer, PeriodBelowTheMinimumIsClamped) {
  OnNewThread([] {
    const WindowId w = CreateMessageWindow(NullProc, nullptr);
    const auto start = Clock::now();
    ASSERT_NE(SetTimer(w, 1, 0), 0u);
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(NextMessage().message, WM_TIMER);
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
  });
}

TEST(Timer, ThreadTimerGetsAFreshIdAndPostsWithoutAWindow) {
  OnNewThread([] {
    const uint64_t first = SetTimer(kNoWindow, 12345, 10);
    ASSERT_NE(first, 0u);
    const uint64_t second = SetTimer(kNoWindow, 12345, 10);
    EXPECT_NE(second, first) << "an id that names no thread timer is not taken";
    EXPECT_EQ(SetTimer(kNoWindow, first, 20), first) << "an existing one is replaced";
    EXPECT_TRUE(KillTimer(kNoWindow, second));
    const Msg m = NextMessage();
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.hwnd, kNoWindow);
    EXPECT_EQ(m.wParam, first);
  });
}

TEST(Timer, OnlyWindowsOfTheCallingThreadTakeTimers) {
  Handler h;
  PumpThread pump(h);
  OnNewThread([&] {
    EXPECT_EQ(SetTimer(pump.Window(), 1, 10), 0u);
    EXPECT_EQ(SetTimer(0xDEAD'BEEFull, 1, 10), 0u);
    EXPECT_FALSE(KillTimer(pump.Window(), 1));
  });
}

TEST(Timer, DueTimerWakesMsgWaitAnyButObjectsStillComeFirst) {
  OnNewThread([] {
    const WindowId w = CreateMessageWindow(NullProc, nullptr);
    auto never = kernel::CreateEvent(true, false);
    kernel::Waitable* objects[] = {never.get()};
    const auto start = Clock::now();
    ASSERT_NE(SetTimer(w, 1, 40), 0u);
    EXPECT_EQ(MsgWaitAny(objects, kPromptMs), kernel::kWaitObject0 + 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
    never->Set();
    EXPECT_EQ(MsgWaitAny(objects, 0), kernel::kWaitObject0);
  });
}

TEST(Timer, FilteredGetMessageSleepsThroughTimersItDoesNotTake) {
  // A due timer of another window must not turn a filtered GetMessage into a
  // busy loop, nor be taken by it.
  OnNewThread([] {
    const WindowId ticking = CreateMessageWindow(NullProc, nullptr);
    const WindowId quiet = CreateMessageWindow(NullProc, nullptr);
    ASSERT_NE(SetTimer(ticking, 1, 10), 0u);
    ASSERT_NE(SetTimer(quiet, 2, 150), 0u);
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    Msg m;
    ASSERT_EQ(GetMessage(m, quiet), 1);
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    EXPECT_EQ(m.hwnd, quiet);
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    // Spinning through the 150 ms would burn about that much processor time;
    // sleeping burns next to none.
    EXPECT_LT(cpuMs, 75.0);
    ASSERT_TRUE(PeekMessage(m, ticking, 0, 0, true));
    EXPECT_EQ(m.wParam, 1u);
  });
}

}  // namespace
}  // namespace platform::messages
