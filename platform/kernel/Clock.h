#pragma once
// Performance counter, tick counts and local time. The counter runs at a
// fixed 10 MHz (100-ns units of the monotonic clock). Tests may replace the
// source of every reading with their own clock; waits always use real time.

#include <cstdint>

#include "platform/kernel/Event.h"
#include "platform/wintypes/WinTypes.h"

namespace platform::kernel {

inline constexpr int64_t kPerformanceFrequency = 10'000'000;

int64_t QueryPerformanceCounter() noexcept;
inline int64_t QueryPerformanceFrequency() noexcept { return kPerformanceFrequency; }
// Milliseconds since an arbitrary origin (system start); the 32-bit form wraps.
uint64_t GetTickCount64() noexcept;
inline uint32_t GetTickCount() noexcept { return static_cast<uint32_t>(GetTickCount64()); }
// Local wall-clock time with milliseconds.
SYSTEMTIME GetLocalTime() noexcept;
// Wall-clock time in 100-ns units since 1601-01-01 UTC.
FILETIME GetSystemTimeAsFileTime() noexcept;

void Sleep(uint32_t milliseconds) noexcept;

// What is left of a time-out started at startTick (GetTickCount64 values);
// kInfinite stays kInfinite and an expired time-out gives 0.
uint32_t RemainingTimeout(uint32_t timeoutMs, uint64_t startTick, uint64_t nowTick) noexcept;

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual int64_t PerformanceCounter() noexcept = 0;
  virtual uint64_t TickCount64() noexcept = 0;
  virtual SYSTEMTIME LocalTime() noexcept = 0;
  virtual FILETIME SystemTime() noexcept = 0;
};

// Routes every reading of this header to another clock while it lives.
// Overrides nest; the innermost wins.
class ScopedClockOverride {
 public:
  explicit ScopedClockOverride(ClockSource& source) noexcept;
  ~ScopedClockOverride();
  ScopedClockOverride(const ScopedClockOverride&) = delete;
  ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

 private:
  ClockSource* previous_;
};

}  // namespace platform::kernel
