// The remote-core mirror and the script host's data set: one request table
// per class (run in every state by QVDataSetTableSupport.h), the mirror built
// from notifications and queried, its observers and their request 57, and
// notifications whose sizes and counts do not match what arrived.

#include "core/records/datasets/QVDS_RemoteCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "core/runtime/agents/QVAgentRequests.h"

namespace {

template <typename T>
bool IsZero(const T& v) {
  const T zero{};
  return std::memcmp(static_cast<const void*>(&v), static_cast<const void*>(&zero), sizeof(T)) == 0;
}

class QVDS_RemoteCoreTest : public QVDataSetTableTest {
 protected:
  // A notification as the controller hands it over: exactly as many bytes as
  // its record says it has (48 without payload, else 52 + the payload).
  void* Message(int32_t code, std::initializer_list<int32_t> values) {
    std::vector<uint8_t>& b = buffers_.emplace_back(sizeof(SQVRemoteMessage));
    SQVRemoteMessage m;
    m.code = code;
    m.totalLength = sizeof m;
    size_t i = 0;
    for (int32_t v : values) m.values[i++] = v;
    std::memcpy(b.data(), &m, sizeof m);
    return b.data();
  }
  void* WithPayload(int32_t code, std::initializer_list<int32_t> values, const void* payload, uint32_t size) {
    std::vector<uint8_t>& b = buffers_.emplace_back(kQVRemotePayloadAt + size);
    SQVRemoteMessage m;
    m.code = code;
    m.totalLength = kQVRemotePayloadAt + size;
    size_t i = 0;
    for (int32_t v : values) m.values[i++] = v;
    std::memcpy(b.data(), &m, sizeof m);
    std::memcpy(b.data() + kQVRemotePayloadSizeAt, &size, sizeof size);
    if (size != 0) std::memcpy(b.data() + kQVRemotePayloadAt, payload, size);
    return b.data();
  }
  static void SetPayloadSize(void* message, uint32_t size) {
    std::memcpy(static_cast<uint8_t*>(message) + kQVRemotePayloadSizeAt, &size, sizeof size);
  }
  static SQVRemoteSetPayload SetPayload(int32_t owner, const char* name, int32_t value) {
    SQVRemoteSetPayload p;
    p.ownerId = owner;
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.value = value;
    return p;
  }
  // Agent messages: type, id, core, slot count, pending count.
  void* AgentChanged(int32_t type, int32_t remoteId, int32_t core, int32_t slots, int32_t pending) {
    return Message(kQVRemoteAgentChanged, {type, remoteId, core, slots, pending});
  }

  SQVRemoteQuery* Query(int32_t sub, int32_t setType, int32_t id, int32_t agentId, void* buffer,
                        int32_t size) {
    auto& q = queries_.emplace_back();
    q.sub = sub;
    q.setType = setType;
    q.id = id;
    q.agentId = agentId;
    q.count = -7;
    q.buffer = buffer;
    q.bufferSize = size;
    return &q;
  }
  int32_t* Ints(size_t n, int32_t fill) { return ints_.emplace_back(n, fill).data(); }

  // Registers an observer node for agent through sub-command 6.
  int Observe(CQVDS_RemoteCoreFeature& ds, CQVAgent* agent, uint32_t interest, uint64_t setTypes = 0,
              int32_t agentType = -1) {
    auto* node = new SQVRemoteObserver;
    node->agent = agent;
    node->fInterest = interest;
    node->setTypes = setTypes;
    node->agentType = agentType;
    SQVRemoteObserver* slot = node;
    const int r = ds.Write(kQVReqRemoteQuery, Query(kQVRemoteQueryObserver, 0, 0, 0, &slot, 8), agent);
    if (r == 1) {
      EXPECT_EQ(slot, nullptr) << "the mirror took the node";
    } else {
      delete node;
    }
    return r;
  }

  static int Count57(CQVAgent* agent) {
    const auto n = Drain(agent);
    return n.count(kQVAgentReqRemoteCoreChanged) ? n.at(kQVAgentReqRemoteCoreChanged) : 0;
  }

