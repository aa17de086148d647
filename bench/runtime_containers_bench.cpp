// Costs of the core's containers and of its log call: appending to an array
// that grows by a fixed margin (quadratic in the element count) against a
// byte buffer that grows geometrically, and one log line written against one
// filtered out by the level.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVLogFile.h"

// Growth by +5 elements: every fifth append reallocates and copies the whole
// array, so n appends copy about n * n / 10 elements.
static void BM_ArrayAppendInt32MarginGrowth(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    CQVArrayT<int32_t> a;
    for (int64_t i = 0; i < n; ++i) {
      const int32_t v = static_cast<int32_t>(i);
      benchmark::DoNotOptimize(a.Append(&v));
    }
    benchmark::DoNotOptimize(a.buffer);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppendInt32MarginGrowth)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The byte buffers grow geometrically: linear in the element count.
static void BM_ArrayAppendByteGeometricGrowth(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    CQVArrayT<uint8_t> a;
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t v = static_cast<uint8_t>(i);
      benchmark::DoNotOptimize(a.Append(&v));
    }
    benchmark::DoNotOptimize(a.buffer);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppendByteGeometricGrowth)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

namespace {

// A log file in a fresh temporary folder for the log benchmarks.
class ScratchLog {
 public:
  ScratchLog() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nv-logbench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    const std::string path = (folder_ / "Nuvexa.log").string();
    QVGetLogFile().SetPath(folder_.empty() ? "" : path.c_str(), 5000);
  }
  ~ScratchLog() {
    QVGetLogFile().SetPath("", 5000);
    QVSetLogLevel(0);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  bool Ok() const { return !folder_.empty(); }

 private:
  std::filesystem::path folder_;
};

}  // namespace

// One line at an active level: open, write, flush, close and the 1 ms pause.
static void BM_LogPrintfWritten(benchmark::State& state) {
  ScratchLog log;
  if (!log.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  QVSetLogLevel(3);
  int64_t i = 0;
  for (auto _ : state) {
    if (LogPrintf(0, 0, "benchmark line %I64d of %s", ++i, "LogPrintf") != 1) {
      state.SkipWithError("line not written");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogPrintfWritten)->Unit(benchmark::kMicrosecond);

// A line whose verbosity the level filters out: no formatting, no file.
static void BM_LogPrintfFilteredOut(benchmark::State& state) {
  ScratchLog log;
  QVSetLogLevel(1);
  int64_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(LogPrintf(3, 0, "benchmark line %I64d of %s", ++i, "LogPrintf"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogPrintfFilteredOut);

BENCHMARK_MAIN();
