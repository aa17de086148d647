#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVDataSet.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/sync/QVHold.h"
#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

// ---------------------------------------------------------------------------
// Entity lock scope

CQVEntityLockScope::CQVEntityLockScope(CQVEntity& entity) : entity_(entity), event_(entity.lock.Handle()) {
  if (!event_) return;
  if (entity_.lock.Lock(pk::kInfinite) != 1) return;
  taken_ = true;
  // A lock closed during the wait lets the waiter through without recording
  // the hold.
  held_ = entity_.lock.state.load(std::memory_order_acquire) == 2 && entity_.lock.Handle() == event_;
}

CQVEntityLockScope::~CQVEntityLockScope() { Release(); }

void CQVEntityLockScope::Release() {
  if (!taken_) return;
  taken_ = false;
  const bool live = held_;
  held_ = false;
  if (!live || entity_.lock.Handle() != event_ || entity_.lock.Unlock() != 1) {
    // The lock was dropped meanwhile: the next waiter on the old event
    // must not be left blocked.
    event_->Set();
  }
}

// ---------------------------------------------------------------------------
// Life cycle

CQVDataSet::CQVDataSet(int32_t typeCodeValue) : CQVEntity(kClassDataSet, -1, typeCodeValue) {}

CQVDataSet::~CQVDataSet() = default;

int CQVDataSet::ReadRequest(uint32_t, void*, CQVAgent*) { return -1; }
int CQVDataSet::WriteRequest(uint32_t, void*, CQVAgent*) { return -1; }

int CQVDataSet::Create(CQVParam* param) {
  const int r = CQVEntity::Create(param);
  if (r != 1) return r;
  auto* p = dynamic_cast<CQVDataSetCreateParam*>(param);
  if (param->kind != CQVParam::kDataSet || p == nullptr) {
    param->error = kQVErrWrongParamContainer;
  } else if (p->Check() != 1) {
    param->error = kQVErrParamMismatch;
  } else if (dataLock.Create(gate.Handle()) != 1) {
    param->error = kQVErrCreateSignalInterface;
  } else {
    owner = p->pOwner;
    ownerOnlyWrite = p->bOwnerOnly;
    const int h = CallOnCreate(param);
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
    if (error != nullptr) *error = kQVErrEntityWrongState;
    return 0;
  }
  CQVEntity::Open(error);
  exclusiveHolder.store(nullptr, std::memory_order_release);
  int h;
  try {
    h = OnOpen(error);
  } catch (...) {
    if (error != nullptr) *error = kQVErrUndefined;
    return -1;
  }
  if (h != 1) return -1;
  // Frees the exclusive hold that Close kept, and the hand-over holds of
  // subscriptions that Close detached before they could give them back.
  while (dataLock.State() == 2 && dataLock.Unlock() == 1) {
  }
  lifeState.store(2, std::memory_order_release);
  return 1;
}

int CQVDataSet::Close(uint32_t timeoutMs) {
  int r = 1;
  if (LifeState() == 2) {
    lifeState.store(1, std::memory_order_release);
    CQVHold hold(dataLock, 1, timeoutMs);
    r = hold.Held() ? 1 : -1;
    // Kept until the next Open, which gives it back: a closed data set
    // cannot change.
    static_cast<void>(hold.release());
  }
  int h;
  try {
    h = OnClose(timeoutMs);
  } catch (...) {
    h = -1;
  }
  r = std::min(r, h);
  {
    CQVEntityLockScope hold(*this);
    if (hold.Held()) {
      for (CQVIO_Subscribe* s : subscriptions) {
        if (s == nullptr) continue;
        if (s->LifeState() != 2) {
          s->activation.store(0, std::memory_order_release);
        } else {
          CQVAgent* subscriber = nullptr;
          int32_t subscriptionId = -1;
          uint32_t t = pk::kInfinite;
          if (const CQVEventHold subscriptionHold(s->lock, pk::kInfinite); subscriptionHold.Held()) {
            s->lifeState.store(1, std::memory_order_release);
            s->activation.store(0, std::memory_order_release);
            subscriber = s->pAgent;
            subscriptionId = s->id;
            t = s->defaultTimeout;
          }
          if (subscriber != nullptr) {
            subscriber->PostRequest(kQVAgentReqDataSetClosed, t, nullptr,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(subscriptionId)));
          }
        }
        s->TakeChangeStamp();
      }
      pacedCount = 0;
      subscriptions.Clear();
    }
  }
  CQVEntity::Close(timeoutMs);
  exclusiveHolder.store(nullptr, std::memory_order_release);
  return r;
}