  std::deque<std::vector<uint8_t>> buffers_;
  std::deque<SQVRemoteQuery> queries_;
  std::deque<std::vector<int32_t>> ints_;
  std::deque<SQVScriptHostState> states_;
  std::deque<SQVScriptTask> tasks_;
};

// Two data sets (types 5 and 8) and an agent of type 3 on core 2.
void Populate(CQVDS_RemoteCoreFeature& ds) {
  SQVRemoteSet a;
  a.desc.remoteId = 40;
  a.desc.localId = 400;
  a.desc.type = 5;
  SQVRemoteSet b;
  b.desc.remoteId = 41;
  b.desc.localId = 401;
  b.desc.type = 8;
  b.desc.mode = 2;
  ds.remoteSets = {a, b};
  SQVRemoteAgent g;
  g.core = 2;
  g.remoteId = 70;
  g.type = 3;
  g.localId = 700;
  g.pending = 1;
  g.steps.resize(4);
  ds.remoteAgents = {g};
}

TEST_F(QVDS_RemoteCoreTest, RequestTableOfTheMirror) {
  using T = CQVDS_RemoteCoreFeature;
  const SQVRemoteSetPayload payload = SetPayload(70, "PEER_DISPLAY", 9);
  const uint8_t registry[28] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "167 with a null buffer",
       .code = kQVReqRemoteNotify,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = true,
       .result = 0,
       .mask = 0},
      {.name = "168 with a null buffer",
       .code = kQVReqRemoteNotifyPayload,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = true,
       .result = 0,
       .mask = 0},
      {.name = "167 creates a data set",
       .code = kQVReqRemoteNotify,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer =
           [this] {
             return Message(kQVRemoteSetCreated, {5, 40});
           },
       .check =
           [](T& ds) {
             ASSERT_EQ(ds.remoteSets.size(), 1u);
             EXPECT_EQ(ds.remoteSets[0].desc.type, 5);
             EXPECT_EQ(ds.remoteSets[0].desc.remoteId, 40);
             EXPECT_GT(ds.remoteSets[0].desc.localId, 0);
             ASSERT_EQ(ds.idMap.count, 1u);
             EXPECT_EQ(ds.idMap[0].first, 40);
             EXPECT_EQ(ds.idMap[0].second, ds.remoteSets[0].desc.localId);
           }},
      {.name = "167 creating a data set of type 47",
       .code = kQVReqRemoteNotify,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .buffer =
           [this] {
             return Message(kQVRemoteSetCreated, {47, 40});
           }},
      {.name = "168 creation takes owner, name and value",
       .code = kQVReqRemoteNotifyPayload,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer =
           [this, payload] {
             return WithPayload(kQVRemoteSetCreated, {7, 41}, &payload, sizeof payload);
           },
       .check =
           [](T& ds) {
             ASSERT_EQ(ds.remoteSets.size(), 1u);
             EXPECT_EQ(ds.remoteSets[0].desc.ownerId, 70);
             EXPECT_STREQ(ds.remoteSets[0].desc.name, "PEER_DISPLAY");
             EXPECT_EQ(ds.remoteSets[0].value, 9);
           }},
      {.name = "168 creation with a payload shorter than its record",
       .code = kQVReqRemoteNotifyPayload,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .buffer =
           [this, payload] {
             return WithPayload(kQVRemoteSetCreated, {7, 41}, &payload, 79);
           }},
      {.name = "168 with a payload size beyond the record",
       .code = kQVReqRemoteNotifyPayload,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .buffer =
           [this, payload] {
             void* m = WithPayload(kQVRemoteSetCreated, {7, 41}, &payload, sizeof payload);
             SetPayloadSize(m, sizeof payload + 1);
             return m;
           }},
      {.name = "167 whose record is shorter than its head",
       .code = kQVReqRemoteNotify,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .buffer =
           [this] {
             void* m = Message(kQVRemoteSetCreated, {5, 40});
             static_cast<SQVRemoteMessage*>(m)->totalLength = 47;
             return m;
           }},
      {.name = "167 of an agent with 1024 slots",
       .code = kQVReqRemoteNotify,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer = [this] { return AgentChanged(3, 70, 2, kQVRemoteMaxSlots, 0); },
       .check = [](T& ds) { EXPECT_EQ(ds.remoteAgents.at(0).steps.size(), 1024u); }},
      {.name = "167 of an agent with 1025 slots",
       .code = kQVReqRemoteNotify,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .buffer = [this] { return AgentChanged(3, 70, 2, kQVRemoteMaxSlots + 1, 0); }},
      {.name = "167 of an agent of type 50",
       .code = kQVReqRemoteNotify,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .buffer = [this] { return AgentChanged(50, 70, 2, 1, 0); }},
      {.name = "167 of a step beyond the slots",
       .code = kQVReqRemoteNotify,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .setup = Populate,
       .buffer =
           [this] {
             return Message(kQVRemoteAgentStep, {0, 70, 0, 0, 0, 4, 1});
           }},
      {.name = "167 of a registry change without payload",
       .code = kQVReqRemoteNotify,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .setup = Populate,
       .buffer =
           [this] {
             return Message(kQVRemoteRegistry, {5, 40});
           }},
      {.name = "168 of a registry change of 27 bytes",
       .code = kQVReqRemoteNotifyPayload,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .setup = Populate,
       .buffer =
           [this, registry] {
             return WithPayload(kQVRemoteRegistry, {5, 40}, registry, 27);
           }},
      {.name = "168 of a registry change of 28 bytes",
       .code = kQVReqRemoteNotifyPayload,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = Populate,
       .buffer =
           [this, registry] {
             return WithPayload(kQVRemoteRegistry, {5, 40}, registry, 28);
           },
       .check =
           [](T& ds) {
             const SQVRemoteSetDesc& d = ds.remoteSets[0].desc;
             EXPECT_EQ(d.desc1[0], 1);
             EXPECT_EQ(d.desc1[15], 16);
             EXPECT_EQ(d.desc2[11], 28);
             EXPECT_EQ(d.desc2[12], 0) << "the bytes that did not come stay zero";
           }},
      {.name = "167 of an unknown notification",
       .code = kQVReqRemoteNotify,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .buffer =
           [this] {
             return Message(kQVMsgOutputContextMenu, {5, 40});
           }},
      {.name = "166 sub-command 1 lists the local ids of a type",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQuerySetsOfType, 8, 0, 0, Ints(4, -1), 16); },
       .check =
           [this](T&) {
             EXPECT_EQ(queries_.back().count, 1);
             EXPECT_EQ(ints_.back()[0], 401);
             EXPECT_EQ(ints_.back()[1], -1);
           }},
      {.name = "166 sub-command 1 of type 47",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQuerySetsOfType, 47, 0, 0, Ints(4, -1), 16); }},
      {.name = "166 sub-command 2 counts what does not fit",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup =
           [](T& ds) {
             Populate(ds);
             ds.remoteSets[0].desc.type = 6;
           },
       .buffer = [this] { return Query(kQVRemoteQueryDisplaySets, 0, 0, 0, Ints(2, -1), 4); },
       .check =
           [this](T&) {
             EXPECT_EQ(queries_.back().count, 2);
             EXPECT_EQ(ints_.back()[0], 400);
             EXPECT_EQ(ints_.back()[1], -1) << "only one int32 fits";
           }},
      {.name = "166 sub-command 3 lists the agents of a core",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQueryAgentsOfCore, 0, 2, 0, Ints(2, -1), 8); },
       .check =
           [this](T&) {
             EXPECT_EQ(queries_.back().count, 1);
             EXPECT_EQ(ints_.back()[0], 70);
           }},
      {.name = "166 sub-command 4 of a known agent",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQueryAgentDesc, 0, 0, 70, Ints(27, 9), 108); },
       .check =
           [this](T&) {
             SQVRemoteAgentDesc d;
             std::memcpy(static_cast<void*>(&d), ints_.back().data(), sizeof d);
             EXPECT_EQ(d.type, 3);
             EXPECT_EQ(d.remoteId, 70);
             EXPECT_EQ(d.core, 2);
             EXPECT_EQ(d.localId, 700);
             EXPECT_EQ(d.pending, 1);
             EXPECT_EQ(d.slots, 4);
             EXPECT_EQ(d.reserved[3], 0);
           }},
      {.name = "166 sub-command 4 with 107 bytes",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQueryAgentDesc, 0, 0, 70, Ints(27, 9), 107); }},
      {.name = "166 sub-command 5 reads the local id",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQueryAgentLocalId, 0, 0, 70, Ints(1, 0), 4); },
       .check = [this](T&) { EXPECT_EQ(ints_.back()[0], 700); }},
      {.name = "166 sub-command 5 does not replace a set id",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQueryAgentLocalId, 0, 0, 70, Ints(1, 12), 4); }},
      {.name = "166 sub-command 5 gives an unset id",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup =
           [](T& ds) {
             Populate(ds);
             ds.remoteAgents[0].localId = -1;
           },
       .buffer = [this] { return Query(kQVRemoteQueryAgentLocalId, 0, 0, 70, Ints(1, 12), 4); },
       .check = [](T& ds) { EXPECT_EQ(ds.remoteAgents[0].localId, 12); }},
      {.name = "166 sub-command 9 with 136 bytes",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQuerySetDesc, 0, 41, 0, Ints(34, 9), 136); },
       .check =
           [this](T&) {
             SQVRemoteSetDesc d;
             std::memcpy(static_cast<void*>(&d), ints_.back().data(), sizeof d);
             EXPECT_EQ(d.remoteId, 41);
             EXPECT_EQ(d.localId, 401);
             EXPECT_EQ(d.mode, 2);
           }},
      {.name = "166 sub-command 9 with 135 bytes",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQuerySetDesc, 0, 41, 0, Ints(34, 9), 135); }},
      {.name = "166 sub-command 10 reads the mode",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQuerySetMode, 0, 41, 0, Ints(1, -1), 4); },
       .check = [this](T&) { EXPECT_EQ(ints_.back()[0], 2); }},
      {.name = "166 sub-command 10 writes mode 3",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQuerySetMode, 0, 40, 0, Ints(1, 3), 4); },
       .check = [](T& ds) { EXPECT_EQ(ds.remoteSets[0].desc.mode, 3); }},
      {.name = "166 sub-command 10 writes mode 4",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQuerySetMode, 0, 40, 0, Ints(1, 4), 4); }},
      {.name = "166 sub-command 1 as a write",
       .code = kQVReqRemoteQuery,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .setup = Populate,
       .buffer = [this] { return Query(kQVRemoteQuerySetsOfType, 5, 0, 0, Ints(4, -1), 16); }},
      {.name = "170 maps through the aliases",
       .code = kQVReqRemoteAlias,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup =
           [](T& ds) {
             const SQVRemoteIdPair p{3, 30};
             ds.aliasMap.Append(&p);
           },
       .buffer =
           [this] {
             int32_t* pair = Ints(2, 0);
             pair[1] = 30;
             return pair;
           },
       .check = [this](T&) { EXPECT_EQ(ints_.back()[0], 3); }},
      {.name = "170 passes an unmapped value",
       .code = kQVReqRemoteAlias,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer =
           [this] {
             int32_t* pair = Ints(2, 0);
             pair[1] = 31;
             return pair;
           },
       .check = [this](T&) { EXPECT_EQ(ints_.back()[0], 31); }},
      {.name = "117 is not answered",
       .code = kQVReqChangeMask,
       .dir = kQVItemRead,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = -1,
       .mask = 0,
       .buffer = [this] { return Ints(1, 0); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_RemoteCoreTest, NotificationsBuildTheMirror) {
  auto ds = Create<CQVDS_RemoteCoreFeature>("PEER_RCFEAT");
  EXPECT_EQ(ds->typeCode, kQVDSTypeRemoteCoreFeature);
  ASSERT_TRUE(ds->Items().IsWellFormed());
  ds->stepOf = [](int32_t type, int32_t slot) { return type * 100 + slot; };
  CQVAgent* net = other_.Get();

  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, AgentChanged(3, 70, 2, 3, 2), net), 1);
  ASSERT_EQ(ds->remoteAgents.size(), 1u);
  const SQVRemoteAgent& a = ds->remoteAgents[0];
  EXPECT_EQ(a.steps[0].step, 300);
  EXPECT_EQ(a.steps[2].step, 302);
  EXPECT_EQ(a.busy, kQVRemoteBusy);
  EXPECT_EQ(a.pending, 2);
  const int32_t local = a.localId;
  EXPECT_GT(local, 0);

  // The same agent again keeps its local id; the array follows the new count.
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, AgentChanged(3, 70, 2, 5, 2), net), 1);
  ASSERT_EQ(ds->remoteAgents.size(), 1u);
  EXPECT_EQ(ds->remoteAgents[0].localId, local);
  EXPECT_EQ(ds->remoteAgents[0].steps.size(), 5u);
  EXPECT_EQ(ds->idMap.count, 1u);

  // A step report recounts: only entries that still hold a value count.
  SQVRemoteAgent& g = ds->remoteAgents[0];
  g.steps[1] = {101, 6, 1, 0};
  g.steps[3] = {103, 0, 1, 0};
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteAgentStep, {0, 70, 0, 0, 0, 4, 1}), net), 1);
  EXPECT_EQ(g.pending, 1);
  EXPECT_EQ(g.busy, kQVRemoteBusy);
  EXPECT_EQ(g.steps[3].flag, 0);
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteAgentStep, {0, 70, 0, 0, 0, 1, 1}), net), 1);
  EXPECT_EQ(g.pending, 0);
  EXPECT_EQ(g.busy, 0);

  // A data set addressed by type when its id is negative.
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteSetCreated, {9, 55}), net), 1);
  ds->remoteSets[0].desc.state = 2;
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteSetCreated, {9, -1}), net), 1);
  ASSERT_EQ(ds->remoteSets.size(), 1u);
  EXPECT_EQ(ds->remoteSets[0].desc.state, 0) << "found again, its state reset";

  // States: a matching request is satisfied unless the data set is busy.
  ds->remoteSets[0].desc.requestedState = 2;
  ds->remoteSets[0].desc.requestedValue = 8;
  ds->remoteSets[0].busy = 1;
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteSetState2, {9, 55}), net), 1);
  EXPECT_EQ(ds->remoteSets[0].desc.state, 2);
  EXPECT_EQ(ds->remoteSets[0].desc.requestedState, 2);
  ds->remoteSets[0].busy = 0;
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteSetState1, {9, 55}), net), 1);
  EXPECT_EQ(ds->remoteSets[0].desc.requestedState, 2) << "another state leaves the request";
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteSetState2, {9, 55}), net), 1);
  EXPECT_EQ(ds->remoteSets[0].desc.requestedState, 0);
  EXPECT_EQ(ds->remoteSets[0].desc.requestedValue, 0);

  // Sub-command 8 copies as many descriptions as fit and counts them all.
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteSetCreated, {9, 56}), net), 1);
  std::vector<SQVRemoteSetDesc> descs(2);
  SQVRemoteQuery* q = Query(kQVRemoteQuerySetDescs, 9, 0, 0, descs.data(), sizeof(SQVRemoteSetDesc) + 100);
  ASSERT_EQ(ds->Read(kQVReqRemoteQuery, q, net), 1);
  EXPECT_EQ(q->count, 2);
  EXPECT_EQ(descs[0].remoteId, 55);
  EXPECT_EQ(descs[1].remoteId, -1) << "the second did not fit";

  // Endings remove the nodes; unknown ones are refused.
  EXPECT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteSetClosed, {9, 55}), net), 1);
  EXPECT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteSetClosed, {9, 55}), net), 0);
  EXPECT_EQ(ds->remoteSets.size(), 1u);
  EXPECT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteAgentEnded, {0, 70}), net), 1);
  EXPECT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteAgentEnded, {0, 70}), net), 0);
  EXPECT_TRUE(ds->remoteAgents.empty());

  // Closing releases the mirror.
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_TRUE(ds->remoteSets.empty());
  EXPECT_EQ(ds->idMap.count, 0u);
}

