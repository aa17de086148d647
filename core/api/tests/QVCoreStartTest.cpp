// Start-up and shut-down of a core state: the return codes, the folders, the
// log, the services and "IDLE". Each test builds its own core state on
// folders of its own; the front end's window is a recording sink.

#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "core/agents/QVSA_IdleScheduler.h"
#include "core/environment/QVCoreState.h"
#include "core/environment/QVCrashFilter.h"
#include "core/environment/QVSettingsRecords.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/scheduling/QVAgentRegistry.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/params/QVSAPParams.h"
#include "platform/fs/KnownFolders.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/RecordingSink.h"
#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/Utf.h"

namespace {

namespace fs = std::filesystem;
namespace pm = platform::messages;
using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;
using QVRunTimeEnvironement::SQVAppFrontendData;

constexpr uint32_t kPatienceMs = 30'000;

template <size_t N>
void SetText(char (&field)[N], const std::string& text) {
  ASSERT_LT(text.size(), N);
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
}

std::string SettingsWithLogLevel(int level) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Qelvar>\r\n  <Nuvexa>\r\n"
         "    <DebugOptions><ErrorHandling LogFileLevel=\"" +
         std::to_string(level) + "\"/></DebugOptions>\r\n  </Nuvexa>\r\n</Qelvar>\r\n";
}

// Idle schedulers that refuse their activation or their start, for the
// failure paths of start-up.
class RefusingActivationIdle final : public CQVSA_IdleScheduler {
 public:
  int OnActivate(uint32_t* error, int64_t, int64_t) override {
    if (error != nullptr) *error = kQVErrAgentActivation;
    return -1;
  }
};
class RefusingStartIdle final : public CQVSA_IdleScheduler {
 public:
  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code,
                    void* pointer) override {
    if (code == kQVAgentReqStart) {
      if (error != nullptr) *error = kQVErrCalculation;
      return -1;
    }
    return CQVSA_IdleScheduler::HandleRequest(error, result, cycleFlag, code, pointer);
  }
};
// What the world outside the process looked like at a moment of start-up or
// shut-down, seen by an agent of the core.
struct SWorldSnapshot {
  bool taken = false;
  bool tempFileThere = false;
  bool terminateHandlerInstalled = false;
  std::string log;
  bool controlWindowRunning = false;
  uint32_t poolWorkers = 0;
  bool aborted = false;
  bool idleRegistered = false;
};

SQVCoreState* g_observedCore = nullptr;
std::filesystem::path g_observedTempFile;
std::filesystem::path g_observedLog;
SWorldSnapshot g_atActivation;
SWorldSnapshot g_atIdleEnd;
SWorldSnapshot g_atOtherEnd;

SWorldSnapshot Snapshot() {
  SWorldSnapshot snapshot;
  snapshot.taken = true;
  snapshot.tempFileThere = std::filesystem::exists(g_observedTempFile);
  snapshot.terminateHandlerInstalled = std::get_terminate() == &QVTerminateHandler;
  snapshot.log = platform::testsupport::ReadBytes(g_observedLog);
  snapshot.controlWindowRunning = g_observedCore->messageWindow.IsRunning();
  snapshot.poolWorkers = g_observedCore->workerPool.WorkerCount();
  snapshot.aborted = QVIsCoreAborted();
  CQVEntityRef<CQVAgent> idle;
  snapshot.idleRegistered = g_observedCore->agents.FindIdle(kPatienceMs, &idle) == 1;
  return snapshot;
}

// "IDLE" that looks at the world when it is activated (the last step of
// start-up) and when it is destroyed at shut-down.
class ObservingIdle final : public CQVSA_IdleScheduler {
 public:
  int OnActivate(uint32_t* error, int64_t a, int64_t b) override {
    g_atActivation = Snapshot();
    return CQVSA_IdleScheduler::OnActivate(error, a, b);
  }

 protected:
  int DoDestroy() override {
    g_atIdleEnd = Snapshot();
    return CQVSA_IdleScheduler::DoDestroy();
  }
};
// A behaviour-side agent beside "IDLE" that looks at the world when it ends
// (a plain scheduler agent: a second idle scheduler would make the core's
// data sets a second time).
class ObservingOther final : public CQVSchedulerAgent {
 public:
  ObservingOther() : CQVSchedulerAgent(kQVTypeYieldingScheduler) {}

 protected:
  int DoDestroy() override {
    g_atOtherEnd = Snapshot();
    return CQVSchedulerAgent::DoDestroy();
  }
};
CQVSchedulerAgent* NewObservingIdle() { return new ObservingIdle(); }

CQVSchedulerAgent* NewRefusingActivationIdle() { return new RefusingActivationIdle(); }
CQVSchedulerAgent* NewRefusingStartIdle() { return new RefusingStartIdle(); }
CQVSchedulerAgent* NewNoIdle() { return nullptr; }

class QVCoreStartTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    QVInitLibrary();
    QVResetCoreAbort();
    QVSetLogLevel(0);
    sink_ = std::make_shared<pm::RecordingSink>();
    window_ = pm::RegisterSink(sink_);
    MakeCore(2);
    QVRunTimeEnvironement::QVInitAppFrontendData(record_);
    record_.hModule = 1;
    record_.hFrontendWnd = window_;
    SetText(record_.baseDataPath, Data().string() + "/");
  }

  void TearDown() override {
    if (core_) core_->Shutdown(kPatienceMs);
    core_.reset();
    pm::UnregisterSink(window_);
    QVResetCoreAbort();
    QVSetLogLevel(0);
    QVGetLogFile().SetPath("", kPatienceMs);
    TempFolderTest::TearDown();
  }

  void MakeCore(int32_t cores) {
    if (core_) core_->Shutdown(kPatienceMs);
    core_.reset();
    SQVCoreStateSetup setup;
    setup.environment.moduleFolder = Root() / "module";
    fs::create_directories(setup.environment.moduleFolder);
    setup.processorCores = cores;
    core_ = std::make_unique<SQVCoreState>(setup);
    core_->SetIdleSchedulerFactory(&QVNewIdleScheduler);
  }

  fs::path Data() const { return Root() / "data"; }
  fs::path Log() const { return Data() / "Nuvexa.log"; }
  fs::path LastLog() const { return Data() / "Nuvexa_last.log"; }
  void WriteSettings(const std::string& text) const { WriteBytes(CommonAppData() / "Nuvexa.ini", text); }

  bool IdleRegistered() {
    CQVEntityRef<CQVAgent> idle;
    return core_->agents.FindIdle(kPatienceMs, &idle) == 1;
  }

  // A second scheduler agent "SA_OTHER" (id 900) in the core's registry;
  // null when it could not be made or registered.
  template <typename Agent>
  CQVEntityRef<Agent> RegisterOther() {
    auto other = CQVEntityRef<Agent>::Adopt(new Agent());
    CQVSAP_IdleCreate param;
    param.core = core_.get();
    param.SetName("SA_OTHER");
    param.id = 900;
    int32_t error = 0;
    if (other->Create(&param) != 1 || core_->agents.Register(other.Get(), &error, 0, kPatienceMs) != 1) {
      return {};
    }
    return other;
  }

  std::unique_ptr<SQVCoreState> core_;
  std::shared_ptr<pm::RecordingSink> sink_;
  pm::WindowId window_ = pm::kNoWindow;
  SQVAppFrontendData record_{};
};

TEST_F(QVCoreStartTest, WithoutRecordOrModuleStartGives5AndTouchesNothing) {
  WriteBytes(Log(), "previous run\r\n");
  QVGetLogFile().SetPath("", kPatienceMs);
  QVSetCoreAbort();
  EXPECT_EQ(core_->Start(nullptr), 5);
  record_.hModule = 0;
  EXPECT_EQ(core_->Start(&record_), 5);
  EXPECT_EQ(ReadBytes(Log()), "previous run\r\n");
  EXPECT_FALSE(fs::exists(LastLog()));
  EXPECT_FALSE(fs::exists(Data() / "Calibration"));
  EXPECT_EQ(QVGetLogFile().path[0], '\0');
  EXPECT_TRUE(QVIsCoreAborted()) << "the abort event is reset only by a start that gets going";
  EXPECT_FALSE(IdleRegistered());
  EXPECT_FALSE(core_->messageWindow.IsRunning());
}

