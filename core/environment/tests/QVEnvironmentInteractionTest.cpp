// The front end's requests through the environment: control data and
// notifications into GUI data sets that other threads may hold, behaviour
// requests handed to a scheduler through "APP" (with and without waiting,
// with the message pump), the GUI manipulation queue with its window message,
// and the shutdown request behind its setting.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/environment/QVCoreState.h"
#include "core/environment/QVSettingsFile.h"
#include "core/environment/QVSettingsRecords.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "core/records/datasets/QVDS_AppFrontend.h"
#include "core/records/datasets/QVDS_GUIData.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/QVUMA_BehaviourRequest.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/params/QVDSPParams.h"
#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/sync/QVReplySlot.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"
#include "core/scripts/QVGUIManipulationRequest.h"
#include "platform/kernel/SystemShutdown.h"
#include "platform/messages/Messages.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
namespace pk = platform::kernel;
namespace pm = platform::messages;

// Generous bound for waits on other threads (the tests also run under TSan).
constexpr uint32_t kPatienceMs = 30'000;
// A time-out that runs out while another thread holds what the call needs.
constexpr uint32_t kShortMs = 100;

constexpr uint32_t kRecordType = kQVGUICtrlSevenInts;

// A control record the test owns.
struct OwnedRecord {
  SQVUMA_GUICtrlData d{};
  explicit OwnedRecord(uint32_t type, uint8_t fill) {
    std::vector<uint8_t> bytes(QVGetCtrlInitSize(type), fill);
    EXPECT_EQ(d.CreateInitBuffer(type, bytes.data(), bytes.size()), 1);
  }
  ~OwnedRecord() { QVDestroy(&d); }
  OwnedRecord(const OwnedRecord&) = delete;
  OwnedRecord& operator=(const OwnedRecord&) = delete;
};

// Holds a data set's lock on a thread of its own until destroyed.
class HeldOnAnotherThread {
 public:
  HeldOnAnotherThread(CQVDataSet* ds, CQVAgent* holder, bool exclusive) {
    std::future<int> heldResult = held_.get_future();
    std::shared_future<void> release = release_.get_future().share();
    thread_ = std::thread([this, ds, holder, exclusive, release] {
      const int r = ds->Lock(holder, exclusive ? 1 : 0, kPatienceMs);
      held_.set_value(r);
      release.wait();
      if (r == 1) ds->Unlock(holder, nullptr, 0, 0, 0);
    });
    EXPECT_EQ(heldResult.get(), 1);
  }
  ~HeldOnAnotherThread() {
    release_.set_value();
    thread_.join();
  }
  HeldOnAnotherThread(const HeldOnAnotherThread&) = delete;
  HeldOnAnotherThread& operator=(const HeldOnAnotherThread&) = delete;

 private:
  std::promise<int> held_;
  std::promise<void> release_;
  std::thread thread_;
};

class InteractionTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    QVResetCoreAbort();
    SQVCoreStateSetup setup;
    setup.environment.moduleFolder = Root() / "module";
    fs::create_directories(setup.environment.moduleFolder);
    core_ = std::make_unique<SQVCoreState>(setup);
    ASSERT_TRUE(Env().IsReady());
    int32_t e = 0;
    ASSERT_EQ(Env().identity.SetCoreState(core_.get(), &e, kPatienceMs), 1);
    owner_ = MakeAgent("Wizard");
    idle_ = MakeAgent("IDLE");
    watcher_ = MakeAgent("Watcher");
  }

  void TearDown() override {
    int32_t e = 0;
    for (auto& agent : {watcher_, owner_, idle_}) {
      if (agent) agent->subscriptions.DisarmAll(&e);
    }
    for (auto& ds : dataSets_) ds->Destroy();
    dataSets_.clear();
    for (auto& agent : {watcher_, owner_, idle_}) {
      if (agent) agent->Destroy();
    }
    watcher_.Reset();
    owner_.Reset();
    idle_.Reset();
    core_.reset();
    QVResetCoreAbort();
    TempFolderTest::TearDown();
  }

  SQVEnvironment& Env() { return core_->environment; }

  // An open agent without a thread: what is posted to it stays queued.
  CQVEntityRef<QVTestActiveAgent> MakeAgent(const char* name) {
    auto agent = QVNewEntity<QVTestActiveAgent>(30);
    CQVAgentCreateParam p;
    p.core = core_.get();
    EXPECT_EQ(Env().identity.NextInstanceNumber(&p.id, kPatienceMs), 1);
    p.SetName(name);
    EXPECT_EQ(agent->Create(&p), 1) << p.error;
    int32_t e = 0;
    EXPECT_EQ(agent->Open(&e), 1) << e;
    return agent;
  }

  template <class TDataSet>
  void OpenAndRegister(TDataSet* ds) {
    int32_t e = 0;
    ASSERT_EQ(ds->Open(&e), 1) << e;
    ASSERT_EQ(core_->dataSets.Register(ds, &e, kPatienceMs), 1) << e;
    dataSets_.emplace_back(ds);
  }

  // A GUI data set of the owner with one control record of kRecordType
  // (bytes 0x11), open for front-end input, registered.
  CQVEntityRef<CQVDS_GUIData> MakeGUIData(int32_t ownerOnlyWrite = 0) {
    auto ds = QVNewEntity<CQVDS_GUIData>();
    CQVDSP_GUIData p;
    p.core = core_.get();
    EXPECT_EQ(Env().identity.NextInstanceNumber(&p.id, kPatienceMs), 1);
    p.SetName(("Wizard_GUIDATA_" + std::to_string(p.id)).c_str());
    p.pOwner = owner_.Get();
    p.bOwnerOnly = ownerOnlyWrite;
    p.tInteraction = 7;
    EXPECT_EQ(ds->Create(&p), 1) << p.error;
    CQVArrayT<SQVUMA_GUICtrlData> records;
    SQVUMA_GUICtrlData* slot = records.Append();
    *slot = SQVUMA_GUICtrlData{};
    std::vector<uint8_t> bytes(QVGetCtrlInitSize(kRecordType), 0x11);
    EXPECT_EQ(slot->CreateInitBuffer(kRecordType, bytes.data(), bytes.size()), 1);
    EXPECT_EQ(ds->Write(kQVReqCtrlRecords, &records, owner_.Get()), 1);
    for (auto& r : records) QVDestroy(&r);
    OpenAndRegister(ds.Get());
    return ds;
  }

  CQVEntityRef<CQVDS_AppFrontend> MakeApp() {
    auto ds = QVNewEntity<CQVDS_AppFrontend>();
    CQVDSP_AppFrontend p;
    p.core = core_.get();
    EXPECT_EQ(Env().identity.NextInstanceNumber(&p.id, kPatienceMs), 1);
    p.SetName(kQVAppDataSetName);
    p.pOwner = idle_.Get();
    EXPECT_EQ(ds->Create(&p), 1) << p.error;
    OpenAndRegister(ds.Get());
    return ds;
  }

  // Subscribes the watcher to the data set, armed for every change kind.
  CQVIO_Subscribe* Watch(CQVDataSet* ds) {
    SQVSubscribeOptions o;
    o.fChangeMask = 0xF;
    CQVIO_Subscribe* s = nullptr;
    int32_t e = 0;
    EXPECT_EQ(watcher_->subscriptions.Subscribe(ds, &o, 0, &e, &s), 1) << e;
    EXPECT_EQ(s->Open(&e), 1) << e;
    EXPECT_EQ(s->Arm(), 1);
    watched_.push_back(s);
    return s;
  }

  // Requests 55 queued at the watcher since the last call; the hand-over
  // holds they came with go back and the watcher is armed again.
  int TakeNotifications() {
    int n = 0;
    int32_t code = 0;
    void* pointer = nullptr;
    while (watcher_->PopRequest(&code, &pointer, nullptr) == 1) n += code == 55 ? 1 : 0;
    int32_t e = 0;
    watcher_->subscriptions.DisarmAll(&e);
    for (CQVIO_Subscribe* s : watched_) EXPECT_EQ(s->Arm(), 1);
    return n;
  }

  // The scheduler's side of a behaviour request: takes the request out of
  // "APP" (read 115 under the exclusive lock) as the idle scheduler does.
  // An empty request (kind 0) when none came in time.
  SQVUMA_BehaviourRequest TakeFromApp() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    SQVUMA_BehaviourRequest taken;
    while (std::chrono::steady_clock::now() < deadline) {
      CQVEntityRef<CQVDataSet> app;
      int32_t e = 0;
      if (QVLockDataSetByName(core_.get(), &app, kQVAppDataSetName, idle_.Get(), 1, &e, kPatienceMs) == 1) {
        const int r = app->Read(kQVReqFrontendRequest, &taken, idle_.Get());
        app->Unlock(idle_.Get(), nullptr, 0, 0, 0);
        if (r == 1 && taken.tKind != 0) return taken;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return SQVUMA_BehaviourRequest{};
  }

  // A thread that plays the idle scheduler: takes the next request, runs
  // before (on its own thread) and answers the slot with what it returns.
  std::thread Scheduler(std::function<int32_t(const SQVUMA_BehaviourRequest&)> before) {
    return std::thread([this, before] {
      const SQVUMA_BehaviourRequest taken = TakeFromApp();
      if (taken.pCompletion == nullptr) {
        ADD_FAILURE() << "no waiting request reached the scheduler";
        return;
      }
      taken.pCompletion->Answer(before(taken));
    });
  }

  std::unique_ptr<SQVCoreState> core_;
  CQVEntityRef<QVTestActiveAgent> owner_;
  CQVEntityRef<QVTestActiveAgent> idle_;
  CQVEntityRef<QVTestActiveAgent> watcher_;
  std::vector<CQVEntityRef<CQVDataSet>> dataSets_;
  std::vector<CQVIO_Subscribe*> watched_;
};

