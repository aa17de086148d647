// Agents subscribed to several data sets while outside threads lock them by
// name, write, read and publish frames, agents write through their
// subscriptions and keep hand-over holds across requests, and agents are
// stopped and restarted and the core aborts once. At the end every lock is
// free, nobody waits, every subscription has left its data set, and a last
// change of each data set reaches every subscriber: no notification was lost
// and no subscription was left disarmed.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"

namespace pk = platform::kernel;

namespace {

constexpr int kDataSets = 3;
constexpr int kAgents = 6;
constexpr int kDrivers = 3;
// Each driver works while the stops and aborts go on, then this many more
// operations, so the end state follows a stretch of undisturbed work.
constexpr int kTailOps = 150;
constexpr int kChaosRounds = 10;
// Agent requests of this test: write through one of its subscriptions, give
// back a hand-over hold that a notification left kept.
constexpr uint32_t kWrite = 70;
constexpr uint32_t kRelease = 71;
// Waits of agents and drivers for a busy data set.
constexpr uint32_t kAgentTimeoutMs = 40;
constexpr uint32_t kDriverTimeoutMs = 20;
constexpr int64_t kFinalBase = int64_t{1} << 40;

struct QVStressState {
  uint32_t seed = 0;
  std::array<CQVEntityRef<QVTestDataSet>, kDataSets> sets;
  std::vector<CQVEntityRef<QVTestActiveAgent>> agents;
  std::atomic<bool> finalPhase{false};
  std::atomic<int64_t> nextValue{1};
  std::atomic<int64_t> torn{0};
  std::atomic<int64_t> refusedReads{0};
  std::atomic<int64_t> notifications{0};
  std::atomic<int64_t> writes{0};
  // Whether agent i read the last change of data set d.
  std::array<std::array<std::atomic<bool>, kDataSets>, kAgents> gotLast{};

  int IndexOf(const CQVDataSet* ds) const {
    for (int d = 0; d < kDataSets; ++d) {
      if (sets[static_cast<size_t>(d)].Get() == ds) return d;
    }
    return -1;
  }
};

// Which data sets agent i subscribes to (two of the three) and with which
// kind mask: every mask wants the owner's writes (12); some also other
// agents' writes (3). None wants shared releases (1, 4), so giving a hold
// back never notifies anyone.
bool Subscribes(int agent, int ds) { return ds != agent % kDataSets; }
int32_t MaskOf(int agent, int ds) { return (agent + ds) % 2 == 0 ? 8 : 10; }

bool IsOwnSubscription(CQVAgent& self, const void* pointer) {
  for (CQVEntity* e = self.subscriptions.list.first; e != nullptr; e = e->next) {
    if (e == pointer) return true;
  }
  return false;
}

int Handle(QVStressState& st, int index, QVTestActiveAgent& self, int32_t code, void* pointer) {
  thread_local std::mt19937 rng(0);
  thread_local const void* seededFor = nullptr;
  if (seededFor != &self) {
    rng.seed(st.seed * 977u + static_cast<uint32_t>(index));
    seededFor = &self;
  }
  const bool final = st.finalPhase.load();
  if (code == kQVAgentReqDataSetChanged) {
    auto* s = static_cast<CQVIO_Subscribe*>(pointer);
    st.notifications.fetch_add(1);
    QVTestDataSet::Pair pair;
    if (s->Read(QVTestDataSet::kPair, &pair) != 1) {
      st.refusedReads.fetch_add(1);
    } else {
      if (pair.a != pair.b) st.torn.fetch_add(1);
      const int d = st.IndexOf(s->pDataSet);
      if (d >= 0 && pair.b == kFinalBase + d) st.gotLast[static_cast<size_t>(index)][static_cast<size_t>(d)] = true;
    }
    const uint32_t roll = final ? 0 : rng() % 10;
    if (roll == 9) {
      // Kept across requests: given back later, or by a stop.
      self.PostRequest(kRelease, kAgentTimeoutMs, nullptr, s);
    } else if (roll == 8 && QVWriteLockSubscription(&self, s) == 1) {
      // The notification turns into a write of its own.
      QVTestDataSet::Pair next{st.nextValue.fetch_add(1), 0};
      if (s->Write(QVTestDataSet::kPair, &next) == 1) st.writes.fetch_add(1);
      s->Unlock(0, 0);
    } else {
      s->Unlock(0, 0);
    }
  } else if (code == static_cast<int32_t>(kRelease)) {
    auto* s = static_cast<CQVIO_Subscribe*>(pointer);
    if (IsOwnSubscription(self, s) && s->IsLocked()) s->Unlock(0, 0);
  } else if (code == static_cast<int32_t>(kWrite) && !final) {
    std::vector<CQVIO_Subscribe*> open;
    for (CQVEntity* e = self.subscriptions.list.first; e != nullptr; e = e->next) {
      if (e->LifeState() == 2) open.push_back(static_cast<CQVIO_Subscribe*>(e));
    }
    if (!open.empty()) {
      CQVIO_Subscribe* s = open[rng() % open.size()];
      if (QVWriteLockSubscription(&self, s) == 1) {
        QVTestDataSet::Pair next{st.nextValue.fetch_add(1), 0};
        if (s->Write(QVTestDataSet::kPair, &next) == 1) st.writes.fetch_add(1);
        if (rng() % 4 == 0) s->DiscardChanges();
        s->Unlock(0, 0);
      }
    }
  }
  return 1;
}

class QVDataSetStressTest : public QVAgentTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void StartAgent(CQVAgent* a) {
    int32_t e = 0;
    if (a->LifeState() == 1) {
      ASSERT_EQ(a->Open(&e), 1) << e;
    }
    ASSERT_EQ(a->StartThread(), 1);
    ASSERT_EQ(Send(a, kQVAgentReqActivateSync), 1);
  }