TEST_F(QVCoreStartTest, StartBringsUpFoldersLogWindowPoolAndIdleAndShutdownTakesThemDown) {
  record_.logFileLevel = 3;
  QVSetCoreAbort();
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_TRUE(core_->IsStarted());
  EXPECT_FALSE(QVIsCoreAborted());

  for (int32_t i = 0; i < kQVStdSubFolderCount; ++i) {
    const fs::path sub = Data() / QVStdSubFolderName(i);
    SCOPED_TRACE(sub.string());
    struct stat info {};
    ASSERT_EQ(::stat(sub.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & S_IWOTH, 0u);
  }
  SQVEnvFolders folders;
  ASSERT_EQ(core_->environment.GetFolders(&folders, kPatienceMs), 1);
  EXPECT_EQ(folders.baseData, Data().string() + "/");
  EXPECT_EQ(folders.ini, folders.baseData) << "the ini folder defaults to the data folder";
  EXPECT_EQ(folders.iniSet, 1);

  CQVEntityRef<CQVAgent> idle;
  ASSERT_EQ(core_->agents.FindIdle(kPatienceMs, &idle), 1);
  EXPECT_EQ(idle->typeCode, kQVTypeIdleScheduler);
  EXPECT_EQ(idle->Activation(), 2);
  EXPECT_GE(idle->id, 1);
  idle.Reset();
  EXPECT_TRUE(core_->messageWindow.IsRunning());
  EXPECT_TRUE(pm::IsWindow(core_->messageWindow.Window()));
  EXPECT_EQ(core_->environment.WindowClassUseCount(kQVWindowClassAreaWatchdog), 1);
  EXPECT_EQ(core_->workerPool.WorkerCount(), 2u);
  platform::messages::WindowId frontEnd = pm::kNoWindow;
  ASSERT_EQ(core_->environment.GetFrontendWindow(&frontEnd, nullptr, kPatienceMs), 1);
  EXPECT_EQ(frontEnd, window_);

  const std::string log = ReadBytes(Log());
  EXPECT_NE(log.find("INFO: Detected OS version: "), std::string::npos) << log;
  EXPECT_NE(log.find("Data folder \"" + Data().string() + "/\" (set)."), std::string::npos) << log;
  EXPECT_NE(log.find("Network services: none listening."), std::string::npos) << log;
  EXPECT_NE(log.find("INFO: Nuvexa core was started ---"), std::string::npos) << log;

  EXPECT_EQ(core_->Shutdown(kPatienceMs), 1);
  EXPECT_FALSE(core_->IsStarted());
  EXPECT_TRUE(QVIsCoreAborted());
  EXPECT_FALSE(IdleRegistered());
  EXPECT_FALSE(core_->messageWindow.IsRunning());
  EXPECT_EQ(core_->environment.WindowClassUseCount(kQVWindowClassAreaWatchdog), -1);
  EXPECT_EQ(core_->workerPool.WorkerCount(), 0u);
  EXPECT_NE(ReadBytes(Log()).find("INFO: Nuvexa core was stopped ---"), std::string::npos);
  EXPECT_EQ(core_->Shutdown(kPatienceMs), 0) << "nothing left to stop";
}

TEST_F(QVCoreStartTest, StartLoadsTheDeviceDefinitionsOfTheDataFolder) {
  WriteBytes(Data() / "QVDevices.ini",
             ReadBytes(platform::testsupport::SourcePath("core/environment/tests/data/QVDevices.ini")));
  ASSERT_EQ(core_->Start(&record_), 0);
  CQVHold hold(core_->environment.Lock(), false, kPatienceMs);
  ASSERT_TRUE(hold.Held());
  EXPECT_EQ(core_->environment.devices.Cameras().Count(), 2);
  EXPECT_EQ(core_->environment.devices.Displays().Count(), 2);
}

// The thumbnail index of the data folder is loaded at start: its entries
// are there, and the index of a data folder without one is an empty cache.
TEST_F(QVCoreStartTest, StartLoadsTheThumbnailIndex) {
  const fs::path source = Root() / "clip.mp4";
  WriteBytes(source, "clip");
  const fs::path thumb = Data() / "TNC" / "TN_0000000000000001.png";
  WriteBytes(thumb, "png");
  std::u16string text = u"\uFEFF" + platform::text::Utf8ToUtf16(source.string() + "\t1\t256,2\t0,0,256,256\t" +
                                                                  thumb.string() + "\r\n");
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  WriteBytes(Data() / "TNC" / "QVTNS.ini", bytes);
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_EQ(std::u16string(core_->environment.thumbnails.indexPath),
            platform::text::Utf8ToUtf16((Data() / "TNC" / "QVTNS.ini").string()));
  ASSERT_EQ(core_->environment.thumbnails.entries.count, 1u);
  EXPECT_EQ(core_->environment.thumbnails.entries.buffer[0].bOutdated, 1);
  EXPECT_EQ(core_->Shutdown(kPatienceMs), 1);
}

TEST_F(QVCoreStartTest, StartLoadsTheDefinitionAndCacheFilesOfTheDataFolder) {
  fs::create_directories(Data() / "Config");
  WriteBytes(Data() / "QVSurDef.ini", "<?xml version=\"1.0\"?>\r\n<Qelvar>\r\n  <Core ip=\"10.1.1.1\" />\r\n</Qelvar>\r\n");
  WriteBytes(Data() / "QV3DMarkerDef.ini", "<Qelvar>\r\n  <MarkerSet name=\"Wall\" />\r\n</Qelvar>\r\n");
  for (const char* cache : {"QVDevParamCache.ini", "QVParamCache.ini", "QVExportInfoCache.ini"}) {
    WriteBytes(Data() / "Config" / cache, "<?xml version=\"1.0\"?>\r\n<Qelvar>\r\n</Qelvar>\r\n");
  }
  ASSERT_EQ(core_->Start(&record_), 0);
  CQVEnvironmentDefinitions& definitions = core_->environment.definitions;
  ASSERT_EQ(definitions.SurfaceDefinitions().cores.items.count, 1u);
  EXPECT_STREQ(definitions.SurfaceDefinitions().cores.items.buffer[0].name, "10.1.1.1");
  EXPECT_EQ(definitions.Markers().setNames, std::vector<std::string>{"Wall"});
  EXPECT_TRUE(definitions.DeviceParamCache().IsLoaded());
  EXPECT_TRUE(definitions.ParamCache().IsLoaded());
  EXPECT_TRUE(definitions.ExportInfoCache().IsLoaded());
  core_->Shutdown(kPatienceMs);
}

TEST_F(QVCoreStartTest, TheWorkerPoolStartsOnlyWithTwoOrMoreCores) {
  for (int32_t cores : {1, 2, 5}) {
    SCOPED_TRACE(cores);
    MakeCore(cores);
    ASSERT_EQ(core_->Start(&record_), 0);
    EXPECT_EQ(core_->workerPool.WorkerCount(), cores > 1 ? static_cast<uint32_t>(cores) : 0u);
    EXPECT_EQ(core_->workerPool.started.load(), cores > 1 ? 1 : 0);
    core_->Shutdown(kPatienceMs);
  }
}

TEST_F(QVCoreStartTest, AnAgentAlreadyRegisteredMakesTheStartFailWith49) {
  auto other = RegisterOther<CQVSA_IdleScheduler>();
  ASSERT_TRUE(other);
  int32_t error = 0;
  record_.logFileLevel = 3;

  EXPECT_EQ(core_->Start(&record_), 49);
  EXPECT_FALSE(core_->IsStarted());
  EXPECT_FALSE(IdleRegistered());
  CQVEntityRef<CQVAgent> found;
  EXPECT_EQ(core_->agents.FindById(&found, 900, &error, kPatienceMs), 1) << "the other agent stays";
  EXPECT_NE(ReadBytes(Log()).find("!FATAL ERROR!: Nuvexa core failed to start. Return code was 49."),
            std::string::npos);
  // What the steps before set up stays until the next start or shut-down.
  EXPECT_TRUE(core_->messageWindow.IsRunning());
}

TEST_F(QVCoreStartTest, AnIdleSchedulerThatRefusesActivationGives52AndTellsTheFrontEnd) {
  core_->SetIdleSchedulerFactory(&NewRefusingActivationIdle);
  record_.logFileLevel = 3;
  EXPECT_EQ(core_->Start(&record_), 52);
  EXPECT_FALSE(IdleRegistered());
  const auto unregistered = sink_->WaitFor(
      [](const pm::Msg& m) {
        return m.message == kQVMsgAgentRegistry && m.wParam == kQVAgentReqAgentUnregistered;
      },
      kPatienceMs);
  ASSERT_TRUE(unregistered.has_value());
  EXPECT_GE(unregistered->lParam, 1) << "lParam is the agent's id";
  const std::string log = ReadBytes(Log());
  EXPECT_NE(log.find("Nuvexa core failed to start. Return code was 52."), std::string::npos) << log;
  EXPECT_EQ(log.find("Nuvexa core was started"), std::string::npos) << log;
}

TEST_F(QVCoreStartTest, AnIdleSchedulerThatRefusesItsStartGives53AndIsRemoved) {
  core_->SetIdleSchedulerFactory(&NewRefusingStartIdle);
  EXPECT_EQ(core_->Start(&record_), 53);
  EXPECT_FALSE(IdleRegistered());
  EXPECT_FALSE(core_->IsStarted());
  // A later start with a working idle scheduler goes through.
  core_->SetIdleSchedulerFactory(&QVNewIdleScheduler);
  EXPECT_EQ(core_->Start(&record_), 0);
}

TEST_F(QVCoreStartTest, WithoutAnIdleSchedulerStartGives35) {
  core_->SetIdleSchedulerFactory(&NewNoIdle);
  EXPECT_EQ(core_->Start(&record_), 35);
  EXPECT_FALSE(IdleRegistered());
}

TEST_F(QVCoreStartTest, ARelativeDataFolderIsRefusedWith74) {
  SetText(record_.baseDataPath, "relative/data");
  EXPECT_EQ(core_->Start(&record_), 74);
  EXPECT_FALSE(IdleRegistered());
}

TEST_F(QVCoreStartTest, AnExistingLogIsKeptAsTheLastLogAndANewOneBegins) {
  WriteBytes(Log(), "old run\r\n");
  WriteBytes(LastLog(), "older run\r\n");
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_EQ(ReadBytes(LastLog()), "old run\r\n");
  EXPECT_TRUE(fs::exists(Log()));
  EXPECT_EQ(ReadBytes(Log()).find("old run"), std::string::npos);
  EXPECT_EQ(std::string(QVGetLogFile().path), Log().string());
}

TEST_F(QVCoreStartTest, WithoutAnOldLogTheLastLogStaysUntouched) {
  WriteBytes(LastLog(), "older run\r\n");
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_EQ(ReadBytes(LastLog()), "older run\r\n");
  EXPECT_TRUE(fs::exists(Log()));
}

TEST_F(QVCoreStartTest, StartLinesAreWrittenOnlyAtALogLevelAboveZero) {
  struct Case {
    int32_t recordLevel;
    int settingsLevel;
    bool lines;
  };
  const Case cases[] = {{-1, 0, false}, {0, 0, false}, {-1, 3, true}, {2, 0, true}, {0, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "record " << c.recordLevel << ", settings " << c.settingsLevel);
    WriteSettings(SettingsWithLogLevel(c.settingsLevel));
    record_.logFileLevel = c.recordLevel;
    ASSERT_EQ(core_->Start(&record_), 0);
    core_->Shutdown(kPatienceMs);
    const std::string log = ReadBytes(Log());
    EXPECT_EQ(log.find("Nuvexa core was started") != std::string::npos, c.lines) << log;
    EXPECT_EQ(log.find("Detected OS version") != std::string::npos, c.lines) << log;
    EXPECT_EQ(log.find("Nuvexa core was stopped") != std::string::npos, c.lines) << log;
    if (!c.lines) {
      EXPECT_TRUE(log.empty()) << log;
    }
  }
}

TEST_F(QVCoreStartTest, OnlyAnIPv4CoreAddressIsKeptAndItSwitchesEveryServiceOn) {
  struct Case {
    const char* coreIP;
    bool kept;
  };
  const Case cases[] = {{"192.168.1", false}, {"10.0.0.1x", false}, {"10.0.0.1", true}, {"", false}};
  record_.logFileLevel = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coreIP);
    SetText(record_.coreIP, c.coreIP);
    ASSERT_EQ(core_->Start(&record_), 0);
    EXPECT_EQ(std::string(record_.coreIP), c.kept ? c.coreIP : "");
    std::string stored;
    ASSERT_EQ(core_->environment.GetCoreIP(&stored, kPatienceMs), 1);
    EXPECT_EQ(stored, c.kept ? c.coreIP : "");
    const std::string log = ReadBytes(Log());
    for (const char* service : {"Core link", "HTTP control interface", "UDP remote control"}) {
      const std::string line =
          std::string(service) + " could not be started on 10.0.0.1, port 0; the service is switched off.";
      EXPECT_EQ(log.find(line) != std::string::npos, c.kept) << log;
    }
    // The services are not built yet: none stays on.
    EXPECT_EQ(core_->network.http.enabled, 0);
    EXPECT_EQ(core_->network.remoteControl.enabled, 0);
    EXPECT_EQ(core_->network.coreLink.enabled, 0);
    core_->Shutdown(kPatienceMs);
  }
}

