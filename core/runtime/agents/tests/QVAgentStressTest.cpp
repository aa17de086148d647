// Many agents posting synchronous and asynchronous requests to each other
// while agents are stopped and restarted and the core aborts once. At the
// end every reply has arrived, every lock is free and no thread still waits.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"

namespace pk = platform::kernel;

namespace {

constexpr int kAgents = 6;
constexpr int kDrivers = 4;
constexpr int kOpsPerDriver = 300;
constexpr uint32_t kPing = kQVTestWork;
constexpr uint32_t kSyncWork = kQVAgentReqPublishState;

class QVAgentStressTest : public QVAgentTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void StartAgent(QVTestActiveAgent* a) {
    int32_t e = 0;
    if (a->LifeState() == 1) {
      ASSERT_EQ(a->Open(&e), 1);
    }
    ASSERT_EQ(a->StartThread(), 1);
    ASSERT_EQ(Send(a, kQVAgentReqActivateSync), 1);
  }
};

TEST_P(QVAgentStressTest, EveryReplyArrivesAndEveryLockIsFreeAtTheEnd) {
  const uint32_t seed = GetParam();
  std::vector<CQVEntityRef<QVTestActiveAgent>> agents;
  std::atomic<int64_t> nestedSent{0};
  std::atomic<int64_t> nestedAnswered{0};
  for (int i = 0; i < kAgents; ++i) {
    auto a = QVNewEntity<QVTestActiveAgent>(30);
    a->derivedWord = i;
    a->handler = [&, i](QVTestActiveAgent& self, uint32_t*, int32_t* result, int32_t, int32_t code,
                        void* pointer) {
      thread_local std::mt19937 rng(seed * 977u + static_cast<uint32_t>(i));
      if (code == static_cast<int32_t>(kSyncWork)) {
        *result = 1;
        // Synchronous requests only go to agents of a higher index: no cycle
        // of waiting handlers.
        if (i + 1 < kAgents && rng() % 3 == 0) {
          const int j = i + 1 + static_cast<int>(rng() % static_cast<uint32_t>(kAgents - i - 1));
          SQVReplySlot slot(&self);
          nestedSent.fetch_add(1);
          if (agents[static_cast<size_t>(j)]->PostRequest(kSyncWork, pk::kInfinite, nullptr, &slot) == 1) {
            EXPECT_GE(slot.Result(), 0);
          }
          nestedAnswered.fetch_add(1);
        }
      } else if (code == static_cast<int32_t>(kPing)) {
        const auto hops = reinterpret_cast<uintptr_t>(pointer);
        if (hops > 0) {
          const auto j = static_cast<size_t>(rng() % kAgents);
          agents[j]->PostRequest(kPing, 1000, nullptr, reinterpret_cast<void*>(hops - 1));
        }
      }
      return 1;
    };
    Make(a, ("S" + std::to_string(i)).c_str(), /*start=*/false);
    agents.push_back(a);
  }
  for (auto& a : agents) StartAgent(a.Get());

  std::atomic<int64_t> sent{0};
  std::atomic<int64_t> answered{0};
  std::atomic<bool> driversDone{false};
  std::vector<std::thread> drivers;
  for (int d = 0; d < kDrivers; ++d) {
    drivers.emplace_back([&, d] {
      std::mt19937 rng(seed + 31u * static_cast<uint32_t>(d));
      for (int op = 0; op < kOpsPerDriver; ++op) {
        auto& target = agents[rng() % kAgents];
        if (rng() % 2 == 0) {
          SQVReplySlot slot(nullptr);
          slot.result = -7;
          sent.fetch_add(1);
          const int r = target->PostRequest(kSyncWork, 1000, nullptr, &slot);
          // Either the request was refused (the agent is closed), or it was
          // queued and answered: 1 handled, 0 inactive or flushed by a stop.
          if (r == 1) {
            EXPECT_TRUE(slot.event->IsSignalled() || slot.Result() == -7) << "queued but not answered";
            EXPECT_TRUE(slot.Result() == 1 || slot.Result() == 0) << slot.Result();
          }
          answered.fetch_add(1);
        } else {
          target->PostRequest(kPing, 1000, nullptr, reinterpret_cast<void*>(uintptr_t{3}));
        }
      }
    });
  }
  // Stops, restarts and one core abort while the drivers run.
  std::mt19937 rng(seed ^ 0x5a5au);
  for (int round = 0; round < 8; ++round) {
    auto& victim = agents[rng() % kAgents];
    int32_t error = -1;
    EXPECT_EQ(QVStopAgent(victim.Get(), 20'000, &error), 1);
    EXPECT_EQ(error, kQVErrNone);
    StartAgent(victim.Get());
    if (round == 4) {
      QVSetCoreAbort();
      for (auto& a : agents) EXPECT_EQ(a->WaitThreadEnd(20'000), 1);
      QVResetCoreAbort();
      for (auto& a : agents) {
        int32_t exitCode = -1;
        EXPECT_EQ(a->CloseThread(&exitCode), 1);
        EXPECT_EQ(exitCode, 0);
        StartAgent(a.Get());
      }
    }
  }
  for (auto& t : drivers) t.join();
  driversDone = true;
  EXPECT_EQ(sent.load(), answered.load());
  EXPECT_EQ(nestedSent.load(), nestedAnswered.load());

  for (auto& a : agents) {
    int32_t error = -1;
    EXPECT_EQ(QVStopAgent(a.Get(), 20'000, &error), 1);
    EXPECT_EQ(error, kQVErrNone);
  }
  for (auto& a : agents) {
    EXPECT_FALSE(a->AbandonedThread());
    EXPECT_FALSE(a->ThreadAlive());
    // The queue guard and the entity lock are free, nobody waits on them,
    // and nothing is left queued.
    ASSERT_TRUE(a->queueGuard.Exists());
    ASSERT_TRUE(a->queueGuard.try_lock());
    a->queueGuard.unlock();
    EXPECT_TRUE(a->lock.Handle()->IsSignalled());
    EXPECT_EQ(a->queueSignal.OwnEvent()->WaitingThreads(), 0u);
    EXPECT_EQ(a->QueuedCount(), 0);
    EXPECT_EQ(a->trigger.startReply, nullptr);
  }
  EXPECT_EQ(QVCoreAbortEvent()->WaitingThreads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, QVAgentStressTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
