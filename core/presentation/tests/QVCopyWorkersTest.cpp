#include "core/presentation/QVCopyWorkers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

struct SliceCase {
  uint64_t n;
  uint64_t threads;
  uint64_t singleThreadMax;
  std::vector<uint64_t> slices;
};

TEST(QVCopyWorkersTest, SlicePlanSplitsOnlyAboveTheSingleThreadLimit) {
  const SliceCase cases[] = {
      {0, 3, 512000, {0}},
      {512000, 3, 512000, {512000}},
      {512001, 3, 512000, {170667, 170667, 170667}},
      {512002, 3, 512000, {170667, 170667, 170668}},
      {1000000, 3, 512000, {333333, 333333, 333334}},
      {1000000, 1, 512000, {1000000}},
      {1000001, 2, 512000, {500000, 500001}},
      {kQVCopySingleThreadMax, 3, kQVCopySingleThreadMax, {kQVCopySingleThreadMax}},
      {kQVCopySingleThreadMax + 1, 3, kQVCopySingleThreadMax, {699051, 699051, 699051}},
  };
  for (const SliceCase& c : cases) {
    std::array<uint64_t, 4> out{};
    const uint64_t count = QVPlanCopySlices(c.n, c.threads, out, c.singleThreadMax);
    ASSERT_EQ(count, c.slices.size()) << "n " << c.n;
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
      EXPECT_EQ(out[i], c.slices[i]) << "n " << c.n << " slice " << i;
      total += out[i];
    }
    EXPECT_EQ(total, c.n);
  }
  std::array<uint64_t, 2> small{};
  EXPECT_EQ(QVPlanCopySlices(1000000, 3, small, 512000), 0u) << "no room for three slices";
  std::array<uint64_t, 3> out{};
  EXPECT_EQ(QVPlanCopySlices(kQVCopySingleThreadMax, 3, out), 1u) << "the default limit";
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

// The parallel path runs whatever the machine's core count: the tests force
// it with a core minimum of 0.
class QVCopyWorkersRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(workers_.Start(30000, 0), 1);
    // A lower limit, so that moderate blocks exercise the workers.
    workers_.qSingleThreadMax = 512000;
  }
  void TearDown() override { workers_.Stop(30000); }
  SQVCopyWorkers workers_;
};

TEST_F(QVCopyWorkersRunning, StartLeavesThreeReadyWorkers) {
  EXPECT_EQ(workers_.bReady, 1);
  EXPECT_EQ(workers_.qThreads, 3u);
  EXPECT_EQ(workers_.qLeadSlices, 2);
  ASSERT_EQ(workers_.hThreads.size(), 3u);
  for (const auto& t : workers_.hThreads) EXPECT_TRUE(t->IsRunning());
  EXPECT_EQ(workers_.Start(30000, 0), 1) << "starting a running set changes nothing";
}

TEST_F(QVCopyWorkersRunning, CopiesEveryByteAcrossSliceBoundaries) {
  for (uint64_t n : {uint64_t{1}, uint64_t{512000}, uint64_t{512001}, uint64_t{1000000}, uint64_t{3 << 20}}) {
    const std::vector<uint8_t> src = Pattern(n, static_cast<uint32_t>(n));
    // Guard bytes on both sides catch a slice written off its place.
    std::vector<uint8_t> dst(n + 64, 0xA5);
    workers_.Copy(dst.data() + 32, src.data(), n);
    ASSERT_TRUE(std::equal(src.begin(), src.end(), dst.begin() + 32)) << "n " << n;
    for (size_t i = 0; i < 32; ++i) {
      ASSERT_EQ(dst[i], 0xA5);
      ASSERT_EQ(dst[n + 32 + i], 0xA5);
    }
  }
}

