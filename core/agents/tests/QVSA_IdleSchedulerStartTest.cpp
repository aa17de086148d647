// The idle scheduler as the core's start-up runs it.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/agents/QVIA_OSInfo.h"
#include "core/agents/QVPA_ManageIdleDS.h"
#include "core/agents/QVSA_GUIService.h"
#include "core/agents/QVSA_IdleScheduler.h"
#include "core/agents/tests/QVAgentsTestSupport.h"
#include "core/records/datasets/QVDS_AppFrontend.h"
#include "core/records/datasets/QVDS_Devices.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVControlWindow.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "core/runtime/sync/QVThreadStop.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/RecordingSink.h"

namespace {

using namespace qvagentstest;
namespace pm = platform::messages;
namespace fs = std::filesystem;

// A behaviour agent of a given type that the tests end by hand.
class BehaviourAgent final : public CQVSchedulerAgent {
 public:
  explicit BehaviourAgent(int32_t type) : CQVSchedulerAgent(type) {}
  int HandleRequest(uint32_t* error, int32_t* result, int32_t, int32_t, void*) override {
    if (error != nullptr) *error = 0;
    if (result != nullptr) *result = 1;
    return 1;
  }
};

class QVSA_IdleSchedulerStartTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    QVInitLibrary();
    QVResetCoreAbort();
    QVSetLogLevel(0);
    frontend_ = std::make_shared<pm::RecordingSink>();
    frontendWindow_ = pm::RegisterSink(frontend_);
    control_ = std::make_shared<pm::RecordingSink>();
    controlWindow_ = pm::RegisterSink(control_);
    QVSetControlWindow(&QVControlWindowHolder(), controlWindow_);
    displays_ = std::make_unique<FixtureDisplays>(Root(), kThreeOutputs);
    SQVCoreStateSetup setup;
    setup.environment.moduleFolder = Root() / "module";
    fs::create_directories(setup.environment.moduleFolder);
    setup.processorCores = 2;
    core_ = std::make_unique<SQVCoreState>(setup);
    core_->SetIdleSchedulerFactory(&QVNewIdleScheduler);
    QVRunTimeEnvironement::QVInitAppFrontendData(record_);
    record_.hModule = 1;
    record_.hFrontendWnd = frontendWindow_;
    const std::string data = (Root() / "data").string() + "/";
    std::memcpy(record_.baseDataPath, data.c_str(), data.size() + 1);
  }
  void TearDown() override {
    if (core_) core_->Shutdown(kPatienceMs);
    core_.reset();
    displays_.reset();
    QVSetControlWindow(&QVControlWindowHolder(), pm::kNoWindow);
    pm::UnregisterSink(frontendWindow_);
    pm::UnregisterSink(controlWindow_);
    QVResetCoreAbort();
    QVGetLogFile().SetPath("", kPatienceMs);
    TempFolderTest::TearDown();
  }

  CQVSA_IdleScheduler* Idle() {
    CQVEntityRef<CQVAgent> idle;
    if (core_->agents.FindIdle(kPatienceMs, &idle) != 1) return nullptr;
    idle_ = idle;
    return static_cast<CQVSA_IdleScheduler*>(idle.Get());
  }
  CQVEntityRef<CQVDataSet> DataSet(const char* name) {
    CQVEntityRef<CQVDataSet> found;
    int32_t error = 0;
    core_->FindDataSetByName(&found, name, &error, kPatienceMs);
    return found;
  }
  std::vector<CQVAgent*> Watchers(CQVSA_IdleScheduler* idle) {
    std::vector<CQVAgent*> found;
    for (CQVEntity* e = idle->childSet.children.first; e != nullptr; e = e->next) {
      if (static_cast<CQVAgent*>(e)->typeCode == kQVTypeManageIdleDS) found.push_back(static_cast<CQVAgent*>(e));
    }
    return found;
  }
  static int Count(const pm::RecordingSink& sink, uint32_t message) {
    int n = 0;
    for (const pm::Msg& m : sink.Messages()) n += m.message == message ? 1 : 0;
    return n;
  }
  CQVEntityRef<BehaviourAgent> RegisterBehaviour(int32_t type, const char* name) {
    auto agent = CQVEntityRef<BehaviourAgent>::Adopt(new BehaviourAgent(type));
    CQVAgentCreateParam p;
    p.core = core_.get();
    p.SetName(name);
    core_->environment.NextInstanceNumber(&p.id, kPatienceMs);
    int32_t error = 0;
    if (agent->Create(&p) != 1 || core_->agents.Register(agent.Get(), &error, 0, kPatienceMs) != 1) return {};
    if (Send(agent.Get(), kQVAgentReqActivateSync) != 1) return {};
    return agent;
  }

  std::unique_ptr<FixtureDisplays> displays_;
  std::unique_ptr<SQVCoreState> core_;
  QVRunTimeEnvironement::SQVAppFrontendData record_{};
  std::shared_ptr<pm::RecordingSink> frontend_;
  std::shared_ptr<pm::RecordingSink> control_;
  pm::WindowId frontendWindow_ = pm::kNoWindow;
  pm::WindowId controlWindow_ = pm::kNoWindow;
  CQVEntityRef<CQVAgent> idle_;
};

