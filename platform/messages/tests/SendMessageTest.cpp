#include "platform/messages/SendMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messages/MessageQueue.h"
#include "platform/messages/tests/MessageTestSupport.h"

namespace platform::messages {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kPing = WM_APP + 1;
constexpr uint32_t kAsk = WM_APP + 2;
constexpr uint32_t kQuery = WM_APP + 3;

TEST(SendMessage, ToOwnWindowCallsTheProcedureDirectly) {
  OnNewThread([] {
    const uint64_t me = kernel::CurrentThreadId();
    std::vector<uint64_t> callers;
    Handler h{[&](WindowId, uint32_t, uint64_t wParam, int64_t lParam) -> int64_t {
      callers.push_back(kernel::CurrentThreadId());
      return static_cast<int64_t>(wParam) + lParam;
    }};
    const WindowId w = CreateMessageWindow(HandlerProc, &h);
    EXPECT_EQ(SendMessage(w, kPing, 40, 2), 42);
    ASSERT_EQ(callers.size(), 1u) << "called before SendMessage returned";
    EXPECT_EQ(callers[0], me);
    EXPECT_EQ(InspectQueue().posted, 0u) << "nothing goes through the queue";
  });
}

TEST(SendMessage, ToAnotherThreadRunsThereAndReturnsTheResult) {
  std::atomic<uint64_t> ranOn{0};
  Handler h{[&](WindowId, uint32_t message, uint64_t wParam, int64_t) -> int64_t {
    if (message != kPing) return 0;
    ranOn = kernel::CurrentThreadId();
    return static_cast<int64_t>(wParam) * 3;
  }};
  PumpThread pump(h);
  EXPECT_EQ(SendMessage(pump.Window(), kPing, 14, 0), 42);
  EXPECT_EQ(ranOn.load(), pump.ThreadId());
  int64_t result = 0;
  EXPECT_TRUE(SendMessageTimeout(pump.Window(), kPing, -1, 0, kPromptMs, &result));
  EXPECT_EQ(result, -3);
  // Many round trips in a row: no reply is lost or given to the wrong send.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(SendMessage(pump.Window(), kPing, static_cast<uint64_t>(i), 0), i * 3);
  }
}

TEST(SendMessage, SentMessagesRunBeforePostedOnes) {
  std::vector<uint32_t> order;  // touched by the receiver only
  Handler h{[&](WindowId, uint32_t message, uint64_t, int64_t) -> int64_t {
    order.push_back(message);
    return 0;
  }};
  std::atomic<WindowId> window{kNoWindow};
  auto queuedBoth = kernel::CreateEvent(true, false);
  std::thread receiver([&] {
    window = CreateMessageWindow(HandlerProc, &h);
    ASSERT_TRUE(PostMessage(window, WM_USER, 0, 0));
    ASSERT_TRUE(AwaitIncomingSend());
    Msg m;
    ASSERT_EQ(GetMessage(m), 1);
    DispatchMessage(m);
  });
  ASSERT_TRUE(Eventually([&] { return window.load() != kNoWindow; }));
  int64_t result = -1;
  EXPECT_TRUE(SendMessageTimeout(window, kPing, 0, 0, kPromptMs, &result));
  receiver.join();
  EXPECT_EQ(order, (std::vector<uint32_t>{kPing, WM_USER}));
}

