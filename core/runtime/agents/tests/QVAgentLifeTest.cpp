// Entities and agents: creation, life cycle, reports, stopping and the
// abandon of a thread that does not end.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVFrontendWindow.h"
#include "platform/messages/RecordingSink.h"
#include "core/runtime/sync/tests/QVTestWaits.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"

namespace pk = platform::kernel;

namespace {

using QVAgentLifeTest = QVAgentTest;

TEST_F(QVAgentLifeTest, CreateRefusesTheWrongParameterAndAFailedCheck) {
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  CQVDataSetCreateParam dataSetParam;  // kind 1
  dataSetParam.core = QVTestCore();
  dataSetParam.id = 5;
  EXPECT_EQ(agent->Create(&dataSetParam), -1);
  EXPECT_EQ(dataSetParam.error, kQVErrWrongParamContainer);
  EXPECT_EQ(agent->LifeState(), 0);

  CQVAgentCreateParam p;
  Fill(p, "A");
  p.gateFlag = 0;  // Check fails
  EXPECT_EQ(agent->Create(&p), -1);
  EXPECT_EQ(p.error, kQVErrParamMismatch);
  EXPECT_EQ(agent->LifeState(), 0);

  CQVAgentCreateParam noCore;
  noCore.id = 1;
  EXPECT_EQ(agent->Create(&noCore), -1);
  EXPECT_EQ(noCore.error, kQVErrParamMissing);

  CQVAgentCreateParam ok;
  Fill(ok, "A");
  ASSERT_EQ(agent->Create(&ok), 1);
  EXPECT_EQ(agent->LifeState(), 1);
  EXPECT_STREQ(agent->name, "A");
  EXPECT_EQ(agent->id, ok.id);
  CQVAgentCreateParam again;
  Fill(again, "A");
  EXPECT_EQ(agent->Create(&again), 0);
  EXPECT_EQ(again.error, kQVErrEntityWrongState);
  agent->Destroy();
  EXPECT_EQ(agent->LifeState(), 0);
  EXPECT_EQ(agent->id, -1);
}

TEST_F(QVAgentLifeTest, LifeCycleMovesThroughTheStates) {
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  int32_t e = -1;
  EXPECT_EQ(agent->Open(&e), 0);
  EXPECT_EQ(e, 9);
  CQVAgentCreateParam p;
  Fill(p, "A");
  ASSERT_EQ(agent->Create(&p), 1);
  EXPECT_TRUE(agent->GateClosed());
  ASSERT_EQ(agent->Open(&e), 1);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(agent->LifeState(), 2);
  EXPECT_EQ(agent->Activation(), 0);
  EXPECT_FALSE(agent->GateClosed());
  EXPECT_EQ(agent->period.load(), 3000);
  ASSERT_EQ(agent->StartThread(), 1);
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  EXPECT_EQ(agent->Activation(), 2);
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqSuspendSync), 1);
  EXPECT_EQ(agent->Activation(), 1);
  int32_t error = -1;
  EXPECT_EQ(QVStopAgent(agent.Get(), 30'000, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(agent->LifeState(), 1);
  EXPECT_EQ(agent->Activation(), 0);
  EXPECT_EQ(agent->closeCalls.load(), 1);
  EXPECT_TRUE(agent->GateClosed());
  EXPECT_EQ(agent->Destroy(), 1);
  EXPECT_EQ(agent->LifeState(), 0);
}

TEST_F(QVAgentLifeTest, StopAgentWithoutAgentGivesError5) {
  int32_t error = 0;
  EXPECT_EQ(QVStopAgent(nullptr, 0, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
}

// The loop ignores quit (its handler blocks on something the gate cannot
// end); the thread is abandoned with exit code 76. The test then drops its
// own reference before the handler wakes: the thread still holds the agent,
// so everything it touches afterwards is alive (ASan), and it finishes the
// close itself.
TEST_F(QVAgentLifeTest, AgentIgnoringQuitIsAbandonedWith76AndKeptAliveUntilItsThreadEnds) {
  std::atomic<bool> destroyed{false};
  auto release = pk::CreateEvent(true, false);
  auto inHandler = pk::CreateEvent(true, false);
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  agent->destroyed = &destroyed;
  agent->handler = [&](QVTestActiveAgent& self, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVTestWork) {
      inHandler->Set();
      pk::WaitOne(*release, pk::kInfinite);
      self.derivedWord = 70;  // touches the agent after the abandon
    }
    return 1;
  };
  CQVAgentCreateParam p;
  Fill(p, "Stuck");
  ASSERT_EQ(agent->Create(&p), 1);
  int32_t e = 0;
  ASSERT_EQ(agent->Open(&e), 1);
  ASSERT_EQ(agent->StartThread(), 1);
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(pk::WaitOne(*inHandler, 30'000), pk::kWaitObject0);
  // A synchronous sender queued behind the stuck request is answered.
  SQVReplySlot queued(nullptr);
  std::atomic<int> queuedPost{-100};
  std::thread sender(
      [&] { queuedPost = agent->PostRequest(kQVAgentReqPublishState, pk::kInfinite, nullptr, &queued); });
  ASSERT_TRUE(QVWaitForWaiters(*queued.event, 1));

  int32_t error = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(QVStopAgent(agent.Get(), 50, &error), 1);
  EXPECT_GE(QVElapsedMs(start), 49.0);
  EXPECT_EQ(error, kQVErrHardKill);
  sender.join();
  EXPECT_EQ(queuedPost.load(), 1);
  EXPECT_EQ(queued.Result(), 0);
  EXPECT_TRUE(agent->GateClosed());
  EXPECT_EQ(agent->LifeState(), 1);
  EXPECT_EQ(agent->PostRequest(kQVAgentReqStart, 30'000, nullptr, nullptr), -2);
  EXPECT_EQ(agent->WaitThreadEnd(0), 1);  // nobody waits for it any more
  EXPECT_EQ(agent->closeCalls.load(), 0);  // the close hook runs on the thread
  const pk::ThreadHandle thread = agent->AbandonedThread();
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->IsRunning());
  EXPECT_EQ(agent->Destroy(), 1);  // left to the thread
  started_.clear();
  agent.Reset();
  EXPECT_FALSE(destroyed.load());

  release->Set();
  ASSERT_EQ(pk::WaitOne(*thread, 30'000), pk::kWaitObject0);
  EXPECT_TRUE(destroyed.load());
}

TEST_F(QVAgentLifeTest, AbandonedAgentCannotBeCreatedAgainWhileItsThreadRuns) {
  auto release = pk::CreateEvent(true, false);
  auto inHandler = pk::CreateEvent(true, false);
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  agent->handler = [&](QVTestActiveAgent&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVTestWork) {
      inHandler->Set();
      pk::WaitOne(*release, pk::kInfinite);
    }
    return 1;
  };
  Make(agent, "Stuck");
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(pk::WaitOne(*inHandler, 30'000), pk::kWaitObject0);
  int32_t exitCode = 0;
  EXPECT_EQ(agent->CloseThread(&exitCode), 1);
  EXPECT_EQ(exitCode, 76);
  EXPECT_EQ(agent->Destroy(), 1);
  CQVAgentCreateParam p;
  Fill(p, "Again");
  EXPECT_EQ(agent->Create(&p), 0);
  EXPECT_EQ(p.error, kQVErrEntityWrongState);
  const auto thread = agent->AbandonedThread();
  release->Set();
  ASSERT_EQ(pk::WaitOne(*thread, 30'000), pk::kWaitObject0);
  EXPECT_EQ(agent->closeCalls.load(), 1);
  EXPECT_EQ(agent->LifeState(), 0);  // the destroy ran on the thread
  EXPECT_EQ(agent->Create(&p), 1);
  agent->Destroy();
}

TEST_F(QVAgentLifeTest, ProcessAgentWhoseRunThrowsReportsCrashToItsOwnerAndExits138) {
  class Throwing final : public CQVProcessAgent {
   public:
    Throwing() : CQVProcessAgent(41) {}
    int Run(int32_t*, uint32_t*) override { throw std::runtime_error("broken"); }
  };
  auto owner = Make(QVNewEntity<QVRecordingAgent>(), "Owner");
  auto agent = Make(QVNewEntity<Throwing>(), "P", /*start=*/false, owner.Get());
  ASSERT_EQ(agent->StartThread(), 1);
  ASSERT_TRUE(owner->WaitFor(kQVAgentReqStepCrashed, agent.Get()));
  ASSERT_EQ(agent->WaitThreadEnd(30'000), 1);
  int32_t exitCode = 0;
  EXPECT_EQ(agent->CloseThread(&exitCode), 1);
  EXPECT_EQ(exitCode, 138);
  EXPECT_EQ(agent->LifeState(), 1);  // terminated by the thread
  EXPECT_EQ(agent->ended.load(), 0);
}

TEST_F(QVAgentLifeTest, InputAgentWhoseRunThrowsReportsCrashToIdle) {
  class Throwing final : public CQVActiveAgent {
   public:
    Throwing() : CQVActiveAgent(2) {}
    int Run(int32_t*, uint32_t*) override { throw 5; }
  };
  auto idle = MakeIdle();
  auto agent = Make(QVNewEntity<Throwing>(), "Cam");
  ASSERT_TRUE(idle->WaitFor(kQVAgentReqInputCrashed, agent.Get()));
}

TEST_F(QVAgentLifeTest, ProcessAgentReportsOneFailurePerActivation) {
  auto owner = Make(QVNewEntity<QVRecordingAgent>(), "Owner");
  auto agent = QVNewEntity<QVTestProcessAgent>(41);
  agent->handler = [](QVTestProcessAgent&, uint32_t* error, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVAgentReqPublishState) return 1;
    *error = kQVErrCalculation;
    return -1;
  };
  Make(agent, "P", true, owner.Get());
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(owner->WaitFor(kQVAgentReqStepFailed, agent.Get()));
  // The failure suspended the agent (request 2 to itself); once inactive,
  // it is activated again and fails twice: still one report per activation.
  ASSERT_TRUE(QVEventually([&] { return agent->Activation() == 1; }));
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(owner->WaitFor(kQVAgentReqStepFailed, agent.Get(), 2));
  ASSERT_TRUE(QVEventually([&] { return agent->Activation() == 1; }));
  // Without Activate the reported flag stays: a second failure is not sent.
  agent->SetActivation(2);
  ASSERT_EQ(agent->PostRequest(kQVTestWorkB, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(agent->WaitHandled(kQVTestWorkB));
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqPublishState), 1);  // the loop has moved on
  EXPECT_EQ(owner->CountOf(kQVAgentReqStepFailed, agent.Get()), 2);
  EXPECT_EQ(agent->resultValue.load(), 117);
}

TEST_F(QVAgentLifeTest, PrepareCreateParamDrawsAnIdAndSetsTheCreatorAsOwner) {
  auto creator = Make(QVNewEntity<QVRecordingAgent>(), "Creator", false, nullptr, 1234);
  CQVAgentCreateParam p;
  EXPECT_EQ(CQVAgent::PrepareCreateParam(nullptr, &p, "x"), 0);
  EXPECT_EQ(CQVAgent::PrepareCreateParam(creator.Get(), &p, std::string(72, 'n').c_str()), -1);
  ASSERT_EQ(CQVAgent::PrepareCreateParam(creator.Get(), &p, "Child"), 1);
  EXPECT_EQ(p.pOwner, creator.Get());
  EXPECT_EQ(p.core, creator->core);
  EXPECT_EQ(p.defaultTimeout, 1234u);
  EXPECT_GT(p.id, creator->id);
  EXPECT_STREQ(p.name, "Child");
}

TEST_F(QVAgentLifeTest, DefaultIdAllocatorStartsAtOne) {
  auto services = QVNewDefaultCoreServices();
  int32_t n = 0;
  ASSERT_EQ(services->NextInstanceNumber(nullptr, &n, 0), 1);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(services->NextInstanceNumber(nullptr, &n, 0), 1);
  EXPECT_EQ(n, 2);
  ASSERT_NE(services->DataSetRegistry(nullptr), services->EntityRegistry(nullptr));
  EXPECT_EQ(services->DataSetRegistry(nullptr)->ready, 1);
}

TEST_F(QVAgentLifeTest, OpenRefusesAnOwnDataSetWhoseNameIsRegistered) {
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  auto other = QVNewEntity<CQVDataSet>(1);
  auto own = QVNewEntity<CQVDataSet>(1);
  CQVAgentCreateParam p;
  Fill(p, "Publisher");
  ASSERT_EQ(agent->Create(&p), 1);
  for (CQVDataSet* ds : {other.Get(), own.Get()}) {
    CQVDataSetCreateParam dp;
    dp.core = QVTestCore();
    dp.id = ds == own.Get() ? 100 : 101;
    dp.SetName("SHARED");
    dp.pOwner = agent.Get();
    ASSERT_EQ(ds->Create(&dp), 1);
  }
  SQVEntityRegistry* registry = QVDataSetRegistry(QVTestCore());
  int32_t error = 0;
  ASSERT_EQ(registry->Register(other.Get(), &error, 0), 1);
  ASSERT_EQ(agent->subscriptions.Subscribe(own.Get(), nullptr, 0, &error), 1);
  EXPECT_EQ(agent->Open(&error), -1);
  EXPECT_EQ(error, kQVErrEntityName);
  agent->Destroy();
}

TEST_F(QVAgentLifeTest, FrontendMessagesReachTheWindowTheStartUpSet) {
  auto sink = std::make_shared<platform::messages::RecordingSink>();
  const platform::messages::WindowId window = platform::messages::RegisterSink(sink);
  EXPECT_FALSE(QVPostFrontendMessage(1070, 102, 5));
  QVSetFrontendWindow(window);
  EXPECT_TRUE(QVPostFrontendMessage(1070, 102, 5));
  const auto msg = sink->WaitFor(1070, 1000);
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->wParam, 102u);
  EXPECT_EQ(msg->lParam, 5);
  QVSetFrontendWindow(platform::messages::kNoWindow);
  platform::messages::UnregisterSink(window);
}

}  // namespace
