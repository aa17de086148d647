#pragma once
// A wait set: up to three handles waited on as "any one of them". The order is
// fixed: the owner handle (an entity's gate) when one is given, then the core
// abort event, then the object's own event, always last. The lowest signalled
// position wins, so an owner that closes or a core abort takes precedence over
// the own event and the wait ends with -1.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/kernel/Event.h"

inline constexpr int kQVWaitSetMax = 3;

// One wait on a set of handles whose own event is at ownIndex, mapped to the
// core's results: 1 the own event fired, 0 time-out, -1 another handle fired,
// -2 the wait failed.
int QVWaitOnSet(std::span<platform::kernel::Waitable* const> set, int ownIndex, uint32_t timeoutMs);

// Copies of the handles of a wait set, taken for the length of one wait so that
// a concurrent Destroy never frees an event under the waiter.
struct SQVWaitSetCopy {
  platform::kernel::EventHandle keep[kQVWaitSetMax];
  platform::kernel::Waitable* objects[kQVWaitSetMax] = {};
  int count = 0;
  int ownIndex = -1;

  void Add(const platform::kernel::EventHandle& handle) {
    keep[count] = handle;
    objects[count] = handle.get();
    ++count;
  }
  int Wait(uint32_t timeoutMs) const {
    return QVWaitOnSet(std::span<platform::kernel::Waitable* const>(objects, static_cast<size_t>(count)),
                       ownIndex, timeoutMs);
  }
};

// Fills a wait set in the fixed order and returns the own index.
int QVBuildWaitSet(platform::kernel::EventHandle (&set)[kQVWaitSetMax],
                   const platform::kernel::EventHandle& owner, const platform::kernel::EventHandle& own);

// The wait set of an agent's queue signal and similar: its owner builds it and
// waits on it; any thread signals it.
struct SQVEventSet {
  // Changed under the handle mutex; read without it.
  std::atomic<int32_t> valid{0};
  platform::kernel::EventHandle ownEvent;
  platform::kernel::EventHandle handles[kQVWaitSetMax];
  int32_t count = 0;
  int32_t ownIndex = 0;
  int32_t totalCount = 0;

  SQVEventSet() = default;
  SQVEventSet(const SQVEventSet&) = delete;
  SQVEventSet& operator=(const SQVEventSet&) = delete;
  ~SQVEventSet() { Destroy(); }

  // Creates the own event and builds the set around it; the owner handle may
  // be null. 1 built, 0 already built (nothing changes).
  int Create(const platform::kernel::EventHandle& owner, bool manualReset, bool initiallySignalled);
  // Builds the set around an existing own event. 1 built, 0 already built,
  // -2 without an own event.
  int Build(const platform::kernel::EventHandle& owner, platform::kernel::EventHandle own);
  // Drops every handle; waits in progress keep their events alive.
  void Destroy();

  // 1 the own event fired, 0 time-out, -1 another handle of the set fired,
  // -2 no own event or the wait failed.
  int Wait(uint32_t timeoutMs) const;
  // 1 when the own event exists and was set, else -2. Any thread.
  int Signal() const;
  // The own event (a copy of the handle), null when not built.
  platform::kernel::EventHandle OwnEvent() const;

 private:
  // Guards the handle fields against a concurrent Destroy; never held across
  // a wait.
  mutable std::mutex handleMutex_;
};
