// The worker pool's cost per item, and the parallel block compression of a
// large float map on it (LZO1X-1, with zlib level 1 beside it), each
// compression figure with the libraries' own figure on plain threads beside
// it (see ReportPeers).
//
//   runtime_pool_bench --benchmark_filter=Pool      pool overhead per item
//   runtime_pool_bench --benchmark_filter=Compress  chunked compression

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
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

// The peer of the chunked figures, run in the same program: the libraries
// called straight on plain std::threads, the map cut into one slice per
// thread, each thread with its own work memory and output buffer, all warm.
// Compression keeps each slice's output where its thread wrote it (no block
// is assembled), so the peer is the floor the pool path is measured against.
class CoderPeer {
 public:
  // level 0: LZO1X-1; 1..9: zlib at that level.
  CoderPeer(const uint8_t* source, uint64_t size, uint32_t threads, int32_t level)
      : source_(source), level_(level) {
    lzo_init();
    const uint64_t step = size / threads;
    for (uint32_t t = 0; t < threads; ++t) {
      Slice s;
      s.offset = t * step;
      s.size = t + 1 == threads ? size - s.offset : step;
      s.work.assign(LZO1X_1_MEM_COMPRESS, 0);
      s.packed.assign(std::max<uint64_t>(s.size + s.size / 16 + 67, compressBound(s.size)), 0);
      s.raw.assign(s.size, 0);
      slices_.push_back(std::move(s));
    }
    // Warm-up, and the packed slices for Expand.
    Compress();
    Expand();
  }

  void Compress() {
    OnThreads([this](Slice& s) { CompressSlice(s); });
  }
  void Expand() {
    OnThreads([this](Slice& s) { ExpandSlice(s); });
  }

 private:
  struct Slice {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t packedSize = 0;
    std::vector<uint8_t> work, packed, raw;
  };

  void CompressSlice(Slice& s) {
    if (level_ == 0) {
      lzo_uint produced = 0;
      lzo1x_1_compress(source_ + s.offset, s.size, s.packed.data(), &produced, s.work.data());
      s.packedSize = produced;
    } else {
      uLongf produced = s.packed.size();
      compress2(s.packed.data(), &produced, source_ + s.offset, s.size, level_);
      s.packedSize = produced;
    }
  }

  void ExpandSlice(Slice& s) {
    if (level_ == 0) {
      lzo_uint produced = s.raw.size();
      lzo1x_decompress_safe(s.packed.data(), s.packedSize, s.raw.data(), &produced, nullptr);
    } else {
      uLongf produced = s.raw.size();
      uncompress(s.raw.data(), &produced, s.packed.data(), s.packedSize);
    }
  }

  template <typename F>
  void OnThreads(F&& perSlice) {
    if (slices_.size() == 1) {
      perSlice(slices_[0]);
      return;
    }
    std::vector<std::thread> threads;
    for (Slice& s : slices_) threads.emplace_back([&perSlice, &s] { perSlice(s); });
    for (std::thread& t : threads) t.join();
  }

  const uint8_t* source_;
  int32_t level_;
  std::vector<Slice> slices_;
};

// Our call, the peer on as many threads as the pool has workers and the peer
// on one thread, timed in turn for five rounds after the timed loop, so that a
// change of load on this shared machine hits all of them alike. The medians
// go beside the figure (ours_ms, peer_ms, peer1_ms), with our time over each
// peer's (x_peer, x_peer1).
void ReportPeers(benchmark::State& state, const std::function<void()>& ours,
                 const std::function<void()>& peer, const std::function<void()>& peerOne) {
  const auto timed = [](const std::function<void()>& pass, std::vector<double>& ms) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  };
  const auto median = [](std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  };
  std::vector<double> oursMs, peerMs, peerOneMs;
  for (int round = 0; round < 5; ++round) {
    timed(ours, oursMs);
    timed(peer, peerMs);
    if (peerOne) timed(peerOne, peerOneMs);
  }
  const double o = median(oursMs);
  state.counters["ours_ms"] = o;
  state.counters["peer_ms"] = median(peerMs);
  state.counters["x_peer"] = o / state.counters["peer_ms"];
  if (peerOne) {
    state.counters["peer1_ms"] = median(peerOneMs);
    state.counters["x_peer1"] = o / state.counters["peer1_ms"];
  }
}

