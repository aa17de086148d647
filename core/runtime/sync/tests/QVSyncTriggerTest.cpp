#include "core/runtime/sync/QVSyncTrigger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/sync/tests/QVTestClock.h"
#include "core/runtime/sync/tests/QVTestWaits.h"
#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

namespace {

constexpr int64_t kScaledFrequency = 10'000'000'000;  // 10 MHz x 1000
constexpr int64_t kPeriod25 = 400'000'000;            // scaled ticks at 25 Hz

TEST(SyncTriggerSuper, BaseTriggerCannotRun) {
  CQVHWS_SyncTrigger_Super t;
  int error = -5;
  EXPECT_EQ(t.SetRate(0.00000001, 0.0, &error), -1);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(t.SetRate(25.0, 0.0, &error), 0);
  EXPECT_EQ(error, kQVErrSetMode);
  EXPECT_EQ(t.Rate(), 25.0);
  EXPECT_EQ(t.Period(), 0.04);
  EXPECT_FALSE(t.IsConfigured());
  EXPECT_EQ(t.Start(&error), 0);
  EXPECT_EQ(error, kQVErrInitObject);
  EXPECT_EQ(t.Stop(&error), 0);
  EXPECT_EQ(error, kQVErrInitObject);
  int64_t value = 77;
  int32_t invalid = 0;
  EXPECT_EQ(t.TimeToNextMs(&value, &invalid), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(invalid, 1);
  value = 77;
  invalid = 0;
  EXPECT_EQ(t.TimeToNext100ns(&value, &invalid), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(invalid, 1);
  t.Release();
  EXPECT_EQ(t.Rate(), 0.0);
  EXPECT_EQ(t.SetRate(25.0, 0.0, nullptr), 0) << "the error out-parameter is optional";
}

TEST(SyncTrigger, SetRateScalesThePeriodAndRoundsAnExactHalfDown) {
  struct Case {
    double rate;
    int64_t periodLength;
  } cases[] = {
      {25.0, kPeriod25},     // 40 ms exactly
      {29.97, 333'667'000},  // 333,667,000.33
      {3.0, 3'333'333'333},  // 3,333,333,333.33
      {7.0, 1'428'571'429},  // 1,428,571,428.57
      {4'000'000'000.0, 2},  // 2.5
      {800'000'000.0, 12},   // 12.5
  };
  for (const Case& c : cases) {
    CQVHWS_SyncTrigger_QPC t;
    int error = -5;
    ASSERT_EQ(t.SetRate(c.rate, 0.0, &error), 1) << c.rate;
    EXPECT_EQ(error, kQVErrNone);
    EXPECT_TRUE(t.IsConfigured());
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.ScaledFrequency(), kScaledFrequency);
    EXPECT_EQ(t.PeriodLength(), c.periodLength) << c.rate;
    EXPECT_EQ(t.Period(), 1.0 / c.rate);
    EXPECT_EQ(t.Lead(), 0);
  }
  CQVHWS_SyncTrigger_QPC withLead;
  ASSERT_EQ(withLead.SetRate(25.0, 0.002, nullptr), 1);
  EXPECT_EQ(withLead.Lead(), 20'000'000) << "2 ms in scaled ticks";
}

TEST(SyncTrigger, SetRateRefusesBadRatesAndASecondRate) {
  CQVHWS_SyncTrigger_QPC t;
  int error = -5;
  for (double rate : {0.0, -25.0, 0.00000009, std::numeric_limits<double>::quiet_NaN(), 2e10}) {
    error = -5;
    EXPECT_EQ(t.SetRate(rate, 0.0, &error), 0) << rate;
    EXPECT_EQ(error, kQVErrParamMismatch) << rate;
    EXPECT_FALSE(t.IsConfigured());
  }
  ASSERT_EQ(t.SetRate(25.0, 0.0, &error), 1);
  EXPECT_EQ(t.SetRate(50.0, 0.0, &error), 0);
  EXPECT_EQ(error, kQVErrAlreadyExists);
  EXPECT_EQ(t.PeriodLength(), kPeriod25) << "unchanged";
  t.Release();
  EXPECT_FALSE(t.IsConfigured());
  EXPECT_EQ(t.PeriodLength(), 0);
  ASSERT_EQ(t.SetRate(50.0, 0.0, &error), 1) << "after Release";
  EXPECT_EQ(t.PeriodLength(), 200'000'000);
}

TEST(SyncTrigger, StartStopFollowTheStates) {
  QVTestClock clock;
  clock.Freeze(1'000'000);
  CQVHWS_SyncTrigger_QPC t;
  int error = -5;
  EXPECT_EQ(t.Start(&error), 0);
  EXPECT_EQ(error, kQVErrInitObject);
  EXPECT_EQ(t.Stop(&error), 0);
  EXPECT_EQ(error, kQVErrInitObject);
  int64_t missed = 0;
  EXPECT_EQ(t.WaitNext(&missed), 0) << "not running";

  ASSERT_EQ(t.SetRate(25.0, 0.0, &error), 1);
  ASSERT_EQ(t.Start(&error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(t.StartTime(), 1'000'000'000);
  EXPECT_EQ(t.CurrentDue(), 1'000'000'000);
  EXPECT_EQ(t.NextDue(), 1'000'000'000 + kPeriod25);
  EXPECT_EQ(t.Start(&error), 0);
  EXPECT_EQ(error, kQVErrEntityWrongState);
  EXPECT_EQ(t.Stop(&error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_TRUE(t.IsConfigured());
  EXPECT_EQ(t.WaitNext(&missed), 0) << "stopped";
  EXPECT_EQ(t.Start(&error), 1) << "a stopped trigger starts again";

  t.Release();
  EXPECT_FALSE(t.IsRunning()) << "a released trigger does not run on a zero period";
  EXPECT_EQ(t.WaitNext(&missed), 0);
}

TEST(SyncTrigger, TimeToNextCountsDownToTheNextBoundary) {
  QVTestClock clock;
  clock.Freeze(5'000'000);
  CQVHWS_SyncTrigger_QPC t;
  int64_t value = 0;
  int32_t invalid = 0;
  EXPECT_EQ(t.TimeToNextMs(&value, &invalid), 0);
  EXPECT_EQ(invalid, 1);
  EXPECT_EQ(t.RunTime100ns(&value), 0);
  ASSERT_EQ(t.SetRate(25.0, 0.0, nullptr), 1);
  ASSERT_EQ(t.Start(nullptr), 1);

  struct Case {
    int64_t counter;
    int64_t ms, t100ns;
  } cases[] = {
      {5'000'000, 40, 400'000},  // right after Start: one period
      {5'100'000, 30, 300'000},
      {5'000'000 + 399'999, 0, 1},           // one count before the boundary
      {5'000'000 + 500'000, -10, -100'000},  // the boundary has passed
  };
  for (const Case& c : cases) {
    clock.Freeze(c.counter);
    invalid = 1;
    EXPECT_EQ(t.TimeToNextMs(&value, &invalid), 1);
    EXPECT_EQ(value, c.ms) << c.counter;
    EXPECT_EQ(invalid, 0);
    EXPECT_EQ(t.TimeToNext100ns(&value, &invalid), 1);
    EXPECT_EQ(value, c.t100ns) << c.counter;
  }
  EXPECT_EQ(t.RunTime100ns(&value), 1);
  EXPECT_EQ(value, 0) << "no period has been waited for yet";
}

TEST(SyncTrigger, OnTimeCallerWaitsForTheNextBoundary) {
  QVTestClock clock;
  clock.RunFrom(7'000'000);
  CQVHWS_SyncTrigger_QPC t;
  ASSERT_EQ(t.SetRate(25.0, 0.0, nullptr), 1);
  ASSERT_EQ(t.Start(nullptr), 1);
  int64_t missed = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(t.WaitNext(&missed), 1);
  EXPECT_GE(QVElapsedMs(start), 39.0);
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(t.PeriodCount(), 1);
  EXPECT_EQ(t.CurrentDue(), t.StartTime() + kPeriod25);
  EXPECT_GE(pk::QueryPerformanceCounter() * 1000, t.CurrentDue()) << "no lead: not before the boundary";
  int64_t run = 0;
  EXPECT_EQ(t.RunTime100ns(&run), 1);
  EXPECT_EQ(run, 400'000);
}

TEST(SyncTrigger, LateCallerSkipsMissedPeriodsAndStaysOnTheGrid) {
  QVTestClock clock;
  clock.Freeze(1'000'000);
  CQVHWS_SyncTrigger_QPC t;
  ASSERT_EQ(t.SetRate(25.0, 0.0, nullptr), 1);
  ASSERT_EQ(t.Start(nullptr), 1);
  const int64_t start = t.StartTime();

  // Back 2.5 periods after the first due boundary (start + 1 period).
  clock.RunFrom(1'000'000 + 400'000 + 1'000'000);
  int64_t missed = 10;
  const auto waitStart = std::chrono::steady_clock::now();
  ASSERT_EQ(t.WaitNext(&missed), 1);
  EXPECT_EQ(missed, 13) << "3 periods added to the caller's counter";
  EXPECT_EQ(t.PeriodCount(), 4);
  EXPECT_EQ(t.CurrentDue(), start + 4 * kPeriod25) << "the next boundary of the grid laid down at Start";
  EXPECT_EQ(t.NextDue(), start + 5 * kPeriod25);
  EXPECT_GE(QVElapsedMs(waitStart), 19.0) << "half a period was left to that boundary";
  EXPECT_GE(pk::QueryPerformanceCounter() * 1000, t.CurrentDue());
  int64_t run = 0;
  EXPECT_EQ(t.RunTime100ns(&run), 1);
  EXPECT_EQ(run, 1'600'000);
}

TEST(SyncTrigger, LeadEndsTheWaitEarly) {
  QVTestClock clock;
  clock.RunFrom(3'000'000);
  CQVHWS_SyncTrigger_QPC t;
  ASSERT_EQ(t.SetRate(25.0, 0.030, nullptr), 1);  // 40 ms periods, 30 ms lead
  ASSERT_EQ(t.Start(nullptr), 1);
  ASSERT_EQ(t.WaitNext(nullptr), 1);
  const int64_t now = pk::QueryPerformanceCounter() * 1000;
  EXPECT_GE(now, t.CurrentDue() - t.Lead());
  EXPECT_EQ(t.PeriodCount(), 1);
}

}  // namespace
