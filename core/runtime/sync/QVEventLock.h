#pragma once
// A plain lock on one kernel event. Every entity carries two: its gate (a
// manual-reset event, untracked) and its lock (an auto-reset event, tracked).
// Like every lock of the core it has no owning thread: any thread may unlock.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/kernel/Event.h"

struct SQVEventLock {
  // 0 not created, 1 free, 2 taken (recorded only with the track flag).
  std::atomic<int32_t> state{0};
  platform::kernel::EventHandle event;
  int32_t track = 0;

  SQVEventLock() = default;
  SQVEventLock(const SQVEventLock&) = delete;
  SQVEventLock& operator=(const SQVEventLock&) = delete;

  // The owner creates the event and sets state 1. 1 created, 0 already created.
  int Create(bool manualReset, bool initiallySignalled, int32_t trackState);
  // Drops the event (waits in progress keep it alive) and returns to state 0.
  void Close();

  // 1 taken, 0 time-out, -2 not created or the wait failed.
  int Lock(uint32_t timeoutMs);
  // Sets the event. 1, or -2 when not created.
  int Unlock();
  // A copy of the event handle (null when not created), e.g. to use a gate as
  // the owner handle of wait sets.
  platform::kernel::EventHandle Handle() const;
  // The event is set, or there is none (an entity's gate then counts as
  // closed). Copies no handle.
  bool SetOrGone() const;

 private:
  // Guards the handle against a concurrent Close; never held across a wait.
  mutable std::mutex handleMutex_;
};