int CQVDataSet::Destroy() {
  // Every wait for the content lock ends before the lock goes.
  SetGateEvent();
  lifeState.store(0, std::memory_order_release);
  int r = 1;
  try {
    r = OnDestroy() > 0 ? 1 : -1;
  } catch (...) {
    r = -1;
  }
  {
    // Notifications and subscriptions in progress finish with the array.
    CQVEntityLockScope hold(*this);
    subscriptions.Release();
    pacedCount = 0;
  }
  dataLock.Destroy();
  owner = nullptr;
  ownerOnlyWrite = 0;
  exclusiveHolder.store(nullptr, std::memory_order_release);
  return std::min(r, CQVEntity::Destroy());
}

// ---------------------------------------------------------------------------
// Requests

int CQVDataSet::Read(uint32_t code, void* buffer, CQVAgent* reader) {
  const int32_t life = LifeState();
  if (life == 0 || reader == nullptr || buffer == nullptr) return 0;
  if (life == 2) {
    if (dataLock.State() != 2) return 0;
    CQVAgent* const exclusive = exclusiveHolder.load(std::memory_order_acquire);
    if (exclusive != nullptr && exclusive != reader) return 0;
  }
  try {
    return ReadRequest(code, buffer, reader);
  } catch (...) {
    return -1;
  }
}

int CQVDataSet::Write(uint32_t code, void* buffer, CQVAgent* writer) {
  const int32_t life = LifeState();
  if (life == 0 || writer == nullptr) return 0;
  if (life == 2 && (dataLock.State() != 2 || exclusiveHolder.load(std::memory_order_acquire) != writer)) return 0;
  if (ownerOnlyWrite != 0 && writer != owner) return 0;
  try {
    return WriteRequest(code, buffer, writer);
  } catch (...) {
    return -1;
  }
}

int CQVDataSet::WriteFrame(void* buffer, CQVAgent* writer) {
  const int32_t life = LifeState();
  if (life == 0 || writer == nullptr) return 0;
  if (life == 2) {
    CQVAgent* const exclusive = exclusiveHolder.load(std::memory_order_acquire);
    if (exclusive != nullptr && exclusive != writer) return 0;
  }
  if (ownerOnlyWrite != 0 && writer != owner) return 0;
  try {
    return WriteRequest(kFrameWriteCode, buffer, writer);
  } catch (...) {
    return -1;
  }
}

// ---------------------------------------------------------------------------
// Lock and unlock

int CQVDataSet::Lock(CQVAgent* agent, int32_t exclusive, uint32_t timeoutMs) {
  if (LifeState() == 0 || agent == nullptr || (exclusive != 0 && ownerOnlyWrite != 0 && agent != owner)) {
    return -2;
  }
  CQVHold hold(dataLock, exclusive, timeoutMs);
  if (!hold.Held()) return hold.Result();
  if (LifeState() == 0) return -2;
  exclusiveHolder.store(exclusive != 0 ? agent : nullptr, std::memory_order_release);
  // The agent holds the data set now; CQVDataSet::Unlock gives it back.
  static_cast<void>(hold.release());
  return 1;
}

int CQVDataSet::Unlock(CQVAgent* holder, CQVIO_Subscribe* excepted, int32_t audience, int32_t, int32_t value) {
  CQVAgent* const exclusive = exclusiveHolder.load(std::memory_order_acquire);
  if (LifeState() == 0 || holder == nullptr || dataLock.State() != 2 || (exclusive != nullptr && exclusive != holder)) {
    return -2;
  }
  if (audience == 0) {
    // Nobody is told, so the subscription array is not needed. A notified
    // subscriber giving its hold back still waits for the notifier that told
    // it to finish: before that its hand-over hold does not exist yet, and
    // the release would end the notifier's own hold. Such releases wait
    // together, not one after another on the entity lock.
    std::shared_lock ordered(notifying_);
    CQVAgent* expected = exclusive;
    if (exclusive != nullptr && !exclusiveHolder.compare_exchange_strong(expected, nullptr)) return -2;
    return dataLock.Unlock();
  }
  const uint32_t tick = pk::GetTickCount();
  // The accepted notifications, each with references on its subscription and
  // subscriber: they are delivered once no lock is held any more, so a woken
  // subscriber never runs into a lock the notifier still holds.
  struct Told {
    CQVEntityRef<CQVIO_Subscribe> subscription;
    CQVEntityRef<CQVAgent> subscriber;
  };
  std::vector<Told> told;
  int r;
  {
    CQVEntityLockScope hold(*this);
    if (!hold.Held()) {
      exclusiveHolder.store(nullptr, std::memory_order_release);
      return dataLock.Unlock();
    }
    // Checked again under the entity lock: an exclusive hold taken meanwhile
    // by another agent is not this holder's to end.
    CQVAgent* const now = exclusiveHolder.load(std::memory_order_acquire);
    if (now != exclusive || dataLock.State() != 2) return -2;
    exclusiveHolder.store(nullptr, std::memory_order_release);
    int32_t kind;
    if (holder == owner) {
      kind = exclusive != nullptr ? kChangeOwnerExclusive : kChangeOwnerShared;
    } else {
      kind = exclusive != nullptr ? kChangeOtherExclusive : kChangeOtherShared;
    }
    std::unique_lock notifying(notifying_);
    told.reserve(subscriptions.count);
    for (CQVIO_Subscribe* s : subscriptions) {
      if (s == nullptr || s == excepted) continue;
      // One whose last reference is gone waits for this lock to leave the
      // array: it is told nothing. A subscriber on its way out is not told
      // either (the notification is taken back).
      CQVEntityRef<CQVIO_Subscribe> subscription = CQVEntityRef<CQVIO_Subscribe>::TryTake(s);
      if (!subscription || !s->AcceptNotification(kind, audience, tick, value)) continue;
      told.push_back({std::move(subscription), CQVEntityRef<CQVAgent>::TryTake(s->pAgent)});
    }
    // The hand-over holds exist before this hold ends: no writer can come
    // between the change and the subscribers' look at it.
    if (!told.empty() && dataLock.State() == 2) dataLock.AddPendingHolds(static_cast<int32_t>(told.size()));
    r = dataLock.Unlock();
  }
  // Each subscriber is woken once, by its request 55, outside every lock.
  for (Told& t : told) {
    if (!t.subscription->DeliverNotification(t.subscriber.Get())) dataLock.Unlock();
  }
  return r;
}

