// The request loops of the active, passive and process agents.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"
#include "core/runtime/sync/tests/QVTestWaits.h"

namespace pk = platform::kernel;

namespace {

class QVLoopTest : public QVAgentTest {
 protected:
  // An active test agent, running and activated.
  CQVEntityRef<QVTestActiveAgent> Active(const char* name, uint32_t mask = 1) {
    auto agent = QVNewEntity<QVTestActiveAgent>(30);
    Make(agent, name);
    agent->trigger.SetMask(mask);  // Create resets the trigger record
    EXPECT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
    return agent;
  }

  // A data set published by a recording agent, open and registered.
  CQVEntityRef<CQVDataSet> DataSet(const char* name) {
    if (!publisher_) publisher_ = Make(QVNewEntity<QVRecordingAgent>(), "Publisher");
    auto ds = QVNewEntity<CQVDataSet>(1);
    CQVDataSetCreateParam p;
    p.core = QVTestCore();
    QVNextInstanceNumber(p.core, &p.id, 0);
    p.SetName(name);
    p.pOwner = publisher_.Get();
    EXPECT_EQ(ds->Create(&p), 1);
    int32_t e = 0;
    EXPECT_EQ(ds->Open(&e), 1);
    EXPECT_EQ(QVDataSetRegistry(QVTestCore())->Register(ds.Get(), &e, 0), 1);
    return ds;
  }

  // An active agent whose inputs (delivery mode 1) are these data sets.
  CQVEntityRef<QVTestActiveAgent> Consumer(std::initializer_list<CQVDataSet*> inputs, uint32_t mask) {
    auto agent = QVNewEntity<QVTestActiveAgent>(30);
    CQVAgentCreateParam p;
    Fill(p, "Consumer");
    SQVSubscribeOptions o;
    o.fChangeMask = 0xFF;
    for (CQVDataSet* ds : inputs) EXPECT_EQ(p.AddDataSet(ds, o), 1);
    EXPECT_EQ(agent->Create(&p), 1) << p.error;
    agent->trigger.SetMask(mask);
    for (CQVEntity* e = agent->subscriptions.list.first; e != nullptr; e = e->next) {
      static_cast<CQVIO_Subscribe*>(e)->tDelivery = 1;
    }
    int32_t e = 0;
    EXPECT_EQ(agent->Open(&e), 1);
    EXPECT_EQ(agent->StartThread(), 1);
    started_.push_back(CQVEntityRef<CQVAgent>(agent.Get()));
    EXPECT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
    return agent;
  }

