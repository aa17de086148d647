#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/messages/MessageQueue.h"
#include "platform/messages/tests/MessageTestSupport.h"

namespace platform::messages {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;
using kernel::kWaitFailed;
using kernel::kWaitObject0;
using kernel::kWaitTimeout;

TEST(MsgWaitAny, ObjectsComeBeforeMessagesWhenBothAreReady) {
  OnNewThread([] {
    auto a = kernel::CreateEvent(false, false);
    auto b = kernel::CreateEvent(false, false);
    kernel::Waitable* objects[] = {a.get(), b.get()};
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 0, 0));
    b->Set();
    EXPECT_EQ(MsgWaitAny(objects, 0), kWaitObject0 + 1);
    EXPECT_FALSE(b->IsSignalled()) << "the auto-reset object it returned is consumed";
    EXPECT_EQ(MsgWaitAny(objects, 0), kWaitObject0 + 2) << "then the queue";
    EXPECT_EQ(InspectQueue().posted, 1u) << "reporting messages removes none";
  });
}

TEST(MsgWaitAny, ReportsTheQueueWhileAMessageIsPresentAndNotAfterItIsTaken) {
  OnNewThread([] {
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 0, 0));
    EXPECT_EQ(MsgWaitAny({}, 0), kWaitObject0);
    EXPECT_EQ(MsgWaitAny({}, kPromptMs), kWaitObject0) << "still present: reported again";
    Msg m;
    ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, true));
    // The post left the queue's wake signal set; it must not be mistaken for
    // a message, nor make the wait spin until the time-out.
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    EXPECT_EQ(MsgWaitAny({}, 150), kWaitTimeout);
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_LT(cpuMs, 75.0);
  });
}

TEST(MsgWaitAny, QuitRequestCountsAsAMessage) {
  OnNewThread([] {
    PostQuitMessage(0);
    EXPECT_EQ(MsgWaitAny({}, 0), kWaitObject0);
  });
}

TEST(MsgWaitAny, PostFromAnotherThreadEndsTheWait) {
  std::atomic<uint64_t> id{0};
  std::atomic<uint32_t> result{0};
  std::thread waiter([&] {
    auto never = kernel::CreateEvent(true, false);
    kernel::Waitable* objects[] = {never.get()};
    Msg m;
    PeekMessage(m, kNoWindow, 0, 0, false);  // the queue exists before the id is known
    id = kernel::CurrentThreadId();
    result = MsgWaitAny(objects, kPromptMs);
  });
  ASSERT_TRUE(Eventually([&] { return id.load() != 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most likely blocked by now
  ASSERT_TRUE(PostThreadMessage(id, WM_USER, 0, 0));
  waiter.join();
  EXPECT_EQ(result.load(), kWaitObject0 + 1);
}

TEST(MsgWaitAny, ObjectSignalledFromAnotherThreadEndsTheWait) {
  auto event = kernel::CreateEvent(false, false);
  std::atomic<uint32_t> result{0};
  std::thread waiter([&] {
    kernel::Waitable* objects[] = {event.get()};
    result = MsgWaitAny(objects, kPromptMs);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  event->Set();
  waiter.join();
  EXPECT_EQ(result.load(), kWaitObject0);
}

TEST(MsgWaitAny, RunsMessagesSentToTheThreadAndReportsTheQueue) {
  std::atomic<int> calls{0};
  Handler h{[&](WindowId, uint32_t, uint64_t wParam, int64_t) -> int64_t {
    ++calls;
    return static_cast<int64_t>(wParam);
  }};
  std::atomic<WindowId> window{kNoWindow};
  std::atomic<uint32_t> result{0};
  std::atomic<int> callsAtReturn{-1};
  std::thread waiter([&] {
    window = CreateMessageWindow(HandlerProc, &h);
    auto never = kernel::CreateEvent(true, false);
    kernel::Waitable* objects[] = {never.get()};
    result = MsgWaitAny(objects, kPromptMs);
    callsAtReturn = calls.load();
  });
  ASSERT_TRUE(Eventually([&] { return window.load() != kNoWindow; }));
  int64_t reply = 0;
  EXPECT_TRUE(SendMessageTimeout(window, WM_USER, 8, 0, kPromptMs, &reply));
  EXPECT_EQ(reply, 8);
  waiter.join();
  EXPECT_EQ(result.load(), kWaitObject0 + 1);
  EXPECT_EQ(callsAtReturn.load(), 1) << "the sent message ran before the wait returned";
}

TEST(MsgWaitAny, TimesOutAfterItsTimeOutWhenNothingArrives) {
  OnNewThread([] {
    auto never = kernel::CreateEvent(true, false);
    kernel::Waitable* objects[] = {never.get()};
    const auto start = Clock::now();
    EXPECT_EQ(MsgWaitAny(objects, 60), kWaitTimeout);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(never->WaitingThreads(), 0u);
  });
}

TEST(MsgWaitAny, RefusesNullObjectsAndMoreThanSixtyThree) {
  OnNewThread([] {
    auto e = kernel::CreateEvent(true, false);
    std::vector<kernel::Waitable*> list(kernel::kMaxWaitObjects, e.get());
    EXPECT_EQ(MsgWaitAny(list, 0), kWaitFailed) << "the queue needs the last slot";
    list.pop_back();
    EXPECT_EQ(MsgWaitAny(list, 0), kWaitTimeout);
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 0, 0));
    EXPECT_EQ(MsgWaitAny(list, 0), kWaitObject0 + kernel::kMaxWaitObjects - 1);
    list[3] = nullptr;
    EXPECT_EQ(MsgWaitAny(list, 0), kWaitFailed);
  });
}

}  // namespace
}  // namespace platform::messages