int CQVDataSet::UnlockChanged(CQVAgent* holder, CQVIO_Subscribe* excepted, int32_t changed, int32_t reserved,
                              int32_t value) {
  return Unlock(holder, excepted, changed != 0 ? 3 : 0, reserved, value);
}

// ---------------------------------------------------------------------------
// Subscriptions

int CQVDataSet::RemoveSubscriber(CQVAgent* agent) {
  if (LifeState() == 0) return 0;
  if (agent == nullptr) return -1;
  CQVEntityLockScope hold(*this);
  if (!hold.Held()) return -1;
  for (uint64_t i = 0; i < subscriptions.count;) {
    CQVIO_Subscribe* const s = subscriptions[i];
    bool remove = s == nullptr;
    if (!remove) {
      const int32_t st = s->LifeState();
      remove = (st == 1 || st == 2) && s->pAgent == agent;
    }
    if (!remove) {
      ++i;
      continue;
    }
    // The entity lock is held: the hold goes straight back to the lock.
    if (s != nullptr && s->TakeNotifiedHold()) dataLock.Unlock();
    subscriptions.RemoveAt(i);
  }
  return 1;
}

int CQVDataSet::HasActiveSubscriber() {
  if (LifeState() == 0) return 0;
  CQVEntityLockScope hold(*this);
  if (!hold.Held()) return 0;
  for (CQVIO_Subscribe* s : subscriptions) {
    if (s == nullptr) continue;
    const int32_t st = s->LifeState();
    CQVAgent* const a = s->pAgent;
    if ((st == 1 || st == 2) && a != nullptr && a->LifeState() == 2 &&
        (a->kind == CQVAgent::kKindScheduler || a->kind == CQVAgent::kKindProcess)) {
      return 1;
    }
  }
  return 0;
}

int CQVDataSet::CollectSubscriberAgents(CQVArrayT<CQVAgent*>* out) {
  if (LifeState() == 0) return 0;
  if (out == nullptr) return -1;
  CQVEntityLockScope hold(*this);
  if (!hold.Held()) return -1;
  for (CQVIO_Subscribe* s : subscriptions) {
    if (s == nullptr) continue;
    const int32_t st = s->LifeState();
    CQVAgent* const a = s->pAgent;
    if ((st == 1 || st == 2) && a != nullptr && a != owner && out->Append(a) != 1) return -1;
  }
  return 1;
}

int CQVDataSet::AttachSubscription(CQVIO_Subscribe* subscription, bool paced) {
  if (subscription == nullptr || LifeState() == 0) return 0;
  CQVEntityLockScope hold(*this);
  if (!hold.Held() || LifeState() == 0) return 0;
  for (CQVIO_Subscribe* s : subscriptions) {
    if (s == subscription) return 1;
  }
  if (subscriptions.Append(subscription) != 1) return 0;
  if (paced) ++pacedCount;
  return 1;
}

int CQVDataSet::DetachSubscription(CQVIO_Subscribe* subscription, bool paced) {
  if (subscription == nullptr) return 0;
  CQVEntityLockScope hold(*this);
  if (!hold.Held()) return 0;
  for (uint64_t i = 0; i < subscriptions.count; ++i) {
    if (subscriptions[i] == subscription) {
      subscriptions.RemoveAt(i);
      if (paced && pacedCount > 0) --pacedCount;
      return 1;
    }
  }
  return 0;
}