// A thread busy with work of its own answers its senders between items
// without waiting and leaves what was posted to it alone.
TEST(SendMessage, DeliverSentMessagesRunsSendsAndLeavesPostedOnes) {
  std::vector<uint32_t> order;  // touched by the receiver only
  Handler h{[&](WindowId, uint32_t message, uint64_t, int64_t) -> int64_t {
    order.push_back(message);
    return 7;
  }};
  std::atomic<WindowId> window{kNoWindow};
  std::atomic<int> deliveredWithout{-1};
  std::atomic<int> delivered{-1};
  std::thread receiver([&] {
    deliveredWithout = DeliverSentMessages() ? 1 : 0;  // no queue yet
    window = CreateMessageWindow(HandlerProc, &h);
    ASSERT_TRUE(PostMessage(window, WM_USER, 0, 0));
    ASSERT_TRUE(AwaitIncomingSend());
    delivered = DeliverSentMessages() ? 1 : 0;
    EXPECT_FALSE(DeliverSentMessages()) << "nothing left to run";
    EXPECT_EQ(InspectQueue().posted, 1u);
  });
  ASSERT_TRUE(Eventually([&] { return window.load() != kNoWindow; }));
  int64_t result = -1;
  EXPECT_TRUE(SendMessageTimeout(window, kPing, 0, 0, kPromptMs, &result));
  EXPECT_EQ(result, 7);
  receiver.join();
  EXPECT_EQ(deliveredWithout.load(), 0);
  EXPECT_EQ(delivered.load(), 1);
  EXPECT_EQ(order, (std::vector<uint32_t>{kPing}));
}

