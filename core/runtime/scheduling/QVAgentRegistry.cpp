#include "core/runtime/scheduling/QVAgentRegistry.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVAgentMsg.h"
#include "core/runtime/agents/QVQuitAgent.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"
#include "core/runtime/sync/QVHold.h"
#include "core/runtime/sync/QVReplySlot.h"
#include "platform/messages/MessageQueue.h"

namespace pk = platform::kernel;

// The registry's notices reach observing agents as requests and the front
// end as the wParam of its message: one set of numbers for both.
static_assert(static_cast<int32_t>(kQVAgentReqAgentChanged) == kQVAgentChanged &&
              static_cast<int32_t>(kQVAgentReqAgentUnregistered) == kQVAgentUnregistered &&
              static_cast<int32_t>(kQVAgentReqAgentUnregisteredEnded) == kQVAgentUnregisteredEnded &&
              static_cast<int32_t>(kQVAgentReqAgentEventAdded) == kQVAgentEventAdded);

namespace {

void* IdPointer(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

CQVAgent* AsAgent(CQVEntity* e) { return static_cast<CQVAgent*>(e); }

void PushFront(SQVEntityList& list, CQVEntity* e) {
  e->prev = nullptr;
  e->next = list.first;
  if (list.first != nullptr) {
    list.first->prev = e;
  } else {
    list.last = e;
  }
  list.first = e;
  ++list.count;
}

// The agent nearest the end of the list that is not "IDLE".
CQVEntity* LastButIdle(const SQVEntityList& list) {
  for (CQVEntity* e = list.last; e != nullptr; e = e->prev) {
    if (std::strncmp(e->name, kQVIdleName, kQVNameChars) != 0) return e;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

bool SQVObserverKey::Matches(const SQVObserverKey& other) const {
  if ((valid != 0) != (other.valid != 0)) return false;
  if (valid == 0) return true;
  if (matchMode != other.matchMode) return false;
  const bool ids = observerId == other.observerId;
  const bool names = std::strncmp(name, other.name, kQVNameChars) == 0;
  switch (matchMode) {
    case 0:
      return ids;
    case 2:
    case 4:
      return ids && names;
    default:
      return true;
  }
}

int SQVAgentNode::CollectObservers(CQVArrayT<SQVAgentObserver>* out, int32_t mask) const {
  mask &= 31;
  if (out == nullptr || observers.count == 0 || mask == 0) return 1;
  int result = 1;
  for (const SQVAgentObserver& o : observers) {
    const int32_t shared = o.mask & mask;
    if (shared == 0) continue;
    SQVAgentObserver* copy = out->Append(&o);
    if (copy == nullptr) {
      result = 0;
      continue;
    }
    copy->mask = shared;
  }
  return result;
}

CQVEntity* FindEntityByName(const SQVEntityList& list, const char* name) { return list.FindByName(name); }

// ---------------------------------------------------------------------------
// Set-up and teardown

int SQVAgentRegistry::Create(platform::messages::WindowId notificationWindow) {
  if (ready.load(std::memory_order_acquire) == 1) return 0;
  if (lock.Create() != 1) return 0;
  window.store(notificationWindow, std::memory_order_release);
  ready.store(1, std::memory_order_release);
  return 1;
}

void SQVAgentRegistry::SetWindow(platform::messages::WindowId notificationWindow) {
  window.store(notificationWindow, std::memory_order_release);
}

void SQVAgentRegistry::Destroy() {
  const bool wasReady = ready.exchange(0, std::memory_order_acq_rel) == 1;
  std::vector<CQVEntityRef<CQVAgent>> listed;
  {
    // A registry that was not ready is emptied without its lock.
    std::optional<CQVHold> hold;
    if (wasReady) hold.emplace(lock, 1, pk::kInfinite);
    while (CQVEntity* e = agents.first) {
      agents.Remove(e);
      listed.push_back(CQVEntityRef<CQVAgent>::Adopt(AsAgent(e)));
    }
    nodes.Clear();
  }
  // Outside the lock: destroying an agent reports its state changes here
  // (ignored now that the registry is not ready).
  for (CQVEntityRef<CQVAgent>& agent : listed) agent->Destroy();
  listed.clear();
  lock.Destroy();
}

SQVAgentNode* SQVAgentRegistry::FindNode(int32_t id) const {
  for (SQVAgentNode* n = nodes.first; n != nullptr; n = n->next) {
    if (n->id == id) return n;
  }
  return nullptr;
}

void SQVAgentRegistry::RemoveNode(int32_t id) {
  if (SQVAgentNode* n = FindNode(id)) nodes.Remove(n);
}

void SQVAgentRegistry::PostWindow(int32_t what, int32_t agentId) const {
  const platform::messages::WindowId w = window.load(std::memory_order_acquire);
  if (w != platform::messages::kNoWindow)
    platform::messages::PostMessage(w, kQVMsgAgentRegistry, what, agentId);
}

void SQVAgentRegistry::TellObservers(int32_t code, const CQVArrayT<SQVAgentObserver>& observers,
                                     uint32_t timeoutMs, int32_t* error) {
  for (const SQVAgentObserver& o : observers) {
    if (!o.Active()) continue;
    if (ready.load(std::memory_order_acquire) != 1) {
      QVSetError(error, kQVErrAreaNotInitialized);
      continue;
    }
    if (o.key.observerId < 0) {
      QVSetError(error, kQVErrParamMissing);
      continue;
    }
    const CQVHold hold(lock, 0, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      continue;
    }
    if (CQVEntity* e = agents.FindById(o.key.observerId)) {
      const int r =
          AsAgent(e)->PostRequest(static_cast<uint32_t>(code), timeoutMs, nullptr, IdPointer(o.observedId));
      if (r != 1 && r != -2) QVSetError(error, kQVErrSendSignal);
    } else {
      QVSetError(error, kQVErrObjectNotFound);
    }
  }
}

// ---------------------------------------------------------------------------
// Registration

int SQVAgentRegistry::Register(CQVAgent* agent, int32_t* error, int32_t flags, uint32_t timeoutMs) {
  if (ready.load(std::memory_order_acquire) != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (agent == nullptr || agent->LifeState() != 1) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  // Whether the name is taken or the first-only rule is broken; the lock is
  // held.
  auto refusal = [&]() -> int32_t {
    if ((flags & kQVRegisterFirstOnly) != 0 && agents.count != 0) return kQVErrRegisterEntity;
    if (FindEntityByName(agents, agent->name) != nullptr || agents.Contains(agent)) return 77;
    return 0;
  };
  int32_t code;
  {
    const CQVHold hold(lock, 0, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return hold.Result();
    }
    code = refusal();
  }
  if (code != 0) {
    QVSetError(error, code);
    return -2;
  }
  int32_t openError = 0;
  if (agent->Open(&openError) != 1) {
    agent->Terminate(timeoutMs);
    QVSetError(error, kQVErrRegisterEntity);
    return -2;
  }
  if (agent->StartThread() != 1) {
    if (agent->LifeState() == 2) agent->Terminate(timeoutMs);
    QVSetError(error, kQVErrAgentRevoke);
    return -2;
  }
  CQVHold hold(lock, 1, timeoutMs);
  if (!hold.Held()) {
    const int r = hold.Result();
    QVQuitAgent(agent, timeoutMs, nullptr);
    QVSetError(error, kQVErrAreaUnavailable);
    return r;
  }
  // Checked again under the exclusive hold: a registration of the same name
  // may have got in since the first look.
  code = refusal();
  if (code != 0) {
    hold.End();
    QVQuitAgent(agent, timeoutMs, nullptr);
    QVSetError(error, code);
    return -2;
  }
  agent->AddRef();
  if ((flags & kQVRegisterAtFront) != 0 && agents.count != 0) {
    PushFront(agents, agent);
  } else {
    agents.PushBack(agent);
  }
  if (agent->id >= 0) {
    if (auto* node = new (std::nothrow) SQVAgentNode()) {
      node->id = agent->id;
      node->typeCode = agent->typeCode;
      node->kind = agent->kind;
      node->lifeState = agent->LifeState();
      node->activation = agent->Activation();
      node->step = agent->step;
      node->errorValue = agent->resultValue.load(std::memory_order_acquire);
      nodes.PushBack(node);
    }
  }
  hold.End();
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVAgentRegistry::Unregister(CQVAgent* agent, int32_t* error, uint32_t timeoutMs) {
  if (ready.load(std::memory_order_acquire) != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (agent == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  CQVHold hold(lock, 1, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  if (!agents.Remove(agent)) {
    QVSetError(error, kQVErrAgentNotFound);
    return -2;
  }
  // The list's reference keeps the agent alive until it is stopped.
  const auto held = CQVEntityRef<CQVAgent>::Adopt(agent);
  const int32_t id = agent->id;
  CQVArrayT<SQVAgentObserver> observers;
  if (id >= 0) {
    if (SQVAgentNode* node = FindNode(id)) {
      node->CollectObservers(&observers, kQVObserveUnregistered);
      nodes.Remove(node);
    }
  }
  hold.End();
  QVQuitAgent(agent, timeoutMs, error);
  const int32_t what = agent->ended.load(std::memory_order_acquire) != 0 ? kQVAgentReqAgentUnregisteredEnded
                                                                         : kQVAgentReqAgentUnregistered;
  if (id >= 0) PostWindow(what, id);
  if (observers.count == 0) {
    QVSetError(error, kQVErrNothingToDo);
  } else {
    TellObservers(what, observers, timeoutMs, error);
  }
  return 1;
}

int SQVAgentRegistry::UnregisterAll(uint32_t timeoutMs) {
  if (ready.load(std::memory_order_acquire) != 1) return 0;
  bool any = false;
  for (;;) {
    if (ready.load(std::memory_order_acquire) != 1) break;
    CQVEntity* e;
    {
      const CQVHold hold(lock, 1, timeoutMs);
      if (!hold.Held()) return -1;
      if (agents.count == 0) break;
      any = true;
      e = LastButIdle(agents);
      if (e == nullptr) return 1;
      agents.Remove(e);
      RemoveNode(e->id);
    }
    const auto agent = CQVEntityRef<CQVAgent>::Adopt(AsAgent(e));
    // A quit request, a wait for the thread, Terminate when it does not end; a
    // thread that still runs is abandoned (exit code 76), never killed.
    QVQuitAgent(agent.Get(), timeoutMs, nullptr);
    agent->Destroy();
  }
  return any ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Look-ups

int SQVAgentRegistry::FindById(CQVEntityRef<CQVAgent>* out, int32_t id, int32_t* error, uint32_t timeoutMs) {
  if (out != nullptr) out->Reset();
  if (ready.load(std::memory_order_acquire) != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (id < 0) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  CQVEntity* found;
  {
    const CQVHold hold(lock, 0, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return hold.Result();
    }
    found = agents.FindById(id);
    if (found != nullptr && out != nullptr) *out = CQVEntityRef<CQVAgent>(AsAgent(found));
  }
  if (found == nullptr) {
    QVSetError(error, kQVErrAgentNotFound);
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVAgentRegistry::ListIdsByType(CQVArrayT<int32_t>* ids, int32_t typeCode, int32_t* error,
                                    uint32_t timeoutMs) {
  if (ready.load(std::memory_order_acquire) != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (ids == nullptr || !QVIsSchedulerAgentType(typeCode)) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  ids->Clear();
  int32_t code = 0;
  {
    const CQVHold hold(lock, 0, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return hold.Result();
    }
    for (CQVEntity* e = agents.first; e != nullptr; e = e->next) {
      if (e->typeCode != typeCode) continue;
      int32_t* slot = ids->Append();
      if (slot == nullptr) {
        code = 43;  // "Could not create dynamic list."
        break;
      }
      *slot = e->id;
    }
  }
  if (code == 0 && ids->count == 0) code = 22;
  QVSetError(error, code);
  return code == 0 ? 1 : -2;
}

int SQVAgentRegistry::FindByType(CQVEntityRef<CQVAgent>* out, int32_t typeCode, uint32_t timeoutMs) {
  if (out != nullptr) out->Reset();
  if (ready.load(std::memory_order_acquire) != 1 || !QVIsSchedulerAgentType(typeCode)) return -2;
  const CQVHold hold(lock, 0, timeoutMs);
  if (!hold.Held()) return -2;
  CQVEntity* found = nullptr;
  for (CQVEntity* e = agents.first; e != nullptr && found == nullptr; e = e->next) {
    if (e->typeCode == typeCode) found = e;
  }
  if (found != nullptr && out != nullptr) *out = CQVEntityRef<CQVAgent>(AsAgent(found));
  return found != nullptr ? 1 : -2;
}

int SQVAgentRegistry::GetAgentInfo(char* name, int32_t id, int32_t* error, uint32_t timeoutMs) {
  if (name != nullptr) std::memset(name, 0, kQVNameChars);
  if (ready.load(std::memory_order_acquire) != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (id < 0 || name == nullptr) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  // The agents are taken with references and searched without the registry
  // lock: a child set's lock is never awaited under it.
  std::vector<CQVEntityRef<CQVAgent>> listed;
  {
    const CQVHold hold(lock, 0, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return hold.Result();
    }
    for (CQVEntity* e = agents.first; e != nullptr; e = e->next) listed.emplace_back(AsAgent(e));
  }
  for (const CQVEntityRef<CQVAgent>& agent : listed) {
    CQVEntityRef<CQVAgent> match;
    if (agent->id == id) {
      match = agent;
    } else if (agent->LifeState() >= 2) {
      if (auto* scheduler = dynamic_cast<CQVSchedulerAgent*>(agent.Get())) {
        scheduler->childSet.FindChildById(&match, id);
      }
    }
    if (match) {
      std::memcpy(name, match->name, kQVNameChars);
      name[kQVNameChars - 1] = '\0';
      QVSetError(error, kQVErrNone);
      return 1;
    }
  }
  QVSetError(error, kQVErrAgentNotFound);
  return -2;
}

// ---------------------------------------------------------------------------
// Nodes

int SQVAgentRegistry::ReportStep(int32_t step, int32_t errorValue, int32_t agentId, uint32_t timeoutMs) {
  if (agentId < 0 || ready.load(std::memory_order_acquire) != 1) return -2;
  CQVArrayT<SQVAgentObserver> observers;
  {
    const CQVHold hold(lock, 1, timeoutMs);
    if (!hold.Held()) return -2;
    SQVAgentNode* node = FindNode(agentId);
    if (node == nullptr) return -2;
    node->step = step;
    node->errorValue = errorValue;
    node->CollectObservers(&observers, kQVObserveStep);
  }
  PostWindow(kQVAgentReqAgentChanged, agentId);
  TellObservers(kQVAgentReqAgentChanged, observers, timeoutMs, nullptr);
  return 1;
}

int SQVAgentRegistry::SetEventEntry(int32_t add, int32_t agentId, int32_t kind, int32_t eventId,
                                    int32_t value, uint32_t timeoutMs) {
  if (kind >= 50 || kind < 0 || eventId < 0 || agentId < 0 || ready.load(std::memory_order_acquire) != 1) {
    return -2;
  }
  CQVArrayT<SQVAgentObserver> observers;
  {
    const CQVHold hold(lock, 1, timeoutMs);
    if (!hold.Held()) return -2;
    SQVAgentNode* node = FindNode(agentId);
    if (node == nullptr) return -2;
    uint64_t index = node->events.count;
    for (uint64_t i = 0; i < node->events.count; ++i) {
      const SQVAgentEvent& e = node->events[i];
      if (e.kind == kind && e.eventId == eventId && e.agentId == agentId) {
        index = i;
        break;
      }
    }
    if (add == 0) return index < node->events.count && node->events.RemoveAt(index) == 1 ? 1 : -2;
    SQVAgentEvent* entry = index < node->events.count ? &node->events[index] : node->events.Append();
    if (entry == nullptr) return -2;
    entry->kind = kind;
    entry->eventId = eventId;
    entry->agentId = agentId;
    entry->value = value;
    node->CollectObservers(&observers, kQVObserveEvent);
  }
  PostWindow(kQVAgentReqAgentEventAdded, agentId);
  TellObservers(kQVAgentReqAgentEventAdded, observers, timeoutMs, nullptr);
  return 1;
}

int SQVAgentRegistry::SetObserver(int32_t observedId, const SQVObserverKey& key, int32_t mask,
                                  uint32_t timeoutMs) {
  if (observedId < 0 || ready.load(std::memory_order_acquire) != 1) return -2;
  const CQVHold hold(lock, 1, timeoutMs);
  if (!hold.Held()) return hold.Result();
  int result = -2;
  if (SQVAgentNode* node = FindNode(observedId)) {
    SQVAgentObserver* found = nullptr;
    for (SQVAgentObserver& o : node->observers) {
      if (o.key.Matches(key)) {
        found = &o;
        break;
      }
    }
    if (found == nullptr) {
      SQVAgentObserver fresh;
      fresh.observedId = observedId;
      fresh.key = key;
      found = node->observers.Append(&fresh);
    }
    if (found != nullptr) {
      found->mask = mask;
      result = 1;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Posting

int SQVAgentRegistry::PostToAgentByName(const char* name, uint32_t code, uint32_t timeoutMs, void* pointer) {
  if (ready.load(std::memory_order_acquire) != 1 || name == nullptr) return -2;
  if (QVIsSyncRequest(code) && pointer == nullptr) return -2;
  CQVHold hold(lock, 0, timeoutMs);
  if (!hold.Held()) return -2;
  CQVEntity* found = FindEntityByName(agents, name);
  if (found == nullptr) return -2;
  return QVPostFoundAgent(hold, AsAgent(found), code, timeoutMs, pointer) == 1 ? 1 : -2;
}

int SQVAgentRegistry::PostToAgent(CQVAgent* agent, uint32_t code, uint32_t timeoutMs, void* pointer) {
  if (ready.load(std::memory_order_acquire) != 1 || agent == nullptr) return -2;
  if (QVIsSyncRequest(code) && pointer == nullptr) return -2;
  return QVPostToListedAgent(lock, agents, agent, code, timeoutMs, pointer);
}

int SQVAgentRegistry::PostToAgentById(int32_t id, uint32_t code, uint32_t timeoutMs, int32_t* error,
                                      void* pointer) {
  if (ready.load(std::memory_order_acquire) != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (QVIsSyncRequest(code) && pointer == nullptr) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  int r;
  {
    CQVHold hold(lock, 0, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return -2;
    }
    CQVEntity* found = id >= 0 ? agents.FindById(id) : nullptr;
    if (found == nullptr) {
      QVSetError(error, kQVErrObjectNotFound);
      return -2;
    }
    r = QVPostFoundAgent(hold, AsAgent(found), code, timeoutMs, pointer);
  }
  if (r == 1) {
    QVSetError(error, kQVErrNone);
    return 1;
  }
  if (r != -2) QVSetError(error, kQVErrSendSignal);
  return -2;
}

template <typename Select>
int SQVAgentRegistry::SendToSelected(uint32_t code, void* pointer, uint32_t timeoutMs, Select select) {
  if (ready.load(std::memory_order_acquire) != 1) return -2;
  const bool sync = QVIsSyncRequest(code);
  if (sync && pointer == nullptr) return -2;
  CQVHold hold(lock, 0, timeoutMs);
  if (!hold.Held()) return hold.Result();
  if (!sync) {
    for (CQVEntity* e = agents.first; e != nullptr; e = e->next) {
      if (e->LifeState() > 1 && select(AsAgent(e)))
        AsAgent(e)->PostRequest(code, timeoutMs, nullptr, pointer);
    }
    return 1;
  }
  // Requests that wait for an answer go out after the lock is released, to
  // the agents collected (with references) under it.
  CQVArrayT<CQVAgent*> targets;
  if (targets.SetCapacity(static_cast<uint64_t>(agents.count) + 5, false) != 1) return -2;
  for (CQVEntity* e = agents.first; e != nullptr; e = e->next) {
    CQVAgent* a = AsAgent(e);
    if (a->LifeState() == 2 && a->Activation() > 0 && select(a) && targets.Append(a) == 1) a->AddRef();
  }
  hold.End();
  auto* slot = static_cast<SQVReplySlot*>(pointer);
  for (CQVAgent* a : targets) {
    a->PostRequest(code, timeoutMs, nullptr, pointer);
    // Ready for the next agent: event reset, result 0.
    slot->Reset();
    a->Release();
  }
  return 1;
}

int SQVAgentRegistry::Broadcast(uint32_t code, void* pointer, uint32_t timeoutMs, CQVAgent* except) {
  return SendToSelected(code, pointer, timeoutMs, [except](CQVAgent* a) { return a != except; });
}

int SQVAgentRegistry::PostToAgents(uint32_t code, const CQVArrayT<int32_t>& ids, void* pointer,
                                   uint32_t timeoutMs) {
  if (ids.count == 0) return 1;
  return SendToSelected(code, pointer, timeoutMs, [&ids](CQVAgent* a) {
    return std::find(ids.begin(), ids.end(), a->id) != ids.end();
  });
}

int SQVAgentRegistry::PostControlRevoked(const CQVArrayT<SQVLinkEntry>& entries, int32_t inputAgentId,
                                         uint32_t timeoutMs) {
  if (ready.load(std::memory_order_acquire) != 1) return -2;
  if (entries.count == 0) return 1;
  const CQVHold hold(lock, 0, timeoutMs);
  if (!hold.Held()) return hold.Result();
  for (const SQVLinkEntry& entry : entries) {
    if (entry.agent == nullptr || !agents.Contains(entry.agent) || entry.agent->LifeState() < 2) continue;
    // Queued under the receiver's guard with the time-out (skipped when the
    // guard is not obtained); not queued again behind an identical request.
    entry.agent->PostRequest(kQVAgentReqControlRevoked, timeoutMs, nullptr, IdPointer(inputAgentId));
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The runtime's seam

int SQVAgentRegistry::FindIdle(uint32_t timeoutMs, CQVEntityRef<CQVAgent>* out) {
  if (out != nullptr) out->Reset();
  if (ready.load(std::memory_order_acquire) != 1) return 0;
  const CQVHold hold(lock, 0, timeoutMs);
  if (!hold.Held()) return -1;
  CQVEntity* idle = FindEntityByName(agents, kQVIdleName);
  if (idle != nullptr && out != nullptr) *out = CQVEntityRef<CQVAgent>(AsAgent(idle));
  return idle != nullptr ? 1 : 0;
}

int SQVAgentRegistry::FindById(int32_t id, uint32_t timeoutMs, CQVEntityRef<CQVAgent>* out) {
  if (out != nullptr) out->Reset();
  if (ready.load(std::memory_order_acquire) != 1 || id < 0) return 0;
  const CQVHold hold(lock, 0, timeoutMs);
  if (!hold.Held()) return -1;
  CQVEntity* found = agents.FindById(id);
  if (found != nullptr && out != nullptr) *out = CQVEntityRef<CQVAgent>(AsAgent(found));
  return found != nullptr ? 1 : 0;
}

int SQVAgentRegistry::GetNodeState(int32_t id, uint32_t timeoutMs, SQVAgentNodeState* out) {
  if (ready.load(std::memory_order_acquire) != 1 || id < 0) return 0;
  const CQVHold hold(lock, 0, timeoutMs);
  if (!hold.Held()) return -1;
  const SQVAgentNode* node = FindNode(id);
  if (node == nullptr) return 0;
  if (out != nullptr) {
    out->typeCode = node->typeCode;
    out->activation = node->activation;
    out->step = node->step;
  }
  return 1;
}

void SQVAgentRegistry::StateChanged(CQVAgent* agent, int32_t what, int32_t value) {
  if (agent == nullptr || agent->id < 0 || ready.load(std::memory_order_acquire) != 1) return;
  const uint32_t timeoutMs = agent->defaultTimeout;
  CQVArrayT<SQVAgentObserver> observers;
  const int32_t id = agent->id;
  {
    const CQVHold hold(lock, 1, timeoutMs);
    if (!hold.Held()) return;
    SQVAgentNode* node = FindNode(id);
    if (node == nullptr) return;
    if (what == 1) {
      node->lifeState = value;
    } else {
      node->activation = value;
    }
    node->CollectObservers(&observers, what == 1 ? kQVObserveLifeState : kQVObserveActivation);
  }
  PostWindow(kQVAgentReqAgentChanged, id);
  TellObservers(kQVAgentReqAgentChanged, observers, timeoutMs, nullptr);
}

void SQVAgentRegistry::StepChanged(CQVAgent* agent, int32_t step, int32_t value) {
  if (agent == nullptr || agent->id < 0) return;
  ReportStep(step, value, agent->id, agent->defaultTimeout);
}
