// Links between agents: linking input, scheduler and process agents,
// releasing links, and the queries over the entries.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVAgentLinkList.h"
#include "core/runtime/entities/QVEntityArray.h"
#include "core/runtime/scheduling/tests/QVSchedulerTestSupport.h"

namespace pk = platform::kernel;

namespace {

using QVAgentLinkListTest = QVSchedulerTest;

int32_t SelectCameras(int32_t typeCode) { return QVIsCameraAgentType(typeCode) ? 1 : 0; }
int32_t SelectAll(int32_t) { return 1; }

TEST_F(QVAgentLinkListTest, LinkingACreatedInputAgentRegistersAndStartsItAndASecondLinkGives77) {
  auto s = MakeScheduler("SA_A");
  auto input = MakeCreatedInput("IA_CAM_1", s.Get());
  int32_t error = -1;
  ASSERT_EQ(Link(s.Get(), input.Get(), 1, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(input->LifeState(), 2);
  EXPECT_TRUE(input->ThreadAlive());
  CQVEntityRef<CQVAgent> registered;
  EXPECT_EQ(InputRegistry()->FindById(&registered, input->id, nullptr, 30'000), 1);
  EXPECT_EQ(registered.Get(), input.Get());

  error = -1;
  EXPECT_EQ(Link(s.Get(), input.Get(), 1, &error), 1);
  EXPECT_EQ(error, kQVErrEntityName);
  const int entries = s->Call([&](QVTestScheduler& self) {
    SQVLinkEntry* e = nullptr;
    EXPECT_EQ(self.links.FindEntry(&e, input->id), 1);
    EXPECT_EQ(e->ownerFlag, 1) << "the creator is the new agent's first controller";
    EXPECT_EQ(e->linkValue, 1);
    EXPECT_EQ(e->resourceIndex, -1);
    return static_cast<int>(self.links.inputs.count);
  });
  EXPECT_EQ(entries, 1);
}

TEST_F(QVAgentLinkListTest, LinkingAnAgentWhoseNameIsRegisteredFailsWith51AndLeavesNoEntry) {
  auto s = MakeScheduler("SA_A");
  auto first = MakeCreatedInput("IA_SAME", s.Get());
  auto second = MakeCreatedInput("IA_SAME", s.Get());
  int32_t error = -1;
  ASSERT_EQ(Link(s.Get(), first.Get(), 0, &error), 1);
  EXPECT_EQ(Link(s.Get(), second.Get(), 0, &error), -1);
  EXPECT_EQ(error, kQVErrAgentRevoke);
  EXPECT_EQ(second->LifeState(), 1) << "not opened";
  EXPECT_FALSE(second->ThreadAlive());
  EXPECT_EQ(s->Call([](QVTestScheduler& self) { return static_cast<int>(self.links.inputs.count); }), 1);
}

TEST_F(QVAgentLinkListTest, ConcurrentLinksOfTwoAgentsWithOneNameRegisterExactlyOne) {
  // Each thread has its own list; the registry of input agents decides.
  constexpr int kThreads = 6;
  auto owner = QVNewEntity<QVTestActiveAgent>(30);
  CQVAgentCreateParam p;
  Fill(p, "OWNER");
  ASSERT_EQ(owner->Create(&p), 1);
  std::vector<SQVAgentLinkList> lists(kThreads);
  std::vector<CQVEntityRef<QVTestActiveAgent>> agents;
  for (int i = 0; i < kThreads; ++i) {
    lists[static_cast<size_t>(i)].state = 1;
    lists[static_cast<size_t>(i)].owner = owner.Get();
    agents.push_back(MakeCreatedInput("IA_RACE", nullptr));
  }
  std::atomic<int> go{0};
  std::atomic<int> linked{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (go.load() == 0) std::this_thread::yield();
      int32_t e = 0;
      SQVLinkEntry* entry = nullptr;
      const int r =
          lists[static_cast<size_t>(i)].Add(&entry, agents[static_cast<size_t>(i)].Get(), 0, 30'000, &e);
      if (r == 1) {
        linked.fetch_add(1);
      } else {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(e, 51);
        EXPECT_EQ(lists[static_cast<size_t>(i)].inputs.count, 0u);
      }
    });
  }
  go.store(1);
  for (auto& t : threads) t.join();
  EXPECT_EQ(linked.load(), 1);
  int running = 0;
  for (auto& a : agents) {
    if (a->LifeState() == 2) {
      ++running;
      EXPECT_TRUE(QVEventually([&] { return a->Activation() == 1; })) << "the winner's loop runs";
    }
    if (a->LifeState() != 2) {
      EXPECT_FALSE(a->ThreadAlive()) << "a losing agent was stopped again";
    }
  }
  EXPECT_EQ(running, 1);
  for (auto& l : lists) l.Destroy();
}

// An input agent that records who released it.
class QVReleaseRecordingInput final : public QVTestAgentT<CQVActiveAgent> {
 public:
  QVReleaseRecordingInput() : QVTestAgentT<CQVActiveAgent>(6) {}
  int ReleaseAgent(CQVAgent* agent) override {
    if (agent == watched.load()) releasedByWatched.fetch_add(1);
    return QVTestAgentT<CQVActiveAgent>::ReleaseAgent(agent);
  }
  std::atomic<CQVAgent*> watched{nullptr};
  std::atomic<int> releasedByWatched{0};
};

TEST_F(QVAgentLinkListTest, TerminateReleasesTheLinkedAgentsItOwnsAndNoOthers) {
  auto s = MakeScheduler("SA_A");
  auto other = MakeScheduler("SA_B");
  auto make = [&](const char* name, CQVAgent* owner) {
    auto a = QVNewEntity<QVReleaseRecordingInput>();
    CQVAgentCreateParam p;
    Fill(p, name);
    p.pOwner = owner;
    EXPECT_EQ(a->Create(&p), 1) << p.error;
    a->watched = s.Get();
    started_.push_back(CQVEntityRef<CQVAgent>(a.Get()));
    return a;
  };
  auto owned = make("IA_OWNED", s.Get());
  auto shared = make("IA_SHARED", other.Get());
  int32_t error = -1;
  ASSERT_EQ(Link(s.Get(), owned.Get(), 0, &error), 1);
  ASSERT_EQ(Link(other.Get(), shared.Get(), 0, &error), 1);
  ASSERT_EQ(Link(s.Get(), shared.Get(), 0, &error), 1);
  ASSERT_EQ(s->Call([&](QVTestScheduler& self) {
    SQVLinkEntry* a = nullptr;
    SQVLinkEntry* b = nullptr;
    return self.links.FindEntry(&a, owned->id) == 1 && self.links.FindEntry(&b, shared->id) == 1 &&
                   a->ownerFlag == 1 && b->ownerFlag == 0
               ? 1
               : 0;
  }),
            1);
  // Released synchronously while it terminates: done when the stop returns.
  EXPECT_EQ(QVStopAgent(s.Get(), 30'000, &error), 1);
  EXPECT_EQ(owned->releasedByWatched.load(), 1);
  EXPECT_EQ(owned->GetOwner(30'000), nullptr) << "handed on";
  EXPECT_EQ(shared->releasedByWatched.load(), 0);
  EXPECT_EQ(shared->GetOwner(30'000), other.Get());
}

TEST_F(QVAgentLinkListTest, SchedulerAgentsAreLinkedOnceWithoutOwnerFlag) {
  auto s = MakeScheduler("SA_A");
  auto other = MakeScheduler("SA_B");
  const int r = s->Call([&](QVTestScheduler& self) {
    int32_t e = -1;
    SQVLinkEntry* entry = nullptr;
    EXPECT_EQ(self.links.Add(&entry, other.Get(), 2, 30'000, &e), 1);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(entry->ownerFlag, 0);
    EXPECT_EQ(entry->kind, 1);
    EXPECT_EQ(self.links.Add(&entry, other.Get(), 2, 30'000, &e), 1);
    EXPECT_EQ(e, 77);
    return static_cast<int>(self.links.schedulers.count);
  });
  EXPECT_EQ(r, 1);
}

TEST_F(QVAgentLinkListTest, ProcessAgentsGetNoEntryAndMustBelongToAnotherAgent) {
  auto s = MakeScheduler("SA_A");
  auto other = MakeScheduler("SA_B");
  struct Case {
    CQVAgent* owner;
    int result;
    int32_t error;
  };
  const Case cases[] = {{s.Get(), -1, 77}, {nullptr, -1, 5}, {other.Get(), 1, 0}};
  for (const Case& c : cases) {
    auto step = Make(QVNewEntity<QVTestProcessAgent>(43), "PA_STEP", false, c.owner);
    int32_t error = -1;
    const int r = s->Call([&](QVTestScheduler& self) {
      SQVLinkEntry* entry = reinterpret_cast<SQVLinkEntry*>(1);
      const int added = self.links.Add(&entry, step.Get(), 0, 30'000, &error);
      EXPECT_EQ(entry, nullptr);
      return added;
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(s->Call([](QVTestScheduler& self) { return static_cast<int>(self.links.inputs.count); }), 0);
}

TEST_F(QVAgentLinkListTest, AddRefusesAnInvalidListAndAnAgentNotCreated) {
  SQVAgentLinkList list;
  auto agent = QVNewEntity<QVTestActiveAgent>(6);
  int32_t error = -1;
  SQVLinkEntry* entry = nullptr;
  EXPECT_EQ(list.Add(&entry, agent.Get(), 0, 0, &error), 0);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  auto owner = QVNewEntity<QVTestActiveAgent>(30);
  CQVAgentCreateParam p;
  Fill(p, "OWNER");
  ASSERT_EQ(owner->Create(&p), 1);
  list.state = 1;
  list.owner = owner.Get();
  EXPECT_EQ(list.Add(&entry, agent.Get(), 0, 0, &error), -1);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(list.Add(&entry, nullptr, 0, 0, &error), -1);
  EXPECT_EQ(error, kQVErrParamMissing);
  list.Destroy();
}

TEST_F(QVAgentLinkListTest, ReleasingAnOwnedLinkMakesTheAgentDropItsController) {
  auto s = MakeScheduler("SA_A");
  auto input = MakeCreatedInput("IA_CAM", s.Get());
  int32_t error = 0;
  ASSERT_EQ(Link(s.Get(), input.Get(), 1, &error), 1);
  ASSERT_EQ(Send(input.Get(), kQVAgentReqActivateSync), 1);
  EXPECT_EQ(input->GetOwner(30'000), s.Get());
  const int r = s->Call([&](QVTestScheduler& self) { return self.links.Release(input->id, 1, 30'000); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(input->GetOwner(30'000), nullptr) << "request 17 handed control on (nobody waited)";
  EXPECT_EQ(input->CountHandled(kQVAgentReqStop), 1u) << "a camera is told first";
  EXPECT_EQ(s->Call([](QVTestScheduler& self) { return static_cast<int>(self.links.inputs.count); }), 0);
  // An id that is not linked: nothing to do.
  EXPECT_EQ(s->Call([](QVTestScheduler& self) { return self.links.Release(12345, 0, 30'000); }), 1);
}

TEST_F(QVAgentLinkListTest, ReleasingALinkWithoutOwnerFlagSendsNothing) {
  auto a = MakeScheduler("SA_A");
  auto b = MakeScheduler("SA_B");
  auto input = MakeCreatedInput("IA_CAM", a.Get());
  int32_t error = 0;
  ASSERT_EQ(Link(a.Get(), input.Get(), 1, &error), 1);
  ASSERT_EQ(Link(b.Get(), input.Get(), 1, &error), 1);
  ASSERT_EQ(Send(input.Get(), kQVAgentReqActivateSync), 1);
  EXPECT_EQ(b->Call([&](QVTestScheduler& self) { return self.links.Release(input->id, 1, 30'000); }), 1);
  EXPECT_EQ(input->GetOwner(30'000), a.Get());
  EXPECT_EQ(input->CountHandled(kQVAgentReqStop), 0u);
}

TEST_F(QVAgentLinkListTest, ReleaseMatchingReleasesOnlyTheSelectedTypes) {
  auto s = MakeScheduler("SA_A");
  auto camera = MakeCreatedInput("IA_CAM", s.Get(), 6);
  auto display = MakeCreatedInput("IA_DISP", s.Get(), 4);
  auto transceiver = MakeCreatedTransceiver("GUICTRLSTD_SC_1", s.Get());
  int32_t error = 0;
  for (CQVAgent* a : std::initializer_list<CQVAgent*>{camera.Get(), display.Get(), transceiver.Get()})
    ASSERT_EQ(Link(s.Get(), a, 0, &error), 1);
  const int r = s->Call(
      [](QVTestScheduler& self) { return self.links.ReleaseMatching(SelectCameras, nullptr, 30'000); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(camera->GetOwner(30'000), nullptr);
  EXPECT_EQ(display->GetOwner(30'000), s.Get());
  EXPECT_EQ(transceiver->GetOwner(30'000), s.Get());
  const int left = s->Call([&](QVTestScheduler& self) {
    EXPECT_EQ(self.links.FindEntry(nullptr, camera->id), 0);
    EXPECT_EQ(self.links.FindEntry(nullptr, display->id), 1);
    EXPECT_EQ(self.links.ReleaseMatching(nullptr, nullptr, 0), 0) << "no filter";
    return static_cast<int>(self.links.inputs.count);
  });
  EXPECT_EQ(left, 2);
}

// The queries work on the entries alone.
class QVLinkEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_.state = 1;
    Add(list_.inputs, 1, 6, 1);
    Add(list_.inputs, 2, 4, 0);
    Add(list_.inputs, 3, 9, 1);
    Add(list_.schedulers, 4, 27, 0);
  }
  void TearDown() override { list_.Destroy(); }
  static void Add(CQVArrayT<SQVLinkEntry>& arr, int32_t id, int32_t typeCode, int32_t ownerFlag) {
    SQVLinkEntry* e = arr.Append();
    e->Clear();
    e->agentId = id;
    e->typeCode = typeCode;
    e->ownerFlag = ownerFlag;
    e->agent = reinterpret_cast<CQVAgent*>(static_cast<intptr_t>(0x1000 * id));
  }
  static std::vector<int32_t> Ids(const CQVArrayT<SQVLinkEntry>& arr) {
    std::vector<int32_t> ids;
    for (const SQVLinkEntry& e : arr) ids.push_back(e.agentId);
    return ids;
  }
  SQVAgentLinkList list_;
};

TEST_F(QVLinkEntriesTest, CollectEntriesCopiesTheSelectedEntriesInOrder) {
  struct Case {
    int32_t mask;
    QVTypeFilter filter;
    int32_t ownedOnly;
    int result;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {3, SelectAll, 0, 1, {1, 2, 3, 4}}, {1, SelectAll, 0, 1, {1, 2, 3}}, {2, SelectAll, 0, 1, {4}},
      {3, SelectAll, 1, 1, {1, 3}},       {3, SelectCameras, 0, 1, {1}},   {2, SelectCameras, 0, 0, {}},
      {0, SelectAll, 0, 0, {}},           {3, nullptr, 0, 0, {}},
  };
  CQVArrayT<SQVLinkEntry> out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(list_.CollectEntries(&out, c.mask, c.filter, c.ownedOnly), c.result);
    EXPECT_EQ(Ids(out), c.ids);
  }
}

TEST_F(QVLinkEntriesTest, OwnershipQueriesLookAtTheOwnerFlags) {
  EXPECT_EQ(list_.AllDisplaysOwned(), 0) << "display 2 has no owner flag";
  EXPECT_EQ(list_.AllOwned(), 0);
  list_.inputs[1].ownerFlag = 1;
  EXPECT_EQ(list_.AllDisplaysOwned(), 1);
  EXPECT_EQ(list_.AllOwned(), 0) << "the scheduler entry";
  list_.schedulers[0].ownerFlag = 1;
  EXPECT_EQ(list_.AllOwned(), 1);
  SQVLinkEntry* e = nullptr;
  EXPECT_EQ(list_.FindEntry(&e, 4), 1);
  EXPECT_EQ(e, &list_.schedulers[0]);
  EXPECT_EQ(list_.FindEntry(&e, 9), 0);
  EXPECT_EQ(e, nullptr);
}

TEST(QVLinkEntryTest, InitCopiesTheAgentAndKeepsTheReleasedMark) {
  auto agent = QVNewEntity<QVTestActiveAgent>(6);
  SQVLinkEntry e;
  e.releasedMark = 1;
  e.ownerFlag = 1;
  EXPECT_EQ(e.Init(nullptr, 3), 0);
  EXPECT_EQ(e.ownerFlag, 1);
  EXPECT_EQ(e.Init(agent.Get(), 3), 1);
  EXPECT_EQ(e.ownerFlag, 0);
  EXPECT_EQ(e.releasedMark, 1);
  EXPECT_EQ(e.typeCode, 6);
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.linkValue, 3);
  EXPECT_EQ(e.resourceIndex, -1);
  e.Clear();
  EXPECT_EQ(e.agentId, -1);
  EXPECT_EQ(e.typeCode, 61);
  EXPECT_EQ(e.kind, 3);
}

TEST(QVAgentTypesTest, DisplayAndSchedulerTypes) {
  for (int32_t t = 0; t < 70; ++t) {
    EXPECT_EQ(QVIsDisplayAgentType(t), t == 3 || t == 4 || t == 5 || t == 24) << t;
    EXPECT_EQ(QVIsSchedulerAgentType(t), t >= 14 && t <= 34 && t != 26) << t;
  }
}

TEST(QVEntityArrayTest, FindsTheFirstEntityOfANameAndSkipsNullEntries) {
  auto a = QVNewEntity<QVTestActiveAgent>(6);
  auto b = QVNewEntity<QVTestActiveAgent>(6);
  std::strncpy(a->name, "A", kQVNameChars);
  std::strncpy(b->name, "B", kQVNameChars);
  CQVArrayT<CQVAgent*> arr;
  arr.Append(nullptr);
  arr.Append(a.Get());
  arr.Append(b.Get());
  uint64_t index = 99;
  EXPECT_EQ(QVFindEntityInArray(&arr, &index, "B"), 1);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(QVFindEntityInArray(&arr, &index, "b"), 0) << "case-sensitive";
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(QVFindEntityInArray(&arr, &index, nullptr), -1);
  EXPECT_EQ(QVFindEntityInArray<CQVAgent>(nullptr, &index, "A"), -1);
}

}  // namespace