  // The publisher writes: exclusive lock, unlock with every audience.
  void Publish(CQVDataSet* ds) {
    ASSERT_EQ(ds->Lock(publisher_.Get(), 1, 30'000), 1);
    ASSERT_EQ(ds->Unlock(publisher_.Get(), nullptr, 3, 0, 0), 1);
  }

  void TearDown() override {
    QVAgentTest::TearDown();
    publisher_.Reset();
  }

  CQVEntityRef<QVRecordingAgent> publisher_;
};

// Blocks the agent's loop inside a handler until released.
struct QVBlocker {
  std::shared_ptr<pk::Event> entered = pk::CreateEvent(true, false);
  std::shared_ptr<pk::Event> release = pk::CreateEvent(true, false);
  void Hold() {
    entered->Set();
    pk::WaitOne(*release, pk::kInfinite);
  }
};

TEST_F(QVLoopTest, StartRequestsPostedUnderAnotherMaskAreDropped) {
  QVBlocker block;
  auto agent = Active("A", 1);
  agent->handler = [&](QVTestActiveAgent&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVTestWork) block.Hold();
    return 1;
  };
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(pk::WaitOne(*block.entered, 30'000), pk::kWaitObject0);
  ASSERT_EQ(agent->PostRequest(kQVAgentReqStart, 30'000, nullptr, nullptr), 1);
  SQVReplySlot slot(nullptr);
  slot.result = 9;
  std::thread sender([&] { agent->PostRequest(kQVAgentReqStartSync, pk::kInfinite, nullptr, &slot); });
  ASSERT_TRUE(QVWaitForWaiters(*slot.event, 1));
  agent->trigger.SetMask(3);  // the mask changes after both were posted
  block.release->Set();
  sender.join();
  EXPECT_EQ(slot.Result(), 0);
  EXPECT_EQ(agent->CountHandled(kQVAgentReqStart), 0u);
  EXPECT_EQ(agent->CountHandled(kQVAgentReqStartSync), 0u);
  // Posted under the new mask, a start request is accepted; bit 1 is not
  // ready, so the handler runs without the cycle flag.
  ASSERT_EQ(agent->PostRequest(kQVAgentReqStart, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqStart));
  EXPECT_EQ(agent->Handled().back().cycleFlag, 0);
}

TEST_F(QVLoopTest, StartRequestWithFullMaskRunsACycleAndIsAnsweredWithTheResult) {
  auto agent = Active("A", 1);
  int payload = 0;
  agent->handler = [](QVTestActiveAgent&, uint32_t*, int32_t* result, int32_t, int32_t, void*) {
    *result = 1;
    return 1;
  };
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqStartSync, &payload), 1);
  const auto h = agent->Handled();
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h.back().code, kQVAgentReqStart);  // continued without slot, with its payload
  EXPECT_EQ(h.back().pointer, &payload);
  EXPECT_EQ(h.back().cycleFlag, 1);
  EXPECT_EQ(agent->trigger.readyBits, 0u);
}

TEST_F(QVLoopTest, SecondAcceptedStartRequestAnswersTheFirstWithZero) {
  auto agent = Active("A", 3);
  // The agent gives its start bit back while it waits for bit 1, so a second
  // start request can be accepted.
  agent->handler = [](QVTestActiveAgent& self, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVAgentReqStart) self.trigger.readyBits &= ~1u;
    return 1;
  };
  SQVReplySlot first(nullptr);
  first.result = 9;
  SQVReplySlot second(nullptr);
  second.result = 9;
  std::thread s1([&] { agent->PostRequest(kQVAgentReqStartSync, pk::kInfinite, nullptr, &first); });
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqStart, 1));
  std::thread s2([&] { agent->PostRequest(kQVAgentReqStartSync, pk::kInfinite, nullptr, &second); });
  s1.join();
  EXPECT_EQ(first.Result(), 0);
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqStart, 2));
  EXPECT_FALSE(second.event->IsSignalled());
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqSuspendSync), 1);  // suspending answers the stored one
  s2.join();
  EXPECT_EQ(second.Result(), 0);
}

TEST_F(QVLoopTest, StartRequestWhileAStartIsPendingIsDropped) {
  // Bit 1 is not ready: the accepted start stays pending.
  auto agent = Active("A", 3);
  ASSERT_EQ(agent->PostRequest(kQVAgentReqStart, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqStart));
  EXPECT_EQ(agent->Handled().back().cycleFlag, 0);
  ASSERT_EQ(agent->PostRequest(kQVAgentReqStart, 30'000, nullptr, nullptr), 1);
  // A synchronous start is answered 0 at once; one wrongly taken would wait
  // for the cycle, so the sender gives up after a while.
  SQVReplySlot slot(nullptr);
  slot.result = 9;
  slot.timeout = 10'000;
  ASSERT_EQ(agent->PostRequest(kQVAgentReqStartSync, 30'000, nullptr, &slot), 1);
  EXPECT_EQ(slot.Result(), 0);
  EXPECT_EQ(agent->CountHandled(kQVAgentReqStart), 1u);
  EXPECT_EQ(agent->CountHandled(kQVAgentReqStartSync), 0u);
  EXPECT_EQ(agent->trigger.readyBits, 1u);
}

TEST_F(QVLoopTest, WithMaskZeroInputNotificationsRunCyclesAndStartRequestsAreAnsweredZero) {
  auto ds = DataSet("FRAMES");
  auto agent = Consumer({ds.Get()}, 0);
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqStartSync), 0);
  EXPECT_EQ(agent->CountHandled(kQVAgentReqStart) + agent->CountHandled(kQVAgentReqStartSync), 0u);
  Publish(ds.Get());
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqDataSetChanged));
  EXPECT_EQ(agent->Handled().back().cycleFlag, 1);
  // After the cycle the input was re-armed and its hand-over hold given back.
  ASSERT_TRUE(QVEventually([&] { return ds->dataLock.State() == 1; }));
  Publish(ds.Get());
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqDataSetChanged, 2));
}

