#pragma once
// Internal to this layer: time-outs of the waits that loop over the queue.

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/kernel/Event.h"
#include "platform/messages/ThreadQueue.h"

namespace platform::messages::detail {

// Milliseconds until t, rounded up so a wait never ends just before a due
// time and spins with zero-length waits.
inline uint32_t MillisecondsUntil(SteadyClock::time_point t) {
  const auto now = SteadyClock::now();
  if (t <= now) {
    return 0;
  }
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
  return static_cast<uint32_t>(std::min<int64_t>(ms, kernel::kInfinite - 1));
}

// A time-out that started when the object was made; kInfinite stays infinite.
class WaitDeadline {
 public:
  explicit WaitDeadline(uint32_t timeoutMs)
      : infinite_(timeoutMs == kernel::kInfinite),
        end_(SteadyClock::now() + std::chrono::milliseconds(infinite_ ? 0 : timeoutMs)) {}
  uint32_t Remaining() const { return infinite_ ? kernel::kInfinite : MillisecondsUntil(end_); }

 private:
  bool infinite_;
  SteadyClock::time_point end_;
};

// One wait slice: the remaining time-out, cut short at the next timer.
inline uint32_t WaitSlice(uint32_t remainingMs, SteadyClock::time_point nextTimer) {
  if (nextTimer == SteadyClock::time_point::max()) {
    return remainingMs;
  }
  return std::min(remainingMs, MillisecondsUntil(nextTimer));
}

}  // namespace platform::messages::detail
