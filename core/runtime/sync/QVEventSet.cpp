#include "core/runtime/sync/QVEventSet.h"

#include <utility>

#include "core/runtime/sync/QVCoreAbort.h"

namespace pk = platform::kernel;

int QVWaitOnSet(std::span<pk::Waitable* const> set, int ownIndex, uint32_t timeoutMs) {
  if (set.empty() || ownIndex < 0 || static_cast<size_t>(ownIndex) >= set.size()) {
    return -2;
  }
  const uint32_t r = pk::WaitAny(set, timeoutMs);
  if (r == pk::kWaitTimeout) {
    return 0;
  }
  if (r == pk::kWaitFailed || r >= pk::kWaitObject0 + set.size()) {
    return -2;
  }
  return r - pk::kWaitObject0 == static_cast<uint32_t>(ownIndex) ? 1 : -1;
}

int QVBuildWaitSet(pk::EventHandle (&set)[kQVWaitSetMax], const pk::EventHandle& owner,
                   const pk::EventHandle& own) {
  int n = 0;
  if (owner) {
    set[n++] = owner;
  }
  set[n++] = QVCoreAbortEvent();
  set[n] = own;
  return n;
}

int SQVEventSet::Create(const pk::EventHandle& owner, bool manualReset, bool initiallySignalled) {
  {
    std::lock_guard lock(handleMutex_);
    if (valid != 0) {
      return 0;
    }
  }
  return Build(owner, pk::CreateEvent(manualReset, initiallySignalled));
}

int SQVEventSet::Build(const pk::EventHandle& owner, pk::EventHandle own) {
  if (!own) {
    return -2;
  }
  std::lock_guard lock(handleMutex_);
  if (valid != 0) {
    return 0;
  }
  ownIndex = QVBuildWaitSet(handles, owner, own);
  count = ownIndex + 1;
  totalCount = count;
  ownEvent = std::move(own);
  valid.store(1, std::memory_order_release);
  return 1;
}

void SQVEventSet::Destroy() {
  std::lock_guard lock(handleMutex_);
  for (pk::EventHandle& h : handles) {
    h.reset();
  }
  ownEvent.reset();
  valid.store(0, std::memory_order_release);
  count = 0;
  ownIndex = 0;
  totalCount = 0;
}

int SQVEventSet::Wait(uint32_t timeoutMs) const {
  SQVWaitSetCopy set;
  {
    std::lock_guard lock(handleMutex_);
    if (!ownEvent || count <= 0) {
      return -2;
    }
    for (int i = 0; i < count; ++i) {
      set.Add(handles[i]);
    }
    set.ownIndex = ownIndex;
  }
  return set.Wait(timeoutMs);
}

int SQVEventSet::Signal() const {
  pk::EventHandle own;
  {
    std::lock_guard lock(handleMutex_);
    own = ownEvent;
  }
  if (!own) {
    return -2;
  }
  // Set outside the mutex: the thread it wakes may reach for the set at once.
  own->Set();
  return 1;
}

pk::EventHandle SQVEventSet::OwnEvent() const {
  std::lock_guard lock(handleMutex_);
  return ownEvent;
}