// Chunked compression on a pool of N workers. Args: workers, methods (0x10
// LZO, 0x08 zlib), level, threadUseFactor x 10 (10: one chunk per worker; 40:
// four smaller chunks per worker, which evens out workers slowed by other
// load on the machine). One untimed call first, so that the timed ones run on
// warm buffers (the output array is reused as a caller would).
void BM_CompressChunkedFloatMap(benchmark::State& state) {
  const std::vector<float>& map = FloatMap();
  const auto* source = reinterpret_cast<const uint8_t*>(map.data());
  const uint64_t size = map.size() * sizeof(float);
  const auto workers = static_cast<uint32_t>(state.range(0));
  SQVWorkerPool* pool = PoolWith(workers);
  const auto methods = static_cast<uint32_t>(state.range(1));
  const auto level = static_cast<int32_t>(state.range(2));
  const float factor = static_cast<float>(state.range(3)) / 10.0f;
  CQVArrayT<uint8_t> out;
  const auto run = [&] {
    return QVCompressChunked(out, source, size, pool, &g_context, methods, level, 10240, factor,
                             platform::kernel::kInfinite) == 1;
  };
  if (pool == nullptr || !run()) {
    state.SkipWithError("compression failed");
    return;
  }
  for (auto _ : state) {
    if (!run()) {
      state.SkipWithError("compression failed");
      break;
    }
  }
  const int32_t peerLevel = (methods & 0x10) != 0 ? 0 : level;
  CoderPeer peer(source, size, workers, peerLevel);
  CoderPeer peerOne(source, size, 1, peerLevel);
  ReportPeers(
      state, [&] { run(); }, [&] { peer.Compress(); }, [&] { peerOne.Compress(); });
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
  const auto run = [&] {
    return QVCompressBuffer(out, &kind, source, size, nullptr, &g_context, methods, 1, 10240, 1.0f,
                            platform::kernel::kInfinite, nullptr) == 1;
  };
  if (!run()) {
    state.SkipWithError("compression failed");
    return;
  }
  for (auto _ : state) {
    if (!run()) {
      state.SkipWithError("compression failed");
      break;
    }
  }
  CoderPeer peer(source, size, 1, (methods & 0x10) != 0 ? 0 : 1);
  ReportPeers(
      state, [&] { run(); }, [&] { peer.Compress(); }, nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ratio"] = static_cast<double>(out.count) / static_cast<double>(size);
}
BENCHMARK(BM_CompressSingleThreadFloatMap)
    ->ArgName("methods")
    ->Arg(0x10)
    ->Arg(0x08)
    ->Unit(benchmark::kMillisecond);

// Expanding the chunked LZO block again on N workers, into an output array
// reused from one call to the next after an untimed first call.
void BM_DecompressChunkedFloatMap(benchmark::State& state) {
  const std::vector<float>& map = FloatMap();
  const auto* source = reinterpret_cast<const uint8_t*>(map.data());
  const uint64_t size = map.size() * sizeof(float);
  const auto workers = static_cast<uint32_t>(state.range(0));
  SQVWorkerPool* pool = PoolWith(workers);
  CQVArrayT<uint8_t> block;
  if (pool == nullptr || QVCompressChunked(block, source, size, pool, &g_context, 0x10, 1, 10240, 1.0f,
                                           platform::kernel::kInfinite) != 1) {
    state.SkipWithError("compression failed");
    return;
  }
  CQVArrayT<uint8_t> out;
  const auto run = [&] {
    return QVDecompressChunked(out, true, block.buffer, block.count, pool, &g_context,
                               platform::kernel::kInfinite, nullptr) == 1;
  };
  if (!run()) {
    state.SkipWithError("expansion failed");
    return;
  }
  for (auto _ : state) {
    if (!run()) {
      state.SkipWithError("expansion failed");
      break;
    }
  }
  CoderPeer peer(source, size, workers, 0);
  CoderPeer peerOne(source, size, 1, 0);
  ReportPeers(
      state, [&] { run(); }, [&] { peer.Expand(); }, [&] { peerOne.Expand(); });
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