TEST_F(QVCoreStartTest, ANetworkServiceOnAnAddressThatIsNoAddressIsSwitchedOffAndSaysSo) {
  record_.logFileLevel = 3;
  record_.bUseHTTP = 1;
  SetText(record_.httpIP, "render-pc");
  record_.httpPort = 8080;
  record_.bUseNCI = 1;
  SetText(record_.nciIP, "02-00-5E-00-FF-FD");  // no local adapter has it
  ASSERT_EQ(core_->Start(&record_), 0);
  const std::string log = ReadBytes(Log());
  EXPECT_NE(
      log.find("HTTP control interface: \"render-pc\" is no IPv4 address; the service is switched off."),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("Core link: no local adapter has the physical address \"02-00-5E-00-FF-FD\""),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("UDP remote control"), std::string::npos) << "not asked for" << log;
  EXPECT_EQ(core_->network.http.enabled, 0);
  EXPECT_EQ(core_->network.http.port, 8080);
}

// The services start from the settings file's start records with the front
// end's overrides over them; what start-up decided goes back into them.
TEST_F(QVCoreStartTest, TheServicesStartFromTheFilesStartRecordsWithTheOverrides) {
  record_.logFileLevel = 3;
  record_.bUseHTTP = 1;  // the file's switch is cleared: no core identity
  record_.nciPort = 7100;
  record_.bUseNCI = 1;
  WriteSettings(
      "<Qelvar><Nuvexa><RuntimeOptions><Network><RC_HTTP bUse=\"1\" port=\"8088\"/>"
      "<NCI ip=\"10.0.0.7\" port=\"7000\" NIIport=\"7001\" qRecvBuffer=\"4096\"/></Network></RuntimeOptions>"
      "</Nuvexa></Qelvar>");
  ASSERT_EQ(core_->Start(&record_), 0);
  const std::string log = ReadBytes(Log());
  EXPECT_NE(log.find("HTTP control interface could not be started on all addresses, port 8088"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Core link could not be started on 10.0.0.7, port 7100"), std::string::npos) << log;
  EXPECT_EQ(core_->network.coreLink.port2, 7001);
  EXPECT_EQ(core_->network.coreLink.recvBuffer, 4096);
  const SQVNetworkSettings& settings = QVGetSettingsRecords().network;
  EXPECT_EQ(settings.nci.port, 7100);
  EXPECT_EQ(settings.bUseHTTP, 0) << "not started: off";
  EXPECT_EQ(settings.bUseNCI, 0);
}

TEST_F(QVCoreStartTest, SettingsProblemsFoundBeforeTheLogExistsAreWrittenToIt) {
  WriteSettings("<Qelvar><Nuvexa><DebugOptions>\r\n</Qelvar>\r\n");
  record_.logFileLevel = 3;
  ASSERT_EQ(core_->Start(&record_), 0);
  const std::string log = ReadBytes(Log());
  EXPECT_NE(log.find("ERROR: "), std::string::npos) << log;
  EXPECT_NE(log.find(" at Nuvexa.ini at line "), std::string::npos) << log;
  EXPECT_TRUE(core_->environment.KeptLogMessages().empty());
}

TEST_F(QVCoreStartTest, ASettingOfAnEarlierStartIsNotKeptWhenTheFileNoLongerHasIt) {
  WriteSettings(SettingsWithLogLevel(4));
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_EQ(QVGetLogLevel(), 4);
  core_->Shutdown(kPatienceMs);
  fs::remove(CommonAppData() / "Nuvexa.ini");
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_EQ(QVGetLogLevel(), 0);
}

TEST_F(QVCoreStartTest, AWindowThatIsNoWindowIsNotKept) {
  record_.hFrontendWnd = 0xDEAD0000BEEFull;
  ASSERT_EQ(core_->Start(&record_), 0);
  pm::WindowId window = 1;
  EXPECT_EQ(core_->environment.GetFrontendWindow(&window, nullptr, kPatienceMs), -2);
  EXPECT_EQ(window, pm::kNoWindow);
}


void OtherTerminateHandler() { std::abort(); }

// Start-up's steps that leave marks outside the process, in their order:
// settings file, data folders, a fresh log, the control window, the worker
// pool, the Temp clean-up, the log level and the start lines, the terminate
// handler, the network services; "IDLE" is activated last, when all of them
// are in place.
TEST_F(QVCoreStartTest, EveryStepWithEffectsOutsideTheProcessIsDoneBeforeIdleIsActivated) {
  WriteSettings(SettingsWithLogLevel(3));
  WriteBytes(Data() / "Temp" / "left-over.tmp", "from an earlier run");
  WriteBytes(Log(), "earlier run\r\n");
  const std::terminate_handler previous = std::set_terminate(&OtherTerminateHandler);
  g_observedCore = core_.get();
  g_observedTempFile = Data() / "Temp" / "left-over.tmp";
  g_observedLog = Log();
  g_atActivation = {};
  core_->SetIdleSchedulerFactory(&NewObservingIdle);

  ASSERT_EQ(core_->Start(&record_), 0);
  ASSERT_TRUE(g_atActivation.taken);
  EXPECT_FALSE(g_atActivation.tempFileThere) << "the Temp folder is emptied at start";
  EXPECT_TRUE(g_atActivation.terminateHandlerInstalled) << "CatchUnhandled is on by default";
  EXPECT_TRUE(g_atActivation.controlWindowRunning);
  EXPECT_EQ(g_atActivation.poolWorkers, 2u);
  EXPECT_FALSE(g_atActivation.aborted);
  EXPECT_EQ(ReadBytes(LastLog()), "earlier run\r\n") << "the earlier log is kept";
  // The log was started afresh, then the settings' level applied and the
  // start lines written in their order; the network step has run.
  const std::string& log = g_atActivation.log;
  EXPECT_EQ(log.find("earlier run"), std::string::npos) << log;
  size_t at = 0;
  for (const char* line : {"INFO: Detected OS version: ", "Settings file \"", "Data folder \"",
                           "Worker pool with 2 workers started.", "NDI processing library",
                           "Network services: none listening."}) {
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "\"" << line << "\" in its place\n" << log;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(log.find("Nuvexa core was started"), std::string::npos) << "written once IDLE runs";
  EXPECT_NE(ReadBytes(Log()).find("Nuvexa core was started", at), std::string::npos);

  EXPECT_EQ(core_->Shutdown(kPatienceMs), 1);
  EXPECT_EQ(std::get_terminate(), &OtherTerminateHandler) << "shut-down gives the handler back";
  std::set_terminate(previous);
  g_observedCore = nullptr;
}

TEST_F(QVCoreStartTest, TheTempCleanUpEmptiesTheNamedDataFolderOnly) {
  // The default data folder is not the one in force.
  const fs::path otherTemp = CommonAppData() / "Nuvexa" / "Temp" / "keep.tmp";
  WriteBytes(otherTemp, "x");
  WriteBytes(Data() / "Temp" / "a.tmp", "x");
  WriteBytes(Data() / "Temp" / "b.dat", "x");
  fs::create_directories(Data() / "Temp" / "sub");
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_FALSE(fs::exists(Data() / "Temp" / "a.tmp"));
  EXPECT_FALSE(fs::exists(Data() / "Temp" / "b.dat"));
  EXPECT_TRUE(fs::is_directory(Data() / "Temp" / "sub")) << "folders stay";
  EXPECT_TRUE(fs::exists(otherTemp));
}

TEST_F(QVCoreStartTest, TheTerminateHandlerFollowsTheSettingsReadAtThisStart) {
  const std::terminate_handler previous = std::set_terminate(&OtherTerminateHandler);
  WriteSettings(
      "<Qelvar><Nuvexa><DebugOptions><ErrorHandling CatchUnhandled=\"0\"/></DebugOptions></Nuvexa></Qelvar>");
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_EQ(std::get_terminate(), &OtherTerminateHandler);
  core_->Shutdown(kPatienceMs);
  WriteSettings(
      "<Qelvar><Nuvexa><DebugOptions><ErrorHandling CatchUnhandled=\"1\"/></DebugOptions></Nuvexa></Qelvar>");
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_EQ(std::get_terminate(), &QVTerminateHandler);
  core_->Shutdown(kPatienceMs);
  EXPECT_EQ(std::get_terminate(), &OtherTerminateHandler);
  std::set_terminate(previous);
}

// The crash filter comes with CatchUnhandled and goes at shut-down, giving
// the signal actions that were there before back.
TEST_F(QVCoreStartTest, TheCrashFilterFollowsCatchUnhandledAndShutDownGivesTheActionsBack) {
  if (!QVCrashFilterAvailable()) GTEST_SKIP() << "the sanitizers keep their own handlers";
  struct sigaction mine {};
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGSEGV, &mine, &before), 0);
  for (const int catchUnhandled : {0, 1}) {
    SCOPED_TRACE(catchUnhandled);
    WriteSettings("<Qelvar><Nuvexa><DebugOptions><ErrorHandling CatchUnhandled=\"" +
                  std::to_string(catchUnhandled) + "\"/></DebugOptions></Nuvexa></Qelvar>");
    ASSERT_EQ(core_->Start(&record_), 0);
    EXPECT_EQ(QVCrashFilterInstalled(), catchUnhandled == 1);
    struct sigaction now {};
    sigaction(SIGSEGV, nullptr, &now);
    EXPECT_EQ(now.sa_sigaction == &QVTopLevelExceptionFilter, catchUnhandled == 1);
    core_->Shutdown(kPatienceMs);
    EXPECT_FALSE(QVCrashFilterInstalled());
    sigaction(SIGSEGV, nullptr, &now);
    EXPECT_EQ(now.sa_handler, mine.sa_handler);
  }
  sigaction(SIGSEGV, &before, nullptr);
}

// Shut-down: the behaviour agents end first, "IDLE" last, while every
// service still runs; then the services stop, the stop line is written and
// the abort event is signalled, last.
TEST_F(QVCoreStartTest, ShutDownEndsTheAgentsBeforeItStopsTheServices) {
  record_.logFileLevel = 3;
  g_observedCore = core_.get();
  g_observedTempFile = Data() / "Temp" / "none";
  g_observedLog = Log();
  g_atIdleEnd = {};
  g_atOtherEnd = {};
  core_->SetIdleSchedulerFactory(&NewObservingIdle);
  ASSERT_EQ(core_->Start(&record_), 0);
  auto other = RegisterOther<ObservingOther>();
  ASSERT_TRUE(other);
  other.Reset();

  ASSERT_EQ(core_->Shutdown(kPatienceMs), 1);
  for (const SWorldSnapshot* at : {&g_atOtherEnd, &g_atIdleEnd}) {
    SCOPED_TRACE(at == &g_atIdleEnd ? "IDLE" : "SA_OTHER");
    ASSERT_TRUE(at->taken);
    EXPECT_TRUE(at->controlWindowRunning);
    EXPECT_EQ(at->poolWorkers, 2u);
    EXPECT_TRUE(at->terminateHandlerInstalled);
    EXPECT_FALSE(at->aborted);
    EXPECT_EQ(at->log.find("Nuvexa core was stopped"), std::string::npos);
  }
  EXPECT_TRUE(g_atOtherEnd.idleRegistered) << "IDLE ends last";
  EXPECT_FALSE(core_->messageWindow.IsRunning());
  EXPECT_EQ(core_->workerPool.WorkerCount(), 0u);
  EXPECT_NE(std::get_terminate(), &QVTerminateHandler);
  EXPECT_TRUE(QVIsCoreAborted());
  EXPECT_NE(ReadBytes(Log()).find("Nuvexa core was stopped"), std::string::npos);
  g_observedCore = nullptr;
}

TEST_F(QVCoreStartTest, AStartWithDebugSavingOffCreatesNoDebugImageFolder) {
  ASSERT_EQ(core_->Start(&record_), 0);
  core_->Shutdown(kPatienceMs);
  EXPECT_FALSE(fs::exists(CacheHome() / "Nuvexa" / "DebugImages"));
  EXPECT_FALSE(fs::exists(CacheHome() / "Nuvexa")) << fs::exists(CacheHome() / "Nuvexa");
}

TEST_F(QVCoreStartTest, ABrokenSettingsFileIsToldToTheUserAtLogLevelZero) {
  // The file that would set the log level is the broken one.
  WriteSettings("<Qelvar><Nuvexa><DebugOptions><ErrorHandling LogFileLevel=\"3\">\r\n</Qelvar>\r\n");
  record_.logFileLevel = -1;
  testing::internal::CaptureStderr();
  ASSERT_EQ(core_->Start(&record_), 0);
  const std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_EQ(QVGetLogLevel(), 0);
  EXPECT_NE(stderrText.find(" at Nuvexa.ini at line 2, column "), std::string::npos) << stderrText;
  const std::string log = ReadBytes(Log());
  EXPECT_NE(log.find("ERROR: "), std::string::npos) << log;
  EXPECT_NE(log.find(" at Nuvexa.ini at line 2, column "), std::string::npos) << log;
  EXPECT_NE(log.find((CommonAppData() / "Nuvexa.ini").string() + "\" is not used"), std::string::npos) << log;
  EXPECT_EQ(log.find("Detected OS version"), std::string::npos) << "nothing else at level 0";
  const auto posted = sink_->WaitFor(kQVMsgConsoleEntry, kPatienceMs);
  ASSERT_TRUE(posted.has_value());
  SQVConsoleEntry entry;
  ASSERT_EQ(core_->environment.interaction.TakeConsoleEntry(static_cast<int32_t>(posted->wParam), &entry,
                                                            kPatienceMs),
            1);
  EXPECT_EQ(entry.entryClass, kQVConsoleError);
  EXPECT_EQ(entry.code, kQVErrLoadConfigFile);
}

TEST_F(QVCoreStartTest, ADataFolderTheCoreRefusesIsNamedAndNothingIsCreatedAnywhere) {
  WriteBytes(Root() / "a-file", "x");
  for (const fs::path& refused : {Root() / "a-file", fs::path("/proc/nuvexa-data")}) {
    SCOPED_TRACE(refused.string());
    SetText(record_.baseDataPath, refused.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(core_->Start(&record_), kQVErrSetData);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_NE(stderrText.find("The data folder \"" + refused.string() + "\" is refused: "), std::string::npos)
        << stderrText;
    EXPECT_FALSE(core_->IsStarted());
    EXPECT_TRUE(fs::is_empty(Root() / "module")) << "nothing in the program's folder";
    EXPECT_FALSE(fs::exists(CommonAppData() / "Nuvexa")) << "nor in the default data folder";
  }
}
}  // namespace

namespace {

// The serial information display opens at start-up when the settings switch
// it on; a port that is not there switches it off, and the log says so.
TEST_F(QVCoreStartTest, TheSerialInfoDisplayThatCannotBeOpenedIsSwitchedOffAndSaysSo) {
  record_.logFileLevel = 3;
  WriteSettings(
      "<Qelvar><Nuvexa><RuntimeOptions><OutputDevices><SerialInfoLCD bUse=\"1\" port=\"/dev/ttyNuvexaMissing0\"/>"
      "</OutputDevices></RuntimeOptions></Nuvexa></Qelvar>");
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_EQ(QVGetSettingsRecords().options.serialInfoLCD.bUse, 0);
  EXPECT_FALSE(core_->network.serialPort.IsOpen());
  core_->Shutdown(kPatienceMs);
  const std::string log = ReadBytes(Log());
  EXPECT_NE(log.find("The serial information display on \"/dev/ttyNuvexaMissing0\" could not be opened"),
            std::string::npos)
      << log;

  // Switched off by the settings: nothing is tried.
  WriteSettings(
      "<Qelvar><Nuvexa><RuntimeOptions><OutputDevices><SerialInfoLCD bUse=\"0\" port=\"/dev/ttyNuvexaMissing0\"/>"
      "</OutputDevices></RuntimeOptions></Nuvexa></Qelvar>");
  ASSERT_EQ(core_->Start(&record_), 0);
  core_->Shutdown(kPatienceMs);
  EXPECT_EQ(ReadBytes(Log()).find("serial information display"), std::string::npos);
}

// A start with a settings file that gives every processing, run-time and
// device key: the records and the environment's blocks hold the file's
// values once start-up is through, and the front end's data folder still
// wins over the file's.
TEST_F(QVCoreStartTest, AStartWithEveryOptionInTheSettingsFileFillsRecordsAndBlocks) {
  WriteSettings(ReadBytes(platform::testsupport::SourcePath("core/environment/tests/data/NuvexaAllOptions.ini")));
  const fs::path shots = platform::fs::DocumentsFolder() / "DebugShots";
  fs::create_directories(shots);
  ASSERT_EQ(core_->Start(&record_), 0);
  const SQVSettingsOptionRecords& options = QVGetSettingsRecords().options;
  EXPECT_EQ(options.geomCorrCommon.bUseVignetteEffectFilter, 1);
  EXPECT_EQ(options.extrapolate.tExtrapolate, 4);
  EXPECT_EQ(options.c2pCreation.meshCullMode, 3);
  EXPECT_STREQ(options.poseFile.rootName, "Root");
  EXPECT_EQ(options.contentCache.qFramesMin, 10);
  EXPECT_EQ(options.calibRuntime.tTesselation, 1);
  EXPECT_EQ(options.devices.tmFrameDelay, 40u);
  EXPECT_EQ(options.vrgb.iDefImageFormat, 13);
  EXPECT_EQ(options.serialInfoLCD.bUse, 0) << "the named port is not there";

  CQVEnvironmentBlocks& blocks = core_->environment.blocks;
  SQVGeomCorrParam geom{};
  ASSERT_EQ(blocks.GetGeomCorrParam(&geom, kPatienceMs), 1);
  EXPECT_EQ(geom.minBubbleDimSz, 4.5f);
  SQVCalibSetHandlingParam handling{};
  ASSERT_EQ(blocks.GetCalibSetHandlingParam(&handling, kPatienceMs), 1);
  EXPECT_EQ(handling.brightScaleGamma, 0.75f);
  SQVDx9DisplayParam dx{};
  ASSERT_EQ(blocks.GetDx9Param(&dx, kPatienceMs), 1);
  EXPECT_EQ(dx.bgColorPacked, 0x00FF0033u);
  SQVDshInputDevParam camera{};
  ASSERT_EQ(blocks.GetDshCameraParam(&camera, kPatienceMs), 1);
  EXPECT_EQ(camera.tmLatencyMax, 2000u);
  int32_t value = 0;
  ASSERT_EQ(core_->environment.identity.GetCoreUid(&value, nullptr, kPatienceMs), 1);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(core_->environment.identity.GetReducedCalibFeatureMask(&value, nullptr, kPatienceMs), 1);
  EXPECT_EQ(value, 0x48);
  SQVEnvSyncParam sync{};
  ASSERT_EQ(core_->environment.identity.GetSyncParam(&sync, nullptr, kPatienceMs), 1);
  EXPECT_EQ(sync.fps, 60.0);
  SQVEnvFolders folders;
  ASSERT_EQ(core_->environment.folders.GetFolders(&folders, kPatienceMs), 1);
  EXPECT_EQ(folders.baseData, Data().string() + "/");
  EXPECT_EQ(QVGetViewDimMax(), 8192);

  // The debug and maintenance sections; without CatchUnhandled no crash
  // filter is installed.
  const SQVDebugOptions& debug = QVGetSettingsRecords().debug;
  EXPECT_EQ(std::string(debug.defaultSavePath), shots.string() + "/");
  const struct {
    const char* key;
    int32_t read;
    int32_t expected;
  } debugCases[] = {
      {"PermitSaving", debug.bPermitSaving, 1},
      {"bShowStreamDuringCalib", debug.bShowStreamDuringCalib, 1},
      {"bLoadOnError", debug.bLoadOnError, 1},
      {"CatchUnhandled", debug.bCatchUnhandled, 0},
      {"SaveErrorDump", debug.saveErrorDump, 2},
      {"ShowErrorMessage", debug.bShowErrorMessage, 1},
      {"AutoRestartOnError", debug.bAutoRestartOnError, 0},
      {"AutoRestartDelay", debug.autoRestartDelayMs, 5000},
      {"LoadLastCalibOnAutoRestart", debug.bLoadLastCalibOnAutoRestart, 0},
      {"LogFileLevel", debug.logFileLevel, 2},
      {"the log level in force", QVGetLogLevel(), 2},
      {"the crash filter", core_->crashFilterInstalled, 0},
  };
  for (const auto& c : debugCases) EXPECT_EQ(c.read, c.expected) << c.key;
  uint32_t clearFlags = 0;
  ASSERT_EQ(blocks.GetClientClearFlags(&clearFlags, kPatienceMs), 1);
  EXPECT_EQ(clearFlags, 0x8Fu);
  EXPECT_TRUE(core_->environment.interaction.IsSystemShutdownAllowed());

  // The network start records carry the core identity of Global/Common and
  // every key of their sections; the services that start-up could not start
  // are switched off again (NBI is not one of them).
  const SQVNetworkSettings& network = QVGetSettingsRecords().network;
  const struct {
    const char* service;
    const SQVNetThreadParam& read;
    int32_t role;
    int32_t bUse;
    const char* ip;
    uint16_t port;
    uint32_t tmWaitForNTH;
    uint32_t tmWaitForCore;
    int32_t bUseWaitingCoreRequests;
  } threadCases[] = {
      {"RemoteControl", network.remoteControl, kQVNetRoleRemoteControl, network.bUseRemoteControl, "10.0.0.2", 7400,
       15000, 1500, 0},
      {"NBI", network.nbi, kQVNetRoleNBI, network.bUseNBI, "", 7401, 15000, 1600, 0},
      {"RC_HTTP", network.http, kQVNetRoleHttp, network.bUseHTTP, "10.0.0.3", 8081, 16000, 5500, 0},
  };
  for (const auto& c : threadCases) {
    EXPECT_EQ(c.read.role, c.role) << c.service;
    EXPECT_EQ(c.read.uidCore, 3) << c.service;
    EXPECT_EQ(c.bUse, c.role == kQVNetRoleNBI ? 1 : 0) << c.service;
    EXPECT_STREQ(c.read.ip, c.ip) << c.service;
    EXPECT_EQ(c.read.port, c.port) << c.service;
    EXPECT_EQ(c.read.tmWaitForNTH, c.tmWaitForNTH) << c.service;
    EXPECT_EQ(c.read.tmWaitForCore, c.tmWaitForCore) << c.service;
    EXPECT_EQ(c.read.bUseWaitingCoreRequests, c.bUseWaitingCoreRequests) << c.service;
    EXPECT_EQ(c.read.bEraseRTDataOnChange, 0) << c.service;
  }
  EXPECT_EQ(network.bAllowCtrlReq_Present, 0);
  const SQVNciStartParam& nci = network.nci;
  EXPECT_EQ(network.bUseNCI, 0);
  EXPECT_EQ(nci.uidCore, 3);
  EXPECT_STREQ(nci.ip, "10.0.0.4");
  EXPECT_EQ(nci.port, 7000);
  EXPECT_EQ(nci.NIIport, 7001);
  const uint32_t nciTimes[] = {nci.tmWaitIntern, nci.tmWaitForCore, nci.tmWaitNetwork, nci.tmCyclicWait,
                               nci.bigDataRate};
  const uint32_t nciExpected[] = {16000, 5100, 17000, 2100, 1000000};
  for (size_t i = 0; i < std::size(nciTimes); ++i) EXPECT_EQ(nciTimes[i], nciExpected[i]) << i;
  EXPECT_EQ(nci.qRecvBuffer, 65536);
  EXPECT_EQ(nci.qSendBuffer, 32768);
  EXPECT_EQ(core_->network.coreLink.port2, 7001);
  EXPECT_EQ(core_->network.coreLink.recvBuffer, 65536);
  const std::string log = ReadBytes(Log());
  for (const char* line : {"Core link could not be started on 10.0.0.4, port 7000",
                           "HTTP control interface could not be started on 10.0.0.3, port 8081",
                           "UDP remote control could not be started on 10.0.0.2, port 7400"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  const SQVNciCompressionParam& compression = QVGetSettingsRecords().nciCompression;
  EXPECT_EQ(compression.bCommonUse + compression.bPrecompressAbsDisplay + compression.bPrecompressAbsDisplayCalib +
                compression.bPrecompressNetPresenter,
            0);
  EXPECT_EQ(compression.qUncompressedDataLimit, 1000);
  EXPECT_EQ(compression.qMinDataCompressionChunk, 2048);
  EXPECT_EQ(compression.threadUseFactor, 2.5f);
  EXPECT_EQ(compression.compressionMethods, 40);
  EXPECT_EQ(compression.iCompressLevel, 7);
  core_->Shutdown(kPatienceMs);

  // A later start without the file: what the rest of the core reads through
  // the library is back at its start values too.
  fs::remove(CommonAppData() / "Nuvexa.ini");
  ASSERT_EQ(core_->Start(&record_), 0);
  EXPECT_EQ(QVGetViewDimMax(), kQVViewDimMaxDefault);
  EXPECT_STREQ(QVGetPoseFileOptions().rootName, "Qelvar");
  EXPECT_EQ(QVGetFillAbsentDisplValues(), 1);
  EXPECT_EQ(QVGetCalibTransferOptions().minImageWidth, kQVMinImageWidthDefault);
  core_->Shutdown(kPatienceMs);
}

}  // namespace
