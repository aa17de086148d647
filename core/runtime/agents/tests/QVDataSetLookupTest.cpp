// Finding, subscribing to and locking data sets through the data-set
// registry by name and id.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"
#include "core/runtime/sync/tests/QVTestWaits.h"

namespace pk = platform::kernel;

namespace {

class QVDataSetLookupTest : public QVAgentTest {
 protected:
  void SetUp() override {
    QVAgentTest::SetUp();
    owner_ = Make(QVNewEntity<QVTestActiveAgent>(30), "Owner", /*start=*/false);
    other_ = Make(QVNewEntity<QVTestActiveAgent>(30), "Other", /*start=*/false);
  }
  void TearDown() override {
    QVResetCoreAbort();
    QVAgentTest::TearDown();
    owner_.Reset();
    other_.Reset();
  }
  SQVEntityRegistry* Registry() { return QVDataSetRegistry(QVTestCore()); }

  CQVEntityRef<QVTestActiveAgent> owner_;
  CQVEntityRef<QVTestActiveAgent> other_;
};

TEST_F(QVDataSetLookupTest, FindByNameAndIdAnswerTheDataSetOrSayWhyNot) {
  auto ds = QVMakeTestDataSet("FOUND", owner_.Get());
  CQVEntityRef<CQVDataSet> out;
  int32_t e = -1;
  EXPECT_EQ(QVFindDataSetByName(QVTestCore(), &out, "FOUND", &e, 1000), 1);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(out.Get(), ds.Get());
  EXPECT_EQ(QVFindDataSetById(QVTestCore(), &out, ds->id, &e, 1000), 1);
  EXPECT_EQ(out.Get(), ds.Get());

  struct Case {
    const char* name;
    int32_t id;
    int result;
    int32_t error;
  };
  const Case cases[] = {
      {"MISSING", -1, -2, 23},
      {"", -1, -2, 5},
      {nullptr, -1, -2, 5},
      {nullptr, ds->id + 1000, -2, 23},
      {nullptr, -5, -2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : std::to_string(c.id));
    const bool byName = c.name != nullptr || c.id == -1;
    const int r = byName ? QVFindDataSetByName(QVTestCore(), &out, c.name, &e, 1000)
                         : QVFindDataSetById(QVTestCore(), &out, c.id, &e, 1000);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(e, c.error);
    EXPECT_FALSE(out);
  }
  Registry()->Destroy();
  EXPECT_EQ(QVFindDataSetByName(QVTestCore(), &out, "FOUND", &e, 1000), -2);
  EXPECT_EQ(e, 10);
}

TEST_F(QVDataSetLookupTest, SubscribeByNameOrIdCreatesAndOpensTheSubscription) {
  auto ds = QVMakeTestDataSet("TOPIC", owner_.Get());
  CQVIO_Subscribe* s = nullptr;
  int32_t e = -1;
  SQVSubscribeOptions o;
  o.fChangeMask = 12;
  ASSERT_EQ(QVSubscribeDataSetByName(QVTestCore(), &s, "TOPIC", other_.Get(), 1, &o, 0, &e, 1000), 1) << e;
  EXPECT_EQ(e, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->LifeState(), 2);
  EXPECT_EQ(s->options.fChangeMask, 12);
  EXPECT_EQ(s->tDelivery, 0);
  ASSERT_EQ(ds->subscriptions.count, 1u);
  EXPECT_TRUE(other_->subscriptions.HasProvider(owner_.Get()));

  // The second subscription to the same name is refused by the list.
  CQVIO_Subscribe* again = nullptr;
  EXPECT_EQ(QVSubscribeDataSetById(QVTestCore(), &again, ds->id, other_.Get(), 1, nullptr, 0, &e, 1000), -2);
  EXPECT_EQ(e, 77);
  EXPECT_EQ(again, nullptr);

  // Without open it stays created.
  auto third = Make(QVNewEntity<QVTestActiveAgent>(30), "Third", /*start=*/false);
  ASSERT_EQ(QVSubscribeDataSetById(QVTestCore(), &s, ds->id, third.Get(), 0, nullptr, 0, &e, 1000), 1);
  EXPECT_EQ(s->LifeState(), 1);

  struct Case {
    const char* name;
    CQVAgent* agent;
    int32_t error;
  };
  const Case cases[] = {{"NOWHERE", other_.Get(), 21}, {"", other_.Get(), 13}, {"TOPIC", nullptr, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QVSubscribeDataSetByName(QVTestCore(), &s, c.name, c.agent, 1, nullptr, 0, &e, 1000), -2);
    EXPECT_EQ(e, c.error);
    EXPECT_EQ(s, nullptr);
  }
  Registry()->Destroy();
  EXPECT_EQ(QVSubscribeDataSetByName(QVTestCore(), &s, "TOPIC", third.Get(), 1, nullptr, 0, &e, 1000), -2);
  EXPECT_EQ(e, 12);
}

TEST_F(QVDataSetLookupTest, SubscriptionThatCannotOpenIsUnsubscribedAgainWithError32) {
  auto ds = QVMakeTestDataSet("UNREACHABLE", owner_.Get());
  // Registered, but its entity lock is gone: it cannot take the subscription.
  ds->lock.Close();
  CQVIO_Subscribe* s = nullptr;
  int32_t e = -1;
  EXPECT_EQ(QVSubscribeDataSetByName(QVTestCore(), &s, "UNREACHABLE", other_.Get(), 1, nullptr, 0, &e, 1000), -2);
  EXPECT_EQ(e, 32);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(other_->subscriptions.list.count, 0);
  EXPECT_FALSE(other_->subscriptions.HasProvider(owner_.Get()));
  EXPECT_EQ(ds->RefCount(), 2);  // this test and the registry: the subscription is gone
}

TEST_F(QVDataSetLookupTest, LockByNameTimesOutWithError18WhileAnotherHoldsTheSet) {
  auto ds = QVMakeTestDataSet("HELD", owner_.Get());
  ASSERT_EQ(ds->Lock(owner_.Get(), 1, 1000), 1);
  CQVEntityRef<CQVDataSet> out;
  int32_t e = -1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(QVLockDataSetByName(QVTestCore(), &out, "HELD", other_.Get(), 0, &e, 60), 0);
  EXPECT_GE(QVElapsedMs(start), 59.0);
  EXPECT_EQ(e, 18);
  EXPECT_FALSE(out);
  ASSERT_EQ(ds->Unlock(owner_.Get(), nullptr, 0, 0, 0), 1);

  ASSERT_EQ(QVLockDataSetByName(QVTestCore(), &out, "HELD", other_.Get(), 1, &e, 1000), 1);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(out.Get(), ds.Get());
  EXPECT_EQ(ds->exclusiveHolder.load(), other_.Get());
  EXPECT_EQ(out->Unlock(other_.Get(), nullptr, 3, 0, 0), 1);
  ASSERT_EQ(QVLockDataSetById(QVTestCore(), &out, ds->id, other_.Get(), 0, &e, 1000), 1);
  EXPECT_EQ(out->Unlock(other_.Get(), nullptr, 0, 0, 0), 1);
}

TEST_F(QVDataSetLookupTest, LockByNameRefusesAtOnceWhatItCannotEverLock) {
  auto ds = QVMakeTestDataSet("STRICT", owner_.Get(), /*open=*/true, /*ownerOnlyWrite=*/1);
  struct Case {
    const char* what;
    const char* name;
    CQVAgent* holder;
    int32_t exclusive;
    int32_t error;
  };
  const Case cases[] = {
      {"unknown name", "NO_SUCH_SET", nullptr, 0, 23},
      {"no name", "", nullptr, 0, 5},
      {"no holder", "STRICT", nullptr, 0, 18},
      {"owner-only", "STRICT", other_.Get(), 1, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CQVEntityRef<CQVDataSet> out;
    int32_t e = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QVLockDataSetByName(QVTestCore(), &out, c.name, c.holder, c.exclusive, &e, 20'000), -2);
    EXPECT_LT(QVElapsedMs(start), 10'000.0) << "waited for something that can never come";
    EXPECT_EQ(e, c.error);
  }
  int32_t e = -1;
  CQVEntityRef<CQVDataSet> out;
  EXPECT_EQ(QVLockDataSetById(QVTestCore(), &out, -1, owner_.Get(), 0, &e, 0), -2);
  EXPECT_EQ(e, 5);
  Registry()->Destroy();
  EXPECT_EQ(QVLockDataSetByName(QVTestCore(), &out, "STRICT", owner_.Get(), 0, &e, 0), -2);
  EXPECT_EQ(e, 10);
}

TEST_F(QVDataSetLookupTest, WaitingForABusySetLeavesTheRegistryFreeForRegistrations) {
  auto ds = QVMakeTestDataSet("BUSY", owner_.Get());
  ASSERT_EQ(ds->Lock(owner_.Get(), 1, 1000), 1);
  std::atomic<int> result{-100};
  std::atomic<int32_t> error{-1};
  std::thread waiting([&] {
    CQVEntityRef<CQVDataSet> out;
    int32_t e = -1;
    result = QVLockDataSetByName(QVTestCore(), &out, "BUSY", other_.Get(), 1, &e, 30'000);
    error = e;
    if (out) out->Unlock(other_.Get(), nullptr, 0, 0, 0);
  });
  // While it waits, other data sets come and go.
  ASSERT_TRUE(QVWaitForAbortWaiters(1));
  for (int i = 0; i < 5; ++i) {
    auto fresh = QVMakeTestDataSet(("FRESH_" + std::to_string(i)).c_str(), owner_.Get(), /*open=*/true);
    const CQVHold hold(Registry()->lock, 1, 1000);
    ASSERT_TRUE(hold.Held()) << "the registry stayed taken";
    Registry()->list.RemoveAndDelete(fresh.Get());
  }
  EXPECT_EQ(result.load(), -100);
  ASSERT_EQ(ds->Unlock(owner_.Get(), nullptr, 0, 0, 0), 1);
  waiting.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(error.load(), kQVErrNone);
  EXPECT_EQ(ds->dataLock.State(), 1);
}

TEST_F(QVDataSetLookupTest, LockDataSetNeedsARegisteredSetAndEndsWithTheCoreAbort) {
  auto ds = QVMakeTestDataSet("GIVEN", owner_.Get());
  auto loose = QVMakeTestDataSet("LOOSE", owner_.Get(), /*open=*/false);
  EXPECT_EQ(QVLockDataSet(QVTestCore(), loose.Get(), other_.Get(), 0, 0, 1000), -2);
  EXPECT_EQ(QVLockDataSet(QVTestCore(), nullptr, other_.Get(), 0, 0, 1000), -2);
  ASSERT_EQ(QVLockDataSet(QVTestCore(), ds.Get(), other_.Get(), 1, 0, 1000), 1);
  EXPECT_EQ(QVLockDataSet(QVTestCore(), ds.Get(), owner_.Get(), 0, 0, 30), 0);
  ASSERT_EQ(ds->Unlock(other_.Get(), nullptr, 0, 0, 0), 1);
  // The registry's own lock is taken by a registration that does not end:
  // the core abort ends the wait.
  const CQVHold hold(Registry()->lock, 1, 1000);
  ASSERT_TRUE(hold.Held());
  std::atomic<int> result{-100};
  std::thread waiting([&] { result = QVLockDataSet(QVTestCore(), ds.Get(), other_.Get(), 0, 0, pk::kInfinite); });
  ASSERT_TRUE(QVWaitForAbortWaiters(1));
  QVSetCoreAbort();
  waiting.join();
  EXPECT_EQ(result.load(), -1);
}

}  // namespace
