// Costs of the core's readers-writer lock, the cross-thread wake of its
// events and the frame clock's pacing accuracy: every data-set access pays
// the lock, every agent request a wake, every output frame the clock.

#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "bench/BenchPeers.h"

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

// Cross-thread wake: the time from Set on one thread until a thread blocked
// in a wait over [gate, abort, own event] (as an agent's loop waits) runs,
// against a bare futex wake of a thread blocked in FUTEX_WAIT, interleaved.
// The setter sleeps first so the waiter has really gone to sleep. load: busy
// threads beside it.
namespace {

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

}  // namespace

static void BM_CrossThreadWake(benchmark::State& state) {
  const bench_peers::CpuLoad load(static_cast<int>(state.range(0)));
  constexpr int kWarmUp = 20;
  constexpr int kWakesPerIteration = 200;
  auto gate = pk::CreateEvent(true, false);
  auto abort = pk::CreateEvent(true, false);
  auto own = pk::CreateEvent(false, false);
  auto ready = pk::CreateEvent(false, false);
  std::atomic<uint32_t> word{0};
  std::atomic<bool> stop{false};
  std::atomic<int64_t> setAt{0};
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  // Even rounds wait on the events, odd ones on the futex word; the latency
  // of round r lands in latency[r].
  std::vector<double> latency;
  latency.reserve(1 << 16);
  std::thread waiter([&] {
    for (uint32_t round = 0;; ++round) {
      ready->Set();
      if ((round & 1) == 0) {
        pk::WaitAny({gate.get(), abort.get(), own.get()}, pk::kInfinite);
      } else {
        while (word.load(std::memory_order_acquire) == 0) Futex(&word, FUTEX_WAIT_PRIVATE, 0);
        word.store(0, std::memory_order_relaxed);
      }
      latency.push_back(static_cast<double>(now() - setAt.load()) / 1000.0);
      if (stop.load()) return;
    }
  });
  uint32_t round = 0;
  auto wake = [&] {
    pk::WaitOne(*ready, pk::kInfinite);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    setAt = now();
    if ((round & 1) != 0) {
      word.store(1, std::memory_order_release);
      Futex(&word, FUTEX_WAKE_PRIVATE, 1);
    } else {
      own->Set();
    }
    ++round;
  };
  for (int i = 0; i < kWarmUp; ++i) wake();
  for (auto _ : state) {
    for (int i = 0; i < kWakesPerIteration; ++i) wake();
  }
  pk::WaitOne(*ready, pk::kInfinite);
  ready->Set();
  stop = true;
  wake();
  waiter.join();
  std::vector<double> us;
  std::vector<double> futexUs;
  for (size_t r = kWarmUp; r + 1 < latency.size(); ++r) ((r & 1) != 0 ? futexUs : us).push_back(latency[r]);
  state.counters["p50_us"] = bench_peers::Percentile(us, 50);
  state.counters["p99_us"] = bench_peers::Percentile(us, 99);
  state.counters["futex_p50_us"] = bench_peers::Percentile(futexUs, 50);
  state.counters["futex_p99_us"] = bench_peers::Percentile(futexUs, 99);
  state.counters["p50_vs_futex"] = state.counters["p50_us"] / state.counters["futex_p50_us"];
}
BENCHMARK(BM_CrossThreadWake)->ArgName("load")->Arg(0)->Arg(4)->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
