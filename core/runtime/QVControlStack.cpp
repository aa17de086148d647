#include "core/runtime/QVControlStack.h"

#include <cstring>

#include "core/runtime/QVAgent.h"
#include "core/runtime/QVAgentRegistrySeam.h"

namespace pk = platform::kernel;

namespace {

void* IdPointer(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

}  // namespace

bool SQVControlStack::Push(CQVAgent* agent, int32_t entryLinkValue) {
  SQVLinkEntry* e = waiting.Append();
  if (e == nullptr) return false;
  e->Clear();
  e->agentId = agent->id;
  e->typeCode = agent->typeCode;
  e->kind = agent->kind;
  e->agent = agent;
  std::memcpy(e->agentName, agent->name, sizeof(e->agentName));
  e->linkValue = entryLinkValue;
  return true;
}

void SQVControlStack::Revoke(uint32_t timeoutMs) {
  for (const SQVLinkEntry& e : waiting) {
    CQVEntityRef<CQVAgent> agent;
    if (e.agentId >= 0 && QVFindRegisteredAgent(e.agentId, timeoutMs, &agent) == 1 && agent) {
      agent->PostRequest(6, timeoutMs, nullptr, IdPointer(ownId));
    }
  }
}

int SQVControlStack::RevokeAll(uint32_t timeoutMs) {
  if (state != 1) return -1;
  if (waiting.count == 0) return 0;
  Revoke(timeoutMs);
  return 1;
}

int SQVControlStack::Destroy() {
  if (state == 1 && waiting.count != 0) Revoke(pk::kInfinite);
  waiting.Release();
  state = 0;
  owner = nullptr;
  linkValue = 0;
  ownId = -1;
  return 1;
}

int SQVControlStack::NextController(std::atomic<CQVAgent*>& controller, int32_t* error, uint32_t timeoutMs) {
  auto setError = [&](int32_t code) {
    if (error != nullptr) *error = code;
  };
  if (state != 1) {
    setError(12);
    return -1;
  }
  while (waiting.count != 0) {
    const SQVLinkEntry top = waiting[waiting.count - 1];
    waiting.RemoveAt(waiting.count - 1);
    CQVEntityRef<CQVAgent> agent;
    if (top.agent == nullptr || top.kind != 1 || QVFindRegisteredAgent(top.agentId, timeoutMs, &agent) != 1) {
      continue;
    }
    controller.store(agent.Get(), std::memory_order_release);
    linkValue = 2;
    if (agent->PostRequest(5, timeoutMs, nullptr, IdPointer(ownId)) != 1) {
      controller.store(nullptr, std::memory_order_release);
      linkValue = 0;
      setError(59);  // "signal could not be send to agent."
      return -1;
    }
    setError(0);
    return 1;
  }
  controller.store(nullptr, std::memory_order_release);
  linkValue = 0;
  setError(81);  // "Could not calculate due to empty list."
  return 1;
}

int SQVControlStack::HandleRequest(std::atomic<CQVAgent*>& controller, CQVAgent* sender, SQVHandOverRecord* record,
                                   uint32_t timeoutMs) {
  if (record == nullptr) return -1;
  if (state != 1) {
    record->error = 12;
    return -1;
  }
  CQVAgent* const current = controller.load(std::memory_order_acquire);
  if (current == nullptr) {
    if (record->taker == nullptr) {
      record->error = 13;
      return -1;
    }
    controller.store(record->taker, std::memory_order_release);
    linkValue = record->linkValue;
    record->error = 0;
    return 1;
  }
  if (sender != current) {
    record->error = 13;  // "Parameter doesn't fit the action."
    return -1;
  }
  if (record->taker == current) {
    linkValue = record->linkValue;
    if ((linkValue & 2) == 0 && waiting.count != 0) {
      Revoke(timeoutMs);
      waiting.Clear();
    }
    record->error = 0;
    return 1;
  }
  if (record->taker == nullptr) {
    return NextController(controller, &record->error, timeoutMs);
  }
  if ((linkValue & 1) == 0) {
    if ((linkValue & 2) != 0 && record->transfer != 0) {
      if (!Push(record->taker, record->linkValue)) {
        record->error = 43;
        return -1;
      }
      record->error = 0;
      return 0;
    }
    record->error = 49;
    return -1;
  }
  if ((record->linkValue & 2) == 0) {
    Revoke(timeoutMs);
    waiting.Clear();
    record->ownership = 0;
  }
  if (record->ownership != 0 && !Push(current, linkValue)) {
    record->error = 43;
    return -1;
  }
  controller.store(record->taker, std::memory_order_release);
  linkValue = record->linkValue;
  record->error = 0;
  return 1;
}

int SQVControlStack::RemoveAgent(std::atomic<CQVAgent*>& controller, CQVAgent* agent, uint32_t timeoutMs) {
  if (state != 1 || agent == nullptr) return 0;
  for (uint64_t i = waiting.count; i-- > 0;) {
    if (waiting[i].agent == agent && waiting.RemoveAt(i) != 1) waiting[i].Clear();
  }
  if (controller.load(std::memory_order_acquire) == agent) {
    return NextController(controller, nullptr, timeoutMs);
  }
  return 1;
}
