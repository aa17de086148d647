#pragma once
// The local mirror of what another core on the network runs (type 45, named
// after the connection with "_RCFEAT" appended) and the data set of the
// script host (type 54, named after the host agent).
//
// The network controller fills the mirror from the remote core's
// notifications (requests 167 and 168); local agents that work with the
// remote core query it (166) and register observer nodes, which it tells of
// changes with request 57. The notifications come off the network, so every
// count, size and index in them is checked against what actually arrived
// before it is used.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/entities/QVEntity.h"

// ---------------------------------------------------------------------------
// Notifications of a remote core. They travel with the core's window-message
// numbers; in the mirror they mean what the names below say.

enum EQVRemoteNotify : int32_t {
  kQVRemoteAgentChanged = static_cast<int32_t>(kQVMsgInteractStart),
  kQVRemoteAgentStep = static_cast<int32_t>(kQVMsgInteractDataChanged),
  kQVRemoteAgentEnded = static_cast<int32_t>(kQVMsgInteractEnd),
  kQVRemoteSetCreated = static_cast<int32_t>(kQVMsgBehaviourStarted),
  kQVRemoteSetClosed = static_cast<int32_t>(kQVMsgBehaviourEnded),
  kQVRemoteSetState1 = static_cast<int32_t>(kQVMsgChildrenStopped),
  kQVRemoteSetState2 = static_cast<int32_t>(kQVMsgChildrenSuspended),
  kQVRemoteSetState3 = static_cast<int32_t>(kQVMsgChildrenStarted),
  kQVRemoteEventList = static_cast<int32_t>(kQVMsgCalibrationListChanged),
  kQVRemoteEventFile = static_cast<int32_t>(kQVMsgFileAnswer),
  kQVRemoteRegistry = static_cast<int32_t>(kQVMsgAgentRegistry),
};

// Indices into SQVRemoteMessage::values.
enum EQVRemoteValue : int32_t {
  // Agent messages.
  kQVRemoteValAgentType = 0,
  kQVRemoteValAgentId = 1,
  kQVRemoteValCore = 2,
  kQVRemoteValSlotCount = 3,
  kQVRemoteValPending = 4,
  kQVRemoteValSlot = 5,
  kQVRemoteValStep = 6,
  // Data-set messages.
  kQVRemoteValSetType = 0,
  kQVRemoteValSetId = 1,
  // Events: the two values.
  kQVRemoteValEvent1 = 0,
  kQVRemoteValEvent2 = 1,
};

// Agent type codes 0 to 49 and data-set type codes 0 to 46 exist on a remote
// core; 50 marks an unknown agent in a description.
inline constexpr int32_t kQVRemoteAgentTypes = 50;
inline constexpr int32_t kQVRemoteSetTypes = 47;
// Step slots a remote agent may announce.
inline constexpr int32_t kQVRemoteMaxSlots = 1024;
// The busy marker of an agent that reported pending work.
inline constexpr int32_t kQVRemoteBusy = 75;

// One notification (request 167): the code, the length of the whole record
// as received (the controller fills it from the frame), the values.
struct SQVRemoteMessage {
  int32_t code = 0;
  uint32_t totalLength = 0;
  int32_t values[10] = {};
};
static_assert(sizeof(SQVRemoteMessage) == 48);
static_assert(offsetof(SQVRemoteMessage, values) == 8);

// Request 168: the record followed by the payload's size (byte 48) and the
// payload (from byte 52). totalLength covers all of it.
inline constexpr uint32_t kQVRemotePayloadSizeAt = 48;
inline constexpr uint32_t kQVRemotePayloadAt = 52;

// The payload of a data-set creation: the owning remote agent, the name and
// a further value.
struct SQVRemoteSetPayload {
  int32_t ownerId = 0;
  char name[72] = {};
  int32_t value = 0;
};
static_assert(sizeof(SQVRemoteSetPayload) == 80);
// The least payload of a registry change; up to 32 bytes fill the two
// descriptions of the data set.
inline constexpr uint32_t kQVRemoteRegistryPayloadMin = 28;

// The description of a remote data set (sub-commands 8 and 9).
struct SQVRemoteSetDesc {
  int32_t remoteId = -1;
  int32_t localId = -1;
  int32_t type = 0;
  uint8_t desc1[16] = {};
  uint8_t desc2[16] = {};
  // 0 none; 1, 2, 3 from messages 1037 to 1039.
  int32_t state = 0;
  int32_t requestedState = 0;
  int32_t requestedValue = 0;
  // 0 to 3 (sub-command 10).
  int32_t mode = 0;
  int32_t ownerId = -1;
  char name[72] = {};
};
static_assert(sizeof(SQVRemoteSetDesc) == 136);
static_assert(offsetof(SQVRemoteSetDesc, state) == 44);
static_assert(offsetof(SQVRemoteSetDesc, name) == 64);

struct SQVRemoteSet {
  SQVRemoteSetDesc desc;
  int32_t value = 0;
  int32_t busy = 0;
};

