#include "core/runtime/sync/QVClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/runtime/sync/tests/QVTestClock.h"

namespace {

TEST(Clock, TimesFollowThePerformanceCounter) {
  struct Case {
    int64_t counter;
    uint64_t ms, t100ns;
  } cases[] = {
      {0, 0, 0},
      {9'999, 0, 9'999},
      {123'456'789, 12'345, 123'456'789},
      // Ten years of uptime: far from any overflow of counter x 1000.
      {3'155'760'000'000'000, 315'576'000'000, 3'155'760'000'000'000},
  };
  QVTestClock clock;
  for (const Case& c : cases) {
    clock.Freeze(c.counter);
    EXPECT_EQ(QVGetTimeMs(), c.ms) << c.counter;
    EXPECT_EQ(QVGetTime100ns(), c.t100ns) << c.counter;
  }
}

TEST(Clock, RealTimesAreMonotonicAndAdvanceWithSleep) {
  const uint64_t ms0 = QVGetTimeMs();
  const uint64_t ns0 = QVGetTime100ns();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint64_t ms1 = QVGetTimeMs();
  const uint64_t ns1 = QVGetTime100ns();
  EXPECT_GE(ms1 - ms0, 20u);
  EXPECT_GE(ns1 - ns0, 200'000u);
  EXPECT_LT(ms1 - ms0, 60'000u);
}

TEST(Clock, DoubleConversionKeepsTheTopBit) {
  EXPECT_EQ(QVDoubleToU64(0.0), 0u);
  EXPECT_EQ(QVDoubleToU64(-5.0), 0u);
  EXPECT_EQ(QVDoubleToU64(12345.9), 12345u);
  EXPECT_EQ(QVDoubleToU64(9223372036854775808.0), uint64_t{1} << 63);
  EXPECT_EQ(QVDoubleToU64(9223372036854775808.0 + 4096.0), (uint64_t{1} << 63) + 4096u);
  EXPECT_EQ(QVDoubleToU64(1.5 * 9223372036854775808.0), (uint64_t{3} << 62));
}

TEST(HiResClock, SamplesTheCounterIn100nsUnits) {
  QVTestClock clock;
  clock.Freeze(50'000'123);
  SQVHiResClock hires = SQVHiResClock::FromCounter();
  EXPECT_EQ(hires.frequency, 10'000'000.0);
  EXPECT_EQ(hires.Sample(), 1);
  EXPECT_EQ(hires.raw, 50'000'123);
  EXPECT_EQ(hires.time, 50'000'123);

  clock.Freeze(70'000'000);
  int64_t out = 0;
  EXPECT_EQ(hires.Now(out), 1);
  EXPECT_EQ(out, 70'000'000);
  EXPECT_EQ(hires.raw, 70'000'000) << "Now updates raw";
  EXPECT_EQ(hires.time, 50'000'123) << "Now leaves the time field";

  // Another frequency scales: 1000 counts per second are 10000 units each.
  hires.frequency = 1000.0;
  clock.Freeze(42);
  EXPECT_EQ(hires.Sample(), 1);
  EXPECT_EQ(hires.time, 420'000);
}

TEST(HiResClock, WithoutFrequencyFallsBackToTheTickCount) {
  QVTestClock clock;
  // Ticks are counter / 10000: 2^32 + 5 ms, of which the 32-bit count keeps 5.
  clock.Freeze(((int64_t{1} << 32) + 5) * 10'000);
  for (double frequency : {0.0, -1.0}) {
    SQVHiResClock hires;
    hires.frequency = frequency;
    EXPECT_EQ(hires.Sample(), 0) << frequency;
    EXPECT_EQ(hires.raw, 5) << "the 32-bit tick count, upper half zero";
    EXPECT_EQ(hires.time, 50'000);
    int64_t out = 0;
    EXPECT_EQ(hires.Now(out), 0);
    EXPECT_EQ(out, 50'000);
  }
}

}  // namespace
