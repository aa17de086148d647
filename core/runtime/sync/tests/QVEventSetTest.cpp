#include "core/runtime/sync/QVEventSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/sync/tests/QVTestWaits.h"
#include "platform/kernel/Event.h"

namespace pk = platform::kernel;

namespace {

class EventSetTest : public QVAbortingTest {};

TEST_F(EventSetTest, SetListsOwnerThenAbortThenOwnEvent) {
  auto owner = pk::CreateEvent(true, false);
  SQVEventSet withOwner;
  ASSERT_EQ(withOwner.Create(owner, false, true), 1);
  EXPECT_EQ(withOwner.Create(owner, false, true), 0);
  EXPECT_EQ(withOwner.valid, 1);
  EXPECT_EQ(withOwner.count, 3);
  EXPECT_EQ(withOwner.totalCount, 3);
  EXPECT_EQ(withOwner.ownIndex, 2);
  EXPECT_EQ(withOwner.handles[0], owner);
  EXPECT_EQ(withOwner.handles[1], QVCoreAbortEvent());
  EXPECT_EQ(withOwner.handles[2], withOwner.ownEvent);

  SQVEventSet alone;
  ASSERT_EQ(alone.Create(nullptr, true, false), 1);
  EXPECT_EQ(alone.count, 2);
  EXPECT_EQ(alone.ownIndex, 1);
  EXPECT_EQ(alone.handles[0], QVCoreAbortEvent());

  SQVEventSet empty;
  EXPECT_EQ(empty.Build(owner, nullptr), -2);
  EXPECT_EQ(empty.Wait(0), -2);
  EXPECT_EQ(empty.Signal(), -2);
}

TEST_F(EventSetTest, WaitResultsFollowTheCoreConvention) {
  struct Case {
    const char* name;
    bool owner, abort, own;
    int expected;
  } cases[] = {
      {"nothing signalled", false, false, false, 0},
      {"own event", false, false, true, 1},
      {"owner", true, false, false, -1},
      {"abort", false, true, false, -1},
      {"owner before own event", true, false, true, -1},
      {"abort before own event", false, true, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = pk::CreateEvent(true, false);
    SQVEventSet set;
    ASSERT_EQ(set.Create(owner, false, false), 1);
    if (c.owner) owner->Set();
    if (c.abort) QVSetCoreAbort();
    if (c.own) {
      ASSERT_EQ(set.Signal(), 1);
    }
    EXPECT_EQ(set.Wait(0), c.expected);
    owner->Reset();
    QVResetCoreAbort();
    // Only the handle that won was consumed: a pending signal is still there.
    EXPECT_EQ(set.Wait(0), c.own && c.expected != 1 ? 1 : 0);
  }
}

TEST_F(EventSetTest, QueueSignalIsBinaryAndStartsSignalled) {
  // An agent's queue signal: auto-reset, created signalled.
  SQVEventSet set;
  ASSERT_EQ(set.Create(nullptr, false, true), 1);
  EXPECT_EQ(set.Wait(0), 1);
  EXPECT_EQ(set.Wait(0), 0);
  set.Signal();
  set.Signal();
  EXPECT_EQ(set.Wait(0), 1);
  EXPECT_EQ(set.Wait(0), 0) << "two signals before a wait are one";

  SQVEventSet manual;
  ASSERT_EQ(manual.Create(nullptr, true, true), 1);
  EXPECT_EQ(manual.Wait(0), 1);
  EXPECT_EQ(manual.Wait(0), 1) << "a manual-reset own event stays signalled";
}

TEST_F(EventSetTest, SignalFromOtherThreadsWakesTheWaitingOwnerThread) {
  SQVEventSet set;
  ASSERT_EQ(set.Create(pk::CreateEvent(true, false), false, false), 1);
  std::atomic<int> posted{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        posted.fetch_add(1);
        set.Signal();
      }
    });
  }
  // The owner drains until it has seen every post; each wake may cover several.
  int seen = 0;
  while (seen < 2000) {
    ASSERT_EQ(set.Wait(pk::kInfinite), 1);
    seen = posted.load();
  }
  for (auto& p : posters) p.join();
  EXPECT_EQ(posted.load(), 2000);
}

TEST_F(EventSetTest, DestroyDuringAWaitKeepsTheEventsAliveForTheWaiter) {
  SQVEventSet set;
  ASSERT_EQ(set.Create(nullptr, false, false), 1);
  pk::EventHandle own = set.OwnEvent();
  std::atomic<int> result{99};
  std::thread waiter([&] { result = set.Wait(pk::kInfinite); });
  ASSERT_TRUE(QVWaitForWaiters(*own, 1));
  set.Destroy();
  EXPECT_EQ(set.valid, 0);
  EXPECT_EQ(set.Signal(), -2);
  own->Set();
  waiter.join();
  EXPECT_EQ(result.load(), 1);
}

}  // namespace
