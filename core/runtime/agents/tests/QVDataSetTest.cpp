// The data-set base: access rules of Read, Write and WriteFrame, the change
// kinds and audiences of an unlock, hand-over holds, Close and Open,
// RemoveSubscriber and the subscriber queries.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"
#include "core/runtime/sync/tests/QVTestWaits.h"

namespace pk = platform::kernel;

namespace {

void* IdPointer(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

class QVDataSetTest : public QVAgentTest {
 protected:
  // An open agent without a thread: what is posted to it stays queued.
  CQVEntityRef<QVTestActiveAgent> Agent(const char* name) {
    return Make(QVNewEntity<QVTestActiveAgent>(30), name, /*start=*/false);
  }
  // The front-end transceiver (type 9), open, without a thread.
  CQVEntityRef<QVTestPassiveAgent> Transceiver(const char* name) {
    return Make(QVNewEntity<QVTestPassiveAgent>(), name, /*start=*/false);
  }

  // Subscribes the agent, opens the subscription and arms it.
  static CQVIO_Subscribe* Subscribe(CQVAgent* agent, CQVDataSet* ds, int32_t kindMask, int32_t mode = 0,
                                    int32_t flags = 0) {
    return QVTestSubscribe(agent, ds, kindMask, mode, flags, true);
  }

  // True when the subscription holds a notification and its request 55 was
  // queued (the request is taken out again).
  static bool Notified(CQVAgent* agent, CQVIO_Subscribe* s) {
    const bool holds = s->HoldsNotifiedLock();
    const bool queued = agent->RemoveQueuedRequests(kQVAgentReqDataSetChanged, s) == 1;
    EXPECT_EQ(holds, queued) << "a hold without its request, or the reverse";
    return holds && queued;
  }
};

// --- Access rules -------------------------------------------------------

struct QVAccessCase {
  const char* name;
  bool open;
  // Who holds the lock: 0 nobody, 1 the agent shared, 2 another agent
  // shared, 3 the agent exclusively, 4 another agent exclusively.
  int holder;
  int read;
  int write;
  int frame;
};

TEST_F(QVDataSetTest, ReadWriteAndFrameFollowStateAndLock) {
  const QVAccessCase cases[] = {
      {"created, unlocked", false, 0, 1, 1, 1},
      {"open, unlocked", true, 0, 0, 0, 1},
      {"open, shared by the agent", true, 1, 1, 0, 1},
      {"open, shared by another", true, 2, 1, 0, 1},
      {"open, exclusive by the agent", true, 3, 1, 1, 1},
      {"open, exclusive by another", true, 4, 0, 0, 0},
  };
  auto owner = Agent("Owner");
  auto agent = Agent("Agent");
  auto other = Agent("Other");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "ACCESS_" + std::to_string(n++);
    auto ds = QVMakeTestDataSet(name.c_str(), owner.Get(), c.open);
    if (c.holder != 0) {
      CQVAgent* h = c.holder == 1 || c.holder == 3 ? static_cast<CQVAgent*>(agent.Get()) : other.Get();
      ASSERT_EQ(ds->Lock(h, c.holder >= 3 ? 1 : 0, 1000), 1);
    }
    QVTestDataSet::Pair pair{7, 7};
    EXPECT_EQ(ds->Read(QVTestDataSet::kPair, &pair, agent.Get()), c.read);
    EXPECT_EQ(ds->Write(QVTestDataSet::kPair, &pair, agent.Get()), c.write);
    EXPECT_EQ(ds->WriteFrame(nullptr, agent.Get()), c.frame);
    EXPECT_EQ(ds->frames.load(), c.frame);
  }
}

TEST_F(QVDataSetTest, ReadRefusesNullBufferAndAgentBeforeTheSlotRuns) {
  auto owner = Agent("Owner");
  auto ds = QVMakeTestDataSet("PLAIN", owner.Get(), /*open=*/false);
  EXPECT_EQ(ds->Read(QVTestDataSet::kThrow, nullptr, owner.Get()), 0);
  QVTestDataSet::Pair pair;
  EXPECT_EQ(ds->Read(QVTestDataSet::kPair, &pair, nullptr), 0);
  EXPECT_EQ(ds->Write(QVTestDataSet::kPair, &pair, nullptr), 0);
  EXPECT_EQ(ds->slotReads.load(), 0);
  EXPECT_EQ(ds->slotWrites.load(), 0);
  // A write may carry no buffer: the slot decides what that means.
  EXPECT_EQ(ds->Write(QVTestDataSet::kPair, nullptr, owner.Get()), 1);
}

TEST_F(QVDataSetTest, SlotThatThrowsAnswersMinusOneAndUnknownCodesAnswerTheSlotsResult) {
  auto owner = Agent("Owner");
  auto ds = QVMakeTestDataSet("THROWS", owner.Get(), /*open=*/false);
  int64_t buffer = 0;
  EXPECT_EQ(ds->Read(QVTestDataSet::kThrow, &buffer, owner.Get()), -1);
  EXPECT_EQ(ds->Write(QVTestDataSet::kThrow, &buffer, owner.Get()), -1);
  EXPECT_EQ(ds->Read(99, &buffer, owner.Get()), -1);
  // The base serves no code at all.
  auto bare = QVNewEntity<CQVDataSet>(1);
  EXPECT_EQ(bare->Read(1, &buffer, owner.Get()), 0);  // not created
}

TEST_F(QVDataSetTest, OwnerOnlyFlagKeepsOthersFromWritingAndFromExclusiveLocks) {
  auto owner = Agent("Owner");
  auto other = Agent("Other");
  auto ds = QVMakeTestDataSet("OWNED", owner.Get(), /*open=*/true, /*ownerOnlyWrite=*/1);
  EXPECT_EQ(ds->Lock(other.Get(), 1, 0), -2);
  EXPECT_EQ(ds->WriteFrame(nullptr, other.Get()), 0);
  ASSERT_EQ(ds->Lock(other.Get(), 0, 0), 1);
  QVTestDataSet::Pair pair;
  EXPECT_EQ(ds->Read(QVTestDataSet::kPair, &pair, other.Get()), 1);
  EXPECT_EQ(ds->Unlock(other.Get(), nullptr, 0, 0, 0), 1);
  ASSERT_EQ(ds->Lock(owner.Get(), 1, 0), 1);
  EXPECT_EQ(ds->Write(QVTestDataSet::kPair, &pair, owner.Get()), 1);
  EXPECT_EQ(ds->WriteFrame(nullptr, owner.Get()), 1);
  // Only the exclusive holder may end an exclusive hold.
  EXPECT_EQ(ds->Unlock(other.Get(), nullptr, 0, 0, 0), -2);
  EXPECT_EQ(ds->Unlock(owner.Get(), nullptr, 0, 0, 0), 1);
  EXPECT_EQ(ds->Unlock(owner.Get(), nullptr, 0, 0, 0), -2);  // not held
}

// --- Notifications ------------------------------------------------------

struct QVKindCase {
  const char* name;
  bool byOwner;
  int32_t exclusive;
  int32_t kind;
};

TEST_F(QVDataSetTest, ChangeKindOfAnUnlockSelectsSubscribersByTheirMasks) {
  const QVKindCase cases[] = {
      {"owner, shared", true, 0, 4},
      {"owner, exclusive", true, 1, 12},
      {"other, shared", false, 0, 1},
      {"other, exclusive", false, 1, 3},
  };
  const int32_t masks[] = {1, 2, 4, 8};
  auto owner = Agent("Owner");
  auto other = Agent("Other");
  auto ds = QVMakeTestDataSet("KINDS", owner.Get());
  std::vector<CQVEntityRef<QVTestActiveAgent>> agents;
  std::vector<CQVIO_Subscribe*> subs;
  for (int32_t m : masks) {
    agents.push_back(Agent(("Mask" + std::to_string(m)).c_str()));
    subs.push_back(Subscribe(agents.back().Get(), ds.Get(), m));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CQVAgent* holder = c.byOwner ? static_cast<CQVAgent*>(owner.Get()) : other.Get();
    ASSERT_EQ(ds->Lock(holder, c.exclusive, 1000), 1);
    ASSERT_EQ(ds->Unlock(holder, nullptr, 3, 0, 42), 1);
    int expectedHolds = 0;
    for (size_t i = 0; i < subs.size(); ++i) {
      const bool wanted = (c.kind & masks[i]) != 0;
      expectedHolds += wanted ? 1 : 0;
      EXPECT_EQ(Notified(agents[i].Get(), subs[i]), wanted) << "mask " << masks[i];
      if (wanted) {
        EXPECT_EQ(subs[i]->valNotify, 42);
      }
    }
    // One hand-over hold per notified subscriber, and nothing else.
    EXPECT_EQ(ds->dataLock.Holders(), expectedHolds);
    for (CQVIO_Subscribe* s : subs) {
      if (s->IsLocked()) {
        EXPECT_EQ(s->Unlock(0, 0), 1);
      }
    }
    EXPECT_EQ(ds->dataLock.State(), 1);
  }
}

TEST_F(QVDataSetTest, AudienceSelectsTheTransceiverOrTheOtherAgents) {
  auto owner = Agent("Owner");
  auto ds = QVMakeTestDataSet("AUDIENCE", owner.Get());
  auto agent = Agent("Agent");
  auto transceiver = Transceiver("GUI");
  CQVIO_Subscribe* sa = Subscribe(agent.Get(), ds.Get(), 15);
  CQVIO_Subscribe* st = Subscribe(transceiver.Get(), ds.Get(), 15);
  ASSERT_EQ(sa->tSubscriber, 1);
  ASSERT_EQ(st->tSubscriber, 2);
  for (int32_t audience = 0; audience <= 3; ++audience) {
    SCOPED_TRACE(audience);
    ASSERT_EQ(ds->Lock(owner.Get(), 1, 1000), 1);
    ASSERT_EQ(ds->Unlock(owner.Get(), nullptr, audience, 0, 0), 1);
    EXPECT_EQ(Notified(agent.Get(), sa), (audience & 1) != 0);
    EXPECT_EQ(Notified(transceiver.Get(), st), (audience & 2) != 0);
    for (CQVIO_Subscribe* s : {sa, st}) {
      if (s->IsLocked()) {
        EXPECT_EQ(s->Unlock(0, 0), 1);
      }
    }
    EXPECT_EQ(ds->dataLock.State(), 1);
  }
}

TEST_F(QVDataSetTest, WaitingWriterGetsTheLockOnlyAfterEveryNotifiedSubscriberGaveItsHoldBack) {
  auto owner = Agent("Owner");
  auto writer = Agent("Writer");
  auto ds = QVMakeTestDataSet("HANDOVER", owner.Get());
  std::vector<CQVEntityRef<QVTestActiveAgent>> agents;
  std::vector<CQVIO_Subscribe*> subs;
  for (const char* n : {"A", "B", "C"}) {
    agents.push_back(Agent(n));
    subs.push_back(Subscribe(agents.back().Get(), ds.Get(), 15));
  }
  ASSERT_EQ(ds->Lock(owner.Get(), 1, 1000), 1);
  ASSERT_EQ(ds->Unlock(owner.Get(), nullptr, 3, 0, 0), 1);
  ASSERT_EQ(ds->dataLock.Holders(), 3);

  std::atomic<int> result{-100};
  std::thread waiting([&] { result = ds->Lock(writer.Get(), 1, 30'000); });
  ASSERT_TRUE(QVWaitForWaiters(*ds->dataLock.NoHoldersEvent(), 1));
  EXPECT_EQ(subs[0]->Unlock(0, 0), 1);
  EXPECT_EQ(subs[1]->Unlock(0, 0), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), -100) << "the writer came in while a notified subscriber still looked";
  EXPECT_EQ(ds->dataLock.Holders(), 1);
  EXPECT_EQ(subs[2]->Unlock(0, 0), 1);
  waiting.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(ds->exclusiveHolder.load(), writer.Get());
  // Its unlock notifies the three again, now as a non-owner's write.
  EXPECT_EQ(ds->Unlock(writer.Get(), nullptr, 3, 0, 0), 1);
  for (size_t i = 0; i < subs.size(); ++i) {
    EXPECT_TRUE(Notified(agents[i].Get(), subs[i]));
    EXPECT_EQ(subs[i]->Unlock(0, 0), 1);
  }
  EXPECT_EQ(ds->dataLock.State(), 1);
}

TEST_F(QVDataSetTest, HoldGivenBackWhileTheNotifierIsStillAtWorkWaitsUntilTheHoldExists) {
  auto owner = Agent("Owner");
  auto ds = QVMakeTestDataSet("RACE", owner.Get());
  auto a = Agent("A");
  auto b = Agent("B");
  CQVIO_Subscribe* sa = Subscribe(a.Get(), ds.Get(), 15);
  CQVIO_Subscribe* sb = Subscribe(b.Get(), ds.Get(), 15);
  ASSERT_EQ(ds->Lock(owner.Get(), 1, 1000), 1);
  // The notifier accepts for a, then stops at b's lock.
  CQVEventHold hold(sb->lock, 1000);
  ASSERT_TRUE(hold.Held());
  std::atomic<int> unlocked{-100};
  std::thread notifier([&] { unlocked = ds->Unlock(owner.Get(), nullptr, 3, 0, 0); });
  ASSERT_TRUE(QVWaitForWaiters(*sb->lock.Handle(), 1));
  ASSERT_TRUE(sa->HoldsNotifiedLock());
  // a's agent disarms: the hold it takes over is not there yet.
  std::atomic<int> disarmed{-100};
  int32_t hadHold = 0;
  std::thread disarming([&] { disarmed = sa->Disarm(&hadHold); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(disarmed.load(), -100) << "gave a hold back before it existed";
  EXPECT_EQ(ds->dataLock.Exclusive(), 1);
  hold.End();
  notifier.join();
  disarming.join();
  EXPECT_EQ(unlocked.load(), 1);
  EXPECT_EQ(disarmed.load(), 1);
  EXPECT_EQ(hadHold, 1);
  EXPECT_TRUE(Notified(b.Get(), sb));
  EXPECT_EQ(ds->dataLock.Holders(), 1);
  EXPECT_EQ(sb->Unlock(0, 0), 1);
  EXPECT_EQ(ds->dataLock.State(), 1);
}

// Subscribers are told after the notifier has let go of every lock: one
// that runs at once finds the data set's entity lock free even while the
// notifier is still busy telling the next subscriber, and each is told once.
TEST_F(QVDataSetTest, ASubscriberIsToldOnceAndOnlyAfterTheNotifierLetGoOfItsLocks) {
  auto owner = Agent("Owner");
  auto ds = QVMakeTestDataSet("TOLD", owner.Get());
  auto a = Make(QVNewEntity<QVTestActiveAgent>(30), "A");
  ASSERT_EQ(Send(a.Get(), kQVAgentReqActivateSync), 1);
  std::atomic<int> entityLockFree{-100};
  const pk::EventHandle looked = pk::CreateEvent(true, false);
  a->handler = [&](QVTestActiveAgent&, uint32_t*, int32_t*, int32_t, int32_t code, void* pointer) {
    if (code == kQVAgentReqDataSetChanged) {
      const CQVEventHold entity(ds->lock, 0);
      entityLockFree = entity.Held() ? 1 : 0;
      static_cast<CQVIO_Subscribe*>(pointer)->Unlock(0, 0);
      looked->Set();
    }
    return 1;
  };
  CQVIO_Subscribe* sa = Subscribe(a.Get(), ds.Get(), 15);
  auto b = Agent("B");
  CQVIO_Subscribe* sb = Subscribe(b.Get(), ds.Get(), 15);
  // Telling b has to wait until the test lets go of b's queue.
  b->queueGuard.lock();
  ASSERT_EQ(ds->Lock(owner.Get(), 1, 1000), 1);
  std::atomic<int> unlocked{-100};
  std::thread notifier([&] { unlocked = ds->Unlock(owner.Get(), nullptr, 3, 0, 0); });
  const bool aLooked = pk::WaitOne(*looked, 30'000) == pk::kWaitObject0;
  const int aFoundItFree = entityLockFree.load();
  b->queueGuard.unlock();
  notifier.join();
  ASSERT_TRUE(aLooked);
  EXPECT_EQ(aFoundItFree, 1) << "the notifier still held the entity lock when it told a";
  EXPECT_EQ(unlocked.load(), 1);
  EXPECT_EQ(a->CountHandled(kQVAgentReqDataSetChanged), 1u);
  EXPECT_TRUE(Notified(b.Get(), sb));
  EXPECT_EQ(b->QueuedCount(), 0);
  EXPECT_EQ(sb->Unlock(0, 0), 1);
  EXPECT_EQ(ds->dataLock.State(), 1);
  EXPECT_FALSE(sa->HoldsNotifiedLock());
}

TEST_F(QVDataSetTest, UnlockThroughASubscriptionNotifiesEveryOtherButItself) {
  auto owner = Agent("Owner");
  auto ds = QVMakeTestDataSet("SELF", owner.Get());
  auto writer = Agent("Writer");
  auto reader = Agent("Reader");
  CQVIO_Subscribe* sw = Subscribe(writer.Get(), ds.Get(), 15);
  CQVIO_Subscribe* sr = Subscribe(reader.Get(), ds.Get(), 15);
  ASSERT_EQ(sw->Lock(CQVIO_Subscribe::kLockWrite, 1000), 1);
  ASSERT_EQ(sw->Unlock(0, 5), 1);
  EXPECT_FALSE(Notified(writer.Get(), sw));
  EXPECT_TRUE(Notified(reader.Get(), sr));
  EXPECT_EQ(sr->valNotify, 5);
  EXPECT_EQ(sr->Unlock(0, 0), 1);
  EXPECT_EQ(ds->dataLock.State(), 1);
}

// --- Close, Open, Destroy -------------------------------------------------

TEST_F(QVDataSetTest, CloseTellsEachOpenSubscriptionOnceAndOpenFreesTheHoldCloseKept) {
  auto owner = Agent("Owner");
  auto ds = QVMakeTestDataSet("CLOSING", owner.Get());
  auto r1 = Make(QVNewEntity<QVRecordingAgent>(), "R1");
  auto r2 = Make(QVNewEntity<QVRecordingAgent>(), "R2");
  auto quiet = Agent("Quiet");
  CQVIO_Subscribe* s1 = Subscribe(r1.Get(), ds.Get(), 0);
  CQVIO_Subscribe* s2 = Subscribe(r2.Get(), ds.Get(), 0);
  CQVIO_Subscribe* s3 = Subscribe(quiet.Get(), ds.Get(), 0);
  // A subscription that is in the array but no longer open is detached
  // without a request.
  s3->lifeState.store(1);
  ASSERT_EQ(ds->subscriptions.count, 3u);

  EXPECT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->subscriptions.count, 0u);
  ASSERT_TRUE(r1->WaitFor(kQVAgentReqDataSetClosed, IdPointer(s1->id)));
  ASSERT_TRUE(r2->WaitFor(kQVAgentReqDataSetClosed, IdPointer(s2->id)));
  EXPECT_EQ(quiet->QueuedCount(), 0);
  EXPECT_EQ(s3->Activation(), 0);
  for (CQVIO_Subscribe* s : {s1, s2}) {
    EXPECT_EQ(s->LifeState(), 1);
    EXPECT_EQ(s->Activation(), 0);
  }
  // Closed, the data set stays locked exclusively until it opens again, and
  // its closed gate ends every wait for the lock.
  EXPECT_EQ(ds->dataLock.State(), 2);
  EXPECT_EQ(ds->dataLock.Exclusive(), 1);
  EXPECT_EQ(ds->Lock(owner.Get(), 0, 1000), -1);
  int32_t e = -1;
  ASSERT_EQ(ds->Open(&e), 1);
  EXPECT_EQ(ds->Lock(owner.Get(), 1, 0), 1);
  EXPECT_EQ(ds->Unlock(owner.Get(), nullptr, 0, 0, 0), 1);
  EXPECT_EQ(r1->CountOf(kQVAgentReqDataSetClosed, IdPointer(s1->id)), 1);
  EXPECT_EQ(r2->CountOf(kQVAgentReqDataSetClosed, IdPointer(s2->id)), 1);
}

TEST_F(QVDataSetTest, OpenFreesHandOverHoldsThatCloseCouldNotWaitFor) {
  auto owner = Agent("Owner");
  auto ds = QVMakeTestDataSet("STUCK", owner.Get());
  auto slow = Agent("Slow");
  CQVIO_Subscribe* s = Subscribe(slow.Get(), ds.Get(), 15);
  ASSERT_EQ(ds->Lock(owner.Get(), 1, 1000), 1);
  ASSERT_EQ(ds->Unlock(owner.Get(), nullptr, 3, 0, 0), 1);
  ASSERT_TRUE(s->HoldsNotifiedLock());
  // The subscriber never looks: Close cannot take the lock.
  EXPECT_EQ(ds->Close(20), -1);
  EXPECT_FALSE(s->IsLocked());  // detached: it no longer counts as holding
  EXPECT_EQ(s->Unlock(0, 0), -2);
  int32_t e = -1;
  ASSERT_EQ(ds->Open(&e), 1);
  EXPECT_EQ(ds->dataLock.State(), 1);
  EXPECT_EQ(ds->Lock(owner.Get(), 1, 0), 1);
  EXPECT_EQ(ds->Unlock(owner.Get(), nullptr, 0, 0, 0), 1);
}

TEST_F(QVDataSetTest, DestroyEndsEveryWaitForTheLock) {
  auto owner = Agent("Owner");
  auto other = Agent("Other");
  auto ds = QVMakeTestDataSet("DOOMED", owner.Get());
  ASSERT_EQ(ds->Lock(owner.Get(), 1, 1000), 1);
  std::atomic<int> result{-100};
  std::thread waiting([&] { result = ds->Lock(other.Get(), 0, pk::kInfinite); });
  ASSERT_TRUE(QVWaitForAbortWaiters(1));
  EXPECT_EQ(ds->Destroy(), 1);
  waiting.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(ds->Lock(other.Get(), 0, 0), -2);
}

// --- Subscribers ----------------------------------------------------------

TEST_F(QVDataSetTest, RemoveSubscriberGivesBackItsNotifiedHoldAndKeepsThePacedCount) {
  auto owner = Agent("Owner");
  auto ds = QVMakeTestDataSet("REMOVE", owner.Get());
  auto leaving = Agent("Leaving");
  auto staying = Agent("Staying");
  CQVIO_Subscribe* sl = Subscribe(leaving.Get(), ds.Get(), 15, 0, /*paced=*/1);
  CQVIO_Subscribe* ss = Subscribe(staying.Get(), ds.Get(), 15);
  ASSERT_EQ(ds->pacedCount, 1);
  ASSERT_TRUE(sl->SetThreshold(0, /*force=*/1));
  ASSERT_EQ(ds->Lock(owner.Get(), 1, 1000), 1);
  ASSERT_EQ(ds->Unlock(owner.Get(), nullptr, 3, 0, 0), 1);
  ASSERT_EQ(ds->dataLock.Holders(), 2);

  EXPECT_EQ(ds->RemoveSubscriber(leaving.Get()), 1);
  EXPECT_EQ(ds->subscriptions.count, 1u);
  EXPECT_EQ(ds->subscriptions[0], ss);
  EXPECT_EQ(ds->dataLock.Holders(), 1);
  EXPECT_FALSE(sl->HoldsNotifiedLock());
  EXPECT_EQ(ds->pacedCount, 1);
  EXPECT_EQ(ss->Unlock(0, 0), 1);
  EXPECT_EQ(ds->dataLock.State(), 1);

  EXPECT_EQ(ds->RemoveSubscriber(nullptr), -1);
  auto created = QVMakeTestDataSet("NOT_YET", owner.Get(), /*open=*/false);
  created->Destroy();
  EXPECT_EQ(created->RemoveSubscriber(leaving.Get()), 0);
}

TEST_F(QVDataSetTest, ActiveSubscribersAreOpenSchedulerOrProcessAgentsAndTheOwnerIsNotCollected) {
  auto owner = Agent("Owner");
  auto ds = QVMakeTestDataSet("ACTIVE", owner.Get());
  auto input = Agent("Input");
  Subscribe(input.Get(), ds.Get(), 15);
  EXPECT_EQ(ds->HasActiveSubscriber(), 0);
  auto scheduler = Make(QVNewEntity<QVRecordingAgent>(), "Scheduler", /*start=*/false);
  Subscribe(scheduler.Get(), ds.Get(), 15);
  EXPECT_EQ(ds->HasActiveSubscriber(), 1);
  // The owner subscribes to its own data set too.
  CQVIO_Subscribe* own = Subscribe(owner.Get(), ds.Get(), 15);
  ASSERT_NE(own, nullptr);

  CQVArrayT<CQVAgent*> collected;
  ASSERT_EQ(ds->CollectSubscriberAgents(&collected), 1);
  ASSERT_EQ(collected.count, 2u);
  EXPECT_EQ(collected[0], input.Get());
  EXPECT_EQ(collected[1], scheduler.Get());

  EXPECT_EQ(scheduler->Close(1000), 1);  // its subscription leaves the array
  EXPECT_EQ(ds->HasActiveSubscriber(), 0);
}

}  // namespace
