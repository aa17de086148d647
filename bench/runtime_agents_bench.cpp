// Agent request round trips and throughput.
//
// SyncRoundTrip: one agent sends synchronous request 33 to another (the
// receiver's handler answers at once); p50 and p99 of the round trip in
// microseconds are reported as counters (goal: p50 < 50 us).
// AsyncThroughput: a producer posts distinct asynchronous requests to an
// agent; requests handled per second (goal: > 200,000/s).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "core/runtime/agents/QVActiveAgent.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/entities/QVEntity.h"
#include "core/runtime/entities/QVAgentTypes.h"

namespace {

// The type code the bench agents carry (a scheduler agent's).
constexpr int32_t kBenchAgentType = kQVTypeRoundCaveCalib;

SQVCoreState* BenchCore() {
  static char token;
  return reinterpret_cast<SQVCoreState*>(&token);
}

// A request of the counting agent's own: any code the runtime does not define.
constexpr uint32_t kCountedWork = 70;
static_assert(QVAgentRequestName(kCountedWork) == nullptr);

class CountingAgent final : public CQVActiveAgent {
 public:
  CountingAgent() : CQVActiveAgent(kBenchAgentType) {}
  std::atomic<int64_t> handled{0};
  int HandleRequest(uint32_t*, int32_t* result, int32_t, int32_t, void*) override {
    *result = 1;
    handled.fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
};

CQVEntityRef<CountingAgent> StartAgent(const char* name) {
  auto agent = QVNewEntity<CountingAgent>();
  CQVAgentCreateParam p;
  p.core = BenchCore();
  QVNextInstanceNumber(p.core, &p.id, 0);
  p.SetName(name);
  int32_t e = 0;
  if (agent->Create(&p) != 1 || agent->Open(&e) != 1 || agent->StartThread() != 1) return {};
  SQVReplySlot slot(nullptr);
  agent->PostRequest(kQVAgentReqActivateSync, platform::kernel::kInfinite, nullptr, &slot);
  return agent;
}

void StopAgent(CQVEntityRef<CountingAgent>& agent) {
  int32_t e = 0;
  QVStopAgent(agent.Get(), 10'000, &e);
  agent->Destroy();
}

void SyncRoundTrip(benchmark::State& state) {
  auto receiver = StartAgent("Receiver");
  SQVReplySlot slot(nullptr);
  std::vector<double> us;
  us.reserve(1 << 20);
  for (auto _ : state) {
    slot.Reset();
    const auto t0 = std::chrono::steady_clock::now();
    receiver->PostRequest(kQVAgentReqPublishState, platform::kernel::kInfinite, nullptr, &slot);
    const auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  if (!us.empty()) {
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  }
  StopAgent(receiver);
}
BENCHMARK(SyncRoundTrip)->UseRealTime();

void AsyncThroughput(benchmark::State& state) {
  auto receiver = StartAgent("Sink");
  constexpr int kBatch = 10'000;
  int64_t total = 0;
  for (auto _ : state) {
    const int64_t before = receiver->handled.load();
    for (int i = 0; i < kBatch; ++i) {
      // Distinct pointers: identical tail requests would be merged.
      receiver->PostRequest(kCountedWork, platform::kernel::kInfinite, nullptr,
                            reinterpret_cast<void*>(uintptr_t(i + 1)));
    }
    while (receiver->handled.load(std::memory_order_relaxed) - before < kBatch) {
    }
    total += kBatch;
  }
  state.counters["requests_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  StopAgent(receiver);
}
BENCHMARK(AsyncThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
