// The idle scheduler's factory of behaviour agents and the stand-ins it
// creates while their subsystems are not built: names, parameters, the
// requests sent after registration, the answers of every stand-in, the
// abstract and standard run-time displays, and the clean-up of failed
// creations. A real core state, a real idle scheduler, real agent threads.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/agents/QVSA_CalibCommerce.h"
#include "core/agents/QVSA_IdleScheduler.h"
#include "core/agents/QVSA_MultiCalib.h"
#include "core/environment/QVCoreState.h"
#include "core/network/QVSA_NetworkController.h"
#include "core/presentation/QVIA_DxDisplay.h"
#include "core/presentation/QVSA_Presenter.h"
#include "core/records/datasets/QVDS_InternProcDesc.h"
#include "core/records/datasets/QVDS_LimitedResources.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/params/QVDx9DisplayParam.h"
#include "core/runtime/base/QVDataSetRequests.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/scheduling/QVInputAgentFactory.h"
#include "core/runtime/scheduling/QVSA_StandIn.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/scripts/QVSA_ScriptHost.h"
#include "platform/kernel/Clock.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/RecordingSink.h"
#include "platform/testsupport/TempFolder.h"

namespace {

using QVRunTimeEnvironement::SQVAppFrontendData;

constexpr uint32_t kPatienceMs = 30'000;

class QVSA_IdleSchedulerFactoryTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    QVResetCoreAbort();
    SQVCoreStateSetup setup;
    setup.environment.moduleFolder = Root() / "module";
    core_ = std::make_unique<SQVCoreState>(setup);
    ASSERT_TRUE(core_->environment.IsReady());
    QVRunTimeEnvironement::QVInitAppFrontendData(record_);
    record_.idleOption = 6;
    idle_ = CQVEntityRef<CQVSA_IdleScheduler>::Adopt(new CQVSA_IdleScheduler());
    CQVSAP_IdleCreate param;
    param.core = core_.get();
    param.frontend = &record_;
    param.SetName(kQVIdleName);
    param.defaultTimeout = kPatienceMs;
    core_->environment.NextInstanceNumber(&param.id, kPatienceMs);
    ASSERT_EQ(idle_->Create(&param), 1);
    int32_t error = -1;
    ASSERT_EQ(core_->agents.Register(idle_.Get(), &error, kQVRegisterFirstOnly | kQVRegisterAtFront, kPatienceMs),
              1);
    ASSERT_EQ(Send(idle_.Get(), kQVAgentReqActivateSync), 1);
    // The idle scheduler made its data sets when it was created.
    procDesc_ = Existing<CQVDS_InternProcDesc>(kQVInternProcDescDataSetName);
    ASSERT_TRUE(procDesc_);
  }
  void TearDown() override {
    core_->Shutdown(kPatienceMs);
    idle_.Reset();
    core_.reset();
    QVResetCoreAbort();
    TempFolderTest::TearDown();
  }

  // A registered data set of the idle scheduler, by name.
  template <class T>
  CQVEntityRef<T> Existing(const char* name) {
    CQVEntityRef<CQVDataSet> found;
    int32_t e = -1;
    if (core_->FindDataSetByName(&found, name, &e, kPatienceMs) != 1) return {};
    return CQVEntityRef<T>(dynamic_cast<T*>(found.Get()));
  }

  // A data set owned by the idle scheduler, open and registered.
  template <class T>
  CQVEntityRef<T> MakeDataSet(CQVEntityRef<T> ds, const char* name) {
    CQVDataSetCreateParam p;
    p.core = core_.get();
    core_->environment.NextInstanceNumber(&p.id, kPatienceMs);
    p.SetName(name);
    p.pOwner = idle_.Get();
    EXPECT_EQ(ds->Create(&p), 1) << p.error;
    int32_t e = -1;
    EXPECT_EQ(ds->Open(&e), 1) << e;
    EXPECT_EQ(core_->dataSets.Register(ds.Get(), &e, kPatienceMs), 1) << e;
    return ds;
  }

  static int Send(CQVAgent* agent, uint32_t code, void* payload = nullptr, CQVAgent* sender = nullptr) {
    SQVReplySlot slot(sender);
    slot.payload = payload;
    if (agent->PostRequest(code, kPatienceMs, nullptr, &slot) != 1) return -100;
    return slot.Result();
  }

  // Polls until the condition holds (agents answer on their own threads).
  static bool Eventually(const std::function<bool()>& condition) {
    const uint64_t end = platform::kernel::GetTickCount64() + kPatienceMs;
    while (platform::kernel::GetTickCount64() < end) {
      if (condition()) return true;
      platform::kernel::Sleep(2);
    }
    return condition();
  }

  // The behaviour ended: the agent marked it, or the idle scheduler that it
  // reported to has already taken it out of the registry and deleted it.
  bool EndedOrRemoved(CQVAgent* agent, const std::string& name) {
    if (agent->ended.load() == 1) return true;
    return agent->LifeState() == 0 && Registered().count(name) == 0;
  }

  int32_t StepOf(int32_t id) {
    SQVAgentNodeState state;
    return core_->agents.GetNodeState(id, kPatienceMs, &state) == 1 ? state.step : -100;
  }

  // The registered scheduler agents' names, "IDLE" excepted.
  std::set<std::string> Registered() {
    std::set<std::string> names;
    const CQVHold hold(core_->agents.lock, 0, kPatienceMs);
    for (CQVEntity* e = core_->agents.agents.first; e != nullptr; e = e->next) {
      if (std::strcmp(e->name, kQVIdleName) != 0) names.insert(e->name);
    }
    return names;
  }

  // The agent runs its stand-in start: step 1 with error 79.
  void ExpectStarted(CQVAgent* agent) {
    EXPECT_TRUE(Eventually([&] { return StepOf(agent->id) == 1; })) << agent->name;
    EXPECT_EQ(agent->resultValue.load(), kQVErrSetMode) << agent->name;
    EXPECT_EQ(agent->Activation(), 2);
  }

  SQVAppFrontendData record_{};
  std::unique_ptr<SQVCoreState> core_;
  CQVEntityRef<CQVSA_IdleScheduler> idle_;
  CQVEntityRef<CQVDS_InternProcDesc> procDesc_;
};

