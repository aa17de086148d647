// The agents' request path, each figure beside a plain peer measured in the
// same run and interleaved with it, so both see the same machine:
//
// SyncRoundTrip/load: synchronous request 33 to an agent whose handler
//   answers at once, against a std::condition_variable hand-off to a server
//   thread; p50 and p99 in microseconds. load: busy threads beside it.
// AsyncThroughput: one poster, one agent, distinct 24-byte requests, against
//   a std::mutex + std::condition_variable queue with one consumer thread.
// QueueBacklog/n: n requests posted to an agent whose loop does not run,
//   then taken out one PopRequest at a time, against std::deque push_back /
//   pop_front (reused); hand_drain_ns takes them the loop's way (all
//   waiting requests into its hand under one guard hold, then one by one).
// AgentBacklogDrain/n: n requests queued behind a handler that holds the
//   loop; once it lets go, the time until all n are handled, against the
//   condition-variable queue with the same backlog.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "bench/BenchPeers.h"
#include "core/runtime/agents/QVActiveAgent.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/entities/QVEntity.h"

namespace pk = platform::kernel;
using bench_peers::CondvarHandOff;
using bench_peers::CondvarQueue;
using bench_peers::CpuLoad;
using bench_peers::Latch;
using bench_peers::Percentile;
using Clock = std::chrono::steady_clock;

namespace {

// The type code the bench agents carry (a scheduler agent's).
constexpr int32_t kBenchAgentType = kQVTypeRoundCaveCalib;

SQVCoreState* BenchCore() {
  static char token;
  return reinterpret_cast<SQVCoreState*>(&token);
}

// Requests of the bench agent's own: codes the runtime does not define.
constexpr uint32_t kCountedWork = 70;
constexpr uint32_t kHoldLoop = 71;
static_assert(QVAgentRequestName(kCountedWork) == nullptr && QVAgentRequestName(kHoldLoop) == nullptr);

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Counts its requests; kHoldLoop keeps the loop in the handler until Let().
class CountingAgent final : public CQVActiveAgent {
 public:
  CountingAgent() : CQVActiveAgent(kBenchAgentType) {}
  Latch done;
  int HandleRequest(uint32_t*, int32_t* result, int32_t, int32_t code, void*) override {
    *result = 1;
    if (code == kHoldLoop) {
      std::unique_lock l(holdMutex_);
      holding_ = true;
      holdCv_.notify_all();
      holdCv_.wait(l, [&] { return !hold_; });
      holding_ = false;
      return 1;
    }
    done.CountDown();
    return 1;
  }
  void Hold() {
    std::lock_guard l(holdMutex_);
    hold_ = true;
  }
  void WaitHolding() {
    std::unique_lock l(holdMutex_);
    holdCv_.wait(l, [&] { return holding_; });
  }
  void Let() {
    {
      std::lock_guard l(holdMutex_);
      hold_ = false;
    }
    holdCv_.notify_all();
  }

 private:
  std::mutex holdMutex_;
  std::condition_variable holdCv_;
  bool hold_ = false;
  bool holding_ = false;
};

CQVEntityRef<CountingAgent> NewAgent(const char* name, bool start) {
  auto agent = QVNewEntity<CountingAgent>();
  CQVAgentCreateParam p;
  p.core = BenchCore();
  QVNextInstanceNumber(p.core, &p.id, 0);
  p.SetName(name);
  int32_t e = 0;
  if (agent->Create(&p) != 1 || agent->Open(&e) != 1) return {};
  if (start) {
    if (agent->StartThread() != 1) return {};
    SQVReplySlot slot(nullptr);
    agent->PostRequest(kQVAgentReqActivateSync, pk::kInfinite, nullptr, &slot);
  }
  return agent;
}

void StopAgent(CQVEntityRef<CountingAgent>& agent) {
  int32_t e = 0;
  QVStopAgent(agent.Get(), 10'000, &e);
  agent->Destroy();
}

void* Nth(int64_t i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)); }

// ---------------------------------------------------------------------------

