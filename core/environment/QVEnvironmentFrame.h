#pragma once
// The frame every part of the environment works in: the environment's one
// lock and its set-up flag. The parts share both, so that one hold guards
// whatever a caller reads across parts, and every guarded operation of every
// part ends the same way when the environment is not set up or the lock is
// not obtained. Holds of the lock are CQVRWLockHold guards, as every hold of
// a CQVRWLock outside the runtime is.

#include <cstddef>
#include <cstdint>

#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/sync/QVRWLock.h"
#include "core/runtime/sync/QVRWLockHold.h"

// Characters (with the terminating NUL) of a path and of a name the
// environment keeps.
inline constexpr size_t kQVEnvPathChars = 260;
inline constexpr size_t kQVEnvNameChars = 72;

struct SQVEnvironmentFrame {
  CQVRWLock lock;
  // 1 once Setup has created the lock; it never goes back.
  int32_t ready = 0;

  bool IsReady() const { return ready == 1; }
};

// A guarded operation: -2 with error 12 when the environment is not set up;
// the lock's own result with error 70 when the lock is not obtained;
// otherwise body's result, with error 0 when it is 1 (a body that fails sets
// its own error).
template <typename Body>
int QVEnvironmentGuarded(SQVEnvironmentFrame& frame, bool exclusive, uint32_t timeoutMs, int32_t* error,
                         Body&& body) {
  if (!frame.IsReady()) {
    QVSetError(error, 12);
    return -2;
  }
  CQVRWLockHold hold(frame.lock, exclusive, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, 70);
    return hold.Result();
  }
  const int result = body();
  if (result == 1) QVSetError(error, 0);
  return result;
}
