// Data sets: the cost of a change that subscribers look at, and locking by
// name while other threads want the same data set.
//
// WriteUnlockNotify/n: the owner locks a data set exclusively, writes and
// unlocks with every audience; n subscriber agents are notified (request
// 55), read under their hand-over holds and give them back. The owner's next
// exclusive lock waits for all of them, so one iteration is one complete
// change; us_per_change is the mean (goal for n = 8: < 50 us), unlock_us the
// owner's unlock alone.
// LockByNameContended: every thread locks one data set by name (exclusive
// for arg 1, shared for arg 0), reads and unlocks; time per lock-unlock.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "core/runtime/agents/QVActiveAgent.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/entities/QVAgentTypes.h"

namespace pk = platform::kernel;

namespace {

// The type code the bench agents carry (a scheduler agent's).
constexpr int32_t kBenchAgentType = kQVTypeRoundCaveCalib;

SQVCoreState* BenchCore() {
  static char token;
  return reinterpret_cast<SQVCoreState*>(&token);
}

// The bench data set's one request code: its value.
constexpr uint32_t kValueCode = 1;

class BenchDataSet final : public CQVDataSet {
 public:
  BenchDataSet() : CQVDataSet(60) {}
  int ReadRequest(uint32_t code, void* buffer, CQVAgent*) override {
    if (code != kValueCode) return -1;
    *static_cast<int64_t*>(buffer) = value_;
    return 1;
  }
  int WriteRequest(uint32_t code, void* buffer, CQVAgent*) override {
    if (code != kValueCode) return -1;
    value_ = *static_cast<const int64_t*>(buffer);
    return 1;
  }

 private:
  int64_t value_ = 0;
};

// Reads every change it is told of and gives the hold back.
class ReadingAgent final : public CQVActiveAgent {
 public:
  ReadingAgent() : CQVActiveAgent(kBenchAgentType) {}
  std::atomic<int64_t> seen{0};
  int HandleRequest(uint32_t*, int32_t* result, int32_t, int32_t code, void* pointer) override {
    *result = 1;
    if (code == kQVAgentReqDataSetChanged) {
      auto* s = static_cast<CQVIO_Subscribe*>(pointer);
      int64_t v = 0;
      if (s->Read(kValueCode, &v) == 1) seen.store(v, std::memory_order_relaxed);
      s->Unlock(0, 0);
    }
    return 1;
  }
};

// An agent that only holds locks (no thread).
class HolderAgent final : public CQVActiveAgent {
 public:
  HolderAgent() : CQVActiveAgent(kBenchAgentType) {}
};

template <typename T>
CQVEntityRef<T> NewAgent(const std::string& name, CQVDataSet* subscribeTo, bool start) {
  auto agent = QVNewEntity<T>();
  CQVAgentCreateParam p;
  p.core = BenchCore();
  QVNextInstanceNumber(p.core, &p.id, 0);
  p.SetName(name.c_str());
  if (subscribeTo != nullptr) {
    SQVSubscribeOptions o;
    o.fChangeMask = 12;
    p.AddDataSet(subscribeTo, o);
  }
  int32_t e = 0;
  if (agent->Create(&p) != 1 || agent->Open(&e) != 1) return {};
  if (start) {
    if (agent->StartThread() != 1) return {};
    SQVReplySlot slot(nullptr);
    agent->PostRequest(kQVAgentReqActivateSync, pk::kInfinite, nullptr, &slot);
  }
  return agent;
}

CQVEntityRef<BenchDataSet> NewDataSet(const std::string& name, CQVAgent* owner) {
  auto ds = QVNewEntity<BenchDataSet>();
  CQVDataSetCreateParam p;
  p.core = BenchCore();
  QVNextInstanceNumber(p.core, &p.id, 0);
  p.SetName(name.c_str());
  p.pOwner = owner;
  int32_t e = 0;
  if (ds->Create(&p) != 1 || ds->Open(&e) != 1) return {};
  if (QVDataSetRegistry(BenchCore())->Register(ds.Get(), &e, pk::kInfinite) != 1) return {};
  return ds;
}

void Stop(CQVAgent* agent) {
  int32_t e = 0;
  QVStopAgent(agent, 10'000, &e);
  agent->Destroy();
}

void Unregister(CQVDataSet* ds) {
  SQVEntityRegistry* registry = QVDataSetRegistry(BenchCore());
  registry->lock.Lock(1, pk::kInfinite);
  registry->list.RemoveAndDelete(ds);
  registry->lock.Unlock();
}

void WriteUnlockNotify(benchmark::State& state) {
  static int run = 0;
  const std::string tag = std::to_string(run++);
  auto owner = NewAgent<HolderAgent>("Owner" + tag, nullptr, false);
  auto ds = NewDataSet("BENCH_CHANGES_" + tag, owner.Get());
  std::vector<CQVEntityRef<ReadingAgent>> readers;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    readers.push_back(NewAgent<ReadingAgent>("Reader" + tag + "_" + std::to_string(i), ds.Get(), true));
  }
  if (!owner || !ds || readers.size() != static_cast<size_t>(n) || !readers.back()) {
    state.SkipWithError("set-up failed");
    return;
  }
  int64_t value = 0;
  double unlockUs = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ds->Lock(owner.Get(), 1, pk::kInfinite);
    ++value;
    ds->Write(kValueCode, &value, owner.Get());
    const auto t0 = std::chrono::steady_clock::now();
    ds->Unlock(owner.Get(), nullptr, 3, 0, 0);
    unlockUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  }
  // The last change is looked at too.
  ds->Lock(owner.Get(), 1, pk::kInfinite);
  ds->Unlock(owner.Get(), nullptr, 0, 0, 0);
  const double totalUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  const auto changes = static_cast<double>(state.iterations());
  state.counters["us_per_change"] = totalUs / changes;
  // The owner's unlock alone: notifying and telling the subscribers.
  state.counters["unlock_us"] = unlockUs / changes;
  for (auto& r : readers) {
    if (r->seen.load() != value) state.SkipWithError("a reader missed the last change");
    Stop(r.Get());
  }
  Unregister(ds.Get());
  Stop(owner.Get());
}
BENCHMARK(WriteUnlockNotify)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