TEST_F(QVDS_RemoteCoreTest, UnknownAgentDescriptionIsFilledAndRefused) {
  auto ds = Create<CQVDS_RemoteCoreFeature>("PEER_RCFEAT");
  Populate(*ds);
  std::vector<int32_t> buffer(27, 9);
  SQVRemoteQuery* q = Query(kQVRemoteQueryAgentDesc, 0, 0, 71, buffer.data(), 108);
  EXPECT_EQ(ds->Read(kQVReqRemoteQuery, q, other_.Get()), 0);
  EXPECT_EQ(buffer[0], 50);
  EXPECT_EQ(buffer[1], -1);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(buffer[3], -1);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], 0) << i;
  EXPECT_EQ(buffer[10], 9) << "nothing beyond the 40 bytes";
}

TEST_F(QVDS_RemoteCoreTest, ObserversAreToldOnceUntilTheyRead) {
  auto ds = Create<CQVDS_RemoteCoreFeature>("PEER_RCFEAT");
  CQVAgent* net = owner_.Get();
  ASSERT_EQ(Observe(*ds, watcher_.Get(), kQVRemoteInterestAgents), 1);
  ASSERT_EQ(ds->observers.size(), 1u);
  EXPECT_EQ(ds->observers[0]->agentId, watcher_->id);

  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, AgentChanged(3, 70, 2, 1, 0), net), 1);
  EXPECT_EQ(Count57(watcher_.Get()), 1);
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, AgentChanged(3, 70, 2, 2, 1), net), 1);
  EXPECT_EQ(Count57(watcher_.Get()), 0) << "told already, not yet read";
  const SQVRemoteObserver& o = *ds->observers[0];
  ASSERT_EQ(o.entities.size(), 1u);
  ASSERT_EQ(o.entities[0].changes.size(), 1u) << "the same news updates its entry";
  EXPECT_EQ(o.entities[0].changes[0].value, 1);
  EXPECT_EQ(o.entities[0].changed, 1);

  // Reading the node (sub-command 6) lets the next news ring again.
  SQVRemoteObserver* seen = nullptr;
  ASSERT_EQ(ds->Read(kQVReqRemoteQuery, Query(kQVRemoteQueryObserver, 0, 0, 0, &seen, 8), watcher_.Get()), 1);
  EXPECT_EQ(seen, ds->observers[0].get());
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, Message(kQVRemoteAgentEnded, {0, 70}), net), 1);
  EXPECT_EQ(Count57(watcher_.Get()), 1);

  // What an ended agent reported stays apart from a new agent of that id.
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, AgentChanged(3, 70, 2, 1, 0), net), 1);
  const auto& changes = ds->observers[0]->entities[0].changes;
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].ended, 1);
  EXPECT_EQ(changes[1].event, kQVRemoteAgentEnded);
  EXPECT_EQ(changes[1].ended, 1);
  EXPECT_EQ(changes[2].event, kQVRemoteAgentChanged);
  EXPECT_EQ(changes[2].ended, 0);

  // Another agent's read finds no node of its own.
  seen = ds->observers[0].get();
  ASSERT_EQ(ds->Read(kQVReqRemoteQuery, Query(kQVRemoteQueryObserver, 0, 0, 0, &seen, 8), other_.Get()), 1);
  EXPECT_EQ(seen, nullptr);
}

