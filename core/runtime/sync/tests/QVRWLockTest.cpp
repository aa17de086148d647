#include "core/runtime/sync/QVRWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/sync/tests/QVTestWaits.h"
#include "platform/kernel/Event.h"

namespace pk = platform::kernel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kShared = 0;
constexpr int kExclusive = 1;

struct Counters {
  int32_t state, holders, exclusive, pending;
  bool operator==(const Counters&) const = default;
};

Counters Read(const CQVRWLock& lock) {
  return {lock.State(), lock.Holders(), lock.Exclusive(), lock.PendingHolds()};
}

class RWLockTest : public QVAbortingTest {};

TEST_F(RWLockTest, CreateTwiceGivesZeroAndUnlockWithoutHoldFails) {
  CQVRWLock lock;
  EXPECT_EQ(lock.Lock(kShared, 0), -2) << "never created";
  EXPECT_EQ(lock.Unlock(), -2) << "never created";
  EXPECT_EQ(lock.AddPendingHolds(1), -2) << "never created";
  EXPECT_EQ(lock.Destroy(), 1) << "missing handles count as closed";

  ASSERT_EQ(lock.Create(), 1);
  EXPECT_EQ(lock.Create(), 0);
  EXPECT_EQ(lock.State(), 1);
  EXPECT_EQ(lock.Unlock(), -2) << "free lock";
  EXPECT_EQ(lock.AddPendingHolds(1), -2) << "only a holder hands holds over";
  EXPECT_TRUE(lock.NoHoldersEvent()->IsSignalled());

  ASSERT_EQ(lock.Lock(kShared, 0), 1);
  EXPECT_EQ(lock.AddPendingHolds(-1), -2);
  EXPECT_EQ(lock.Unlock(), 1);
  EXPECT_EQ(lock.Unlock(), -2) << "the only hold is gone";

  EXPECT_EQ(lock.Destroy(), 1);
  EXPECT_EQ(lock.State(), 0);
  EXPECT_EQ(lock.NoHoldersEvent(), nullptr);
  EXPECT_EQ(lock.Lock(kExclusive, 0), -2) << "destroyed";
  EXPECT_EQ(lock.Create(), 1) << "a destroyed lock can be created again";
  EXPECT_EQ(lock.Lock(kExclusive, 0), 1);
}

TEST_F(RWLockTest, ZeroTimeOutPollsWithoutBlocking) {
  CQVRWLock lock;
  ASSERT_EQ(lock.Create(), 1);
  const auto start = Clock::now();
  ASSERT_EQ(lock.Lock(kExclusive, 0), 1) << "free lock";
  EXPECT_EQ(lock.Lock(kExclusive, 0), 0);
  EXPECT_EQ(lock.Lock(kShared, 0), 0);
  EXPECT_LT(QVElapsedMs(start), 5000.0) << "a poll must not wait";
  EXPECT_EQ(Read(lock), (Counters{2, 1, 1, 0}));
  ASSERT_EQ(lock.Unlock(), 1);

  ASSERT_EQ(lock.Lock(kShared, 0), 1);
  EXPECT_EQ(lock.Lock(kShared, 0), 1) << "readers share";
  EXPECT_EQ(lock.Lock(kExclusive, 0), 0);
  EXPECT_EQ(Read(lock), (Counters{2, 2, 0, 0}));
}

TEST_F(RWLockTest, ExclusiveRequestTimesOutWhileReadersHoldAndReopensTheGate) {
  CQVRWLock lock;
  ASSERT_EQ(lock.Create(), 1);
  ASSERT_EQ(lock.Lock(kShared, 0), 1);
  ASSERT_EQ(lock.Lock(kShared, 0), 1);

  constexpr uint32_t kTimeout = 100;
  const auto start = Clock::now();
  EXPECT_EQ(lock.Lock(kExclusive, kTimeout), 0);
  const double waited = QVElapsedMs(start);
  EXPECT_GE(waited, kTimeout) << "waits for the holders with the time-out";
  EXPECT_LT(waited, 2 * kTimeout + 10000.0);
  EXPECT_EQ(Read(lock), (Counters{2, 2, 0, 0})) << "the readers keep the lock";

  const auto again = Clock::now();
  EXPECT_EQ(lock.Lock(kShared, 0), 1) << "the gate was opened again";
  EXPECT_LT(QVElapsedMs(again), 5000.0);
  EXPECT_EQ(lock.Holders(), 3);
}

