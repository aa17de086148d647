#pragma once
// One hold of the environment lock for a scope: taken in the constructor,
// released in the destructor or by Release. The result is the lock's own
// (1 held, 0 time-out, -1 aborted, -2 failed).

#include <cstdint>

#include "core/runtime/QVRWLock.h"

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
