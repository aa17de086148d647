#include "core/runtime/entities/QVEntity.h"

#include <cstring>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

CQVEntity::CQVEntity(int32_t entityClassValue, int32_t kindValue, int32_t typeCodeValue)
    : entityClass(entityClassValue), typeCode(typeCodeValue), kind(kindValue) {
  gate.track = 0;
  lock.track = 1;
}

CQVEntity::~CQVEntity() = default;

void CQVEntity::Release() const noexcept {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

int CQVEntity::OnClose(uint32_t) { return 1; }
int CQVEntity::OnDestroy() { return 1; }
int CQVEntity::OnCreate(CQVParam*) { return 1; }
int CQVEntity::OnOpen(int32_t*) { return 1; }

void CQVEntity::TakeChangeStamp() { changeStamp.store(pk::QueryPerformanceCounter(), std::memory_order_release); }

bool CQVEntity::GateClosed() const { return gate.SetOrGone(); }

void CQVEntity::SetGateEvent() {
  if (const pk::EventHandle e = gate.Handle()) {
    e->Set();
  }
}

int CQVEntity::Create(CQVParam* param) {
  if (param == nullptr) {
    return -1;
  }
  if (LifeState() != 0) {
    param->error = kQVErrEntityWrongState;
    return 0;
  }
  if (param->core == nullptr) {
    param->error = kQVErrParamMissing;
    return -1;
  }
  if (param->gateFlag != 0) {
    if (gate.Create(/*manualReset=*/true, /*initiallySignalled=*/true, /*trackState=*/0) != 1) {
      param->error = kQVErrCreateEscapeEvent;
      return -1;
    }
  }
  if (param->lockFlag != 0) {
    if (lock.Create(/*manualReset=*/false, /*initiallySignalled=*/true, /*trackState=*/1) != 1) {
      param->error = kQVErrCreateSyncInterface;
      CQVEntity::Destroy();
      return -1;
    }
  }
  id = param->id;
  core = param->core;
  defaultTimeout = param->defaultTimeout;
  param->error = kQVErrNone;
  const size_t n = strnlen(param->name, kQVNameChars);
  if (n >= static_cast<size_t>(kQVNameChars)) {
    param->error = kQVErrParamMismatch;
    CQVEntity::Destroy();
    return -1;
  }
  std::memset(name, 0, sizeof(name));
  std::memcpy(name, param->name, n);
  TakeChangeStamp();
  return 1;
}

int CQVEntity::Open(int32_t* error) {
  if (LifeState() != 1) {
    if (error != nullptr) *error = kQVErrEntityWrongState;
    return 0;
  }
  if (error != nullptr) *error = kQVErrNone;
  if (const pk::EventHandle e = gate.Handle()) {
    e->Reset();
  }
  TakeChangeStamp();
  return 1;
}

int CQVEntity::Close(uint32_t) {
  int32_t open = 2;
  lifeState.compare_exchange_strong(open, 1, std::memory_order_acq_rel);
  activation.store(0, std::memory_order_release);
  SetGateEvent();
  TakeChangeStamp();
  return 1;
}

int CQVEntity::Destroy() {
  lifeState.store(0, std::memory_order_release);
  activation.store(0, std::memory_order_release);
  std::memset(name, 0, sizeof(name));
  // The links stay: they belong to the registry list that may still hold the
  // entity, and clearing them would cut every later entry out of that list.
  id = -1;
  core = nullptr;
  defaultTimeout = pk::kInfinite;
  changeStamp.store(-1, std::memory_order_release);
  gate.Close();
  lock.Close();
  return 1;
}

int CQVEntity::CallOnCreate(CQVParam* param) noexcept {
  try {
    return OnCreate(param);
  } catch (...) {
    param->error = kQVErrUndefined;
    return -1;
  }
}
