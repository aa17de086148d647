#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/base/QVErrorTexts.h"

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/sync/QVHold.h"

namespace pk = platform::kernel;

// ---------------------------------------------------------------------------
// Notification

CQVInterOb::CQVInterOb() : CQVEntity(kClassInterObject, -1, -1) {}

int CQVInterOb::Notify(int32_t changeKind, int32_t audienceBits, uint32_t tick, int32_t notifiedValue) {
  if (!AcceptNotification(changeKind, audienceBits, tick, notifiedValue)) return 0;
  return DeliverNotification(pAgent) ? 1 : 0;
}

bool CQVInterOb::AcceptNotification(int32_t changeKind, int32_t audienceBits, uint32_t tick,
                                    int32_t notifiedValue) {
  const CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool accepted = LifeState() == 2 && (changeKind & options.fChangeMask) != 0 &&
                        (audienceBits & tSubscriber) != 0 && Activation() == 2 &&
                        tick >= static_cast<uint32_t>(options.tmThreshold) && pAgent != nullptr;
  if (accepted) {
    modeBeforeNotification_ = tDeliveryAtNotify;
    valueBeforeNotification_ = valNotify;
    tDeliveryAtNotify = tDelivery;
    valNotify = notifiedValue;
    activation.store(1, std::memory_order_release);
    tLockMode = 1;
    bHandOver = 1;
  }
  return accepted;
}

bool CQVInterOb::DeliverNotification(CQVAgent* subscriber) {
  // The caller keeps this subscription and the subscriber alive (the data
  // set holds references on both).
  if (subscriber != nullptr &&
      subscriber->PostRequest(kQVAgentReqDataSetChanged, defaultTimeout, nullptr, this) == 1) {
    return true;
  }
  // One that cannot be queued is taken back, so no hold goes to a
  // subscriber that will never hear of it; unless another party took the
  // hold over meanwhile (a disarm), which then gives it back.
  const CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return true;
  bool delivered = true;
  if (Activation() == 1 && tLockMode == 1 && bHandOver == 1) {
    tDeliveryAtNotify = modeBeforeNotification_;
    valNotify = valueBeforeNotification_;
    tLockMode = 0;
    bHandOver = 0;
    activation.store(LifeState() == 2 ? 2 : 0, std::memory_order_release);
    delivered = false;
  }
  return delivered;
}

// ---------------------------------------------------------------------------
// Life cycle

CQVIO_Subscribe::CQVIO_Subscribe() = default;

CQVIO_Subscribe::~CQVIO_Subscribe() { LeaveDataSet(); }

void CQVIO_Subscribe::ResetThresholdLocked() { options.tmThreshold = (options.fOptions & 1) != 0 ? -1 : 0; }

void CQVIO_Subscribe::LeaveDataSet() {
  CQVDataSet* const ds = pDataSet;
  if (ds == nullptr) return;
  ds->DetachSubscription(this, attachedPaced_);
  pDataSet = nullptr;
  ds->Release();
}

int CQVIO_Subscribe::Create(CQVParam* param) {
  const int r = CQVEntity::Create(param);
  if (r != 1) return r;
  auto* p = dynamic_cast<CQVInterObCreateParam*>(param);
  if (param->kind != CQVParam::kInterObject || p == nullptr) {
    param->error = kQVErrWrongParamContainer;
    Destroy();
    return -1;
  }
  if (p->Check() != 1) {
    param->error = kQVErrParamMismatch;
    Destroy();
    return -1;
  }
  pAgent = p->subscriber;
  pDataSet = p->dataSet;
  pDataSet->AddRef();
  const int32_t dsState = pDataSet->LifeState();
  pOwner = dsState == 1 || dsState == 2 ? pDataSet->owner : nullptr;
  options = p->options;
  tDelivery = p->deliveryMode;
  tSubscriber = pAgent == nullptr ? 0 : (pAgent->typeCode == 9 ? 2 : 1);
  lifeState.store(1, std::memory_order_release);
  return 1;
}

