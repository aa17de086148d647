// Subscriptions: creation and opening with their error codes, locking,
// reading and writing through a subscription, giving holds back, paced
// notifications, and the subscription list's own data sets.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"
#include "core/runtime/sync/tests/QVTestClock.h"
#include "core/runtime/sync/tests/QVTestWaits.h"

namespace pk = platform::kernel;

namespace {

void* IdPointer(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

class QVSubscriptionTest : public QVAgentTest {
 protected:
  void SetUp() override {
    QVAgentTest::SetUp();
    owner_ = Make(QVNewEntity<QVTestActiveAgent>(30), "Owner", /*start=*/false);
  }
  void TearDown() override {
    QVAgentTest::TearDown();
    owner_.Reset();
  }

  CQVEntityRef<QVTestActiveAgent> Agent(const char* name) {
    return Make(QVNewEntity<QVTestActiveAgent>(30), name, /*start=*/false);
  }

  // A creation parameter that passes the check.
  void FillParam(CQVInterObCreateParam& p, CQVAgent* subscriber, CQVDataSet* ds) {
    p.core = QVTestCore();
    QVNextInstanceNumber(p.core, &p.id, 0);
    p.SetName(ds != nullptr ? ds->name : "X");
    p.subscriber = subscriber;
    p.dataSet = ds;
    p.options.fChangeMask = 15;
  }

  static CQVIO_Subscribe* Subscribe(CQVAgent* agent, CQVDataSet* ds, int32_t kindMask = 15, int32_t mode = 0,
                                    int32_t flags = 0) {
    return QVTestSubscribe(agent, ds, kindMask, mode, flags, false);
  }

  void Publish(CQVDataSet* ds) {
    ASSERT_EQ(ds->Lock(owner_.Get(), 1, 1000), 1);
    ASSERT_EQ(ds->Unlock(owner_.Get(), nullptr, 3, 0, 0), 1);
  }

  CQVEntityRef<QVTestActiveAgent> owner_;
};

// --- Creation and opening: the error codes -------------------------------

class QVSubscriptionErrorTest : public QVSubscriptionTest {
 public:
  using QVSubscriptionTest::Agent;
  using QVSubscriptionTest::FillParam;
  CQVAgent* Owner() { return owner_.Get(); }
  CQVDataSet* Registered() {
    if (!registered_) registered_ = QVMakeTestDataSet("REGISTERED", owner_.Get());
    return registered_.Get();
  }
  CQVDataSet* Unregistered() {
    if (!unregistered_) unregistered_ = QVMakeTestDataSet("UNREGISTERED", owner_.Get(), /*open=*/false);
    return unregistered_.Get();
  }
  std::shared_ptr<CQVCoreServices> Services() { return services_; }

 protected:
  void TearDown() override {
    QVResetCoreAbort();
    QVSubscriptionTest::TearDown();
  }
  CQVEntityRef<QVTestDataSet> registered_;
  CQVEntityRef<QVTestDataSet> unregistered_;
};

struct QVLifeErrorCase {
  const char* name;
  // Prepares the parameter (and anything else) and runs the operation; the
  // subscription is fresh.
  std::function<int(QVSubscriptionErrorTest&, CQVIO_Subscribe&, CQVInterObCreateParam&, int32_t* error)> run;
  int result;
  int32_t error;
  int32_t lifeAfter;
};

int CreateWith(QVSubscriptionErrorTest& t, CQVIO_Subscribe& s, CQVInterObCreateParam& p, int32_t* error,
               const std::function<void(CQVInterObCreateParam&)>& change) {
  t.FillParam(p, t.Owner(), t.Registered());
  change(p);
  const int r = s.Create(&p);
  *error = p.error;
  return r;
}

int OpenAfter(QVSubscriptionErrorTest& t, CQVIO_Subscribe& s, CQVInterObCreateParam& p, int32_t* error,
              CQVAgent* subscriber, CQVDataSet* ds, const std::function<void()>& before) {
  t.FillParam(p, subscriber, ds);
  EXPECT_EQ(s.Create(&p), 1) << p.error;
  before();
  return s.Open(error);
}

TEST_F(QVSubscriptionErrorTest, CreateAndOpenReportTheirErrorCodes) {
  const QVLifeErrorCase cases[] = {
      {"create twice: 9",
       [](auto& t, auto& s, auto& p, int32_t* e) {
         CreateWith(t, s, p, e, [](auto&) {});
         CQVInterObCreateParam again;
         t.FillParam(again, t.Owner(), t.Registered());
         const int r = s.Create(&again);
         *e = again.error;
         return r;
       },
       0, 9, 1},
      {"no core: 5",
       [](auto& t, auto& s, auto& p, int32_t* e) { return CreateWith(t, s, p, e, [](auto& q) { q.core = nullptr; }); },
       -1, 5, 0},
      {"parameter of another kind: 3",
       [](auto& t, auto& s, auto&, int32_t* e) {
         CQVDataSetCreateParam wrong;
         wrong.core = QVTestCore();
         wrong.id = 1;
         wrong.pOwner = t.Owner();
         const int r = s.Create(&wrong);
         *e = wrong.error;
         return r;
       },
       -1, 3, 0},
      {"no id: 13",
       [](auto& t, auto& s, auto& p, int32_t* e) { return CreateWith(t, s, p, e, [](auto& q) { q.id = -1; }); },
       -1, 13, 0},
      {"a gate asked for: 13",
       [](auto& t, auto& s, auto& p, int32_t* e) { return CreateWith(t, s, p, e, [](auto& q) { q.gateFlag = 1; }); },
       -1, 13, 0},
      {"no lock asked for: 13",
       [](auto& t, auto& s, auto& p, int32_t* e) { return CreateWith(t, s, p, e, [](auto& q) { q.lockFlag = 0; }); },
       -1, 13, 0},
      {"delivery mode 3: 13",
       [](auto& t, auto& s, auto& p, int32_t* e) {
         return CreateWith(t, s, p, e, [](auto& q) { q.deliveryMode = 3; });
       },
       -1, 13, 0},
      {"no subscriber: 13",
       [](auto& t, auto& s, auto& p, int32_t* e) {
         return CreateWith(t, s, p, e, [](auto& q) { q.subscriber = nullptr; });
       },
       -1, 13, 0},
      {"no data set: 13",
       [](auto& t, auto& s, auto& p, int32_t* e) { return CreateWith(t, s, p, e, [](auto& q) { q.dataSet = nullptr; }); },
       -1, 13, 0},
      {"open before create: 9", [](auto&, auto& s, auto&, int32_t* e) { return s.Open(e); }, 0, 9, 0},
      {"subscriber not created: 10",
       [](auto& t, auto& s, auto& p, int32_t* e) {
         auto* bare = new QVTestActiveAgent(30);
         const CQVEntityRef<QVTestActiveAgent> keep = CQVEntityRef<QVTestActiveAgent>::Adopt(bare);
         return OpenAfter(t, s, p, e, bare, t.Registered(), [] {});
       },
       -1, 10, 1},
      {"registry not ready: 12",
       [](auto& t, auto& s, auto& p, int32_t* e) {
         return OpenAfter(t, s, p, e, t.Owner(), t.Registered(),
                          [&t] { t.Services()->DataSetRegistry(QVTestCore())->Destroy(); });
       },
       -1, 12, 1},
      {"registry lock not obtained: 17",
       [](auto& t, auto& s, auto& p, int32_t* e) {
         return OpenAfter(t, s, p, e, t.Owner(), t.Registered(), [] { QVSetCoreAbort(); });
       },
       -1, 17, 1},
      {"data set not registered: 58",
       [](auto& t, auto& s, auto& p, int32_t* e) { return OpenAfter(t, s, p, e, t.Owner(), t.Unregistered(), [] {}); },
       -1, 58, 1},
      {"open twice: 9",
       [](auto& t, auto& s, auto& p, int32_t* e) {
         EXPECT_EQ(OpenAfter(t, s, p, e, t.Owner(), t.Registered(), [] {}), 1);
         return s.Open(e);
       },
       0, 9, 2},
  };
  // Error 24 (the lock event could not be created) cannot occur: creating an
  // event does not fail on this platform.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = QVNewEntity<CQVIO_Subscribe>();
    CQVInterObCreateParam p;
    int32_t error = -7;
    EXPECT_EQ(c.run(*this, *s, p, &error), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(s->LifeState(), c.lifeAfter);
    if (s->LifeState() == 2) s->Close(0);
    QVResetCoreAbort();
    // Each case gets a ready registry again.
    if (services_->DataSetRegistry(QVTestCore())->ready != 1) {
      services_ = QVNewDefaultCoreServices();
      QVSetCoreServices(services_);
      registered_.Reset();
      unregistered_.Reset();
    }
  }
}

TEST_F(QVSubscriptionTest, CreateTakesTheSubscriberClassAndTheDataSetOwner) {
  auto ds = QVMakeTestDataSet("CLASSES", owner_.Get());
  auto transceiver = Make(QVNewEntity<QVTestPassiveAgent>(), "GUI", /*start=*/false);
  for (CQVAgent* a : {static_cast<CQVAgent*>(owner_.Get()), static_cast<CQVAgent*>(transceiver.Get())}) {
    auto s = QVNewEntity<CQVIO_Subscribe>();
    CQVInterObCreateParam p;
    FillParam(p, a, ds.Get());
    p.deliveryMode = 2;
    ASSERT_EQ(s->Create(&p), 1) << p.error;
    EXPECT_EQ(s->tSubscriber, a == transceiver.Get() ? 2 : 1);
    EXPECT_EQ(s->pOwner, owner_.Get());
    EXPECT_EQ(s->tDelivery, 2);
    EXPECT_EQ(s->tPendingDelivery, 3);
    EXPECT_EQ(s->Activation(), 0);
    EXPECT_EQ(s->Destroy(), 1);
    EXPECT_EQ(s->id, -1);
    EXPECT_EQ(s->pDataSet, nullptr);
  }
}

TEST_F(QVSubscriptionTest, PacedSubscriptionIsCountedWhileOpenAndWaitsForAThreshold) {
  auto ds = QVMakeTestDataSet("PACED", owner_.Get());
  auto a = Agent("A");
  CQVIO_Subscribe* s = Subscribe(a.Get(), ds.Get(), 15, 1, /*paced=*/1);
  EXPECT_EQ(ds->pacedCount, 1);
  EXPECT_TRUE(s->IsPaced());
  EXPECT_EQ(s->options.tmThreshold, -1);
  ASSERT_EQ(s->Arm(), 1);
  Publish(ds.Get());
  EXPECT_FALSE(s->HoldsNotifiedLock());
  EXPECT_EQ(s->Close(0), 1);
  EXPECT_EQ(ds->pacedCount, 0);
  EXPECT_EQ(ds->subscriptions.count, 0u);
}

// --- Locking through a subscription ---------------------------------------

TEST_F(QVSubscriptionTest, LockGivesTheRightsOfItsModeAndRefusesASecondLock) {
  auto ds = QVMakeTestDataSet("RIGHTS", owner_.Get());
  auto a = Agent("A");
  CQVIO_Subscribe* s = Subscribe(a.Get(), ds.Get());
  QVTestDataSet::Pair pair{3, 3};
  EXPECT_EQ(s->Read(QVTestDataSet::kPair, &pair), 0);  // no hold
  EXPECT_EQ(s->Lock(0, 1000), -2);
  ASSERT_EQ(s->Lock(CQVIO_Subscribe::kLockRead, 1000), 1);
  EXPECT_TRUE(s->IsLocked());
  EXPECT_EQ(s->Lock(CQVIO_Subscribe::kLockRead, 1000), 0);
  EXPECT_EQ(s->Read(QVTestDataSet::kPair, &pair), 1);
  EXPECT_EQ(s->Write(QVTestDataSet::kPair, &pair), 0);
  ASSERT_EQ(s->Unlock(0, 0), 1);
  EXPECT_EQ(s->Activation(), 2);  // re-armed
  ASSERT_EQ(s->Lock(CQVIO_Subscribe::kLockRead | CQVIO_Subscribe::kLockWrite, 1000), 1);
  EXPECT_EQ(ds->exclusiveHolder.load(), a.Get());
  EXPECT_EQ(s->Write(QVTestDataSet::kPair, &pair), 1);
  EXPECT_EQ(s->Read(QVTestDataSet::kPair, &pair), 1);
  EXPECT_EQ(s->LockForWrite(nullptr, 0), -2);  // the exclusive hold is there already
  ASSERT_EQ(s->Unlock(0, 0), 1);
  EXPECT_EQ(s->Unlock(0, 0), -2);
  EXPECT_EQ(ds->dataLock.State(), 1);
}

TEST_F(QVSubscriptionTest, FailedLockReArmsTheSubscription) {
  auto ds = QVMakeTestDataSet("BUSY", owner_.Get());
  auto a = Agent("A");
  CQVIO_Subscribe* s = Subscribe(a.Get(), ds.Get());
  ASSERT_EQ(ds->Lock(owner_.Get(), 1, 1000), 1);
  EXPECT_EQ(s->Lock(CQVIO_Subscribe::kLockRead, 10), 0);
  EXPECT_EQ(s->Activation(), 2);
  EXPECT_FALSE(s->IsLocked());
  ASSERT_EQ(ds->Unlock(owner_.Get(), nullptr, 0, 0, 0), 1);
}

TEST_F(QVSubscriptionTest, LockForWriteGivesTheHandOverHoldBackFirst) {
  auto ds = QVMakeTestDataSet("UPGRADE", owner_.Get());
  auto a = Agent("A");
  auto b = Agent("B");
  CQVIO_Subscribe* sa = Subscribe(a.Get(), ds.Get());
  CQVIO_Subscribe* sb = Subscribe(b.Get(), ds.Get());
  ASSERT_EQ(sa->Arm(), 1);
  Publish(ds.Get());
  ASSERT_TRUE(sa->HoldsNotifiedLock());
  // b has not been armed: only a was told.
  ASSERT_FALSE(sb->HoldsNotifiedLock());
  int32_t gaveBack = -1;
  ASSERT_EQ(sa->LockForWrite(&gaveBack, 1000), 1);
  EXPECT_EQ(gaveBack, 1);
  EXPECT_FALSE(sa->HoldsNotifiedLock());  // the notification is consumed
  EXPECT_TRUE(sa->IsLocked());
  EXPECT_EQ(ds->dataLock.Exclusive(), 1);
  EXPECT_EQ(ds->dataLock.Holders(), 1);
  QVTestDataSet::Pair pair{9, 9};
  EXPECT_EQ(sa->Write(QVTestDataSet::kPair, &pair), 1);
  ASSERT_EQ(sb->Arm(), 1);
  ASSERT_EQ(sa->Unlock(0, 0), 1);
  EXPECT_TRUE(sb->HoldsNotifiedLock());
  EXPECT_EQ(sb->Read(QVTestDataSet::kPair, &pair), 1);
  EXPECT_EQ(pair.b, 9);
  EXPECT_EQ(sb->Unlock(0, 0), 1);
  EXPECT_EQ(ds->dataLock.State(), 1);
}

TEST_F(QVSubscriptionTest, DiscardedChangesNotifyNobody) {
  auto ds = QVMakeTestDataSet("DISCARD", owner_.Get());
  auto writer = Agent("Writer");
  auto reader = Agent("Reader");
  CQVIO_Subscribe* sw = Subscribe(writer.Get(), ds.Get());
  CQVIO_Subscribe* sr = Subscribe(reader.Get(), ds.Get());
  ASSERT_EQ(sr->Arm(), 1);
  EXPECT_FALSE(sw->DiscardChanges());  // holds nothing
  QVTestDataSet::Pair pair{1, 1};
  ASSERT_EQ(sw->Lock(CQVIO_Subscribe::kLockWrite, 1000), 1);
  ASSERT_EQ(sw->Write(QVTestDataSet::kPair, &pair), 1);
  EXPECT_TRUE(sw->DiscardChanges());
  ASSERT_EQ(sw->Unlock(0, 0), 1);
  EXPECT_FALSE(sr->HoldsNotifiedLock());
  EXPECT_EQ(reader->QueuedCount(), 0);
  // The next lock records the audience again.
  ASSERT_EQ(sw->Lock(CQVIO_Subscribe::kLockWrite, 1000), 1);
  ASSERT_EQ(sw->Unlock(0, 0), 1);
  EXPECT_TRUE(sr->HoldsNotifiedLock());
  EXPECT_EQ(sr->Unlock(0, 0), 1);
}

TEST_F(QVSubscriptionTest, CloseGivesTheLockBackNotifyingTheOthersAndLeavesTheArray) {
  auto ds = QVMakeTestDataSet("LEAVE", owner_.Get());
  auto writer = Agent("Writer");
  auto reader = Agent("Reader");
  CQVIO_Subscribe* sw = Subscribe(writer.Get(), ds.Get());
  CQVIO_Subscribe* sr = Subscribe(reader.Get(), ds.Get());
  ASSERT_EQ(sr->Arm(), 1);
  ASSERT_EQ(sw->Lock(CQVIO_Subscribe::kLockWrite, 1000), 1);
  EXPECT_EQ(sw->Close(0), 1);
  EXPECT_EQ(sw->LifeState(), 1);
  EXPECT_EQ(sw->Activation(), 0);
  EXPECT_FALSE(sw->IsLocked());
  ASSERT_EQ(ds->subscriptions.count, 1u);
  EXPECT_EQ(ds->subscriptions[0], sr);
  EXPECT_TRUE(sr->HoldsNotifiedLock());
  EXPECT_EQ(sr->Unlock(0, 0), 1);
  EXPECT_EQ(ds->dataLock.State(), 1);
  // Closed, it locks nothing; opened again it rejoins.
  EXPECT_EQ(sw->Lock(CQVIO_Subscribe::kLockRead, 0), -2);
  int32_t e = -1;
  ASSERT_EQ(sw->Open(&e), 1);
  EXPECT_EQ(ds->subscriptions.count, 2u);
}

TEST_F(QVSubscriptionTest, SubscriptionKeepsItsDataSetAliveUntilItGoes) {
  auto a = Agent("A");
  CQVIO_Subscribe* s = nullptr;
  {
    auto ds = QVMakeTestDataSet("SHORT", owner_.Get(), /*open=*/false);
    int32_t e = 0;
    ASSERT_EQ(ds->Open(&e), 1);
    ASSERT_EQ(QVDataSetRegistry(QVTestCore())->Register(ds.Get(), &e, 0), 1);
    s = Subscribe(a.Get(), ds.Get());
    ASSERT_EQ(ds->RefCount(), 3);  // this scope, the registry, the subscription
    CQVEntityRef<CQVEntity> found;
    ASSERT_EQ(QVDataSetRegistry(QVTestCore())->FindByName(&found, "SHORT", &e, 0), 1);
    // The owner takes it out and destroys it while the subscription is open.
    QVDataSetRegistry(QVTestCore())->list.RemoveAndDelete(ds.Get());
    EXPECT_EQ(ds->Close(100), 1);
    EXPECT_EQ(ds->Destroy(), 1);
  }
  // The subscription still reaches a valid (destroyed) data set.
  EXPECT_EQ(s->pDataSet->LifeState(), 0);
  EXPECT_EQ(s->Lock(CQVIO_Subscribe::kLockRead, 0), -2);
  int32_t e = -1;
  EXPECT_EQ(a->subscriptions.Unsubscribe(&s, 0, &e), 1);
}

TEST_F(QVSubscriptionTest, ReadSubscribedDataSetTakesAndReleasesItsOwnLockOnly) {
  auto ds = QVMakeTestDataSet("READER", owner_.Get());
  auto a = Agent("A");
  CQVIO_Subscribe* s = Subscribe(a.Get(), ds.Get());
  QVTestDataSet::Pair pair;
  EXPECT_EQ(QVReadSubscribedDataSet(nullptr, QVTestDataSet::kPair, &s), -1);
  EXPECT_EQ(QVReadSubscribedDataSet(&pair, QVTestDataSet::kPair, &s), 1);
  EXPECT_FALSE(s->IsLocked());
  EXPECT_EQ(ds->dataLock.State(), 1);
  ASSERT_EQ(s->Lock(CQVIO_Subscribe::kLockRead, 1000), 1);
  EXPECT_EQ(QVReadSubscribedDataSet(&pair, QVTestDataSet::kPair, &s), 1);
  EXPECT_TRUE(s->IsLocked());  // the caller's lock stays
  EXPECT_EQ(s->Unlock(0, 0), 1);
  // Busy elsewhere for longer than the subscription waits: no hold, -1.
  s->defaultTimeout = 10;
  ASSERT_EQ(ds->Lock(owner_.Get(), 1, 1000), 1);
  EXPECT_EQ(QVReadSubscribedDataSet(&pair, QVTestDataSet::kPair, &s), -1);
  EXPECT_EQ(ds->Unlock(owner_.Get(), nullptr, 0, 0, 0), 1);
}

TEST_F(QVSubscriptionTest, ReadAndWriteLocksConsumeTheNotificationTheyTakeOver) {
  auto ds = QVMakeTestDataSet("CONSUME", owner_.Get());
  auto a = Agent("A");
  CQVIO_Subscribe* s = Subscribe(a.Get(), ds.Get());
  ASSERT_EQ(s->Arm(), 1);
  Publish(ds.Get());
  ASSERT_EQ(a->QueuedCount(), 1);
  EXPECT_EQ(QVReadLockSubscription(a.Get(), s), 1);
  EXPECT_EQ(a->QueuedCount(), 0);
  EXPECT_EQ(s->Unlock(0, 0), 1);
  Publish(ds.Get());
  ASSERT_EQ(a->QueuedCount(), 1);
  EXPECT_EQ(QVWriteLockSubscription(a.Get(), s), 1);
  EXPECT_EQ(a->QueuedCount(), 0);
  EXPECT_EQ(ds->exclusiveHolder.load(), a.Get());
  EXPECT_EQ(s->Unlock(0, 0), 1);
  s->Close(0);
  EXPECT_EQ(QVReadLockSubscription(a.Get(), s), 0);
}

// --- Paced notifications ---------------------------------------------------

TEST_F(QVSubscriptionTest, PacedInputIsNotifiedOnlyAfterAPacingCycleAndOnlyOfLaterChanges) {
  QVTestClock clock;
  constexpr int64_t kStartMs = 5'000'000;
  constexpr int32_t kPeriodMs = 100;
  clock.Freeze(kStartMs * 10'000);
  auto ds = QVMakeTestDataSet("PACED_INPUT", owner_.Get());
  auto consumer = Agent("Consumer");
  CQVIO_Subscribe* input = Subscribe(consumer.Get(), ds.Get(), 15, /*mode=*/1, /*paced=*/1);
  ASSERT_EQ(input->Arm(), 1);

  auto pacer = QVNewEntity<QVPacingAgent>();
  pacer->periodMs = kPeriodMs;
  Make(pacer, "Pacer");
  pacer->trigger.SetMask(1);
  Subscribe(pacer.Get(), ds.Get(), /*kindMask=*/0, /*mode=*/2);
  ASSERT_EQ(Send(pacer.Get(), kQVAgentReqActivateSync), 1);

  Publish(ds.Get());
  EXPECT_FALSE(input->HoldsNotifiedLock()) << "notified before any pacing cycle";

  ASSERT_EQ(pacer->PostRequest(kQVAgentReqStart, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(pacer->WaitHandled(kQVAgentReqStart));
  ASSERT_EQ(pacer->Handled().back().cycleFlag, 1);
  EXPECT_EQ(static_cast<uint32_t>(input->options.tmThreshold), static_cast<uint32_t>(kStartMs + kPeriodMs));

  clock.Freeze((kStartMs + kPeriodMs - 1) * 10'000);
  Publish(ds.Get());
  EXPECT_FALSE(input->HoldsNotifiedLock()) << "notified of a change before the threshold";

  clock.Freeze((kStartMs + kPeriodMs) * 10'000);
  Publish(ds.Get());
  EXPECT_TRUE(input->HoldsNotifiedLock());
  EXPECT_EQ(input->Unlock(0, 0), 1);
}

// --- Re-arming after a cycle ----------------------------------------------

TEST_F(QVSubscriptionTest, RearmGivesTheHoldBackUnderTheModeItWasNotifiedInWhenTheModeChanges) {
  auto ds = QVMakeTestDataSet("MODE_CHANGE", owner_.Get());
  auto a = Agent("A");
  CQVIO_Subscribe* s = Subscribe(a.Get(), ds.Get(), 15, /*mode=*/1);
  ASSERT_EQ(s->Arm(), 1);
  Publish(ds.Get());
  ASSERT_TRUE(s->HoldsNotifiedLock());
  // A change to mode 0 waits for the end of the cycle.
  s->tPendingDelivery = 0;
  EXPECT_EQ(s->Rearm(0), 1);
  EXPECT_EQ(s->tDelivery, 0);
  EXPECT_EQ(s->tPendingDelivery, 3);
  EXPECT_FALSE(s->IsLocked());
  EXPECT_EQ(s->Activation(), 2);
  // The hand-over hold is back: a writer gets the data set.
  ASSERT_EQ(ds->Lock(owner_.Get(), 1, 2000), 1);
  ASSERT_EQ(ds->Unlock(owner_.Get(), nullptr, 0, 0, 0), 1);
  EXPECT_EQ(ds->dataLock.State(), 1);
}

TEST_F(QVSubscriptionTest, NotificationArrivingWhileTheHoldIsKeptIsDeferredAndPostedAgainOnRearm) {
  auto ds = QVMakeTestDataSet("KEPT", owner_.Get());
  auto a = Agent("A");  // its loop does not run: the test takes its requests
  CQVIO_Subscribe* s = Subscribe(a.Get(), ds.Get(), 15, /*mode=*/1);
  ASSERT_EQ(s->Arm(), 1);
  EXPECT_FALSE(s->DeferIfKept());

  // A cycle that asks to keep the next hold: this one still goes back.
  Publish(ds.Get());
  ASSERT_EQ(a->RemoveQueuedRequests(kQVAgentReqDataSetChanged, s), 1);
  EXPECT_EQ(s->Rearm(1), 1);
  EXPECT_EQ(s->keep, 1);
  EXPECT_FALSE(s->IsLocked());

  // The next notification is only marked deferred while the hold is kept.
  Publish(ds.Get());
  ASSERT_EQ(a->RemoveQueuedRequests(kQVAgentReqDataSetChanged, s), 1);
  int32_t modeOneWithoutValue = 0;
  ASSERT_TRUE(s->CheckNotification(&modeOneWithoutValue));
  ASSERT_EQ(modeOneWithoutValue, 1);
  EXPECT_TRUE(s->IsReady());
  EXPECT_TRUE(s->DeferIfKept());
  EXPECT_EQ(s->bRepost, 1);

  // Re-arming keeps the hold once and delivers the deferred one again.
  EXPECT_EQ(s->Rearm(0), 1);
  EXPECT_EQ(s->bRepost, 0);
  EXPECT_EQ(s->keep, 0);
  EXPECT_TRUE(s->HoldsNotifiedLock());
  EXPECT_EQ(a->QueuedCount(), 1);
  ASSERT_EQ(a->RemoveQueuedRequests(kQVAgentReqDataSetChanged, s), 1);
  // The cycle for it gives the hold back.
  EXPECT_EQ(s->Rearm(0), 1);
  EXPECT_FALSE(s->IsLocked());
  EXPECT_EQ(a->QueuedCount(), 0);
  EXPECT_EQ(ds->dataLock.State(), 1);
}

TEST_F(QVSubscriptionTest, PendingOptionChangesApplyTheirFlagsAndResetTheThreshold) {
  auto ds = QVMakeTestDataSet("OPTIONS", owner_.Get());
  auto a = Agent("A");
  CQVIO_Subscribe* s = Subscribe(a.Get(), ds.Get(), 15, /*mode=*/1);
  ASSERT_FALSE(s->IsPaced());
  ASSERT_EQ(s->options.tmThreshold, 0);
  // Paced on, with the threshold reset: -1 until a pacing cycle sets it.
  s->fPendingMask = 1 | 2;
  s->fPendingValue = 1;
  EXPECT_EQ(s->ApplyPendingOptions(), 1);
  EXPECT_TRUE(s->IsPaced());
  EXPECT_EQ(s->options.tmThreshold, -1);
  EXPECT_EQ(s->fPendingMask, 0);
  EXPECT_EQ(s->fPendingValue, 0);
  // Bits outside the mask stay as they are; no reset without mask bit 1.
  s->options.fOptions |= 4;
  s->fPendingMask = 1;
  s->fPendingValue = 0;
  EXPECT_EQ(s->ApplyPendingOptions(), 1);
  EXPECT_FALSE(s->IsPaced());
  EXPECT_EQ(s->options.fOptions, 4);
  EXPECT_EQ(s->options.tmThreshold, -1);
  s->fPendingMask = 2;
  EXPECT_EQ(s->ApplyPendingOptions(), 1);
  EXPECT_EQ(s->options.tmThreshold, 0);
  // Re-arming after a cycle applies a pending change too.
  s->fPendingMask = 1;
  s->fPendingValue = 1;
  EXPECT_EQ(s->Rearm(0), 1);
  EXPECT_TRUE(s->IsPaced());
  EXPECT_EQ(s->fPendingMask, 0);
}

// --- The subscription list -------------------------------------------------

TEST_F(QVSubscriptionTest, SubscribingTwiceToOneNameGives77) {
  auto ds = QVMakeTestDataSet("TWICE", owner_.Get());
  auto a = Agent("A");
  int32_t e = 0;
  ASSERT_EQ(a->subscriptions.Subscribe(ds.Get(), nullptr, 0, &e), 1);
  EXPECT_EQ(a->subscriptions.Subscribe(ds.Get(), nullptr, 0, &e), -1);
  EXPECT_EQ(e, 77);
  SQVSubscribeOptions bad;
  bad.fOptionWord3 = 2;
  auto other = QVMakeTestDataSet("RESERVED", owner_.Get());
  EXPECT_EQ(a->subscriptions.Subscribe(other.Get(), &bad, 0, &e), -1);
  EXPECT_EQ(e, 13);
}

TEST_F(QVSubscriptionTest, DestroyOwnDataSetTakesItOutOfTheRegistryAndTellsItsSubscribers) {
  auto publisher = Agent("Publisher");
  auto ds = QVMakeTestDataSet("OWN", publisher.Get(), /*open=*/false);
  int32_t e = 0;
  // Subscribing to its own data set lists it among the agent's own ones.
  ASSERT_EQ(publisher->subscriptions.Subscribe(ds.Get(), nullptr, 0, &e), 1);
  ASSERT_EQ(publisher->subscriptions.ownDataSets.count, 1u);
  ASSERT_EQ(ds->Open(&e), 1);
  ASSERT_EQ(QVDataSetRegistry(QVTestCore())->Register(ds.Get(), &e, 0), 1);
  auto listener = Make(QVNewEntity<QVRecordingAgent>(), "Listener");
  CQVIO_Subscribe* s = Subscribe(listener.Get(), ds.Get());

  uint32_t error = 99;
  EXPECT_EQ(publisher->subscriptions.DestroyOwnDataSet(ds->id + 1000, 1000, &error), -1);
  EXPECT_EQ(error, kQVErrDataSetNotFound);
  const int32_t id = ds->id;
  EXPECT_EQ(publisher->subscriptions.DestroyOwnDataSet(id, 1000, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(publisher->subscriptions.ownDataSets.count, 0u);
  EXPECT_EQ(ds->LifeState(), 0);
  EXPECT_FALSE(QVDataSetRegistry(QVTestCore())->list.Contains(ds.Get()));
  EXPECT_TRUE(listener->WaitFor(kQVAgentReqDataSetClosed, IdPointer(s->id)));

  SQVSubscriptionList invalid;
  EXPECT_EQ(invalid.DestroyOwnDataSet(id, 0, &error), 0);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
}

TEST_F(QVSubscriptionTest, ClearDestroysOwnDataSetsThatAreNotOpen) {
  auto publisher = Agent("Publisher");
  auto ds = QVMakeTestDataSet("DRAFT", publisher.Get(), /*open=*/false);
  int32_t e = 0;
  ASSERT_EQ(publisher->subscriptions.Subscribe(ds.Get(), nullptr, 0, &e), 1);
  publisher->subscriptions.Clear();
  EXPECT_EQ(ds->LifeState(), 0);
  EXPECT_EQ(ds->RefCount(), 1);
}

}  // namespace
