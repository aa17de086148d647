#pragma once
// One hold of a CQVRWLock for a scope: taken when the guard is made and given
// back when it goes out of scope, so that no return path can leave the lock
// held. A hold that is meant to outlive the scope, because another party
// gives it back later, leaves the guard through release(), which says so
// where it happens.
//
// Result() is the lock's own result of the take: 1 held, 0 time-out, -1
// aborted, -2 failed.

#include <cstdint>

#include "core/runtime/sync/QVRWLock.h"

class CQVRWLockHold {
 public:
  CQVRWLockHold(CQVRWLock& lock, bool exclusive, uint32_t timeoutMs)
      : lock_(&lock), result_(lock.Lock(exclusive ? 1 : 0, timeoutMs)) {}
  ~CQVRWLockHold() { Unlock(); }
  CQVRWLockHold(const CQVRWLockHold&) = delete;
  CQVRWLockHold& operator=(const CQVRWLockHold&) = delete;

  // Whether the guard holds the lock now (false after Unlock and release).
  bool Held() const { return lock_ != nullptr && result_ == 1; }
  int Result() const { return result_; }

  // Gives the hold back before the scope ends; nothing when none is held.
  void Unlock() {
    if (Held()) lock_->Unlock();
    lock_ = nullptr;
  }

  // Hands the hold over: the guard forgets it and the receiver gives it back
  // with CQVRWLock::Unlock. The lock, or null when nothing was held.
  [[nodiscard]] CQVRWLock* release() {
    CQVRWLock* const held = Held() ? lock_ : nullptr;
    lock_ = nullptr;
    return held;
  }

 private:
  CQVRWLock* lock_;
  int result_;
};
