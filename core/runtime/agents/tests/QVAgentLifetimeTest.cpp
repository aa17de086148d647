// What a thread may still reach after the other side has gone: late answers
// of senders that gave up, and abandoned threads whose owners were freed.
// Meant to run under AddressSanitizer and ThreadSanitizer too.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"

namespace pk = platform::kernel;

namespace {

class QVLifetimeTest : public QVAgentTest {};

// The sender's slot lives in storage the test zeroes once the sender has
// left: an answer that still reached it would show there.
TEST_F(QVLifetimeTest, AnswerAfterTheSenderTimedOutNeverReachesItsSlot) {
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  Make(agent, "A");
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  std::atomic<bool> senderLeft{false};
  agent->handler = [&](QVTestActiveAgent&, uint32_t*, int32_t* result, int32_t, int32_t code, void*) {
    if (code == kQVAgentReqPublishState) {
      // Answers only after the sender has given up and its slot is gone.
      while (!senderLeft.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      *result = 7;
    }
    return 1;
  };
  alignas(SQVReplySlot) unsigned char storage[sizeof(SQVReplySlot)];
  int answeredLate = 0;
  for (int round = 0; round < 50 && answeredLate == 0; ++round) {
    senderLeft = false;
    const size_t before = agent->CountHandled(kQVAgentReqPublishState);
    std::thread sender([&] {
      auto* slot = new (storage) SQVReplySlot(nullptr);
      slot->timeout = 20;
      agent->PostRequest(kQVAgentReqPublishState, pk::kInfinite, nullptr, slot);
      slot->~SQVReplySlot();
    });
    sender.join();
    std::memset(storage, 0, sizeof(storage));
    senderLeft = true;
    // Every earlier request has been handled once this one is answered.
    int32_t period = 0;
    ASSERT_EQ(Send(agent.Get(), kQVAgentReqGetPeriod, &period), 1);
    // A request the sender took back never reached the handler: try again.
    if (agent->CountHandled(kQVAgentReqPublishState) == before) continue;
    ++answeredLate;
    EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage), [](unsigned char b) { return b == 0; }))
        << "the late answer was written into the slot its sender had left";
  }
  EXPECT_EQ(answeredLate, 1) << "the receiver never took the request before the sender gave up";
}

}  // namespace