void SyncRoundTrip(benchmark::State& state) {
  auto receiver = NewAgent("Receiver", true);
  CondvarHandOff peer;
  SQVReplySlot slot(nullptr);
  const CpuLoad load(static_cast<int>(state.range(0)));
  auto ours = [&] {
    slot.Reset();
    const auto t0 = Clock::now();
    receiver->PostRequest(kQVAgentReqPublishState, pk::kInfinite, nullptr, &slot);
    return Clock::now() - t0;
  };
  auto theirs = [&] {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(peer.Call(1));
    return Clock::now() - t0;
  };
  for (int i = 0; i < 2000; ++i) {
    ours();
    theirs();
  }
  std::vector<double> us;
  std::vector<double> peerUs;
  for (auto _ : state) {
    const auto d = ours();
    state.SetIterationTime(Seconds(d));
    us.push_back(Micros(d));
    peerUs.push_back(Micros(theirs()));
  }
  state.counters["p50_us"] = Percentile(us, 50);
  state.counters["p99_us"] = Percentile(us, 99);
  state.counters["peer_p50_us"] = Percentile(peerUs, 50);
  state.counters["peer_p99_us"] = Percentile(peerUs, 99);
  state.counters["p50_vs_peer"] = state.counters["p50_us"] / state.counters["peer_p50_us"];
  StopAgent(receiver);
}
BENCHMARK(SyncRoundTrip)->ArgName("load")->Arg(0)->Arg(4)->UseManualTime()->Unit(benchmark::kMicrosecond);

void AsyncThroughput(benchmark::State& state) {
  constexpr int kBatch = 10'000;
  auto receiver = NewAgent("Sink", true);
  Latch peerDone;
  CondvarQueue<SQVAgentMsg> peer([&](const SQVAgentMsg&) { peerDone.CountDown(); });
  auto ours = [&] {
    receiver->done.Arm(kBatch);
    const auto t0 = Clock::now();
    // Distinct pointers: identical tail requests would be merged.
    for (int i = 0; i < kBatch; ++i) receiver->PostRequest(kCountedWork, pk::kInfinite, nullptr, Nth(i));
    receiver->done.Wait();
    return Clock::now() - t0;
  };
  auto theirs = [&] {
    peerDone.Arm(kBatch);
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) peer.Post(SQVAgentMsg{kCountedWork, Nth(i), 0});
    peerDone.Wait();
    return Clock::now() - t0;
  };
  for (int i = 0; i < 3; ++i) {
    ours();
    theirs();
  }
  double oursS = 0;
  double peerS = 0;
  for (auto _ : state) {
    const double s = Seconds(ours());
    state.SetIterationTime(s);
    oursS += s;
    peerS += Seconds(theirs());
  }
  const double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["M_per_s"] = n / oursS / 1e6;
  state.counters["peer_M_per_s"] = n / peerS / 1e6;
  state.counters["vs_peer"] = peerS / oursS;
  StopAgent(receiver);
}
BENCHMARK(AsyncThroughput)->UseManualTime()->Unit(benchmark::kMillisecond);