// One step slot of a remote agent: the step code its type gives the slot,
// the pending value and its flag.
struct SQVRemoteStateEntry {
  int32_t step = 0;
  int32_t value = 0;
  int32_t flag = 0;
  int32_t reserved = 0;
};
static_assert(sizeof(SQVRemoteStateEntry) == 16);

struct SQVRemoteAgent {
  int32_t core = 0;
  int32_t remoteId = -1;
  int32_t type = 0;
  // kQVRemoteBusy or 0.
  int32_t busy = 0;
  int32_t pending = 0;
  int32_t localId = -1;
  std::vector<SQVRemoteStateEntry> steps;
};

// The description of a remote agent (sub-command 4); an unknown agent has
// type 50 and ids -1.
struct SQVRemoteAgentDesc {
  int32_t type = 0;
  int32_t remoteId = 0;
  int32_t core = 0;
  int32_t localId = 0;
  int32_t pending = 0;
  int32_t slots = 0;
  int32_t reserved[4] = {};
};
static_assert(sizeof(SQVRemoteAgentDesc) == 40);
// Sub-command 4 wants a buffer larger than this.
inline constexpr int32_t kQVRemoteAgentDescBufferMin = 108;

// The query record of request 166.
struct SQVRemoteQuery {
  int32_t sub = 0;
  int32_t setType = 0;
  // A remote data set's id, or a core's number (sub-command 3).
  int32_t id = 0;
  int32_t agentId = 0;
  int32_t count = 0;
  int32_t bufferSize = 0;
  void* buffer = nullptr;
};
static_assert(sizeof(SQVRemoteQuery) == 32);
static_assert(offsetof(SQVRemoteQuery, buffer) == 24);

enum EQVRemoteQuery : int32_t {
  kQVRemoteQuerySetsOfType = 1,
  kQVRemoteQueryDisplaySets = 2,
  kQVRemoteQueryAgentsOfCore = 3,
  kQVRemoteQueryAgentDesc = 4,
  kQVRemoteQueryAgentLocalId = 5,
  kQVRemoteQueryObserver = 6,
  kQVRemoteQueryPing = 7,
  kQVRemoteQuerySetDescs = 8,
  kQVRemoteQuerySetDesc = 9,
  kQVRemoteQuerySetMode = 10,
};
// Sub-command 2: the data-set types of displays.
inline constexpr int32_t kQVRemoteDisplaySetFirst = 6;
inline constexpr int32_t kQVRemoteDisplaySetLast = 12;

// Interest flags of an observer.
enum : uint32_t {
  // Agents of the observer's agent type (every type when it is -1).
  kQVRemoteInterestAgentType = 0x1,
  // Every agent.
  kQVRemoteInterestAgents = 0x2,
  kQVRemoteInterestFileEvents = 0x4,  // message 1041
  kQVRemoteInterestListEvents = 0x8,  // message 1040
};

// What an observer is told about one remote entity.
struct SQVRemoteChange {
  int32_t event = 0;
  int32_t value = 0;
  int32_t flag = 0;
  // 0 agent, 1 data set.
  int32_t entityKind = 0;
  int32_t remoteId = 0;
  int32_t type = 0;
  int32_t core = 0;
  // The entity ended with this entry; later news of the same id start anew.
  int32_t ended = 0;
  // QVGetTimeMs cut to 32 bits.
  uint32_t tick = 0;
  int32_t reserved[5] = {};
};
static_assert(sizeof(SQVRemoteChange) == 56);

enum : int32_t { kQVRemoteEntityAgent = 0, kQVRemoteEntitySet = 1 };

struct SQVRemoteEntityState {
  int32_t entityKind = 0;
  int32_t remoteId = 0;
  int32_t changed = 0;
  std::vector<SQVRemoteChange> changes;
};

struct SQVRemoteEvent {
  int32_t code = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  std::vector<uint8_t> payload;
};

// An observer node. The registering agent builds it (agent, interest, types)
// and hands it over with sub-command 6; from then on the mirror owns it and
// keeps a reference on the agent. The agent reads it through the address
// sub-command 6 gives, while it holds the mirror's lock.
struct SQVRemoteObserver {
  CQVAgent* agent = nullptr;
  // Set by the mirror: the agent's id.
  int32_t agentId = -1;
  uint32_t fInterest = 0;
  // Bit t: data sets of type t.
  uint64_t setTypes = 0;
  // -1: every type.
  int32_t agentType = -1;
  // Request 57 was posted since the agent last read its node.
  int32_t told = 0;
  std::vector<SQVRemoteEntityState> entities;
  std::vector<SQVRemoteEvent> events;

  // The mirror's hold on the agent.
  CQVEntityRef<CQVEntity> hold;
};

// An (id, id) pair of idMap and aliasMap.
struct SQVRemoteIdPair {
  int32_t first = 0;
  int32_t second = 0;
};
static_assert(sizeof(SQVRemoteIdPair) == 8);