TEST_F(QVSA_IdleSchedulerStartTest, StartUpBringsUpTheRootWithItsDataSetsAndAgents) {
  ASSERT_EQ(core_->Start(&record_), 0);
  CQVSA_IdleScheduler* idle = Idle();
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->step, 1);

  // The operating-system information agent ran first: its device lists
  // were filled before the idle scheduler's data sets were made.
  CQVEntityRef<CQVEntity> osInfo;
  int32_t error = 0;
  ASSERT_EQ(core_->entities.FindByName(&osInfo, kQVNameOSInfo, &error, kPatienceMs), 1);
  auto out = DataSet(kQVOutDevicesDataSetName);
  auto in = DataSet(kQVInDevicesDataSetName);
  ASSERT_TRUE(out);
  ASSERT_TRUE(in);
  EXPECT_EQ(static_cast<CQVDS_OutDevices*>(out.Get())->adapters.count, 2u);

  struct Expected {
    int32_t slot;
    const char* name;
    int32_t type;
  };
  const Expected made[] = {{CQVSA_IdleScheduler::kApp, "APP", kQVDSTypeAppFrontend},
                           {CQVSA_IdleScheduler::kResource, "MANAGE_RESOURCE", kQVDSTypeLimitedResources},
                           {CQVSA_IdleScheduler::kAbsResource, "MANAGE_ABSRESOURCE", kQVDSTypeAbstractResources},
                           {CQVSA_IdleScheduler::kIntern, "MANAGE_INTERN", kQVDSTypeInternManage},
                           {CQVSA_IdleScheduler::kActiveSubs, "IDLE_ACTIVESUBS", kQVDSTypeManageIdleSubs},
                           {CQVSA_IdleScheduler::kProcDesc, "MANAGE_INTERN_PROCDESC", kQVDSTypeInternProcDesc},
                           {CQVSA_IdleScheduler::kImgCntBoard, "CURRENT_IMGCNTBOARD", kQVDSTypeImgCntBoard},
                           {CQVSA_IdleScheduler::kContentCache, "CURRENT_CONTENTCACHE", kQVDSTypeContentCache}};
  int32_t lastId = std::max(out->id, in->id);
  for (const Expected& e : made) {
    SCOPED_TRACE(e.name);
    auto ds = DataSet(e.name);
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->typeCode, e.type);
    EXPECT_EQ(ds->owner, idle);
    EXPECT_EQ(idle->dataSetIds[e.slot], ds->id);
    // Made in this order, after the device lists.
    EXPECT_GT(ds->id, lastId);
    lastId = ds->id;
  }
  EXPECT_EQ(idle->dataSetIds[CQVSA_IdleScheduler::kDevInfoIn], in->id);
  EXPECT_EQ(idle->dataSetIds[CQVSA_IdleScheduler::kDevInfoOut], out->id);
  ASSERT_NE(idle->dataSetSubscriptions[CQVSA_IdleScheduler::kDevInfoOut], nullptr);
  EXPECT_EQ(idle->dataSetSubscriptions[CQVSA_IdleScheduler::kDevInfoOut]->LifeState(), 2);

  // The watcher is a child, named with its number.
  const auto watchers = Watchers(idle);
  ASSERT_EQ(watchers.size(), 1u);
  EXPECT_EQ(std::string(watchers[0]->name), "PA_MANAGEDS_IDLE_" + std::to_string(watchers[0]->id));
  EXPECT_EQ(static_cast<CQVPA_ManageIdleDS*>(watchers[0])->ids[CQVPA_ManageIdleDS::kImgCntBoard],
            idle->dataSetIds[CQVSA_IdleScheduler::kImgCntBoard]);

  // The GUI service is registered and announced to the control window only.
  CQVEntityRef<CQVAgent> service;
  ASSERT_EQ(core_->agents.FindByType(&service, kQVTypeGUIService, kPatienceMs), 1);
  EXPECT_EQ(std::string(service->name), "SA_GUIService");
  EXPECT_EQ(idle->guiService, service.Get());
  const auto started = control_->WaitFor(kQVMsgBehaviourStarted, kPatienceMs);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->wParam, 0x1001Au);
  EXPECT_EQ(started->lParam, service->id);
  EXPECT_EQ(Count(*frontend_, kQVMsgBehaviourStarted), 0);

  // A second start does nothing.
  EXPECT_EQ(Send(idle, kQVAgentReqStartSync), 1);
  EXPECT_EQ(Watchers(idle), watchers);
  EXPECT_EQ(Count(*control_, kQVMsgBehaviourStarted), 1);
}