// One creator per stand-in kind, with the name it gives.
struct QVCreatorCase {
  int32_t typeCode;
  const char* baseName;
  bool numbered;
  std::function<int(CQVSA_IdleScheduler&, CQVEntityRef<CQVAgent>*)> create;
};

std::vector<QVCreatorCase> CreatorCases() {
  using I = CQVSA_IdleScheduler;
  using R = CQVEntityRef<CQVAgent>;
  return {
      {kQVTypePresenter, "SA_PRESENTER", true, [](I& i, R* o) { return i.CreatePresenter(o, 5, 2, kPatienceMs); }},
      {kQVTypeNetPresenter, "SA_NETPRESENTER", true,
       [](I& i, R* o) { return i.CreateNetPresenter(o, 5, 2, 0, kPatienceMs); }},
      {kQVTypeDirectRenderer, "SA_DIRECTRENDERER", true,
       [](I& i, R* o) { return i.CreateDirectRenderer(o, 5, kPatienceMs); }},
      {kQVTypeNetworkController, "SA_NetworkController", false,
       [](I& i, R* o) { return i.CreateNetworkController(o, kPatienceMs); }},
      {kQVType3DModelTreating, "SA_3DMODELTREATING", true,
       [](I& i, R* o) { return i.Create3DModelTreating(o, 5, 2, 0, kPatienceMs); }},
      {kQVTypeScriptHost, "SA_SCRIPTHOST", true,
       [](I& i, R* o) { return i.CreateScriptHost(o, 5, nullptr, 0, kPatienceMs); }},
      {kQVTypeNativeWarpUse, "SA_NATIVEWARPUSE", false,
       [](I& i, R* o) { return i.CreateNativeWarpUse(o, 5, kPatienceMs); }},
      {kQVTypeSingleCalib, "SA_SINGLECALIB", true,
       [](I& i, R* o) { return i.CreateSingleCalib(o, 5, 2, 0, kPatienceMs); }},
      {kQVTypeMultiCalib, "SA_MULTICALIB", true,
       [](I& i, R* o) { return i.CreateMultiCalib(o, 5, 2, nullptr, 0, kPatienceMs); }},
      {kQVType3DModelCalib, "SA_3DMODELCALIB", true,
       [](I& i, R* o) { return i.Create3DModelCalib(o, 5, 2, 0, kPatienceMs); }},
      {kQVTypeRoundCaveCalib, "SA_ROUNDCAVECALIB", true,
       [](I& i, R* o) { return i.CreateRoundCaveCalib(o, 5, 2, 0, kPatienceMs); }},
      {kQVTypeScatterCalib, "SA_SCATTERCALIB", true,
       [](I& i, R* o) { return i.CreateScatterCalib(o, 5, 2, 0, kPatienceMs); }},
      // A network calibration runs only as an inter-process task.
      {kQVTypeNetCalib, "SA_NETCALIB", true, [](I& i, R* o) { return i.CreateNetCalib(o, 5, 2, 3, kPatienceMs); }},
      {kQVTypeCamBasedCalib, "SA_CAMBASEDCALIB", true,
       [](I& i, R* o) { return i.CreateCamBasedCalib(o, 5, 2, 0, kPatienceMs); }},
  };
}

