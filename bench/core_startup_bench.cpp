// How long a front end waits for QVInit and QVTerminate: one start and one
// stop of the core per iteration, with logging on, in a fresh data folder.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/api/Nuvexa.h"
#include "core/runtime/sync/QVClock.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/RecordingSink.h"

namespace {

namespace fs = std::filesystem;
namespace pm = platform::messages;

void BM_InitTerminate(benchmark::State& state) {
  char pattern[] = "/tmp/nuvexa-startup-XXXXXX";
  const char* root = ::mkdtemp(pattern);
  if (root == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  auto sink = std::make_shared<pm::RecordingSink>();
  const pm::WindowId window = pm::RegisterSink(sink);
  QVRunTimeEnvironement::SQVAppFrontendData record{};
  QVRunTimeEnvironement::QVInitAppFrontendData(record);
  record.hModule = 1;
  record.hFrontendWnd = window;
  record.logFileLevel = 1;
  const std::string data = std::string(root) + "/data/";
  std::memcpy(record.baseDataPath, data.data(), data.size());

  double initMs = 0;
  double terminateMs = 0;
  for (auto _ : state) {
    const uint64_t t0 = QVGetTimeMs();
    if (QVInit(&record) != 0) {
      state.SkipWithError("QVInit failed");
      break;
    }
    const uint64_t t1 = QVGetTimeMs();
    QVTerminate();
    const uint64_t t2 = QVGetTimeMs();
    initMs += static_cast<double>(t1 - t0);
    terminateMs += static_cast<double>(t2 - t1);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["init_ms"] = initMs / n;
    state.counters["terminate_ms"] = terminateMs / n;
  }
  pm::UnregisterSink(window);
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_InitTerminate)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
