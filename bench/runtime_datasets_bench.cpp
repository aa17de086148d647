// Data sets: the cost of a change that subscribers look at, and locking by
// name while other threads want the same data set.
//
// WriteUnlockNotify/n: the owner locks a data set exclusively, writes and
// unlocks with every audience; n subscriber agents are notified (request
// 55), read under their hand-over holds and give them back. The owner's next
// exclusive lock waits for all of them, so one iteration is one complete
// change; us_per_change is the mean (goal for n = 8: < 50 us),
// us_per_subscriber the same divided by n, unlock_us the owner's unlock
// alone. The peer, interleaved with it: n threads wait on a
// std::condition_variable for a new version, read it under a
// std::shared_mutex and count themselves done; the writer waits for all n.
// LockByNameContended: every thread locks one data set by name (exclusive
// for arg 1, shared for arg 0), reads and unlocks; time per lock-unlock.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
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

// The peer of a change: a value under a std::shared_mutex, a version and a
// done count under a std::mutex with two condition variables.
class PeerChange {
 public:
  explicit PeerChange(int readers) : readers_(readers) {
    for (int i = 0; i < readers; ++i) threads_.emplace_back([this] { Read(); });
  }
  ~PeerChange() {
    {
      std::lock_guard l(m_);
      stop_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_) t.join();
  }
  // Writes, tells every reader and waits until all have looked.
  void Change(int64_t v) {
    {
      std::unique_lock w(data_);
      value_ = v;
    }
    {
      std::lock_guard l(m_);
      ++version_;
      done_ = 0;
    }
    changed_.notify_all();
    std::unique_lock l(m_);
    allDone_.wait(l, [&] { return done_ == readers_; });
  }
  int64_t seen = 0;

 private:
  void Read() {
    uint64_t have = 0;
    for (;;) {
      {
        std::unique_lock l(m_);
        changed_.wait(l, [&] { return stop_ || version_ != have; });
        if (stop_) return;
        have = version_;
      }
      int64_t v;
      {
        std::shared_lock r(data_);
        v = value_;
      }
      std::lock_guard l(m_);
      seen = v;
      if (++done_ == readers_) allDone_.notify_one();
    }
  }

  const int readers_;
  std::shared_mutex data_;
  int64_t value_ = 0;
  std::mutex m_;
  std::condition_variable changed_;
  std::condition_variable allDone_;
  uint64_t version_ = 0;
  int done_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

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
  using Clock = std::chrono::steady_clock;
  PeerChange peer(n);
  int64_t value = 0;
  // One complete change: the lock waits for the holds of the one before.
  auto change = [&](double* unlockUs) {
    const auto t0 = Clock::now();
    ds->Lock(owner.Get(), 1, pk::kInfinite);
    ++value;
    ds->Write(kValueCode, &value, owner.Get());
    const auto t1 = Clock::now();
    ds->Unlock(owner.Get(), nullptr, 3, 0, 0);
    const auto t2 = Clock::now();
    *unlockUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    return std::chrono::duration<double>(t2 - t0).count();
  };
  auto peerChange = [&] {
    const auto t0 = Clock::now();
    peer.Change(value);
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  double unlockUs = 0;
  for (int i = 0; i < 50; ++i) {
    change(&unlockUs);
    peerChange();
  }
  unlockUs = 0;
  double seconds = 0;
  double peerSeconds = 0;
  for (auto _ : state) {
    // The subscribers of the change before finish inside this one.
    const double s = change(&unlockUs);
    state.SetIterationTime(s);
    seconds += s;
    peerSeconds += peerChange();
  }
  // The last change is looked at too.
  const auto t0 = Clock::now();
  ds->Lock(owner.Get(), 1, pk::kInfinite);
  ds->Unlock(owner.Get(), nullptr, 0, 0, 0);
  seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  const auto changes = static_cast<double>(state.iterations());
  state.counters["us_per_change"] = seconds * 1e6 / changes;
  state.counters["us_per_subscriber"] = seconds * 1e6 / changes / n;
  state.counters["peer_us_per_change"] = peerSeconds * 1e6 / changes;
  state.counters["vs_peer"] = seconds / peerSeconds;
  // The owner's unlock alone: notifying and telling the subscribers.
  state.counters["unlock_us"] = unlockUs / changes;
  for (auto& r : readers) {
    if (r->seen.load() != value) state.SkipWithError("a reader missed the last change");
    Stop(r.Get());
  }
  Unregister(ds.Get());
  Stop(owner.Get());
}
BENCHMARK(WriteUnlockNotify)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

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