// ---------------------------------------------------------------------------
// GUI data sets

TEST_F(InteractionTest, ControlDataReachesTheGUIDataSetAndItsSubscribers) {
  auto ds = MakeGUIData();
  Watch(ds.Get());
  OwnedRecord record(kRecordType, 0x5A);
  int32_t e = -1;
  ASSERT_EQ(Env().interaction.SetInteractData(ds->id, 0, &record.d, &e, kPatienceMs, 42), 1);
  EXPECT_EQ(e, 0);
  ASSERT_EQ(ds->ctrlData.count, 1u);
  EXPECT_NE(ds->ctrlData[0].initBuffer, record.d.initBuffer) << "the data set keeps a copy";
  EXPECT_EQ(std::memcmp(ds->ctrlData[0].initBuffer, record.d.initBuffer, record.d.initSize), 0);
  EXPECT_EQ(ds->iNotifyValue, 42);
  EXPECT_EQ(ds->fChangedByOthers & CQVDS_GUIData::RecordBit(0), CQVDS_GUIData::RecordBit(0));
  EXPECT_EQ(ds->exclusiveHolder.load(), nullptr) << "released";
  EXPECT_EQ(TakeNotifications(), 1);

  // A record the data set refuses (no entry 3): 74, nobody told.
  e = -1;
  EXPECT_EQ(Env().interaction.SetInteractData(ds->id, 3, &record.d, &e, kPatienceMs, 1), -1);
  EXPECT_EQ(e, 74);
  EXPECT_EQ(TakeNotifications(), 0);
}

