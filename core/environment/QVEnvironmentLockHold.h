#pragma once
// One hold of the environment lock for a scope: taken in the constructor,
// released in the destructor or by Release. The result is the lock's own
// (1 held, 0 time-out, -1 aborted, -2 failed).

#include <cstdint>

#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/sync/QVRWLock.h"

class CQVEnvironmentLockHold {
 public:
  CQVEnvironmentLockHold(CQVRWLock& lock, bool exclusive, uint32_t timeoutMs)
      : lock_(lock), result_(lock.Lock(exclusive ? 1 : 0, timeoutMs)) {}
  ~CQVEnvironmentLockHold() { Release(); }
  CQVEnvironmentLockHold(const CQVEnvironmentLockHold&) = delete;
  CQVEnvironmentLockHold& operator=(const CQVEnvironmentLockHold&) = delete;

  bool Held() const { return held_ && result_ == 1; }
  int Result() const { return result_; }
  void Release() {
    if (held_ && result_ == 1) lock_.Unlock();
    held_ = false;
  }

 private:
  CQVRWLock& lock_;
  int result_;
  bool held_ = true;
};

// The frame of the environment's guarded operations: -2 with error 12 when
// the environment is not set up; the lock's own result with error 70 when
// the lock is not obtained; otherwise body's result, with error 0 when it is
// 1 (a body that fails sets its own error).
template <typename Body>
int QVEnvironmentGuarded(bool ready, CQVRWLock& lock, bool exclusive, uint32_t timeoutMs, int32_t* error,
                         Body&& body) {
  if (!ready) {
    QVSetError(error, 12);
    return -2;
  }
  CQVEnvironmentLockHold hold(lock, exclusive, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, 70);
    return hold.Result();
  }
  const int result = body();
  if (result == 1) QVSetError(error, 0);
  return result;
}