TEST_F(QVDS_RemoteCoreTest, ObserverInterestSelectsWhoIsTold) {
  auto ds = Create<CQVDS_RemoteCoreFeature>("PEER_RCFEAT");
  CQVAgent* net = owner_.Get();
  auto typed = Agent("Typed");
  auto sets = Agent("Sets");
  auto events = Agent("Events");
  ASSERT_EQ(Observe(*ds, typed.Get(), kQVRemoteInterestAgentType, 0, 4), 1);
  ASSERT_EQ(Observe(*ds, sets.Get(), kQVRemoteInterestFileEvents, uint64_t{1} << 9), 1);
  ASSERT_EQ(Observe(*ds, events.Get(), kQVRemoteInterestListEvents), 1);

  struct Case {
    const char* what;
    void* message;
    bool payload;
    int typed, sets, events;
  };
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  const Case cases[] = {
      {"agent of type 3", AgentChanged(3, 70, 2, 1, 0), false, 0, 0, 0},
      {"agent of type 4", AgentChanged(4, 71, 2, 1, 0), false, 1, 0, 0},
      {"data set of type 9", Message(kQVRemoteSetCreated, {9, 80}), false, 0, 1, 0},
      {"data set of type 8", Message(kQVRemoteSetCreated, {8, 81}), false, 0, 0, 0},
      {"list event", Message(kQVRemoteEventList, {6, 7}), false, 0, 0, 1},
      {"file event", WithPayload(kQVRemoteEventFile, {6, 7}, bytes, sizeof bytes), true, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ds->Write(c.payload ? kQVReqRemoteNotifyPayload : kQVReqRemoteNotify, c.message, net), 1);
    EXPECT_EQ(Count57(typed.Get()), c.typed);
    EXPECT_EQ(Count57(sets.Get()), c.sets);
    EXPECT_EQ(Count57(events.Get()), c.events);
    for (auto& o : ds->observers) o->told = 0;
  }
  // A data set owned by an agent of the type of interest reaches that observer.
  const SQVRemoteSetPayload p = SetPayload(71, "OWNED", 0);
  ASSERT_EQ(
      ds->Write(kQVReqRemoteNotifyPayload, WithPayload(kQVRemoteSetCreated, {2, 82}, &p, sizeof p), net), 1);
  EXPECT_EQ(Count57(typed.Get()), 1);

  // Event items: the list event keeps its two values, the file event its payload.
  const SQVRemoteObserver* ev = ds->observers[2].get();
  ASSERT_EQ(ev->events.size(), 1u);
  EXPECT_EQ(ev->events[0].value1, 6);
  EXPECT_EQ(ev->events[0].value2, 7);
  const SQVRemoteObserver* file = ds->observers[1].get();
  ASSERT_EQ(file->events.size(), 1u);
  EXPECT_EQ(file->events[0].code, kQVRemoteEventFile);
  EXPECT_EQ(file->events[0].payload, std::vector<uint8_t>(bytes, bytes + 5));
}

