// Scoped holds of the core's locks: every way out of a scope gives the hold
// back, a hold handed over stays taken until its receiver gives it back.

#include "core/runtime/sync/QVHold.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Leaves the scope early, the way a look-up that finds nothing does.
int LookUpAndLeaveEarly(CQVRWLock& lock, bool found) {
  const CQVHold hold(lock, 0, 1000);
  if (!hold.Held()) return -2;
  if (!found) return 0;
  return 1;
}

TEST(QVHold, EveryWayOutOfTheScopeGivesTheHoldBack) {
  CQVRWLock lock;
  ASSERT_EQ(lock.Create(), 1);
  EXPECT_EQ(LookUpAndLeaveEarly(lock, false), 0);
  EXPECT_EQ(lock.State(), 1);
  EXPECT_EQ(LookUpAndLeaveEarly(lock, true), 1);
  EXPECT_EQ(lock.State(), 1);
  {
    CQVHold hold(lock, 1, 1000);
    ASSERT_TRUE(hold.Held());
    hold.End();
    EXPECT_EQ(lock.State(), 1) << "ended early";
    EXPECT_EQ(hold.Result(), 0);
  }
  EXPECT_EQ(lock.State(), 1) << "not given back twice";
  EXPECT_EQ(lock.Holders(), 0);
}

TEST(QVHold, AHoldNotObtainedGivesNothingBack) {
  CQVRWLock lock;
  ASSERT_EQ(lock.Create(), 1);
  ASSERT_EQ(lock.Lock(1, 0), 1);
  {
    const CQVHold hold(lock, 0, 0);
    EXPECT_FALSE(hold.Held());
    EXPECT_EQ(hold.Result(), 0) << "the lock's own time-out result";
  }
  EXPECT_EQ(lock.State(), 2) << "the other party's hold stays";
  EXPECT_EQ(lock.Unlock(), 1);
}

TEST(QVHold, AHandedOverHoldStaysTakenUntilTheReceiverGivesItBack) {
  CQVRWLock lock;
  ASSERT_EQ(lock.Create(), 1);
  CQVRWLock* handed = nullptr;
  {
    CQVHold hold(lock, 1, 1000);
    ASSERT_TRUE(hold.Held());
    handed = hold.release();
  }
  ASSERT_EQ(handed, &lock);
  EXPECT_EQ(lock.State(), 2);
  // The receiver may be another thread: the lock has no owning thread.
  std::thread receiver([&] { EXPECT_EQ(handed->Unlock(), 1); });
  receiver.join();
  EXPECT_EQ(lock.State(), 1);

  CQVHold none(lock, 1, 0);
  none.End();
  EXPECT_EQ(none.release(), nullptr) << "nothing held, nothing handed over";
}

TEST(QVHold, AnEntityLockHoldEndsWithItsScope) {
  SQVEventLock lock;
  ASSERT_EQ(lock.Create(false, true, 1), 1);
  {
    const CQVEventHold hold(lock, 1000);
    ASSERT_TRUE(hold.Held());
    EXPECT_EQ(lock.state.load(), 2);
    const CQVEventHold second(lock, 0);
    EXPECT_FALSE(second.Held()) << "taken";
  }
  EXPECT_EQ(lock.state.load(), 1);
  lock.Close();
}

}  // namespace