TEST_F(QVSA_IdleSchedulerFactoryTest, EveryStandInIsCreatedStartedAnswersItsTableAndEndsOnStop) {
  for (const QVCreatorCase& c : CreatorCases()) {
    SCOPED_TRACE(c.baseName);
    CQVEntityRef<CQVAgent> made;
    ASSERT_EQ(c.create(*idle_, &made), 1);
    ASSERT_TRUE(made);
    auto* standIn = dynamic_cast<CQVSA_StandIn*>(made.Get());
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(made->typeCode, c.typeCode);
    const std::string expected = c.numbered ? std::string(c.baseName) + "_" + std::to_string(made->id) : c.baseName;
    EXPECT_EQ(std::string(made->name), expected);
    EXPECT_EQ(made->GetOwner(kPatienceMs), idle_.Get());
    EXPECT_EQ(Registered().count(expected), 1u);
    ExpectStarted(made.Get());

    // The generic answers; synchronous requests that read a payload refuse
    // a missing one.
    int32_t word = 0;
    struct Ask {
      uint32_t code;
      void* payload;
      int expected;
    };
    const Ask asks[] = {
        {kQVAgentReqPublishState, nullptr, 1},
        {kQVAgentReqChangedSync, nullptr, 1},
        {kQVAgentReqRequestOutcome, &word, 1},
        {kQVAgentReqRequestOutcome, nullptr, -1},
        {kQVAgentReqFillCtrlData, &word, 0},
        {kQVAgentReqFillCtrlData, nullptr, -1},
        {kQVAgentReqCommand, nullptr, -1},
        // 30: no linked device to hand over.
        {kQVAgentReqHandOver, nullptr, -1},
    };
    for (const Ask& a : asks) {
      EXPECT_EQ(Send(made.Get(), a.code, a.payload), a.expected) << a.code;
    }
    // The asynchronous ones are taken without ending the behaviour.
    for (uint32_t code : {52u, 53u, 75u, 81u, 86u, 87u, 93u, 94u, 98u, 100u, 101u, 51u}) {
      ASSERT_EQ(made->PostRequest(code, kPatienceMs, nullptr, nullptr), 1);
    }
    ASSERT_TRUE(Eventually([&] { return standIn->CountReceived(51) == 1; }));
    EXPECT_EQ(made->ended.load(), 0);
    EXPECT_EQ(standIn->CountReceived(kQVAgentReqActivate), 1);
    EXPECT_EQ(standIn->CountReceived(kQVAgentReqStart), 1);
    // A release needs the agent it is about.
    EXPECT_EQ(Send(made.Get(), kQVAgentReqRelease, nullptr, nullptr), -1);
    EXPECT_EQ(Send(made.Get(), kQVAgentReqRelease, nullptr, idle_.Get()), 1);
    // A stop is answered and ends the behaviour normally.
    EXPECT_EQ(Send(made.Get(), kQVAgentReqStopSync), 1);
    const std::string name = made->name;
    EXPECT_TRUE(Eventually([&] { return EndedOrRemoved(made.Get(), name); }));
  }
}

