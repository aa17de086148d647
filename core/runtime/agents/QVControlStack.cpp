#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/agents/QVControlStack.h"

#include <utility>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVAgentRegistrySeam.h"

namespace pk = platform::kernel;

namespace {

void* IdPointer(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

}  // namespace

bool SQVControlStack::Push(CQVAgent* agent, int32_t entryLinkValue) {
  SQVLinkEntry* e = waiting.Append();
  if (e == nullptr) return false;
  e->Clear();
  e->Init(agent, entryLinkValue);
  return true;
}

void SQVControlStack::Revoke(uint32_t timeoutMs) { QVPostControlRevoked(waiting, ownId, timeoutMs); }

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
    setError(12);  // "Area is not properly initialized."
    return -1;
  }
  if (owner == nullptr || owner->core == nullptr) {
    setError(5);  // "Reqired parameter missing."
    return -1;
  }
  auto giveUp = [&](int32_t code, int result) {
    controller.store(nullptr, std::memory_order_release);
    linkValue = 0;
    setError(code);
    return result;
  };
  if (waiting.count != 0) {
    const auto seam = QVGetAgentRegistrySeam();
    if (!seam) return giveUp(12, -1);
    // The registered agent of an entry; -1 when the registry lock failed.
    auto registered = [&](const SQVLinkEntry& e, CQVEntityRef<CQVAgent>* out) {
      if (e.agent == nullptr || e.kind != CQVAgent::kKindScheduler || e.agentId < 0) return 0;
      const int r = seam->FindById(e.agentId, timeoutMs, out);
      if (r == 1 && out->Get() != e.agent) return 0;
      return r;
    };
    for (uint64_t t = waiting.count; t-- > 0;) {
      CQVEntityRef<CQVAgent> chosen;
      const int r = registered(waiting[t], &chosen);
      if (r < 0) return giveUp(17, -1);  // "Area isn't available."
      if (r != 1) continue;
      if (chosen->typeCode == kQVTypeYieldingScheduler) {
        for (uint64_t j = t; j-- > 0;) {
          CQVEntityRef<CQVAgent> other;
          const int o = registered(waiting[j], &other);
          if (o < 0) return giveUp(17, -1);
          if (o == 1 && other->typeCode != kQVTypeYieldingScheduler) {
            // The passed-over entry keeps its place in the stack.
            std::swap(waiting[t], waiting[j]);
            chosen = std::move(other);
            break;
          }
        }
      }
      // The chosen entry and every entry above it leave the stack.
      waiting.count = t;
      controller.store(chosen.Get(), std::memory_order_release);
      linkValue = 2;
      if (chosen->PostRequest(kQVAgentReqControlGranted, timeoutMs, nullptr, IdPointer(ownId)) != 1) {
        return giveUp(59, -1);  // "signal could not be send to agent."
      }
      setError(0);
      return 1;
    }
  }
  waiting.Clear();
  return giveUp(81, 1);  // "Could not calculate due to empty list."
}

int SQVControlStack::HandleRequest(std::atomic<CQVAgent*>& controller, CQVAgent* sender,
                                   SQVHandOverRecord* record, uint32_t timeoutMs) {
  if (record == nullptr) return -1;
  if (state != 1) {
    record->error = kQVErrAreaNotInitialized;
    return -1;
  }
  CQVAgent* const current = controller.load(std::memory_order_acquire);
  if (current == nullptr) {
    if (record->taker == nullptr) {
      record->error = kQVErrParamMismatch;
      return -1;
    }
    controller.store(record->taker, std::memory_order_release);
    linkValue = record->linkValue;
    record->error = kQVErrNone;
    return 1;
  }
  if (sender != current) {
    record->error = kQVErrParamMismatch;
    return -1;
  }
  if (record->taker == current) {
    linkValue = record->linkValue;
    if ((linkValue & 2) == 0 && waiting.count != 0) {
      Revoke(timeoutMs);
      waiting.Clear();
    }
    record->error = kQVErrNone;
    return 1;
  }
  if (record->taker == nullptr) {
    return NextController(controller, &record->error, timeoutMs);
  }
  if ((linkValue & 1) == 0) {
    if ((linkValue & 2) != 0 && record->transfer != 0) {
      if (!Push(record->taker, record->linkValue)) {
        record->error = kQVErrCreateDynamicList;
        return -1;
      }
      record->error = kQVErrNone;
      return 0;
    }
    record->error = kQVErrRegisterEntity;
    return -1;
  }
  if ((record->linkValue & 2) == 0) {
    Revoke(timeoutMs);
    waiting.Clear();
    record->ownership = 0;
  }
  if (record->ownership != 0 && !Push(current, linkValue)) {
    record->error = kQVErrCreateDynamicList;
    return -1;
  }
  controller.store(record->taker, std::memory_order_release);
  linkValue = record->linkValue;
  record->error = kQVErrNone;
  return 1;
}

int SQVControlStack::RemoveAgent(std::atomic<CQVAgent*>& controller, CQVAgent* agent, uint32_t timeoutMs) {
  if (state != 1 || agent == nullptr) return 0;
  for (uint64_t i = waiting.count; i-- > 0;) {
    if (waiting[i].agent == agent && waiting.RemoveAt(i) != 1) waiting[i].Clear();
  }
  if (controller.load(std::memory_order_acquire) == agent) {
    return NextController(controller, nullptr, timeoutMs) == -1 ? -1 : 1;
  }
  return 1;
}