TEST_F(QVDS_RemoteCoreTest, ObserverNodesChangeHandsThroughSubCommandSix) {
  auto ds = Create<CQVDS_RemoteCoreFeature>("PEER_RCFEAT");
  // A node without interest is refused and stays the caller's.
  auto* idle = new SQVRemoteObserver;
  idle->agent = watcher_.Get();
  SQVRemoteObserver* slot = idle;
  EXPECT_EQ(ds->Write(kQVReqRemoteQuery, Query(kQVRemoteQueryObserver, 0, 0, 0, &slot, 8), watcher_.Get()),
            0);
  EXPECT_EQ(slot, idle);
  delete idle;

  // A second node of the same agent replaces the first.
  ASSERT_EQ(Observe(*ds, watcher_.Get(), kQVRemoteInterestAgents), 1);
  ASSERT_EQ(Observe(*ds, watcher_.Get(), kQVRemoteInterestListEvents), 1);
  ASSERT_EQ(Observe(*ds, other_.Get(), kQVRemoteInterestAgents), 1);
  ASSERT_EQ(ds->observers.size(), 2u);
  EXPECT_EQ(ds->observers[0]->agent, watcher_.Get());
  EXPECT_EQ(ds->observers[0]->fInterest, kQVRemoteInterestListEvents);
  EXPECT_EQ(ds->observers[1]->agent, other_.Get());

  // Sub-command 7 asks every other observer to look again.
  Drain(watcher_.Get());
  Drain(other_.Get());
  int32_t none = 0;
  ASSERT_EQ(ds->Read(kQVReqRemoteQuery, Query(kQVRemoteQueryPing, 0, 0, 0, &none, 4), watcher_.Get()), 1);
  int32_t code = 0;
  void* pointer = nullptr;
  EXPECT_EQ(watcher_->PopRequest(&code, &pointer, nullptr), 0);
  ASSERT_EQ(other_->PopRequest(&code, &pointer, nullptr), 1);
  EXPECT_EQ(code, kQVAgentReqRemoteCoreRecheck);
  EXPECT_EQ(reinterpret_cast<intptr_t>(pointer), ds->id);

  // A null node removes the caller's node only.
  slot = nullptr;
  ASSERT_EQ(ds->Write(kQVReqRemoteQuery, Query(kQVRemoteQueryObserver, 0, 0, 0, &slot, 8), watcher_.Get()),
            1);
  ASSERT_EQ(ds->observers.size(), 1u);
  EXPECT_EQ(ds->observers[0]->agent, other_.Get());
  EXPECT_EQ(ds->Close(1000), 1);
  EXPECT_TRUE(ds->observers.empty());
}