TEST_F(QVSA_IdleSchedulerFactoryTest, TheStartIsReportedAsStepOneWithError79AndCancelEndsNormally) {
  auto sink = std::make_shared<platform::messages::RecordingSink>();
  const platform::messages::WindowId window = platform::messages::RegisterSink(sink);
  core_->agents.SetWindow(window);
  CQVEntityRef<CQVAgent> made;
  ASSERT_EQ(idle_->CreateDirectRenderer(&made, 0, kPatienceMs), 1);
  ExpectStarted(made.Get());
  const int32_t id = made->id;
  EXPECT_TRUE(sink->WaitFor(
      [&](const platform::messages::Msg& m) {
        return m.message == kQVMsgAgentRegistry && m.wParam == kQVAgentReqAgentChanged && m.lParam == id;
      },
      kPatienceMs));
  int32_t step = -1, errorValue = -1;
  {
    const CQVHold hold(core_->agents.lock, 0, kPatienceMs);
    for (const SQVAgentNode* n = core_->agents.nodes.first; n != nullptr; n = n->next) {
      if (n->id == id) {
        step = n->step;
        errorValue = n->errorValue;
      }
    }
  }
  EXPECT_EQ(step, 1);
  EXPECT_EQ(errorValue, kQVErrSetMode);
  const std::string name = made->name;
  EXPECT_EQ(Send(made.Get(), kQVAgentReqCancelSync), 1);
  EXPECT_TRUE(Eventually([&] { return EndedOrRemoved(made.Get(), name); }));
  core_->agents.SetWindow(platform::messages::kNoWindow);
  platform::messages::UnregisterSink(window);
}

TEST_F(QVSA_IdleSchedulerFactoryTest, TwoPresentersGetDifferentNumbersAndPlainNamesStayPlain) {
  CQVEntityRef<CQVAgent> a, b, controller, warp;
  ASSERT_EQ(idle_->CreatePresenter(&a, 0, 2, kPatienceMs), 1);
  ASSERT_EQ(idle_->CreatePresenter(&b, 0, 2, kPatienceMs), 1);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(std::string(a->name), "SA_PRESENTER_" + std::to_string(a->id));
  EXPECT_EQ(std::string(b->name), "SA_PRESENTER_" + std::to_string(b->id));
  ASSERT_EQ(idle_->CreateNetworkController(&controller, kPatienceMs), 1);
  ASSERT_EQ(idle_->CreateNativeWarpUse(&warp, 0, kPatienceMs), 1);
  EXPECT_STREQ(controller->name, "SA_NetworkController");
  EXPECT_STREQ(warp->name, "SA_NATIVEWARPUSE");
}

TEST_F(QVSA_IdleSchedulerFactoryTest, ParametersCarryTheRequestAndTheFrontEndOption) {
  CQVEntityRef<CQVAgent> presenter, script, multi, net;
  ASSERT_EQ(idle_->CreatePresenter(&presenter, 9, 1, kPatienceMs), 1);
  const auto& pp = static_cast<CQVSA_Presenter*>(presenter.Get())->createParam;
  EXPECT_EQ(pp.createArg, 9);
  EXPECT_EQ(pp.runMode, 1);
  EXPECT_EQ(pp.frontendOption, 6);
  ASSERT_EQ(idle_->CreateScriptHost(&script, 0x1C5, "", 3, kPatienceMs), 1);
  const auto& sp = static_cast<CQVSA_ScriptHost*>(script.Get())->createParam;
  EXPECT_EQ(sp.fStatus, 0x05u);
  EXPECT_EQ(sp.value, 3);
  EXPECT_EQ(sp.scriptFile[0], '\0');
  // The option block: 15 words, bit 0 of word 0 asks for the display list
  // of word 13's length from word 14 on.
  uint8_t block[kQVMultiCalibOptionBlockBytes] = {};
  const uint32_t word0 = 0x3;
  const int32_t count = 2;
  const int32_t list[2] = {7, 11};
  std::memcpy(block, &word0, 4);
  std::memcpy(block + kQVMultiCalibListCountByte, &count, 4);
  std::memcpy(block + kQVMultiCalibListFirstByte, list, sizeof list);
  ASSERT_EQ(idle_->CreateMultiCalib(&multi, 4, 2, block, 0, kPatienceMs), 1);
  const auto& mp = static_cast<CQVSA_MultiCalib*>(multi.Get())->createParam;
  EXPECT_EQ(mp.calibOptions.word[0], 0x2u);
  ASSERT_EQ(mp.displayList.count, 2u);
  EXPECT_EQ(mp.displayList[0], 7);
  EXPECT_EQ(mp.displayList[1], 11);
  EXPECT_EQ(mp.fStatus, 4u);
  EXPECT_EQ(mp.tVariant, 2);
  EXPECT_EQ(mp.valB, 6);
  EXPECT_EQ(mp.tMode, 0);
  // A network calibration that is not an inter-process task is refused by
  // the agent; nothing stays registered.
  const auto before = Registered();
  EXPECT_EQ(idle_->CreateNetCalib(&net, 0, 2, 0, kPatienceMs), -1);
  EXPECT_FALSE(net);
  EXPECT_EQ(Registered(), before);
}