int CQVIO_Subscribe::Open(int32_t* error) {
  if (LifeState() != 1) {
    QVSetError(error, kQVErrEntityWrongState);
    return 0;
  }
  CQVEntity::Open(error);
  if (pAgent == nullptr || pAgent->LifeState() == 0) {
    QVSetError(error, kQVErrAgentWrongState);
    return -1;
  }
  SQVEntityRegistry* registry = QVDataSetRegistry(core);
  if (registry == nullptr || registry->ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -1;
  }
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) {
    QVSetError(error, kQVErrSubscriptionInterface);
    return -1;
  }
  tDeliveryAtNotify = 0;
  ResetThresholdLocked();
  const bool paced = (options.fOptions & 1) != 0;
  CQVDataSet* const ds = pDataSet;
  // Open before it joins the array: a data set that closes once it is in
  // there finds it open and tells its subscriber.
  const int32_t activationBefore = Activation();
  tLockMode = 0;
  activation.store(1, std::memory_order_release);
  lifeState.store(2, std::memory_order_release);
  hold.End();

  int32_t code = 0;
  {
    const CQVHold registryHold(registry->lock, 0, pk::kInfinite);
    if (!registryHold.Held()) {
      code = 17;  // "Area isn't available."
    } else {
      const int32_t dsState = ds != nullptr ? ds->LifeState() : 0;
      const bool attached = registry->list.Contains(ds) && (dsState == 1 || dsState == 2) &&
                            ds->AttachSubscription(this, paced) == 1;
      if (!attached) code = 58;  // "Error apppeared on data abonement interface."
    }
  }
  if (code != 0) {
    if (const CQVEventHold again(lock, pk::kInfinite); again.Held()) {
      int32_t open = 2;
      if (lifeState.compare_exchange_strong(open, 1))
        activation.store(activationBefore, std::memory_order_release);
    }
    QVSetError(error, code);
    return -1;
  }
  attachedPaced_ = paced;
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVIO_Subscribe::Close(uint32_t) {
  // From here on no notification is accepted and no lock is recorded; a lock
  // that is being taken through it gives its hold back itself.
  int32_t open = 2;
  lifeState.compare_exchange_strong(open, 1, std::memory_order_acq_rel);
  GiveBackHold(nullptr, 1, true);
  if (pDataSet != nullptr) pDataSet->DetachSubscription(this, attachedPaced_);
  if (const CQVEventHold hold(lock, pk::kInfinite); hold.Held()) {
    activation.store(0, std::memory_order_release);
    tLockMode = 0;
    keep = 0;
    bRepost = 0;
    fPendingMask = 0;
    fPendingValue = 0;
    tPendingDelivery = 3;
  }
  TakeChangeStamp();
  return 1;
}

int CQVIO_Subscribe::Destroy() {
  LeaveDataSet();
  tPendingDelivery = 3;
  lifeState.store(0, std::memory_order_release);
  pAgent = nullptr;
  tSubscriber = 0;
  pOwner = nullptr;
  options = SQVSubscribeOptions{};
  tLockMode = tDelivery = tDeliveryAtNotify = bHandOver = valNotify = fUnlockChange = keep = bRepost = 0;
  fPendingMask = fPendingValue = 0;
  locking_ = 0;
  attachedPaced_ = false;
  return CQVEntity::Destroy();
}

// ---------------------------------------------------------------------------
// Locking through the subscription

int CQVIO_Subscribe::Lock(int32_t mode, uint32_t timeoutMs) {
  if ((mode & (kLockRead | kLockWrite)) == 0) return -2;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return -2;
  if (LifeState() != 2 || pDataSet == nullptr) {
    return -2;
  }
  if ((Activation() == 1 && tLockMode != 0) || locking_ != 0) {
    return 0;
  }
  const bool exclusive = (mode & kLockWrite) != 0;
  activation.store(1, std::memory_order_release);
  fUnlockChange = 3;
  locking_ = 1;
  CQVDataSet* const ds = pDataSet;
  CQVAgent* const agent = pAgent;
  hold.End();
  const int r = ds->Lock(agent, exclusive ? 1 : 0, timeoutMs);
  bool giveBack = r == 1;
  if (const CQVEventHold again(lock, pk::kInfinite); again.Held()) {
    locking_ = 0;
    if (r == 1 && LifeState() == 2) {
      tLockMode = exclusive ? 3 : 1;
      giveBack = false;
    } else if (r != 1 && LifeState() == 2) {
      activation.store(2, std::memory_order_release);
      tLockMode = 0;
    }
  }
  if (giveBack) {
    // Closed while it waited: the hold is not recorded anywhere, so it goes
    // back here.
    ds->Unlock(agent, this, 0, 0, 0);
    return -2;
  }
  return r;
}

