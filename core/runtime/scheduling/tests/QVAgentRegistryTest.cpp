// The agent registry: registration and its rules, removal with the front
// end and observers told, node reports, look-ups and posting.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/scheduling/QVAgentRegistry.h"
#include "core/runtime/scheduling/tests/QVSchedulerTestSupport.h"

namespace pk = platform::kernel;
namespace pm = platform::messages;

namespace {

class QVAgentRegistryTest : public QVSchedulerTest {
 protected:
  // A created scheduler agent, not registered.
  CQVEntityRef<QVTestScheduler> NewScheduler(const char* name, int32_t typeCode = 27) {
    auto s = QVNewEntity<QVTestScheduler>(typeCode);
    CQVAgentCreateParam p;
    Fill(p, name);
    EXPECT_EQ(s->Create(&p), 1) << p.error;
    started_.push_back(CQVEntityRef<CQVAgent>(s.Get()));
    return s;
  }
  // The registry's window messages 1070 with this wParam about the agent.
  size_t Count1070(int64_t what, int32_t id) const {
    size_t n = 0;
    for (const auto& m : MessagesOf(kQVMsgAgentRegistry))
      n += m.wParam == static_cast<uint64_t>(what) && m.lParam == id;
    return n;
  }
  bool Wait1070(int64_t what, int32_t id, size_t count = 1) const {
    return QVEventually([&] { return Count1070(what, id) >= count; });
  }
  static SQVObserverKey ObserverKey(int32_t observerId) {
    SQVObserverKey key;
    key.valid = 1;
    key.matchMode = 0;
    key.observerId = observerId;
    return key;
  }
  int EventCount(int32_t id) {
    const CQVHold hold(agentRegistry_->lock, 0, 30'000);
    EXPECT_TRUE(hold.Held());
    int n = -1;
    for (SQVAgentNode* node = agentRegistry_->nodes.first; node != nullptr; node = node->next) {
      if (node->id == id) n = static_cast<int>(node->events.count);
    }
    return n;
  }
};

TEST_F(QVAgentRegistryTest, RegistrationRulesGiveTheirErrors) {
  auto idle = MakeIdleScheduler();
  struct Case {
    const char* name;
    int32_t flags;
    int result;
    int32_t error;
  };
  const Case cases[] = {
      {"IDLE", 0, -2, 77},                     // name taken
      {"IDLE", kQVRegisterFirstOnly, -2, 49},  // not first: 49 even though the name is taken too
      {"SA_OTHER", kQVRegisterFirstOnly, -2, 49},
      {"SA_OTHER", kQVRegisterAtFront, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = NewScheduler(c.name);
    int32_t error = -1;
    EXPECT_EQ(agentRegistry_->Register(s.Get(), &error, c.flags, 30'000), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(s->LifeState(), c.result == 1 ? 2 : 1);
  }
  EXPECT_STREQ(agentRegistry_->agents.first->name, "SA_OTHER") << "inserted at the front";
  int32_t error = -1;
  EXPECT_EQ(agentRegistry_->Register(nullptr, &error, 0, 0), -2);
  EXPECT_EQ(error, kQVErrParamMissing);
  auto open = NewScheduler("SA_OPEN");
  ASSERT_EQ(agentRegistry_->Register(open.Get(), &error, 0, 30'000), 1);
  EXPECT_EQ(agentRegistry_->Register(open.Get(), &error, 0, 30'000), -2) << "not in the created state";
  EXPECT_EQ(error, kQVErrParamMissing);
}

TEST_F(QVAgentRegistryTest, RegisterAtFrontOnAnEmptyRegistryAppends) {
  auto s = NewScheduler("SA_ONE");
  int32_t error = -1;
  EXPECT_EQ(agentRegistry_->Register(s.Get(), &error, kQVRegisterAtFront, 30'000), 1);
  EXPECT_EQ(agentRegistry_->agents.first, s.Get());
  EXPECT_EQ(agentRegistry_->agents.last, s.Get());
  EXPECT_EQ(agentRegistry_->agents.count, 1);
}

TEST_F(QVAgentRegistryTest, ConcurrentRegistrationsOfOneNameLetExactlyOneIn) {
  constexpr int kThreads = 6;
  std::vector<CQVEntityRef<QVTestScheduler>> agents;
  for (int i = 0; i < kThreads; ++i) agents.push_back(NewScheduler("SA_RACE"));
  std::atomic<int> go{0};
  std::atomic<int> registered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (go.load() == 0) std::this_thread::yield();
      int32_t error = 0;
      const int r = agentRegistry_->Register(agents[static_cast<size_t>(i)].Get(), &error, 0, 30'000);
      if (r == 1) {
        registered.fetch_add(1);
      } else {
        EXPECT_EQ(r, -2);
        EXPECT_EQ(error, kQVErrEntityName);
      }
    });
  }
  go.store(1);
  for (auto& t : threads) t.join();
  EXPECT_EQ(registered.load(), 1);
  EXPECT_EQ(agentRegistry_->agents.count, 1);
  for (auto& a : agents) {
    if (agentRegistry_->agents.first != a.Get()) {
      EXPECT_FALSE(a->ThreadAlive()) << "a loser was stopped again";
    }
  }
}

TEST_F(QVAgentRegistryTest, UnregisterTellsTheFrontEndAndTheObservers) {
  auto watcher = MakeScheduler("SA_WATCH");
  auto plain = MakeScheduler("SA_PLAIN");
  auto watched = MakeScheduler("SA_WATCHED");
  ASSERT_EQ(
      agentRegistry_->SetObserver(watched->id, ObserverKey(watcher->id), kQVObserveUnregistered, 30'000), 1);

  int32_t error = -1;
  EXPECT_EQ(agentRegistry_->Unregister(plain.Get(), &error, 30'000), 1);
  EXPECT_EQ(error, kQVErrNothingToDo) << "nobody observed it";
  EXPECT_TRUE(Wait1070(kQVAgentReqAgentUnregistered, plain->id));
  EXPECT_FALSE(plain->ThreadAlive());
  EXPECT_EQ(plain->LifeState(), 1) << "stopped, not destroyed";

  // An agent whose behaviour ended is reported with 104.
  watched->handler = [](auto&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    return code == kQVTestWork ? 0 : 1;
  };
  ASSERT_EQ(watched->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(QVEventually([&] { return watched->ended.load() == 1; }));
  error = -1;
  EXPECT_EQ(agentRegistry_->Unregister(watched.Get(), &error, 30'000), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_TRUE(Wait1070(kQVAgentReqAgentUnregisteredEnded, watched->id));
  EXPECT_TRUE(watcher->WaitHandled(kQVAgentReqAgentUnregisteredEnded));
  EXPECT_EQ(watcher->Handled().back().pointer, reinterpret_cast<void*>(static_cast<intptr_t>(watched->id)));

  EXPECT_EQ(agentRegistry_->Unregister(watched.Get(), &error, 30'000), -2);
  EXPECT_EQ(error, kQVErrAgentNotFound);
}

TEST_F(QVAgentRegistryTest, ReportStepPostsToTheFrontEndEvenWithoutChange) {
  auto s = MakeScheduler("SA_A");
  auto watcher = MakeScheduler("SA_WATCH");
  ASSERT_EQ(agentRegistry_->SetObserver(s->id, ObserverKey(watcher->id), kQVObserveStep, 30'000), 1);
  sink_->Clear();
  EXPECT_EQ(agentRegistry_->ReportStep(3, 0, s->id, 30'000), 1);
  EXPECT_EQ(agentRegistry_->ReportStep(3, 0, s->id, 30'000), 1);
  EXPECT_TRUE(Wait1070(kQVAgentReqAgentChanged, s->id, 2));
  // The observer is told (two identical requests in a row may be queued as
  // one).
  EXPECT_TRUE(watcher->WaitHandled(kQVAgentReqAgentChanged));
  EXPECT_EQ(agentRegistry_->ReportStep(3, 0, -1, 30'000), -2);
  EXPECT_EQ(agentRegistry_->ReportStep(3, 0, 99999, 30'000), -2) << "no node";
}

TEST_F(QVAgentRegistryTest, AnAgentWithoutIdIsRegisteredWithoutNode) {
  auto s = QVNewEntity<QVTestScheduler>(27);
  CQVAgentCreateParam p;
  Fill(p, "SA_NOID");
  ASSERT_EQ(s->Create(&p), 1);
  s->id = -1;
  started_.push_back(CQVEntityRef<CQVAgent>(s.Get()));
  int32_t error = -1;
  ASSERT_EQ(agentRegistry_->Register(s.Get(), &error, 0, 30'000), 1);
  EXPECT_EQ(agentRegistry_->nodes.count, 0);
  EXPECT_EQ(agentRegistry_->SetEventEntry(1, -1, 0, 0, 0, 30'000), -2);
  sink_->Clear();
  EXPECT_EQ(agentRegistry_->Unregister(s.Get(), &error, 30'000), 1);
  EXPECT_TRUE(MessagesOf(kQVMsgAgentRegistry).empty());
}

TEST_F(QVAgentRegistryTest, SetEventEntryAddsReplacesAndRemoves) {
  auto s = MakeScheduler("SA_A");
  auto watcher = MakeScheduler("SA_WATCH");
  ASSERT_EQ(agentRegistry_->SetObserver(s->id, ObserverKey(watcher->id), kQVObserveEvent, 30'000), 1);
  sink_->Clear();
  EXPECT_EQ(agentRegistry_->SetEventEntry(1, s->id, 4, 7, 100, 30'000), 1);
  EXPECT_EQ(agentRegistry_->SetEventEntry(1, s->id, 4, 7, 200, 30'000), 1);
  EXPECT_EQ(EventCount(s->id), 1) << "the same kind, event id and agent: replaced";
  EXPECT_TRUE(Wait1070(kQVAgentReqAgentEventAdded, s->id, 2));
  EXPECT_TRUE(watcher->WaitHandled(kQVAgentReqAgentEventAdded));
  EXPECT_EQ(agentRegistry_->SetEventEntry(1, s->id, 4, 8, 1, 30'000), 1);
  EXPECT_EQ(EventCount(s->id), 2);

  const size_t before = MessagesOf(kQVMsgAgentRegistry).size();
  EXPECT_EQ(agentRegistry_->SetEventEntry(0, s->id, 4, 7, 0, 30'000), 1);
  EXPECT_EQ(EventCount(s->id), 1);
  EXPECT_EQ(agentRegistry_->SetEventEntry(0, s->id, 4, 7, 0, 30'000), -2) << "already gone";
  EXPECT_EQ(MessagesOf(kQVMsgAgentRegistry).size(), before) << "removal tells nobody";
  EXPECT_EQ(agentRegistry_->SetEventEntry(1, s->id, 50, 7, 0, 30'000), -2);
  EXPECT_EQ(agentRegistry_->SetEventEntry(1, s->id, 4, -1, 0, 30'000), -2);
}

TEST_F(QVAgentRegistryTest, UnregisterAllStopsEveryAgentButIdle) {
  EXPECT_EQ(agentRegistry_->UnregisterAll(30'000), 0) << "empty";
  auto idle = MakeIdleScheduler();
  EXPECT_EQ(agentRegistry_->UnregisterAll(30'000), 1);
  EXPECT_EQ(agentRegistry_->agents.count, 1);
  auto a = MakeScheduler("SA_A");
  auto b = MakeScheduler("SA_B");
  EXPECT_EQ(agentRegistry_->UnregisterAll(30'000), 1);
  EXPECT_EQ(agentRegistry_->agents.count, 1);
  EXPECT_EQ(agentRegistry_->agents.first, idle.Get());
  EXPECT_EQ(agentRegistry_->nodes.count, 1);
  for (auto* s : {a.Get(), b.Get()}) {
    EXPECT_FALSE(s->ThreadAlive());
    EXPECT_EQ(s->LifeState(), 0) << "deleted";
  }
  EXPECT_TRUE(idle->ThreadAlive());
  CQVEntityRef<CQVAgent> found;
  EXPECT_EQ(agentRegistry_->FindIdle(30'000, &found), 1);
  EXPECT_EQ(found.Get(), idle.Get());
}

TEST_F(QVAgentRegistryTest, SynchronousBroadcastMakesTheSlotReadyForEachAgentInTurn) {
  std::vector<CQVEntityRef<QVTestScheduler>> agents;
  struct Seen {
    std::mutex mutex;
    std::vector<int32_t> ids;
  };
  auto seenState = std::make_shared<Seen>();
  for (const char* name : {"SA_A", "SA_B", "SA_C"}) {
    auto s = MakeScheduler(name);
    s->handler = [seenState](auto& self, uint32_t*, int32_t* result, int32_t, int32_t code, void* pointer) {
      if (code == kQVAgentReqStopSync) {
        auto* slot = static_cast<SQVReplySlot*>(pointer);
        std::lock_guard lock(seenState->mutex);
        // A fresh slot: result 0 and event not set.
        seenState->ids.push_back(slot->Result() == 0 && !slot->event->IsSignalled() ? self.id : -1);
        *result = 5;
      }
      return 1;
    };
    agents.push_back(s);
  }
  auto seen = [&] {
    std::lock_guard lock(seenState->mutex);
    return seenState->ids;
  };
  auto inactive = MakeScheduler("SA_OFF", 27, /*activate=*/false);
  SQVReplySlot slot(nullptr);
  EXPECT_EQ(agentRegistry_->Broadcast(kQVAgentReqStopSync, &slot, 30'000, agents[1].Get()), 1);
  EXPECT_EQ(seen(), (std::vector<int32_t>{agents[0]->id, agents[2]->id}))
      << "in order, the excepted one left out";
  EXPECT_EQ(slot.Result(), 0);
  EXPECT_EQ(agentRegistry_->Broadcast(kQVAgentReqStopSync, nullptr, 30'000, nullptr), -2) << "no reply slot";

  CQVArrayT<int32_t> ids;
  *ids.Append() = agents[1]->id;
  EXPECT_EQ(agentRegistry_->PostToAgents(kQVAgentReqStopSync, ids, &slot, 30'000), 1);
  EXPECT_EQ(seen(), (std::vector<int32_t>{agents[0]->id, agents[2]->id, agents[1]->id}));
  ids.Clear();
  EXPECT_EQ(agentRegistry_->PostToAgents(kQVAgentReqStopSync, ids, nullptr, 30'000), 1) << "an empty list";

  // Asynchronous codes need no slot and wait for nobody.
  EXPECT_EQ(agentRegistry_->Broadcast(kQVAgentReqSuspend, nullptr, 30'000, inactive.Get()), 1);
  for (auto& s : agents) EXPECT_TRUE(QVEventually([&] { return s->Activation() == 1; }));
}

TEST_F(QVAgentRegistryTest, LookUpsAndTheirErrors) {
  auto a = MakeScheduler("SA_A", 28);
  auto b = MakeScheduler("SA_B", 28);
  auto c = MakeScheduler("SA_C", 29);
  CQVEntityRef<CQVAgent> found;
  int32_t error = -1;
  EXPECT_EQ(agentRegistry_->FindById(&found, b->id, &error, 30'000), 1);
  EXPECT_EQ(found.Get(), b.Get());
  EXPECT_EQ(agentRegistry_->FindById(&found, -1, &error, 30'000), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(agentRegistry_->FindById(&found, 99999, &error, 30'000), -2);
  EXPECT_EQ(error, kQVErrAgentNotFound);
  EXPECT_FALSE(found);

  CQVArrayT<int32_t> ids;
  EXPECT_EQ(agentRegistry_->ListIdsByType(&ids, 28, &error, 30'000), 1);
  ASSERT_EQ(ids.count, 2u);
  EXPECT_EQ(ids[0], a->id);
  EXPECT_EQ(ids[1], b->id);
  EXPECT_EQ(agentRegistry_->ListIdsByType(&ids, 30, &error, 30'000), -2);
  EXPECT_EQ(error, kQVErrAgentNotFound);
  EXPECT_EQ(agentRegistry_->ListIdsByType(&ids, 26, &error, 30'000), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(agentRegistry_->FindByType(&found, 29, 30'000), 1);
  EXPECT_EQ(found.Get(), c.Get());
  EXPECT_EQ(agentRegistry_->FindByType(&found, 35, 30'000), -2);

  EXPECT_EQ(agentRegistry_->PostToAgentById(99999, 70, 30'000, &error, nullptr), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(agentRegistry_->PostToAgentById(a->id, 24, 30'000, &error, nullptr), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(agentRegistry_->PostToAgentById(a->id, 70, 30'000, &error, nullptr), 1);
  EXPECT_TRUE(a->WaitHandled(kQVTestWork));
  EXPECT_EQ(agentRegistry_->PostToAgentByName("SA_C", 71, 30'000, nullptr), 1);
  EXPECT_TRUE(c->WaitHandled(kQVTestWorkB));
  EXPECT_EQ(agentRegistry_->PostToAgentByName("SA_NONE", 71, 30'000, nullptr), -2);
  EXPECT_EQ(agentRegistry_->PostToAgent(b.Get(), 72, 30'000, nullptr), 1);
  EXPECT_TRUE(b->WaitHandled(kQVTestWorkC));
}

TEST_F(QVAgentRegistryTest, GetAgentInfoFindsRegisteredAgentsAndTheirChildren) {
  auto s = MakeScheduler("SA_A");
  CQVEntityRef<CQVAgent> step;
  CQVPAP_CalibDevConc param;
  ASSERT_EQ(s->Call([&](QVTestScheduler& self) {
    return self.CreateCalibDevConcAgent(&step, "PA_DEVCONC_MC", &param, nullptr, 30'000);
  }),
            1);
  char name[kQVNameChars];
  int32_t error = -1;
  EXPECT_EQ(agentRegistry_->GetAgentInfo(name, s->id, &error, 30'000), 1);
  EXPECT_STREQ(name, "SA_A");
  EXPECT_EQ(agentRegistry_->GetAgentInfo(name, step->id, &error, 30'000), 1);
  EXPECT_STREQ(name, step->name);
  EXPECT_EQ(agentRegistry_->GetAgentInfo(name, 99999, &error, 30'000), -2);
  EXPECT_EQ(error, kQVErrAgentNotFound);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(agentRegistry_->GetAgentInfo(nullptr, s->id, &error, 30'000), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
}

TEST_F(QVAgentRegistryTest, StateChangesOfASchedulerAgentUpdateItsNodeAndReachTheObservers) {
  auto watcher = MakeScheduler("SA_WATCH");
  auto s = MakeScheduler("SA_A", 27, /*activate=*/false);
  ASSERT_EQ(agentRegistry_->SetObserver(s->id, ObserverKey(watcher->id), kQVObserveActivation, 30'000), 1);
  // A second key of the same observer only replaces its mask.
  ASSERT_EQ(agentRegistry_->SetObserver(s->id, ObserverKey(watcher->id), kQVObserveActivation, 30'000), 1);
  sink_->Clear();
  ASSERT_EQ(Send(s.Get(), kQVAgentReqActivateSync), 1);
  EXPECT_TRUE(Wait1070(kQVAgentReqAgentChanged, s->id));
  EXPECT_TRUE(watcher->WaitHandled(kQVAgentReqAgentChanged));
  const CQVHold hold(agentRegistry_->lock, 0, 30'000);
  ASSERT_TRUE(hold.Held());
  const SQVAgentNode* node = agentRegistry_->nodes.last;
  EXPECT_EQ(node->id, s->id);
  EXPECT_EQ(node->activation, 2);
  EXPECT_EQ(node->lifeState, 2);
  EXPECT_EQ(node->observers.count, 1u);
}

TEST(QVAgentRegistryRecordsTest, ObserverKeysMatchByTheirMode) {
  auto key = [](int32_t valid, int32_t mode, const char* name, int32_t id) {
    SQVObserverKey k;
    k.valid = valid;
    k.matchMode = mode;
    std::strncpy(k.name, name, sizeof(k.name) - 1);
    k.observerId = id;
    return k;
  };
  struct Case {
    SQVObserverKey a;
    SQVObserverKey b;
    bool match;
  };
  const Case cases[] = {
      {key(1, 0, "X", 1), key(0, 0, "X", 1), false}, {key(0, 0, "X", 1), key(0, 2, "Y", 2), true},
      {key(1, 0, "X", 1), key(1, 2, "X", 1), false}, {key(1, 0, "X", 1), key(1, 0, "Y", 1), true},
      {key(1, 0, "X", 1), key(1, 0, "X", 2), false}, {key(1, 2, "X", 1), key(1, 2, "Y", 1), false},
      {key(1, 4, "X", 1), key(1, 4, "X", 1), true},  {key(1, 7, "X", 1), key(1, 7, "Y", 2), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a.Matches(c.b), c.match);
}

TEST(QVAgentRegistryRecordsTest, CollectObserversCutsTheMasksToTheSharedBits) {
  SQVAgentNode node;
  SQVAgentObserver o;
  o.mask = 4 | 8;
  o.key.observerId = 1;
  node.observers.Append(&o);
  o.mask = 1;
  o.key.observerId = 2;
  node.observers.Append(&o);
  CQVArrayT<SQVAgentObserver> out;
  EXPECT_EQ(node.CollectObservers(&out, 8 | 32), 1);
  ASSERT_EQ(out.count, 1u);
  EXPECT_EQ(out[0].mask, 8);
  EXPECT_EQ(out[0].key.observerId, 1);
  EXPECT_EQ(node.CollectObservers(&out, 0), 1);
  EXPECT_EQ(out.count, 1u) << "nothing added";
  const SQVAgentEvent fresh;
  EXPECT_EQ(fresh.kind, 50);
  EXPECT_EQ(node.plainSize, 32u);
  EXPECT_EQ(node.typeCode, 61);
}

}  // namespace

TEST_F(QVAgentRegistryTest, NodeStateIsReadUnderTheSharedLockWithItsTimeOut) {
  auto a = MakeScheduler("SA_A", 28);
  ASSERT_EQ(agentRegistry_->ReportStep(5, 0, a->id, 30'000), 1);
  SQVAgentNodeState state;
  EXPECT_EQ(QVGetRegisteredAgentState(a->id, 30'000, &state), 1);
  EXPECT_EQ(state.typeCode, 28);
  EXPECT_EQ(state.step, 5);
  EXPECT_EQ(QVGetRegisteredAgentState(99999, 30'000, &state), 0) << "no node";
  EXPECT_EQ(QVGetRegisteredAgentState(-1, 30'000, &state), 0);

  // A writer holding the registry: the look-up gives up after its time-out.
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread writer([&] {
    const CQVHold hold(agentRegistry_->lock, 1, 30'000);
    held = hold.Held();
    while (!release) std::this_thread::yield();
  });
  ASSERT_TRUE(QVEventually([&] { return held.load(); }));
  EXPECT_EQ(QVGetRegisteredAgentState(a->id, 20, &state), -1);
  release = true;
  writer.join();
  EXPECT_EQ(QVGetRegisteredAgentState(a->id, 30'000, &state), 1);
}