TEST_F(QVCopyWorkersRunning, ConcurrentCallersEachGetTheirOwnBytes) {
  constexpr int kCallers = 4;
  constexpr int kRounds = 20;
  constexpr size_t kSize = 700001;
  std::vector<std::vector<uint8_t>> sources;
  for (int c = 0; c < kCallers; ++c) sources.push_back(Pattern(kSize, 100 + c));
  std::array<int, kCallers> mismatches{};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      std::vector<uint8_t> dst(kSize);
      for (int r = 0; r < kRounds; ++r) {
        std::fill(dst.begin(), dst.end(), 0);
        workers_.Copy(dst.data(), sources[c].data(), kSize);
        if (dst != sources[c]) ++mismatches[c];
      }
    });
  }
  for (auto& t : callers) t.join();
  for (int c = 0; c < kCallers; ++c) EXPECT_EQ(mismatches[c], 0) << "caller " << c;
}

// With no patience at all the caller takes back every slice a worker has not
// started and waits only for slices in progress: the bytes are still right,
// and a late wake-up of a worker finds nothing to do.
TEST_F(QVCopyWorkersRunning, CallerTakesBackSlicesTheWorkersDidNotStart) {
  workers_.tmCopyWait = 0;
  const std::vector<uint8_t> src = Pattern(900001, 5);
  std::vector<uint8_t> dst(src.size());
  for (int round = 0; round < 200; ++round) {
    std::fill(dst.begin(), dst.end(), static_cast<uint8_t>(round));
    workers_.Copy(dst.data(), src.data(), src.size());
    ASSERT_EQ(dst, src) << "round " << round;
  }
  workers_.tmCopyWait = kQVCopyWaitMs;
  workers_.Copy(dst.data(), src.data(), src.size());
  EXPECT_EQ(dst, src);
}

TEST_F(QVCopyWorkersRunning, StopJoinsTheWorkersWithExitCodeZeroAndClearsTheSet) {
  const std::vector<platform::kernel::ThreadHandle> threads = workers_.hThreads;
  workers_.Stop(30000);
  for (const auto& t : threads) {
    EXPECT_FALSE(t->IsRunning());
    EXPECT_EQ(t->ExitCode(), 0u);
  }
  EXPECT_EQ(workers_.bReady, 0);
  EXPECT_EQ(workers_.qThreads, 0u);
  EXPECT_EQ(workers_.qLeadSlices, 0);
  EXPECT_TRUE(workers_.hThreads.empty());
  EXPECT_TRUE(workers_.hStart.empty());
  EXPECT_TRUE(workers_.hDone.empty());
  EXPECT_EQ(workers_.hLock, nullptr);
  EXPECT_EQ(workers_.jobs, nullptr);

  // After Stop every copy runs on the calling thread.
  const std::vector<uint8_t> src = Pattern(600000, 3);
  std::vector<uint8_t> dst(src.size());
  workers_.Copy(dst.data(), src.data(), src.size());
  EXPECT_EQ(dst, src);
}

TEST(QVCopyWorkersTest, NeverStartedSetCopiesOnTheCallerAndStopsCleanly) {
  SQVCopyWorkers workers;
  const std::vector<uint8_t> src = Pattern(800000, 9);
  std::vector<uint8_t> dst(src.size());
  workers.Copy(dst.data(), src.data(), src.size());
  EXPECT_EQ(dst, src);
  workers.Stop(0);
  EXPECT_EQ(workers.bReady, 0);
  EXPECT_TRUE(workers.hThreads.empty());
}

TEST(QVCopyWorkersTest, StartDeclinesBelowTheCoreMinimum) {
  SQVCopyWorkers workers;
  EXPECT_EQ(workers.Start(1000, 100000), 0);
  EXPECT_EQ(workers.bReady, 0);
  EXPECT_TRUE(workers.hThreads.empty());
}

TEST(QVCopyWorkersTest, WorkerWithoutJobSlotEndsWithOne) {
  auto start = platform::kernel::CreateEvent(false, false);
  auto done = platform::kernel::CreateEvent(false, false);
  start->Set();
  EXPECT_EQ(SQVCopyWorkers::WorkerProc(nullptr, start, done, 0), 1u);
  EXPECT_TRUE(done->IsSignalled()) << "the worker reports ready first";
}

}  // namespace
