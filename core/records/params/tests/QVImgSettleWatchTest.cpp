#include "core/records/params/QVImgSettleWatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/kernel/Clock.h"

namespace {

// The clock the watch reads, set by the test.
class ManualClock final : public platform::kernel::ClockSource {
 public:
  uint64_t now = 1000;
  int64_t PerformanceCounter() noexcept override { return 0; }
  uint64_t TickCount64() noexcept override { return now; }
  platform::SYSTEMTIME LocalTime() noexcept override { return {}; }
  platform::FILETIME SystemTime() noexcept override { return {}; }
};

// A 24-bit colour camera frame, every byte the given level.
struct Camera {
  SQVImgFormat format;
  std::vector<uint8_t> pixels;
  Camera(int32_t width, int32_t height) {
    format.Init(width, height, 0, nullptr, 1, 0, 0, 0);
    pixels.assign(static_cast<size_t>(format.BytPerBm), 0);
  }
  const void* Frame(uint8_t level) {
    for (auto& b : pixels) b = level;
    return pixels.data();
  }
};

class SettleWatchTest : public ::testing::Test {
 protected:
  ManualClock clock;
  platform::kernel::ScopedClockOverride override{clock};
  Camera camera{40, 30};
  SQVImgSettleWatch watch;

  void Start(float threshold, int32_t settle, int32_t maxWait) {
    ASSERT_EQ(watch.Init(&camera.format, SQVImgSettleParam{threshold, settle, maxWait}), 1);
  }
};

TEST_F(SettleWatchTest, StillSceneSettlesAfterTheSettleTime) {
  Start(0.01f, 300, 5000);
  EXPECT_EQ(watch.frames.fmt.tImage, 2u);
  EXPECT_EQ(watch.frames.frames.count, 3u);
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(100)), 0);  // the first frame
  for (uint64_t t : {1000u, 1100u, 1300u}) {
    clock.now = t;
    EXPECT_EQ(watch.Update(&camera.format, camera.Frame(100)), 0) << t;
  }
  clock.now = 1301;
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(100)), 1);
  EXPECT_EQ(watch.diffStat.mean, 0.0f);
}

TEST_F(SettleWatchTest, MovingSceneGivesUpAtTheMaximumWait) {
  Start(0.01f, 300, 2000);
  uint8_t level = 0;
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(level)), 0);
  for (uint64_t t = 1100; t <= 3000; t += 100) {
    clock.now = t;
    level = level == 0 ? 100 : 0;
    EXPECT_EQ(watch.Update(&camera.format, camera.Frame(level)), 0) << t;
    EXPECT_NEAR(watch.diffStat.mean, 100.0f / 255.0f, 1e-6);
  }
  clock.now = 3001;
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(level == 0 ? 100 : 0)), 1);
}

TEST_F(SettleWatchTest, MovementRestartsTheStillPeriod) {
  Start(0.1f, 300, 100000);
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(10)), 0);
  clock.now = 1200;
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(200)), 0);  // moved: stable from 1500 on
  clock.now = 1400;
  // A small change stays under the threshold.
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(205)), 0);
  clock.now = 1501;
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(205)), 1);
}

TEST_F(SettleWatchTest, ZeroSettleTimeSettlesOnTheSecondFrame) {
  Start(0.01f, 0, 5000);
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(7)), 0);
  // Same tick: not later than the first frame's.
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(7)), 0);
  clock.now += 1;
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(7)), 1);
}

TEST_F(SettleWatchTest, ClockPastTheThirtyTwoBitWrapKeepsWorking) {
  // 2^32 - 100 ms: the 32-bit tick count would wrap during the measurement.
  clock.now = (uint64_t{1} << 32) - 100;
  Start(0.01f, 300, 5000);
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(1)), 0);
  clock.now += 150;  // past 2^32
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(1)), 0);
  clock.now += 100;
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(1)), 0);
  clock.now += 51;
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(1)), 1);
}