struct Contended {
  CQVEntityRef<HolderAgent> owner;
  std::vector<CQVEntityRef<HolderAgent>> holders;
  CQVEntityRef<BenchDataSet> ds;
  std::string name;
};
Contended* g_contended = nullptr;

void LockByNameContended(benchmark::State& state) {
  const int32_t exclusive = static_cast<int32_t>(state.range(0));
  if (state.thread_index() == 0) {
    static int run = 0;
    auto* c = new Contended;
    const std::string tag = std::to_string(run++);
    c->name = "BENCH_CONTENDED_" + tag;
    c->owner = NewAgent<HolderAgent>("ContOwner" + tag, nullptr, false);
    c->ds = NewDataSet(c->name, c->owner.Get());
    for (int i = 0; i < state.threads(); ++i) {
      c->holders.push_back(NewAgent<HolderAgent>("Holder" + tag + "_" + std::to_string(i), nullptr, false));
    }
    g_contended = c;
  }
  int64_t failed = 0;
  for (auto _ : state) {
    Contended* c = g_contended;
    CQVAgent* holder = c->holders[static_cast<size_t>(state.thread_index())].Get();
    CQVEntityRef<CQVDataSet> ds;
    int32_t e = 0;
    if (QVLockDataSetByName(BenchCore(), &ds, c->name.c_str(), holder, exclusive, &e, pk::kInfinite) != 1) {
      ++failed;
      continue;
    }
    int64_t v = 0;
    ds->Read(kValueCode, &v, holder);
    ds->Unlock(holder, nullptr, 0, 0, 0);
  }
  if (failed != 0) state.SkipWithError("a lock by name failed");
  if (state.thread_index() == 0) {
    Contended* c = g_contended;
    Unregister(c->ds.Get());
    for (auto& h : c->holders) Stop(h.Get());
    Stop(c->owner.Get());
    delete c;
  }
}
BENCHMARK(LockByNameContended)
    ->ArgName("exclusive")
    ->Arg(0)
    ->Arg(1)
    ->ThreadRange(1, 8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