TEST_F(QVSA_IdleSchedulerFactoryTest, FailedCreationsLeaveNothingBehind) {
  CQVEntityRef<CQVAgent> first, second, multi, script;
  ASSERT_EQ(idle_->CreateNetworkController(&first, kPatienceMs), 1);
  const auto before = Registered();
  // The name is taken: the second is refused by the registry and deleted.
  EXPECT_EQ(idle_->CreateNetworkController(&second, kPatienceMs), -1);
  EXPECT_FALSE(second);
  // A display list longer than the block holds.
  uint8_t block[kQVMultiCalibOptionBlockBytes] = {};
  const uint32_t word0 = 1;
  const int32_t count = 99;
  std::memcpy(block, &word0, 4);
  std::memcpy(block + kQVMultiCalibListCountByte, &count, 4);
  EXPECT_EQ(idle_->CreateMultiCalib(&multi, 0, 2, block, 0, kPatienceMs), -1);
  EXPECT_FALSE(multi);
  // A script file that does not exist.
  EXPECT_EQ(idle_->CreateScriptHost(&script, 0, (Root() / "none.qvscript").c_str(), 0, kPatienceMs), -1);
  EXPECT_FALSE(script);
  EXPECT_EQ(Registered(), before);
}

TEST_F(QVSA_IdleSchedulerFactoryTest, TheExportAgentIsActivatedButNotStartedAndAnswersAsConfigured) {
  CQVEntityRef<CQVAgent> plain, numbered;
  ASSERT_EQ(idle_->CreateCalibCommerce(&plain, 0, kPatienceMs), 1);
  ASSERT_EQ(idle_->CreateCalibCommerce(&numbered, 1, kPatienceMs), 1);
  EXPECT_STREQ(plain->name, "SA_CalibCommerce");
  EXPECT_EQ(std::string(numbered->name), "SA_CalibCommerce_" + std::to_string(numbered->id));
  auto* agent = static_cast<CQVSA_CalibCommerce*>(plain.Get());
  ASSERT_TRUE(Eventually([&] { return agent->Activation() == 2; }));
  EXPECT_EQ(agent->CountReceived(kQVAgentReqActivate), 1);
  EXPECT_EQ(agent->CountReceived(kQVAgentReqStart), 0);
  EXPECT_EQ(StepOf(agent->id), 0);
  // Its data set is named like it and hands out its control data.
  CQVEntityRef<CQVDataSet> ds;
  int32_t error = -1;
  ASSERT_EQ(core_->FindDataSetByName(&ds, "SA_CalibCommerce", &error, kPatienceMs), 1) << error;
  EXPECT_EQ(ds.Get(), agent->OwnDataSet());
  ASSERT_EQ(ds->Lock(idle_.Get(), 1, kPatienceMs), 1);
  SQVUMA_GUICtrlData* control = nullptr;
  EXPECT_EQ(ds->Read(kQVReqCtrlBRef, &control, idle_.Get()), 1);
  ds->Unlock(idle_.Get(), nullptr, 0, 0, 0);
  EXPECT_EQ(control, &static_cast<CQVDS_CalibCommerce*>(ds.Get())->ctrl);
  // Publication and a start answer the configured result.
  EXPECT_EQ(Send(agent, kQVAgentReqPublishState), 1);
  agent->configuredResult = 0;
  EXPECT_EQ(Send(agent, kQVAgentReqPublishState), 0);
  EXPECT_EQ(Send(agent, kQVAgentReqStartSync), 0);
  EXPECT_EQ(StepOf(agent->id), 1);
  EXPECT_EQ(agent->ended.load(), 0);
}