TEST(SendMessage, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  constexpr int kRounds = 300;
  std::atomic<WindowId> windows[2] = {kNoWindow, kNoWindow};
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  auto body = [&](int self) {
    Handler h{[](WindowId, uint32_t, uint64_t wParam, int64_t) -> int64_t {
      return static_cast<int64_t>(wParam) + 1;
    }};
    windows[self] = CreateMessageWindow(HandlerProc, &h);
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();
    const WindowId other = windows[1 - self];
    for (int i = 0; i < kRounds; ++i) {
      int64_t r = 0;
      // Both threads are inside SendMessage most of the time; each must serve
      // the other's sends while it waits for its own reply.
      if (!SendMessageTimeout(other, kPing, static_cast<uint64_t>(i), 0, kPromptMs, &r) || r != i + 1) {
        ++failures;
        break;
      }
    }
    // Serve the other side until it is done too.
    ++ready;
    while (ready.load() < 4) {
      MsgWaitAny({}, 1);
    }
  };
  std::thread a(body, 0), b(body, 1);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(SendMessage, AReplyCanSendBackToTheBlockedSender) {
  // The receiver's procedure asks the sender a question while the sender is
  // still waiting for the answer to its own send.
  std::atomic<WindowId> asker{kNoWindow};
  Handler answerer{[&](WindowId, uint32_t message, uint64_t wParam, int64_t) -> int64_t {
    if (message != kAsk) return 0;
    return SendMessage(asker, kQuery, wParam, 0) * 10;
  }};
  PumpThread pump(answerer);
  OnNewThread([&] {
    Handler h{[](WindowId, uint32_t message, uint64_t wParam, int64_t) -> int64_t {
      return message == kQuery ? static_cast<int64_t>(wParam) + 1 : 0;
    }};
    asker = CreateMessageWindow(HandlerProc, &h);
    int64_t r = 0;
    EXPECT_TRUE(SendMessageTimeout(pump.Window(), kAsk, 4, 0, kPromptMs, &r));
    EXPECT_EQ(r, 50);
  });
}

// How a sender waits on a receiver that will end without serving it.
struct DeadReceiverCase {
  const char* what;
  bool destroyWindowOnly;  // false: the whole thread ends
  bool withTimeout;
};

class SendToEndingReceiver : public ::testing::TestWithParam<DeadReceiverCase> {};

TEST_P(SendToEndingReceiver, FailsPromptly) {
  const DeadReceiverCase& c = GetParam();
  std::atomic<int> procCalls{0};
  Handler h{[&](WindowId, uint32_t, uint64_t, int64_t) -> int64_t {
    ++procCalls;
    return 7;
  }};
  std::atomic<WindowId> window{kNoWindow};
  auto senderDone = kernel::CreateEvent(true, false);
  std::thread receiver([&] {
    window = CreateMessageWindow(HandlerProc, &h);
    // Never pumps: ends the window or the thread once the send is queued.
    ASSERT_TRUE(AwaitIncomingSend());
    if (c.destroyWindowOnly) {
      ASSERT_TRUE(DestroyWindow(window));
      // Stay alive until the sender is back, so the failure comes from the
      // destroyed window and not from the end of the thread.
      EXPECT_EQ(kernel::WaitOne(*senderDone, kPromptMs), kernel::kWaitObject0);
    }
  });
  ASSERT_TRUE(Eventually([&] { return window.load() != kNoWindow; }));
  const auto start = Clock::now();
  int64_t result = -1;
  bool ok = true;
  if (c.withTimeout) {
    ok = SendMessageTimeout(window, kPing, 0, 0, 3 * kPromptMs, &result);
  } else {
    result = SendMessage(window, kPing, 0, 0);
  }
  const auto elapsed = Clock::now() - start;
  senderDone->Set();
  receiver.join();
  EXPECT_FALSE(ok && c.withTimeout);
  EXPECT_EQ(result, 0);
  EXPECT_LT(elapsed, std::chrono::milliseconds(kPromptMs)) << "the sender waited for nothing";
  // The send never runs; DestroyWindow sends WM_DESTROY, the end of a thread
  // calls no procedure.
  EXPECT_EQ(procCalls.load(), c.destroyWindowOnly ? 1 : 0);
  EXPECT_FALSE(IsWindow(window));
}

INSTANTIATE_TEST_SUITE_P(Receivers, SendToEndingReceiver,
                         ::testing::Values(DeadReceiverCase{"ThreadEnds", false, false},
                                           DeadReceiverCase{"ThreadEndsTimed", false, true},
                                           DeadReceiverCase{"WindowDestroyed", true, false},
                                           DeadReceiverCase{"WindowDestroyedTimed", true, true}),
                         [](const ::testing::TestParamInfo<DeadReceiverCase>& info) {
                           return info.param.what;
                         });

TEST(SendMessage, TimedOutSendIsNeverDeliveredLater) {
  std::atomic<int> pings{0};
  Handler h{[&](WindowId, uint32_t message, uint64_t, int64_t) -> int64_t {
    if (message == kPing) ++pings;
    return 1;
  }};
  std::atomic<WindowId> window{kNoWindow};
  auto senderDone = kernel::CreateEvent(true, false);
  std::thread receiver([&] {
    window = CreateMessageWindow(HandlerProc, &h);
    ASSERT_EQ(kernel::WaitOne(*senderDone, kPromptMs), kernel::kWaitObject0);
    Msg m;
    while (PeekMessage(m, kNoWindow, 0, 0, true)) DispatchMessage(m);
  });
  ASSERT_TRUE(Eventually([&] { return window.load() != kNoWindow; }));
  const auto start = Clock::now();
  int64_t result = -1;
  EXPECT_FALSE(SendMessageTimeout(window, kPing, 0, 0, 50, &result));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(result, 0);
  senderDone->Set();
  receiver.join();
  EXPECT_EQ(pings.load(), 0) << "its lParam may point into a frame that is gone";
}

TEST(SendMessage, ToAnUnknownWindowFailsAtOnce) {
  int64_t result = -1;
  EXPECT_FALSE(SendMessageTimeout(0xDEAD'BEEFull, kPing, 0, 0, kernel::kInfinite, &result));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(SendMessage(kNoWindow, kPing, 0, 0), 0);
}

TEST(SendMessage, ManySendersToOneReceiverEachGetTheirOwnReply) {
  Handler h{[](WindowId, uint32_t, uint64_t wParam, int64_t lParam) -> int64_t {
    return static_cast<int64_t>(wParam) * 1000 + lParam;
  }};
  PumpThread pump(h);
  std::atomic<int> wrong{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < 4; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < 500; ++i) {
        if (SendMessage(pump.Window(), kPing, static_cast<uint64_t>(s), i) != s * 1000 + i) ++wrong;
      }
    });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace platform::messages
