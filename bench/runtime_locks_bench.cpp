// Costs of the core's readers-writer lock and the frame clock's pacing
// accuracy: every data-set access pays the lock, every output frame the clock.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/runtime/sync/QVFrameClock.h"
#include "core/runtime/sync/QVRWLock.h"
#include "core/runtime/sync/QVSyncParam.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Event.h"

namespace pk = platform::kernel;

// Lock + Unlock of a free lock, shared (arg 0) or exclusive (arg 1), with an
// owner handle in the wait set as agents and data sets have one.
static void BM_RWLockUncontended(benchmark::State& state) {
  const int exclusive = static_cast<int>(state.range(0));
  CQVRWLock lock;
  lock.Create(pk::CreateEvent(true, false));
  for (auto _ : state) {
    benchmark::DoNotOptimize(lock.Lock(exclusive, pk::kInfinite));
    lock.Unlock();
  }
}
BENCHMARK(BM_RWLockUncontended)->ArgName("exclusive")->Arg(0)->Arg(1);

// Shared Lock + Unlock from 1 and 8 reader threads on one lock: the guard and
// gate events are the points every reader passes in turn.
static CQVRWLock& SharedBenchLock() {
  static CQVRWLock* lock = [] {
    auto* l = new CQVRWLock;
    l->Create(pk::CreateEvent(true, false));
    return l;
  }();
  return *lock;
}

static void BM_RWLockSharedReaders(benchmark::State& state) {
  CQVRWLock& lock = SharedBenchLock();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lock.Lock(0, pk::kInfinite));
    lock.Unlock();
  }
}
BENCHMARK(BM_RWLockSharedReaders)->Threads(1)->Threads(8)->UseRealTime();

// Wake error of the frame clock at 60 Hz: how far from its frame boundary each
// WaitNextFrame returns (early by the truncated millisecond, late by the
// scheduler). Two seconds of frames per iteration; p50/p99 of |error| in us.
static void BM_FrameClockWakeError60Hz(benchmark::State& state) {
  constexpr int kFrames = 120;
  std::vector<double> errors;
  double earliest = 0.0, latest = 0.0;
  for (auto _ : state) {
    SQVSyncParam param;
    QVInitSyncParam(param);
    param.counterFrequency = pk::QueryPerformanceFrequency();
    param.frequency = static_cast<double>(param.counterFrequency);
    param.referenceCounter = pk::QueryPerformanceCounter();
    param.fps = 60.0;
    SQVFrameClock clock;
    clock.Start(param);
    for (int i = 0; i < kFrames; ++i) {
      clock.WaitNextFrame();
      const double us = static_cast<double>(pk::QueryPerformanceCounter() - clock.next) / 10.0;
      earliest = std::min(earliest, us);
      latest = std::max(latest, us);
      errors.push_back(std::fabs(us));
    }
  }
  std::sort(errors.begin(), errors.end());
  state.counters["p50_us"] = errors[errors.size() / 2];
  state.counters["p99_us"] = errors[errors.size() * 99 / 100];
  state.counters["earliest_us"] = earliest;
  state.counters["latest_us"] = latest;
}
BENCHMARK(BM_FrameClockWakeError60Hz)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
