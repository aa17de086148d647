#pragma once
// The frame of the environment's guarded operations. Holds of the
// environment lock are CQVRWLockHold guards, as every hold of a CQVRWLock
// outside the runtime is.

#include <cstdint>

#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/sync/QVRWLockHold.h"

// -2 with error 12 when the environment is not set up; the lock's own result
// with error 70 when the lock is not obtained; otherwise body's result, with
// error 0 when it is 1 (a body that fails sets its own error).
template <typename Body>
int QVEnvironmentGuarded(bool ready, CQVRWLock& lock, bool exclusive, uint32_t timeoutMs, int32_t* error,
                         Body&& body) {
  if (!ready) {
    QVSetError(error, 12);
    return -2;
  }
  CQVRWLockHold hold(lock, exclusive, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, 70);
    return hold.Result();
  }
  const int result = body();
  if (result == 1) QVSetError(error, 0);
  return result;
}