TEST_F(SettleWatchTest, RefusalsAndErrors) {
  // Not initialised.
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(0)), -1);
  SQVImgFormat invalid;
  EXPECT_EQ(watch.Init(&invalid, SQVImgSettleParam{}), 0);
  EXPECT_EQ(watch.Init(nullptr, SQVImgSettleParam{}), 0);
  Start(0.01f, 300, 5000);
  EXPECT_EQ(watch.Update(&camera.format, nullptr), -1);
  Camera wider(41, 30);
  EXPECT_EQ(watch.Update(&wider.format, wider.Frame(0)), -1);
  Camera higher(40, 31);
  EXPECT_EQ(watch.Update(&higher.format, higher.Frame(0)), -1);
  // The watch keeps its state: the measurement goes on with the right size.
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(0)), 0);
}

TEST_F(SettleWatchTest, InitStartsAfreshAndResetClears) {
  Start(0.01f, 0, 5000);
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(1)), 0);
  clock.now += 10;
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(1)), 1);
  // A new measurement: its first frame gives 0 again.
  Start(0.01f, 0, 5000);
  EXPECT_EQ(watch.bFirst, 1);
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(1)), 0);

  watch.Reset();
  EXPECT_EQ(watch.bInit, 0);
  EXPECT_EQ(watch.frames.frames.count, 0u);
  EXPECT_EQ(watch.frames.fmt.Width, 0);
  EXPECT_EQ(watch.frames.iCurrent, -1);
  EXPECT_EQ(watch.Update(&camera.format, camera.Frame(1)), -1);
  watch.Free();
}

// A grey camera (type 2) needs no conversion between channels.
TEST_F(SettleWatchTest, GreyCamera) {
  SQVImgFormat grey;
  ASSERT_EQ(grey.Init(13, 7, 2, nullptr, 1, 0, 0, 0), 1);
  std::vector<uint8_t> a(static_cast<size_t>(grey.BytPerBm), 0);
  std::vector<uint8_t> b = a;
  for (int32_t y = 0; y < 7; ++y) b[static_cast<size_t>(y * grey.BytPerLn)] = 255;  // one pixel per row
  ASSERT_EQ(watch.Init(&grey, SQVImgSettleParam{0.5f, 100, 1000}), 1);
  EXPECT_EQ(watch.Update(&grey, a.data()), 0);
  EXPECT_EQ(watch.Update(&grey, b.data()), 0);
  EXPECT_NEAR(watch.diffStat.mean, 1.0f / 13.0f, 1e-6);
  EXPECT_EQ(watch.diffStat.max, 1.0f);
  EXPECT_EQ(watch.diffStat.qAtMax, 7);
}

}  // namespace

namespace {

TEST(ImgStatistics, OnlyOneChannelBytes) {
  SQVImgFormat grey;
  ASSERT_EQ(grey.Init(3, 2, 2, nullptr, 1, 0, 0, 0), 1);
  // Rows of 3 samples padded to 4 bytes; the padding is not counted.
  const uint8_t pixels[8] = {0, 51, 255, 99, 255, 0, 0, 99};
  SQVImgStatistics stats;
  ASSERT_EQ(QVImgStatistics(&stats, pixels, &grey), 1);
  EXPECT_EQ(stats.min, 0.0f);
  EXPECT_EQ(stats.max, 1.0f);
  EXPECT_NEAR(stats.mean, (51.0f + 255.0f + 255.0f) / (6 * 255.0f), 1e-6);
  EXPECT_EQ(stats.qAtMin, 3);
  EXPECT_EQ(stats.qAtMax, 2);
  SQVImgFormat colour;
  ASSERT_EQ(colour.Init(3, 2, 0, nullptr, 1, 0, 0, 0), 1);
  const std::vector<uint8_t> bytes(static_cast<size_t>(colour.BytPerBm), 9);
  EXPECT_EQ(QVImgStatistics(&stats, bytes.data(), &colour), 0);
  EXPECT_EQ(stats.max, 0.0f);
  SQVImgFormat empty;
  EXPECT_EQ(QVImgStatistics(&stats, pixels, &empty), 0);
}

}  // namespace