TEST_F(QVSA_IdleSchedulerFactoryTest, PresenterTakesAndPublishesItsStartParameters) {
  CQVEntityRef<CQVAgent> made;
  ASSERT_EQ(idle_->CreatePresenter(&made, 0, 2, kPatienceMs), 1);
  ExpectStarted(made.Get());
  auto* presenter = static_cast<CQVSA_Presenter*>(made.Get());
  // Pending parameters for it (and for another presenter).
  SQVPresentStartParamList pending;
  for (int32_t owner : {presenter->id, presenter->id + 1000}) {
    auto* p = new SQVPresentStartParam;
    p->uidPipe = owner;
    p->iDirectSrc = owner == presenter->id ? 42 : 7;
    pending.list.PushBack(p);
  }
  ASSERT_EQ(procDesc_->Lock(idle_.Get(), 1, kPatienceMs), 1);
  ASSERT_EQ(procDesc_->Write(kQVReqPendingStartParams, &pending, idle_.Get()), 1);
  procDesc_->Unlock(idle_.Get(), nullptr, 0, 0, 0);
  pending.DeleteList();

  ASSERT_EQ(made->PostRequest(kQVAgentReqTakeStartParams, kPatienceMs, nullptr, nullptr), 1);
  // Its own data set shows what it took (read 23).
  CQVDataSet* own = presenter->OwnDataSet();
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(own->name, made->name);
  EXPECT_TRUE(Eventually([&] {
    SQVPresentStartParam shown;
    if (own->Lock(idle_.Get(), 0, kPatienceMs) != 1) return false;
    own->Read(kQVReqPresentRecord, &shown, idle_.Get());
    own->Unlock(idle_.Get(), nullptr, 0, 0, 0);
    return shown.iDirectSrc == 42;
  }));
  // Only its own record left the pending list.
  EXPECT_EQ(procDesc_->pending.list.count, 1u);

  // 33 stores the current record (147), read back by the owner.
  ASSERT_EQ(Send(made.Get(), kQVAgentReqPublishState), 1);
  SQVPresentStartParam current;
  current.uidPipe = presenter->id;
  ASSERT_EQ(procDesc_->Lock(idle_.Get(), 0, kPatienceMs), 1);
  EXPECT_EQ(procDesc_->Read(kQVReqCurrentStartParam, &current, idle_.Get()), 1);
  procDesc_->Unlock(idle_.Get(), nullptr, 0, 0, 0);
  EXPECT_EQ(current.iDirectSrc, 42);
}

TEST_F(QVSA_IdleSchedulerFactoryTest, NetworkControllerHasNoRemoteCoreToTalkTo) {
  CQVEntityRef<CQVAgent> made;
  ASSERT_EQ(idle_->CreateNetworkController(&made, kPatienceMs), 1);
  ExpectStarted(made.Get());
  struct Case {
    int32_t kind;
    int expected;
    int32_t headerError;
  };
  for (const Case& c : {Case{kQVRemoteExchangeKind, -1, kQVErrObjectNotFound}, Case{24, 0, kQVErrSetMode}}) {
    SQVUMA_GUICtrlData record{};
    uint8_t header[kQVRemoteExchangeHeaderBytes] = {};
    std::memcpy(header, &c.kind, 4);
    ASSERT_EQ(record.CreateInitBuffer(28, header, sizeof header), 1);
    EXPECT_EQ(Send(made.Get(), kQVAgentReqRemoteCtrlData, &record), c.expected);
    int32_t error = 0;
    std::memcpy(&error, record.initBuffer + kQVRemoteExchangeErrorOffset, 4);
    EXPECT_EQ(error, c.headerError);
    QVDestroy(&record);
  }
  EXPECT_EQ(Send(made.Get(), kQVAgentReqRemoteCtrlData, nullptr), -1);
  EXPECT_EQ(made->ended.load(), 0);
}

