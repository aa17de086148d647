#include "core/records/params/QVIntervalMeter.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/Clock.h"

namespace {

// The performance counter, set by the test.
class ManualCounter final : public platform::kernel::ClockSource {
 public:
  int64_t counter = 0;
  int64_t PerformanceCounter() noexcept override { return counter; }
  uint64_t TickCount64() noexcept override { return 0; }
  platform::SYSTEMTIME LocalTime() noexcept override { return {}; }
  platform::FILETIME SystemTime() noexcept override { return {}; }
};

class IntervalMeterTest : public ::testing::Test {
 protected:
  ManualCounter clock;
  platform::kernel::ScopedClockOverride override{clock};
  SQVIntervalMeter meter;

  // One step of d ticks; the out value of Measure.
  int64_t Step(int64_t d) {
    meter.qStart = clock.counter;
    clock.counter += d;
    int64_t out = -1;
    EXPECT_EQ(meter.Measure(&out), 1);
    return out;
  }
};

TEST_F(IntervalMeterTest, StartsFullOfTheExpectedInterval) {
  ASSERT_EQ(meter.Init(4, 0.02), 1);
  EXPECT_EQ(meter.qFrequency, 10'000'000);
  ASSERT_EQ(meter.ring.count, 4u);
  EXPECT_EQ(meter.iLastSlot, 3);
  for (int64_t slot : meter.ring) EXPECT_EQ(slot, 200'000);
  EXPECT_EQ(meter.qAverage, 200'000);
  EXPECT_EQ(meter.qPeak, 200'000);
  EXPECT_EQ(meter.qSum, 800'000);
  EXPECT_EQ(Step(100'000), 175'000);
  EXPECT_EQ(meter.qSum, 700'000);
  EXPECT_EQ(meter.qAverage, 175'000);
  EXPECT_EQ(meter.qPeak, 200'000);
  EXPECT_EQ(meter.qLast, 100'000);
}

TEST_F(IntervalMeterTest, PrefilledSamplesAreReplacedOneByOne) {
  ASSERT_EQ(meter.Init(4, 0.02), 1);
  const std::vector<int64_t> measured = {100'000, 300'000, 500'000, 700'000, 900'000};
  const std::vector<int64_t> averages = {175'000, 200'000, 275'000, 400'000, 600'000};
  for (size_t i = 0; i < measured.size(); ++i) {
    EXPECT_EQ(Step(measured[i]), averages[i]) << i;
    // Slot i % 4 took the sample, the later ones still hold the expected value.
    EXPECT_EQ(meter.ring[i % 4], measured[i]);
    if (i < 3) {
      EXPECT_EQ(meter.ring[i + 1], 200'000);
    }
  }
  EXPECT_EQ(meter.iWrite, 1);
  // The peak follows the samples at or above the average: (d + max(avg, peak)) / 2.
  EXPECT_EQ(meter.qPeak, 750'000);
}

TEST_F(IntervalMeterTest, NegativeExpectedStartsEmpty) {
  ASSERT_EQ(meter.Init(3, -1), 1);
  EXPECT_EQ(meter.qSamples, 0);
  EXPECT_EQ(meter.qAverage, 0);
  EXPECT_EQ(Step(123'456), 123'456);
  EXPECT_EQ(meter.qAverage, 123'456);
  EXPECT_EQ(meter.qPeak, 123'456);
  EXPECT_EQ(meter.qSamples, 1);
  EXPECT_EQ(Step(23'456), 73'456);
  EXPECT_EQ(meter.qSamples, 2);
}

TEST_F(IntervalMeterTest, WindowLengths) {
  const struct {
    double window;
    int result;
    uint64_t slots;
  } cases[] = {
      {2.5, 1, 3}, {3.0, 1, 3}, {3.00000001, 1, 3}, {1e-7, 1, 1}, {0.5, 1, 1}, {5e-8, 0, 0}, {-1, 0, 0},
  };
  for (const auto& c : cases) {
    SQVIntervalMeter m;
    EXPECT_EQ(m.Init(c.window, 0.01), c.result) << c.window;
    EXPECT_EQ(m.ring.count, c.slots) << c.window;
    if (c.slots != 0) {
      EXPECT_EQ(m.iLastSlot, static_cast<int64_t>(c.slots) - 1);
    }
  }
  SQVIntervalMeter huge;
  EXPECT_EQ(huge.Init(1e30, 0.01), -1);
  EXPECT_EQ(huge.ring.count, 0u);
}

TEST_F(IntervalMeterTest, MeasureWithoutInitAndAfterFree) {
  int64_t out = 42;
  EXPECT_EQ(meter.Measure(&out), 0);
  EXPECT_EQ(out, 42);
  ASSERT_EQ(meter.Init(2, 0.5), 1);
  meter.qSpare = 17;
  EXPECT_EQ(meter.Measure(nullptr), 1);
  EXPECT_EQ(meter.qSpare, 17);
  meter.Free();
  EXPECT_EQ(meter.ring.buffer, nullptr);
  EXPECT_EQ(meter.ring.capacity, 0u);
  EXPECT_EQ(meter.qFrequency, 0);
  EXPECT_EQ(meter.Measure(&out), 0);
  EXPECT_EQ(out, 42);
}

TEST_F(IntervalMeterTest, LongAveragesConvertWithoutOverflow) {
  // 10^12 s worth of ticks: a product of the whole average and 10^7 would not
  // fit in 64 bits.
  ASSERT_EQ(meter.Init(1, -1), 1);
  const int64_t ticks = 10'000'000'000'000'000 + 1234;
  EXPECT_EQ(Step(ticks), ticks);
}

}  // namespace
