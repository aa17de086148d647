#include "core/runtime/sync/QVCoreAbort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "core/runtime/sync/QVEventLock.h"
#include "core/runtime/sync/QVEventSet.h"
#include "core/runtime/sync/QVRWLock.h"
#include "core/runtime/sync/tests/QVTestWaits.h"
#include "platform/kernel/Event.h"

namespace pk = platform::kernel;

namespace {

class CoreAbortTest : public QVAbortingTest {};

TEST_F(CoreAbortTest, OneManualResetEventCreatedNotSignalled) {
  ASSERT_NE(QVCoreAbortEvent(), nullptr);
  EXPECT_EQ(QVCoreAbortEvent(), QVCoreAbortEvent());
  EXPECT_FALSE(QVIsCoreAborted());
  QVSetCoreAbort();
  EXPECT_TRUE(QVIsCoreAborted());
  EXPECT_EQ(pk::WaitOne(*QVCoreAbortEvent(), 0), pk::kWaitObject0);
  EXPECT_TRUE(QVIsCoreAborted()) << "manual reset: a wait does not consume it";
  QVResetCoreAbort();
  EXPECT_FALSE(QVIsCoreAborted());
}

// Every kind of core wait in progress ends with -1 once the abort event is set,
// and every wait that starts while it is set ends with -1 at once.
TEST_F(CoreAbortTest, SettingTheAbortEventEndsEveryWaitWithMinusOne) {
  auto gate = pk::CreateEvent(true, false);
  CQVRWLock held;  // exclusively held: lockers wait at the gate
  ASSERT_EQ(held.Create(gate), 1);
  ASSERT_EQ(held.Lock(1, 0), 1);
  CQVRWLock read;  // read-held: a writer waits for the holders
  ASSERT_EQ(read.Create(), 1);
  ASSERT_EQ(read.Lock(0, 0), 1);
  SQVEventSet queue;
  ASSERT_EQ(queue.Create(gate, false, false), 1);
  SQVEventSet noOwner;
  ASSERT_EQ(noOwner.Create(nullptr, true, false), 1);

  std::vector<std::function<int()>> waits = {
      [&] { return held.Lock(0, pk::kInfinite); },  // reader at the gate
      [&] { return held.Lock(1, pk::kInfinite); },  // writer at the gate
      [&] { return read.Lock(1, pk::kInfinite); },  // writer waiting for readers
      [&] { return queue.Wait(pk::kInfinite); },    // wait set with an owner
      [&] { return noOwner.Wait(pk::kInfinite); },  // wait set without one
  };
  std::vector<std::atomic<int>> results(waits.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < waits.size(); ++i) {
    results[i] = 99;
    threads.emplace_back([&, i] { results[i] = waits[i](); });
  }
  ASSERT_TRUE(QVWaitForAbortWaiters(waits.size()));
  ASSERT_TRUE(QVWaitForWaiters(*read.NoHoldersEvent(), 1));
  QVSetCoreAbort();
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < waits.size(); ++i) {
    EXPECT_EQ(results[i].load(), -1) << "wait " << i;
  }
  for (size_t i = 0; i < waits.size(); ++i) {
    EXPECT_EQ(waits[i](), -1) << "wait " << i << " started while aborted";
  }
  EXPECT_EQ(read.Lock(0, 0), -1) << "even a lock that is free to take";

  QVResetCoreAbort();
  EXPECT_EQ(held.Holders(), 1);
  EXPECT_EQ(read.Holders(), 1);
  EXPECT_EQ(read.Lock(0, 0), 1) << "usable again after the reset";
  EXPECT_EQ(queue.Wait(0), 0);
}

}  // namespace
