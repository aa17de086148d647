#include "core/runtime/agents/QVAgentLinkList.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <cstring>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVAgentRegistrySeam.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/agents/QVQuitAgent.h"
#include "core/runtime/sync/QVReplySlot.h"

int SQVLinkEntry::Init(CQVAgent* linked, int32_t value) {
  if (linked == nullptr) return 0;
  ownerFlag = 0;
  agentId = linked->id;
  typeCode = linked->typeCode;
  kind = linked->kind;
  agent = linked;
  std::memcpy(agentName, linked->name, sizeof(agentName));
  linkValue = value;
  reserved = nullptr;
  resourceIndex = -1;
  reserved2 = 0;
  return 1;
}

CQVEntityRef<CQVAgent> SQVAgentLinkList::ReachEntry(const SQVLinkEntry& entry, uint32_t timeoutMs) const {
  CQVEntityRef<CQVAgent> found;
  if (entry.agent == nullptr || entry.agentId < 0) return found;
  if (entry.kind == CQVAgent::kKindScheduler) {
    QVFindRegisteredAgent(entry.agentId, timeoutMs, &found);
  } else if (owner != nullptr && owner->core != nullptr) {
    if (SQVEntityRegistry* registry = QVEntityRegistry(owner->core)) {
      registry->FindById(&found, entry.agentId, nullptr, timeoutMs);
    }
  }
  // An id names one entity for the life of the core; a different object
  // under it means the linked agent is gone.
  if (found.Get() != entry.agent) found.Reset();
  return found;
}

bool SQVAgentLinkList::RegisterInput(CQVAgent* agent, uint32_t timeoutMs) {
  SQVEntityRegistry* registry = QVEntityRegistry(owner->core);
  if (registry == nullptr || registry->ready != 1) return false;
  // A cheap check before the agent is opened; Register checks the name again
  // under its exclusive lock, so two agents of one name can never both be
  // listed.
  int32_t e = 0;
  const int r = registry->FindByName(nullptr, agent->name, &e, timeoutMs);
  if (r == 1 || e != 21) return false;
  int32_t openError = 0;
  if (agent->Open(&openError) != 1) {
    agent->Terminate(timeoutMs);
    return false;
  }
  if (agent->StartThread() != 1) {
    if (agent->LifeState() == 2) QVQuitAgent(agent, timeoutMs, nullptr);
    return false;
  }
  if (registry->Register(agent, &e, timeoutMs) != 1) {
    QVQuitAgent(agent, timeoutMs, nullptr);
    return false;
  }
  return true;
}