TEST_F(QVLoopTest, CycleWaitsForEveryModeOneInput) {
  auto a = DataSet("LEFT");
  auto b = DataSet("RIGHT");
  auto agent = Consumer({a.Get(), b.Get()}, 0);
  Publish(a.Get());
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqDataSetChanged, 1));
  EXPECT_EQ(agent->Handled().back().cycleFlag, 0);
  EXPECT_EQ(a->dataLock.State(), 2);  // the first input keeps its hold
  Publish(b.Get());
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqDataSetChanged, 2));
  EXPECT_EQ(agent->Handled().back().cycleFlag, 1);
  ASSERT_TRUE(QVEventually([&] { return a->dataLock.State() == 1 && b->dataLock.State() == 1; }));
}

TEST_F(QVLoopTest, PeriodRequestSetsThePeriodAndContinuesAsPeriodChanged) {
  auto agent = Active("A");
  int32_t period = 500;
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqSetPeriod, &period), 1);
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqPeriodChanged));
  EXPECT_EQ(agent->period.load(), 500);
  EXPECT_EQ(agent->Handled().back().pointer, nullptr);
  int32_t read = 0;
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqGetPeriod, &read), 1);
  EXPECT_EQ(read, 500);
}

TEST_F(QVLoopTest, ReleaseOfAnInputAgentWithoutControllerReportsFinishedToIdle) {
  auto idle = MakeIdle();
  auto user = Make(QVNewEntity<QVRecordingAgent>(), "User");
  auto agent = Active("Cam");
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqRelease, nullptr, user.Get()), 1);
  ASSERT_TRUE(idle->WaitFor(kQVAgentReqInputFinished, agent.Get()));
  EXPECT_EQ(agent->resultValue.load(), 0);
  EXPECT_TRUE(QVEventually([&] { return agent->Activation() == 1; }));  // suspended first
}

TEST_F(QVLoopTest, HandlerThatThrowsReportsFailure138AndKeepsItsAnswer) {
  auto idle = MakeIdle();
  auto agent = Active("A");
  agent->handler = [](QVTestActiveAgent&, uint32_t*, int32_t* result, int32_t, int32_t, void*) -> int {
    *result = 0;
    throw std::runtime_error("handler failed");
  };
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqPublishState), 0);
  ASSERT_TRUE(idle->WaitFor(kQVAgentReqInputFailed, agent.Get()));
  EXPECT_EQ(agent->resultValue.load(), 138);
}

TEST_F(QVLoopTest, HandlerReturningZeroReportsFinishedOncePerActivation) {
  auto idle = MakeIdle();
  auto agent = Active("A");
  agent->handler = [](QVTestActiveAgent&, uint32_t*, int32_t*, int32_t, int32_t, void*) { return 0; };
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(idle->WaitFor(kQVAgentReqInputFinished, agent.Get()));
  EXPECT_EQ(agent->ended.load(), 1);
  agent->SetActivation(2);  // active again without Activate: reported stays
  ASSERT_EQ(agent->PostRequest(kQVTestWorkB, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(agent->WaitHandled(kQVTestWorkB));
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqSuspendSync), 1);
  EXPECT_EQ(idle->CountOf(kQVAgentReqInputFinished, agent.Get()), 1);
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWorkC, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(idle->WaitFor(kQVAgentReqInputFinished, agent.Get(), 2));
}

