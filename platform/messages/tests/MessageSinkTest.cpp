#include "platform/messages/MessageSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kernel/Clock.h"
#include "platform/messages/RecordingSink.h"
#include "platform/messages/tests/MessageTestSupport.h"

namespace platform::messages {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// A front-end stand-in that notes which thread called it and can refuse.
class ThreadNotingSink final : public MessageSink {
 public:
  bool Post(const Msg&) override {
    postThread = kernel::CurrentThreadId();
    return accept;
  }
  int64_t Send(const Msg& msg) override {
    sendThread = kernel::CurrentThreadId();
    return static_cast<int64_t>(msg.wParam) * 2;
  }
  std::atomic<uint64_t> postThread{0};
  std::atomic<uint64_t> sendThread{0};
  std::atomic<bool> accept{true};
};

TEST(MessageSink, PostAndSendReachTheSinkOnTheCallersThread) {
  auto sink = std::make_shared<ThreadNotingSink>();
  const WindowId id = RegisterSink(sink);
  ASSERT_NE(id, kNoWindow);
  OnNewThread([&] {
    EXPECT_TRUE(PostMessage(id, 1030, 0, 0));
    EXPECT_EQ(SendMessage(id, 1031, 21, 0), 42);
    EXPECT_EQ(sink->postThread.load(), kernel::CurrentThreadId());
    EXPECT_EQ(sink->sendThread.load(), kernel::CurrentThreadId());
    sink->accept = false;
    EXPECT_FALSE(PostMessage(id, 1030, 0, 0)) << "a refusal is reported";
  });
  EXPECT_TRUE(UnregisterSink(id));
}

TEST(MessageSink, RegisteredSinkIsAWindowUntilUnregistered) {
  auto sink = std::make_shared<RecordingSink>();
  const WindowId id = RegisterSink(sink);
  EXPECT_TRUE(IsWindow(id));
  EXPECT_FALSE(DestroyWindow(id)) << "a sink is not a message window";
  EXPECT_EQ(SetTimer(id, 1, 10), 0u);
  ASSERT_TRUE(UnregisterSink(id));
  EXPECT_FALSE(UnregisterSink(id));
  EXPECT_FALSE(IsWindow(id));
  EXPECT_FALSE(PostMessage(id, 1030, 0, 0));
  int64_t result = -1;
  EXPECT_FALSE(SendMessageTimeout(id, 1030, 0, 0, 0, &result));
  EXPECT_TRUE(sink->Messages().empty());
  EXPECT_EQ(RegisterSink(nullptr), kNoWindow);
  EXPECT_NE(RegisterSink(sink), id) << "a new registration gets a new id";
}

TEST(MessageSink, UnregisteringAMessageWindowIsRefused) {
  OnNewThread([] {
    const WindowId w = CreateMessageWindow(
        [](WindowId, uint32_t, uint64_t, int64_t, void*) -> int64_t { return 0; }, nullptr);
    EXPECT_FALSE(UnregisterSink(w));
    EXPECT_TRUE(IsWindow(w));
  });
}

TEST(RecordingSink, RecordsPostsAndSendsInArrivalOrderWithTheirFields) {
  auto sink = std::make_shared<RecordingSink>();
  const WindowId id = RegisterSink(sink);
  sink->SetSendResult(77);
  const uint32_t before = kernel::GetTickCount();
  ASSERT_TRUE(PostMessage(id, 1030, 5, -6));
  EXPECT_EQ(SendMessage(id, 1081, 7, 8), 77);
  const auto messages = sink->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].hwnd, id);
  EXPECT_EQ(messages[0].message, 1030u);
  EXPECT_EQ(messages[0].wParam, 5u);
  EXPECT_EQ(messages[0].lParam, -6);
  EXPECT_LE(static_cast<uint32_t>(messages[0].time - before),
            static_cast<uint32_t>(kernel::GetTickCount() - before));
  EXPECT_EQ(messages[1].message, 1081u);
  sink->Clear();
  EXPECT_TRUE(sink->Messages().empty());
  UnregisterSink(id);
}

TEST(RecordingSink, WaitForReturnsAMessageFromAnotherThreadOrNothingAfterTheTimeOut) {
  auto sink = std::make_shared<RecordingSink>();
  const WindowId id = RegisterSink(sink);
  std::thread poster([id] {
    for (uint64_t i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      PostMessage(id, 1040, i, 0);
    }
    PostMessage(id, 1050, 0, 0);
  });
  const auto fifth =
      sink->WaitFor([](const Msg& m) { return m.message == 1040 && m.wParam == 5; }, kPromptMs);
  ASSERT_TRUE(fifth.has_value());
  EXPECT_EQ(fifth->wParam, 5u);
  const auto last = sink->WaitFor(1050u, kPromptMs);
  ASSERT_TRUE(last.has_value());
  poster.join();
  EXPECT_EQ(sink->Messages().size(), 11u);
  // Already recorded: found without waiting; the first match is returned.
  const auto first = sink->WaitFor(1040u, 0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->wParam, 0u);

  const auto start = Clock::now();
  EXPECT_FALSE(sink->WaitFor(1060u, 50).has_value());
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
  UnregisterSink(id);
}

}  // namespace
}  // namespace platform::messages
