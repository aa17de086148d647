#include "core/agents/QVPA_ManageIdleDS.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/agents/QVIdleRequests.h"
#include "core/environment/QVCoreState.h"
#include "core/records/datasets/QVDS_AbstractResources.h"
#include "core/records/datasets/QVDS_AppFrontend.h"
#include "core/records/datasets/QVDS_Content.h"
#include "core/records/datasets/QVDS_Devices.h"
#include "core/records/datasets/QVDS_LimitedResources.h"
#include "core/records/datasets/QVDS_ManageIdleSubs.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVDSPParams.h"
#include "core/runtime/params/QVPAPParams.h"
#include "core/runtime/scheduling/QVProcessAgentFactory.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/sync/QVReplySlot.h"
#include "platform/testsupport/TempFolder.h"

namespace {

constexpr uint32_t kPatienceMs = 30'000;

// Stands in for the idle scheduler: owns the data sets and counts the
// inbox requests it receives (without reading the inbox).
class OwnerAgent final : public CQVSchedulerAgent {
 public:
  OwnerAgent() : CQVSchedulerAgent(kQVTypeYieldingScheduler) {}
  std::atomic<int> inboxRequests{0};
  int HandleRequest(uint32_t* error, int32_t* result, int32_t, int32_t code, void*) override {
    if (error != nullptr) *error = 0;
    if (result != nullptr) *result = 1;
    if (code == static_cast<int32_t>(kQVIdleReqInbox)) ++inboxRequests;
    return 1;
  }
};

// An agent that is never started: only the holder of a writer's lock.
class BystanderAgent final : public CQVSchedulerAgent {
 public:
  BystanderAgent() : CQVSchedulerAgent(kQVTypeYieldingScheduler) {}
};

int Send(CQVAgent* agent, uint32_t code) {
  SQVReplySlot slot(nullptr);
  slot.timeout = kPatienceMs;
  if (agent->PostRequest(code, kPatienceMs, nullptr, &slot) != 1) return -100;
  return slot.Result();
}

class QVPA_ManageIdleDSTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    QVResetCoreAbort();
    SQVCoreStateSetup setup;
    setup.environment.moduleFolder = Root() / "module";
    core_ = std::make_unique<SQVCoreState>(setup);
    ASSERT_TRUE(core_->environment.IsReady());
    QVRegisterManageIdleDSClass();

    owner_ = CQVEntityRef<OwnerAgent>::Adopt(new OwnerAgent());
    CQVAgentCreateParam op;
    ASSERT_EQ(Prepare(&op, "OWNER"), 1);
    ASSERT_EQ(owner_->Create(&op), 1) << op.error;