TEST_F(QVDS_RemoteCoreTest, FailedPostLeavesTheObserverUntold) {
  auto ds = Create<CQVDS_RemoteCoreFeature>("PEER_RCFEAT");
  auto gone = Agent("Gone");
  ASSERT_EQ(Observe(*ds, gone.Get(), kQVRemoteInterestAgents), 1);
  ASSERT_EQ(gone->Close(1000), 1);
  ASSERT_EQ(ds->Write(kQVReqRemoteNotify, AgentChanged(3, 70, 2, 1, 0), owner_.Get()), 1);
  EXPECT_EQ(ds->observers[0]->told, 0);
  EXPECT_EQ(ds->observers[0]->entities.size(), 1u) << "the news is kept for a later read";
}

TEST_F(QVDS_RemoteCoreTest, EventPayloadIsCopiedExactlyAsFarAsItArrived) {
  auto ds = Create<CQVDS_RemoteCoreFeature>("PEER_RCFEAT");
  ASSERT_EQ(Observe(*ds, watcher_.Get(), kQVRemoteInterestFileEvents), 1);
  const std::vector<uint8_t> bytes(300, 0xAB);
  void* m = WithPayload(kQVRemoteEventFile, {1, 2}, bytes.data(), 300);
  // Sizes up to what arrived are taken; one byte more is refused, as is a
  // size that would wrap.
  for (uint32_t size : {301u, 0xFFFFFFFFu, 0xFFFFFFCCu}) {
    SetPayloadSize(m, size);
    EXPECT_EQ(ds->Write(kQVReqRemoteNotifyPayload, m, owner_.Get()), 0) << size;
  }
  EXPECT_TRUE(ds->observers[0]->events.empty());
  SetPayloadSize(m, 300);
  ASSERT_EQ(ds->Write(kQVReqRemoteNotifyPayload, m, owner_.Get()), 1);
  EXPECT_EQ(ds->observers[0]->events.at(0).payload, bytes);
  // A record that claims less than its own head and size word.
  static_cast<SQVRemoteMessage*>(m)->totalLength = kQVRemotePayloadAt - 1;
  SetPayloadSize(m, 0);
  EXPECT_EQ(ds->Write(kQVReqRemoteNotifyPayload, m, owner_.Get()), 0);
}

