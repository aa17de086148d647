#include "core/runtime/sync/QVEventLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/runtime/sync/tests/QVTestWaits.h"
#include "platform/kernel/Event.h"

namespace pk = platform::kernel;

namespace {

TEST(EventLock, NotCreatedLockFails) {
  SQVEventLock lock;
  EXPECT_EQ(lock.Lock(0), -2);
  EXPECT_EQ(lock.Unlock(), -2);
  EXPECT_EQ(lock.Handle(), nullptr);
}

TEST(EventLock, TrackedLockRecordsTakenAndFree) {
  // An entity's lock: auto-reset, created signalled, tracked.
  SQVEventLock lock;
  ASSERT_EQ(lock.Create(false, true, 1), 1);
  EXPECT_EQ(lock.Create(false, true, 1), 0);
  EXPECT_EQ(lock.state.load(), 1);
  ASSERT_EQ(lock.Lock(0), 1);
  EXPECT_EQ(lock.state.load(), 2);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lock.Lock(30), 0) << "taken";
  EXPECT_GE(QVElapsedMs(start), 30.0);
  EXPECT_EQ(lock.state.load(), 2);

  ASSERT_EQ(lock.Unlock(), 1);
  EXPECT_EQ(lock.state.load(), 1);
  EXPECT_EQ(lock.Lock(0), 1);
}

TEST(EventLock, UntrackedGateLetsEveryoneThroughWhileSignalled) {
  // An entity's gate: manual-reset, created signalled, untracked.
  SQVEventLock gate;
  ASSERT_EQ(gate.Create(true, true, 0), 1);
  EXPECT_EQ(gate.Lock(0), 1);
  EXPECT_EQ(gate.Lock(0), 1);
  EXPECT_EQ(gate.state.load(), 1) << "untracked state stays free";
  gate.Handle()->Reset();
  EXPECT_EQ(gate.Lock(0), 0);
  EXPECT_EQ(gate.Unlock(), 1);
  EXPECT_EQ(gate.state.load(), 1);
  EXPECT_TRUE(gate.Handle()->IsSignalled());
}

TEST(EventLock, LockTakenOnOneThreadIsReleasedByAnother) {
  SQVEventLock lock;
  ASSERT_EQ(lock.Create(false, true, 1), 1);
  ASSERT_EQ(lock.Lock(0), 1);
  std::atomic<int> result{99};
  std::thread waiter([&] { result = lock.Lock(pk::kInfinite); });
  ASSERT_TRUE(QVWaitForWaiters(*lock.Handle(), 1));
  std::thread([&] { EXPECT_EQ(lock.Unlock(), 1); }).join();
  waiter.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(lock.state.load(), 2);
}

TEST(EventLock, CloseDuringAWaitKeepsTheEventAliveForTheWaiter) {
  SQVEventLock lock;
  ASSERT_EQ(lock.Create(false, false, 1), 1);
  std::atomic<int> result{99};
  std::thread waiter([&] { result = lock.Lock(100); });
  ASSERT_TRUE(QVWaitForWaiters(*lock.Handle(), 1));
  lock.Close();
  waiter.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(lock.state.load(), 0);
  EXPECT_EQ(lock.Unlock(), -2);
}

}  // namespace