TEST_F(QVSA_IdleSchedulerFactoryTest, AbstractDisplayIsCheckedReadsItsSourceAndIsActivated) {
  auto source = MakeDataSet(QVNewEntity<CQVDS_InternProcDesc>(), "ABSDISPLAY_SOURCE");
  SQVUMA_BehaviourRequest request;
  request.tKind = 2;
  request.tBehaviour = 21;
  request.idSourceDataSet = source->id;
  request.tDisplayRunMode = 2;
  request.nDisplayParam = 7;
  request.tOrigin = 0;
  request.idRequester = 3;
  SQVDisplayOptions description;
  description.iDisplay = 1;
  std::memcpy(request.strFileName, &description, sizeof description);

  CQVEntityRef<CQVAgent> made;
  // Not an abstract display: 0.
  for (auto spoil : std::vector<std::function<void(SQVUMA_BehaviourRequest&)>>{
           [](SQVUMA_BehaviourRequest& r) { r.tKind = 3; },
           [](SQVUMA_BehaviourRequest& r) { r.idSourceDataSet = -1; },
           [](SQVUMA_BehaviourRequest& r) { r.strFileName[12] = static_cast<char>(0xFF); r.strFileName[15] = static_cast<char>(0xFF); },
           [](SQVUMA_BehaviourRequest& r) { r.strFileName[0] = 40; }}) {
    SQVUMA_BehaviourRequest bad = request;
    spoil(bad);
    EXPECT_EQ(idle_->CreateAbstractDisplay(&made, &bad, kPatienceMs), 0);
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(idle_->CreateAbstractDisplay(&made, nullptr, kPatienceMs), 0);
  // Run mode 1 is refused; the source is released unlocked and unchanged.
  SQVUMA_BehaviourRequest modeOne = request;
  modeOne.tDisplayRunMode = 1;
  const auto before = Registered();
  EXPECT_EQ(idle_->CreateAbstractDisplay(&made, &modeOne, kPatienceMs), -1);
  EXPECT_FALSE(made);
  EXPECT_EQ(Registered(), before);
  EXPECT_EQ(source->Lock(idle_.Get(), 1, 0), 1);
  EXPECT_EQ(source->fChanged, 0u);
  source->Unlock(idle_.Get(), nullptr, 0, 0, 0);
  // A missing source: -1.
  SQVUMA_BehaviourRequest missing = request;
  missing.idSourceDataSet = source->id + 5000;
  EXPECT_EQ(idle_->CreateAbstractDisplay(&made, &missing, kPatienceMs), -1);

  ASSERT_EQ(idle_->CreateAbstractDisplay(&made, &request, kPatienceMs), 1);
  ASSERT_TRUE(made);
  EXPECT_EQ(std::string(made->name), "SA_ABSTRACTDISPLAY_" + std::to_string(made->id));
  EXPECT_EQ(made->Activation(), 2);
  const auto& p = static_cast<CQVSA_StandInT<CQVSAP_AbstractDisplay>*>(made.Get())->createParam;
  EXPECT_EQ(p.idSourceDataSet, source->id);
  EXPECT_EQ(p.runMode, 2);
  EXPECT_EQ(p.displayParam, 7);
  EXPECT_EQ(p.display.iDisplay, 1);
  // The data source: a core request with requester 3.
  EXPECT_EQ(p.value1, 1);
  EXPECT_EQ(p.value2, 0);
  EXPECT_EQ(p.value3, 3);
}

TEST_F(QVSA_IdleSchedulerFactoryTest, AnyCalibrationRunningFollowsTheRegistry) {
  EXPECT_EQ(idle_->AnyCalibrationRunning(), 0);
  CQVEntityRef<CQVAgent> presenter, camBased;
  ASSERT_EQ(idle_->CreatePresenter(&presenter, 0, 2, kPatienceMs), 1);
  EXPECT_EQ(idle_->AnyCalibrationRunning(), 0);
  ASSERT_EQ(idle_->CreateCamBasedCalib(&camBased, 0, 2, 0, kPatienceMs), 1);
  EXPECT_EQ(idle_->AnyCalibrationRunning(), 1);
  int32_t error = 0;
  ASSERT_EQ(core_->agents.Unregister(camBased.Get(), &error, kPatienceMs), 1);
  EXPECT_EQ(idle_->AnyCalibrationRunning(), 0);
  core_->agents.ready = 0;
  EXPECT_EQ(idle_->AnyCalibrationRunning(), -1);
  core_->agents.ready = 1;
}

TEST_F(QVSA_IdleSchedulerFactoryTest, StandardRunTimeDisplayIsMadeOnceOnTheFirstRealDisplay) {
  // Without a display in the resource data set there is none to choose.
  EXPECT_EQ(idle_->CreateStdRuntimeDisplay(), 0);
  EXPECT_TRUE(QVHasInputAgentClass(kQVTypeDxDisplay));
  auto resources = Existing<CQVDS_LimitedResources>(kQVResourceDataSetName);
  ASSERT_TRUE(resources);
  SQVDisplayResourceList displays;
  for (int32_t kind : {3, 1}) {
    auto* d = new SQVDisplayResource;
    const std::u16string name = kind == 3 ? u"logical" : u"real";
    std::memcpy(d->desc.strDisplayName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    d->desc.tDeviceClass = kind;
    displays.PushBack(d);
  }
  ASSERT_EQ(resources->Lock(idle_.Get(), 1, kPatienceMs), 1);
  ASSERT_EQ(resources->Write(kQVReqDisplayResources, &displays, idle_.Get()), 1);
  resources->Unlock(idle_.Get(), nullptr, 0, 0, 0);

  EXPECT_EQ(idle_->CreateStdRuntimeDisplay(), 1);
  CQVEntityRef<CQVEntity> display;
  int32_t error = -1;
  ASSERT_EQ(core_->entities.FindByName(&display, "STD_RTT_DISPLAY", &error, kPatienceMs), 1);
  auto* dx = dynamic_cast<CQVIA_DxDisplay*>(display.Get());
  ASSERT_NE(dx, nullptr);
  EXPECT_EQ(dx->Activation(), 2);
  // A second call finds it.
  EXPECT_EQ(idle_->CreateStdRuntimeDisplay(), 1);
  int listed = 0;
  {
    const CQVHold hold(core_->entities.lock, 0, kPatienceMs);
    for (CQVEntity* e = core_->entities.list.first; e != nullptr; e = e->next)
      listed += std::strcmp(e->name, "STD_RTT_DISPLAY") == 0 ? 1 : 0;
  }
  EXPECT_EQ(listed, 1);
  // It takes the display requests and refuses what it does not know.
  for (uint32_t code : {84u, 85u, 99u}) ASSERT_EQ(dx->PostRequest(code, kPatienceMs, nullptr, nullptr), 1);
  EXPECT_TRUE(Eventually([&] { return dx->ReceivedRequests().size() == 3; }));
}

TEST_F(QVSA_IdleSchedulerFactoryTest, AStandInCompletesItsGUIChannelWithAnEmptyPart) {
  CQVEntityRef<CQVAgent> made;
  ASSERT_EQ(idle_->CreateScatterCalib(&made, 0, 2, 0, kPatienceMs), 1);
  ExpectStarted(made.Get());
  // No channel for it: the request is taken all the same.
  ASSERT_EQ(made->PostRequest(101, kPatienceMs, nullptr, nullptr), 1);
  auto* standIn = static_cast<CQVSA_StandIn*>(made.Get());
  ASSERT_TRUE(Eventually([&] { return standIn->CountReceived(101) == 1; }));
  EXPECT_EQ(core_->environment.gui.GUIChannelComplete(made->id), -1);
  // A channel waiting for its display content completes.
  ASSERT_EQ(core_->environment.gui.AddGUIChannel(made->id, 0, 0, platform::messages::kNoWindow, kPatienceMs), 1);
  EXPECT_EQ(core_->environment.gui.GUIChannelComplete(made->id), 0);
  ASSERT_EQ(made->PostRequest(101, kPatienceMs, nullptr, nullptr), 1);
  EXPECT_TRUE(Eventually([&] { return core_->environment.gui.GUIChannelComplete(made->id) == 1; }));
  EXPECT_EQ(made->ended.load(), 0);
}

TEST(QVAgentCreateParamDestroy, FreesWhatTheParameterOwnsAndCanBeRepeated) {
  CQVSAP_MultiCalib p;
  p.SetName("SA_MULTICALIB_4");
  p.id = 4;
  p.tMode = 3;
  ASSERT_EQ(p.displayList.SetCount(3), 1);
  p.Destroy();
  EXPECT_EQ(p.displayList.buffer, nullptr);
  EXPECT_EQ(p.displayList.count, 0u);
  EXPECT_EQ(p.tMode, 0);
  EXPECT_EQ(p.id, -1);
  EXPECT_EQ(p.name[0], '\0');
  EXPECT_EQ(p.typeCode, kQVParamMultiCalib);
  p.Destroy();
  EXPECT_EQ(p.displayList.buffer, nullptr);
}

TEST(QVDx9BgColor, StoresTheColourAndItsPackedForm) {
  struct Case {
    float r, g, b, a;
    uint32_t packed;
    float storedRed;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0x000000u, 0.0f},
      {1, 0.5f, 0, 1, 0xFF8000u, 1.0f},
      {2, -1, 0.25f, 0.5f, 0xFF0040u, 1.0f},
  };
  for (const Case& c : cases) {
    SQVDx9DisplayParam p;
    InitDx9DisplayParam(p);
    SetDx9BgColor(p, c.r, c.g, c.b, c.a);
    EXPECT_EQ(p.bgColorPacked, c.packed);
    EXPECT_FLOAT_EQ(p.bgColor[0], c.storedRed);
    EXPECT_GE(p.bgColor[1], 0.0f);
  }
}

}  // namespace