    CQVDSP_AppFrontend appParam;
    sets_[CQVPA_ManageIdleDS::kApp] = MakeSet(new CQVDS_AppFrontend(), &appParam, "APP");
    sets_[CQVPA_ManageIdleDS::kResource] = MakeSet(new CQVDS_LimitedResources(), nullptr, "MANAGE_RESOURCE");
    sets_[CQVPA_ManageIdleDS::kAbsResource] =
        MakeSet(new CQVDS_AbstractResources(), nullptr, "MANAGE_ABSRESOURCE");
    sets_[CQVPA_ManageIdleDS::kIntern] = MakeSet(new CQVDS_InternManage(), nullptr, "MANAGE_INTERN");
    sets_[CQVPA_ManageIdleDS::kActiveSubs] = MakeSet(new CQVDS_ManageIdleSubs(), nullptr, "IDLE_ACTIVESUBS");
    sets_[CQVPA_ManageIdleDS::kImgCntBoard] = MakeSet(new CQVDS_ImgCntBoard(), nullptr, "CURRENT_IMGCNTBOARD");
    sets_[CQVPA_ManageIdleDS::kDevInfoIn] = MakeSet(new CQVDS_InDevices(), nullptr, "DEVINFO_IN");
    sets_[CQVPA_ManageIdleDS::kDevInfoOut] = MakeSet(new CQVDS_OutDevices(), nullptr, "DEVINFO_OUT");
    for (CQVDataSet* ds : sets_) ASSERT_NE(ds, nullptr);
    int32_t error = 0;
    ASSERT_EQ(core_->agents.Register(owner_.Get(), &error, 0, kPatienceMs), 1) << error;
    ASSERT_EQ(Send(owner_.Get(), kQVAgentReqActivateSync), 1);
    bystander_ = CQVEntityRef<BystanderAgent>::Adopt(new BystanderAgent());
  }

  void TearDown() override {
    if (watcher_) {
      int32_t error = 0;
      watcher_->Close(kPatienceMs);
      watcher_->CloseThread(&error);
      watcher_->Destroy();
      watcher_ = {};
    }
    int32_t error = 0;
    core_->agents.Unregister(owner_.Get(), &error, kPatienceMs);
    owner_->Destroy();
    owner_ = {};
    core_->Shutdown(kPatienceMs);
    core_.reset();
    QVResetCoreAbort();
    TempFolderTest::TearDown();
  }

  int Prepare(CQVAgentCreateParam* p, const char* name) {
    p->core = core_.get();
    p->SetName(name);
    return core_->environment.NextInstanceNumber(&p->id, kPatienceMs);
  }

  // A data set of the owner, created and subscribed (opened with the owner).
  CQVDataSet* MakeSet(CQVDataSet* made, CQVDataSetCreateParam* given, const char* name) {
    CQVDataSetCreateParam plain;
    CQVDataSetCreateParam* p = given != nullptr ? given : &plain;
    p->core = core_.get();
    p->SetName(name);
    core_->environment.NextInstanceNumber(&p->id, kPatienceMs);
    p->pOwner = owner_.Get();
    if (made->Create(p) != 1) return nullptr;
    SQVSubscribeOptions none;
    int32_t error = 0;
    if (owner_->subscriptions.Subscribe(made, &none, 0, &error) != 1) return nullptr;
    made->Release();
    return made;
  }

  void FillIds(CQVPAP_ManageIdleDS* p) {
    p->idApp = sets_[0]->id;
    p->idResource = sets_[1]->id;
    p->idAbsResource = sets_[2]->id;
    p->idIntern = sets_[3]->id;
    p->idActiveSubs = sets_[4]->id;
    p->idImgCntBoard = sets_[5]->id;
    p->idDevInfoIn = sets_[6]->id;
    p->idDevInfoOut = sets_[7]->id;
  }

  // Creates, opens, starts and activates the watcher as its scheduler does.
  void StartWatcher() {
    auto made = QVNewProcessAgent(kQVTypeManageIdleDS);
    ASSERT_TRUE(made);
    CQVPAP_ManageIdleDS p;
    ASSERT_EQ(Prepare(&p, "PA_MANAGEDS_IDLE_1"), 1);
    p.pOwner = owner_.Get();
    FillIds(&p);
    ASSERT_EQ(made->Create(&p), 1) << p.error;
    int32_t error = 0;
    ASSERT_EQ(made->Open(&error), 1) << error;
    ASSERT_EQ(made->StartThread(), 1);
    watcher_ = made;
    ASSERT_EQ(Send(watcher_.Get(), kQVAgentReqActivateSync), 1);
  }

  // Waits until the watcher and then the owner have handled what is queued.
  void Settle() {
    ASSERT_EQ(Send(watcher_.Get(), kQVAgentReqActivateSync), 1);
    ASSERT_EQ(Send(owner_.Get(), kQVAgentReqActivateSync), 1);
  }

  // A change of a data set by writer: the write (when given) and an unlock
  // that tells the subscribers.
  void Change(int source, CQVAgent* writer, uint32_t code = 0, void* buffer = nullptr) {
    CQVDataSet* ds = sets_[source];
    ASSERT_EQ(ds->Lock(writer, 1, kPatienceMs), 1);
    if (code != 0) {
      ASSERT_EQ(ds->Write(code, buffer, writer), 1);
    }
    ASSERT_GE(ds->Unlock(writer, nullptr, 3, 0, 0), 0);
  }

  // What the inbox holds, read without draining it.
  std::vector<SQVUMA_BehaviourRequest> InboxRequests() {
    CQVArrayT<SQVUMA_BehaviourRequest> out;
    Peek(kQVReqBehaviourRequests, &out);
    return {out.begin(), out.end()};
  }
  std::vector<int32_t> InboxIds() {
    CQVArrayT<int32_t> out;
    Peek(kQVReqIdsTaken, &out);
    return {out.begin(), out.end()};
  }
  void Peek(uint32_t code, void* buffer) {
    CQVDataSet* inbox = sets_[CQVPA_ManageIdleDS::kActiveSubs];
    ASSERT_EQ(inbox->Lock(bystander_.Get(), 0, kPatienceMs), 1);
    EXPECT_EQ(inbox->Read(code, buffer, bystander_.Get()), 1);
    inbox->Unlock(bystander_.Get(), nullptr, 0, 0, 0);
  }
  template <typename Pred>
  bool WaitFor(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  std::unique_ptr<SQVCoreState> core_;
  CQVEntityRef<OwnerAgent> owner_;
  CQVEntityRef<BystanderAgent> bystander_;
  CQVDataSet* sets_[CQVPA_ManageIdleDS::kSourceCount] = {};
  CQVEntityRef<CQVProcessAgent> watcher_;
};

