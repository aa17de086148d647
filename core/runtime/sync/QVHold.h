#pragma once
// Scoped holds of the core's locks. A hold is taken by the constructor
// (Held() and Result() tell how that went) and given back by the destructor,
// or earlier by End(), so no path out of a scope leaves a lock held. A hold
// that goes on to another owner on purpose leaves the guard through
// release(): the receiver gives it back later (any thread may, the core's
// locks have no owning thread).

#include <cstdint>

#include "core/runtime/sync/QVEventLock.h"
#include "core/runtime/sync/QVRWLock.h"

template <typename Lock>
class CQVHoldT {
 public:
  // The lock's own Lock arguments: (exclusive, time-out) for a CQVRWLock,
  // (time-out) for an SQVEventLock.
  template <typename... LockArgs>
  explicit CQVHoldT(Lock& lock, LockArgs... args) : lock_(&lock), result_(lock.Lock(args...)) {}
  ~CQVHoldT() { End(); }
  CQVHoldT(const CQVHoldT&) = delete;
  CQVHoldT& operator=(const CQVHoldT&) = delete;

  bool Held() const { return result_ == 1; }
  // The result of the Lock (1 held, 0 time-out, -1 aborted, -2 failed); 0
  // once the hold has ended or was handed over.
  int Result() const { return result_; }
  // Gives the hold back now (nothing when none is held).
  void End() {
    if (result_ == 1) lock_->Unlock();
    result_ = 0;
  }
  // Hands the hold over: the guard no longer gives it back. The lock whose
  // hold the receiver now owns, or null when none was held.
  [[nodiscard]] Lock* release() {
    Lock* const handed = result_ == 1 ? lock_ : nullptr;
    result_ = 0;
    return handed;
  }

 private:
  Lock* lock_;
  int result_;
};

// A hold of a readers-writer lock (registries, child sets, data sets):
// CQVHold hold(lock, exclusive, timeoutMs).
using CQVHold = CQVHoldT<CQVRWLock>;
// A hold of an entity's event lock: CQVEventHold hold(entity.lock, timeoutMs).
using CQVEventHold = CQVHoldT<SQVEventLock>;
