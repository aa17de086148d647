#include "core/runtime/agents/QVSubscriptionList.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <cstring>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/sync/QVHold.h"
#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

bool SQVSubscriptionList::HasProvider(const CQVAgent* agent) const {
  for (CQVAgent* p : providers) {
    if (p == agent) return true;
  }
  return false;
}

void SQVSubscriptionList::RemoveProvider(const CQVAgent* agent) {
  for (uint64_t i = 0; i < providers.count; ++i) {
    if (providers[i] == agent) {
      providers.RemoveAt(i);
      return;
    }
  }
}

CQVIO_Subscribe* SQVSubscriptionList::FindById(int32_t id) const {
  for (CQVEntity* e = list.first; e != nullptr; e = e->next) {
    if (e->id == id) return static_cast<CQVIO_Subscribe*>(e);
  }
  return nullptr;
}

int SQVSubscriptionList::Subscribe(CQVDataSet* dataSet, const SQVSubscribeOptions* options,
                                   int32_t deliveryMode, int32_t* error, CQVIO_Subscribe** out) {
  if (out != nullptr) *out = nullptr;
  if (state != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return 0;
  }
  if (dataSet == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  if (list.FindByName(dataSet->name) != nullptr) {
    QVSetError(error, kQVErrEntityName);
    return -1;
  }
  const int32_t dsState = dataSet->LifeState();
  const bool created = dsState == 1 || dsState == 2;
  CQVAgent* const dsOwner = created ? dataSet->owner : nullptr;
  if (dsOwner == owner) {
    if (!created) {
      QVSetError(error, kQVErrDataSetWrongState);
      return -1;
    }
    for (CQVDataSet* d : ownDataSets) {
      if (d != nullptr && std::strncmp(d->name, dataSet->name, kQVNameChars) == 0) {
        QVSetError(error, kQVErrEntityName);
        return -1;
      }
    }
    if (ownDataSets.Append(dataSet) != 1) {
      QVSetError(error, kQVErrCreateDynamicList);
      return -1;
    }
    dataSet->AddRef();
  } else {
    if (!created || dsOwner == nullptr) {
      QVSetError(error, kQVErrDataSetWrongState);
      return -1;
    }
    if (!HasProvider(dsOwner) && providers.Append(dsOwner) != 1) {
      QVSetError(error, kQVErrCreateDynamicList);
      return -1;
    }
  }
  if (owner == nullptr || owner->core == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  CQVInterObCreateParam param;
  param.gateFlag = 0;
  param.lockFlag = 1;
  param.core = owner->core;
  if (param.SetName(dataSet->name) != 1) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  if (QVNextInstanceNumber(owner->core, &param.id, owner->defaultTimeout) != 1) {
    QVSetError(error, kQVErrNoUnifiedId);
    return -1;
  }
  param.defaultTimeout = owner->defaultTimeout;
  param.subscriber = owner;
  param.dataSet = dataSet;
  if (options != nullptr) param.options = *options;
  param.deliveryMode = deliveryMode;
  if (param.options.fOptionWord3 != 0 && param.options.fOptionWord3 != 1) {
    QVSetError(error, kQVErrParamMismatch);
    return -1;
  }
  CQVEntityRef<CQVIO_Subscribe> subscription = QVNewEntity<CQVIO_Subscribe>();
  if (subscription->Create(&param) != 1) {
    QVSetError(error, param.error);
    return -1;
  }
  if (out != nullptr) *out = subscription.Get();
  list.PushBack(subscription.Detach());
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVSubscriptionList::Unsubscribe(CQVIO_Subscribe** subscription, uint32_t timeoutMs, int32_t* error) {
  if (subscription == nullptr || *subscription == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  CQVIO_Subscribe* s = *subscription;
  *subscription = nullptr;
  if (!list.Remove(s)) {
    QVSetError(error, kQVErrEntityName);
    return 1;
  }
  const int32_t st = s->LifeState();
  CQVAgent* const dsOwner = s->pOwner;
  if ((st == 1 || st == 2) && dsOwner != nullptr) {
    bool shared = false;
    for (CQVEntity* e = list.first; e != nullptr; e = e->next) {
      if (static_cast<CQVIO_Subscribe*>(e)->pOwner == dsOwner) shared = true;
    }
    if (!shared) RemoveProvider(dsOwner);
  }
  if (st == 2) s->Close(timeoutMs);
  s->Release();
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVSubscriptionList::DisarmAll(int32_t* error) {
  if (state != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return 0;
  }
  QVSetError(error, kQVErrNone);
  bool failed = false;
  for (CQVEntity* e = list.first; e != nullptr; e = e->next) {
    if (static_cast<CQVIO_Subscribe*>(e)->Disarm(nullptr) == -1) failed = true;
  }
  if (failed) {
    QVSetError(error, kQVErrSubscriptionInterface);
    return -1;
  }
  return 1;
}

int SQVSubscriptionList::ArmAll() {
  for (CQVEntity* e = list.first; e != nullptr; e = e->next) {
    const int r = static_cast<CQVIO_Subscribe*>(e)->Arm();
    if (r != 1) return r;
  }
  return 1;
}

int SQVSubscriptionList::SetPacedThresholds(uint32_t tick) {
  if (state != 1) return 0;
  for (CQVEntity* e = list.first; e != nullptr; e = e->next) {
    auto* s = static_cast<CQVIO_Subscribe*>(e);
    if (s->LifeState() == 0 || s->tDelivery != 2) continue;
    CQVDataSet* ds = s->pDataSet;
    if (s->LifeState() != 2 || ds == nullptr || ds->LifeState() == 0) return -1;
    CQVEntityLockScope hold(*ds);
    if (!hold.Held()) return -1;
    if (ds->pacedCount > 0) {
      for (CQVIO_Subscribe* other : ds->subscriptions) {
        if (other != nullptr) other->SetThreshold(tick, 0);
      }
    }
  }
  return 1;
}

int SQVSubscriptionList::DestroyOwnDataSet(int32_t id, uint32_t timeoutMs, uint32_t* error) {
  auto setError = [&](uint32_t code) {
    if (error != nullptr) *error = code;
  };
  if (state != 1) {
    setError(12);  // "Area is not properly initialized."
    return 0;
  }
  if (owner == nullptr) {
    setError(5);  // "Reqired parameter missing."
    return -1;
  }
  uint64_t index = ownDataSets.count;
  for (uint64_t i = 0; id >= 0 && i < ownDataSets.count; ++i) {
    if (ownDataSets[i] != nullptr && ownDataSets[i]->id == id) {
      index = i;
      break;
    }
  }
  if (index == ownDataSets.count) {
    setError(23);  // "Could not find the requested data collection."
    return -1;
  }
  CQVDataSet* const ds = ownDataSets[index];
  bool clean = true;
  if (ds->LifeState() == 2) {
    // Out of the registry first, so nobody finds it while it closes.
    SQVEntityRegistry* registry = QVDataSetRegistry(owner->core);
    bool removed = false;
    if (registry != nullptr && registry->ready == 1) {
      const CQVHold hold(registry->lock, 1, timeoutMs);
      removed = hold.Held() && registry->list.FindById(id) == ds && registry->list.Remove(ds);
    }
    if (removed) {
      ds->Release();  // the registry's reference; the own list still holds one
    } else {
      clean = false;
    }
    // Closed and deleted all the same when it could not be taken out.
    if (ds->Close(timeoutMs) != 1) clean = false;
  }
  ds->Destroy();
  ownDataSets.RemoveAt(index);
  ds->Release();
  if (!clean) {
    setError(81);  // "Could not calculate due to empty list."
    return -1;
  }
  setError(0);
  return 1;
}

int SQVSubscriptionList::Clear() {
  // Subscriptions leave their data sets' arrays as they go.
  list.DeleteAll();
  // An open data set is still listed in the data-set registry, whose
  // reference keeps it alive; one that is not open is destroyed here.
  for (CQVDataSet* d : ownDataSets) {
    if (d == nullptr) continue;
    if (d->LifeState() != 2) d->Destroy();
    d->Release();
  }
  ownDataSets.Release();
  providers.Release();
  state = 0;
  owner = nullptr;
  return 1;
}
