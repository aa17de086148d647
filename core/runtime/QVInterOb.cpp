#include "core/runtime/QVInterOb.h"

#include "core/runtime/QVAgent.h"
#include "core/runtime/QVCoreServices.h"
#include "core/runtime/QVDataSet.h"
#include "core/runtime/QVEntityRegistry.h"

namespace pk = platform::kernel;

CQVInterOb::CQVInterOb() : CQVEntity(kClassInterObject, -1, -1) {}

int CQVInterOb::Notify(int32_t changeKind, int32_t audienceBits, uint32_t tick, int32_t notifiedValue) {
  if (lock.Lock(pk::kInfinite) != 1) return 0;
  bool accepted = false;
  CQVAgent* target = nullptr;
  if (LifeState() == 2 && (changeKind & options.kindMask) != 0 && (audienceBits & subscriberClass) != 0 &&
      Activation() == 2 && tick >= static_cast<uint32_t>(options.threshold)) {
    modeAtNotification = deliveryMode;
    value = notifiedValue;
    activation.store(1, std::memory_order_release);
    holdMode = 1;
    pending = 1;
    accepted = true;
    target = subscriber;
  }
  if (target != nullptr) {
    target->PostRequest(55, defaultTimeout, nullptr, this);
  }
  lock.Unlock();
  return accepted ? 1 : 0;
}

CQVIO_Subscribe::CQVIO_Subscribe() = default;

bool CQVIO_Subscribe::TakeLock() { return lock.Lock(pk::kInfinite) == 1; }
void CQVIO_Subscribe::ReleaseLock() { lock.Unlock(); }

void CQVIO_Subscribe::ResetThresholdLocked() { options.threshold = (options.optionFlags & 1) != 0 ? -1 : 0; }

int CQVIO_Subscribe::Create(CQVParam* param) {
  const int r = CQVEntity::Create(param);
  if (r != 1) return r;
  auto* p = dynamic_cast<CQVInterObCreateParam*>(param);
  if (param->kind != CQVParam::kInterObject || p == nullptr) {
    param->error = 3;
    Destroy();
    return -1;
  }
  if (p->Check() != 1) {
    param->error = 13;
    Destroy();
    return -1;
  }
  subscriber = p->subscriber;
  dataSet = p->dataSet;
  const int32_t dsState = dataSet->LifeState();
  dataSetOwner = dsState == 1 || dsState == 2 ? dataSet->owner : nullptr;
  options = p->options;
  deliveryMode = p->deliveryMode;
  subscriberClass = subscriber == nullptr ? 0 : (subscriber->typeCode == 9 ? 2 : 1);
  lifeState.store(1, std::memory_order_release);
  return 1;
}

int CQVIO_Subscribe::Open(int32_t* error) {
  if (LifeState() != 1) {
    if (error != nullptr) *error = 9;
    return 0;
  }
  CQVEntity::Open(error);
  if (subscriber == nullptr || subscriber->LifeState() == 0) {
    if (error != nullptr) *error = 10;
    return -1;
  }
  modeAtNotification = 0;
  ResetThresholdLocked();
  SQVEntityRegistry* registry = QVDataSetRegistry(core);
  if (registry == nullptr || registry->ready != 1) {
    if (error != nullptr) *error = 12;
    return -1;
  }
  if (registry->lock.Lock(0, pk::kInfinite) != 1) {
    if (error != nullptr) *error = 17;
    return -1;
  }
  bool appended = false;
  if (registry->list.Contains(dataSet) && dataSet->LifeState() != 0 && dataSet->lock.Lock(pk::kInfinite) == 1) {
    appended = dataSet->subscriptions.Append(this) == 1;
    if (appended && (options.optionFlags & 1) != 0) ++dataSet->pacedCount;
    dataSet->lock.Unlock();
  }
  registry->lock.Unlock();
  if (!appended) {
    if (error != nullptr) *error = 58;  // "Error apppeared on data abonement interface."
    return -1;
  }
  if (error != nullptr) *error = 0;
  holdMode = 0;
  activation.store(1, std::memory_order_release);
  lifeState.store(2, std::memory_order_release);
  return 1;
}