int SQVAgentLinkList::Add(SQVLinkEntry** entry, CQVAgent* agent, int32_t linkValue, uint32_t timeoutMs,
                          int32_t* error) {
  if (entry != nullptr) *entry = nullptr;
  if (state != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return 0;
  }
  if (agent == nullptr || agent->LifeState() < 1 || owner == nullptr || owner->core == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  auto appendFor = [&](CQVArrayT<SQVLinkEntry>& arr) -> SQVLinkEntry* {
    SQVLinkEntry* e = arr.Append();
    if (e != nullptr) e->Clear();
    return e;
  };
  switch (agent->kind) {
    case CQVAgent::kKindScheduler: {
      for (SQVLinkEntry& e : schedulers) {
        if (e.agent == agent) {
          if (entry != nullptr) *entry = &e;
          QVSetError(error, kQVErrEntityName);
          return 1;
        }
      }
      SQVLinkEntry* e = appendFor(schedulers);
      if (e == nullptr) {
        QVSetError(error, kQVErrCreateDynamicList);
        return -1;
      }
      e->Init(agent, linkValue);
      if (entry != nullptr) *entry = e;
      QVSetError(error, kQVErrNone);
      return 1;
    }
    case CQVAgent::kKindProcess: {
      CQVAgent* const agentOwner = agent->GetOwner(timeoutMs);
      if (agentOwner == nullptr) {
        QVSetError(error, kQVErrParamMissing);
        return -1;
      }
      if (agentOwner == owner) {
        QVSetError(error, kQVErrEntityName);
        return -1;
      }
      QVSetError(error, kQVErrNone);
      return 1;
    }
    case CQVAgent::kKindInput: {
      for (SQVLinkEntry& e : inputs) {
        if (e.agent == agent) {
          e.ownerFlag = agent->GetOwner(timeoutMs) == owner ? 1 : 0;
          if (entry != nullptr) *entry = &e;
          QVSetError(error, kQVErrEntityName);
          return 1;
        }
      }
      if (appendFor(inputs) == nullptr) {
        QVSetError(error, kQVErrCreateDynamicList);
        return -1;
      }
      const uint64_t index = inputs.count - 1;
      if (agent->LifeState() != 2 && !RegisterInput(agent, timeoutMs)) {
        inputs.RemoveAt(index);
        QVSetError(error, kQVErrAgentRevoke);
        return -1;
      }
      SQVLinkEntry& e = inputs[index];
      e.Init(agent, linkValue);
      e.ownerFlag = agent->GetOwner(timeoutMs) == owner ? 1 : 0;
      if (entry != nullptr) *entry = &e;
      QVSetError(error, kQVErrNone);
      return 1;
    }
    default:
      QVSetError(error, kQVErrParamMismatch);
      return -1;
  }
}

int SQVAgentLinkList::ReleaseEntry(const SQVLinkEntry& entry, bool post52, uint32_t timeoutMs) {
  if (entry.ownerFlag == 0 && entry.releasedMark == 0) return 1;
  const CQVEntityRef<CQVAgent> agent = ReachEntry(entry, timeoutMs);
  if (!agent || agent->LifeState() != 2) return 1;
  SQVReplySlot slot(owner);
  if (!slot.event) return -1;
  if (post52 && entry.ownerFlag != 0) agent->PostRequest(kQVAgentReqStop, timeoutMs, nullptr, nullptr);
  // Waits for the answer: the agent drops every reference to this list's
  // owner (and hands control on when the owner controlled it).
  if (agent->PostRequest(kQVAgentReqRelease, timeoutMs, nullptr, &slot) != 1) return -1;
  return 1;
}

int64_t SQVAgentLinkList::FindInputIndex(int32_t agentId) const {
  for (uint64_t i = 0; i < inputs.count; ++i) {
    if (inputs[i].agentId == agentId) return static_cast<int64_t>(i);
  }
  return -1;
}

int SQVAgentLinkList::Release(int32_t agentId, int32_t post52, uint32_t timeoutMs) {
  if (state != 1) return 0;
  const int64_t i = FindInputIndex(agentId);
  if (i < 0) return 1;
  // A copy: the entry is removed below whatever the requests gave.
  const SQVLinkEntry e = inputs[static_cast<uint64_t>(i)];
  int r = ReleaseEntry(e, post52 != 0, timeoutMs);
  if (inputs.RemoveAt(static_cast<uint64_t>(i)) != 1) r = -1;
  return r;
}

int SQVAgentLinkList::ReleaseMatching(QVTypeFilter filter, QVTypeFilter post52Filter, uint32_t timeoutMs) {
  if (state != 1 || filter == nullptr) return 0;
  int r = 1;
  for (uint64_t i = 0; i < inputs.count;) {
    const SQVLinkEntry e = inputs[i];
    if (e.agent == nullptr || filter(e.typeCode) == 0) {
      ++i;
      continue;
    }
    const bool post52 = e.ownerFlag != 0 && post52Filter != nullptr && post52Filter(e.typeCode) != 0;
    if (ReleaseEntry(e, post52, timeoutMs) != 1) r = -1;
    if (inputs.RemoveAt(i) != 1) {
      // It must no longer name the agent.
      inputs[i].Clear();
      ++i;
      r = -1;
    }
  }
  return r;
}

int SQVAgentLinkList::FindEntry(SQVLinkEntry** entry, int32_t agentId) {
  if (entry != nullptr) *entry = nullptr;
  for (CQVArrayT<SQVLinkEntry>* arr : {&inputs, &schedulers}) {
    for (SQVLinkEntry& e : *arr) {
      if (e.agentId == agentId && e.agent != nullptr) {
        if (entry != nullptr) *entry = &e;
        return 1;
      }
    }
  }
  return 0;
}

int SQVAgentLinkList::CollectEntries(CQVArrayT<SQVLinkEntry>* out, int32_t mask, QVTypeFilter filter,
                                     int32_t ownedOnly) const {
  if (out == nullptr) return 0;
  out->Clear();
  const uint64_t total = inputs.count + schedulers.count;
  if (total == 0 || filter == nullptr || (mask & 3) == 0) return 0;
  if (out->capacity < total + 5 && out->SetCapacity(total + 5, false) != 1) return -1;
  int copied = 0;
  for (int bit = 0; bit < 2; ++bit) {
    if ((mask & (1 << bit)) == 0) continue;
    for (const SQVLinkEntry& e : bit == 0 ? inputs : schedulers) {
      if (filter(e.typeCode) == 0 || (ownedOnly != 0 && e.ownerFlag == 0)) continue;
      if (out->Append(&e) == nullptr) return -1;
      copied = 1;
    }
  }
  return copied;
}

int SQVAgentLinkList::AllDisplaysOwned() const {
  for (const CQVArrayT<SQVLinkEntry>* arr : {&inputs, &schedulers}) {
    for (const SQVLinkEntry& e : *arr) {
      if (e.ownerFlag == 0 && QVIsDisplayAgentType(e.typeCode)) return 0;
    }
  }
  return 1;
}

int SQVAgentLinkList::AllOwned() const {
  for (const CQVArrayT<SQVLinkEntry>* arr : {&inputs, &schedulers}) {
    for (const SQVLinkEntry& e : *arr) {
      if (e.ownerFlag == 0) return 0;
    }
  }
  return 1;
}