TEST_F(QVPA_ManageIdleDSTest, SubscribesTheEightDataSetsWithTheirChangeMasks) {
  StartWatcher();
  auto* watcher = static_cast<CQVPA_ManageIdleDS*>(watcher_.Get());
  EXPECT_EQ(watcher->typeCode, kQVTypeManageIdleDS);
  EXPECT_EQ(watcher->kind, CQVAgent::kKindProcess);
  for (int i = 0; i < CQVPA_ManageIdleDS::kSourceCount; ++i) {
    EXPECT_EQ(watcher->ids[i], sets_[i]->id) << i;
    ASSERT_NE(watcher->sources[i], nullptr) << i;
    EXPECT_EQ(watcher->sources[i]->options.fChangeMask, CQVPA_ManageIdleDS::kChangeMasks[i]) << i;
    EXPECT_EQ(watcher->sources[i]->LifeState(), 2) << i;
  }
  EXPECT_EQ(CQVPA_ManageIdleDS::kChangeMasks[CQVPA_ManageIdleDS::kImgCntBoard], 10);
}

TEST_F(QVPA_ManageIdleDSTest, CreationFailsOnTheFirstMissingDataSet) {
  struct Case {
    int field;
    int32_t id;
    int32_t error;
  };
  for (const Case c : {Case{0, -1, kQVErrParamMismatch}, Case{5, -4, kQVErrParamMismatch},
                       Case{7, 99'999, kQVErrObjectNotFound}}) {
    auto made = QVNewProcessAgent(kQVTypeManageIdleDS);
    ASSERT_TRUE(made);
    CQVPAP_ManageIdleDS p;
    ASSERT_EQ(Prepare(&p, "PA_MANAGEDS_IDLE_2"), 1);
    p.pOwner = owner_.Get();
    FillIds(&p);
    int32_t* fields[] = {&p.idApp,        &p.idResource,    &p.idAbsResource, &p.idIntern,
                         &p.idActiveSubs, &p.idImgCntBoard, &p.idDevInfoIn,   &p.idDevInfoOut};
    *fields[c.field] = c.id;
    EXPECT_EQ(made->Create(&p), -1) << c.field;
    EXPECT_EQ(p.error, c.error) << c.field;
    EXPECT_EQ(made->LifeState(), 0);
  }
}

TEST_F(QVPA_ManageIdleDSTest, TwoFrontendRequestsAreBothQueuedWithOneInboxRequest) {
  StartWatcher();
  SQVUMA_BehaviourRequest first{};
  first.nCreateArg = 11;
  Change(CQVPA_ManageIdleDS::kApp, bystander_.Get(), kQVReqFrontendRequest, &first);
  ASSERT_TRUE(WaitFor([&] { return InboxRequests().size() == 1; }));
  SQVUMA_BehaviourRequest second{};
  second.nCreateArg = 22;
  Change(CQVPA_ManageIdleDS::kApp, bystander_.Get(), kQVReqFrontendRequest, &second);
  ASSERT_TRUE(WaitFor([&] { return InboxRequests().size() == 2; }));
  Settle();
  const auto queued = InboxRequests();
  EXPECT_EQ(queued[0].nCreateArg, 11);
  EXPECT_EQ(queued[1].nCreateArg, 22);
  EXPECT_EQ(owner_->inboxRequests.load(), 1);
  // The slot of "APP" was emptied by the take.
  uint32_t mask = 1;
  CQVDataSet* app = sets_[CQVPA_ManageIdleDS::kApp];
  ASSERT_EQ(app->Lock(bystander_.Get(), 0, kPatienceMs), 1);
  EXPECT_EQ(app->Read(kQVReqChangeMask, &mask, bystander_.Get()), 1);
  app->Unlock(bystander_.Get(), nullptr, 0, 0, 0);
  EXPECT_EQ(mask & CQVDS_AppFrontend::kRequestStored, 0u);
}

TEST_F(QVPA_ManageIdleDSTest, AFrontendChangeWithoutARequestWritesNothing) {
  StartWatcher();
  Change(CQVPA_ManageIdleDS::kApp, bystander_.Get());
  Settle();
  EXPECT_TRUE(InboxRequests().empty());
  EXPECT_TRUE(InboxIds().empty());
  EXPECT_EQ(owner_->inboxRequests.load(), 0);
}

TEST_F(QVPA_ManageIdleDSTest, ChangesOfDeviceListsAndResourcesBecomeUpdateCodes) {
  StartWatcher();
  struct Case {
    int source;
    bool byOwner;
    int32_t value;
  };
  // The device lists are written by their owner, the resources by others.
  const Case cases[] = {{CQVPA_ManageIdleDS::kDevInfoIn, true, 7},
                        {CQVPA_ManageIdleDS::kDevInfoOut, true, 6},
                        {CQVPA_ManageIdleDS::kResource, false, 16},
                        {CQVPA_ManageIdleDS::kAbsResource, false, 32}};
  std::vector<int32_t> expected;
  for (const Case& c : cases) {
    Change(c.source, c.byOwner ? static_cast<CQVAgent*>(owner_.Get()) : bystander_.Get());
    expected.push_back(c.value);
    ASSERT_TRUE(WaitFor([&] { return InboxIds() == expected; })) << c.value;
  }
  Settle();
  // The inbox was never read: one request for the lot.
  EXPECT_EQ(owner_->inboxRequests.load(), 1);
  // A change the subscription does not want (the owner's own change of a
  // resource set) is not told.
  Change(CQVPA_ManageIdleDS::kResource, owner_.Get());
  Settle();
  EXPECT_EQ(InboxIds(), expected);
}

TEST_F(QVPA_ManageIdleDSTest, HandOverReportsAndBoardRequestsAreForwarded) {
  StartWatcher();
  SQVAgentReport report;
  report.iValue = 5;
  report.agent = bystander_.Get();
  Change(CQVPA_ManageIdleDS::kIntern, bystander_.Get(), kQVReqAgentReport, &report);
  SQVImgCntBoardRequest board;
  board.tOperation = kQVBoardObserve;
  board.iSlotId = 3;
  board.agent = bystander_.Get();
  const int32_t more = 9;
  ASSERT_NE(board.ids.Append(&more), nullptr);
  Change(CQVPA_ManageIdleDS::kImgCntBoard, bystander_.Get(), kQVReqBoardRequest, &board);

  CQVArrayT<SQVAgentReport> reports;
  SQVSubscriptionNodeList nodes;
  ASSERT_TRUE(WaitFor([&] {
    Peek(kQVReqAgentReports, &reports);
    Peek(kQVReqSubscriptionNodes, &nodes);
    return reports.count == 1 && nodes.first != nullptr;
  }));
  EXPECT_EQ(reports[0].iValue, 5);
  EXPECT_EQ(reports[0].agent, bystander_.Get());
  const SQVSubscriptionNode& node = *nodes.first;
  EXPECT_EQ(node.agent, bystander_.Get());
  EXPECT_EQ(node.tKind, kQVBoardObserve);
  EXPECT_EQ(node.iIndex, 3);
  ASSERT_EQ(node.ids.count, 1u);
  EXPECT_EQ(node.ids[0], 9);
  Settle();
  EXPECT_EQ(owner_->inboxRequests.load(), 1);
}

}  // namespace
