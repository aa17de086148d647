#include "core/runtime/sync/QVHold.h"

#include <gtest/gtest.h>

#include "core/runtime/sync/tests/QVTestWaits.h"

namespace {

class RWLockHoldTest : public QVAbortingTest {
 protected:
  void SetUp() override {
    QVAbortingTest::SetUp();
    ASSERT_EQ(lock_.Create(), 1);
  }

  CQVRWLock lock_;
};

TEST_F(RWLockHoldTest, HoldIsGivenBackWhenTheScopeEnds) {
  {
    CQVHold hold(lock_, true, 0);
    ASSERT_TRUE(hold.Held());
    EXPECT_EQ(hold.Result(), 1);
    EXPECT_EQ(lock_.Holders(), 1);
    EXPECT_EQ(lock_.Exclusive(), 1);
  }
  EXPECT_EQ(lock_.Holders(), 0);
  EXPECT_EQ(lock_.State(), 1);
}

TEST_F(RWLockHoldTest, SharedHoldsStackAndLeaveOneByOne) {
  CQVHold first(lock_, false, 0);
  {
    CQVHold second(lock_, false, 0);
    ASSERT_TRUE(second.Held());
    EXPECT_EQ(lock_.Holders(), 2);
  }
  EXPECT_EQ(lock_.Holders(), 1);
  EXPECT_TRUE(first.Held());
}

TEST_F(RWLockHoldTest, TimedOutTakeGivesNothingBack) {
  ASSERT_EQ(lock_.Lock(1, 0), 1);
  {
    CQVHold hold(lock_, false, 0);
    EXPECT_FALSE(hold.Held());
    EXPECT_EQ(hold.Result(), 0);
    EXPECT_EQ(hold.release(), nullptr) << "nothing to hand over";
  }
  EXPECT_EQ(lock_.Holders(), 1) << "the other holder keeps its hold";
  EXPECT_EQ(lock_.Unlock(), 1);
}

TEST_F(RWLockHoldTest, TakeOnALockNeverCreatedReportsTheFailure) {
  CQVRWLock never;
  CQVHold hold(never, true, 0);
  EXPECT_FALSE(hold.Held());
  EXPECT_EQ(hold.Result(), -2);
}

TEST_F(RWLockHoldTest, EarlyUnlockGivesTheHoldBackOnce) {
  CQVHold hold(lock_, true, 0);
  hold.End();
  EXPECT_FALSE(hold.Held());
  EXPECT_EQ(hold.Result(), 0) << "an ended hold reports nothing held";
  EXPECT_EQ(lock_.Holders(), 0);
  ASSERT_EQ(lock_.Lock(1, 0), 1) << "free again";
  hold.End();
  EXPECT_EQ(lock_.Holders(), 1) << "a second Unlock leaves the new holder alone";
  EXPECT_EQ(lock_.Unlock(), 1);
}

TEST_F(RWLockHoldTest, ReleasedHoldStaysWithTheReceiver) {
  CQVRWLock* handedOver = nullptr;
  {
    CQVHold hold(lock_, true, 0);
    handedOver = hold.release();
    EXPECT_FALSE(hold.Held());
  }
  ASSERT_EQ(handedOver, &lock_);
  EXPECT_EQ(lock_.Holders(), 1) << "the scope's end did not give the hold back";
  EXPECT_EQ(lock_.Lock(0, 0), 0) << "still held exclusively";
  EXPECT_EQ(handedOver->Unlock(), 1);
  EXPECT_EQ(lock_.Holders(), 0);
}

}  // namespace