int CQVIO_Subscribe::Close(uint32_t) {
  int32_t hadHold = 0;
  Disarm(&hadHold);
  SQVEntityRegistry* registry = dataSet != nullptr ? QVDataSetRegistry(core) : nullptr;
  if (registry != nullptr && registry->ready == 1 && registry->lock.Lock(0, pk::kInfinite) == 1) {
    if (registry->list.Contains(dataSet) && dataSet->LifeState() != 0 && holdMode == 0 &&
        dataSet->lock.Lock(pk::kInfinite) == 1) {
      auto& subs = dataSet->subscriptions;
      for (uint64_t i = 0; i < subs.count; ++i) {
        if (subs[i] == this) {
          subs.RemoveAt(i);
          if ((options.optionFlags & 1) != 0 && dataSet->pacedCount > 0) --dataSet->pacedCount;
          break;
        }
      }
      dataSet->lock.Unlock();
    }
    registry->lock.Unlock();
  }
  int32_t open = 2;
  lifeState.compare_exchange_strong(open, 1);
  activation.store(0, std::memory_order_release);
  holdMode = 0;
  TakeChangeStamp();
  keep = 0;
  deferred = 0;
  pendingOptionMask = 0;
  pendingOptionValues = 0;
  pendingDeliveryMode = 3;
  return 1;
}

int CQVIO_Subscribe::Destroy() {
  pendingDeliveryMode = 3;
  lifeState.store(0, std::memory_order_release);
  subscriber = nullptr;
  subscriberClass = 0;
  dataSetOwner = nullptr;
  dataSet = nullptr;
  options = SQVSubscribeOptions{};
  holdMode = deliveryMode = modeAtNotification = pending = value = audience = keep = deferred = 0;
  pendingOptionMask = pendingOptionValues = 0;
  return CQVEntity::Destroy();
}

int CQVIO_Subscribe::Arm() {
  if (LifeState() != 2 || dataSet == nullptr || dataSet->LifeState() != 2 || subscriber == nullptr ||
      subscriber->LifeState() != 2) {
    return 0;
  }
  if (!TakeLock()) return -1;
  if (Activation() != 2 && holdMode == 0) {
    modeAtNotification = 0;
    activation.store(2, std::memory_order_release);
    ResetThresholdLocked();
  }
  ReleaseLock();
  return 1;
}

int CQVIO_Subscribe::Disarm(int32_t* hadHold) {
  if (hadHold != nullptr) *hadHold = 0;
  if (!TakeLock()) return -1;
  const bool holding = Activation() == 1 && holdMode != 0;
  activation.store(1, std::memory_order_release);
  holdMode = 0;
  pending = 0;
  keep = 0;
  deferred = 0;
  const int32_t givenAudience = audience;
  CQVDataSet* const ds = dataSet;
  CQVAgent* const holder = subscriber;
  ReleaseLock();
  if (!holding) return 1;
  if (hadHold != nullptr) *hadHold = 1;
  return ds != nullptr && ds->Unlock(holder, this, givenAudience, 0, 0) == 1 ? 1 : -1;
}

int CQVIO_Subscribe::Unlock(int32_t reserved, int32_t notifiedValue) {
  if (!TakeLock()) return -2;
  if (Activation() != 1 || holdMode == 0) {
    ReleaseLock();
    return -2;
  }
  holdMode = 0;
  pending = 0;
  value = 0;
  activation.store(2, std::memory_order_release);
  const int32_t givenAudience = audience;
  CQVDataSet* const ds = dataSet;
  CQVAgent* const holder = subscriber;
  ReleaseLock();
  return ds != nullptr ? ds->Unlock(holder, this, givenAudience, reserved, notifiedValue) : -2;
}

