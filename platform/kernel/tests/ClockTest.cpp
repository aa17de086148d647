#include "platform/kernel/Clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace platform::kernel {
namespace {

using namespace std::chrono_literals;

TEST(Clock, PerformanceCounterRunsAtTenMegahertz) {
  EXPECT_EQ(QueryPerformanceFrequency(), 10'000'000);
  const int64_t c0 = QueryPerformanceCounter();
  const uint64_t t0 = GetTickCount64();
  std::this_thread::sleep_for(50ms);
  const int64_t c1 = QueryPerformanceCounter();
  const uint64_t t1 = GetTickCount64();
  EXPECT_GE(c1 - c0, 500'000);  // at least 50 ms of 100-ns counts
  EXPECT_GE(t1 - t0, 49u);
  // Counter and tick count describe the same interval.
  EXPECT_NEAR(static_cast<double>(c1 - c0) / 10'000.0, static_cast<double>(t1 - t0), 20.0);
}

TEST(Clock, LocalTimeAndFileTimeAgreeWithTheSystemClock) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  const SYSTEMTIME st = GetLocalTime();
  EXPECT_EQ(st.wYear, tm.tm_year + 1900);
  EXPECT_GE(st.wMonth, 1);
  EXPECT_LE(st.wMonth, 12);
  EXPECT_LT(st.wMilliseconds, 1000);
  const FILETIME ft = GetSystemTimeAsFileTime();
  const uint64_t t = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
  const uint64_t unixSeconds = (t - 116'444'736'000'000'000ull) / 10'000'000ull;
  EXPECT_NEAR(static_cast<double>(unixSeconds), static_cast<double>(now), 2.0);
}

TEST(Clock, RemainingTimeoutKeepsInfiniteInfinite) {
  struct Case {
    uint32_t timeout;
    uint64_t start, now;
    uint32_t expected;
  } cases[] = {
      {kInfinite, 0, 5'000'000'000ull, kInfinite},
      {100, 1000, 1000, 100},
      {100, 1000, 1040, 60},
      {100, 1000, 1100, 0},
      {100, 1000, 9000, 0},
      {0, 5, 5, 0},
      {100, 1000, 900, 100},  // clock read before the start counts as no time passed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RemainingTimeout(c.timeout, c.start, c.now), c.expected)
        << c.timeout << " " << c.start << " " << c.now;
  }
}

class FixedClock : public ClockSource {
 public:
  int64_t counter = 0;
  uint64_t ticks = 0;
  SYSTEMTIME local{};
  int64_t PerformanceCounter() noexcept override { return counter; }
  uint64_t TickCount64() noexcept override { return ticks; }
  SYSTEMTIME LocalTime() noexcept override { return local; }
  FILETIME SystemTime() noexcept override { return FILETIME{1, 2}; }
};

TEST(Clock, InjectedClockReplacesEveryReadingAndNests) {
  FixedClock outer;
  outer.counter = 123;
  outer.ticks = 0x1'0000'0005ull;
  outer.local.wYear = 2007;
  outer.local.wHour = 9;
  outer.local.wMilliseconds = 7;
  {
    ScopedClockOverride o(outer);
    EXPECT_EQ(QueryPerformanceCounter(), 123);
    EXPECT_EQ(GetTickCount64(), 0x1'0000'0005ull);
    EXPECT_EQ(GetTickCount(), 5u) << "the 32-bit tick count wraps";
    EXPECT_EQ(GetLocalTime().wYear, 2007);
    EXPECT_EQ(GetSystemTimeAsFileTime().dwHighDateTime, 2u);
    FixedClock inner;
    inner.counter = 9;
    {
      ScopedClockOverride i(inner);
      EXPECT_EQ(QueryPerformanceCounter(), 9);
    }
    EXPECT_EQ(QueryPerformanceCounter(), 123);
  }
  EXPECT_NE(QueryPerformanceCounter(), 123);
}

}  // namespace
}  // namespace platform::kernel