int CQVIO_Subscribe::LockForWrite(int32_t* gaveBack, uint32_t timeoutMs) {
  if (gaveBack != nullptr) *gaveBack = 0;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return -2;
  const int32_t act = Activation();
  if (LifeState() != 2 || pDataSet == nullptr || locking_ != 0 || (act == 1 && tLockMode == 3) ||
      (act != 1 && act != 2)) {
    return -2;
  }
  const int32_t rememberedAudience = fUnlockChange;
  const bool hadShared = act == 1 && tLockMode == 1;
  fUnlockChange = 3;
  keep = 0;
  activation.store(1, std::memory_order_release);
  tLockMode = 0;
  bHandOver = 0;
  bRepost = 0;
  locking_ = 1;
  CQVDataSet* const ds = pDataSet;
  CQVAgent* const agent = pAgent;
  hold.End();

  auto rearm = [&]() {
    if (const CQVEventHold again(lock, pk::kInfinite); again.Held()) {
      locking_ = 0;
      if (LifeState() == 2) {
        activation.store(2, std::memory_order_release);
        tLockMode = 0;
      }
    }
  };
  if (hadShared) {
    if (gaveBack != nullptr) *gaveBack = 1;
    const int u = ds->Unlock(agent, this, rememberedAudience, 0, 0);
    if (u != 1) {
      rearm();
      return u;
    }
  }
  const int r = ds->Lock(agent, 1, timeoutMs);
  bool giveBack = r == 1;
  if (const CQVEventHold again(lock, pk::kInfinite); again.Held()) {
    locking_ = 0;
    if (r == 1 && LifeState() == 2) {
      tLockMode = 3;
      giveBack = false;
    } else if (r != 1 && LifeState() == 2) {
      activation.store(2, std::memory_order_release);
      tLockMode = 0;
    }
  }
  if (giveBack) {
    ds->Unlock(agent, this, 0, 0, 0);
    return -2;
  }
  return r;
}

int CQVIO_Subscribe::Unlock(int32_t reserved, int32_t notifiedValue) {
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) {
    activation.store(2, std::memory_order_release);
    return -2;
  }
  if (Activation() != 1 || tLockMode == 0) {
    return -2;
  }
  tLockMode = 0;
  bHandOver = 0;
  valNotify = 0;
  activation.store(2, std::memory_order_release);
  const int32_t givenAudience = fUnlockChange;
  CQVDataSet* const ds = pDataSet;
  CQVAgent* const holder = pAgent;
  hold.End();
  return ds != nullptr ? ds->Unlock(holder, this, givenAudience, reserved, notifiedValue) : -2;
}

int CQVIO_Subscribe::Read(uint32_t code, void* buffer) {
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return 0;
  const bool allowed = Activation() == 1 && (tLockMode & kLockRead) != 0;
  CQVDataSet* const ds = pDataSet;
  CQVAgent* const agent = pAgent;
  hold.End();
  return allowed && ds != nullptr ? ds->Read(code, buffer, agent) : 0;
}

int CQVIO_Subscribe::Write(uint32_t code, void* buffer) {
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return 0;
  const bool allowed = Activation() == 1 && (tLockMode & kLockWrite) != 0;
  CQVDataSet* const ds = pDataSet;
  CQVAgent* const agent = pAgent;
  hold.End();
  return allowed && ds != nullptr ? ds->Write(code, buffer, agent) : 0;
}

bool CQVIO_Subscribe::DiscardChanges() {
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool holding = Activation() == 1 && tLockMode != 0;
  if (holding) fUnlockChange = 0;
  return holding;
}

// ---------------------------------------------------------------------------
// Arming and giving holds back

