#pragma once
// Doubles and helpers for the agent tests: a fake core token, fresh core
// services per test, an "IDLE" double and a scheduler double that record the
// reports they receive, a test agent whose handler the test supplies, and a
// concrete data set with a few request codes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVActiveAgent.h"
#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVAgentRegistrySeam.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/agents/QVPassiveAgent.h"
#include "core/runtime/agents/QVProcessAgent.h"

// The core state is opaque to this folder; entities only need a non-null
// token.
inline SQVCoreState* QVTestCore() {
  static char token;
  return reinterpret_cast<SQVCoreState*>(&token);
}

// Generous bound for waits on other threads (tests run under TSan on 2 cores).
inline constexpr auto kQVTestPatience = std::chrono::seconds(30);

inline bool QVEventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kQVTestPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Derived requests of the test agents: codes that no runtime part defines,
// which reach the handler of an active agent.
inline constexpr uint32_t kQVTestWork = 70;
inline constexpr uint32_t kQVTestWorkB = 71;
inline constexpr uint32_t kQVTestWorkC = 72;
static_assert(QVAgentRequestName(kQVTestWork) == nullptr && QVAgentRequestName(kQVTestWorkB) == nullptr &&
              QVAgentRequestName(kQVTestWorkC) == nullptr);

struct QVReceived {
  int32_t code;
  void* pointer;
};

// A scheduler-like agent (kind 1) with a plain loop that records every
// request it takes and answers synchronous ones with 1. It stands in for
// "IDLE" (the end reports of input and scheduler agents) and for a process
// agent's owner (the step reports).
class QVRecordingAgent final : public CQVAgent {
 public:
  QVRecordingAgent() : CQVAgent(kKindScheduler, 1) {}
  uint8_t RequestKind() const override { return kQVReqKindScheduler; }

  int Create(CQVParam* param) override {
    const int r = CQVAgent::Create(param);
    if (r == 1) SetLifeState(1);
    return r;
  }
  int Open(int32_t* error) override {
    if (CQVAgent::Open(error) != 1) return -1;
    SetActivation(0);
    SetLifeState(2);
    return 1;
  }
  int Run(int32_t* loopResult, uint32_t* error) override {
    SetActivation(1);
    for (;;) {
      const int w = WaitForRequest(loopWaitTimeout, false);
      if (w != 1) {
        *loopResult = -1;
        *error = kQVErrNone;
        return 1;
      }
      int32_t code = 0;
      void* pointer = nullptr;
      int32_t extra = 0;
      while (PopRequest(&code, &pointer, &extra) == 1) {
        if (code == kQVAgentReqQuit) {
          *loopResult = -1;
          return 1;
        }
        {
          std::lock_guard lock(mutex_);
          received_.push_back({code, pointer});
        }
        arrived_.notify_all();
        if (QVIsSyncRequest(code) && pointer != nullptr) static_cast<SQVReplySlot*>(pointer)->Answer(1);
      }
    }
  }

  std::vector<QVReceived> Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int CountOf(int32_t code, const void* pointer) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& r : received_) n += r.code == code && r.pointer == pointer ? 1 : 0;
    return n;
  }
  bool WaitFor(int32_t code, const void* pointer, int count = 1) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, kQVTestPatience, [&] {
      int n = 0;
      for (const auto& r : received_) n += r.code == code && r.pointer == pointer ? 1 : 0;
      return n >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<QVReceived> received_;
};

// Finds "IDLE" (and agents by id) among the agents a test registers.
class QVTestAgentRegistry final : public CQVAgentRegistrySeam {
 public:
  void SetIdle(CQVAgent* idle) {
    std::lock_guard lock(mutex_);
    idle_ = CQVEntityRef<CQVAgent>(idle);
  }
  void Add(CQVAgent* agent) {
    std::lock_guard lock(mutex_);
    agents_.emplace_back(agent);
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    idle_.Reset();
    agents_.clear();
  }
  int FindIdle(uint32_t, CQVEntityRef<CQVAgent>* out) override {
    std::lock_guard lock(mutex_);
    if (!idle_) return 0;
    *out = idle_;
    return 1;
  }
  int FindById(int32_t id, uint32_t, CQVEntityRef<CQVAgent>* out) override {
    std::lock_guard lock(mutex_);
    for (auto& a : agents_) {
      if (a->id == id) {
        *out = a;
        return 1;
      }
    }
    return 0;
  }

 private:
  std::mutex mutex_;
  CQVEntityRef<CQVAgent> idle_;
  std::vector<CQVEntityRef<CQVAgent>> agents_;
};