  CQVEntityRef<QVTestActiveAgent> Subscriber(QVStressState& st, int index) {
    auto a = QVNewEntity<QVTestActiveAgent>(30);
    a->handler = [&st, index](QVTestActiveAgent& self, uint32_t*, int32_t*, int32_t, int32_t code, void* pointer) {
      return Handle(st, index, self, code, pointer);
    };
    CQVAgentCreateParam p;
    Fill(p, ("Sub" + std::to_string(index)).c_str(), kAgentTimeoutMs);
    for (int d = 0; d < kDataSets; ++d) {
      if (!Subscribes(index, d)) continue;
      SQVSubscribeOptions o;
      o.fChangeMask = MaskOf(index, d);
      EXPECT_EQ(p.AddDataSet(st.sets[static_cast<size_t>(d)].Get(), o), 1);
    }
    EXPECT_EQ(a->Create(&p), 1) << p.error;
    started_.push_back(CQVEntityRef<CQVAgent>(a.Get()));
    return a;
  }
};

TEST_P(QVDataSetStressTest, EveryLockIsFreeAndEveryNotificationArrivesAtTheEnd) {
  QVStressState st;
  st.seed = GetParam();
  SCOPED_TRACE(testing::Message() << "seed " << st.seed);
  std::vector<CQVEntityRef<QVTestActiveAgent>> publishers;
  for (int d = 0; d < kDataSets; ++d) {
    publishers.push_back(Make(QVNewEntity<QVTestActiveAgent>(30), ("Pub" + std::to_string(d)).c_str(), false));
    st.sets[static_cast<size_t>(d)] = QVMakeTestDataSet(("SET_" + std::to_string(d)).c_str(), publishers.back().Get());
  }
  auto outsider = Make(QVNewEntity<QVTestActiveAgent>(30), "Outsider", /*start=*/false);
  for (int i = 0; i < kAgents; ++i) st.agents.push_back(Subscriber(st, i));
  for (auto& a : st.agents) StartAgent(a.Get());

  std::atomic<bool> chaosDone{false};
  std::atomic<int64_t> driverReads{0};
  std::atomic<int64_t> driverWrites{0};
  std::vector<std::thread> drivers;
  for (int t = 0; t < kDrivers; ++t) {
    drivers.emplace_back([&, t] {
      std::mt19937 rng(st.seed + 31u * static_cast<uint32_t>(t));
      for (int tail = 0; tail < kTailOps; tail += chaosDone.load() ? 1 : 0) {
        const auto d = static_cast<size_t>(rng() % kDataSets);
        const std::string name = "SET_" + std::to_string(d);
        const uint32_t action = rng() % 5;
        CQVAgent* holder = action == 0 ? static_cast<CQVAgent*>(publishers[d].Get()) : outsider.Get();
        if (action <= 1) {
          CQVEntityRef<CQVDataSet> ds;
          int32_t e = 0;
          if (QVLockDataSetByName(QVTestCore(), &ds, name.c_str(), holder, 1, &e, kDriverTimeoutMs) == 1) {
            QVTestDataSet::Pair next{st.nextValue.fetch_add(1), 0};
            EXPECT_EQ(ds->Write(QVTestDataSet::kPair, &next, holder), 1);
            driverWrites.fetch_add(1);
            EXPECT_EQ(ds->Unlock(holder, nullptr, 3, 0, 0), 1);
          }
        } else if (action == 2) {
          CQVEntityRef<CQVDataSet> ds;
          int32_t e = 0;
          if (QVLockDataSetByName(QVTestCore(), &ds, name.c_str(), outsider.Get(), 0, &e, kDriverTimeoutMs) == 1) {
            QVTestDataSet::Pair pair;
            EXPECT_EQ(ds->Read(QVTestDataSet::kPair, &pair, outsider.Get()), 1);
            if (pair.a != pair.b) st.torn.fetch_add(1);
            driverReads.fetch_add(1);
            EXPECT_EQ(ds->Unlock(outsider.Get(), nullptr, 3, 0, 0), 1);
          }
        } else if (action == 3) {
          // A capture callback: no lock, refused only while someone else
          // writes.
          st.sets[d]->WriteFrame(nullptr, publishers[d].Get());
        } else {
          st.agents[rng() % kAgents]->PostRequest(kWrite, kDriverTimeoutMs, nullptr, nullptr);
        }
      }
    });
  }

  // Stops and restarts, and one core abort, while the drivers run.
  std::mt19937 rng(st.seed ^ 0x5a5au);
  for (int round = 0; round < kChaosRounds; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 20));
    auto& victim = st.agents[rng() % kAgents];
    int32_t error = -1;
    EXPECT_EQ(QVStopAgent(victim.Get(), 20'000, &error), 1);
    EXPECT_EQ(error, kQVErrNone);
    StartAgent(victim.Get());
    if (round == kChaosRounds / 2) {
      QVSetCoreAbort();
      for (auto& a : st.agents) EXPECT_EQ(a->WaitThreadEnd(20'000), 1);
      QVResetCoreAbort();
      for (auto& a : st.agents) {
        int32_t exitCode = -1;
        EXPECT_EQ(a->CloseThread(&exitCode), 1);
        EXPECT_EQ(exitCode, 0);
        StartAgent(a.Get());
      }
    }
  }
  chaosDone = true;
  for (auto& t : drivers) t.join();

  // A last change of every data set, by its owner, reaches every subscriber.
  // First every handler that began before the final phase (and may still
  // write) has ended: a synchronous request is answered only after the
  // requests queued before it.
  st.finalPhase = true;
  for (auto& a : st.agents) ASSERT_EQ(Send(a.Get(), kQVAgentReqPublishState), 1);
  for (int d = 0; d < kDataSets; ++d) {
    CQVEntityRef<CQVDataSet> ds;
    int32_t e = 0;
    const std::string name = "SET_" + std::to_string(d);
    CQVAgent* owner = publishers[static_cast<size_t>(d)].Get();
    ASSERT_EQ(QVLockDataSetByName(QVTestCore(), &ds, name.c_str(), owner, 1, &e, 30'000), 1) << e;
    QVTestDataSet::Pair last{kFinalBase + d, 0};
    ASSERT_EQ(ds->Write(QVTestDataSet::kPair, &last, owner), 1);
    ASSERT_EQ(ds->Unlock(owner, nullptr, 3, 0, 0), 1);
  }
  for (int i = 0; i < kAgents; ++i) {
    for (int d = 0; d < kDataSets; ++d) {
      if (!Subscribes(i, d)) continue;
      auto& got = st.gotLast[static_cast<size_t>(i)][static_cast<size_t>(d)];
      EXPECT_TRUE(QVEventually([&] { return got.load(); }))
          << "agent " << i << " never heard of the last change of set " << d;
    }
  }

  for (auto& a : st.agents) {
    int32_t error = -1;
    EXPECT_EQ(QVStopAgent(a.Get(), 20'000, &error), 1);
    EXPECT_EQ(error, kQVErrNone);
  }
  EXPECT_EQ(st.torn.load(), 0) << "a read overlapped a write";
  EXPECT_EQ(st.refusedReads.load(), 0) << "a notified subscriber could not read";
  EXPECT_GT(st.notifications.load(), 0);
  for (auto& ds : st.sets) {
    SCOPED_TRACE(ds->name);
    EXPECT_EQ(ds->dataLock.State(), 1);
    EXPECT_EQ(ds->dataLock.Holders(), 0);
    EXPECT_EQ(ds->dataLock.PendingHolds(), 0);
    EXPECT_EQ(ds->exclusiveHolder.load(), nullptr);
    EXPECT_EQ(ds->dataLock.NoHoldersEvent()->WaitingThreads(), 0u);
    const auto entityLock = ds->lock.Handle();
    ASSERT_TRUE(entityLock);
    EXPECT_TRUE(entityLock->IsSignalled());
    EXPECT_EQ(entityLock->WaitingThreads(), 0u);
    // Every subscriber closed its subscriptions: none is left in the array.
    EXPECT_EQ(ds->subscriptions.count, 0u);
  }
  for (auto& a : st.agents) {
    EXPECT_FALSE(a->AbandonedThread());
    EXPECT_FALSE(a->ThreadAlive());
    EXPECT_EQ(a->QueuedCount(), 0);
    for (CQVEntity* e = a->subscriptions.list.first; e != nullptr; e = e->next) {
      EXPECT_FALSE(static_cast<CQVIO_Subscribe*>(e)->IsLocked());
      EXPECT_TRUE(e->lock.Handle()->IsSignalled());
    }
  }
  SQVEntityRegistry* registry = QVDataSetRegistry(QVTestCore());
  EXPECT_EQ(registry->lock.State(), 1);
  EXPECT_EQ(QVCoreAbortEvent()->WaitingThreads(), 0u);
  RecordProperty("notifications", std::to_string(st.notifications.load()));
  RecordProperty("writes", std::to_string(st.writes.load() + driverWrites.load()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, QVDataSetStressTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