TEST_F(QVSA_IdleSchedulerStartTest, AStartAfterTheWatcherEndedReplacesItAndKeepsTheGUIService) {
  ASSERT_EQ(core_->Start(&record_), 0);
  CQVSA_IdleScheduler* idle = Idle();
  ASSERT_NE(idle, nullptr);
  CQVSA_GUIService* service = idle->guiService;
  for (uint32_t report : {uint32_t{kQVAgentReqStepFinished}, uint32_t{kQVAgentReqStepFailed},
                          uint32_t{kQVAgentReqStepCrashed}}) {
    SCOPED_TRACE(report);
    const auto before = Watchers(idle);
    ASSERT_EQ(before.size(), 1u);
    const int32_t oldId = before[0]->id;
    ASSERT_EQ(idle->PostRequest(report, kPatienceMs, nullptr, before[0]), 1);
    EXPECT_EQ(Send(idle, kQVAgentReqStartSync), 1);
    const auto after = Watchers(idle);
    ASSERT_EQ(after.size(), 1u) << "one copy only";
    EXPECT_NE(after[0]->id, oldId);
    EXPECT_EQ(idle->step, 1);
    EXPECT_EQ(idle->guiService, service);
  }
  EXPECT_EQ(Count(*control_, kQVMsgBehaviourStarted), 1);
}

TEST_F(QVSA_IdleSchedulerStartTest, AnEndedBehaviourAgentIsRemovedAndToldWith1036) {
  ASSERT_EQ(core_->Start(&record_), 0);
  CQVSA_IdleScheduler* idle = Idle();
  ASSERT_NE(idle, nullptr);
  struct Case {
    int32_t type;
    uint32_t report;
    int32_t behaviour;
  };
  const Case cases[] = {{kQVTypePresenter, kQVAgentReqSchedulerFinished, 16},
                        {kQVTypeMultiCalib, kQVAgentReqSchedulerFailed, 7},
                        {kQVTypeNetworkController, kQVAgentReqSchedulerCrashed, 47}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto agent = RegisterBehaviour(c.type, ("SA_TEST_" + std::to_string(c.type)).c_str());
    ASSERT_TRUE(agent);
    const int32_t id = agent->id;
    frontend_->Clear();
    control_->Clear();
    ASSERT_EQ(idle->PostRequest(c.report, kPatienceMs, nullptr, agent.Get()), 1);
    EXPECT_EQ(Send(idle, kQVAgentReqActivateSync), 1);
    CQVEntityRef<CQVAgent> found;
    int32_t error = 0;
    EXPECT_NE(core_->agents.FindById(&found, id, &error, kPatienceMs), 1);
    EXPECT_EQ(agent->LifeState(), 0) << "deleted";
    const int expected = c.behaviour != 47 ? 1 : 0;
    EXPECT_EQ(Count(*control_, kQVMsgBehaviourEnded), expected);
    EXPECT_EQ(Count(*frontend_, kQVMsgBehaviourEnded), expected);
    if (expected == 1) {
      const auto msg = frontend_->WaitFor(kQVMsgBehaviourEnded, kPatienceMs);
      ASSERT_TRUE(msg);
      EXPECT_EQ(msg->wParam, 0x10000u + static_cast<uint32_t>(c.behaviour));
      EXPECT_EQ(msg->lParam, id);
    }
    // A second report about the same (now unregistered) agent is ignored.
    ASSERT_EQ(idle->PostRequest(c.report, kPatienceMs, nullptr, agent.Get()), 1);
    EXPECT_EQ(Send(idle, kQVAgentReqActivateSync), 1);
    EXPECT_EQ(Count(*frontend_, kQVMsgBehaviourEnded), expected);
  }
  EXPECT_EQ(idle->Activation(), 2);
}