TEST_F(InteractionTest, RefusedArgumentsAreRefusedBeforeAnyLock) {
  auto ds = MakeGUIData();
  OwnedRecord record(kRecordType, 0x22);
  // Everything a call could wait for is held elsewhere: a call that took a
  // lock first would run out of time instead of refusing at once.
  HeldOnAnotherThread heldDataSet(ds.Get(), owner_.Get(), true);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<int> envHeld;
  std::thread envHolder([this, &envHeld, released] {
    const int r = Env().Lock().Lock(1, kPatienceMs);
    envHeld.set_value(r);
    released.wait();
    if (r == 1) Env().Lock().Unlock();
  });
  ASSERT_EQ(envHeld.get_future().get(), 1);

  const int32_t id = ds->id;
  int32_t type = -7;
  struct Case {
    const char* name;
    std::function<int(int32_t*)> call;
  };
  const std::vector<Case> cases = {
      {"notify type 6",
       [&](int32_t* e) { return Env().interaction.SetInteractNotify(id, 6, e, kPatienceMs, 0); }},
      {"notify type -1",
       [&](int32_t* e) { return Env().interaction.SetInteractNotify(id, -1, e, kPatienceMs, 0); }},
      {"notify to a negative id",
       [&](int32_t* e) { return Env().interaction.SetInteractNotify(-1, 2, e, kPatienceMs, 0); }},
      {"read from a negative id",
       [&](int32_t* e) { return Env().interaction.GetInteractNotify(&type, -1, e, kPatienceMs); }},
      {"read without a target",
       [&](int32_t* e) { return Env().interaction.GetInteractNotify(nullptr, id, e, kPatienceMs); }},
      {"data to a negative id",
       [&](int32_t* e) { return Env().interaction.SetInteractData(-1, 0, &record.d, e, kPatienceMs, 0); }},
      {"data to a negative index",
       [&](int32_t* e) { return Env().interaction.SetInteractData(id, -1, &record.d, e, kPatienceMs, 0); }},
      {"no data",
       [&](int32_t* e) { return Env().interaction.SetInteractData(id, 0, nullptr, e, kPatienceMs, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t e = -1;
    EXPECT_EQ(c.call(&e), 0);
    EXPECT_EQ(e, 13);
  }
  EXPECT_EQ(type, -7);
  EXPECT_EQ(ds->tNotify, kQVGUINotifyOpen);
  release.set_value();
  envHolder.join();
}

TEST_F(InteractionTest, DataSetHeldBeyondTheTimeOutGivesOutOfTimeOnlyForControlData) {
  auto ds = MakeGUIData();
  OwnedRecord record(kRecordType, 0x33);
  {
    HeldOnAnotherThread held(ds.Get(), owner_.Get(), true);
    int32_t e = -1;
    EXPECT_EQ(Env().interaction.SetInteractData(ds->id, 0, &record.d, &e, kShortMs, 1), -1);
    EXPECT_EQ(e, 114);  // "A waiting request is out of time."
    e = -1;
    EXPECT_EQ(Env().interaction.SetInteractNotify(ds->id, 2, &e, kShortMs, 1), -1);
    EXPECT_EQ(e, 18);  // "No access to required data collection."
    int32_t type = -7;
    e = -1;
    EXPECT_EQ(Env().interaction.GetInteractNotify(&type, ds->id, &e, kShortMs), -1);
    EXPECT_EQ(e, 18);
    EXPECT_EQ(type, -7);
  }
  // A reader does not shut the writers out for good: once the other thread
  // lets go, the same calls get through.
  {
    HeldOnAnotherThread sharedElsewhere(ds.Get(), owner_.Get(), false);
    int32_t type = -7;
    int32_t e = -1;
    EXPECT_EQ(Env().interaction.GetInteractNotify(&type, ds->id, &e, kPatienceMs), 1);
    EXPECT_EQ(type, kQVGUINotifyOpen);
  }
  int32_t e = -1;
  EXPECT_EQ(Env().interaction.SetInteractData(ds->id, 0, &record.d, &e, kPatienceMs, 1), 1);
  EXPECT_EQ(e, 0);
}

TEST_F(InteractionTest, DataSetsWithoutAccessGiveNoAccess) {
  auto ownerOnly = MakeGUIData(/*ownerOnlyWrite=*/1);
  OwnedRecord record(kRecordType, 0x44);
  struct Case {
    const char* name;
    int32_t id;
  };
  const Case cases[] = {{"unknown id", 987654}, {"written by its owner only", ownerOnly->id}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t e = -1;
    EXPECT_EQ(Env().interaction.SetInteractData(c.id, 0, &record.d, &e, kPatienceMs, 1), -1);
    EXPECT_EQ(e, 18);
    e = -1;
    EXPECT_EQ(Env().interaction.SetInteractNotify(c.id, 2, &e, kPatienceMs, 1), -1);
    EXPECT_EQ(e, 18);
  }
  // Reading needs no write right.
  int32_t type = -7;
  int32_t e = -1;
  EXPECT_EQ(Env().interaction.GetInteractNotify(&type, ownerOnly->id, &e, kPatienceMs), 1);
  EXPECT_EQ(type, kQVGUINotifyOpen);
}

TEST_F(InteractionTest, NotificationValueFollowsOnlyAnAcceptedNotification) {
  auto ds = MakeGUIData();
  Watch(ds.Get());
  int32_t e = -1;
  ASSERT_EQ(Env().interaction.SetInteractNotify(ds->id, kQVGUINotifyNext, &e, kPatienceMs, 9), 1);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(ds->tNotify, kQVGUINotifyNext);
  EXPECT_EQ(ds->iNotifyValue, 9);
  EXPECT_EQ(TakeNotifications(), 1);
  int32_t type = -1;
  ASSERT_EQ(Env().interaction.GetInteractNotify(&type, ds->id, &e, kPatienceMs), 1);
  EXPECT_EQ(type, kQVGUINotifyNext);
  TakeNotifications();

  // The interaction has moved on: the data set refuses request 120 from the
  // front end, so the value (173) is not sent either.
  e = -1;
  EXPECT_EQ(Env().interaction.SetInteractNotify(ds->id, 3, &e, kPatienceMs, 77), 0);
  EXPECT_EQ(e, 74);
  EXPECT_EQ(ds->tNotify, kQVGUINotifyNext);
  EXPECT_EQ(ds->iNotifyValue, 9);
  EXPECT_EQ(TakeNotifications(), 0);
}

// ---------------------------------------------------------------------------
// Behaviour requests

TEST_F(InteractionTest, BehaviourKindsOutsideOneToThirtyTwoAreRefusedUnwritten) {
  auto app = MakeApp();
  for (uint32_t kind : {0u, 33u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(kind);
    SQVUMA_BehaviourRequest request;
    request.tKind = kind;
    int32_t e = -1;
    EXPECT_EQ(Env().interaction.SubmitBehaviourRequest(&request, &e, 0, kPatienceMs), 0);
    EXPECT_EQ(e, 13);
    EXPECT_EQ(app->request.tKind, 0u);
    EXPECT_EQ(app->fChanged, 0u);
  }
  int32_t e = -1;
  EXPECT_EQ(Env().interaction.SubmitBehaviourRequest(nullptr, &e, 0, kPatienceMs), 0);
  EXPECT_EQ(e, 13);
}

TEST_F(InteractionTest, RequestWithoutWaitingIsLeftInAppForTheScheduler) {
  auto app = MakeApp();
  Watch(app.Get());
  for (uint32_t kind : {1u, 32u}) {
    SCOPED_TRACE(kind);
    SQVUMA_BehaviourRequest request;
    request.tKind = kind;
    request.nValue = 17;
    request.pCompletion = reinterpret_cast<SQVReplySlot*>(&request);  // whatever the caller left there
    std::strcpy(request.strFileName, "/data/show.xml");
    int32_t e = -1;
    ASSERT_EQ(Env().interaction.SubmitBehaviourRequest(&request, &e, 0, kPatienceMs), 1);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(request.pCompletion, nullptr);
    EXPECT_EQ(TakeNotifications(), 1) << "the scheduler's watcher is told";
    const SQVUMA_BehaviourRequest taken = TakeFromApp();
    EXPECT_EQ(taken.tKind, kind);
    EXPECT_EQ(taken.nValue, 17);
    EXPECT_STREQ(taken.strFileName, "/data/show.xml");
    EXPECT_EQ(taken.pCompletion, nullptr) << "nobody waits for it";
  }
}

TEST_F(InteractionTest, WaitingSubmitterGetsTheSchedulersAnswer) {
  MakeApp();
  struct Case {
    int32_t answer;
    int expected;
    int32_t error;
  };
  const Case cases[] = {{5, 5, 0}, {0, 0, 0}, {-1, -1, 72}, {-40, -1, 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::atomic<bool> sawSlot{false};
    std::thread scheduler = Scheduler([&](const SQVUMA_BehaviourRequest& taken) {
      sawSlot = taken.tKind == 4 && taken.pCompletion != nullptr;
      return c.answer;
    });
    SQVUMA_BehaviourRequest request;
    request.tKind = 4;
    int32_t e = -1;
    EXPECT_EQ(Env().interaction.SubmitBehaviourRequest(&request, &e, 1, kPatienceMs), c.expected);
    EXPECT_EQ(e, c.error);
    scheduler.join();
    EXPECT_TRUE(sawSlot);
    EXPECT_EQ(request.pCompletion, nullptr) << "the slot is gone with the call";
  }
}

TEST_F(InteractionTest, PumpingSubmitterDispatchesItsWindowMessagesWhileItWaits) {
  MakeApp();
  constexpr uint32_t kPing = pm::WM_APP + 7;
  static std::atomic<int> dispatched{0};
  dispatched = 0;
  const pm::WindowId window = pm::CreateMessageWindow(
      [](pm::WindowId, uint32_t message, uint64_t, int64_t, void*) -> int64_t {
        if (message == kPing) dispatched.fetch_add(1);
        return 0;
      },
      nullptr);
  ASSERT_NE(window, pm::kNoWindow);
  // A quit request that arrives during the wait is kept for the thread's own
  // message loop.
  pm::PostQuitMessage(3);

  std::thread scheduler = Scheduler([&](const SQVUMA_BehaviourRequest&) {
    EXPECT_TRUE(pm::PostMessage(window, kPing, 0, 0));
    // Answered only once the submitter has dispatched the message: a
    // submitter that does not pump would get -9.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (dispatched.load() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return dispatched.load() == 1 ? 6 : -9;
  });
  SQVUMA_BehaviourRequest request;
  request.tKind = 9;
  request.bNotify = 1;  // the message-pump flag
  int32_t e = -1;
  EXPECT_EQ(Env().interaction.SubmitBehaviourRequest(&request, &e, 1, kPatienceMs), 6);
  EXPECT_EQ(e, 0);
  scheduler.join();
  EXPECT_EQ(dispatched.load(), 1);
  EXPECT_TRUE(pm::InspectQueue().quit);
  pm::Msg msg;
  EXPECT_EQ(pm::GetMessage(msg), 0);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_TRUE(pm::DestroyWindow(window));
}

TEST_F(InteractionTest, AppOutOfReachGivesNoAccessAndTheRequestKeepsNoSlot) {
  SQVUMA_BehaviourRequest request;
  request.tKind = 2;
  int32_t e = -1;
  // No "APP" at all.
  EXPECT_EQ(Env().interaction.SubmitBehaviourRequest(&request, &e, 1, kShortMs), -1);
  EXPECT_EQ(e, 18);
  EXPECT_EQ(request.pCompletion, nullptr);

  auto app = MakeApp();
  {
    HeldOnAnotherThread held(app.Get(), idle_.Get(), true);
    for (int32_t wait : {0, 1}) {
      SCOPED_TRACE(wait);
      e = -1;
      EXPECT_EQ(Env().interaction.SubmitBehaviourRequest(&request, &e, wait, kShortMs), -1);
      EXPECT_EQ(e, 18);
      EXPECT_EQ(request.pCompletion, nullptr);
    }
  }
  EXPECT_EQ(app->request.tKind, 0u);
}

TEST_F(InteractionTest, AppRefusingTheRequestGivesSettingErrorAndKeepsTheWaitingOne) {
  auto app = MakeApp();
  // A request whose submitter waits is in "APP" and cannot be pushed out.
  SQVReplySlot other(nullptr);
  SQVUMA_BehaviourRequest first;
  first.tKind = 3;
  first.pCompletion = &other;
  ASSERT_EQ(app->Lock(idle_.Get(), 1, kPatienceMs), 1);
  ASSERT_EQ(app->Write(kQVReqFrontendRequest, &first, idle_.Get()), 1);
  ASSERT_EQ(app->Unlock(idle_.Get(), nullptr, 0, 0, 0), 1);

  for (int32_t wait : {0, 1}) {
    SCOPED_TRACE(wait);
    SQVUMA_BehaviourRequest request;
    request.tKind = 8;
    int32_t e = -1;
    EXPECT_EQ(Env().interaction.SubmitBehaviourRequest(&request, &e, wait, kPatienceMs), -1);
    EXPECT_EQ(e, 74);
    EXPECT_EQ(request.pCompletion, nullptr);
  }
  const SQVUMA_BehaviourRequest taken = TakeFromApp();
  EXPECT_EQ(taken.tKind, 3u);
  EXPECT_EQ(taken.pCompletion, &other);
}

TEST_F(InteractionTest, StoppingCoreEndsTheWaitAndLeavesTheSlotWithTheRequest) {
  MakeApp();
  SQVUMA_BehaviourRequest request;
  request.tKind = 5;
  int32_t e = -1;
  std::thread stopper([&] {
    // The request is in "APP" once its watcher could see it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (std::chrono::steady_clock::now() < deadline) {
      CQVEntityRef<CQVDataSet> ds;
      int32_t le = 0;
      if (QVLockDataSetByName(core_.get(), &ds, kQVAppDataSetName, idle_.Get(), 0, &le, kPatienceMs) == 1) {
        const auto* app = static_cast<CQVDS_AppFrontend*>(ds.Get());
        const bool stored = (app->fChanged & CQVDS_AppFrontend::kRequestStored) != 0;
        ds->Unlock(idle_.Get(), nullptr, 0, 0, 0);
        if (stored) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QVSetCoreAbort();
  });
  EXPECT_EQ(Env().interaction.SubmitBehaviourRequest(&request, &e, 1, kPatienceMs), -1);
  EXPECT_EQ(e, 72);
  stopper.join();
  QVResetCoreAbort();
  // The scheduler still finds the request with a slot it may answer; the
  // slot is then the answerer's to free.
  const SQVUMA_BehaviourRequest taken = TakeFromApp();
  ASSERT_NE(taken.pCompletion, nullptr);
  EXPECT_EQ(taken.pCompletion->Answer(1), 1);
  delete taken.pCompletion;
}

// ---------------------------------------------------------------------------
// GUI manipulation requests

class ManipulationQueueTest : public qvenvtest::EnvironmentWithWindowTest {
 protected:
  int Push(int32_t index, int32_t* error = nullptr) {
    SQVGUIManipulationRequest request;
    InitGUIManipulationRequest(&request);
    request.index = index;
    return env_.interaction.PushGUIManipulationRequest(&request, error, kPatienceMs);
  }
  int Rings() {
    int n = 0;
    for (const pm::Msg& m : sink_->Messages()) {
      if (m.message == 1079) {
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam, 0);
        ++n;
      }
    }
    return n;
  }
};

TEST_F(ManipulationQueueTest, WithoutFrontendWindowNothingIsQueued) {
  int32_t e = -1;
  EXPECT_EQ(Push(1, &e), -2);
  EXPECT_EQ(e, 7);  // "Reqired ressource missing."
  EXPECT_EQ(env_.interaction.GUIManipulationRequestCount(), 0);
  EXPECT_EQ(env_.interaction.PopGUIManipulationRequest(kPatienceMs), nullptr);
  e = -1;
  EXPECT_EQ(env_.interaction.PushGUIManipulationRequest(nullptr, &e, kPatienceMs), -2);
  EXPECT_EQ(e, 5);
}

TEST_F(ManipulationQueueTest, OnlyTheFirstRequestOfAnEmptyQueueRingsTheFrontend) {
  int32_t e = -1;
  ASSERT_EQ(env_.identity.SetFrontendWindow(window_, &e, kPatienceMs), 1);
  for (int32_t i = 1; i <= 3; ++i) {
    e = -1;
    ASSERT_EQ(Push(i, &e), 1);
    EXPECT_EQ(e, 0);
  }
  EXPECT_EQ(env_.interaction.GUIManipulationRequestCount(), 3);
  EXPECT_EQ(Rings(), 1);

  // Oldest first; the queue is empty again afterwards.
  for (int32_t i = 1; i <= 3; ++i) {
    SQVGUIManipulationRequest* r = env_.interaction.PopGUIManipulationRequest(kPatienceMs);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->index, i);
    EXPECT_EQ(r->next, nullptr);
    EXPECT_EQ(r->previous, nullptr);
    QVFreeGUIManipulationRequest(r);
  }
  EXPECT_EQ(env_.interaction.PopGUIManipulationRequest(kPatienceMs), nullptr);
  EXPECT_EQ(env_.interaction.GUIManipulationRequestCount(), 0);

  ASSERT_EQ(Push(4), 1);
  ASSERT_EQ(Push(5), 1);
  EXPECT_EQ(Rings(), 2);
  // Requests left in the queue go with the environment (checked under ASan).
}

TEST_F(ManipulationQueueTest, QueuedRequestIsADeepCopyOfTheCountedPlainPart) {
  int32_t e = -1;
  ASSERT_EQ(env_.identity.SetFrontendWindow(window_, &e, kPatienceMs), 1);
  SQVGUIManipulationRequest request;
  InitGUIManipulationRequest(&request);
  std::memset(request.content, 0x7E, sizeof(request.content));
  request.index = 12;
  request.plainSize = 100;  // only the first 100 bytes count
  std::vector<uint8_t> init(QVGetCtrlInitSize(kRecordType), 0x3C);
  ASSERT_EQ(request.ctrlData.CreateInitBuffer(kRecordType, init.data(), init.size()), 1);
  const uint8_t work[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(QVCreateWorkBuffer(&request.ctrlData, sizeof(work), work), 1);
  ASSERT_EQ(env_.interaction.PushGUIManipulationRequest(&request, &e, kPatienceMs), 1);
  // The caller's request is its own again at once.
  ClearGUIManipulationRequest(&request);

  SQVGUIManipulationRequest* copy = env_.interaction.PopGUIManipulationRequest(kPatienceMs);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->plainSize, 100u);
  for (size_t i = 0; i < sizeof(copy->content); ++i) {
    ASSERT_EQ(copy->content[i], i < 100 ? 0x7E : 0) << i;
  }
  EXPECT_EQ(copy->index, -1) << "beyond the counted part";
  EXPECT_EQ(copy->ctrlData.type, kRecordType);
  ASSERT_EQ(copy->ctrlData.initSize, init.size());
  EXPECT_EQ(std::memcmp(copy->ctrlData.initBuffer, init.data(), init.size()), 0);
  ASSERT_EQ(copy->ctrlData.workSize, sizeof(work));
  EXPECT_EQ(std::memcmp(copy->ctrlData.workBuffer, work, sizeof(work)), 0);
  QVFreeGUIManipulationRequest(copy);

  // A size word beyond the plain part is held to it.
  InitGUIManipulationRequest(&request);
  request.index = 8;
  request.plainSize = 5000;
  ASSERT_EQ(env_.interaction.PushGUIManipulationRequest(&request, &e, kPatienceMs), 1);
  copy = env_.interaction.PopGUIManipulationRequest(kPatienceMs);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->plainSize, kQVGUIManipulationPlainSize);
  EXPECT_EQ(copy->index, 8);
  QVFreeGUIManipulationRequest(copy);
}

// ---------------------------------------------------------------------------
// Not set up

TEST(InteractionNotReadyTest, EveryRequestIsRefusedWithNotInitialised) {
  SQVEnvironment env;
  OwnedRecord record(kRecordType, 0);
  SQVUMA_BehaviourRequest behaviour;
  behaviour.tKind = 1;
  SQVGUIManipulationRequest manipulation;
  InitGUIManipulationRequest(&manipulation);
  SQVShutdownRequest shutdown{};
  int32_t type = 0;
  struct Case {
    const char* name;
    int expected;
    std::function<int(int32_t*)> call;
  };
  const std::vector<Case> cases = {
      {"control data", 0,
       [&](int32_t* e) { return env.interaction.SetInteractData(1, 0, &record.d, e, kShortMs, 0); }},
      {"notify read", 0,
       [&](int32_t* e) { return env.interaction.GetInteractNotify(&type, 1, e, kShortMs); }},
      {"notify write", 0,
       [&](int32_t* e) { return env.interaction.SetInteractNotify(1, 2, e, kShortMs, 0); }},
      {"behaviour", 0,
       [&](int32_t* e) { return env.interaction.SubmitBehaviourRequest(&behaviour, e, 1, kShortMs); }},
      {"manipulation", -2,
       [&](int32_t* e) { return env.interaction.PushGUIManipulationRequest(&manipulation, e, kShortMs); }},
      {"shutdown", -2, [&](int32_t* e) { return env.interaction.InitiateShutdown(shutdown, e); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t e = -1;
    EXPECT_EQ(c.call(&e), c.expected);
    EXPECT_EQ(e, 12);
  }
  EXPECT_EQ(env.interaction.PopGUIManipulationRequest(kShortMs), nullptr);
  EXPECT_EQ(env.interaction.GUIManipulationRequestCount(), -1);
}

// ---------------------------------------------------------------------------
// Shutdown

class ShutdownTest : public qvenvtest::EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    record_ = Root() / "shutdown-args";
    program_ = WriteProgram("shutdown-ok", 0);
  }

  // A program that records its path and arguments NUL-separated, then exits
  // with the given code.
  fs::path WriteProgram(const std::string& name, int exitCode) {
    const fs::path program = Root() / name;
    qvenvtest::WriteBytes(program, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + record_.string() +
                                       "'\nexit " + std::to_string(exitCode) + "\n");
    ::chmod(program.c_str(), 0700);
    return program;
  }

  std::vector<std::string> RecordedArguments() const {
    std::vector<std::string> args;
    const std::string bytes = qvenvtest::ReadBytes(record_);
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\0') {
        args.push_back(bytes.substr(start, i - start));
        start = i + 1;
      }
    }
    return args;
  }

  static SQVShutdownRequest Request(uint32_t seconds, int32_t restart, const char* message) {
    SQVShutdownRequest r{};
    r.timeoutSeconds = seconds;
    r.restartAfterShutdown = restart;
    r.closeAppsWithoutAsking = 1;
    r.reasonCode = 0x80020003;
    std::snprintf(r.message, sizeof(r.message), "%s", message);
    return r;
  }

  fs::path record_;
  fs::path program_;
};

TEST_F(ShutdownTest, RefusedUnlessTheSettingsAllowIt) {
  pk::ScopedShutdownProgram program(program_);
  ASSERT_FALSE(env_.interaction.IsSystemShutdownAllowed());
  int32_t e = -1;
  EXPECT_EQ(env_.interaction.InitiateShutdown(Request(0, 0, "bye"), &e), -2);
  EXPECT_EQ(e, 37);
  EXPECT_FALSE(fs::exists(record_)) << "the program must not run";
}

TEST_F(ShutdownTest, AllowedShutdownRunsTheProgramWithFixedArguments) {
  pk::ScopedShutdownProgram program(program_);
  env_.interaction.SetSystemShutdownAllowed(true);
  struct Case {
    uint32_t seconds;
    int32_t restart;
    const char* message;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {0, 0, "Maintenance tonight", {"-h", "--", "now", "Maintenance tonight"}},
      {1, 1, "", {"-r", "--", "+1"}},
      {60, 0, "x", {"-h", "--", "+1", "x"}},
      {61, 1, "-r; rm -rf / $(id) `id`", {"-r", "--", "+2", "-r; rm -rf / $(id) `id`"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    fs::remove(record_);
    int32_t e = -1;
    ASSERT_EQ(env_.interaction.InitiateShutdown(Request(c.seconds, c.restart, c.message), &e), 1);
    EXPECT_EQ(e, 0);
    std::vector<std::string> expected = {program_.string()};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RecordedArguments(), expected);
  }
}

TEST_F(ShutdownTest, ProgramThatFailsOrCannotStartGivesSystemRefused) {
  env_.interaction.SetSystemShutdownAllowed(true);
  const fs::path failing = WriteProgram("shutdown-fails", 3);
  const fs::path missing = Root() / "no-such-program";
  for (const fs::path& path : {failing, missing}) {
    SCOPED_TRACE(path.string());
    pk::ScopedShutdownProgram program(path);
    int32_t e = -1;
    EXPECT_EQ(env_.interaction.InitiateShutdown(Request(0, 0, "bye"), &e), -2);
    EXPECT_EQ(e, 48);
  }
}

TEST_F(ShutdownTest, SettingsFileGrantsThePermissionOnEveryReading) {
  SQVSettingsRecords records;
  SQVSettingsRecords::Init(records);
  const fs::path allowing = Root() / "allowing/Nuvexa.ini";
  qvenvtest::WriteBytes(allowing,
                        "<Qelvar><Nuvexa><Maintenance><Client AllowSystemShutdown=\"1\"/></Maintenance>"
                        "</Nuvexa></Qelvar>");
  ASSERT_EQ(QVLoadSettingsFile(env_, records, allowing), 1);
  EXPECT_TRUE(env_.interaction.IsSystemShutdownAllowed());

  // A file without the key takes the permission back.
  const fs::path silent = Root() / "silent/Nuvexa.ini";
  qvenvtest::WriteBytes(silent, "<Qelvar><Nuvexa/></Qelvar>");
  ASSERT_EQ(QVLoadSettingsFile(env_, records, silent), 1);
  EXPECT_FALSE(env_.interaction.IsSystemShutdownAllowed());
}

}  // namespace
