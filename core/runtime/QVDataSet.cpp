#include "core/runtime/QVDataSet.h"

#include <algorithm>
#include <cstdint>

#include "core/runtime/QVAgent.h"
#include "core/runtime/QVInterOb.h"
#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

CQVDataSet::CQVDataSet(int32_t typeCodeValue) : CQVEntity(kClassDataSet, -1, typeCodeValue) {}

int CQVDataSet::OnRead(uint32_t, void*, CQVAgent*) { return -1; }
int CQVDataSet::OnWrite(uint32_t, void*, CQVAgent*) { return -1; }

int CQVDataSet::Create(CQVParam* param) {
  const int r = CQVEntity::Create(param);
  if (r != 1) return r;
  auto* p = dynamic_cast<CQVDataSetCreateParam*>(param);
  if (param->kind != CQVParam::kDataSet || p == nullptr) {
    param->error = 3;  // "Wrong parameter container due to this object/action."
  } else if (p->Check() != 1) {
    param->error = 13;  // "Parameter doesn't fit the action."
  } else if (dataLock.Create(gate.Handle()) != 1) {
    param->error = 25;  // "Could not create the signal interface."
  } else {
    owner = p->owner;
    ownerOnlyWrite = p->ownerOnlyWrite;
    int h;
    try {
      h = OnCreate(param);
    } catch (...) {
      param->error = 138;  // "Undefined error."
      h = -1;
    }
    if (h == 1) {
      lifeState.store(1, std::memory_order_release);
      return 1;
    }
  }
  Destroy();
  return -1;
}

int CQVDataSet::Open(int32_t* error) {
  if (LifeState() != 1) {
    if (error != nullptr) *error = 9;
    return 0;
  }
  CQVEntity::Open(error);
  exclusiveHolder.store(nullptr, std::memory_order_release);
  int h;
  try {
    h = OnOpen(error);
  } catch (...) {
    if (error != nullptr) *error = 138;
    return -1;
  }
  if (h != 1) return -1;
  // Frees the exclusive hold that Close kept, and any other hold.
  while (dataLock.State() == 2 && dataLock.Unlock() == 1) {
  }
  lifeState.store(2, std::memory_order_release);
  return 1;
}

int CQVDataSet::Close(uint32_t timeoutMs) {
  int r = 1;
  if (LifeState() == 2) {
    lifeState.store(1, std::memory_order_release);
    r = dataLock.Lock(1, timeoutMs) == 1 ? 1 : -1;
  }
  int h;
  try {
    h = OnClose(timeoutMs);
  } catch (...) {
    h = -1;
  }
  r = std::min(r, h);
  if (lock.Lock(pk::kInfinite) == 1) {
    for (CQVIO_Subscribe* s : subscriptions) {
      if (s == nullptr) continue;
      if (s->LifeState() != 2) {
        s->activation.store(0, std::memory_order_release);
      } else {
        CQVAgent* subscriber = nullptr;
        int32_t subscriptionId = -1;
        uint32_t t = pk::kInfinite;
        if (s->lock.Lock(pk::kInfinite) == 1) {
          s->lifeState.store(1, std::memory_order_release);
          s->activation.store(0, std::memory_order_release);
          subscriber = s->subscriber;
          subscriptionId = s->id;
          t = s->defaultTimeout;
          s->lock.Unlock();
        }
        if (subscriber != nullptr) {
          subscriber->PostRequest(59, t, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(subscriptionId)));
        }
      }
      s->TakeChangeStamp();
    }
    pacedCount = 0;
    subscriptions.Clear();
    lock.Unlock();
  }
  CQVEntity::Close(timeoutMs);
  exclusiveHolder.store(nullptr, std::memory_order_release);
  return r;
}

int CQVDataSet::Destroy() {
  lifeState.store(0, std::memory_order_release);
  int r = 1;
  try {
    r = OnDestroy() > 0 ? 1 : -1;
  } catch (...) {
    r = -1;
  }
  dataLock.Destroy();
  subscriptions.Release();
  owner = nullptr;
  ownerOnlyWrite = 0;
  exclusiveHolder.store(nullptr, std::memory_order_release);
  pacedCount = 0;
  return std::min(r, CQVEntity::Destroy());
}

int CQVDataSet::Lock(CQVAgent* agent, int exclusive, uint32_t timeoutMs) {
  if (LifeState() == 0 || agent == nullptr || (exclusive != 0 && ownerOnlyWrite != 0 && agent != owner)) {
    return -2;
  }
  const int r = dataLock.Lock(exclusive, timeoutMs);
  if (r != 1) return r;
  if (LifeState() == 0) {
    dataLock.Unlock();
    return -2;
  }
  exclusiveHolder.store(exclusive != 0 ? agent : nullptr, std::memory_order_release);
  return 1;
}

int CQVDataSet::Unlock(CQVAgent* holder, CQVIO_Subscribe* excepted, int32_t audience, int32_t, int32_t value) {
  CQVAgent* const exclusive = exclusiveHolder.load(std::memory_order_acquire);
  if (LifeState() == 0 || holder == nullptr || dataLock.State() != 2 || (exclusive != nullptr && exclusive != holder)) {
    return -2;
  }
  const uint32_t tick = pk::GetTickCount();
  if (lock.Lock(pk::kInfinite) != 1) {
    exclusiveHolder.store(nullptr, std::memory_order_release);
    return dataLock.Unlock();
  }
  exclusiveHolder.store(nullptr, std::memory_order_release);
  if (audience != 0) {
    int32_t kind;
    if (holder == owner) {
      kind = exclusive != nullptr ? 12 : 4;
    } else {
      kind = exclusive != nullptr ? 3 : 1;
    }
    int32_t accepted = 0;
    for (CQVIO_Subscribe* s : subscriptions) {
      if (s != nullptr && s != excepted) accepted += s->Notify(kind, audience, tick, value) == 1 ? 1 : 0;
    }
    if (accepted > 0 && dataLock.State() == 2) {
      dataLock.AddPendingHolds(accepted);
    }
  }
  const int r = dataLock.Unlock();
  lock.Unlock();
  return r;
}
