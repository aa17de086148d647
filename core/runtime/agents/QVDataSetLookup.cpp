#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <functional>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/sync/QVClock.h"
#include "core/runtime/sync/QVHold.h"
#include "platform/kernel/Event.h"

namespace pk = platform::kernel;

namespace {

bool HasName(const char* name) { return name != nullptr && name[0] != '\0'; }

CQVDataSet* AsDataSet(CQVEntity* e) {
  return e != nullptr && e->entityClass == CQVEntity::kClassDataSet ? static_cast<CQVDataSet*>(e) : nullptr;
}

using Finder = std::function<CQVDataSet*(const SQVEntityList&)>;

int Find(SQVCoreState* core, CQVEntityRef<CQVDataSet>* out, bool argumentOk, const Finder& find,
         int32_t* error, uint32_t timeoutMs) {
  if (out != nullptr) out->Reset();
  SQVEntityRegistry* registry = QVDataSetRegistry(core);
  if (registry == nullptr || registry->ready != 1) {
    QVSetError(error, kQVErrAgentWrongState);
    return -2;
  }
  if (!argumentOk) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  CQVDataSet* ds;
  {
    const CQVHold hold(registry->lock, 0, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return hold.Result();
    }
    ds = find(registry->list);
    if (ds != nullptr && out != nullptr) *out = CQVEntityRef<CQVDataSet>(ds);
  }
  if (ds == nullptr) {
    QVSetError(error, kQVErrDataSetNotFound);
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int Subscribe(SQVCoreState* core, CQVIO_Subscribe** out, bool argumentOk, const Finder& find, CQVAgent* agent,
              int32_t open, const SQVSubscribeOptions* options, int32_t* error, uint32_t timeoutMs) {
  if (out != nullptr) *out = nullptr;
  SQVEntityRegistry* registry = QVDataSetRegistry(core);
  if (registry == nullptr || registry->ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (agent == nullptr || !argumentOk) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  CQVIO_Subscribe* subscription = nullptr;
  {
    const CQVHold hold(registry->lock, 0, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return hold.Result();
    }
    CQVDataSet* const ds = find(registry->list);
    if (ds == nullptr) {
      QVSetError(error, kQVErrObjectNotFound);
      return -2;
    }
    if (agent->subscriptions.Subscribe(ds, options, 0, error, &subscription) != 1) return -2;
  }
  // Open takes the registry itself: never while this call still holds it.
  if (open != 0 && subscription->Open(error) != 1) {
    agent->subscriptions.Unsubscribe(&subscription, timeoutMs, nullptr);
    QVSetError(error, kQVErrCreateInterOb);
    return -2;
  }
  if (out != nullptr) *out = subscription;
  QVSetError(error, kQVErrNone);
  return 1;
}

// One attempt on the data set's lock while the registry is held shared:
// the outcome of CQVDataSet::Lock, -2 where it is not allowed.
int Attempt(CQVDataSet* ds, CQVAgent* holder, int32_t exclusive) {
  if (ds->LifeState() == 0 || holder == nullptr) return -2;
  if (exclusive != 0 && ds->ownerOnlyWrite != 0 && holder != ds->owner) return -2;
  return ds->Lock(holder, exclusive, kQVDataSetLockAttemptMs);
}

// The attempts until the time-out. *found tells whether the data set was in
// the registry at the last attempt; *registryFailed that the registry lock
// was not obtained (its result is returned).
int LockLoop(SQVEntityRegistry* registry, const Finder& find, CQVAgent* holder, int32_t exclusive,
             uint32_t timeoutMs, CQVEntityRef<CQVDataSet>* out, bool* found, bool* registryFailed) {
  const uint64_t start = QVGetTimeMs();
  uint32_t remaining = timeoutMs;
  for (;;) {
    int r;
    {
      const CQVHold hold(registry->lock, 0, remaining);
      if (!hold.Held()) {
        *registryFailed = true;
        return hold.Result();
      }
      CQVDataSet* const ds = find(registry->list);
      *found = ds != nullptr;
      r = ds != nullptr ? Attempt(ds, holder, exclusive) : -2;
      if (r == 1 && out != nullptr) *out = CQVEntityRef<CQVDataSet>(ds);
    }
    if (r != 0) return r;
    if (timeoutMs != pk::kInfinite) {
      const uint64_t spent = QVGetTimeMs() - start;
      if (spent >= timeoutMs) return 0;
      remaining = timeoutMs - static_cast<uint32_t>(spent);
    }
  }
}

int LockBy(SQVCoreState* core, CQVEntityRef<CQVDataSet>* out, bool argumentOk, const Finder& find,
           CQVAgent* holder, int32_t exclusive, int32_t* error, uint32_t timeoutMs) {
  if (out != nullptr) out->Reset();
  if (!argumentOk) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  SQVEntityRegistry* registry = QVDataSetRegistry(core);
  if (registry == nullptr || registry->ready != 1) {
    QVSetError(error, kQVErrAgentWrongState);
    return -2;
  }
  bool found = false;
  bool registryFailed = false;
  const int r = LockLoop(registry, find, holder, exclusive, timeoutMs, out, &found, &registryFailed);
  if (registryFailed) {
    QVSetError(error, kQVErrAreaUnavailable);
    return r;
  }
  if (r == 1) {
    QVSetError(error, kQVErrNone);
  } else if (r == 0) {
    QVSetError(error, kQVErrNoDataSetAccess);
  } else {
    QVSetError(error, found ? 18 : 23);
  }
  return r;
}

Finder ByName(const char* name) {
  return [name](const SQVEntityList& list) { return AsDataSet(list.FindByName(name)); };
}

Finder ById(int32_t id) {
  return [id](const SQVEntityList& list) { return AsDataSet(list.FindById(id)); };
}

}  // namespace

int QVFindDataSetByName(SQVCoreState* core, CQVEntityRef<CQVDataSet>* out, const char* name, int32_t* error,
                        uint32_t timeoutMs) {
  return Find(core, out, HasName(name), ByName(name), error, timeoutMs);
}

int QVFindDataSetById(SQVCoreState* core, CQVEntityRef<CQVDataSet>* out, int32_t id, int32_t* error,
                      uint32_t timeoutMs) {
  return Find(core, out, id >= 0, ById(id), error, timeoutMs);
}

int QVSubscribeDataSetById(SQVCoreState* core, CQVIO_Subscribe** out, int32_t id, CQVAgent* agent,
                           int32_t open, const SQVSubscribeOptions* options, int32_t, int32_t* error,
                           uint32_t timeoutMs) {
  return Subscribe(core, out, id >= 0, ById(id), agent, open, options, error, timeoutMs);
}

int QVSubscribeDataSetByName(SQVCoreState* core, CQVIO_Subscribe** out, const char* name, CQVAgent* agent,
                             int32_t open, const SQVSubscribeOptions* options, int32_t, int32_t* error,
                             uint32_t timeoutMs) {
  return Subscribe(core, out, HasName(name), ByName(name), agent, open, options, error, timeoutMs);
}

int QVLockDataSetByName(SQVCoreState* core, CQVEntityRef<CQVDataSet>* out, const char* name, CQVAgent* holder,
                        int32_t exclusive, int32_t* error, uint32_t timeoutMs) {
  return LockBy(core, out, HasName(name), ByName(name), holder, exclusive, error, timeoutMs);
}

int QVLockDataSetById(SQVCoreState* core, CQVEntityRef<CQVDataSet>* out, int32_t id, CQVAgent* holder,
                      int32_t exclusive, int32_t* error, uint32_t timeoutMs) {
  return LockBy(core, out, id >= 0, ById(id), holder, exclusive, error, timeoutMs);
}

int QVLockDataSet(SQVCoreState* core, CQVDataSet* dataSet, CQVAgent* holder, int32_t exclusive, int32_t,
                  uint32_t timeoutMs) {
  if (dataSet == nullptr) return -2;
  SQVEntityRegistry* registry = QVDataSetRegistry(core);
  if (registry == nullptr || registry->ready != 1) return -2;
  const Finder find = [dataSet](const SQVEntityList& list) {
    return list.Contains(dataSet) ? dataSet : nullptr;
  };
  bool found = false;
  bool registryFailed = false;
  const int r = LockLoop(registry, find, holder, exclusive, timeoutMs, nullptr, &found, &registryFailed);
  // -1 only for an aborted registry wait; a data set whose own lock wait
  // ended (closed, or the core aborting) is not available: -2.
  if (registryFailed) return r == 0 || r == -1 ? r : -2;
  return r == -1 ? -2 : r;
}