TEST_F(QVLoopTest, RequestsAKindDoesNotTakeAreAnsweredMinusOne) {
  auto owner = Make(QVNewEntity<QVRecordingAgent>(), "Owner");
  auto active = Active("A");
  auto process = QVNewEntity<QVTestProcessAgent>(41);
  Make(process, "P", true, owner.Get());
  ASSERT_EQ(Send(process.Get(), kQVAgentReqActivateSync), 1);
  auto passive = QVNewEntity<QVTestPassiveAgent>();
  Make(passive, "T");
  ASSERT_EQ(Send(passive.Get(), kQVAgentReqActivateSync), 1);
  struct Case {
    CQVAgent* agent;
    uint32_t code;
    int32_t answer;
  };
  const Case cases[] = {
      {active.Get(), kQVAgentReqCheckControl, -1},   {process.Get(), kQVAgentReqCheckControl, -1},
      {passive.Get(), kQVAgentReqCheckControl, -1},  {process.Get(), kQVAgentReqSetPeriod, -1},
      {process.Get(), kQVAgentReqDisplaySize, -1},   {passive.Get(), kQVAgentReqGetPeriod, -1},
      {passive.Get(), kQVAgentReqAdjustCorners, -1}, {active.Get(), kQVAgentReqDirectRenderConfig, -1},
      {active.Get(), kQVAgentReqPublishState, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.agent, c.code), c.answer) << c.agent->name << " " << QVAgentRequestName(c.code);
  }
  EXPECT_EQ(active->CountHandled(kQVAgentReqCheckControl), 0u);
  EXPECT_EQ(active->CountHandled(kQVAgentReqPublishState), 1u);
}

TEST_F(QVLoopTest, InactiveAgentAnswersWithoutCallingTheHandler) {
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  Make(agent, "A");
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqPublishState), 1);
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqStartSync), 0);
  char record[56] = {};
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqDirectRender, record), -1);
  int32_t error = 0;
  std::memcpy(&error, record + 52, sizeof(error));
  EXPECT_EQ(error, kQVErrEntityWrongState);
  EXPECT_TRUE(agent->Handled().empty());
}

TEST_F(QVLoopTest, BusyFlagDefersStartAndStepRequestsWhileOthersPass) {
  auto agent = Active("A");
  agent->busy = 1;
  ASSERT_EQ(agent->PostRequest(kQVAgentReqStop, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWorkB, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(agent->WaitHandled(kQVTestWorkB));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // several 5 ms re-queues
  EXPECT_EQ(agent->CountHandled(kQVAgentReqStop), 0u);
  agent->busy = 0;
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqStop));
  const auto h = agent->Handled();
  EXPECT_EQ(h.back().code, kQVAgentReqStop);
}

TEST_F(QVLoopTest, IdleRequestArrivesWhenTheLoopWaitTimesOut) {
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  agent->handler = [](QVTestActiveAgent& self, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVTestWork) self.loopWaitTimeout = 5;  // a derived agent asks for idle calls
    return 1;
  };
  Make(agent, "A");
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  ASSERT_EQ(agent->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_TRUE(agent->WaitHandled(kQVAgentReqIdle, 3));
}

TEST_F(QVLoopTest, ClosedDataSetEndsTheWorkOfItsSubscriberWithError67) {
  auto idle = MakeIdle();
  auto ds = DataSet("FRAMES");
  auto agent = Consumer({ds.Get()}, 0);
  ASSERT_EQ(ds->Close(30'000), 1);
  ASSERT_TRUE(idle->WaitFor(kQVAgentReqInputFailed, agent.Get()));
  EXPECT_EQ(agent->resultValue.load(), 67);
}

}  // namespace