TEST_F(RWLockTest, HoldTakenOnOneThreadIsReleasedOnAnother) {
  CQVRWLock lock;
  ASSERT_EQ(lock.Create(), 1);
  std::thread([&] { EXPECT_EQ(lock.Lock(kExclusive, pk::kInfinite), 1); }).join();
  EXPECT_EQ(lock.Lock(kShared, 0), 0);
  std::thread([&] { EXPECT_EQ(lock.Unlock(), 1); }).join();
  EXPECT_EQ(lock.State(), 1);
  EXPECT_EQ(lock.Lock(kExclusive, 0), 1);
}

TEST_F(RWLockTest, HandOverHoldsKeepTheLockSharedUntilEveryPartyReleases) {
  for (int firstExclusive : {kExclusive, kShared}) {
    SCOPED_TRACE(firstExclusive ? "handed over by an exclusive holder" : "handed over by a shared holder");
    CQVRWLock lock;
    ASSERT_EQ(lock.Create(), 1);
    ASSERT_EQ(lock.Lock(firstExclusive, 0), 1);
    ASSERT_EQ(lock.AddPendingHolds(2), 1);
    EXPECT_EQ(lock.PendingHolds(), 2);
    ASSERT_EQ(lock.Unlock(), 1);
    EXPECT_EQ(Read(lock), (Counters{2, 2, 0, 0})) << "passed on as two shared holds";
    EXPECT_FALSE(lock.NoHoldersEvent()->IsSignalled());

    EXPECT_EQ(lock.Lock(kShared, 0), 1) << "new readers enter beside the hand-over parties";
    EXPECT_EQ(lock.Unlock(), 1);
    EXPECT_EQ(lock.Lock(kExclusive, 0), 0);

    // The parties give their holds back on their own threads.
    std::thread first([&] { EXPECT_EQ(lock.Unlock(), 1); });
    first.join();
    EXPECT_EQ(lock.State(), 2);
    EXPECT_FALSE(lock.NoHoldersEvent()->IsSignalled());
    std::thread second([&] { EXPECT_EQ(lock.Unlock(), 1); });
    second.join();
    EXPECT_EQ(lock.State(), 1);
    EXPECT_EQ(lock.Holders(), 0);
    EXPECT_TRUE(lock.NoHoldersEvent()->IsSignalled());
    EXPECT_EQ(lock.Lock(kExclusive, 0), 1);
  }
}

TEST_F(RWLockTest, WaitingWriterGoesBeforeNewReaders) {
  CQVRWLock lock;
  ASSERT_EQ(lock.Create(), 1);
  ASSERT_EQ(lock.Lock(kShared, 0), 1);

  std::atomic<int> writerResult{99};
  std::thread writer([&] { writerResult = lock.Lock(kExclusive, pk::kInfinite); });
  ASSERT_TRUE(QVWaitForWaiters(*lock.NoHoldersEvent(), 1)) << "writer waits for the reader to leave";

  const auto start = Clock::now();
  EXPECT_EQ(lock.Lock(kShared, 50), 0) << "a new reader queues behind the waiting writer";
  EXPECT_GE(QVElapsedMs(start), 50.0);
  EXPECT_EQ(writerResult.load(), 99);

  ASSERT_EQ(lock.Unlock(), 1);
  writer.join();
  EXPECT_EQ(writerResult.load(), 1);
  EXPECT_EQ(Read(lock), (Counters{2, 1, 1, 0}));
  EXPECT_EQ(lock.Lock(kShared, 0), 0);

  ASSERT_EQ(lock.Unlock(), 1);
  EXPECT_EQ(lock.Lock(kShared, 0), 1) << "the writer opened the gate when it left";
}