int CQVIO_Subscribe::Arm() {
  if (LifeState() != 2 || pDataSet == nullptr || pDataSet->LifeState() != 2 || pAgent == nullptr ||
      pAgent->LifeState() != 2) {
    return 0;
  }
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return -1;
  if (Activation() != 2 && tLockMode == 0 && locking_ == 0) {
    tDeliveryAtNotify = 0;
    activation.store(2, std::memory_order_release);
    ResetThresholdLocked();
  }
  return 1;
}

int CQVIO_Subscribe::GiveBackHold(int32_t* hadHold, int32_t activationAfter, bool clearKeep) {
  if (hadHold != nullptr) *hadHold = 0;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return -1;
  const bool holding = Activation() == 1 && tLockMode != 0;
  activation.store(activationAfter, std::memory_order_release);
  tLockMode = 0;
  bHandOver = 0;
  if (clearKeep) {
    keep = 0;
    bRepost = 0;
  }
  const int32_t givenAudience = fUnlockChange;
  CQVDataSet* const ds = pDataSet;
  CQVAgent* const holder = pAgent;
  hold.End();
  if (!holding) return 1;
  if (hadHold != nullptr) *hadHold = 1;
  return ds != nullptr && ds->Unlock(holder, this, givenAudience, 0, 0) == 1 ? 1 : -1;
}

int CQVIO_Subscribe::Disarm(int32_t* hadHold) { return GiveBackHold(hadHold, 1, true); }

bool CQVIO_Subscribe::TakeNotifiedHold() {
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool had = Activation() == 1 && tLockMode != 0 && bHandOver != 0;
  if (had) {
    tLockMode = 0;
    bHandOver = 0;
  }
  return had;
}

int CQVIO_Subscribe::ApplyPendingOptions() {
  if (LifeState() == 0) return 0;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return -1;
  if (tPendingDelivery >= 0 && tPendingDelivery <= 2) tDelivery = tPendingDelivery;
  int32_t mask = fPendingMask;
  const bool resetThreshold = (mask & 2) != 0;
  mask &= ~2;
  if (mask != 0) options.fOptions = (options.fOptions & ~mask) | (fPendingValue & mask);
  if (resetThreshold) ResetThresholdLocked();
  fPendingMask = 0;
  fPendingValue = 0;
  tPendingDelivery = 3;
  return 1;
}

int CQVIO_Subscribe::Rearm(int32_t keepFlag) {
  int32_t keptBefore;
  int32_t wasDeferred;
  int32_t wasPending;
  // The mode the pending notification was delivered under decides what
  // happens to its hand-over hold, not the one a pending change brings in:
  // read after the change, a switch away from mode 1 would keep the hold for
  // good and block every writer of the data set.
  int32_t mode;
  {
    const CQVEventHold hold(lock, pk::kInfinite);
    if (!hold.Held()) return -1;
    keptBefore = keep;
    wasDeferred = bRepost;
    bRepost = 0;
    wasPending = bHandOver;
    mode = tDelivery;
  }
  ApplyPendingOptions();
  CQVAgent* target;
  uint32_t t;
  {
    const CQVEventHold hold(lock, pk::kInfinite);
    if (!hold.Held()) return -1;
    keep = mode == 1 ? keepFlag : 0;
    target = pAgent;
    t = defaultTimeout;
  }
  if (mode != 1 || wasPending == 0) return 1;
  if (keptBefore == 0) {
    return Unlock(0, 0) == 1 ? 1 : -1;
  }
  if (wasDeferred != 0 && target != nullptr) {
    return target->PostRequest(kQVAgentReqDataSetChanged, t, nullptr, this) == 1 ? 1 : -1;
  }
  return 1;
}

bool CQVIO_Subscribe::SetThreshold(uint32_t tick, int32_t force) {
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  bool set = false;
  if (force != 0) {
    options.tmThreshold = static_cast<int32_t>(tick);
    set = true;
  } else if ((options.fOptions & 1) != 0 && tDelivery == 1) {
    if (options.tmThreshold == -1) options.tmThreshold = static_cast<int32_t>(tick);
    set = true;
  }
  return set;
}