TEST_F(QVSA_IdleSchedulerStartTest, TheDataSetsForgetAnEndedAgent) {
  ASSERT_EQ(core_->Start(&record_), 0);
  CQVSA_IdleScheduler* idle = Idle();
  ASSERT_NE(idle, nullptr);
  CQVAgent* reader = idle->guiService;
  ASSERT_NE(reader, nullptr);
  auto agent = RegisterBehaviour(kQVTypePresenter, "SA_TEST_P");
  ASSERT_TRUE(agent);
  // A hand-over report about the agent reaches the inbox through the
  // watcher.
  auto intern = DataSet("MANAGE_INTERN");
  auto inbox = DataSet("IDLE_ACTIVESUBS");
  ASSERT_TRUE(intern);
  ASSERT_TRUE(inbox);
  SQVAgentReport report;
  report.iValue = 3;
  report.agent = agent.Get();
  ASSERT_EQ(intern->Lock(reader, 1, kPatienceMs), 1);
  ASSERT_EQ(intern->Write(kQVReqAgentReport, &report, reader), 1);
  ASSERT_GE(intern->Unlock(reader, nullptr, 3, 0, 0), 0);
  auto inboxReports = [&] {
    CQVArrayT<SQVAgentReport> reports;
    if (inbox->Lock(reader, 0, kPatienceMs) != 1) return uint64_t{99};
    inbox->Read(kQVReqAgentReports, &reports, reader);
    inbox->Unlock(reader, nullptr, 0, 0, 0);
    return reports.count;
  };
  ASSERT_TRUE(WaitFor([&] { return inboxReports() == 1; }));
  ASSERT_EQ(idle->PostRequest(kQVAgentReqSchedulerFinished, kPatienceMs, nullptr, agent.Get()), 1);
  EXPECT_EQ(Send(idle, kQVAgentReqActivateSync), 1);
  EXPECT_EQ(inboxReports(), 0u);
}

TEST_F(QVSA_IdleSchedulerStartTest, AnEndedInputAgentLeavesTheRegistryWithoutMessage) {
  ASSERT_EQ(core_->Start(&record_), 0);
  CQVSA_IdleScheduler* idle = Idle();
  ASSERT_NE(idle, nullptr);
  CQVEntityRef<CQVEntity> osInfo;
  int32_t error = 0;
  ASSERT_EQ(core_->entities.FindByName(&osInfo, kQVNameOSInfo, &error, kPatienceMs), 1);
  ASSERT_EQ(idle->PostRequest(kQVAgentReqInputFinished, kPatienceMs, nullptr, osInfo.Get()), 1);
  EXPECT_EQ(Send(idle, kQVAgentReqActivateSync), 1);
  CQVEntityRef<CQVEntity> again;
  EXPECT_NE(core_->entities.FindByName(&again, kQVNameOSInfo, &error, kPatienceMs), 1);
  EXPECT_EQ(Count(*frontend_, kQVMsgBehaviourEnded), 0);
}

TEST_F(QVSA_IdleSchedulerStartTest, SuspendingReleasesAWaitingFrontendRequestWith0) {
  ASSERT_EQ(core_->Start(&record_), 0);
  CQVSA_IdleScheduler* idle = Idle();
  ASSERT_NE(idle, nullptr);
  auto app = DataSet("APP");
  ASSERT_TRUE(app);
  SQVReplySlot waiter(nullptr);
  waiter.result.store(7);
  SQVUMA_BehaviourRequest request{};
  request.pCompletion = &waiter;
  ASSERT_EQ(app->Lock(idle, 1, kPatienceMs), 1);
  ASSERT_EQ(app->Write(kQVReqFrontendRequest, &request, idle), 1);
  ASSERT_GE(app->Unlock(idle, nullptr, 3, 0, 0), 0);
  // Wherever it waits (in "APP" or already in the inbox), the suspension
  // answers it without running it.
  EXPECT_GE(Send(idle, kQVAgentReqSuspendSync), 0);
  waiter.timeout = kPatienceMs;
  ASSERT_EQ(waiter.Wait(), 1);
  EXPECT_EQ(waiter.Result(), 0);
}

