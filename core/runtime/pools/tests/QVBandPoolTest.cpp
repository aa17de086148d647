#include "core/runtime/pools/QVBandPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <tuple>
#include <vector>

namespace pk = platform::kernel;

namespace {

struct Band {
  int32_t x, y, width, rows;
  bool operator==(const Band&) const = default;
};

// Runs a recording callable over rect and returns the bands it saw, by row.
std::vector<Band> RunAndRecord(SQVBandPool& pool, const SQVBandRect& rect, int32_t* sum, int* result) {
  std::mutex mutex;
  std::vector<Band> bands;
  const QVBandCallable record = [&](int32_t x, int32_t y, int32_t width, int32_t rows) {
    std::lock_guard lock(mutex);
    bands.push_back({x, y, width, rows});
    return rows * width;
  };
  *result = pool.Run(sum, record, rect);
  std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.y < b.y; });
  return bands;
}

struct BandCase {
  uint32_t threads;
  SQVBandRect rect;
  std::vector<Band> bands;
};

TEST(QVBandPoolTest, RowsAreSplitIntoConsecutiveBandsLargerOnesFirst) {
  const BandCase cases[] = {
      // Fewer rows than threads: one row each, the other threads stay idle.
      {8, {5, 20, 7, 3}, {{5, 20, 7, 1}, {5, 21, 7, 1}, {5, 22, 7, 1}}},
      {4, {0, 100, 16, 10}, {{0, 100, 16, 3}, {0, 103, 16, 3}, {0, 106, 16, 2}, {0, 108, 16, 2}}},
      {4, {-3, -8, 2, 8}, {{-3, -8, 2, 2}, {-3, -6, 2, 2}, {-3, -4, 2, 2}, {-3, -2, 2, 2}}},
      {3, {0, 0, 1, 1}, {{0, 0, 1, 1}}},
  };
  for (const BandCase& c : cases) {
    SQVBandPool pool;
    ASSERT_EQ(pool.Start(c.threads, 30000), 1);
    int32_t sum = -1;
    int result = 0;
    const std::vector<Band> bands = RunAndRecord(pool, c.rect, &sum, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(bands, c.bands) << c.threads << " threads, " << c.rect.height << " rows";
    EXPECT_EQ(sum, c.rect.width * c.rect.height) << "the sum of the band results";
    // A second run on the same threads gives the same split.
    EXPECT_EQ(RunAndRecord(pool, c.rect, &sum, &result), c.bands);
  }
}

TEST(QVBandPoolTest, UnusableRunsAreRefusedWithSumZero) {
  SQVBandPool pool;
  int32_t sum = 7;
  const QVBandCallable one = [](int32_t, int32_t, int32_t, int32_t) { return 1; };
  EXPECT_EQ(pool.Run(&sum, one, {0, 0, 4, 4}), 0) << "not started";
  EXPECT_EQ(sum, 0);
  ASSERT_EQ(pool.Start(2, 30000), 1);
  sum = 7;
  EXPECT_EQ(pool.Run(&sum, QVBandCallable{}, {0, 0, 4, 4}), 0);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(pool.Run(&sum, one, {0, 0, 0, 4}), 0);
  EXPECT_EQ(pool.Run(&sum, one, {0, 0, 4, -1}), 0);
  EXPECT_EQ(pool.Run(&sum, one, {0, 0, 4, 4}), 1);
  EXPECT_EQ(sum, 2);
}

TEST(QVBandPoolTest, StartRefusesARunningPoolAndZeroThreadsAndRestartsAfterStop) {
  SQVBandPool pool;
  EXPECT_EQ(pool.Start(0, 30000), 0);
  ASSERT_EQ(pool.Start(3, 30000), 1);
  EXPECT_EQ(pool.threadCount, 3);
  EXPECT_EQ(pool.readyEvents.count, 3u);
  EXPECT_EQ(pool.Start(2, 30000), 0);
  EXPECT_EQ(pool.WaitAllThreadsReady(30000), 1);
  pool.Stop();
  EXPECT_EQ(pool.started, 0u);
  EXPECT_EQ(pool.threadCount, 0);
  EXPECT_EQ(pool.WaitAllThreadsReady(0), -2) << "no threads";
  ASSERT_EQ(pool.Start(2, 30000), 1);
  int32_t sum = 0;
  EXPECT_EQ(pool.Run(&sum, [](int32_t, int32_t, int32_t, int32_t rows) { return rows; }, {0, 0, 1, 9}), 1);
  EXPECT_EQ(sum, 9);
}

TEST(QVBandPoolTest, ThrowingBandCountsNothingAndTheThreadStays) {
  SQVBandPool pool;
  ASSERT_EQ(pool.Start(2, 30000), 1);
  int32_t sum = 0;
  const QVBandCallable mixed = [](int32_t, int32_t y, int32_t, int32_t rows) -> int32_t {
    if (y == 0) throw 1;
    return rows;
  };
  EXPECT_EQ(pool.Run(&sum, mixed, {0, 0, 1, 4}), 1);
  EXPECT_EQ(sum, 2);
  EXPECT_EQ(pool.Run(&sum, [](int32_t, int32_t, int32_t, int32_t) { return 5; }, {0, 0, 1, 4}), 1);
  EXPECT_EQ(sum, 10);
}

TEST(QVBandPoolTest, WaitAllThreadsReadyNeedsEveryEvent) {
  const pk::EventHandle a = pk::CreateEvent(true, true);
  const pk::EventHandle b = pk::CreateEvent(true, false);
  pk::Waitable* both[] = {a.get(), b.get()};
  EXPECT_EQ(WaitAllThreadsReady(both, 10), 0);
  b->Set();
  EXPECT_EQ(WaitAllThreadsReady(both, 0), 1);
  EXPECT_EQ(WaitAllThreadsReady(both, 0), 1) << "ready events are not consumed";
  EXPECT_EQ(WaitAllThreadsReady({}, 0), -2);
  pk::Waitable* withNull[] = {a.get(), nullptr};
  EXPECT_EQ(WaitAllThreadsReady(withNull, 0), -2);
}

}  // namespace