int CQVIO_Subscribe::ResetThreshold() {
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return -1;
  ResetThresholdLocked();
  return 1;
}

// ---------------------------------------------------------------------------
// Queries

bool CQVIO_Subscribe::IsLocked() {
  if (LifeState() == 0) return false;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool r = Activation() == 1 && tLockMode != 0;
  return r;
}

bool CQVIO_Subscribe::IsPaced() {
  if (LifeState() == 0) return false;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool r = (options.fOptions & 1) != 0;
  return r;
}

bool CQVIO_Subscribe::IsReady() {
  if (LifeState() == 0) return false;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool r = tDelivery != 1 || bHandOver != 0 || keep != 0;
  return r;
}

bool CQVIO_Subscribe::IsModeOneWithoutValue() {
  if (LifeState() == 0) return false;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool r = tDelivery == 1 && valNotify == 0;
  return r;
}

bool CQVIO_Subscribe::HasValue() {
  if (LifeState() == 0) return false;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool r = valNotify != 0;
  return r;
}

bool CQVIO_Subscribe::HoldsNotifiedLock() {
  if (LifeState() == 0) return false;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool r = Activation() == 1 && tLockMode != 0 && bHandOver != 0;
  return r;
}

bool CQVIO_Subscribe::CheckNotification(int32_t* modeOneWithoutValue) {
  if (modeOneWithoutValue != nullptr) *modeOneWithoutValue = 0;
  if (LifeState() == 0) return false;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool holding = Activation() == 1 && tLockMode != 0;
  const bool valid = holding && bHandOver != 0 && tDeliveryAtNotify == tDelivery;
  if (modeOneWithoutValue != nullptr) *modeOneWithoutValue = tDelivery == 1 && valNotify == 0 ? 1 : 0;
  hold.End();
  if (holding && !valid) {
    Unlock(0, 0);
  }
  return valid;
}

bool CQVIO_Subscribe::DeferIfKept() {
  if (LifeState() == 0) return false;
  CQVEventHold hold(lock, pk::kInfinite);
  if (!hold.Held()) return false;
  const bool kept = keep != 0;
  if (kept) bRepost = 1;
  return kept;
}

// ---------------------------------------------------------------------------
// Reading through a subscription

int QVReadSubscribedDataSet(void* buffer, uint32_t code, CQVIO_Subscribe** subscription) {
  if (buffer == nullptr || subscription == nullptr || *subscription == nullptr) return -1;
  CQVIO_Subscribe* const s = *subscription;
  if (s->LifeState() != 2) return -1;
  const int taken = s->Lock(CQVIO_Subscribe::kLockRead, s->defaultTimeout);
  if (taken != 1 && !s->IsLocked()) return -1;
  const int r = s->Read(code, buffer);
  if (taken == 1) s->Unlock(0, 0);
  return r;
}

int QVReadLockSubscription(CQVAgent* agent, CQVIO_Subscribe* subscription) {
  if (subscription == nullptr || subscription->LifeState() != 2) return 0;
  const uint32_t t = agent != nullptr ? agent->defaultTimeout : subscription->defaultTimeout;
  const int taken = subscription->Lock(CQVIO_Subscribe::kLockRead, t);
  if (!subscription->IsLocked()) return -1;
  // A hand-over hold it already had is this read's now: its notification
  // is consumed.
  if (taken == 0 && agent != nullptr) agent->RemoveQueuedRequests(kQVAgentReqDataSetChanged, subscription);
  return 1;
}

int QVWriteLockSubscription(CQVAgent* agent, CQVIO_Subscribe* subscription) {
  if (subscription == nullptr || subscription->LifeState() != 2) return 0;
  const uint32_t t = agent != nullptr ? agent->defaultTimeout : subscription->defaultTimeout;
  int32_t gaveBack = 0;
  const int r = subscription->LockForWrite(&gaveBack, t);
  if (gaveBack != 0 && agent != nullptr) agent->RemoveQueuedRequests(kQVAgentReqDataSetChanged, subscription);
  // -2 also means the exclusive hold was there already.
  return r == 1 || (r == -2 && subscription->IsLocked()) ? 1 : -1;
}
