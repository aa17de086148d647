// The network controller's data sets: the two command queues of
// "NETWORK_CONFIG" with their change bits, the nodes that change hands
// through pointer slots, and the doorbell that rings each recipient once per
// node it can still take; the controller's control record and remote-core
// list.

#include "core/records/datasets/QVDS_Network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/scheduling/QVAgentRegistry.h"
#include "core/runtime/sync/QVHold.h"

namespace {

using Row = QVRequestRow<CQVDS_NetworkConfig>;
using CtrlRow = QVRequestRow<CQVDS_NetworkController>;
constexpr auto kR = kQVItemRead;
constexpr auto kW = kQVItemWrite;
constexpr auto kOwn = QVCaller::kOwner;
constexpr auto kOth = QVCaller::kOther;

SQVNetCommand* Node(CQVAgent* issuer, int32_t value, int32_t kind = kQVNetIssuerInput) {
  auto* n = new SQVNetCommand;
  n->pIssuer = issuer;
  n->tIssuer = kind;
  n->callerValue = value;
  return n;
}

std::vector<int32_t> Values(const SQVNetCommandList& list) {
  std::vector<int32_t> v;
  for (const SQVNetCommand* n = list.first; n != nullptr; n = n->next) v.push_back(n->callerValue);
  return v;
}

// A caller's control record, freed with the slot.
struct CtrlSlot {
  SQVUMA_GUICtrlData record{};
  ~CtrlSlot() { QVDestroy(&record); }
};

// A caller's node slot; what it still holds at the end is the caller's.
struct NodeSlot {
  SQVNetCommand* node = nullptr;
  ~NodeSlot() { delete node; }
};

class NetworkConfigTest : public QVDataSetTableTest {
 protected:
  void SetUp() override {
    QVDataSetTableTest::SetUp();
    // Issuers of kind 0 are rung through the core's registry of input,
    // transceiver and process agents.
    int32_t e = 0;
    ASSERT_EQ(QVEntityRegistry(QVTestCore())->Register(other_.Get(), &e, 1000), 1) << e;
    ASSERT_EQ(QVEntityRegistry(QVTestCore())->Register(owner_.Get(), &e, 1000), 1) << e;
  }

  template <typename T>
  T* Keep() {
    auto p = std::make_shared<T>();
    keep_.push_back(p);
    return p.get();
  }
  // A slot holding a node (or empty).
  SQVNetCommand** Slot(SQVNetCommand* node = nullptr) {
    NodeSlot* s = Keep<NodeSlot>();
    s->node = node;
    return &s->node;
  }
  // Requests 91 queued at the agent since the last look.
  static int Rings(CQVAgent* agent) {
    const auto counts = Drain(agent);
    return counts.count(91) ? counts.at(91) : 0;
  }