TEST_F(RWLockTest, SignalledOwnerEndsLocksOnAFreeLock) {
  auto owner = pk::CreateEvent(true, true);
  CQVRWLock lock;
  ASSERT_EQ(lock.Create(owner), 1);
  EXPECT_EQ(lock.Lock(kShared, 0), -1) << "the owner's handle takes precedence over an open gate";
  EXPECT_EQ(lock.Lock(kExclusive, pk::kInfinite), -1);
  EXPECT_EQ(Read(lock), (Counters{1, 0, 0, 0}));
  owner->Reset();
  EXPECT_EQ(lock.Lock(kExclusive, 0), 1) << "the gate was left open";
}

// A Lock blocked at the gate or waiting for the holders ends with -1 when the
// owner handle or the core abort event is signalled, and changes nothing.
TEST_F(RWLockTest, OwnerOrAbortEndsAWaitingLockWithCountersUnchanged) {
  struct Case {
    const char* name;
    bool byAbort;
    int held;     // how the lock is held while the request waits
    int request;  // the waiting request
  } cases[] = {
      {"owner, reader at the gate", false, kExclusive, kShared},
      {"owner, writer waiting for readers", false, kShared, kExclusive},
      {"abort, writer at the gate", true, kExclusive, kExclusive},
      {"abort, writer waiting for readers", true, kShared, kExclusive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = pk::CreateEvent(true, false);
    CQVRWLock lock;
    ASSERT_EQ(lock.Create(owner), 1);
    ASSERT_EQ(lock.Lock(c.held, 0), 1);
    const Counters before = Read(lock);

    std::atomic<int> result{99};
    std::thread waiter([&] { result = lock.Lock(c.request, pk::kInfinite); });
    if (c.held == kShared) {
      ASSERT_TRUE(QVWaitForWaiters(*lock.NoHoldersEvent(), 1));
    } else {
      ASSERT_TRUE(QVWaitForAbortWaiters(1));
    }
    (c.byAbort ? *QVCoreAbortEvent() : *owner).Set();
    waiter.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(Read(lock), before);
    QVResetCoreAbort();
    owner->Reset();

    if (c.held == kShared) {
      EXPECT_EQ(lock.Lock(kShared, 0), 1) << "the aborted writer opened the gate again";
      EXPECT_EQ(lock.Unlock(), 1);
    }
    ASSERT_EQ(lock.Unlock(), 1);
    EXPECT_EQ(Read(lock).holders, 0);
    EXPECT_EQ(lock.Lock(kExclusive, 0), 1) << "free again";
  }
}

TEST_F(RWLockTest, ExclusiveHoldExcludesReadersAndWritersAcrossThreads) {
  CQVRWLock lock;
  ASSERT_EQ(lock.Create(), 1);
  std::atomic<int> readers{0};
  std::atomic<int> writers{0};
  std::atomic<int> violations{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        const int exclusive = (i + t) % 4 == 0 ? kExclusive : kShared;
        if (lock.Lock(exclusive, pk::kInfinite) != 1) {
          violations.fetch_add(1);
          continue;
        }
        if (exclusive) {
          if (writers.fetch_add(1) != 0 || readers.load() != 0) violations.fetch_add(1);
          writers.fetch_sub(1);
        } else {
          readers.fetch_add(1);
          if (writers.load() != 0) violations.fetch_add(1);
          readers.fetch_sub(1);
        }
        lock.Unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(Read(lock).state, 1);
  EXPECT_EQ(Read(lock).holders, 0);
}

// Readers, writers and hand-over holds on one lock from several threads with
// seeded choices of operation and time-out, and a core abort in the middle.
// Afterwards the lock must be free with no hold or pending hold left.
TEST_F(RWLockTest, SeededStressWithHandOversAndAnAbortLeavesTheLockFree) {
  constexpr uint32_t kSeed = 20240611;
  constexpr int kThreads = 6;
  constexpr int kOps = 1500;
  SCOPED_TRACE(::testing::Message() << "seed " << kSeed);

  CQVRWLock lock;
  ASSERT_EQ(lock.Create(pk::CreateEvent(true, false)), 1);

  std::atomic<int> sharedHolds{0};  // shared holds, hand-over ones included
  std::atomic<int> writers{0};
  std::atomic<int> violations{0};
  std::atomic<int> aborted{0};
  std::atomic<int> handOvers{0};
  std::atomic<int> done{0};
  std::mutex tokensMutex;
  std::deque<int> tokens;  // hand-over holds waiting for a party to release them

  auto releaseToken = [&] {
    {
      std::lock_guard g(tokensMutex);
      if (tokens.empty()) return;
      tokens.pop_front();
    }
    sharedHolds.fetch_sub(1);
    if (lock.Unlock() != 1) violations.fetch_add(1);
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(kSeed + static_cast<uint32_t>(t));
      const uint32_t timeouts[] = {0, 1, 5, 20};
      // Past kOps a worker goes on until some wait has met an abort and some
      // hand-over happened, so a quick run on a busy machine (or one that ran
      // entirely inside an abort window) cannot miss either.
      for (int i = 0; i < kOps || ((aborted.load() == 0 || handOvers.load() == 0) && i < kOps * 50);
           ++i) {
        const uint32_t op = rng() % 10;
        const uint32_t timeout = timeouts[rng() % 4];
        if (op < 2) {
          releaseToken();
          continue;
        }
        const int exclusive = op < 5 ? kExclusive : kShared;
        const int r = lock.Lock(exclusive, timeout);
        if (r == -1) {
          aborted.fetch_add(1);
          continue;
        }
        if (r != 1) {
          if (r != 0) violations.fetch_add(1);
          continue;
        }
        int handOver = 0;
        if (exclusive) {
          if (writers.fetch_add(1) != 0 || sharedHolds.load() != 0) violations.fetch_add(1);
          handOver = op == 2 ? static_cast<int>(rng() % 3) + 1 : 0;
          if (handOver > 0) {
            if (lock.AddPendingHolds(handOver) != 1) violations.fetch_add(1);
            sharedHolds.fetch_add(handOver);
            handOvers.fetch_add(1);
          }
          writers.fetch_sub(1);
        } else {
          sharedHolds.fetch_add(1);
          if (writers.load() != 0) violations.fetch_add(1);
          sharedHolds.fetch_sub(1);
        }
        if (lock.Unlock() != 1) violations.fetch_add(1);
        // Handed on only once the writer has released its own hold: a party
        // releasing a hand-over hold earlier would end the writer's hold
        // instead (the lock does not know who releases).
        if (handOver > 0) {
          std::lock_guard g(tokensMutex);
          tokens.insert(tokens.end(), handOver, t);
        }
      }
      done.fetch_add(1);
    });
  }

  // Abort while the workers are busy, then let them go on.
  while (done.load() < kThreads) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QVSetCoreAbort();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QVResetCoreAbort();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (auto& t : threads) t.join();
  while (true) {
    {
      std::lock_guard g(tokensMutex);
      if (tokens.empty()) break;
    }
    releaseToken();
  }

  EXPECT_GT(aborted.load(), 0) << "the abort must have ended some waits";
  EXPECT_GT(handOvers.load(), 0);
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(sharedHolds.load(), 0);
  EXPECT_EQ(lock.State(), 1);
  EXPECT_EQ(lock.Holders(), 0);
  EXPECT_EQ(lock.PendingHolds(), 0);
  EXPECT_TRUE(lock.NoHoldersEvent()->IsSignalled());
  EXPECT_EQ(lock.Lock(kExclusive, 0), 1) << "the gate is open";
  EXPECT_EQ(lock.Unlock(), 1);
}

}  // namespace