int CQVIO_Subscribe::ApplyPendingOptions() {
  if (LifeState() == 0) return 0;
  if (!TakeLock()) return -1;
  if (pendingDeliveryMode >= 0 && pendingDeliveryMode <= 2) deliveryMode = pendingDeliveryMode;
  int32_t mask = pendingOptionMask;
  const bool resetThreshold = (mask & 2) != 0;
  mask &= ~2;
  if (mask != 0) options.optionFlags = (options.optionFlags & ~mask) | (pendingOptionValues & mask);
  if (resetThreshold) ResetThresholdLocked();
  pendingOptionMask = 0;
  pendingOptionValues = 0;
  pendingDeliveryMode = 3;
  ReleaseLock();
  return 1;
}

int CQVIO_Subscribe::Rearm(int32_t keepFlag) {
  if (!TakeLock()) return -1;
  const int32_t keptBefore = keep;
  const int32_t wasDeferred = deferred;
  deferred = 0;
  const int32_t wasPending = pending;
  ReleaseLock();
  ApplyPendingOptions();
  if (!TakeLock()) return -1;
  const int32_t mode = deliveryMode;
  keep = mode == 1 ? keepFlag : 0;
  CQVAgent* const target = subscriber;
  const uint32_t t = defaultTimeout;
  ReleaseLock();
  if (mode != 1 || wasPending == 0) return 1;
  if (keptBefore == 0) {
    return Unlock(0, 0) == 1 ? 1 : -1;
  }
  if (wasDeferred != 0 && target != nullptr) {
    return target->PostRequest(55, t, nullptr, this) == 1 ? 1 : -1;
  }
  return 1;
}

bool CQVIO_Subscribe::SetThreshold(uint32_t tick, int32_t force) {
  if (!TakeLock()) return false;
  bool set = false;
  if (force != 0) {
    options.threshold = static_cast<int32_t>(tick);
    set = true;
  } else if ((options.optionFlags & 1) != 0 && deliveryMode == 1) {
    if (options.threshold == -1) options.threshold = static_cast<int32_t>(tick);
    set = true;
  }
  ReleaseLock();
  return set;
}

int CQVIO_Subscribe::ResetThreshold() {
  if (!TakeLock()) return -1;
  ResetThresholdLocked();
  ReleaseLock();
  return 1;
}

bool CQVIO_Subscribe::IsLocked() {
  if (LifeState() == 0 || !TakeLock()) return false;
  const bool r = Activation() == 1 && holdMode != 0;
  ReleaseLock();
  return r;
}

bool CQVIO_Subscribe::IsPaced() {
  if (LifeState() == 0 || !TakeLock()) return false;
  const bool r = (options.optionFlags & 1) != 0;
  ReleaseLock();
  return r;
}

bool CQVIO_Subscribe::IsReady() {
  if (LifeState() == 0 || !TakeLock()) return false;
  const bool r = deliveryMode != 1 || pending != 0 || keep != 0;
  ReleaseLock();
  return r;
}

bool CQVIO_Subscribe::HoldsNotifiedLock() {
  if (LifeState() == 0 || !TakeLock()) return false;
  const bool r = Activation() == 1 && holdMode != 0 && pending != 0;
  ReleaseLock();
  return r;
}

bool CQVIO_Subscribe::CheckNotification(int32_t* modeOneWithoutValue) {
  if (modeOneWithoutValue != nullptr) *modeOneWithoutValue = 0;
  if (LifeState() == 0 || !TakeLock()) return false;
  const bool holding = Activation() == 1 && holdMode != 0;
  const bool valid = holding && pending != 0 && modeAtNotification == deliveryMode;
  if (modeOneWithoutValue != nullptr) *modeOneWithoutValue = deliveryMode == 1 && value == 0 ? 1 : 0;
  ReleaseLock();
  if (holding && !valid) {
    Unlock(0, 0);
  }
  return valid;
}

bool CQVIO_Subscribe::DeferIfKept() {
  if (LifeState() == 0 || !TakeLock()) return false;
  const bool kept = keep != 0;
  if (kept) deferred = 1;
  ReleaseLock();
  return kept;
}