TEST_F(QVDS_RemoteCoreTest, ObserverThreadKeepsUpWithTheController) {
  auto ds = Create<CQVDS_RemoteCoreFeature>("PEER_RCFEAT");
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1) << e;
  auto obs = Make(QVNewEntity<QVTestActiveAgent>(kQVTypeRoundCaveCalib), "Observer", /*start=*/false);
  // What the observer saw at its last look: the latest value per agent.
  std::mutex seenGuard;
  std::map<int32_t, int32_t> seen;
  std::atomic<int> looks{0};
  CQVDataSet* set = ds.Get();
  obs->handler = [&](QVTestActiveAgent& self, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code != kQVAgentReqRemoteCoreChanged) return 1;
    if (set->Lock(&self, 0, 30'000) != 1) return 1;
    SQVRemoteObserver* node = nullptr;
    SQVRemoteQuery q;
    q.sub = kQVRemoteQueryObserver;
    q.buffer = &node;
    if (set->Read(kQVReqRemoteQuery, &q, &self) == 1 && node != nullptr) {
      std::lock_guard hold(seenGuard);
      for (const SQVRemoteEntityState& entity : node->entities) {
        for (const SQVRemoteChange& c : entity.changes) seen[entity.remoteId] = c.value;
      }
    }
    set->UnlockChanged(&self, nullptr, 0, 0, 0);
    looks.fetch_add(1);
    return 1;
  };
  ASSERT_EQ(obs->StartThread(), 1);
  ASSERT_EQ(Send(obs.Get(), kQVAgentReqActivateSync), 1);

  ASSERT_EQ(ds->Lock(obs.Get(), 1, 30'000), 1);
  ASSERT_EQ(Observe(*ds, obs.Get(), kQVRemoteInterestAgents), 1);
  ASSERT_EQ(ds->UnlockChanged(obs.Get(), nullptr, 0, 0, 0), 1);

  constexpr int kWrites = 300;
  for (int i = 0; i < kWrites; ++i) {
    ASSERT_EQ(ds->Lock(owner_.Get(), 1, 30'000), 1);
    EXPECT_EQ(ds->Write(kQVReqRemoteNotify, AgentChanged(3, 70 + i % 5, 2, 1, i), owner_.Get()), 1);
    ASSERT_EQ(ds->UnlockChanged(owner_.Get(), nullptr, 0, 0, 0), 1);
  }
  // Every post is followed by a look; once the observer is quiet, its last
  // look saw the last value of every agent and it is ready to be told again.
  ASSERT_TRUE(QVEventually([&] {
    if (ds->Lock(owner_.Get(), 1, 30'000) != 1) return false;
    const bool quiet = ds->observers[0]->told == 0;
    ds->UnlockChanged(owner_.Get(), nullptr, 0, 0, 0);
    return quiet && looks.load() == static_cast<int>(obs->CountHandled(kQVAgentReqRemoteCoreChanged));
  }));
  EXPECT_LE(looks.load(), kWrites);
  std::lock_guard hold(seenGuard);
  ASSERT_EQ(seen.size(), 5u);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(seen[70 + k], kWrites - 5 + k) << k;
}

// ---------------------------------------------------------------------------

void SpoilHost(CQVDS_ScriptHostBase& ds) {
  ds.hostState.iState = 4;
  ds.hostState.iScript = 2;
  ds.hostState.bShown = 1;
  ds.hostTask.iTask = 6;
  std::strcpy(ds.hostTask.szText, "Confirm");
}

TEST_F(QVDS_RemoteCoreTest, RequestTableOfTheScriptHost) {
  using T = CQVDS_ScriptHostBase;
  const auto emptyState = [](T& ds) {
    EXPECT_EQ(ds.hostState.iState, 0);
    EXPECT_EQ(ds.hostState.iScript, -1);
    EXPECT_EQ(ds.hostState.iTask, -1);
    EXPECT_EQ(ds.hostState.bShown, 0);
  };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "198 read of a new set",
       .code = kQVReqScriptHostState,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer = [this] { return static_cast<void*>(&states_.emplace_back()); },
       .check =
           [this](T&) {
             EXPECT_EQ(states_.back().iScript, -1);
             EXPECT_EQ(states_.back().iTask, -1);
           }},
      {.name = "198 written by the owner clears bShown",
       .code = kQVReqScriptHostState,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer =
           [this] {
             SQVScriptHostState& s = states_.emplace_back();
             s.iState = 3;
             s.bShown = 1;
             return static_cast<void*>(&s);
           },
       .check =
           [](T& ds) {
             EXPECT_EQ(ds.hostState.iState, 3);
             EXPECT_EQ(ds.hostState.bShown, 0);
           }},
      {.name = "198 null by the owner empties it",
       .code = kQVReqScriptHostState,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup = SpoilHost,
       .check = emptyState},
      {.name = "198 by another agent",
       .code = kQVReqScriptHostState,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .buffer = [this] { return static_cast<void*>(&states_.emplace_back()); }},
      {.name = "199 read gives the address",
       .code = kQVReqScriptHostStatePtr,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer = [this] { return static_cast<void*>(&slots_.emplace_back()); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), static_cast<void*>(&ds.hostState)); }},
      {.name = "199 written with an address",
       .code = kQVReqScriptHostStatePtr,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer =
           [this] {
             SQVScriptHostState& s = states_.emplace_back();
             s.iTask = 5;
             s.bShown = 1;
             slots_.push_back(&s);
             return static_cast<void*>(&slots_.back());
           },
       .check =
           [](T& ds) {
             EXPECT_EQ(ds.hostState.iTask, 5);
             EXPECT_EQ(ds.hostState.bShown, 0);
           }},
      {.name = "199 written with a null address empties it",
       .code = kQVReqScriptHostStatePtr,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = SpoilHost,
       .buffer = [this] { return static_cast<void*>(&slots_.emplace_back(nullptr)); },
       .check = emptyState},
      {.name = "199 by another agent",
       .code = kQVReqScriptHostStatePtr,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 0,
       .mask = 0,
       .setup = SpoilHost,
       .buffer = [this] { return static_cast<void*>(&slots_.emplace_back(nullptr)); }},
      {.name = "200 read",
       .code = kQVReqScriptTask,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = SpoilHost,
       .buffer = [this] { return static_cast<void*>(&tasks_.emplace_back()); },
       .check = [this](T&) { EXPECT_STREQ(tasks_.back().szText, "Confirm"); }},
      {.name = "200 null by the owner zeroes it",
       .code = kQVReqScriptTask,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup = SpoilHost,
       .check = [](T& ds) { EXPECT_TRUE(IsZero(ds.hostTask)); }},
      {.name = "200 by another agent",
       .code = kQVReqScriptTask,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = true,
       .result = 0,
       .mask = 0,
       .setup = SpoilHost},
      {.name = "201 read gives the address",
       .code = kQVReqScriptTaskPtr,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer = [this] { return static_cast<void*>(&slots_.emplace_back()); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), static_cast<void*>(&ds.hostTask)); }},
      {.name = "201 written with an address",
       .code = kQVReqScriptTaskPtr,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer =
           [this] {
             SQVScriptTask& t = tasks_.emplace_back();
             t.tTask = 8;
             slots_.push_back(&t);
             return static_cast<void*>(&slots_.back());
           },
       .check = [](T& ds) { EXPECT_EQ(ds.hostTask.tTask, 8); }},
      {.name = "201 written with a null address zeroes it",
       .code = kQVReqScriptTaskPtr,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = SpoilHost,
       .buffer = [this] { return static_cast<void*>(&slots_.emplace_back(nullptr)); },
       .check = [](T& ds) { EXPECT_TRUE(IsZero(ds.hostTask)); }},
      {.name = "117 is not answered",
       .code = kQVReqChangeMask,
       .dir = kQVItemRead,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = -1,
       .mask = 0,
       .buffer = [this] { return Ints(1, 0); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_RemoteCoreTest, ScriptHostEmptiesItsRecordsOnDestroy) {
  auto ds = Create<CQVDS_ScriptHostBase>("SA_SCRIPTHOST");
  EXPECT_EQ(ds->typeCode, kQVDSTypeScriptHostBase);
  ASSERT_TRUE(ds->Items().IsWellFormed());
  SpoilHost(*ds);
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_EQ(ds->hostState.iScript, -1);
  EXPECT_EQ(ds->hostState.iState, 0);
  EXPECT_TRUE(IsZero(ds->hostTask));
}

}  // namespace
