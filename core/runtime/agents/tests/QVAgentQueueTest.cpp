// The request queue, reply slots and the trigger record.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/sync/QVReplySlot.h"
#include "core/runtime/sync/tests/QVTestWaits.h"
#include "core/runtime/agents/QVTriggerRecord.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/MessageWindow.h"
#include "platform/messages/SendMessage.h"

namespace pk = platform::kernel;

namespace {

using QVQueueTest = QVAgentTest;

std::vector<uint32_t> Drain(CQVAgent& agent) {
  std::vector<uint32_t> codes;
  int32_t code = 0;
  void* p = nullptr;
  int32_t extra = 0;
  while (agent.PopRequest(&code, &p, &extra) == 1) codes.push_back(static_cast<uint32_t>(code));
  return codes;
}

TEST(QVReplySlotTest, AnswerWakesTheWaiterWithTheResult) {
  SQVReplySlot slot(nullptr);
  ASSERT_TRUE(slot.event);
  slot.timeout = 0;
  EXPECT_EQ(slot.Wait(), 0);
  EXPECT_EQ(slot.Answer(7), 1);
  EXPECT_EQ(slot.Wait(), 1);
  EXPECT_EQ(slot.Result(), 7);
  EXPECT_EQ(slot.Reset(), 1);
  EXPECT_EQ(slot.Result(), 0);
  EXPECT_EQ(slot.Wait(), 0);
  slot.Close();
  EXPECT_FALSE(slot.event);
  EXPECT_EQ(slot.timeout, pk::kInfinite);
}

TEST(QVReplySlotTest, SlotWithoutEventAnswersMinusOne) {
  SQVReplySlot slot;
  EXPECT_EQ(slot.Wait(), -1);
  EXPECT_EQ(slot.Reset(), -1);
  EXPECT_EQ(slot.Answer(5), -1);
  EXPECT_EQ(slot.Result(), -1);
  EXPECT_EQ(slot.EnsureEvent(), 1);
  EXPECT_TRUE(slot.event);
}

TEST(QVTriggerRecordTest, CompleteAppliesThePendingMaskChangeAndAnswersTheStartReply) {
  SQVTriggerRecord t;
  SQVReplySlot slot(nullptr);
  t.SetMask(0b0111);
  t.readyBits = 0b0111;
  t.clearBits = 0b0110;
  t.setBits = 0b1000;
  t.startReply = &slot;
  t.Complete(-1);
  EXPECT_EQ(t.Mask(), 0b1001u);
  EXPECT_EQ(t.readyBits, 0u);
  EXPECT_EQ(t.clearBits, 0u);
  EXPECT_EQ(t.startReply, nullptr);
  EXPECT_EQ(slot.Result(), -1);

  // Without bits to clear the mask stays.
  t.setBits = 0b0110;
  t.Complete(1);
  EXPECT_EQ(t.Mask(), 0b1001u);
}

TEST(QVTriggerRecordTest, ClearAnswersTheStoredStartReplyWithZero) {
  SQVTriggerRecord t;
  SQVReplySlot slot(nullptr);
  slot.result = 9;
  t.SetMask(5);
  t.startReply = &slot;
  t.ClearKeepMask();
  EXPECT_EQ(slot.Result(), 0);
  EXPECT_EQ(t.Mask(), 5u);
  SQVReplySlot noEvent;
  t.startReply = &noEvent;
  t.Clear();
  EXPECT_EQ(noEvent.Result(), -1);
  EXPECT_EQ(t.Mask(), 0u);
}

TEST_F(QVQueueTest, PostingToAnAgentThatIsNotOpenIsRefused) {
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  CQVAgentCreateParam p;
  Fill(p, "A");
  ASSERT_EQ(agent->Create(&p), 1);
  int32_t error = 0;
  EXPECT_EQ(agent->PostRequest(kQVAgentReqStart, 0, &error, nullptr), -2);
  EXPECT_EQ(error, kQVErrAgentWrongState);
  int32_t e = 0;
  ASSERT_EQ(agent->Open(&e), 1);
  EXPECT_EQ(agent->PostRequest(kQVAgentReqStart, 0, &error, nullptr), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(agent->Terminate(0), 1);
  EXPECT_EQ(agent->PostRequest(kQVAgentReqStart, 0, &error, nullptr), -2);
  EXPECT_EQ(error, kQVErrAgentWrongState);
  agent->Destroy();
}

TEST_F(QVQueueTest, PostingWhileTheCoreAbortsFailsWithError56) {
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
  QVSetCoreAbort();
  int32_t error = 0;
  EXPECT_EQ(agent->PostRequest(kQVAgentReqStart, pk::kInfinite, &error, nullptr), -1);
  EXPECT_EQ(error, kQVErrSignalInterface);
  QVResetCoreAbort();
  EXPECT_EQ(agent->PostRequest(kQVAgentReqStart, 0, &error, nullptr), 1);
}

TEST_F(QVQueueTest, IdenticalTailRequestsCollapse) {
  struct Case {
    std::vector<uint32_t> posted;
    std::vector<uint32_t> queued;
  };
  const Case cases[] = {
      {{kQVAgentReqStart, kQVAgentReqStart}, {kQVAgentReqStart}},
      {{kQVAgentReqStart, kQVAgentReqStop, kQVAgentReqStart},
       {kQVAgentReqStart, kQVAgentReqStop, kQVAgentReqStart}},
      {{kQVAgentReqDataSetChanged, kQVAgentReqDataSetChanged, kQVAgentReqDataSetChanged,
        kQVAgentReqAgentEnded},
       {kQVAgentReqDataSetChanged, kQVAgentReqAgentEnded}},
  };
  for (const Case& c : cases) {
    auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
    for (uint32_t code : c.posted) ASSERT_EQ(agent->PostRequest(code, 0, nullptr, nullptr), 1);
    EXPECT_EQ(Drain(*agent), c.queued);
  }
}

TEST_F(QVQueueTest, EmptySlotEntriesAreSkippedAndAnEmptiedQueueRestarts) {
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
  ASSERT_EQ(agent->PostRequest(kQVAgentReqStart, 0, nullptr, nullptr), 1);
  ASSERT_EQ(agent->PostRequest(kQVEmptySlotCode, 0, nullptr, nullptr), 1);
  ASSERT_EQ(agent->PostRequest(kQVAgentReqStop, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Drain(*agent), (std::vector<uint32_t>{kQVAgentReqStart, kQVAgentReqStop}));
  for (const auto* ring : {&agent->queue.waiting, &agent->queue.inHand}) {
    EXPECT_EQ(ring->headIndex, 0u);
    EXPECT_EQ(ring->count, 0u);
  }
  EXPECT_FALSE(agent->queueSignal.OwnEvent()->IsSignalled());
  ASSERT_EQ(agent->PostRequest(kQVAgentReqCancel, 0, nullptr, nullptr), 1);
  EXPECT_TRUE(agent->queueSignal.OwnEvent()->IsSignalled());
}

// A backlog grows by doubling, and the first take moves every waiting
// request into the loop's hand without copying a single one; what is posted
// meanwhile waits behind them.
TEST_F(QVQueueTest, TakingABacklogMovesNothingAndItsBufferDoubles) {
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
  // Codes of the agent's own, numbered from 200.
  constexpr uint32_t kOwn = 200;
  for (uint32_t i = 0; i < 45; ++i) ASSERT_EQ(agent->PostRequest(kOwn + i, 0, nullptr, nullptr), 1);
  EXPECT_EQ(agent->queue.waiting.capacity, 80u);  // 10 reserved, doubled
  const SQVAgentMsg* backlog = agent->queue.waiting.buffer;
  int32_t code = 0;
  void* p = nullptr;
  int32_t extra = 0;
  ASSERT_EQ(agent->PopRequest(&code, &p, &extra), 1);
  EXPECT_EQ(code, static_cast<int32_t>(kOwn));
  EXPECT_EQ(agent->queue.inHand.buffer, backlog);
  EXPECT_EQ(agent->queue.inHand.count, 45u);
  EXPECT_TRUE(agent->queue.NothingWaiting());
  ASSERT_EQ(agent->PostRequest(kOwn + 45, 0, nullptr, nullptr), 1);
  EXPECT_EQ(agent->QueuedCount(), 45);
  std::vector<uint32_t> expected;
  for (uint32_t i = 1; i <= 45; ++i) expected.push_back(kOwn + i);
  EXPECT_EQ(Drain(*agent), expected);
}

// Blocks the agent's loop inside a handler until released.
struct QVQueueBlocker {
  pk::EventHandle entered = pk::CreateEvent(true, false);
  pk::EventHandle release = pk::CreateEvent(true, false);
  void Hold() {
    entered->Set();
    pk::WaitOne(*release, pk::kInfinite);
  }
};

// A loop that fell behind by 10,000 requests handles every one of them, in
// order, and a repeat of the request at the tail was never queued.
TEST_F(QVQueueTest, ABacklogOfTenThousandIsHandledInOrderWithRepeatedTailsDropped) {
  constexpr uint32_t kBacklog = 10'000;
  QVQueueBlocker block;
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A");
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  agent->handler = [&](QVTestActiveAgent&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVTestWorkB) block.Hold();
    return 1;
  };
  ASSERT_EQ(agent->PostRequest(kQVTestWorkB, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(pk::WaitOne(*block.entered, 30'000), pk::kWaitObject0);
  std::vector<std::pair<int32_t, void*>> expected;
  for (uint32_t i = 0; i < kBacklog; ++i) {
    const int32_t code = i % 5 == 2 ? kQVTestWorkC : kQVTestWork;
    void* const p = reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1));
    ASSERT_EQ(agent->PostRequest(code, 30'000, nullptr, p), 1);
    // The same request again while it is the last one queued: dropped.
    if (i % 3 == 0) {
      ASSERT_EQ(agent->PostRequest(code, 30'000, nullptr, p), 1);
    }
    expected.emplace_back(code, p);
  }
  EXPECT_EQ(agent->QueuedCount(), kBacklog);
  block.release->Set();
  ASSERT_TRUE(QVEventually([&] {
    return agent->CountHandled(kQVTestWork) + agent->CountHandled(kQVTestWorkC) == kBacklog;
  }));
  std::vector<std::pair<int32_t, void*>> handled;
  for (const QVHandled& h : agent->Handled()) {
    if (h.code == kQVTestWork || h.code == kQVTestWorkC) handled.emplace_back(h.code, h.pointer);
  }
  EXPECT_EQ(handled, expected);
  EXPECT_EQ(agent->QueuedCount(), 0);
}

// Requests the loop has taken into its hand in one go but not handled yet
// are still queued: a repeat of the last merges with it, a removal drops
// it, a flush answers it, and it counts.
TEST_F(QVQueueTest, RequestsTakenIntoTheLoopsHandStayQueuedUntilHandled) {
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
  int a = 0;
  int b = 0;
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 0, nullptr, nullptr), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWorkB, 0, nullptr, &a), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWorkC, 0, nullptr, &b), 1);
  int32_t code = 0;
  void* p = nullptr;
  int32_t extra = 0;
  ASSERT_EQ(agent->PopRequest(&code, &p, &extra), 1);
  ASSERT_EQ(code, static_cast<int32_t>(kQVTestWork));
  ASSERT_EQ(agent->queue.inHand.count, 3u) << "all three were taken in one go";
  ASSERT_TRUE(agent->queue.NothingWaiting());
  EXPECT_EQ(agent->QueuedCount(), 2);

  ASSERT_EQ(agent->PostRequest(kQVTestWorkC, 0, nullptr, &b), 1);
  EXPECT_EQ(agent->QueuedCount(), 2) << "a repeat of the last request in hand is dropped";
  EXPECT_EQ(agent->RemoveQueuedRequests(kQVTestWorkB, &a), 1);
  EXPECT_EQ(agent->RemoveQueuedRequests(kQVTestWorkB, &a), 0);
  ASSERT_EQ(agent->PostRequest(kQVTestWorkB, 0, nullptr, &a), 1);
  std::vector<std::pair<int32_t, void*>> left;
  while (agent->PopRequest(&code, &p, &extra) == 1) left.emplace_back(code, p);
  EXPECT_EQ(left, (std::vector<std::pair<int32_t, void*>>{{kQVTestWorkC, &b}, {kQVTestWorkB, &a}}));

  // A synchronous request in hand is answered 0 when the agent stops.
  SQVReplySlot slot(nullptr);
  slot.result = 42;
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 0, nullptr, nullptr), 1);
  std::atomic<int> posted{-100};
  std::thread sender(
      [&] { posted = agent->PostRequest(kQVAgentReqPublishState, pk::kInfinite, nullptr, &slot); });
  ASSERT_TRUE(QVWaitForWaiters(*slot.event, 1));
  ASSERT_EQ(agent->PopRequest(&code, &p, &extra), 1);
  ASSERT_EQ(agent->QueuedCount(), 1);
  EXPECT_EQ(agent->Terminate(pk::kInfinite), 1);
  sender.join();
  EXPECT_EQ(posted.load(), 1);
  EXPECT_EQ(slot.Result(), 0);
  EXPECT_EQ(agent->QueuedCount(), 0);
}

// The loop takes every waiting request in one go; when the agent is closed
// while it handles the first of them, it handles none of the rest, and a
// synchronous one among them is answered 0.
TEST_F(QVQueueTest, AClosedAgentHandlesNoMoreOfTheRequestsItTookInOneGo) {
  QVQueueBlocker first;
  QVQueueBlocker second;
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A");
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  agent->handler = [&](QVTestActiveAgent&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVTestWork) first.Hold();
    if (code == kQVTestWorkB) second.Hold();
    return 1;
  };
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(pk::WaitOne(*first.entered, 30'000), pk::kWaitObject0);
  // Both wait behind the first: the loop takes them together.
  ASSERT_EQ(agent->PostRequest(kQVTestWorkB, 30'000, nullptr, nullptr), 1);
  SQVReplySlot slot(nullptr);
  slot.result = 42;
  std::atomic<int> posted{-100};
  std::thread sender(
      [&] { posted = agent->PostRequest(kQVAgentReqPublishState, pk::kInfinite, nullptr, &slot); });
  ASSERT_TRUE(QVWaitForWaiters(*slot.event, 1));
  first.release->Set();
  ASSERT_EQ(pk::WaitOne(*second.entered, 30'000), pk::kWaitObject0);
  EXPECT_TRUE(agent->queue.NothingWaiting());
  // The closer cannot have the work lock while the handler runs: it closes
  // beside the thread and answers what is queued.
  EXPECT_EQ(agent->Terminate(50), -1);
  sender.join();
  EXPECT_EQ(posted.load(), 1);
  EXPECT_EQ(slot.Result(), 0);
  second.release->Set();
  EXPECT_EQ(agent->WaitThreadEnd(30'000), 1);
  EXPECT_EQ(agent->CountHandled(kQVAgentReqPublishState), 0u);
}

// An active agent serves its thread's windows between requests, also between
// those it took in one go: a message another thread sends while the first is
// handled runs before the second.
TEST_F(QVQueueTest, MessagesSentToAnActiveAgentsWindowRunBetweenRequestsTakenInOneGo) {
  namespace pm = platform::messages;
  constexpr uint32_t kSent = pm::WM_USER + 1;
  QVQueueBlocker gate;
  std::atomic<pm::WindowId> window{pm::kNoWindow};
  std::atomic<bool> sentRan{false};
  std::atomic<int> sentRanBeforeSecond{-1};
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A");
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  agent->handler = [&](QVTestActiveAgent&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVTestWorkC) {
      window = pm::CreateMessageWindow(
          [](pm::WindowId, uint32_t message, uint64_t, int64_t, void* ran) -> int64_t {
            if (message == kSent) static_cast<std::atomic<bool>*>(ran)->store(true);
            return 1;
          },
          &sentRan);
      gate.Hold();
    } else if (code == kQVTestWork) {
      // Returns once the message sent meanwhile is waiting for this thread.
      EXPECT_TRUE(QVEventually([] { return pm::InspectQueue().sent != 0; }));
    } else if (code == kQVTestWorkB) {
      sentRanBeforeSecond = sentRan.load() ? 1 : 0;
    }
    return 1;
  };
  ASSERT_EQ(agent->PostRequest(kQVTestWorkC, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(pk::WaitOne(*gate.entered, 30'000), pk::kWaitObject0);
  // Both wait behind the first: the loop takes them together.
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWorkB, 30'000, nullptr, nullptr), 1);
  gate.release->Set();
  ASSERT_TRUE(QVEventually([&] { return agent->CountHandled(kQVTestWork) == 1; }));
  std::thread sender([&] { EXPECT_EQ(pm::SendMessage(window.load(), kSent, 0, 0), 1); });
  ASSERT_TRUE(QVEventually([&] { return sentRanBeforeSecond.load() != -1; }));
  sender.join();
  EXPECT_EQ(sentRanBeforeSecond.load(), 1);
}

TEST_F(QVQueueTest, RemovingQueuedRequestsKeepsTheOrderOfTheRest) {
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
  int s1 = 0;
  int s2 = 0;
  const std::pair<uint32_t, void*> posted[] = {
      {kQVAgentReqDataSetChanged, &s1}, {kQVAgentReqStart, nullptr}, {kQVAgentReqDataSetChanged, &s2},
      {kQVAgentReqDataSetChanged, &s1}, {kQVAgentReqStop, &s1},      {kQVAgentReqDataSetChanged, &s1}};
  for (auto [code, p] : posted) ASSERT_EQ(agent->PostRequest(code, 0, nullptr, p), 1);
  EXPECT_EQ(agent->RemoveQueuedRequests(kQVAgentReqDataSetChanged, &s1), 1);
  EXPECT_EQ(agent->RemoveQueuedRequests(kQVAgentReqDataSetChanged, &s1), 0);
  std::vector<std::pair<uint32_t, void*>> left;
  int32_t code = 0;
  void* p = nullptr;
  int32_t extra = 0;
  while (agent->PopRequest(&code, &p, &extra) == 1) left.emplace_back(code, p);
  EXPECT_EQ(left,
            (std::vector<std::pair<uint32_t, void*>>{
                {kQVAgentReqStart, nullptr}, {kQVAgentReqDataSetChanged, &s2}, {kQVAgentReqStop, &s1}}));
}

TEST_F(QVQueueTest, RequestsCarryTheReceiversTriggerMaskAtPostingTime) {
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
  agent->trigger.SetMask(3);
  ASSERT_EQ(agent->PostRequest(kQVAgentReqStart, 0, nullptr, nullptr), 1);
  agent->trigger.SetMask(5);
  ASSERT_EQ(agent->PostRequest(kQVAgentReqStop, 0, nullptr, nullptr), 1);
  int32_t code = 0;
  void* p = nullptr;
  int32_t extra = 0;
  ASSERT_EQ(agent->PopRequest(&code, &p, &extra), 1);
  EXPECT_EQ(extra, 3);
  ASSERT_EQ(agent->PopRequest(&code, &p, &extra), 1);
  EXPECT_EQ(extra, 5);
}

TEST_F(QVQueueTest, SynchronousRequestToAnAgentThatStopsIsAnsweredZero) {
  // The agent is open but its loop does not run: the request stays queued
  // until the agent is terminated.
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
  SQVReplySlot slot(nullptr);
  slot.result = 42;
  std::atomic<int> posted{-100};
  std::thread sender(
      [&] { posted = agent->PostRequest(kQVAgentReqStartSync, pk::kInfinite, nullptr, &slot); });
  ASSERT_TRUE(QVWaitForWaiters(*slot.event, 1));
  EXPECT_EQ(agent->Terminate(pk::kInfinite), 1);
  sender.join();
  EXPECT_EQ(posted.load(), 1);
  EXPECT_EQ(slot.Result(), 0);
}

TEST_F(QVQueueTest, SenderWhoseSlotTimesOutTakesItsRequestBack) {
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
  SQVReplySlot slot(nullptr);
  slot.timeout = 20;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(agent->PostRequest(kQVAgentReqPublishState, pk::kInfinite, nullptr, &slot), 1);
  EXPECT_GE(QVElapsedMs(start), 19.0);
  EXPECT_EQ(slot.Result(), 0);
  EXPECT_EQ(agent->QueuedCount(), 0);
}

TEST_F(QVQueueTest, SecondIdenticalSynchronousPostDoesNotWait) {
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
  SQVReplySlot slot(nullptr);
  std::thread first([&] { agent->PostRequest(kQVAgentReqPublishState, pk::kInfinite, nullptr, &slot); });
  ASSERT_TRUE(QVWaitForWaiters(*slot.event, 1));
  // Same code and slot at the tail: merged, and this poster returns at once.
  EXPECT_EQ(agent->PostRequest(kQVAgentReqPublishState, pk::kInfinite, nullptr, &slot), 1);
  EXPECT_EQ(agent->QueuedCount(), 1);
  agent->FlushQueue(pk::kInfinite, false);
  first.join();
}

// A poster that took the guard before the gate was set is still appending
// when the flush starts: the flush must wait for it, not empty or free the
// queue underneath it (checked under ThreadSanitizer).
TEST_F(QVQueueTest, FlushWaitsForAPosterThatHoldsTheGuard) {
  for (int round = 0; round < 20; ++round) {
    auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
    std::atomic<bool> go{false};
    std::vector<std::thread> posters;
    std::vector<std::unique_ptr<SQVReplySlot>> slots;
    for (int i = 0; i < 4; ++i) slots.push_back(std::make_unique<SQVReplySlot>(nullptr));
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
      posters.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        for (int k = 0; k < 50; ++k) agent->PostRequest(kQVTestWork + (k % 3), 0, nullptr, nullptr);
        agent->PostRequest(kQVAgentReqPublishState, pk::kInfinite, nullptr,
                           slots[static_cast<size_t>(i)].get());
        done.fetch_add(1);
      });
    }
    go = true;
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
    // Terminate sets the gate and flushes while the posters race.
    agent->Terminate(pk::kInfinite);
    agent->Destroy();
    for (auto& t : posters) t.join();
    EXPECT_EQ(done.load(), 4);
    for (auto& s : slots) EXPECT_LE(s->Result(), 0);
  }
}

}  // namespace

namespace {

// Posters append while the taker empties the queue, over and over, and the
// taker waits for the queue's signal before each round as the loop does. A
// request posted just as the queue became empty must leave the signal set:
// a lost wake-up shows as a round whose wait for the signal runs out.
// Watchers keep the signal busy, so a taker that touches it after the guard
// came free is often overtaken there by a poster.
TEST_F(QVQueueTest, ARequestPostedAsTheQueueEmptiesIsNeverLeftUnsignalled) {
  constexpr int kPosters = 2;
  constexpr int kWatchers = 2;
  constexpr int kPerPoster = 40'000;
  constexpr uint32_t kRoundWaitMs = 5'000;
  auto agent = Make(QVNewEntity<QVTestActiveAgent>(30), "A", /*start=*/false);
  const pk::EventHandle signal = agent->queueSignal.OwnEvent();
  ASSERT_TRUE(signal);
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kWatchers; ++i) {
    threads.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) (void)signal->IsSignalled();
    });
  }
  std::vector<std::thread> posters;
  for (int i = 0; i < kPosters; ++i) {
    posters.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      for (int k = 0; k < kPerPoster; ++k) {
        // Distinct pointers: no request collapses into the one before it.
        void* const p = reinterpret_cast<void*>(static_cast<intptr_t>(i * kPerPoster + k + 1));
        EXPECT_EQ(agent->PostRequest(kQVTestWork, pk::kInfinite, nullptr, p), 1);
        std::this_thread::yield();
      }
    });
  }
  go = true;
  int taken = 0;
  bool lost = false;
  while (taken < kPosters * kPerPoster) {
    if (pk::WaitOne(*signal, kRoundWaitMs) != pk::kWaitObject0) {
      lost = true;
      break;
    }
    int32_t code = 0;
    void* p = nullptr;
    int32_t extra = 0;
    while (agent->PopRequest(&code, &p, &extra) == 1) ++taken;
  }
  for (auto& t : posters) t.join();
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_FALSE(lost) << "queued requests without the signal after " << taken << " were taken";
  if (lost) {
    EXPECT_GT(agent->QueuedCount(), 0);
  }
}

}  // namespace