struct QVHandled {
  int32_t cycleFlag;
  int32_t code;
  void* pointer;
};

// Records every handler call and lets the test decide the answer.
template <typename Base>
class QVTestAgentT : public Base {
 public:
  using Handler = std::function<int(QVTestAgentT&, uint32_t* error, int32_t* result, int32_t cycle, int32_t code,
                                    void* pointer)>;
  template <typename... A>
  explicit QVTestAgentT(A... args) : Base(args...) {}

  Handler handler;
  std::function<int(uint32_t)> onClose;
  std::atomic<int> closeCalls{0};
  std::atomic<bool>* destroyed = nullptr;

  ~QVTestAgentT() override {
    if (destroyed != nullptr) destroyed->store(true);
  }

  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycle, int32_t code, void* pointer) override {
    {
      std::lock_guard lock(mutex_);
      handled_.push_back({cycle, code, pointer});
    }
    arrived_.notify_all();
    return handler ? handler(*this, error, result, cycle, code, pointer) : 1;
  }
  int OnClose(uint32_t timeoutMs) override {
    closeCalls.fetch_add(1);
    return onClose ? onClose(timeoutMs) : 1;
  }

  std::vector<QVHandled> Handled() const {
    std::lock_guard lock(mutex_);
    return handled_;
  }
  bool WaitHandled(int32_t code, size_t count = 1) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, kQVTestPatience, [&] {
      size_t n = 0;
      for (const auto& h : handled_) n += h.code == code ? 1 : 0;
      return n >= count;
    });
  }
  size_t CountHandled(int32_t code) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& h : handled_) n += h.code == code ? 1 : 0;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<QVHandled> handled_;
};

using QVTestActiveAgent = QVTestAgentT<CQVActiveAgent>;
using QVTestProcessAgent = QVTestAgentT<CQVProcessAgent>;
using QVTestPassiveAgent = QVTestAgentT<CQVPassiveAgent>;