// The step code of a remote agent's slot, as the network controller derives
// it from the agent's type and the slot's index.
using QVRemoteStepFn = int32_t (*)(int32_t agentType, int32_t slot);

class CQVDS_RemoteCoreFeature final : public CQVItemDataSet {
 public:
  std::vector<SQVRemoteSet> remoteSets;
  std::vector<SQVRemoteAgent> remoteAgents;
  std::vector<std::unique_ptr<SQVRemoteObserver>> observers;
  // (remote id, local id).
  CQVArrayT<SQVRemoteIdPair> idMap;
  // (alias, value): request 170 turns a value into its alias.
  CQVArrayT<SQVRemoteIdPair> aliasMap;
  // Installed by the network controller before the first notification; the
  // default gives each slot its index.
  QVRemoteStepFn stepOf = nullptr;

  CQVDS_RemoteCoreFeature();

  // The local id of a remote id, drawn from the core's id source the first
  // time; -1 when none could be drawn.
  int32_t LocalId(int32_t remoteId);

 protected:
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;

 private:
  static const SQVDataSetItemTable& Table();

  int ReadQuery(void* buffer, CQVAgent* caller);
  int WriteQuery(void* buffer, CQVAgent* caller);
  int WriteNotify(void* buffer, CQVAgent* caller);
  int WriteNotifyPayload(void* buffer, CQVAgent* caller);
  int ReadAlias(void* buffer, CQVAgent* caller);

  int Apply(const SQVRemoteMessage& m, const uint8_t* payload, uint32_t payloadSize);
  int ApplyAgentChanged(const SQVRemoteMessage& m);
  int ApplyAgentStep(const SQVRemoteMessage& m);
  int ApplyAgentEnded(const SQVRemoteMessage& m);
  int ApplySetCreated(const SQVRemoteMessage& m, const uint8_t* payload, uint32_t payloadSize);
  int ApplySetClosed(const SQVRemoteMessage& m);
  int ApplySetState(const SQVRemoteMessage& m, int32_t state);
  int ApplyEvent(const SQVRemoteMessage& m, const uint8_t* payload, uint32_t payloadSize);
  int ApplyRegistry(const SQVRemoteMessage& m, const uint8_t* payload, uint32_t payloadSize);

  SQVRemoteAgent* FindAgent(int32_t remoteId);
  SQVRemoteSet* FindSet(int32_t remoteId, int32_t type);
  SQVRemoteObserver* FindObserver(const CQVAgent* agent);

  int QuerySetIds(SQVRemoteQuery& q, bool displays);
  int QueryAgentIds(SQVRemoteQuery& q);
  int QueryAgentDesc(SQVRemoteQuery& q);
  int QueryLocalId(SQVRemoteQuery& q, bool write);
  int QueryObserver(SQVRemoteQuery& q, bool write, CQVAgent* caller);
  int QueryPing(CQVAgent* caller);
  int QuerySetDescs(SQVRemoteQuery& q);
  int QuerySetDesc(SQVRemoteQuery& q);
  int QuerySetMode(SQVRemoteQuery& q, bool write);

  // Tells every observer interested in the agent / the data set.
  void TellAgent(const SQVRemoteAgent& a, int32_t event, int32_t value);
  void TellSet(const SQVRemoteSet& s, int32_t event, int32_t value);
  void Tell(SQVRemoteObserver& o, int32_t entityKind, int32_t remoteId, int32_t type, int32_t core,
            int32_t event, int32_t value);
  // Request 57 unless the observer was told since it last read.
  void Ring(SQVRemoteObserver& o);
  int Post(CQVAgent* agent, int32_t code);
  void ReleaseItems();
};

// ---------------------------------------------------------------------------
// The script host

// The host's state. Empty: zero with the script and task indices -1; every
// write clears bShown (the front end sets it once it has shown the state).
struct SQVScriptHostState {
  int32_t iState = 0;
  int32_t iScript = -1;
  int32_t iTask = -1;
  int32_t bShown = 0;
  int32_t iError = 0;
  int32_t iProgress = 0;
  char szScript[260] = {};
};
static_assert(std::is_trivially_copyable_v<SQVScriptHostState>);

// The task the host runs now. Empty: zero.
struct SQVScriptTask {
  int32_t iTask = 0;
  int32_t tTask = 0;
  int32_t iState = 0;
  int32_t values[5] = {};
  char szText[260] = {};
};
static_assert(std::is_trivially_copyable_v<SQVScriptTask>);

class CQVDS_ScriptHostBase final : public CQVItemDataSet {
 public:
  SQVScriptHostState hostState;
  SQVScriptTask hostTask;

  CQVDS_ScriptHostBase();

 protected:
  int OnDestroyItems() override;

 private:
  static const SQVDataSetItemTable& Table();
  int WriteState(void* buffer, CQVAgent* caller);
  int WriteStateAt(void* buffer, CQVAgent* caller);
  int WriteTaskAt(void* buffer, CQVAgent* caller);
};
