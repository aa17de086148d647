#include "core/runtime/sync/QVEventLock.h"

namespace pk = platform::kernel;

int SQVEventLock::Create(bool manualReset, bool initiallySignalled, int32_t trackState) {
  std::lock_guard lock(handleMutex_);
  if (event) {
    return 0;
  }
  event = pk::CreateEvent(manualReset, initiallySignalled);
  track = trackState;
  state.store(1, std::memory_order_release);
  return 1;
}

void SQVEventLock::Close() {
  std::lock_guard lock(handleMutex_);
  state.store(0, std::memory_order_release);
  event.reset();
}

int SQVEventLock::Lock(uint32_t timeoutMs) {
  const int32_t s = state.load(std::memory_order_acquire);
  if (s != 1 && s != 2) {
    return -2;
  }
  pk::EventHandle e;
  int32_t tracked;
  {
    std::lock_guard lock(handleMutex_);
    e = event;
    tracked = track;
  }
  if (!e) {
    return -2;
  }
  const uint32_t r = pk::WaitOne(*e, timeoutMs);
  if (r == pk::kWaitTimeout) {
    return 0;
  }
  if (r != pk::kWaitObject0) {
    return -2;
  }
  if (tracked != 0) {
    // Only a live lock records the hold: a Close during the wait stays closed.
    int32_t expected = 1;
    state.compare_exchange_strong(expected, 2, std::memory_order_acq_rel);
  }
  return 1;
}

int SQVEventLock::Unlock() {
  std::lock_guard lock(handleMutex_);
  const int32_t s = state.load(std::memory_order_acquire);
  if ((s != 1 && s != 2) || !event) {
    return -2;
  }
  if (track != 0) {
    state.store(1, std::memory_order_release);
  }
  event->Set();
  return 1;
}

pk::EventHandle SQVEventLock::Handle() const {
  std::lock_guard lock(handleMutex_);
  return event;
}

bool SQVEventLock::SetOrGone() const {
  std::lock_guard lock(handleMutex_);
  return !event || event->IsSignalled();
}