  std::vector<std::shared_ptr<void>> keep_;
};

TEST_F(NetworkConfigTest, RequestTable) {
  CQVAgent* const own = owner_.Get();
  CQVAgent* const oth = other_.Get();
  auto rings = [](CQVAgent* agent, int n) { EXPECT_EQ(Rings(agent), n) << "requests 91 at " << agent->name; };
  auto incoming = [&](std::vector<int32_t> values, uint32_t mask) {
    return [=](CQVDS_NetworkConfig& ds) {
      for (int32_t v : values) ds.incoming.PushBack(Node(v < 100 ? oth : own, v));
      ds.fChanged = mask;
    };
  };
  auto outgoing = [&](std::vector<int32_t> values, uint32_t mask) {
    // Values below 100 are answers for the other agent, the rest the owner's.
    return [=](CQVDS_NetworkConfig& ds) {
      for (int32_t v : values) ds.outgoing.PushBack(Node(v < 100 ? oth : own, v));
      ds.fChanged = mask;
    };
  };
  SQVNetCommand** taken = nullptr;
  const std::vector<Row> rows = {
      // 162 write
      {"162 written by another into an empty queue sets 0x1 and rings the owner", kQVReqNetCommand, kW, kOth, false,
       1, 0x1, 0, nullptr, [&] { return taken = Slot(Node(oth, 1)); },
       [&](CQVDS_NetworkConfig& ds) {
         EXPECT_EQ(Values(ds.incoming), (std::vector<int32_t>{1}));
         EXPECT_EQ(*taken, nullptr) << "the writer's pointer is cleared";
         rings(own, 1);
       }},
      {"162 written by another behind a waiting node: no ring", kQVReqNetCommand, kW, kOth, false, 1, 0x1, 0,
       incoming({1}, 0x1), [&] { return Slot(Node(oth, 2)); },
       [&](CQVDS_NetworkConfig& ds) {
         EXPECT_EQ(Values(ds.incoming), (std::vector<int32_t>{1, 2}));
         rings(own, 0);
       }},
      {"162 written by the owner: no bit, no ring to itself", kQVReqNetCommand, kW, kOwn, false, 1, 0, 0, nullptr,
       [&] { return Slot(Node(own, 101)); },
       [&](CQVDS_NetworkConfig& ds) {
         EXPECT_EQ(Values(ds.incoming), (std::vector<int32_t>{101}));
         rings(own, 0);
       }},
      {"162 written with an empty slot", kQVReqNetCommand, kW, kOth, false, 0, 0, 0, nullptr, [&] { return Slot(); }},
      {"162 written without a buffer", kQVReqNetCommand, kW, kOth, true, 0, 0},
      // 162 read
      {"162 read by the owner takes the first node and rings again", kQVReqNetCommand, kR, kOwn, false, 1, 0x1, 0,
       incoming({1, 2}, 0x1), [&] { return taken = Slot(); },
       [&](CQVDS_NetworkConfig& ds) {
         ASSERT_NE(*taken, nullptr);
         EXPECT_EQ((*taken)->callerValue, 1);
         EXPECT_EQ((*taken)->next, nullptr) << "a node taken out is in no list";
         EXPECT_EQ(Values(ds.incoming), (std::vector<int32_t>{2}));
         rings(own, 1);
       }},
      {"162 read of the last node clears 0x1", kQVReqNetCommand, kR, kOwn, false, 1, 0, 0, incoming({1}, 0x1),
       [&] { return taken = Slot(); },
       [&](CQVDS_NetworkConfig& ds) {
         EXPECT_TRUE(ds.incoming.IsEmpty());
         rings(own, 0);
       }},
      {"162 read with a node in the slot", kQVReqNetCommand, kR, kOwn, false, 0, 0, 0, incoming({1}, 0x1),
       [&] { return Slot(Node(own, 7)); }},
      {"162 read with nothing queued", kQVReqNetCommand, kR, kOwn, false, 0, 0, 0, nullptr, [&] { return Slot(); }},
      {"162 read by another", kQVReqNetCommand, kR, kOth, false, 0, 0, 0, incoming({1}, 0x1),
       [&] { return Slot(); }},
      // 163, 164
      {"163 hands every node to the owner's list and clears 0x1", kQVReqNetCommandsTaken, kR, kOwn, false, 1, 0x4, 0,
       incoming({1, 2, 3}, 0x5),
       [&] {
         auto* list = Keep<SQVNetCommandList>();
         list->PushBack(Node(own, 100));
         return list;
       },
       [&](CQVDS_NetworkConfig& ds) {
         EXPECT_TRUE(ds.incoming.IsEmpty());
         auto* list = static_cast<SQVNetCommandList*>(keep_.back().get());
         EXPECT_EQ(Values(*list), (std::vector<int32_t>{100, 1, 2, 3}));
         EXPECT_EQ(list->Count(), 4);
       }},
      {"163 read by another", kQVReqNetCommandsTaken, kR, kOth, false, 0, 0, 0, incoming({1}, 0x1),
       [&] { return Keep<SQVNetCommandList>(); }},
      {"164 gives the owner the queue itself", kQVReqNetCommandsPtr, kR, kOwn, false, 1, 0x1, 0, incoming({1}, 0x1),
       [&] { return Keep<void*>(); },
       [&](CQVDS_NetworkConfig& ds) {
         EXPECT_EQ(*static_cast<void**>(keep_.back().get()), static_cast<void*>(&ds.incoming));
       }},
      {"164 read by another", kQVReqNetCommandsPtr, kR, kOth, false, 0, 0, 0, nullptr, [&] { return Keep<void*>(); }},
      // 165 write
      {"165 answer sets 0x4 and rings its issuer", kQVReqNetAnswer, kW, kOwn, false, 1, 0x4, 0, nullptr,
       [&] { return taken = Slot(Node(oth, 1)); },
       [&](CQVDS_NetworkConfig& ds) {
         EXPECT_EQ(Values(ds.outgoing), (std::vector<int32_t>{1}));
         EXPECT_EQ(*taken, nullptr);
         rings(oth, 1);
         rings(own, 0);
       }},
      {"165 answer behind another for the same issuer: no ring", kQVReqNetAnswer, kW, kOwn, false, 1, 0x4, 0,
       outgoing({1, 101}, 0x4), [&] { return Slot(Node(oth, 2)); },
       [&](CQVDS_NetworkConfig& ds) {
         EXPECT_EQ(Values(ds.outgoing), (std::vector<int32_t>{1, 101, 2}));
         rings(oth, 0);
       }},
      {"165 answer behind answers for others rings its issuer", kQVReqNetAnswer, kW, kOwn, false, 1, 0x4, 0,
       outgoing({101}, 0x4), [&] { return Slot(Node(oth, 2)); }, [&](CQVDS_NetworkConfig&) { rings(oth, 1); }},
      {"165 answer that names no agent", kQVReqNetAnswer, kW, kOwn, false, 0, 0, 0, nullptr,
       [&] { return Slot(Node(nullptr, 1)); }},
      {"165 answer written by another", kQVReqNetAnswer, kW, kOth, false, 0, 0, 0, nullptr,
       [&] { return Slot(Node(oth, 1)); }},
      {"165 answer without a buffer", kQVReqNetAnswer, kW, kOwn, true, 0, 0},
      // 165 read
      {"165 read takes the reader's first answer and rings it again", kQVReqNetAnswer, kR, kOth, false, 1, 0x4, 0,
       outgoing({1, 101, 2}, 0x4), [&] { return taken = Slot(); },
       [&](CQVDS_NetworkConfig& ds) {
         ASSERT_NE(*taken, nullptr);
         EXPECT_EQ((*taken)->callerValue, 1);
         EXPECT_EQ(Values(ds.outgoing), (std::vector<int32_t>{101, 2}));
         rings(oth, 1);
       }},
      {"165 read of the reader's last answer beside others keeps 0x4", kQVReqNetAnswer, kR, kOth, false, 1, 0x4, 0,
       outgoing({101, 1}, 0x4), [&] { return Slot(); },
       [&](CQVDS_NetworkConfig& ds) {
         EXPECT_EQ(Values(ds.outgoing), (std::vector<int32_t>{101}));
         rings(oth, 0);
       }},
      {"165 read of the last answer clears 0x4", kQVReqNetAnswer, kR, kOth, false, 1, 0, 0, outgoing({1}, 0x4),
       [&] { return Slot(); }, [&](CQVDS_NetworkConfig&) { rings(oth, 0); }},
      {"165 read with nothing for the reader", kQVReqNetAnswer, kR, kOth, false, 0, 0, 0, outgoing({101}, 0x4),
       [&] { return Slot(); }},
      {"165 read with a node in the slot", kQVReqNetAnswer, kR, kOth, false, 0, 0, 0, outgoing({1}, 0x4),
       [&] { return Slot(Node(oth, 9)); }},
      // 121, 117
      {"121 deletes the agent's nodes from both queues", kQVReqForgetAgent, kW, kOwn, false, 1, 0x1, 0,
       [&](CQVDS_NetworkConfig& ds) {
         incoming({1, 101, 2}, 0)(ds);
         outgoing({3, 4}, 0x5)(ds);
       },
       [&] { return static_cast<void*>(oth); },
       [&](CQVDS_NetworkConfig& ds) {
         EXPECT_EQ(Values(ds.incoming), (std::vector<int32_t>{101}));
         EXPECT_TRUE(ds.outgoing.IsEmpty());
       }},
      {"121 written by another", kQVReqForgetAgent, kW, kOth, false, 0, 0, 0, incoming({1}, 0x1),
       [&] { return static_cast<void*>(oth); }},
      {"121 without an agent", kQVReqForgetAgent, kW, kOwn, true, 0, 0},
      {"117 read", kQVReqChangeMask, kR, kOth, false, 1, 0x5, 0, [](CQVDS_NetworkConfig& ds) { ds.fChanged = 5; },
       [&] { return Keep<uint32_t>(); }},
      {"117 written by another", kQVReqChangeMask, kW, kOth, false, 0, 0, 0, nullptr,
       [&] { return Keep<uint32_t>(); }},
      {"117 written by the owner", kQVReqChangeMask, kW, kOwn, false, 1, 0x4, 0, nullptr,
       [&] {
         auto* m = Keep<uint32_t>();
         *m = 4;
         return m;
       }},
      {"an unknown code", kQVReqConnStates, kR, kOwn, false, -1, 0, 0, nullptr, [&] { return Keep<void*>(); }},
  };
  RunTable<CQVDS_NetworkConfig>(rows, [this](const char* name) {
    auto ds = Create<CQVDS_NetworkConfig>(name);
    EXPECT_EQ(ds->typeCode, kQVDSTypeNetworkConfig);
    return ds;
  });
  EXPECT_TRUE(Create<CQVDS_NetworkConfig>(kQVNetworkConfigDataSetName)->Items().IsWellFormed());
}

// Each recipient drains its nodes one per ring: it is rung once when its
// queue fills and once after every take that leaves more for it.
TEST_F(NetworkConfigTest, EveryRecipientIsRungOncePerNodeItCanStillTake) {
  auto ds = Create<CQVDS_NetworkConfig>(kQVNetworkConfigDataSetName);
  CQVAgent* const own = owner_.Get();
  CQVAgent* const oth = other_.Get();
  // Three commands of another agent: one ring, and one more per take that
  // leaves a node.
  int ownerRings = 0;
  for (int32_t v = 1; v <= 3; ++v) {
    SQVNetCommand* n = Node(oth, v);
    ASSERT_EQ(ds->Write(kQVReqNetCommand, &n, oth), 1);
    ownerRings += Rings(own);
  }
  for (int32_t v = 1; v <= 3; ++v) {
    SQVNetCommand* n = nullptr;
    ASSERT_EQ(ds->Read(kQVReqNetCommand, &n, own), 1);
    std::unique_ptr<SQVNetCommand> hold(n);
    EXPECT_EQ(n->callerValue, v);
    ownerRings += Rings(own);
  }
  EXPECT_EQ(ownerRings, 3);
  EXPECT_EQ(ds->fChanged, 0u);

  // Answers for two recipients, interleaved: the other agent (kind 0) and
  // the owner itself (kind 0 too).
  for (int32_t v : {1, 101, 2, 102, 3}) {
    SQVNetCommand* n = Node(v < 100 ? oth : own, v);
    ASSERT_EQ(ds->Write(kQVReqNetAnswer, &n, own), 1);
  }
  int otherRings = Rings(oth);
  ownerRings = Rings(own);
  std::vector<int32_t> otherGot;
  std::vector<int32_t> ownerGot;
  for (;;) {
    SQVNetCommand* n = nullptr;
    if (ds->Read(kQVReqNetAnswer, &n, oth) != 1) break;
    otherGot.push_back(n->callerValue);
    delete n;
    otherRings += Rings(oth);
  }
  for (;;) {
    SQVNetCommand* n = nullptr;
    if (ds->Read(kQVReqNetAnswer, &n, own) != 1) break;
    ownerGot.push_back(n->callerValue);
    delete n;
    ownerRings += Rings(own);
  }
  EXPECT_EQ(otherGot, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(ownerGot, (std::vector<int32_t>{101, 102}));
  EXPECT_EQ(otherRings, 3);
  EXPECT_EQ(ownerRings, 2);
  EXPECT_EQ(ds->fChanged, 0u);
}

// A reader with nothing queued leaves the answers of others untouched.
TEST_F(NetworkConfigTest, AReaderWithoutAnswersLeavesTheQueue) {
  auto ds = Create<CQVDS_NetworkConfig>(kQVNetworkConfigDataSetName);
  SQVNetCommand* n = Node(owner_.Get(), 5);
  ASSERT_EQ(ds->Write(kQVReqNetAnswer, &n, owner_.Get()), 1);
  SQVNetCommand* out = nullptr;
  EXPECT_EQ(ds->Read(kQVReqNetAnswer, &out, other_.Get()), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Values(ds->outgoing), (std::vector<int32_t>{5}));
  EXPECT_EQ(ds->fChanged, kQVNetChangedOutgoing);
  EXPECT_EQ(Rings(other_.Get()), 0);
}

// Answers of scheduler agents ring through the agent registry, those of
// input agents through the entity registry; an issuer no registry lists, or
// of another kind, is not rung, and the answer is queued all the same.
TEST_F(NetworkConfigTest, AnIssuerIsRungThroughTheRegistryOfItsKind) {
  auto scheduler = Agent("Scheduler");
  auto unlisted = Agent("Unlisted");
  auto registry = std::make_shared<SQVAgentRegistry>();
  ASSERT_EQ(registry->Create(), 1);
  scheduler->AddRef();
  registry->agents.PushBack(scheduler.Get());
  QVSetAgentRegistrySeam(registry);

  auto ds = Create<CQVDS_NetworkConfig>(kQVNetworkConfigDataSetName);
  struct Case {
    const char* what;
    CQVAgent* issuer;
    int32_t kind;
    int rings;
  };
  const Case cases[] = {
      {"scheduler through the agent registry", scheduler.Get(), kQVNetIssuerScheduler, 1},
      {"input agent through the entity registry", other_.Get(), kQVNetIssuerInput, 1},
      {"a scheduler kind the agent registry does not list", other_.Get(), kQVNetIssuerScheduler, 0},
      {"an input kind the entity registry does not list", unlisted.Get(), kQVNetIssuerInput, 0},
      {"a kind that is not told", other_.Get(), kQVNetIssuerNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ds->outgoing.Clear();
    SQVNetCommand* n = Node(c.issuer, 1, c.kind);
    EXPECT_EQ(ds->Write(kQVReqNetAnswer, &n, owner_.Get()), 1);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(ds->outgoing.Count(), 1);
    EXPECT_EQ(Rings(c.issuer), c.rings);
  }
  QVSetAgentRegistrySeam(registry_);
  ASSERT_TRUE(registry->agents.Remove(scheduler.Get()));
  scheduler->Release();
}

// Rings go out while the caller's hold runs: one that cannot get through
// (an owner that takes no requests, a registry locked elsewhere) gives up
// after a short wait and the request keeps its result.
TEST_F(NetworkConfigTest, ARingThatCannotGetThroughLeavesTheRequestItsResult) {
  auto closed = QVNewEntity<QVTestActiveAgent>(kQVTypeRoundCaveCalib);
  CQVAgentCreateParam p;
  Fill(p, "NotOpen");
  ASSERT_EQ(closed->Create(&p), 1);
  auto ds = Create<CQVDS_NetworkConfig, CQVDataSetCreateParam>(
      kQVNetworkConfigDataSetName, [&](CQVDataSetCreateParam& d) { d.pOwner = closed.Get(); });
  SQVNetCommand* n = Node(other_.Get(), 1);
  EXPECT_EQ(ds->Write(kQVReqNetCommand, &n, other_.Get()), 1);
  EXPECT_EQ(n, nullptr);
  EXPECT_EQ(ds->incoming.Count(), 1);
  EXPECT_EQ(ds->fChanged, kQVNetChangedIncoming);

  // Another thread holds the entity registry exclusively until the answer
  // is queued; an unbounded wait would never return here.
  SQVEntityRegistry* registry = QVEntityRegistry(QVTestCore());
  std::atomic<int> state{0};
  std::thread holder([&] {
    CQVHold hold(registry->lock, 1, 30'000);
    state = hold.Held() ? 1 : -1;
    while (state.load() == 1) std::this_thread::yield();
  });
  while (state.load() == 0) std::this_thread::yield();
  ASSERT_EQ(state.load(), 1);
  SQVNetCommand* a = Node(other_.Get(), 2);
  EXPECT_EQ(ds->Write(kQVReqNetAnswer, &a, closed.Get()), 1);
  state = 2;
  holder.join();
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(ds->outgoing.Count(), 1);
  EXPECT_EQ(ds->fChanged, kQVNetChangedIncoming | kQVNetChangedOutgoing);
  EXPECT_EQ(Rings(other_.Get()), 0);
  EXPECT_EQ(ds->Destroy(), 1);
  closed->Destroy();
}

// The data set owns the queued nodes: closing and destroying free them
// (the sanitizer build would report a leak otherwise).
TEST_F(NetworkConfigTest, CloseAndDestroyFreeTheQueuedNodes) {
  auto ds = Create<CQVDS_NetworkConfig>(kQVNetworkConfigDataSetName);
  for (int32_t v = 0; v < 3; ++v) {
    SQVNetCommand* n = Node(other_.Get(), v);
    n->payload.Extend(64);
    ASSERT_EQ(ds->Write(kQVReqNetCommand, &n, other_.Get()), 1);
    SQVNetCommand* a = Node(other_.Get(), v);
    ASSERT_EQ(ds->Write(kQVReqNetAnswer, &a, owner_.Get()), 1);
  }
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  EXPECT_EQ(ds->Close(1000), 1);
  EXPECT_TRUE(ds->incoming.IsEmpty());
  EXPECT_TRUE(ds->outgoing.IsEmpty());
  EXPECT_EQ(ds->fChanged, 0u);
  SQVNetCommand* n = Node(other_.Get(), 9);
  ASSERT_EQ(ds->Write(kQVReqNetCommand, &n, other_.Get()), 1);
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_TRUE(ds->incoming.IsEmpty());
}

// --- The controller's own data set ---

SQVNetConnState* Conn(const char* address, uint32_t agents) {
  auto* c = new SQVNetConnState;
  std::strncpy(c->address, address, sizeof c->address - 1);
  c->agentCount = agents;
  return c;
}

std::vector<std::string> Addresses(const SQVNetConnStateList& list) {
  std::vector<std::string> v;
  for (const SQVNetConnState* c = list.nodes.first; c != nullptr; c = c->next) v.emplace_back(c->address);
  return v;
}

TEST_F(NetworkConfigTest, ControllerTable) {
  auto filled = [](SQVNetConnStateList& l) {
    l.qValue = 77;
    l.nodes.PushBack(Conn("10.0.0.2", 1));
    l.nodes.PushBack(Conn("wall-b", 2));
  };
  auto stored = [&](CQVDS_NetworkController& ds) { filled(ds.remoteCores); };
  auto ctrl = [&] {
    SQVUMA_GUICtrlData* c = &Keep<CtrlSlot>()->record;
    const uint8_t bytes[4] = {9, 8, 7, 6};
    EXPECT_EQ(c->CreateInitBuffer(3, bytes, sizeof bytes), 1);
    return c;
  };
  SQVNetConnStateList* given = nullptr;
  const std::vector<CtrlRow> rows = {
      {"80 written by another is copied in", kQVReqNetCtrlRecord, kW, kOth, false, 1, 0, 0, nullptr, ctrl,
       [](CQVDS_NetworkController& ds) {
         EXPECT_EQ(ds.ctrlRecord.type, 3u);
         ASSERT_NE(ds.ctrlRecord.initBuffer, nullptr);
         EXPECT_EQ(ds.ctrlRecord.initBuffer[0], 9);
       }},
      {"80 written null frees the record", kQVReqNetCtrlRecord, kW, kOwn, true, 1, 0, 0,
       [](CQVDS_NetworkController& ds) { ds.ctrlRecord.CreateInitBuffer(3, nullptr, 0); }, nullptr,
       [](CQVDS_NetworkController& ds) {
         EXPECT_EQ(ds.ctrlRecord.initBuffer, nullptr);
         EXPECT_EQ(ds.ctrlRecord.type, 0u);
       }},
      {"80 read gives a copy", kQVReqNetCtrlRecord, kR, kOth, false, 1, 0, 0,
       [](CQVDS_NetworkController& ds) {
         const uint8_t b[1] = {5};
         ds.ctrlRecord.CreateInitBuffer(3, b, 1);
       },
       [&] { return &Keep<CtrlSlot>()->record; },
       [&](CQVDS_NetworkController& ds) {
         const SQVUMA_GUICtrlData* c = &static_cast<CtrlSlot*>(keep_.back().get())->record;
         EXPECT_EQ(c->type, 3u);
         ASSERT_NE(c->initBuffer, nullptr);
         EXPECT_NE(c->initBuffer, ds.ctrlRecord.initBuffer);
         EXPECT_EQ(c->initBuffer[0], 5);
       }},
      {"158 read gives value and a copy of the list", kQVReqConnStates, kR, kOth, false, 1, 0, 0, stored,
       [&] { return given = Keep<SQVNetConnStateList>(); },
       [&](CQVDS_NetworkController& ds) {
         EXPECT_EQ(given->qValue, 77u);
         EXPECT_EQ(Addresses(*given), (std::vector<std::string>{"10.0.0.2", "wall-b"}));
         EXPECT_NE(given->nodes.first, ds.remoteCores.nodes.first);
       }},
      {"158 written replaces both with copies", kQVReqConnStates, kW, kOth, false, 1, 0, 0, nullptr,
       [&] {
         given = Keep<SQVNetConnStateList>();
         filled(*given);
         return given;
       },
       [&](CQVDS_NetworkController& ds) {
         EXPECT_EQ(ds.remoteCores.qValue, 77u);
         EXPECT_EQ(Addresses(ds.remoteCores), (std::vector<std::string>{"10.0.0.2", "wall-b"}));
         EXPECT_EQ(given->nodes.Count(), 2) << "the writer keeps its list";
       }},
      {"158 written null empties", kQVReqConnStates, kW, kOwn, true, 1, 0, 0, stored, nullptr,
       [](CQVDS_NetworkController& ds) {
         EXPECT_EQ(ds.remoteCores.qValue, 0u);
         EXPECT_TRUE(ds.remoteCores.nodes.IsEmpty());
       }},
      {"159 read gives the stored list", kQVReqConnStatesPtr, kR, kOth, false, 1, 0, 0, stored,
       [&] { return Keep<void*>(); },
       [&](CQVDS_NetworkController& ds) {
         EXPECT_EQ(*static_cast<void**>(keep_.back().get()), static_cast<void*>(&ds.remoteCores));
       }},
      {"159 written takes the writer's list over", kQVReqConnStatesPtr, kW, kOth, false, 1, 0, 0,
       [](CQVDS_NetworkController& ds) { ds.remoteCores.nodes.PushBack(Conn("old", 0)); },
       [&] {
         given = Keep<SQVNetConnStateList>();
         filled(*given);
         return given;
       },
       [&](CQVDS_NetworkController& ds) {
         EXPECT_EQ(ds.remoteCores.qValue, 77u);
         EXPECT_EQ(Addresses(ds.remoteCores), (std::vector<std::string>{"10.0.0.2", "wall-b"}));
         EXPECT_TRUE(given->nodes.IsEmpty());
         EXPECT_EQ(given->qValue, 0u);
       }},
      {"159 written null empties", kQVReqConnStatesPtr, kW, kOth, true, 1, 0, 0, stored, nullptr,
       [](CQVDS_NetworkController& ds) { EXPECT_TRUE(ds.remoteCores.nodes.IsEmpty()); }},
      {"117 written by another", kQVReqChangeMask, kW, kOth, false, 0, 0, 0, nullptr,
       [&] { return Keep<uint32_t>(); }},
      {"117 read", kQVReqChangeMask, kR, kOth, false, 1, 2, 0, [](CQVDS_NetworkController& ds) { ds.fChanged = 2; },
       [&] { return Keep<uint32_t>(); }},
      {"an unknown code", kQVReqNetCommand, kW, kOwn, false, -1, 0, 0, nullptr, [&] { return Keep<void*>(); }},
  };
  RunTable<CQVDS_NetworkController>(rows, [this](const char* name) {
    auto ds = Create<CQVDS_NetworkController>(name);
    EXPECT_EQ(ds->typeCode, kQVDSTypeNetworkController);
    return ds;
  });
  EXPECT_TRUE(Create<CQVDS_NetworkController>("SA_NET")->Items().IsWellFormed());
}

TEST_F(NetworkConfigTest, ControllerFreesItsRecordsOnClose) {
  auto ds = Create<CQVDS_NetworkController>("SA_NET");
  const uint8_t b[8] = {1};
  SQVUMA_GUICtrlData c{};
  ASSERT_EQ(c.CreateInitBuffer(3, b, sizeof b), 1);
  ASSERT_EQ(ds->Write(kQVReqNetCtrlRecord, &c, owner_.Get()), 1);
  QVDestroy(&c);
  ds->remoteCores.nodes.PushBack(Conn("a", 1));
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  EXPECT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->ctrlRecord.initBuffer, nullptr);
  EXPECT_TRUE(ds->remoteCores.nodes.IsEmpty());
}

}  // namespace
