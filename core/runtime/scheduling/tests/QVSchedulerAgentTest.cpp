// Scheduler agents: life cycle, the scheduler loop's request table, the end
// of a behaviour and the reports that reach "IDLE".

#include <gtest/gtest.h>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"
#include "core/runtime/scheduling/tests/QVSchedulerTestSupport.h"

namespace pk = platform::kernel;

namespace {

void* AsPointer(intptr_t v) { return reinterpret_cast<void*>(v); }

class QVSchedulerAgentTest : public QVSchedulerTest {
 protected:
  // Posts a marker after earlier requests and waits for it: everything
  // posted before has been dispatched.
  static void Drain(QVTestScheduler* s) {
    EXPECT_EQ(s->Call([](QVTestScheduler&) { return 1; }), 1);
  }
};

TEST_F(QVSchedulerAgentTest, CreateAndOpenFollowTheirRules) {
  auto s = QVNewEntity<QVTestScheduler>(27);
  CQVAgentCreateParam noCore;
  noCore.id = 5;
  EXPECT_EQ(s->Create(&noCore), -1);
  EXPECT_EQ(noCore.error, kQVErrParamMissing);
  CQVAgentCreateParam p;
  Fill(p, "SA_A");
  ASSERT_EQ(s->Create(&p), 1);
  EXPECT_EQ(s->LifeState(), 1);
  EXPECT_EQ(s->childSet.state.load(), 1);
  EXPECT_EQ(s->childSet.owner, s.Get());
  CQVAgentCreateParam again;
  Fill(again, "SA_A");
  EXPECT_EQ(s->Create(&again), 0);
  EXPECT_EQ(again.error, kQVErrAgentWrongState);

  // A hook that fails makes Open fail and closes the agent again.
  s->registerControlsResult = 0;
  int32_t error = -1;
  EXPECT_EQ(s->Open(&error), -1);
  EXPECT_EQ(s->LifeState(), 1);
  EXPECT_EQ(s->closeCalls.load(), 1);
  s->registerControlsResult = 1;
  EXPECT_EQ(s->Open(&error), 1);
  EXPECT_EQ(s->LifeState(), 2);
  EXPECT_EQ(s->Activation(), 0);
  EXPECT_EQ(s->Terminate(30'000), 1) << "never started: children stopped, then the agent's close";
  EXPECT_EQ(s->LifeState(), 1);
  s->Destroy();
  EXPECT_EQ(s->LifeState(), 0);
  EXPECT_EQ(s->childSet.state.load(), 0);

  auto throwing = QVNewEntity<QVTestScheduler>(27);
  throwing->throwOnCreate = true;
  CQVAgentCreateParam q;
  Fill(q, "SA_B");
  EXPECT_EQ(throwing->Create(&q), -1);
  EXPECT_EQ(q.error, kQVErrUndefined);
  EXPECT_EQ(throwing->LifeState(), 0);
}

TEST_F(QVSchedulerAgentTest, ActivatingAnActiveAgentAnswers1WithoutActivatingAgain) {
  auto s = MakeScheduler("SA_A", 27, /*activate=*/false);
  EXPECT_EQ(Send(s.Get(), kQVAgentReqSuspendSync), 1) << "suspending an inactive agent";
  EXPECT_EQ(Send(s.Get(), kQVAgentReqActivateSync), 1);
  EXPECT_EQ(Send(s.Get(), kQVAgentReqActivateSync), 1);
  EXPECT_EQ(s->activations.load(), 1);
  EXPECT_EQ(s->Activation(), 2);
  EXPECT_EQ(Send(s.Get(), kQVAgentReqSuspendSync), 1);
  EXPECT_EQ(s->Activation(), 1);
}

TEST_F(QVSchedulerAgentTest, SynchronousRequestsAreAnsweredByTheTable) {
  auto s = MakeScheduler("SA_A", 27, /*activate=*/false);
  struct Case {
    uint32_t code;
    bool active;
    int32_t answer;
  };
  // While active the handler answers 1 (the test double's default).
  const Case cases[] = {
      {kQVAgentReqStartSync, false, 0},
      {kQVAgentReqStopSync, false, 0},
      {kQVAgentReqDisplaySize, false, 0},
      {kQVAgentReqScriptControl, false, 0},
      {kQVAgentReqPublishState, false, 1},
      {kQVAgentReqChangedSync, false, 1},
      {kQVAgentReqSetPeriod, false, -1},
      {kQVAgentReqEditMarker, false, -1},
      {kQVAgentReqDisplayConfigHold, false, -1},
      {kQVAgentReqSetPeriod, true, -1},
      {kQVAgentReqPublishState, true, 1},
      {kQVAgentReqDisplaySize, true, 1},
      // The extra value (trigger mask 0) lacks bit 0: not accepted.
      {kQVAgentReqStartSync, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QVAgentRequestName(c.code));
    ASSERT_EQ(Send(s.Get(), c.active ? kQVAgentReqActivateSync : kQVAgentReqSuspendSync), 1);
    EXPECT_EQ(Send(s.Get(), c.code), c.answer);
  }
  // A direct-render configuration for an inactive agent: error 10 in the
  // payload's error field.
  ASSERT_EQ(Send(s.Get(), kQVAgentReqSuspendSync), 1);
  int32_t payload[4] = {0, 7, 7, 7};
  EXPECT_EQ(Send(s.Get(), kQVAgentReqDirectRenderConfig, payload), 0);
  EXPECT_EQ(payload[0], 10);
  EXPECT_EQ(payload[1], 7);
}

TEST_F(QVSchedulerAgentTest, EndReportsReachOnlyTheIdleScheduler) {
  auto idle = MakeIdleScheduler();
  auto s = MakeScheduler("SA_A");
  const int32_t reports[] = {kQVAgentReqSchedulerFinished, kQVAgentReqInputFinished,
                             kQVAgentReqSchedulerFailed,   kQVAgentReqInputFailed,
                             kQVAgentReqSchedulerCrashed,  kQVAgentReqInputCrashed,
                             kQVAgentReqChildCrashed};
  // A code among them that names no request.
  constexpr int32_t kUnnamed = 12;
  static_assert(QVAgentRequestName(kUnnamed) == nullptr);
  for (uint32_t code : {kQVAgentReqSchedulerFinished, kQVAgentReqInputFinished, kQVAgentReqSchedulerFailed,
                        kQVAgentReqInputFailed, kQVAgentReqSchedulerCrashed, kQVAgentReqInputCrashed,
                        kQVAgentReqChildCrashed, static_cast<EQVAgentRequest>(kUnnamed)}) {
    ASSERT_EQ(s->PostRequest(code, 30'000, nullptr, s.Get()), 1);
    ASSERT_EQ(idle->PostRequest(code, 30'000, nullptr, s.Get()), 1);
  }
  Drain(s.Get());
  Drain(idle.Get());
  for (int32_t code : reports) {
    EXPECT_EQ(s->CountHandled(code), 0u) << QVAgentRequestName(code);
    EXPECT_EQ(idle->CountHandled(code), 1u) << QVAgentRequestName(code);
  }
  EXPECT_EQ(s->CountHandled(kUnnamed), 0u);
  EXPECT_EQ(idle->CountHandled(kUnnamed), 0u);
}

TEST_F(QVSchedulerAgentTest, AChildCrashIsReportedAs15AlsoWhileInactive) {
  auto idle = MakeIdleScheduler();
  auto s = MakeScheduler("SA_A", 27, /*activate=*/false);
  auto child = Make(QVNewEntity<QVTestProcessAgent>(43), "PA_CHILD", false, s.Get());
  ASSERT_EQ(s->PostRequest(kQVAgentReqStepCrashed, 30'000, nullptr, child.Get()), 1);
  ASSERT_TRUE(idle->WaitHandled(kQVAgentReqChildCrashed));
  EXPECT_EQ(idle->Handled().back().pointer, child.Get());
  EXPECT_EQ(s->CountHandled(kQVAgentReqStepCrashed), 0u);
  // Active: the handler sees it too.
  ASSERT_EQ(Send(s.Get(), kQVAgentReqActivateSync), 1);
  ASSERT_EQ(s->PostRequest(kQVAgentReqStepCrashed, 30'000, nullptr, child.Get()), 1);
  ASSERT_TRUE(idle->WaitHandled(kQVAgentReqChildCrashed, 2));
  EXPECT_EQ(s->CountHandled(kQVAgentReqStepCrashed), 1u);
}

TEST_F(QVSchedulerAgentTest, AFiniteIdleTimeOutDeliversTheIdleRequestAndItsEndFinishesTheBehaviour) {
  auto idle = MakeIdleScheduler();
  auto s = MakeScheduler("SA_A", 27, /*activate=*/false);
  s->idleTimeoutMs = 20;
  s->handler = [](auto&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    return code == kQVAgentReqIdle ? 0 : 1;
  };
  ASSERT_EQ(Send(s.Get(), kQVAgentReqActivateSync), 1);
  ASSERT_TRUE(idle->WaitHandled(kQVAgentReqSchedulerFinished));
  EXPECT_EQ(idle->Handled().back().pointer, s.Get());
  EXPECT_EQ(s->CountHandled(kQVAgentReqIdle), 1u) << "suspended at once: no second idle request";
  EXPECT_EQ(s->ended.load(), 1);
  EXPECT_TRUE(QVEventually([&] { return s->Activation() == 1; }));
  // With the default (infinite) time-out no idle request arises.
  s->idleTimeoutMs = 0;
  ASSERT_EQ(Send(s.Get(), kQVAgentReqActivateSync), 1);
  Drain(s.Get());
  EXPECT_EQ(s->CountHandled(kQVAgentReqIdle), 1u);
}

TEST_F(QVSchedulerAgentTest, AFailingHandlerReportsCode10WithItsError) {
  auto idle = MakeIdleScheduler();
  auto s = MakeScheduler("SA_A");
  s->handler = [](auto&, uint32_t* error, int32_t*, int32_t, int32_t code, void*) {
    if (code != kQVTestWork) return 1;
    *error = kQVErrSaveDeviceConfigFile;
    return -1;
  };
  ASSERT_EQ(s->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(idle->WaitHandled(kQVAgentReqSchedulerFailed));
  EXPECT_EQ(s->resultValue.load(), 99);
  EXPECT_EQ(s->ended.load(), 0);
  EXPECT_TRUE(QVEventually([&] { return s->Activation() == 1; }));
  // One report per activation.
  ASSERT_EQ(Send(s.Get(), kQVAgentReqActivateSync), 1);
  ASSERT_EQ(s->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(idle->WaitHandled(kQVAgentReqSchedulerFailed, 2));
}

TEST_F(QVSchedulerAgentTest, AHandlerThatThrowsFailsTheBehaviourWith138) {
  auto idle = MakeIdleScheduler();
  auto s = MakeScheduler("SA_A");
  s->handler = [](auto&, uint32_t*, int32_t*, int32_t, int32_t code, void*) -> int {
    if (code == kQVTestWork) throw std::runtime_error("handler");
    return 1;
  };
  ASSERT_EQ(s->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(idle->WaitHandled(kQVAgentReqSchedulerFailed));
  EXPECT_EQ(s->resultValue.load(), 138);
}

TEST_F(QVSchedulerAgentTest, ControlCheckAnswersWhetherTheAgentControlsTheLinkedInput) {
  auto a = MakeScheduler("SA_A");
  auto b = MakeScheduler("SA_B");
  auto input = MakeCreatedInput("IA_CAM", a.Get());
  int32_t error = -1;
  ASSERT_EQ(Link(a.Get(), input.Get(), 1, &error), 1);
  ASSERT_EQ(Link(b.Get(), input.Get(), 1, &error), 1);
  int32_t id = input->id;
  EXPECT_EQ(Send(a.Get(), kQVAgentReqCheckControl, &id), 1);
  EXPECT_TRUE(a->WaitHandled(kQVAgentReqControlHeld));
  EXPECT_EQ(Send(b.Get(), kQVAgentReqCheckControl, &id), 0);
  EXPECT_TRUE(b->WaitHandled(kQVAgentReqControlNotHeld));
  int32_t unknown = 99999;
  EXPECT_EQ(Send(a.Get(), kQVAgentReqCheckControl, &unknown), -1);
  EXPECT_EQ(Send(a.Get(), kQVAgentReqCheckControl, nullptr), -1);
}

TEST_F(QVSchedulerAgentTest, RevokedControlDropsTheLinkAndTellsTheHook) {
  auto a = MakeScheduler("SA_A");
  auto input = MakeCreatedInput("IA_CAM", a.Get());
  int32_t error = -1;
  ASSERT_EQ(Link(a.Get(), input.Get(), 1, &error), 1);
  ASSERT_EQ(a->PostRequest(kQVAgentReqControlRevoked, 30'000, nullptr, AsPointer(input->id)), 1);
  Drain(a.Get());
  EXPECT_EQ(a->revoked.load(), 1);
  EXPECT_EQ(a->Call([](QVTestScheduler& self) { return static_cast<int>(self.links.inputs.count); }), 0);
  ASSERT_EQ(a->PostRequest(kQVAgentReqControlRevoked, 30'000, nullptr, AsPointer(input->id)), 1);
  Drain(a.Get());
  EXPECT_EQ(a->revoked.load(), 1) << "no entry any more";
}

TEST_F(QVSchedulerAgentTest, ReleaseWithoutAgentSkipsTheChildSet) {
  auto s = MakeScheduler("SA_A");
  EXPECT_EQ(s->Call([](QVTestScheduler& self) { return self.ReleaseAgent(nullptr); }), 0);
  // A release request from a sender: the children drop it too.
  auto other = MakeScheduler("SA_B");
  CQVEntityRef<CQVAgent> step;
  CQVPAP_CalibDevConc param;
  ASSERT_EQ(s->Call([&](QVTestScheduler& self) {
    return self.CreateCalibDevConcAgent(&step, "PA_DEVCONC_MC", &param, nullptr, 30'000);
  }),
            1);
  EXPECT_EQ(Send(s.Get(), kQVAgentReqRelease, nullptr, other.Get()), 1);
}

TEST_F(QVSchedulerAgentTest, AReleaseThatReturnsZeroFinishesTheBehaviour) {
  auto idle = MakeIdleScheduler();
  auto s = MakeScheduler("SA_A");
  // Released by itself: nothing of its own is released, the release gives 0.
  EXPECT_EQ(Send(s.Get(), kQVAgentReqRelease, nullptr, s.Get()), 0);
  ASSERT_TRUE(QVEventually([&] {
    return idle->CountHandled(kQVAgentReqSchedulerFinished) + idle->CountHandled(kQVAgentReqSchedulerFailed) >
           0;
  }));
  Drain(idle.Get());
  EXPECT_EQ(idle->CountHandled(kQVAgentReqSchedulerFinished), 1u);
  EXPECT_EQ(idle->CountHandled(kQVAgentReqSchedulerFailed), 0u);
  for (const QVHandled& h : idle->Handled()) {
    if (h.code == kQVAgentReqSchedulerFinished) {
      EXPECT_EQ(h.pointer, s.Get());
    }
  }
}

TEST_F(QVSchedulerAgentTest, TerminateStopsTheChildrenAndSuspendsFirst) {
  auto s = MakeScheduler("SA_A");
  CQVEntityRef<CQVAgent> step;
  CQVPAP_CalibDevConc param;
  ASSERT_EQ(s->Call([&](QVTestScheduler& self) {
    return self.CreateCalibDevConcAgent(&step, "PA_DEVCONC_MC", &param, nullptr, 30'000);
  }),
            1);
  ASSERT_TRUE(step);
  int32_t error = -1;
  EXPECT_EQ(QVStopAgent(s.Get(), 30'000, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_FALSE(step->ThreadAlive());
  EXPECT_EQ(step->LifeState(), 0) << "the child was deleted";
  EXPECT_EQ(s->closeCalls.load(), 1);
  EXPECT_EQ(s->LifeState(), 1);
  EXPECT_EQ(s->childSet.children.count, 0);
}

TEST_F(QVSchedulerAgentTest, FindChildAgentComparesNamesExactly) {
  auto s = MakeScheduler("SA_A");
  CQVEntityRef<CQVAgent> step;
  CQVPAP_AutoBright param;
  param.idA = 1;
  param.idB = 2;
  param.displayLink.SetDataSet(&param);
  ASSERT_EQ(s->Call([&](QVTestScheduler& self) {
    return self.CreateAutoBrightAgent(&step, "PA_AUTOBRIGHT_MC", &param, 30'000);
  }),
            1);
  CQVEntityRef<CQVAgent> found;
  int32_t error = -1;
  EXPECT_EQ(s->FindChildAgent(&found, "PA_AUTOBRIGHT_MC", &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(found.Get(), step.Get());
  EXPECT_EQ(s->FindChildAgent(&found, "PA_AUTOBRIGHT", &error), 0);
  EXPECT_EQ(error, kQVErrAgentNotFound);
  EXPECT_EQ(s->FindChildAgent(&found, nullptr, &error), -1);
  EXPECT_EQ(error, kQVErrParamMissing);
}

}  // namespace
