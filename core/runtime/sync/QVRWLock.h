#pragma once
// The core's readers-writer lock, built on kernel events so that a hold has no
// owning thread: one thread may take a hold and another release it, which the
// hand-over of data-set holds to subscribers relies on.
//
// Every Lock passes the entry gate (an auto-reset event). A shared holder opens
// it again at once; an exclusive holder keeps it closed until it leaves, and so
// does an exclusive request that waits for the holders to leave, so waiting
// writers go before new readers. Every wait also ends with -1 when the owner
// handle or the core abort event is signalled. The counters change under a
// guard that is never held across a wait: a plain mutex, so that holders
// that leave together (the subscribers a data set handed its holds to) pass
// it in turn without sleeping on an event.
//
// Results: 1 done, 0 time-out, -1 aborted, -2 failed or wrong state.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/runtime/sync/QVEventSet.h"
#include "platform/kernel/Event.h"

class CQVRWLock {
 public:
  CQVRWLock() = default;
  CQVRWLock(const CQVRWLock&) = delete;
  CQVRWLock& operator=(const CQVRWLock&) = delete;
  ~CQVRWLock() { Destroy(); }

  // 1 created; 0 when already created (nothing changes). The owner handle
  // (an entity's gate) may be null.
  int Create(const platform::kernel::EventHandle& owner = nullptr);
  // Drops the three events and zeroes every field; waits in progress keep
  // their events alive. Callable in any state. Returns 1.
  int Destroy();

  // A shared hold for exclusive == 0, an exclusive one otherwise. An exclusive
  // request that finds holders waits for them with the same time-out again, so
  // one call can take up to twice the time-out.
  int Lock(int exclusive, uint32_t timeoutMs);
  // Releases one hold. 1, or -2 when the lock is not held.
  int Unlock();
  // A holder that hands n holds over to other parties (each of which releases
  // one later) adds them before its own Unlock; that Unlock then passes the
  // lock on as n shared holds. 1, or -2 when the lock is not held or n is
  // negative.
  int AddPendingHolds(int32_t n);

  // Diagnostics: 0 not created, 1 free, 2 held.
  int32_t State() const { return state_.load(std::memory_order_acquire); }
  int32_t Holders() const { return holders_.load(std::memory_order_relaxed); }
  int32_t Exclusive() const { return exclusive_.load(std::memory_order_relaxed); }
  int32_t PendingHolds() const { return pendingHolds_.load(std::memory_order_relaxed); }
  // The event that is signalled exactly while nobody holds the lock (null
  // when not created).
  platform::kernel::EventHandle NoHoldersEvent() const;

 private:
  // The wait sets one Lock waits on, copied under handleMutex_ so that a
  // concurrent Destroy never frees an event under the wait.
  bool CopyGateSet(SQVWaitSetCopy& out) const;
  bool CopyFreeSet(SQVWaitSetCopy& out) const;
  // Takes the first hold of a free lock; the guard is held.
  void TakeFirstHold(int32_t exclusive);

  // The guard: a plain mutex around every change of the counters, never
  // held across a wait. Create and Destroy take it too, so the events below
  // can be used under it without copying their handles.
  std::mutex guard_;
  // The counters change only while the guard is held; they are atomics so
  // that the diagnostics may read them without it.
  std::atomic<int32_t> state_{0};
  platform::kernel::EventHandle gate_;
  platform::kernel::EventHandle noHolders_;
  std::atomic<int32_t> holders_{0};
  std::atomic<int32_t> exclusive_{0};
  std::atomic<int32_t> pendingHolds_{0};
  platform::kernel::EventHandle gateSet_[kQVWaitSetMax];
  platform::kernel::EventHandle freeSet_[kQVWaitSetMax];
  int32_t count_ = 0;
  int32_t ownIndex_ = 0;

  // Guards the handle fields for the copies of the wait sets; held only
  // while handles are copied, never across a wait.
  mutable std::mutex handleMutex_;
};
