// Costs of the kernel layer's events: the figures every lock and agent queue
// of the core pays.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Event.h"

namespace pk = platform::kernel;

static void BM_EventSetWaitUncontended(benchmark::State& state) {
  auto e = pk::CreateEvent(false, false);
  for (auto _ : state) {
    e->Set();
    benchmark::DoNotOptimize(pk::WaitOne(*e, 0));
  }
}
BENCHMARK(BM_EventSetWaitUncontended);

static void BM_WaitAnyOverThreeEvents(benchmark::State& state) {
  auto gate = pk::CreateEvent(true, false);
  auto abort = pk::CreateEvent(true, false);
  auto own = pk::CreateEvent(false, false);
  for (auto _ : state) {
    own->Set();
    benchmark::DoNotOptimize(pk::WaitAny({gate.get(), abort.get(), own.get()}, pk::kInfinite));
  }
}
BENCHMARK(BM_WaitAnyOverThreeEvents);

// Cross-thread wake latency: the time from Set on one thread until the waiter
// on another thread runs. Reported as p50 and p99 in microseconds.
static void BM_CrossThreadWakeLatency(benchmark::State& state) {
  constexpr int kWakes = 2000;
  auto go = pk::CreateEvent(false, false);
  auto ready = pk::CreateEvent(false, false);
  std::vector<double> latencies;
  latencies.reserve(kWakes * 8);
  for (auto _ : state) {
    std::atomic<int64_t> setAt{0};
    std::vector<double> local(kWakes);
    std::thread waiter([&] {
      for (int i = 0; i < kWakes; ++i) {
        ready->Set();
        pk::WaitOne(*go, pk::kInfinite);
        local[i] = static_cast<double>(pk::QueryPerformanceCounter() - setAt.load()) / 10.0;
      }
    });
    for (int i = 0; i < kWakes; ++i) {
      pk::WaitOne(*ready, pk::kInfinite);
      // Give the waiter time to block, so the wake is a real one.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      setAt = pk::QueryPerformanceCounter();
      go->Set();
    }
    waiter.join();
    latencies.insert(latencies.end(), local.begin(), local.end());
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["p50_us"] = latencies[latencies.size() / 2];
  state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}
BENCHMARK(BM_CrossThreadWakeLatency)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
