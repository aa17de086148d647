#pragma once
// A performance counter under the test's control, for the clock, frame-clock
// and trigger tests. Frozen, it returns one value; running, it starts from a
// value at its first reading and then advances with real time, so code that
// sleeps for real still sees its due times arrive. Tick counts follow the
// counter (counter / 10000).

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/kernel/Clock.h"

class QVTestClock final : public platform::kernel::ClockSource {
 public:
  QVTestClock() : override_(*this) {}

  void Freeze(int64_t counter) {
    std::lock_guard lock(mutex_);
    base_ = counter;
    running_ = false;
  }
  // The first reading after this call returns counter exactly.
  void RunFrom(int64_t counter) {
    std::lock_guard lock(mutex_);
    base_ = counter;
    running_ = true;
    anchor_.reset();
  }

  int64_t PerformanceCounter() noexcept override {
    std::lock_guard lock(mutex_);
    if (!running_) {
      return base_;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!anchor_) {
      anchor_ = now;
    }
    return base_ + std::chrono::duration_cast<std::chrono::nanoseconds>(now - *anchor_).count() / 100;
  }
  uint64_t TickCount64() noexcept override { return static_cast<uint64_t>(PerformanceCounter() / 10000); }
  platform::SYSTEMTIME LocalTime() noexcept override { return {}; }
  platform::FILETIME SystemTime() noexcept override { return {}; }

 private:
  std::mutex mutex_;
  int64_t base_ = 0;
  bool running_ = false;
  std::optional<std::chrono::steady_clock::time_point> anchor_;
  platform::kernel::ScopedClockOverride override_;
};