void QueueBacklog(benchmark::State& state) {
  const int64_t n = state.range(0);
  auto agent = NewAgent("Backlog", false);
  std::deque<SQVAgentMsg> peer;
  auto ours = [&](double* pushS, double* drainS) {
    const auto t0 = Clock::now();
    for (int64_t i = 0; i < n; ++i) agent->PostRequest(kCountedWork, 0, nullptr, Nth(i));
    const auto t1 = Clock::now();
    int32_t code = 0;
    void* p = nullptr;
    int32_t extra = 0;
    int64_t taken = 0;
    while (agent->PopRequest(&code, &p, &extra) == 1) ++taken;
    const auto t2 = Clock::now();
    if (taken != n) state.SkipWithError("requests lost");
    *pushS = Seconds(t1 - t0);
    *drainS = Seconds(t2 - t1);
  };
  auto theirs = [&](double* pushS, double* drainS) {
    const auto t0 = Clock::now();
    for (int64_t i = 0; i < n; ++i) peer.push_back(SQVAgentMsg{kCountedWork, Nth(i), 0});
    const auto t1 = Clock::now();
    int64_t taken = 0;
    while (!peer.empty()) {
      benchmark::DoNotOptimize(peer.front());
      peer.pop_front();
      ++taken;
    }
    benchmark::DoNotOptimize(taken);
    const auto t2 = Clock::now();
    *pushS = Seconds(t1 - t0);
    *drainS = Seconds(t2 - t1);
  };
  // The loop's way of taking them.
  auto inHand = [&] {
    for (int64_t i = 0; i < n; ++i) agent->PostRequest(kCountedWork, 0, nullptr, Nth(i));
    const auto t0 = Clock::now();
    {
      const std::lock_guard guard(agent->queueGuard);
      agent->queue.TakeWaiting();
    }
    SQVAgentMsg m;
    int64_t taken = 0;
    while (agent->queue.NextInHand(&m) == 1) ++taken;
    const auto t1 = Clock::now();
    if (taken != n) state.SkipWithError("requests lost");
    return Seconds(t1 - t0);
  };
  double a = 0, b = 0;
  ours(&a, &b);
  theirs(&a, &b);
  inHand();
  double push = 0, drain = 0, peerPush = 0, peerDrain = 0, handDrain = 0;
  for (auto _ : state) {
    ours(&a, &b);
    state.SetIterationTime(a + b);
    push += a;
    drain += b;
    theirs(&a, &b);
    peerPush += a;
    peerDrain += b;
    handDrain += inHand();
  }
  const double per = 1e9 / (static_cast<double>(state.iterations()) * static_cast<double>(n));
  state.counters["push_ns"] = push * per;
  state.counters["drain_ns"] = drain * per;
  state.counters["peer_push_ns"] = peerPush * per;
  state.counters["peer_drain_ns"] = peerDrain * per;
  state.counters["drain_vs_peer"] = drain / peerDrain;
  state.counters["hand_drain_ns"] = handDrain * per;
  state.counters["hand_drain_vs_peer"] = handDrain / peerDrain;
  state.counters["total_vs_peer"] = (push + drain) / (peerPush + peerDrain);
  StopAgent(agent);
}
BENCHMARK(QueueBacklog)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void AgentBacklogDrain(benchmark::State& state) {
  const int64_t n = state.range(0);
  auto agent = NewAgent("Drain", true);
  Latch peerDone;
  std::mutex peerHoldMutex;
  std::condition_variable peerHoldCv;
  bool peerHold = false;
  bool peerHolding = false;
  CondvarQueue<SQVAgentMsg> peer([&](const SQVAgentMsg& m) {
    if (m.code == kHoldLoop) {
      std::unique_lock l(peerHoldMutex);
      peerHolding = true;
      peerHoldCv.notify_all();
      peerHoldCv.wait(l, [&] { return !peerHold; });
      peerHolding = false;
      return;
    }
    peerDone.CountDown();
  });
  auto ours = [&] {
    agent->done.Arm(n);
    agent->Hold();
    agent->PostRequest(kHoldLoop, pk::kInfinite, nullptr, nullptr);
    agent->WaitHolding();
    for (int64_t i = 0; i < n; ++i) agent->PostRequest(kCountedWork, pk::kInfinite, nullptr, Nth(i));
    const auto t0 = Clock::now();
    agent->Let();
    agent->done.Wait();
    return Clock::now() - t0;
  };
  auto theirs = [&] {
    peerDone.Arm(n);
    {
      std::lock_guard l(peerHoldMutex);
      peerHold = true;
    }
    peer.Post(SQVAgentMsg{kHoldLoop, nullptr, 0});
    {
      std::unique_lock l(peerHoldMutex);
      peerHoldCv.wait(l, [&] { return peerHolding; });
    }
    for (int64_t i = 0; i < n; ++i) peer.Post(SQVAgentMsg{kCountedWork, Nth(i), 0});
    const auto t0 = Clock::now();
    {
      std::lock_guard l(peerHoldMutex);
      peerHold = false;
    }
    peerHoldCv.notify_all();
    peerDone.Wait();
    return Clock::now() - t0;
  };
  ours();
  theirs();
  double oursS = 0;
  double peerS = 0;
  for (auto _ : state) {
    const double s = Seconds(ours());
    state.SetIterationTime(s);
    oursS += s;
    peerS += Seconds(theirs());
  }
  const double per = 1e9 / (static_cast<double>(state.iterations()) * static_cast<double>(n));
  state.counters["ns_per_req"] = oursS * per;
  state.counters["peer_ns_per_req"] = peerS * per;
  state.counters["vs_peer"] = oursS / peerS;
  StopAgent(agent);
}
BENCHMARK(AgentBacklogDrain)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
