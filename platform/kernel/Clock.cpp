#include "platform/kernel/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace platform::kernel {

namespace {

int64_t MonotonicNs() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116'444'736'000'000'000ull;

class SystemClock final : public ClockSource {
 public:
  int64_t PerformanceCounter() noexcept override { return MonotonicNs() / 100; }
  uint64_t TickCount64() noexcept override { return static_cast<uint64_t>(MonotonicNs() / 1'000'000); }

  SYSTEMTIME LocalTime() noexcept override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::localtime_r(&ts.tv_sec, &tm);
    SYSTEMTIME st{};
    st.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    st.wDay = static_cast<uint16_t>(tm.tm_mday);
    st.wHour = static_cast<uint16_t>(tm.tm_hour);
    st.wMinute = static_cast<uint16_t>(tm.tm_min);
    st.wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    st.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1'000'000);
    return st;
  }

  FILETIME SystemTime() noexcept override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const uint64_t t = kFileTimeUnixEpoch + static_cast<uint64_t>(ts.tv_sec) * 10'000'000ull +
                       static_cast<uint64_t>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32)};
  }
};

// Never destroyed: a library that uses the clock may still read it from its
// own unload step while the process ends. Null in g_source means this one.
ClockSource& TheSystemClock() noexcept {
  static auto* const clock = new SystemClock();
  return *clock;
}
std::atomic<ClockSource*> g_source{nullptr};

ClockSource& Source() noexcept {
  ClockSource* const source = g_source.load(std::memory_order_acquire);
  return source != nullptr ? *source : TheSystemClock();
}

}  // namespace

int64_t QueryPerformanceCounter() noexcept { return Source().PerformanceCounter(); }
uint64_t GetTickCount64() noexcept { return Source().TickCount64(); }
SYSTEMTIME GetLocalTime() noexcept { return Source().LocalTime(); }
FILETIME GetSystemTimeAsFileTime() noexcept { return Source().SystemTime(); }

void Sleep(uint32_t milliseconds) noexcept {
  if (milliseconds == kInfinite) {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::hours(24));
    }
  }
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t RemainingTimeout(uint32_t timeoutMs, uint64_t startTick, uint64_t nowTick) noexcept {
  if (timeoutMs == kInfinite) {
    return kInfinite;
  }
  const uint64_t elapsed = nowTick >= startTick ? nowTick - startTick : 0;
  return elapsed >= timeoutMs ? 0 : timeoutMs - static_cast<uint32_t>(elapsed);
}

ScopedClockOverride::ScopedClockOverride(ClockSource& source) noexcept
    : previous_(g_source.exchange(&source, std::memory_order_acq_rel)) {}

ScopedClockOverride::~ScopedClockOverride() { g_source.store(previous_, std::memory_order_release); }

}  // namespace platform::kernel
