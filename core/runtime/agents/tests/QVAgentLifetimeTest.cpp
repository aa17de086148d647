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

class QVLifetimeTest : public QVAgentTest {
 protected:
  // An open agent that only this test holds, so that it can be freed; with
  // start its thread runs.
  CQVEntityRef<QVTestPassiveAgent> Loose(const char* name, std::atomic<bool>* destroyed, bool start) {
    auto agent = QVNewEntity<QVTestPassiveAgent>();
    agent->destroyed = destroyed;
    CQVAgentCreateParam p;
    Fill(p, name);
    EXPECT_EQ(agent->Create(&p), 1) << p.error;
    int32_t e = -1;
    EXPECT_EQ(agent->Open(&e), 1);
    if (start) {
      EXPECT_EQ(agent->StartThread(), 1);
    }
    return agent;
  }
  // Stops, destroys and frees an agent made by Loose.
  static void Free(CQVEntityRef<QVTestPassiveAgent>& agent) {
    int32_t e = 0;
    QVStopAgent(agent.Get(), pk::kInfinite, &e);
    agent->Destroy();
    agent.Reset();
  }
  // Waits until the handler of the stuck thread has returned and the thread
  // has ended.
  static void AwaitAbandonedThread(CQVAgent* agent) {
    const pk::ThreadHandle t = agent->AbandonedThread();
    ASSERT_TRUE(t);
    EXPECT_EQ(pk::WaitOne(*t, 30'000), pk::kWaitObject0);
  }
};

// A handler that blocks until released, then returns what the test asks.
auto BlockingHandler(int32_t blockedCode, std::atomic<bool>& entered, std::atomic<bool>& release, int returned) {
  return [&entered, &release, blockedCode, returned](auto&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code != blockedCode) return 1;
    entered = true;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return returned;
  };
}

// The child's end report on its way out must not reach the owner it had
// when it was abandoned (under AddressSanitizer the old code read freed
// memory in the owner's queue).
TEST_F(QVLifetimeTest, AbandonedChildDoesNotReportToItsFreedOwner) {
  std::atomic<bool> ownerGone{false};
  auto owner = Loose("Owner", &ownerGone, /*start=*/true);
  auto child = Make(QVNewEntity<QVTestProcessAgent>(41), "Child", true, owner.Get());
  ASSERT_EQ(Send(child.Get(), kQVAgentReqActivateSync), 1);
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  // Returning 0 ends the work: kQVAgentReqStepFinished to the owner.
  child->handler = BlockingHandler(kQVTestWork, entered, release, 0);
  ASSERT_EQ(child->PostRequest(kQVTestWork, pk::kInfinite, nullptr, nullptr), 1);
  ASSERT_TRUE(QVEventually([&] { return entered.load(); }));
  int32_t exitCode = 0;
  QVStopAgent(child.Get(), 50, &exitCode);
  EXPECT_EQ(exitCode, kQVExitAbandoned);
  Free(owner);
  ASSERT_TRUE(ownerGone.load());
  release = true;
  AwaitAbandonedThread(child.Get());
  EXPECT_EQ(child->GetOwner(0), nullptr);
}

// A host abandoned inside a cycle still has its forward table when its
// handler returns; the targets may be freed by then.
TEST_F(QVLifetimeTest, AbandonedHostPostsNoForwardEntryToAFreedTarget) {
  std::atomic<bool> targetGone{false};
  auto target = Loose("Target", &targetGone, /*start=*/false);
  auto host = QVNewEntity<QVTestActiveAgent>(30);
  Make(host, "Host");
  host->trigger.SetMask(1);
  ASSERT_EQ(Send(host.Get(), kQVAgentReqActivateSync), 1);
  SQVForwardEntry entry;
  entry.installer = host.Get();
  entry.target = target.Get();
  entry.host = host.Get();
  entry.list = 0;
  entry.code = kQVTestWork;
  ASSERT_EQ(Send(host.Get(), kQVAgentReqToggleForward, &entry), 1);
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  // The cycle ends with list 0 of the forward table posted.
  host->handler = BlockingHandler(kQVAgentReqStart, entered, release, 1);
  ASSERT_EQ(host->PostRequest(kQVAgentReqStart, pk::kInfinite, nullptr, nullptr), 1);
  ASSERT_TRUE(QVEventually([&] { return entered.load(); }));
  ASSERT_EQ(host->Handled().back().cycleFlag, 1);
  int32_t exitCode = 0;
  QVStopAgent(host.Get(), 50, &exitCode);
  EXPECT_EQ(exitCode, kQVExitAbandoned);
  Free(target);
  ASSERT_TRUE(targetGone.load());
  release = true;
  AwaitAbandonedThread(host.Get());
}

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
