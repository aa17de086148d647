#pragma once
// Doubles for the tests of scheduler agents, their children, the agent
// registry and the links between agents: a scheduler agent whose handler and
// hooks the test supplies (also standing in for "IDLE", which drives the
// hand-over of input agents), process-agent classes registered under the
// step type codes, and a fixture with a real agent registry installed as the
// runtime's registry and a recording front-end window.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/runtime/scheduling/QVAgentRegistry.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/scheduling/QVProcessAgentFactory.h"
#include "core/runtime/agents/QVQuitAgent.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/RecordingSink.h"

// A request code no runtime part handles: the test's own work, run on the
// scheduler's thread (the scheduler must be active).
inline constexpr uint32_t kQVTestCallCode = 200;

class QVTestScheduler : public QVTestAgentT<CQVSchedulerAgent> {
 public:
  struct Task {
    std::function<int(QVTestScheduler&)> work;
    int result = 0;
    platform::kernel::EventHandle done = platform::kernel::CreateEvent(true, false);
  };

  explicit QVTestScheduler(int32_t typeCodeValue) : QVTestAgentT<CQVSchedulerAgent>(typeCodeValue) {}

  // Hook results; the defaults accept what the base refuses.
  std::atomic<int> queryHandOverResult{1};
  std::atomic<int32_t> keepWaiting{1};
  std::atomic<int> grantedResult{1};
  std::atomic<int> granted{0};
  std::atomic<int> revoked{0};
  std::atomic<int> activations{0};
  std::atomic<int> registerControlsResult{1};
  std::atomic<bool> throwOnCreate{false};
  // Set on the agent's thread when it is activated (0: stays infinite).
  std::atomic<uint32_t> idleTimeoutMs{0};