TEST_F(QVSA_IdleSchedulerStartTest, SynchronousRequestsWithoutPayloadAreAnsweredMinus1) {
  ASSERT_EQ(core_->Start(&record_), 0);
  CQVSA_IdleScheduler* idle = Idle();
  ASSERT_NE(idle, nullptr);
  CQVEntityRef<CQVAgent> service;
  ASSERT_EQ(core_->agents.FindByType(&service, kQVTypeGUIService, kPatienceMs), 1);
  int32_t payload = 0;
  for (CQVAgent* agent : {static_cast<CQVAgent*>(idle), service.Get()}) {
    SCOPED_TRACE(agent->name);
    for (uint32_t code : {uint32_t{kQVAgentReqCommand}, uint32_t{kQVAgentReqRequestOutcome},
                          uint32_t{kQVAgentReqFillCtrlData}}) {
      EXPECT_EQ(Send(agent, code), -1) << code;
      EXPECT_EQ(Send(agent, code, &payload), 1) << code;
    }
  }
}

TEST_F(QVSA_IdleSchedulerStartTest, ShutDownLeavesNoAgentThreadOrDataSet) {
  ASSERT_EQ(core_->Start(&record_), 0);
  ASSERT_NE(Idle(), nullptr);
  idle_.Reset();
  ASSERT_EQ(core_->Shutdown(kPatienceMs), 1);
  EXPECT_EQ(core_->agents.agents.first, nullptr);
  EXPECT_EQ(core_->entities.list.first, nullptr);
  EXPECT_EQ(core_->dataSets.list.first, nullptr);
  EXPECT_EQ(QVAbandonedThreadsRunning(), 0u);
}

TEST(QVIdleSchedulerFunctionsTest, FillDisplayIdentityParsesTheAddressWithBounds) {
  struct Case {
    const char* text;
    uint32_t address;
  };
  const Case cases[] = {{"10.0.0.255", 0x0A0000FFu},   {"10.0.0.255;", 0x0A0000FFu},
                        {"192.168.1.2", 0xC0A80102u},  {"10.0.0.256", 0u},
                        {"10.0.0", 0u},                {"10..0.1", 0u},
                        {"", 0u},                      {nullptr, 0u},
                        {"1000.0.0.1", 0u},            {"10.0.0.1.....................", 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    SQVDisplayIdentity record{};
    ASSERT_EQ(FillDisplayIdentity(&record, 1, 2, 3, 4, 5, 6, c.text), 1);
    EXPECT_EQ(record.address, c.address);
    EXPECT_EQ(record.values[0], 1);
    EXPECT_EQ(record.values[5], 6);
  }
  for (const auto& [four, five] : {std::pair{0, 5}, std::pair{4, 0}, std::pair{-1, -1}}) {
    SQVDisplayIdentity record{0xDEADBEEFu, {9, 9, 9, 9, 9, 9}};
    EXPECT_EQ(FillDisplayIdentity(&record, 1, 2, 3, four, five, 6, "10.0.0.1"), 0);
    EXPECT_EQ(record.address, 0xDEADBEEFu);
    EXPECT_EQ(record.values[0], 9);
  }
}

TEST(QVIdleSchedulerFunctionsTest, EndedAgentsMapToTheirBehaviourTypes) {
  const std::pair<int32_t, int32_t> rows[] = {{15, 16}, {16, 25}, {19, 27}, {22, 14}, {23, 15}, {24, 21},
                                              {25, 44}, {27, 6},  {28, 7},  {29, 11}, {30, 8},  {31, 9},
                                              {32, 10}, {18, 47}, {21, 47}, {34, 47}, {17, 47}, {14, 47}};
  for (const auto& [agentType, behaviour] : rows) {
    EXPECT_EQ(QVBehaviourTypeOfEndedAgent(agentType), behaviour) << agentType;
  }
}


}  // namespace
