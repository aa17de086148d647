#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/base/QVErrorTexts.h"

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVAgentMsg.h"

int SQVEntityRegistry::Create() {
  if (ready == 1) return 0;
  if (lock.Create() != 1) return 0;
  ready = 1;
  return 1;
}

void SQVEntityRegistry::Destroy() {
  list.DeleteAll();
  lock.Destroy();
  ready = 0;
}

int SQVEntityRegistry::Register(CQVEntity* entity, int32_t* error, uint32_t timeoutMs) {
  if (ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (entity == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  const CQVHold hold(lock, 1, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  if (list.FindByName(entity->name) != nullptr || list.Contains(entity)) {
    QVSetError(error, kQVErrEntityName);
    return -2;
  }
  entity->AddRef();
  list.PushBack(entity);
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVEntityRegistry::Unregister(CQVAgent* agent, int32_t* error, uint32_t timeoutMs) {
  if (ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (agent == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  bool listed;
  {
    const CQVHold hold(lock, 1, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return hold.Result();
    }
    listed = list.Remove(agent);
  }
  if (!listed) {
    QVSetError(error, kQVErrAgentNotFound);
    return -2;
  }
  // The list's reference keeps the agent alive while it is stopped.
  const CQVEntityRef<CQVAgent> held = CQVEntityRef<CQVAgent>::Adopt(agent);
  QVStopAgent(agent, timeoutMs, error);
  return 1;
}

namespace {

// A registered entity found under the registry's shared hold, with a counted
// reference taken before the hold ends.
template <typename Find>
int FindUnderHold(SQVEntityRegistry& registry, CQVEntityRef<CQVEntity>* out, int32_t* error, uint32_t timeoutMs,
                  Find find) {
  CQVEntity* found;
  {
    const CQVHold hold(registry.lock, 0, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return hold.Result();
    }
    found = find(registry.list);
    if (found != nullptr && out != nullptr) *out = CQVEntityRef<CQVEntity>(found);
  }
  if (found == nullptr) {
    QVSetError(error, kQVErrObjectNotFound);
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

}  // namespace

int SQVEntityRegistry::FindEntityById(CQVEntityRef<CQVEntity>* out, int32_t id, int32_t* error,
                                      uint32_t timeoutMs) {
  if (out != nullptr) out->Reset();
  if (ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (id < 0) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  return FindUnderHold(*this, out, error, timeoutMs, [id](SQVEntityList& l) { return l.FindById(id); });
}

int SQVEntityRegistry::FindById(CQVEntityRef<CQVAgent>* out, int32_t id, int32_t* error, uint32_t timeoutMs) {
  if (out != nullptr) out->Reset();
  CQVEntityRef<CQVEntity> entity;
  const int r = FindEntityById(&entity, id, error, timeoutMs);
  if (r == -2 && error != nullptr && *error == kQVErrObjectNotFound) *error = kQVErrAgentNotFound;
  if (r != 1) return r;
  if (entity->entityClass != CQVEntity::kClassAgent) {
    QVSetError(error, kQVErrAgentNotFound);
    return -2;
  }
  if (out != nullptr) *out = CQVEntityRef<CQVAgent>(static_cast<CQVAgent*>(entity.Get()));
  return 1;
}

int SQVEntityRegistry::FindByName(CQVEntityRef<CQVEntity>* out, const char* name, int32_t* error,
                                  uint32_t timeoutMs) {
  if (out != nullptr) out->Reset();
  if (ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (name == nullptr || name[0] == '\0') {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  return FindUnderHold(*this, out, error, timeoutMs, [name](SQVEntityList& l) { return l.FindByName(name); });
}

int SQVEntityRegistry::PostToAgent(CQVAgent* agent, uint32_t code, uint32_t timeoutMs, void* pointer) {
  if (ready != 1 || agent == nullptr) return -2;
  return QVPostToListedAgent(lock, list, agent, code, timeoutMs, pointer);
}

int QVPostToListedAgent(CQVRWLock& lock, const SQVEntityList& list, CQVAgent* agent, uint32_t code,
                        uint32_t timeoutMs, void* pointer) {
  CQVHold hold(lock, 0, timeoutMs);
  if (!hold.Held() || !list.Contains(agent)) return -2;
  return QVPostFoundAgent(hold, agent, code, timeoutMs, pointer) == 1 ? 1 : -2;
}

int QVPostFoundAgent(CQVHold& hold, CQVAgent* agent, uint32_t code, uint32_t timeoutMs, void* pointer) {
  if (!QVIsSyncRequest(code)) return agent->PostRequest(code, timeoutMs, nullptr, pointer);
  // The post waits for the answer: no registry lock may be held meanwhile.
  const CQVEntityRef<CQVAgent> held(agent);
  hold.End();
  return held->PostRequest(code, timeoutMs, nullptr, pointer);
}