  int QueryHandOver(int32_t* keep, int32_t, int32_t*) override {
    if (keep != nullptr) *keep = keepWaiting.load();
    return queryHandOverResult.load();
  }
  int OnControlGranted(int64_t, int64_t) override {
    granted.fetch_add(1);
    return grantedResult.load();
  }
  int OnControlRevoked(int64_t, int64_t) override {
    revoked.fetch_add(1);
    return 1;
  }
  int OnActivate(uint32_t*, int64_t, int64_t) override {
    activations.fetch_add(1);
    if (const uint32_t t = idleTimeoutMs.load(); t != 0) loopWaitTimeout = t;
    return 1;
  }
  int RegisterGUIControls(int32_t*) override { return registerControlsResult.load(); }
  int OnCreate(CQVParam*) override {
    if (throwOnCreate.load()) throw std::runtime_error("hook");
    return 1;
  }
  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycle, int32_t code, void* pointer) override {
    if (code == static_cast<int32_t>(kQVTestCallCode)) {
      auto* task = static_cast<Task*>(pointer);
      task->result = task->work(*this);
      task->done->Set();
      return 1;
    }
    return QVTestAgentT<CQVSchedulerAgent>::HandleRequest(error, result, cycle, code, pointer);
  }

  // Runs work on the agent's thread and returns its result.
  int Call(std::function<int(QVTestScheduler&)> work) {
    Task task;
    task.work = std::move(work);
    EXPECT_EQ(PostRequest(kQVTestCallCode, 30'000, nullptr, &task), 1);
    EXPECT_EQ(platform::kernel::WaitOne(*task.done, 30'000), platform::kernel::kWaitObject0);
    return task.result;
  }

  // The "IDLE" side of the hand-over of an input agent: the hand-over to the
  // controlling scheduler agent, then the control check to the one taking
  // control, then "control given up" to the one that gave it up (it may get
  // control back). Runs on this agent's thread; returns the answer to the
  // hand-over, the record in *record.
  int HandOver(CQVAgent* from, CQVAgent* to, int32_t inputId, int32_t linkValue, int32_t transfer,
               SQVHandOverRecord* record, int32_t* controlAnswer) {
    return Call([=](QVTestScheduler& self) {
      record->agentId = inputId;
      record->taker = to;
      record->linkValue = linkValue;
      record->transfer = transfer;
      record->ownership = 0;
      SQVReplySlot slot(&self);
      slot.payload = record;
      if (from->PostRequest(kQVAgentReqHandOver, 30'000, nullptr, &slot) != 1) return -100;
      const int answer = slot.Result();
      if (answer == 1) {
        int32_t id = inputId;
        SQVReplySlot check(&self);
        check.payload = &id;
        *controlAnswer =
            to->PostRequest(kQVAgentReqCheckControl, 30'000, nullptr, &check) == 1 ? check.Result() : -100;
        from->PostRequest(kQVAgentReqControlGivenUp, 30'000, nullptr,
                          reinterpret_cast<void*>(static_cast<intptr_t>(inputId)));
      }
      return answer;
    });
  }
};

// The process agents of the steps: plain test agents under the step type
// codes.
inline const std::vector<int32_t>& QVStepTypeCodes() {
  static const std::vector<int32_t> codes = {
      kQVTypeCalibDevSel,       kQVType3DCalibDevSel,   kQVTypeAutoBright,        kQVTypeAutoThreshold,
      kQVTypeEstimateGeom,      kQVTypeEstimateColor,   kQVTypeCalibDevConc,      kQVTypeManualMPAdjust,
      kQVTypeNetManualMPAdjust, kQVTypeBubbleInspect,   kQVTypeCalibHelper,       kQVTypeRemoteCoreSel,
      kQVTypeQVCorrection,      kQVTypeQVNetCorrection, kQVTypeCalibCommerceTask, kQVType3DModelComputation,
      kQVTypeAddGUIInteraction};
  return codes;
}

// A process agent whose open the test can make fail.
class QVTestStep final : public QVTestAgentT<CQVProcessAgent> {
 public:
  explicit QVTestStep(int32_t typeCodeValue) : QVTestAgentT<CQVProcessAgent>(typeCodeValue) {}
  static std::atomic<int>& OpenResult() {
    static std::atomic<int> result{1};
    return result;
  }
  static std::atomic<int32_t>& CreateError() {
    static std::atomic<int32_t> error{0};
    return error;
  }
  int OnOpen(int32_t*) override { return OpenResult().load(); }
  int OnCreate(CQVParam* param) override {
    if (const int32_t e = CreateError().load(); e != 0) {
      param->error = e;
      return -1;
    }
    return 1;
  }
};

// A real agent registry installed as the runtime's registry, a recording
// front-end window, the step classes registered, and helpers to make
// scheduler and input agents.
class QVSchedulerTest : public QVAgentTest {
 protected:
  void SetUp() override {
    QVAgentTest::SetUp();
    sink_ = std::make_shared<platform::messages::RecordingSink>();
    window_ = platform::messages::RegisterSink(sink_);
    agentRegistry_ = std::make_shared<SQVAgentRegistry>();
    ASSERT_EQ(agentRegistry_->Create(window_), 1);
    QVSetAgentRegistrySeam(agentRegistry_);
    for (int32_t code : QVStepTypeCodes()) {
      QVSetProcessAgentClass(code,
                             [code] { return CQVEntityRef<CQVProcessAgent>(QVNewEntity<QVTestStep>(code)); });
    }
    QVTestStep::OpenResult() = 1;
    QVTestStep::CreateError() = 0;
  }
  void TearDown() override {
    // Everything stops while the registry is still installed: the agents'
    // last reports still find it.
    agentRegistry_->UnregisterAll(30'000);
    // Input agents leave their registry before they are destroyed: destroying
    // an entity clears the links that keep the registry's list together.
    if (SQVEntityRegistry* inputs = InputRegistry()) {
      for (;;) {
        CQVEntityRef<CQVAgent> listed;
        {
          const CQVHold hold(inputs->lock, 0, 30'000);
          ASSERT_TRUE(hold.Held());
          if (inputs->list.first != nullptr)
            listed = CQVEntityRef<CQVAgent>(static_cast<CQVAgent*>(inputs->list.first));
        }
        if (!listed) break;
        int32_t error = 0;
        QVQuitAgent(listed.Get(), 30'000, &error);
        inputs->Unregister(listed.Get(), &error, 30'000);
      }
    }
    QVAgentTest::TearDown();
    agentRegistry_->Destroy();
    for (int32_t code : QVStepTypeCodes()) QVSetProcessAgentClass(code, nullptr);
    platform::messages::UnregisterSink(window_);
  }

  // A scheduler agent, created and registered (open, thread running,
  // inactive), activated when asked.
  CQVEntityRef<QVTestScheduler> MakeScheduler(const char* name, int32_t typeCode = 27, bool activate = true,
                                              int32_t flags = 0) {
    auto s = QVNewEntity<QVTestScheduler>(typeCode);
    CQVAgentCreateParam p;
    Fill(p, name);
    EXPECT_EQ(s->Create(&p), 1) << p.error;
    int32_t e = -1;
    EXPECT_EQ(agentRegistry_->Register(s.Get(), &e, flags, 30'000), 1) << e;
    started_.push_back(CQVEntityRef<CQVAgent>(s.Get()));
    if (activate) {
      EXPECT_EQ(Send(s.Get(), kQVAgentReqActivateSync), 1);
    }
    return s;
  }
  // The idle scheduler double, registered first and active.
  CQVEntityRef<QVTestScheduler> MakeIdleScheduler() {
    return MakeScheduler(kQVIdleName, kQVTypeIdleScheduler, true, kQVRegisterFirstOnly);
  }
  // An input agent, created with the owner (its first controller) and only
  // created: linking it registers, opens and starts it.
  CQVEntityRef<QVTestActiveAgent> MakeCreatedInput(const char* name, CQVAgent* owner, int32_t typeCode = 6,
                                                   int32_t linkValue = 0) {
    auto a = QVNewEntity<QVTestActiveAgent>(typeCode);
    CQVAgentCreateParam p;
    Fill(p, name);
    p.pOwner = owner;
    p.valCreate = linkValue;
    EXPECT_EQ(a->Create(&p), 1) << p.error;
    started_.push_back(CQVEntityRef<CQVAgent>(a.Get()));
    return a;
  }
  // The front end's transceiver (a passive agent, type 9), only created.
  CQVEntityRef<QVTestPassiveAgent> MakeCreatedTransceiver(const char* name, CQVAgent* owner) {
    auto a = QVNewEntity<QVTestPassiveAgent>();
    CQVAgentCreateParam p;
    Fill(p, name);
    p.pOwner = owner;
    EXPECT_EQ(a->Create(&p), 1) << p.error;
    started_.push_back(CQVEntityRef<CQVAgent>(a.Get()));
    return a;
  }
  // Links an input agent from the scheduler's own thread. Returns Add's
  // result; the error in *error.
  static int Link(QVTestScheduler* s, CQVAgent* input, int32_t linkValue, int32_t* error) {
    return s->Call([=](QVTestScheduler& self) {
      SQVLinkEntry* entry = nullptr;
      return self.links.Add(&entry, input, linkValue, 30'000, error);
    });
  }
  SQVEntityRegistry* InputRegistry() { return QVEntityRegistry(QVTestCore()); }

  // The window messages with this code so far.
  std::vector<platform::messages::Msg> MessagesOf(uint32_t message) const {
    std::vector<platform::messages::Msg> out;
    for (const auto& m : sink_->Messages()) {
      if (m.message == message) out.push_back(m);
    }
    return out;
  }

  std::shared_ptr<platform::messages::RecordingSink> sink_;
  platform::messages::WindowId window_ = platform::messages::kNoWindow;
  std::shared_ptr<SQVAgentRegistry> agentRegistry_;
};
