#include "core/records/datasets/QVDS_RemoteCore.h"

#include <algorithm>
#include <cstring>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVAgentRequests.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/sync/QVClock.h"

namespace {

constexpr int32_t kLogVerbosity = 1;

int32_t SlotIndexStep(int32_t, int32_t slot) { return slot; }

bool IsAgentType(int32_t t) { return t >= 0 && t < kQVRemoteAgentTypes; }
bool IsSetType(int32_t t) { return t >= 0 && t < kQVRemoteSetTypes; }

// Copies count ids into the query's buffer as far as it holds int32s.
void PutIds(SQVRemoteQuery& q, const std::vector<int32_t>& ids) {
  q.count = static_cast<int32_t>(ids.size());
  if (q.buffer == nullptr || q.bufferSize <= 0) return;
  const size_t fit = std::min(ids.size(), static_cast<size_t>(q.bufferSize) / sizeof(int32_t));
  if (fit != 0) std::memcpy(q.buffer, ids.data(), fit * sizeof(int32_t));
}

bool ObserverWantsAgent(const SQVRemoteObserver& o, int32_t agentType) {
  if ((o.fInterest & kQVRemoteInterestAgents) != 0) return true;
  return (o.fInterest & kQVRemoteInterestAgentType) != 0 && (o.agentType < 0 || o.agentType == agentType);
}

}  // namespace

// ---------------------------------------------------------------------------
// The remote-core mirror

CQVDS_RemoteCoreFeature::CQVDS_RemoteCoreFeature() : CQVItemDataSet(kQVDSTypeRemoteCoreFeature, Table()) {}

