#include "core/runtime/sync/QVClock.h"

#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

uint64_t QVDoubleToU64(double value) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!(value > 0.0)) {
    return 0;
  }
  if (value >= 2.0 * kTwo63) {
    return UINT64_MAX;
  }
  if (value >= kTwo63) {
    return static_cast<uint64_t>(value - kTwo63) + (uint64_t{1} << 63);
  }
  return static_cast<uint64_t>(value);
}

// The performance counter of the kernel layer never fails and its frequency is
// fixed, so neither clock needs the tick-count fallback.
uint64_t QVGetTimeMs() {
  const auto counter = static_cast<uint64_t>(pk::QueryPerformanceCounter());
  return counter * 1000u / static_cast<uint64_t>(pk::QueryPerformanceFrequency());
}

uint64_t QVGetTime100ns() {
  const auto counter = static_cast<double>(pk::QueryPerformanceCounter());
  return QVDoubleToU64(counter * 10'000'000.0 / static_cast<double>(pk::QueryPerformanceFrequency()));
}

SQVHiResClock SQVHiResClock::FromCounter() {
  SQVHiResClock clock;
  clock.frequency = static_cast<double>(pk::QueryPerformanceFrequency());
  return clock;
}

int SQVHiResClock::Now(int64_t& out) {
  if (frequency > 0.0) {
    raw = pk::QueryPerformanceCounter();
    out = static_cast<int64_t>(QVDoubleToU64(static_cast<double>(raw) / frequency * 10'000'000.0));
    return 1;
  }
  raw = static_cast<int64_t>(pk::GetTickCount());
  out = raw * 10000;
  return 0;
}

int SQVHiResClock::Sample() { return Now(time); }