// Fresh core services and registry double per test; the abort event reset.
class QVAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QVResetCoreAbort();
    services_ = QVNewDefaultCoreServices();
    QVSetCoreServices(services_);
    registry_ = std::make_shared<QVTestAgentRegistry>();
    QVSetAgentRegistrySeam(registry_);
  }
  void TearDown() override {
    for (auto& a : started_) {
      int32_t e = 0;
      QVStopAgent(a.Get(), 30'000, &e);
      if (auto t = a->AbandonedThread()) platform::kernel::WaitOne(*t, 30'000);
      a->Destroy();
    }
    started_.clear();
    registry_->Clear();
    QVSetAgentRegistrySeam(nullptr);
    QVSetCoreServices(nullptr);
    QVResetCoreAbort();
  }

  // Fills a parameter with the test core, a fresh id and the name.
  void Fill(CQVAgentCreateParam& p, const char* name, uint32_t timeoutMs = platform::kernel::kInfinite) {
    p.core = QVTestCore();
    QVNextInstanceNumber(p.core, &p.id, timeoutMs);
    p.SetName(name);
    p.defaultTimeout = timeoutMs;
  }

  // Creates, opens and (with start) starts an agent; stopped at TearDown.
  template <typename T>
  CQVEntityRef<T> Make(CQVEntityRef<T> agent, const char* name, bool start = true, CQVAgent* owner = nullptr,
                       uint32_t timeoutMs = platform::kernel::kInfinite) {
    CQVAgentCreateParam p;
    Fill(p, name, timeoutMs);
    p.pOwner = owner;
    EXPECT_EQ(agent->Create(&p), 1) << p.error;
    int32_t e = -1;
    EXPECT_EQ(agent->Open(&e), 1);
    if (start) {
      EXPECT_EQ(agent->StartThread(), 1);
    }
    started_.push_back(CQVEntityRef<CQVAgent>(agent.Get()));
    return agent;
  }

  // An "IDLE" double, running and installed.
  CQVEntityRef<QVRecordingAgent> MakeIdle() {
    auto idle = Make(QVNewEntity<QVRecordingAgent>(), "IDLE");
    registry_->SetIdle(idle.Get());
    return idle;
  }

  // Sends a synchronous request and returns the answer (or -100 when the
  // post failed).
  static int32_t Send(CQVAgent* to, uint32_t code, void* payload = nullptr, CQVAgent* sender = nullptr) {
    SQVReplySlot slot(sender);
    slot.payload = payload;
    int32_t error = 0;
    if (to->PostRequest(code, 30'000, &error, &slot) != 1) return -100;
    return slot.Result();
  }

  std::shared_ptr<CQVCoreServices> services_;
  std::shared_ptr<QVTestAgentRegistry> registry_;
  std::vector<CQVEntityRef<CQVAgent>> started_;
};

// --- Data sets and subscriptions ---

// A concrete data set with a few request codes. Code 1 reads and writes a
// pair of values that writers always make equal, written half by half, so a
// read that overlaps a write shows as a mismatch (and as a race under TSan);
// code 2 reads the number of pair writes; code 150 counts frames; code 66
// throws in both slots. Reads and writes that reach the slots are counted.
class QVTestDataSet final : public CQVDataSet {
 public:
  static constexpr uint32_t kPair = 1;
  static constexpr uint32_t kWriteCount = 2;
  static constexpr uint32_t kThrow = 66;
  struct Pair {
    int64_t a = 0;
    int64_t b = 0;
  };

  explicit QVTestDataSet(int32_t typeCodeValue = 60) : CQVDataSet(typeCodeValue) {}

  std::atomic<int64_t> frames{0};
  std::atomic<int64_t> slotReads{0};
  std::atomic<int64_t> slotWrites{0};

  int ReadRequest(uint32_t code, void* buffer, CQVAgent*) override {
    slotReads.fetch_add(1);
    switch (code) {
      case kPair:
        *static_cast<Pair*>(buffer) = pair_;
        return 1;
      case kWriteCount:
        *static_cast<int64_t*>(buffer) = writes_;
        return 1;
      case kThrow:
        throw std::runtime_error("read slot failed");
      default:
        return -1;
    }
  }
  int WriteRequest(uint32_t code, void* buffer, CQVAgent*) override {
    slotWrites.fetch_add(1);
    switch (code) {
      case kPair: {
        const int64_t v = buffer != nullptr ? static_cast<const Pair*>(buffer)->a : 0;
        pair_.a = v;
        std::this_thread::yield();
        pair_.b = v;
        ++writes_;
        return 1;
      }
      case kFrameWriteCode:
        frames.fetch_add(1);
        return 1;
      case kThrow:
        throw std::runtime_error("write slot failed");
      default:
        return -1;
    }
  }

 private:
  Pair pair_;
  int64_t writes_ = 0;
};

// Creates a test data set owned by owner in the test core; with open it is
// opened and registered in the data-set registry.
inline CQVEntityRef<QVTestDataSet> QVMakeTestDataSet(const char* name, CQVAgent* owner, bool open = true,
                                                     int32_t ownerOnlyWrite = 0) {
  auto ds = QVNewEntity<QVTestDataSet>();
  CQVDataSetCreateParam p;
  p.core = QVTestCore();
  QVNextInstanceNumber(p.core, &p.id, 0);
  p.SetName(name);
  p.pOwner = owner;
  p.bOwnerOnly = ownerOnlyWrite;
  EXPECT_EQ(ds->Create(&p), 1) << p.error;
  if (open) {
    int32_t e = 0;
    EXPECT_EQ(ds->Open(&e), 1);
    EXPECT_EQ(QVDataSetRegistry(QVTestCore())->Register(ds.Get(), &e, 30'000), 1) << e;
  }
  return ds;
}

// An active test agent whose processing period (GetPeriod) the test sets: it
// paces the paced subscriptions of its delivery-mode-2 data sets.
class QVPacingAgent final : public QVTestAgentT<CQVActiveAgent> {
 public:
  QVPacingAgent() : QVTestAgentT<CQVActiveAgent>(30) {}
  std::atomic<int32_t> periodMs{0};
  int32_t GetPeriod() override { return periodMs.load(); }
};

// Subscribes the agent to the data set and opens the subscription; arms it
// too when asked.
inline CQVIO_Subscribe* QVTestSubscribe(CQVAgent* agent, CQVDataSet* ds, int32_t kindMask, int32_t mode,
                                        int32_t flags, bool arm) {
  SQVSubscribeOptions o;
  o.fChangeMask = kindMask;
  o.fOptions = flags;
  CQVIO_Subscribe* s = nullptr;
  int32_t e = 0;
  EXPECT_EQ(agent->subscriptions.Subscribe(ds, &o, mode, &e, &s), 1) << e;
  if (s == nullptr) return nullptr;
  EXPECT_EQ(s->Open(&e), 1) << e;
  if (arm) {
    EXPECT_EQ(s->Arm(), 1);
  }
  return s;
}
