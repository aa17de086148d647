// The child agents of a scheduler agent: adding, starting, suspending and
// stopping them, broadcasts, installed forward entries and start requests;
// the forward table's toggle.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVChildAgentSet.h"
#include "core/runtime/agents/QVForwardTable.h"
#include "core/runtime/scheduling/tests/QVSchedulerTestSupport.h"

namespace pk = platform::kernel;
namespace pm = platform::messages;

namespace {

class QVChildAgentSetTest : public QVSchedulerTest {
 protected:
  void SetUp() override {
    QVSchedulerTest::SetUp();
    owner_ = MakeScheduler("SA_OWNER");
    ASSERT_EQ(owner_->childSet.SetWindow(window_, 0), 1);
  }
  // A created step of the owner, not yet a child.
  CQVEntityRef<QVTestStep> NewStep(const char* name) {
    auto step = QVNewEntity<QVTestStep>(kQVTypeCalibDevConc);
    CQVAgentCreateParam p;
    Fill(p, name);
    p.pOwner = owner_.Get();
    EXPECT_EQ(step->Create(&p), 1) << p.error;
    return step;
  }
  CQVEntityRef<QVTestStep> AddStep(const char* name) {
    auto step = NewStep(name);
    int32_t error = -1;
    EXPECT_EQ(owner_->childSet.AddChild(step.Get(), &error), 1);
    EXPECT_EQ(error, kQVErrNone);
    return step;
  }
  // The window message of the set with this code (wParam), waited for.
  int64_t WParamOf(uint32_t message) {
    const auto msg = sink_->WaitFor(
        [&](const pm::Msg& m) { return m.message == message && m.lParam == owner_->id; }, 30'000);
    EXPECT_TRUE(msg.has_value()) << message;
    return msg ? static_cast<int64_t>(msg->wParam) : -1;
  }
  int Children() {
    const CQVHold hold(owner_->childSet.lock, 0, 30'000);
    EXPECT_TRUE(hold.Held());
    const int n = owner_->childSet.children.count;
    return n;
  }
  CQVEntityRef<QVTestScheduler> owner_;
};

TEST_F(QVChildAgentSetTest, AddChildOpensAndStartsACreatedAgentWithAUniqueName) {
  auto step = AddStep("PA_ONE");
  EXPECT_EQ(step->LifeState(), 2);
  EXPECT_TRUE(step->ThreadAlive());
  EXPECT_NE(step->Activation(), 2) << "inactive until the set starts it";

  int32_t error = -1;
  auto twin = NewStep("PA_ONE");
  EXPECT_EQ(owner_->childSet.AddChild(twin.Get(), &error), 0);
  EXPECT_EQ(error, kQVErrEntityName);
  EXPECT_EQ(twin->LifeState(), 1);
  auto notCreated = QVNewEntity<QVTestStep>(kQVTypeCalibDevConc);
  EXPECT_EQ(owner_->childSet.AddChild(notCreated.Get(), &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  QVTestStep::OpenResult() = -1;
  auto failing = NewStep("PA_FAILS");
  EXPECT_EQ(owner_->childSet.AddChild(failing.Get(), &error), -1);
  EXPECT_EQ(error, kQVErrRegisterEntity);
  EXPECT_EQ(failing->LifeState(), 1) << "terminated";
  EXPECT_EQ(Children(), 1);

  CQVEntityRef<CQVAgent> found;
  EXPECT_EQ(owner_->childSet.FindChildById(&found, step->id), 1);
  EXPECT_EQ(found.Get(), step.Get());
  EXPECT_EQ(owner_->childSet.FindChildById(&found, 99999), -1);
  EXPECT_EQ(owner_->childSet.FindChildById(&found, -1), 0);
}

TEST_F(QVChildAgentSetTest, AChildIsAppendedOnlyOnceNoReaderWalksTheSet) {
  auto step = NewStep("PA_WAITS");
  std::atomic<int> added{-100};
  std::atomic<bool> done{false};
  std::thread adder;
  {
    const CQVHold reader(owner_->childSet.lock, 0, 30'000);
    ASSERT_TRUE(reader.Held());
    adder = std::thread([&] {
      int32_t error = -1;
      added = owner_->childSet.AddChild(step.Get(), &error);
      done = true;
    });
    // The adder waits for the reader to leave, or (wrongly) appends beside it.
    EXPECT_TRUE(QVEventually(
        [&] { return done.load() || owner_->childSet.lock.NoHoldersEvent()->WaitingThreads() > 0; }));
    EXPECT_FALSE(done.load()) << "appended while a reader walks the set";
    EXPECT_EQ(owner_->childSet.children.count, 0);
  }
  adder.join();
  EXPECT_EQ(added.load(), 1);
  EXPECT_EQ(Children(), 1);
}

TEST_F(QVChildAgentSetTest, ChildrenAddedFromSeveralThreadsAtOnceAreAllThereAndNamesStayUnique) {
  constexpr int kThreads = 4;
  std::vector<CQVEntityRef<QVTestStep>> unique;
  std::vector<CQVEntityRef<QVTestStep>> twins;
  for (int i = 0; i < kThreads; ++i) {
    unique.push_back(NewStep(("PA_OWN_" + std::to_string(i)).c_str()));
    twins.push_back(NewStep("PA_TWIN"));
  }
  std::atomic<bool> go{false};
  std::atomic<int> twinsAdded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      int32_t error = -1;
      EXPECT_EQ(owner_->childSet.AddChild(unique[static_cast<size_t>(i)].Get(), &error), 1) << error;
      if (owner_->childSet.AddChild(twins[static_cast<size_t>(i)].Get(), &error) == 1)
        twinsAdded.fetch_add(1);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(twinsAdded.load(), 1);
  EXPECT_EQ(Children(), kThreads + 1);
}

TEST_F(QVChildAgentSetTest, StartAllInstallsEntriesActivatesChildrenAndPostsStartRequests) {
  auto first = AddStep("PA_ONE");
  auto second = AddStep("PA_TWO");
  SQVForwardEntry entry;
  entry.installer = owner_.Get();
  entry.target = second.Get();
  entry.host = first.Get();
  entry.list = 0;
  entry.code = 71;
  SQVForwardEntry start;
  start.installer = owner_.Get();
  start.target = first.Get();
  start.code = 70;
  start.active = 1;
  {
    const CQVHold hold(owner_->childSet.lock, 1, 30'000);
    ASSERT_TRUE(hold.Held());
    owner_->childSet.installed.Append(&entry);
    owner_->childSet.startRequests.Append(&start);
  }

  EXPECT_EQ(owner_->childSet.StartAll(30'000), 1);
  EXPECT_EQ(WParamOf(kQVMsgChildrenStarted), 1);
  EXPECT_EQ(first->Activation(), 2);
  EXPECT_EQ(second->Activation(), 2);
  EXPECT_TRUE(first->WaitHandled(kQVTestWork));
  EXPECT_EQ(owner_->childSet.installed[0].active, 1);
  // The host's table holds the entry now (read after its answer).
  ASSERT_EQ(first->forwards.list0.count, 1u);
  EXPECT_EQ(first->forwards.list0[0].target, second.Get());

  EXPECT_EQ(owner_->childSet.SuspendAll(30'000), 1);
  EXPECT_EQ(WParamOf(kQVMsgChildrenSuspended), 1);
  EXPECT_EQ(first->Activation(), 1);
  EXPECT_EQ(second->Activation(), 1);

  EXPECT_EQ(owner_->childSet.ReleaseInstalledEntries(30'000), 1);
  EXPECT_EQ(owner_->childSet.installed.count, 0u);
  EXPECT_EQ(first->forwards.list0.count, 0u);
}

TEST_F(QVChildAgentSetTest, StopAllAbandonsAChildThatIgnoresQuitAndStillPosts1037) {
  auto host = Make(QVNewEntity<QVTestActiveAgent>(6), "IA_HOST");
  auto quiet = AddStep("PA_QUIET");
  auto stuck = AddStep("PA_STUCK");
  const pk::EventHandle entered = pk::CreateEvent(true, false);
  const pk::EventHandle release = pk::CreateEvent(true, false);
  // The events are captured by value: the thread may still be inside the
  // wait when the test's own handles are gone.
  stuck->handler = [entered, release](auto&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVTestWork) {
      entered->Set();
      pk::WaitOne(*release, pk::kInfinite);
    }
    return 1;
  };
  SQVForwardEntry entry;
  entry.installer = owner_.Get();
  entry.target = quiet.Get();
  entry.host = host.Get();
  entry.list = 1;
  entry.code = 72;
  {
    const CQVHold hold(owner_->childSet.lock, 1, 30'000);
    ASSERT_TRUE(hold.Held());
    owner_->childSet.installed.Append(&entry);
  }
  ASSERT_EQ(owner_->childSet.StartAll(30'000), 1);
  ASSERT_EQ(host->forwards.list1.count, 1u);
  ASSERT_EQ(stuck->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(pk::WaitOne(*entered, 30'000), pk::kWaitObject0);

  // Each child gets the whole timeout to quit: long enough for the quiet one
  // on a loaded machine, and the stuck one is given up after it.
  EXPECT_EQ(owner_->childSet.StopAll(2'000), 1);
  EXPECT_EQ(WParamOf(kQVMsgChildrenStopped), 1);
  EXPECT_EQ(Children(), 0);
  EXPECT_EQ(owner_->childSet.installed.count, 0u);
  EXPECT_EQ(host->forwards.list1.count, 0u) << "the entry left its host";
  EXPECT_FALSE(quiet->ThreadAlive());
  EXPECT_EQ(quiet->LifeState(), 0) << "deleted";
  const pk::ThreadHandle abandoned = stuck->AbandonedThread();
  ASSERT_TRUE(abandoned) << "exit code 76: the thread was given up, not killed";
  EXPECT_TRUE(abandoned->IsRunning());
  release->Set();
  ASSERT_EQ(pk::WaitOne(*abandoned, 30'000), pk::kWaitObject0);
  EXPECT_EQ(stuck->LifeState(), 0) << "the thread finished the delete on its way out";
}

TEST_F(QVChildAgentSetTest, RemovingAChildThatIgnoresQuitGivesExitCode76) {
  auto stuck = AddStep("PA_STUCK");
  const pk::EventHandle entered = pk::CreateEvent(true, false);
  const pk::EventHandle release = pk::CreateEvent(true, false);
  stuck->handler = [entered, release](auto&, uint32_t*, int32_t*, int32_t, int32_t code, void*) {
    if (code == kQVTestWork) {
      entered->Set();
      pk::WaitOne(*release, pk::kInfinite);
    }
    return 1;
  };
  ASSERT_EQ(owner_->childSet.StartAll(30'000), 1);
  ASSERT_EQ(stuck->PostRequest(kQVTestWork, 30'000, nullptr, nullptr), 1);
  ASSERT_EQ(pk::WaitOne(*entered, 30'000), pk::kWaitObject0);
  int32_t error = -1;
  EXPECT_EQ(owner_->childSet.RemoveChild(stuck.Get(), 100, &error), 1);
  EXPECT_EQ(error, kQVErrHardKill) << "\"Entity destroyed via HardKill.\": abandoned, not killed";
  const pk::ThreadHandle abandoned = stuck->AbandonedThread();
  ASSERT_TRUE(abandoned);
  release->Set();
  ASSERT_EQ(pk::WaitOne(*abandoned, 30'000), pk::kWaitObject0);
}

TEST_F(QVChildAgentSetTest, BroadcastOfASynchronousCodeWithoutSlotPostsNothing) {
  auto step = AddStep("PA_ONE");
  ASSERT_EQ(owner_->childSet.StartAll(30'000), 1);
  EXPECT_EQ(owner_->childSet.Broadcast(kQVAgentReqSuspendSync, nullptr, 30'000), 0);
  EXPECT_EQ(step->QueuedCount(), 0);
  EXPECT_EQ(step->Activation(), 2);
  // Asynchronous codes go to every open child.
  EXPECT_EQ(owner_->childSet.Broadcast(kQVTestWork, nullptr, 30'000), 1);
  EXPECT_TRUE(step->WaitHandled(kQVTestWork));
  // Synchronous ones wait for each answer.
  SQVReplySlot slot(owner_.Get());
  EXPECT_EQ(owner_->childSet.Broadcast(kQVAgentReqSuspendSync, &slot, 30'000), 1);
  EXPECT_EQ(step->Activation(), 1);
  EXPECT_EQ(slot.Result(), 0) << "reset after the answer";
}

TEST_F(QVChildAgentSetTest, RemoveChildStopsTheAgentWithoutDestroyingIt) {
  auto step = AddStep("PA_ONE");
  // Its loop runs (a thread stopped before it got there ends with error 10).
  ASSERT_TRUE(QVEventually([&] { return step->Activation() == 1; }));
  int32_t error = -1;
  EXPECT_EQ(owner_->childSet.RemoveChild(step.Get(), 30'000, &error), 1);
  EXPECT_EQ(error, kQVErrNone) << "the thread's exit code";
  EXPECT_FALSE(step->ThreadAlive());
  EXPECT_EQ(step->LifeState(), 1);
  EXPECT_EQ(Children(), 0);
  EXPECT_EQ(owner_->childSet.RemoveChild(step.Get(), 30'000, &error), -1);
  EXPECT_EQ(error, kQVErrAgentNotFound);
  SQVChildAgentSet notReady;
  EXPECT_EQ(notReady.RemoveChild(step.Get(), 0, &error), 0);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  EXPECT_EQ(notReady.StartAll(0), 0);
}

TEST_F(QVChildAgentSetTest, ReleaseAgentForgetsItsEntriesAndHasEveryChildDropIt) {
  auto first = AddStep("PA_ONE");
  auto gone = Make(QVNewEntity<QVTestActiveAgent>(6), "IA_GONE");
  SQVForwardEntry keep;
  keep.installer = owner_.Get();
  keep.target = first.Get();
  keep.host = first.Get();
  SQVForwardEntry toGone = keep;
  toGone.target = gone.Get();
  SQVForwardEntry empty = keep;
  empty.target = nullptr;
  {
    const CQVHold hold(owner_->childSet.lock, 1, 30'000);
    ASSERT_TRUE(hold.Held());
    for (const SQVForwardEntry* e : {&keep, &toGone, &empty}) {
      owner_->childSet.installed.Append(e);
      owner_->childSet.startRequests.Append(e);
    }
  }
  EXPECT_EQ(owner_->childSet.ReleaseAgent(gone.Get()), 1);
  ASSERT_EQ(owner_->childSet.installed.count, 1u);
  EXPECT_EQ(owner_->childSet.installed[0].target, first.Get());
  ASSERT_EQ(owner_->childSet.startRequests.count, 1u);
  EXPECT_EQ(owner_->childSet.startRequests[0].target, first.Get());
}

TEST(QVForwardTableTest, ToggleInstallsAndRemovesTheSameEntry) {
  SQVForwardTable table;
  table.state = 1;
  SQVForwardEntry e;
  e.installer = reinterpret_cast<CQVAgent*>(0x10);
  e.target = reinterpret_cast<CQVAgent*>(0x20);
  e.host = reinterpret_cast<CQVAgent*>(0x30);
  e.list = 1;
  e.code = 50;
  SQVReplySlot slot;
  slot.payload = &e;
  EXPECT_EQ(table.Toggle(&slot), 1);
  ASSERT_EQ(table.list1.count, 1u);
  EXPECT_EQ(table.list1[0].active, 1);
  EXPECT_EQ(table.list0.count, 0u);
  e.active = 0;  // not part of the comparison
  EXPECT_EQ(table.Toggle(&slot), 1);
  EXPECT_EQ(table.list1.count, 0u);
  e.list = 2;
  EXPECT_EQ(table.Toggle(&slot), 0);
  slot.payload = nullptr;
  EXPECT_EQ(table.Toggle(&slot), 0);
  EXPECT_EQ(table.Post(0, 0), 1) << "an empty list";
  EXPECT_EQ(table.Post(2, 0), 0);
  table.Destroy();
}

}  // namespace
