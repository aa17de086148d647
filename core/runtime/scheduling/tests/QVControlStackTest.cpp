// Control of input agents: hand-over between scheduler agents, queueing,
// giving control up, and the choice of the next controller.

#include <gtest/gtest.h>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVControlStack.h"
#include "core/runtime/scheduling/tests/QVSchedulerTestSupport.h"

namespace pk = platform::kernel;

namespace {

class QVControlStackTest : public QVSchedulerTest {
 protected:
  // An input agent controlled by a (its creator), linked by a with the link
  // value, running.
  CQVEntityRef<QVTestActiveAgent> Controlled(QVTestScheduler* a, int32_t linkValue,
                                             const char* name = "IA_CAM") {
    auto input = MakeCreatedInput(name, a, 6, linkValue);
    int32_t error = -1;
    EXPECT_EQ(Link(a, input.Get(), linkValue, &error), 1);
    EXPECT_EQ(error, kQVErrNone);
    return input;
  }
  // The input agent's stack, read under its entity lock as its thread
  // changes it.
  static int Waiting(QVTestActiveAgent* input, std::vector<CQVAgent*>* agents = nullptr) {
    const CQVEventHold hold(input->lock, 30'000);
    EXPECT_TRUE(hold.Held());
    const int n = static_cast<int>(input->controlStack.waiting.count);
    if (agents != nullptr) {
      for (const SQVLinkEntry& e : input->controlStack.waiting) agents->push_back(e.agent);
    }
    return n;
  }
  static SQVHandOverRecord Record(int32_t id, CQVAgent* taker, int32_t linkValue, int32_t transfer,
                                  int32_t ownership) {
    SQVHandOverRecord r;
    r.agentId = id;
    r.taker = taker;
    r.linkValue = linkValue;
    r.transfer = transfer;
    r.ownership = ownership;
    return r;
  }
};

TEST_F(QVControlStackTest, AControlRequestFromAnAgentThatIsNotTheControllerIsRefusedWith13) {
  auto a = MakeScheduler("SA_A");
  auto b = MakeScheduler("SA_B");
  auto input = Controlled(a.Get(), 1);
  SQVHandOverRecord record = Record(input->id, b.Get(), 2, 0, 0);
  EXPECT_EQ(Send(input.Get(), kQVAgentReqHandOver, &record, b.Get()), -1);
  EXPECT_EQ(record.error, kQVErrParamMismatch);
  EXPECT_EQ(input->GetOwner(30'000), a.Get());
}

TEST_F(QVControlStackTest, HandOverKeepsTheOldControllerWaitingAndGivesControlBackWhenTheNewOneReleases) {
  auto idle = MakeIdleScheduler();
  auto a = MakeScheduler("SA_A");
  auto b = MakeScheduler("SA_B");
  auto input = Controlled(a.Get(), 1);
  int32_t error = -1;
  ASSERT_EQ(Link(b.Get(), input.Get(), 2, &error), 1);

  SQVHandOverRecord record;
  int32_t controls = -1;
  ASSERT_EQ(idle->HandOver(a.Get(), b.Get(), input->id, 2, 0, &record, &controls), 1);
  EXPECT_EQ(record.error, kQVErrNone);
  EXPECT_EQ(record.ownership, 1) << "a keeps waiting";
  EXPECT_EQ(controls, 1) << "request 31: b controls the input agent now";
  EXPECT_EQ(input->GetOwner(30'000), b.Get());
  std::vector<CQVAgent*> waiting;
  EXPECT_EQ(Waiting(input.Get(), &waiting), 1);
  EXPECT_EQ(waiting, std::vector<CQVAgent*>{a.Get()});
  ASSERT_TRUE(b->WaitHandled(kQVAgentReqControlHeld));
  ASSERT_TRUE(a->WaitHandled(kQVAgentReqControlGivenUp));
  // a: control flag cleared, hand-over mark set.
  auto entryOf = [&](QVTestScheduler* s) {
    return s->Call([&](QVTestScheduler& self) {
      SQVLinkEntry* e = nullptr;
      EXPECT_EQ(self.links.FindEntry(&e, input->id), 1);
      return e == nullptr ? -1 : e->ownerFlag * 10 + e->releasedMark;
    });
  };
  EXPECT_EQ(entryOf(a.Get()), 1);

  // b releases the input agent: the waiting a gets request 5 and takes
  // control with its own link value.
  EXPECT_EQ(b->Call([&](QVTestScheduler& self) { return self.links.Release(input->id, 0, 30'000); }), 1);
  ASSERT_TRUE(QVEventually([&] { return a->granted.load() == 1; }));
  ASSERT_TRUE(QVEventually([&] { return input->GetOwner(30'000) == a.Get() && entryOf(a.Get()) / 10 == 1; }));
  EXPECT_EQ(Waiting(input.Get()), 0);
  const CQVEventHold hold(input->lock, 30'000);
  ASSERT_TRUE(hold.Held());
  EXPECT_EQ(input->controlStack.linkValue, 1);
}

TEST_F(QVControlStackTest, AHandOverTheControllerRefusesLeavesControlWhereItWas) {
  auto idle = MakeIdleScheduler();
  auto a = MakeScheduler("SA_A");
  auto b = MakeScheduler("SA_B");
  auto input = Controlled(a.Get(), 1);
  a->queryHandOverResult = -1;
  SQVHandOverRecord record;
  int32_t controls = -1;
  EXPECT_EQ(idle->HandOver(a.Get(), b.Get(), input->id, 2, 0, &record, &controls), 0);
  EXPECT_EQ(record.error, kQVErrRegisterEntity);
  EXPECT_EQ(input->GetOwner(30'000), a.Get());
  // A scheduler agent that does not control the input agent: 22.
  EXPECT_EQ(idle->HandOver(b.Get(), a.Get(), input->id, 2, 0, &record, &controls), -1);
  EXPECT_EQ(record.error, kQVErrAgentNotFound);
}

TEST_F(QVControlStackTest, WithoutDirectHandOverTheAskerIsQueuedAndGetsControlWhenTheControllerGivesUp) {
  auto a = MakeScheduler("SA_A");
  auto b = MakeScheduler("SA_B");
  auto input = Controlled(a.Get(), 2);
  int32_t error = -1;
  ASSERT_EQ(Link(b.Get(), input.Get(), 2, &error), 1);

  SQVHandOverRecord refused = Record(input->id, b.Get(), 2, 0, 0);
  EXPECT_EQ(Send(input.Get(), kQVAgentReqHandOver, &refused, a.Get()), -1);
  EXPECT_EQ(refused.error, kQVErrRegisterEntity) << "no transfer asked";
  SQVHandOverRecord queued = Record(input->id, b.Get(), 2, 1, 0);
  EXPECT_EQ(Send(input.Get(), kQVAgentReqHandOver, &queued, a.Get()), 0);
  EXPECT_EQ(queued.error, kQVErrNone);
  EXPECT_EQ(input->GetOwner(30'000), a.Get());
  EXPECT_EQ(Waiting(input.Get()), 1);

  SQVHandOverRecord giveUp = Record(input->id, nullptr, 0, 0, 0);
  EXPECT_EQ(Send(input.Get(), kQVAgentReqHandOver, &giveUp, a.Get()), 1);
  EXPECT_EQ(giveUp.error, kQVErrNone);
  ASSERT_TRUE(QVEventually([&] { return b->granted.load() == 1; }));
  EXPECT_EQ(input->GetOwner(30'000), b.Get());
  EXPECT_EQ(Waiting(input.Get()), 0);
}

TEST_F(QVControlStackTest, GivingUpControlWithAnEmptyStackLeavesNoControllerAndReports81) {
  auto a = MakeScheduler("SA_A");
  auto input = Controlled(a.Get(), 1);
  SQVHandOverRecord record = Record(input->id, nullptr, 0, 0, 0);
  EXPECT_EQ(Send(input.Get(), kQVAgentReqHandOver, &record, a.Get()), 1);
  EXPECT_EQ(record.error, kQVErrEmptyList);
  EXPECT_EQ(input->GetOwner(30'000), nullptr);
  // Without controller the first taker becomes it; a record without taker is
  // refused.
  SQVHandOverRecord none = Record(input->id, nullptr, 0, 0, 0);
  EXPECT_EQ(Send(input.Get(), kQVAgentReqHandOver, &none, a.Get()), -1);
  EXPECT_EQ(none.error, kQVErrParamMismatch);
  SQVHandOverRecord take = Record(input->id, a.Get(), 3, 0, 0);
  EXPECT_EQ(Send(input.Get(), kQVAgentReqHandOver, &take, a.Get()), 1);
  EXPECT_EQ(input->GetOwner(30'000), a.Get());
}

class QVNextControllerTest : public QVControlStackTest {
 protected:
  void SetUp() override {
    QVControlStackTest::SetUp();
    input_ = QVNewEntity<QVTestActiveAgent>(6);
    CQVAgentCreateParam p;
    Fill(p, "IA_CAM");
    ASSERT_EQ(input_->Create(&p), 1);
    stack_.state = 1;
    stack_.owner = input_.Get();
    stack_.ownId = input_->id;
  }
  void TearDown() override {
    stack_.waiting.Release();
    input_->Destroy();
    QVControlStackTest::TearDown();
  }
  void Push(CQVAgent* agent) {
    SQVLinkEntry* e = stack_.waiting.Append();
    e->Clear();
    e->Init(agent, 2);
  }
  CQVEntityRef<QVTestActiveAgent> input_;
  SQVControlStack stack_;
  std::atomic<CQVAgent*> controller_{nullptr};
};

TEST_F(QVNextControllerTest, TheTopmostRegisteredSchedulerAgentTakesControl) {
  auto low = MakeScheduler("SA_LOW", 21);
  auto high = MakeScheduler("SA_HIGH", 22);
  auto gone = MakeScheduler("SA_GONE", 23);
  auto step = Make(QVNewEntity<QVTestProcessAgent>(43), "PA_STEP", false);
  int32_t e = -1;
  ASSERT_EQ(agentRegistry_->Unregister(gone.Get(), &e, 30'000), 1);
  Push(low.Get());
  Push(high.Get());
  Push(gone.Get());
  Push(step.Get());
  int32_t error = -1;
  EXPECT_EQ(stack_.NextController(controller_, &error, 30'000), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(controller_.load(), high.Get()) << "unregistered agents and other kinds are passed over";
  EXPECT_EQ(stack_.linkValue, 2);
  ASSERT_EQ(stack_.waiting.count, 1u);
  EXPECT_EQ(stack_.waiting[0].agent, low.Get());
}

TEST_F(QVNextControllerTest, AnAgentOfType20GivesWayToAnotherWaitingBelowIt) {
  auto other = MakeScheduler("SA_OTHER", 21);
  auto yielding = MakeScheduler("SA_20", 20);
  auto bottom = MakeScheduler("SA_BOTTOM", 22);
  Push(bottom.Get());
  Push(other.Get());
  Push(yielding.Get());
  int32_t error = -1;
  EXPECT_EQ(stack_.NextController(controller_, &error, 30'000), 1);
  EXPECT_EQ(controller_.load(), other.Get());
  // The passed-over entry keeps the chosen entry's place; the entries below
  // stay.
  ASSERT_EQ(stack_.waiting.count, 2u);
  EXPECT_EQ(stack_.waiting[0].agent, bottom.Get());
  EXPECT_EQ(stack_.waiting[1].agent, yielding.Get());

  // Alone, the type-20 agent takes control.
  stack_.waiting.Clear();
  Push(yielding.Get());
  EXPECT_EQ(stack_.NextController(controller_, &error, 30'000), 1);
  EXPECT_EQ(controller_.load(), yielding.Get());
  EXPECT_EQ(stack_.waiting.count, 0u);
}

TEST_F(QVNextControllerTest, NobodyQualifyingEmptiesTheStackWith81) {
  auto step = Make(QVNewEntity<QVTestProcessAgent>(43), "PA_STEP", false);
  Push(step.Get());
  controller_ = input_.Get();
  stack_.linkValue = 3;
  int32_t error = -1;
  EXPECT_EQ(stack_.NextController(controller_, &error, 30'000), 1);
  EXPECT_EQ(error, kQVErrEmptyList);
  EXPECT_EQ(controller_.load(), nullptr);
  EXPECT_EQ(stack_.linkValue, 0);
  EXPECT_EQ(stack_.waiting.count, 0u);
  stack_.state = 0;
  EXPECT_EQ(stack_.NextController(controller_, &error, 30'000), -1);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
}

TEST_F(QVNextControllerTest, RevocationIsQueuedOnceWhileTheReceiverIsBusy) {
  auto waiter = MakeScheduler("SA_WAIT", 21);
  const pk::EventHandle entered = pk::CreateEvent(true, false);
  const pk::EventHandle release = pk::CreateEvent(true, false);
  waiter->handler = [entered, release](auto&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVTestWork) {
      entered->Set();
      pk::WaitOne(*release, pk::kInfinite);
    }
    return 1;
  };
  ASSERT_EQ(waiter->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(pk::WaitOne(*entered, 30'000), pk::kWaitObject0);
  Push(waiter.Get());
  EXPECT_EQ(stack_.RevokeAll(30'000), 1);
  EXPECT_EQ(stack_.RevokeAll(30'000), 1);
  EXPECT_EQ(waiter->QueuedCount(), 1) << "request 6 for the same input agent is not queued twice in a row";
  EXPECT_EQ(stack_.waiting.count, 1u) << "the entries stay";
  release->Set();
  stack_.waiting.Clear();
  EXPECT_EQ(stack_.RevokeAll(30'000), 0);
}

}  // namespace