const SQVDataSetItemTable& CQVDS_RemoteCoreFeature::Table() {
  using C = CQVDS_RemoteCoreFeature;
  static const SQVDataSetItem rows[] = {
      QVItemReader<&C::ReadQuery>(kQVReqRemoteQuery),
      QVItemWriter<&C::WriteQuery>(kQVReqRemoteQuery).NullWrite(EQVItemNull::kRefuse),
      QVItemWriter<&C::WriteNotify>(kQVReqRemoteNotify).NullWrite(EQVItemNull::kRefuse),
      QVItemWriter<&C::WriteNotifyPayload>(kQVReqRemoteNotifyPayload).NullWrite(EQVItemNull::kRefuse),
      QVItemReader<&C::ReadAlias>(kQVReqRemoteAlias),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int32_t CQVDS_RemoteCoreFeature::LocalId(int32_t remoteId) {
  for (const SQVRemoteIdPair& p : idMap) {
    if (p.first == remoteId) return p.second;
  }
  // Drawn under the mirror's lock: a short wait, as for posts. A remote id
  // left unmapped is mapped by its next notification.
  int32_t local = -1;
  if (QVNextInstanceNumber(core, &local, kQVPostWhileHeldMs) != 1) return -1;
  const SQVRemoteIdPair pair{remoteId, local};
  if (idMap.Append(&pair) == nullptr) return -1;
  return local;
}

SQVRemoteAgent* CQVDS_RemoteCoreFeature::FindAgent(int32_t remoteId) {
  for (SQVRemoteAgent& a : remoteAgents) {
    if (a.remoteId == remoteId) return &a;
  }
  return nullptr;
}

SQVRemoteSet* CQVDS_RemoteCoreFeature::FindSet(int32_t remoteId, int32_t type) {
  for (SQVRemoteSet& s : remoteSets) {
    if (remoteId >= 0 ? s.desc.remoteId == remoteId : s.desc.type == type) return &s;
  }
  return nullptr;
}

SQVRemoteObserver* CQVDS_RemoteCoreFeature::FindObserver(const CQVAgent* agent) {
  for (auto& o : observers) {
    if (o->agent == agent) return o.get();
  }
  return nullptr;
}

// --- Notifications ----------------------------------------------------------

int CQVDS_RemoteCoreFeature::WriteNotify(void* buffer, CQVAgent*) {
  SQVRemoteMessage m;
  std::memcpy(&m, buffer, sizeof m);
  if (m.totalLength < sizeof m) return 0;
  return Apply(m, nullptr, 0);
}

int CQVDS_RemoteCoreFeature::WriteNotifyPayload(void* buffer, CQVAgent*) {
  SQVRemoteMessage m;
  std::memcpy(&m, buffer, sizeof m);
  // The size word is trusted only as far as the record that arrived reaches.
  if (m.totalLength < kQVRemotePayloadAt) return 0;
  uint32_t size = 0;
  std::memcpy(&size, static_cast<const uint8_t*>(buffer) + kQVRemotePayloadSizeAt, sizeof size);
  if (size > m.totalLength - kQVRemotePayloadAt) return 0;
  return Apply(m, static_cast<const uint8_t*>(buffer) + kQVRemotePayloadAt, size);
}

int CQVDS_RemoteCoreFeature::Apply(const SQVRemoteMessage& m, const uint8_t* payload, uint32_t payloadSize) {
  switch (m.code) {
    case kQVRemoteAgentChanged:
      return ApplyAgentChanged(m);
    case kQVRemoteAgentStep:
      return ApplyAgentStep(m);
    case kQVRemoteAgentEnded:
      return ApplyAgentEnded(m);
    case kQVRemoteSetCreated:
      return ApplySetCreated(m, payload, payloadSize);
    case kQVRemoteSetClosed:
      return ApplySetClosed(m);
    case kQVRemoteSetState1:
      return ApplySetState(m, 1);
    case kQVRemoteSetState2:
      return ApplySetState(m, 2);
    case kQVRemoteSetState3:
      return ApplySetState(m, 3);
    case kQVRemoteEventList:
    case kQVRemoteEventFile:
      return ApplyEvent(m, payload, payloadSize);
    case kQVRemoteRegistry:
      return ApplyRegistry(m, payload, payloadSize);
    default:
      return 0;
  }
}

int CQVDS_RemoteCoreFeature::ApplyAgentChanged(const SQVRemoteMessage& m) {
  const int32_t type = m.values[kQVRemoteValAgentType];
  const int32_t slots = m.values[kQVRemoteValSlotCount];
  const int32_t pending = m.values[kQVRemoteValPending];
  // The slot count sizes an array: a remote core announces at most 1024.
  if (!IsAgentType(type) || slots < 0 || slots > kQVRemoteMaxSlots || pending < 0) return 0;
  const int32_t remoteId = m.values[kQVRemoteValAgentId];
  SQVRemoteAgent* a = FindAgent(remoteId);
  if (a == nullptr) {
    remoteAgents.emplace_back();
    a = &remoteAgents.back();
    a->remoteId = remoteId;
  }
  a->core = m.values[kQVRemoteValCore];
  a->type = type;
  const QVRemoteStepFn step = stepOf != nullptr ? stepOf : &SlotIndexStep;
  a->steps.assign(static_cast<size_t>(slots), SQVRemoteStateEntry{});
  for (int32_t i = 0; i < slots; ++i) a->steps[static_cast<size_t>(i)].step = step(type, i);
  a->pending = pending;
  a->busy = pending > 0 ? kQVRemoteBusy : 0;
  a->localId = LocalId(remoteId);
  TellAgent(*a, kQVRemoteAgentChanged, pending);
  return 1;
}

int CQVDS_RemoteCoreFeature::ApplyAgentStep(const SQVRemoteMessage& m) {
  SQVRemoteAgent* a = FindAgent(m.values[kQVRemoteValAgentId]);
  if (a == nullptr) return 0;
  const int32_t slot = m.values[kQVRemoteValSlot];
  if (slot < 0 || static_cast<size_t>(slot) >= a->steps.size()) return 0;
  a->steps[static_cast<size_t>(slot)].value = 0;
  int32_t pending = 0;
  for (SQVRemoteStateEntry& e : a->steps) {
    if (e.flag != 0 && e.value != 0) {
      ++pending;
    } else {
      e.flag = 0;
    }
  }
  a->pending = pending;
  if (pending == 0) a->busy = 0;
  TellAgent(*a, kQVRemoteAgentStep, m.values[kQVRemoteValStep]);
  return 1;
}

int CQVDS_RemoteCoreFeature::ApplyAgentEnded(const SQVRemoteMessage& m) {
  SQVRemoteAgent* a = FindAgent(m.values[kQVRemoteValAgentId]);
  if (a == nullptr) return 0;
  TellAgent(*a, kQVRemoteAgentEnded, 0);
  remoteAgents.erase(remoteAgents.begin() + (a - remoteAgents.data()));
  return 1;
}

int CQVDS_RemoteCoreFeature::ApplySetCreated(const SQVRemoteMessage& m, const uint8_t* payload,
                                             uint32_t payloadSize) {
  const int32_t type = m.values[kQVRemoteValSetType];
  if (!IsSetType(type)) return 0;
  SQVRemoteSetPayload p;
  if (payload != nullptr) {
    if (payloadSize < sizeof p) return 0;
    std::memcpy(&p, payload, sizeof p);
    p.name[sizeof p.name - 1] = '\0';
  }
  const int32_t remoteId = m.values[kQVRemoteValSetId];
  SQVRemoteSet* s = FindSet(remoteId, type);
  if (s == nullptr) {
    remoteSets.emplace_back();
    s = &remoteSets.back();
    s->desc.remoteId = remoteId;
  }
  s->desc.type = type;
  s->desc.state = 0;
  s->desc.requestedState = 0;
  s->desc.requestedValue = 0;
  s->busy = 0;
  if (payload != nullptr) {
    s->desc.ownerId = p.ownerId;
    std::memcpy(s->desc.name, p.name, sizeof p.name);
    s->value = p.value;
  }
  s->desc.localId = s->desc.remoteId >= 0 ? LocalId(s->desc.remoteId) : -1;
  TellSet(*s, kQVRemoteSetCreated, type);
  return 1;
}

int CQVDS_RemoteCoreFeature::ApplySetClosed(const SQVRemoteMessage& m) {
  SQVRemoteSet* s = FindSet(m.values[kQVRemoteValSetId], m.values[kQVRemoteValSetType]);
  if (s == nullptr) return 0;
  TellSet(*s, kQVRemoteSetClosed, s->desc.type);
  remoteSets.erase(remoteSets.begin() + (s - remoteSets.data()));
  return 1;
}

int CQVDS_RemoteCoreFeature::ApplySetState(const SQVRemoteMessage& m, int32_t state) {
  SQVRemoteSet* s = FindSet(m.values[kQVRemoteValSetId], m.values[kQVRemoteValSetType]);
  if (s == nullptr) return 0;
  s->desc.state = state;
  if (s->desc.requestedState == state && s->busy == 0) {
    s->desc.requestedState = 0;
    s->desc.requestedValue = 0;
  }
  return 1;
}

int CQVDS_RemoteCoreFeature::ApplyEvent(const SQVRemoteMessage& m, const uint8_t* payload,
                                        uint32_t payloadSize) {
  const uint32_t interest =
      m.code == kQVRemoteEventList ? kQVRemoteInterestListEvents : kQVRemoteInterestFileEvents;
  for (auto& o : observers) {
    if ((o->fInterest & interest) == 0) continue;
    SQVRemoteEvent e;
    e.code = m.code;
    e.value1 = m.values[kQVRemoteValEvent1];
    if (payload != nullptr) {
      e.payload.assign(payload, payload + payloadSize);
    } else {
      e.value2 = m.values[kQVRemoteValEvent2];
    }
    o->events.push_back(std::move(e));
    Ring(*o);
  }
  return 1;
}

int CQVDS_RemoteCoreFeature::ApplyRegistry(const SQVRemoteMessage& m, const uint8_t* payload,
                                           uint32_t payloadSize) {
  if (payload == nullptr || payloadSize < kQVRemoteRegistryPayloadMin) return 0;
  SQVRemoteSet* s = FindSet(m.values[kQVRemoteValSetId], m.values[kQVRemoteValSetType]);
  if (s == nullptr) return 0;
  uint8_t both[sizeof s->desc.desc1 + sizeof s->desc.desc2] = {};
  std::memcpy(both, payload, std::min<size_t>(payloadSize, sizeof both));
  std::memcpy(s->desc.desc1, both, sizeof s->desc.desc1);
  std::memcpy(s->desc.desc2, both + sizeof s->desc.desc1, sizeof s->desc.desc2);
  TellSet(*s, kQVRemoteRegistry, s->desc.type);
  return 1;
}

// --- Telling observers ------------------------------------------------------

void CQVDS_RemoteCoreFeature::TellAgent(const SQVRemoteAgent& a, int32_t event, int32_t value) {
  for (auto& o : observers) {
    if (ObserverWantsAgent(*o, a.type))
      Tell(*o, kQVRemoteEntityAgent, a.remoteId, a.type, a.core, event, value);
  }
}

void CQVDS_RemoteCoreFeature::TellSet(const SQVRemoteSet& s, int32_t event, int32_t value) {
  const SQVRemoteAgent* owner = FindAgent(s.desc.ownerId);
  for (auto& o : observers) {
    const bool byType = (o->setTypes >> s.desc.type & 1) != 0;
    const bool byAgent = owner != nullptr && ObserverWantsAgent(*o, owner->type);
    if (byType || byAgent) Tell(*o, kQVRemoteEntitySet, s.desc.remoteId, s.desc.type, 0, event, value);
  }
}

void CQVDS_RemoteCoreFeature::Tell(SQVRemoteObserver& o, int32_t entityKind, int32_t remoteId, int32_t type,
                                   int32_t coreNumber, int32_t event, int32_t value) {
  SQVRemoteEntityState* entity = nullptr;
  for (SQVRemoteEntityState& e : o.entities) {
    if (e.entityKind == entityKind && e.remoteId == remoteId) entity = &e;
  }
  if (entity == nullptr) {
    o.entities.emplace_back();
    entity = &o.entities.back();
    entity->entityKind = entityKind;
    entity->remoteId = remoteId;
  }
  const bool ends = event == kQVRemoteAgentEnded || event == kQVRemoteSetClosed;
  SQVRemoteChange* change = nullptr;
  for (SQVRemoteChange& c : entity->changes) {
    if (c.event == event && c.ended == 0) change = &c;
  }
  if (change == nullptr) {
    entity->changes.emplace_back();
    change = &entity->changes.back();
    change->event = event;
    change->entityKind = entityKind;
    change->remoteId = remoteId;
  }
  change->value = value;
  change->flag = 1;
  change->type = type;
  change->core = coreNumber;
  change->tick = static_cast<uint32_t>(QVGetTimeMs());
  // What an ended entity reported stays apart from a later one of that id.
  if (ends) {
    for (SQVRemoteChange& c : entity->changes) c.ended = 1;
  }
  entity->changed = 1;
  Ring(o);
}

void CQVDS_RemoteCoreFeature::Ring(SQVRemoteObserver& o) {
  if (o.told != 0) return;
  if (Post(o.agent, kQVAgentReqRemoteCoreChanged) == 1) o.told = 1;
}

// The mirror's lock is held here: the bounded post of the item base, never
// the data set's (infinite) time-out. The request carries the mirror's id.
int CQVDS_RemoteCoreFeature::Post(CQVAgent* agent, int32_t code) {
  return PostToAgent(agent, static_cast<uint32_t>(code), reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

// --- Queries ----------------------------------------------------------------

int CQVDS_RemoteCoreFeature::ReadQuery(void* buffer, CQVAgent* caller) {
  auto& q = *static_cast<SQVRemoteQuery*>(buffer);
  switch (q.sub) {
    case kQVRemoteQuerySetsOfType:
      return QuerySetIds(q, false);
    case kQVRemoteQueryDisplaySets:
      return QuerySetIds(q, true);
    case kQVRemoteQueryAgentsOfCore:
      return QueryAgentIds(q);
    case kQVRemoteQueryAgentDesc:
      return QueryAgentDesc(q);
    case kQVRemoteQueryAgentLocalId:
      return QueryLocalId(q, false);
    case kQVRemoteQueryObserver:
      return QueryObserver(q, false, caller);
    case kQVRemoteQueryPing:
      return QueryPing(caller);
    case kQVRemoteQuerySetDescs:
      return QuerySetDescs(q);
    case kQVRemoteQuerySetDesc:
      return QuerySetDesc(q);
    case kQVRemoteQuerySetMode:
      return QuerySetMode(q, false);
    default:
      return 0;
  }
}

int CQVDS_RemoteCoreFeature::WriteQuery(void* buffer, CQVAgent* caller) {
  auto& q = *static_cast<SQVRemoteQuery*>(buffer);
  switch (q.sub) {
    case kQVRemoteQueryAgentLocalId:
      return QueryLocalId(q, true);
    case kQVRemoteQueryObserver:
      return QueryObserver(q, true, caller);
    case kQVRemoteQuerySetMode:
      return QuerySetMode(q, true);
    default:
      return 0;
  }
}

int CQVDS_RemoteCoreFeature::QuerySetIds(SQVRemoteQuery& q, bool displays) {
  if (!displays && !IsSetType(q.setType)) return 0;
  std::vector<int32_t> ids;
  for (const SQVRemoteSet& s : remoteSets) {
    const bool match = displays
                           ? s.desc.type >= kQVRemoteDisplaySetFirst && s.desc.type <= kQVRemoteDisplaySetLast
                           : s.desc.type == q.setType;
    if (match) ids.push_back(s.desc.localId);
  }
  PutIds(q, ids);
  return 1;
}

int CQVDS_RemoteCoreFeature::QueryAgentIds(SQVRemoteQuery& q) {
  std::vector<int32_t> ids;
  for (const SQVRemoteAgent& a : remoteAgents) {
    if (a.core == q.id) ids.push_back(a.remoteId);
  }
  PutIds(q, ids);
  return 1;
}

int CQVDS_RemoteCoreFeature::QueryAgentDesc(SQVRemoteQuery& q) {
  if (q.buffer == nullptr || q.bufferSize < kQVRemoteAgentDescBufferMin) return 0;
  SQVRemoteAgentDesc d;
  const SQVRemoteAgent* a = FindAgent(q.agentId);
  if (a == nullptr) {
    d.type = kQVRemoteAgentTypes;
    d.remoteId = -1;
    d.localId = -1;
  } else {
    d.type = a->type;
    d.remoteId = a->remoteId;
    d.core = a->core;
    d.localId = a->localId;
    d.pending = a->pending;
    d.slots = static_cast<int32_t>(a->steps.size());
  }
  std::memcpy(q.buffer, &d, sizeof d);
  return a == nullptr ? 0 : 1;
}

int CQVDS_RemoteCoreFeature::QueryLocalId(SQVRemoteQuery& q, bool write) {
  if (q.buffer == nullptr || q.bufferSize < static_cast<int32_t>(sizeof(int32_t))) return 0;
  SQVRemoteAgent* a = FindAgent(q.agentId);
  if (a == nullptr) return 0;
  int32_t* slot = static_cast<int32_t*>(q.buffer);
  if (!write) {
    *slot = a->localId;
    return 1;
  }
  // Only an unset id is given, or a set one taken back.
  if (a->localId >= 0 && *slot >= 0) return 0;
  a->localId = *slot;
  TellAgent(*a, kQVRemoteAgentChanged, a->pending);
  return 1;
}

int CQVDS_RemoteCoreFeature::QueryObserver(SQVRemoteQuery& q, bool write, CQVAgent* caller) {
  if (q.buffer == nullptr) return 0;
  auto* slot = static_cast<SQVRemoteObserver**>(q.buffer);
  if (!write) {
    SQVRemoteObserver* o = FindObserver(caller);
    *slot = o;
    // Read: the next news rings again.
    if (o != nullptr) o->told = 0;
    return 1;
  }
  SQVRemoteObserver* node = *slot;
  if (node == nullptr) {
    std::erase_if(observers, [caller](const auto& o) { return o->agent == caller; });
    return 1;
  }
  if (node->agent == nullptr || node->fInterest == 0) return 0;
  std::unique_ptr<SQVRemoteObserver> taken(node);
  *slot = nullptr;
  CQVAgent* agent = taken->agent;
  std::erase_if(observers, [agent](const auto& o) { return o->agent == agent; });
  taken->agentId = agent->id;
  taken->told = 0;
  taken->hold = CQVEntityRef<CQVEntity>(agent);
  observers.push_back(std::move(taken));
  return 1;
}

int CQVDS_RemoteCoreFeature::QueryPing(CQVAgent* caller) {
  for (auto& o : observers) {
    if (o->agent != caller) Post(o->agent, kQVAgentReqRemoteCoreRecheck);
  }
  return 1;
}

int CQVDS_RemoteCoreFeature::QuerySetDescs(SQVRemoteQuery& q) {
  if (!IsSetType(q.setType)) return 0;
  const size_t fit = q.buffer == nullptr || q.bufferSize <= 0
                         ? 0
                         : static_cast<size_t>(q.bufferSize) / sizeof(SQVRemoteSetDesc);
  size_t put = 0;
  int32_t count = 0;
  for (const SQVRemoteSet& s : remoteSets) {
    if (s.desc.type != q.setType) continue;
    ++count;
    if (put < fit) {
      std::memcpy(static_cast<uint8_t*>(q.buffer) + put * sizeof(SQVRemoteSetDesc), &s.desc, sizeof s.desc);
      ++put;
    }
  }
  q.count = count;
  return 1;
}

int CQVDS_RemoteCoreFeature::QuerySetDesc(SQVRemoteQuery& q) {
  if (q.buffer == nullptr || q.bufferSize < static_cast<int32_t>(sizeof(SQVRemoteSetDesc)) || q.id < 0)
    return 0;
  const SQVRemoteSet* s = FindSet(q.id, 0);
  if (s == nullptr) return 0;
  std::memcpy(q.buffer, &s->desc, sizeof s->desc);
  return 1;
}

int CQVDS_RemoteCoreFeature::QuerySetMode(SQVRemoteQuery& q, bool write) {
  if (q.buffer == nullptr || q.bufferSize < static_cast<int32_t>(sizeof(int32_t)) || q.id < 0) return 0;
  SQVRemoteSet* s = FindSet(q.id, 0);
  if (s == nullptr) return 0;
  int32_t* slot = static_cast<int32_t*>(q.buffer);
  if (!write) {
    *slot = s->desc.mode;
    return 1;
  }
  if (*slot < 0 || *slot > 3) return 0;
  s->desc.mode = *slot;
  return 1;
}

int CQVDS_RemoteCoreFeature::ReadAlias(void* buffer, CQVAgent*) {
  auto* pair = static_cast<int32_t*>(buffer);
  int32_t out = pair[1];
  for (const SQVRemoteIdPair& p : aliasMap) {
    if (p.second == pair[1]) {
      out = p.first;
      break;
    }
  }
  pair[0] = out;
  return 1;
}

// --- Close ------------------------------------------------------------------

void CQVDS_RemoteCoreFeature::ReleaseItems() {
  remoteSets.clear();
  remoteAgents.clear();
  // The observers' holds on their agents go with the nodes.
  observers.clear();
  idMap.Release();
  aliasMap.Release();
}

int CQVDS_RemoteCoreFeature::OnCloseItems(uint32_t) {
  ReleaseItems();
  return 1;
}

int CQVDS_RemoteCoreFeature::OnDestroyItems() {
  ReleaseItems();
  return 1;
}

// ---------------------------------------------------------------------------
// The script host

namespace {

// The record whose address the buffer holds, copied in; a null address
// empties the field.
template <typename T>
void CopyFromAddress(T& field, void* buffer) {
  const T* from = buffer != nullptr ? *static_cast<const T* const*>(buffer) : nullptr;
  field = from != nullptr ? *from : T{};
}

}  // namespace

CQVDS_ScriptHostBase::CQVDS_ScriptHostBase() : CQVItemDataSet(kQVDSTypeScriptHostBase, Table()) {}

const SQVDataSetItemTable& CQVDS_ScriptHostBase::Table() {
  using C = CQVDS_ScriptHostBase;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::hostState>(kQVReqScriptHostState, kQVItemRead),
      QVItemWriter<&C::WriteState>(kQVReqScriptHostState).OwnerWrite(),
      QVItemAddress<&C::hostState>(kQVReqScriptHostStatePtr),
      QVItemWriter<&C::WriteStateAt>(kQVReqScriptHostStatePtr).OwnerWrite(),
      QVItemValue<&C::hostTask>(kQVReqScriptTask, kQVItemReadWrite).OwnerWrite(),
      QVItemAddress<&C::hostTask>(kQVReqScriptTaskPtr),
      QVItemWriter<&C::WriteTaskAt>(kQVReqScriptTaskPtr).OwnerWrite(),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_ScriptHostBase::WriteState(void* buffer, CQVAgent*) {
  hostState = buffer != nullptr ? *static_cast<const SQVScriptHostState*>(buffer) : SQVScriptHostState{};
  hostState.bShown = 0;
  return 1;
}

int CQVDS_ScriptHostBase::WriteStateAt(void* buffer, CQVAgent*) {
  CopyFromAddress(hostState, buffer);
  hostState.bShown = 0;
  return 1;
}

int CQVDS_ScriptHostBase::WriteTaskAt(void* buffer, CQVAgent*) {
  CopyFromAddress(hostTask, buffer);
  return 1;
}

int CQVDS_ScriptHostBase::OnDestroyItems() {
  hostState = SQVScriptHostState{};
  hostTask = SQVScriptTask{};
  return 1;
}
