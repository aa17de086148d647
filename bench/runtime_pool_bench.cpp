// The worker pool's cost per item, and the parallel block compression of a
// large float map on it (LZO1X-1, with zlib level 1 beside it).
//
//   runtime_pool_bench --benchmark_filter=Pool      pool overhead per item
//   runtime_pool_bench --benchmark_filter=Compress  chunked compression

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/runtime/formats/QVBlockCompression.h"
#include "core/runtime/pools/QVWorkerPool.h"
#include "platform/kernel/Event.h"

namespace {

int g_context = 0;

int32_t NoopProc(SQVWorkItem* item) {
  item->result = 1;
  return 1;
}

// Submits a batch of empty items and waits for it. Args: workers, items per
// job, the dispatcher's polling pause in ms (1 polls the busy workers with a
// 1-ms sleep; 0, the default, waits on their ready events). The time per item
// is the pool's own overhead.
void BM_PoolOverheadPerItem(benchmark::State& state) {
  const auto workers = static_cast<uint32_t>(state.range(0));
  const auto count = static_cast<int32_t>(state.range(1));
  SQVWorkerPool pool;
  pool.pollPauseMs = static_cast<uint32_t>(state.range(2));
  if (pool.Start(workers) != 1) {
    state.SkipWithError("pool did not start");
    return;
  }
  SQVWorkItemList items;
  for (int32_t i = 0; i < count; ++i) {
    auto* item = new SQVWorkItem();
    item->Init(&g_context, NoopProc);
    items.Append(item);
  }
  for (auto _ : state) {
    platform::kernel::EventHandle job;
    if (pool.Submit(job, items, platform::kernel::kInfinite) != 1 ||
        pool.Wait(items, job, platform::kernel::kInfinite) != 1) {
      state.SkipWithError("job failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(state.iterations() * count),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  pool.Stop(5000);
}
BENCHMARK(BM_PoolOverheadPerItem)
    ->ArgNames({"workers", "items", "pollMs"})
    ->ArgsProduct({{0, 8}, {1, 8, 64, 1024}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A 64 MB map of float pairs: a smooth warp (screen position per pixel) with
// a little measurement noise in the low mantissa bits, like a measured map.
const std::vector<float>& FloatMap() {
  static const std::vector<float> map = [] {
    constexpr int kWidth = 4096;
    constexpr int kHeight = 2048;
    std::vector<float> m(static_cast<size_t>(kWidth) * kHeight * 2);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const float jitter = static_cast<float>(noise >> 28) * 1e-5f;
        const size_t at = (static_cast<size_t>(y) * kWidth + x) * 2;
        m[at] = static_cast<float>(x) + 3.0f * std::sin(static_cast<float>(y) * 0.002f) + jitter;
        m[at + 1] = static_cast<float>(y) + 2.0f * std::cos(static_cast<float>(x) * 0.001f) - jitter;
      }
    }
    return m;
  }();
  return map;
}

SQVWorkerPool* PoolWith(uint32_t workers) {
  static std::map<uint32_t, std::unique_ptr<SQVWorkerPool>> pools;
  auto& p = pools[workers];
  if (!p) {
    p = std::make_unique<SQVWorkerPool>();
    if (p->Start(workers) != 1) return nullptr;
  }
  return p.get();
}

// Chunked compression on a pool of N workers. Args: workers, methods (0x10
// LZO, 0x08 zlib), level, threadUseFactor x 10 (10: one chunk per worker; 40:
// four smaller chunks per worker, which evens out workers slowed by other
// load on the machine).
void BM_CompressChunkedFloatMap(benchmark::State& state) {
  const std::vector<float>& map = FloatMap();
  const auto* source = reinterpret_cast<const uint8_t*>(map.data());
  const uint64_t size = map.size() * sizeof(float);
  SQVWorkerPool* pool = PoolWith(static_cast<uint32_t>(state.range(0)));
  const auto methods = static_cast<uint32_t>(state.range(1));
  const auto level = static_cast<int32_t>(state.range(2));
  const float factor = static_cast<float>(state.range(3)) / 10.0f;
  CQVArrayT<uint8_t> out;
  for (auto _ : state) {
    if (QVCompressChunked(out, source, size, pool, &g_context, methods, level, 10240, factor,
                          platform::kernel::kInfinite) != 1) {
      state.SkipWithError("compression failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ratio"] = static_cast<double>(out.count) / static_cast<double>(size);
}
BENCHMARK(BM_CompressChunkedFloatMap)
    ->ArgNames({"workers", "methods", "level", "factorX10"})
    ->ArgsProduct({{1, 2, 4, 8}, {0x10}, {1}, {10, 40}})
    ->ArgsProduct({{1, 2, 4, 8}, {0x08}, {1}, {10}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same map on the calling thread alone (the single-thread path).
void BM_CompressSingleThreadFloatMap(benchmark::State& state) {
  const std::vector<float>& map = FloatMap();
  const auto* source = reinterpret_cast<const uint8_t*>(map.data());
  const uint64_t size = map.size() * sizeof(float);
  const auto methods = static_cast<uint32_t>(state.range(0));
  CQVArrayT<uint8_t> out;
  uint32_t kind = 0;
  for (auto _ : state) {
    if (QVCompressBuffer(out, &kind, source, size, nullptr, &g_context, methods, 1, 10240, 1.0f,
                         platform::kernel::kInfinite, nullptr) != 1) {
      state.SkipWithError("compression failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ratio"] = static_cast<double>(out.count) / static_cast<double>(size);
}
BENCHMARK(BM_CompressSingleThreadFloatMap)
    ->ArgName("methods")
    ->Arg(0x10)
    ->Arg(0x08)
    ->Unit(benchmark::kMillisecond);

// Expanding the chunked LZO block again on N workers.
void BM_DecompressChunkedFloatMap(benchmark::State& state) {
  const std::vector<float>& map = FloatMap();
  const auto* source = reinterpret_cast<const uint8_t*>(map.data());
  const uint64_t size = map.size() * sizeof(float);
  SQVWorkerPool* pool = PoolWith(static_cast<uint32_t>(state.range(0)));
  CQVArrayT<uint8_t> block;
  if (QVCompressChunked(block, source, size, pool, &g_context, 0x10, 1, 10240, 1.0f,
                        platform::kernel::kInfinite) != 1) {
    state.SkipWithError("compression failed");
    return;
  }
  CQVArrayT<uint8_t> out;
  for (auto _ : state) {
    if (QVDecompressChunked(out, true, block.buffer, block.count, pool, &g_context,
                            platform::kernel::kInfinite, nullptr) != 1) {
      state.SkipWithError("expansion failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_DecompressChunkedFloatMap)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
