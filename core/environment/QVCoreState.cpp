#include "core/environment/QVCoreState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "core/environment/QVCrashFilter.h"
#include "core/environment/QVNetworkSettings.h"
#include "core/environment/QVSettingsFile.h"
#include "core/environment/QVSettingsRecords.h"
#include "core/records/params/QVDisplayContentInfo.h"
#include "core/runtime/agents/QVAgentRequests.h"
#include "core/runtime/agents/QVAgentRegistrySeam.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVFrontendWindow.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/services/QVNdiRuntime.h"
#include "core/runtime/sync/QVHold.h"
#include "core/runtime/sync/QVReplySlot.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"
#include "platform/fs/AtomicFile.h"
#include "platform/kernel/Event.h"
#include "platform/kernel/Thread.h"
#include "platform/messages/MessageWindow.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace pk = platform::kernel;
namespace pm = platform::messages;
namespace pfs = platform::fs;
using FrontendData = QVRunTimeEnvironement::SQVAppFrontendData;

namespace {

constexpr const char* kLogFileName = "Nuvexa.log";
constexpr const char* kLastLogFileName = "Nuvexa_last.log";
constexpr const char16_t* kSettingsFileNameW = u"Nuvexa.ini";
constexpr uint32_t kLogLockTimeoutMs = 5000;
constexpr uint32_t kTempCleanTimeoutMs = 5000;
// One wait covers the pool's stop event and every worker's ready event.
constexpr int32_t kMaxPoolWorkers = 63;

template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return std::string_view(field, ::strnlen(field, N));
}

template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// The core state as the id allocator and holder of the entity registries.
class CQVCoreStateServices final : public CQVCoreServices {
 public:
  explicit CQVCoreStateServices(SQVCoreState* core) : core_(core) {}
  int NextInstanceNumber(SQVCoreState*, int32_t* number, uint32_t timeoutMs) override {
    if (number == nullptr) return -2;
    return core_->environment.identity.NextInstanceNumber(number, timeoutMs);
  }
  SQVEntityRegistry* DataSetRegistry(SQVCoreState*) override { return &core_->dataSets; }
  SQVEntityRegistry* EntityRegistry(SQVCoreState*) override { return &core_->entities; }

 private:
  SQVCoreState* core_;
};

// Copies a file through the atomic writer, so that an interrupted copy never
// leaves a shortened file behind.
bool CopyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to, std::string* why) {
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    *why = "it cannot be read";
    return false;
  }
  pfs::AtomicFileWriter writer;
  pfs::FsStatus status = writer.Open(to);
  char buffer[64 * 1024];
  while (status.Ok() && in) {
    in.read(buffer, sizeof(buffer));
    const std::streamsize n = in.gcount();
    if (n > 0) status = writer.Write(buffer, static_cast<size_t>(n));
  }
  if (status.Ok() && in.bad()) {
    writer.Discard();
    *why = "reading it failed";
    return false;
  }
  if (status.Ok()) status = writer.Commit();
  if (!status.Ok()) {
    *why = status.message;
    return false;
  }
  return true;
}

const char* AddressText(const char* ip) { return ip[0] != '\0' ? ip : "all addresses"; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

SQVCoreState::SQVCoreState(const SQVCoreStateSetup& setup) : processorCores_(setup.processorCores) {
  dataSets.Create();
  environment.Setup(setup.environment);
  agents.Create();
  entities.Create();
  InstallServices();
}

SQVCoreState::~SQVCoreState() {
  StopServices(pk::kInfinite);
  if (services_ && QVGetCoreServices() == services_) QVSetCoreServices(nullptr);
  if (seam_ && QVGetAgentRegistrySeam() == seam_) QVSetAgentRegistrySeam(nullptr);
  // The areas go in reverse order as the members are destroyed.
}

void SQVCoreState::InstallServices() {
  if (!services_) services_ = std::make_shared<CQVCoreStateServices>(this);
  // The registry lives as long as this state: the seam does not own it.
  if (!seam_) seam_ = std::shared_ptr<CQVAgentRegistrySeam>(std::shared_ptr<void>(), &agents);
  if (QVGetCoreServices() != services_) QVSetCoreServices(services_);
  if (QVGetAgentRegistrySeam() != seam_) QVSetAgentRegistrySeam(seam_);
  // The GUI channels' type-64 summaries; a plain function that keeps no
  // state, so it stays installed after this state ends.
  QVSetCombineDisplayContent(QVCombineDisplayContentBytes);
}

// ---------------------------------------------------------------------------
// Start-up

int SQVCoreState::Start(FrontendData* record) {
  if (record == nullptr || record->hModule == 0) return kQVErrParamMissing;
  if (started_) {
    // The running core stays exactly as it is: its agents, its services,
    // its log and the caller's record. Only the refusal is logged.
    LogPrintf(0, 1, "A start of the core while it runs was refused (%i).", kQVErrRegisterEntity);
    return kQVErrRegisterEntity;  // "Couldn't register entity."
  }
  int32_t code = 0;
  BeginStart(*record);
  if (!TakeStartRecord(*record, &code)) return EndStartEarly(code);
  if (!TakeNamedFolders(*record, &code)) return EndStartEarly(code);
  LoadSettings();
  LoadDefinitionFiles();
  PrepareDataFoldersAndLog();
  if (!StartControlWindow(*record, &code)) return EndStartEarly(code);
  const int32_t cores = StartWorkerPool();
  CleanTempFolder();
  // A missing or unreadable index leaves an empty cache; start-up goes on.
  environment.LoadThumbnailCache(nullptr);
  ApplyLogLevel(*record);
  LogStartState(cores);
  KeepTerminateHandler();
  OpenSerialInfoDisplay();
  StartNetwork(*record);
  return FinishStart(StartIdleScheduler(record));
}

void SQVCoreState::BeginStart(FrontendData& record) {
  InstallServices();
  StopServices(pk::kInfinite);
  started_ = false;

  // The Windows check looked only at the first character and the number of
  // dots, so "10.0.0.1x" passed and switched the network services on for an
  // address nobody has: only an IPv4 address counts.
  if (!FieldText(record.coreIP).empty() && !QVIsIPv4Address(FieldText(record.coreIP))) {
    record.coreIP[0] = '\0';
  }

  QVResetCoreAbort();
}

bool SQVCoreState::TakeStartRecord(const FrontendData& record, int32_t* code) {
  // Each value under the environment lock.
  int32_t error = 0;
  if (!environment.IsReady() || environment.identity.SetCoreState(this, &error, pk::kInfinite) != 1) {
    *code = 70;  // "Error apppeared on interface between areas."
    return false;
  }
  if (environment.identity.SetModuleHandle(record.hModule, &error, pk::kInfinite) != 1) {
    *code = error;
    return false;
  }
  const pm::WindowId window = pm::IsWindow(record.hFrontendWnd) ? record.hFrontendWnd : pm::kNoWindow;
  if (environment.identity.SetFrontendWindow(window, &error, pk::kInfinite) != 1) {
    *code = error;
    return false;
  }
  QVSetFrontendWindow(window);
  agents.SetWindow(window);
  if (environment.identity.SetPresenterCount(record.qPresenter, &error, pk::kInfinite) != 1) {
    *code = error;
    return false;
  }
  const std::string coreIP(FieldText(record.coreIP));
  if (environment.identity.SetCoreIP(coreIP.c_str(), &error, pk::kInfinite) != 1) {
    *code = error == 70 ? 17 : error;  // 17 "Area isn't available."
    return false;
  }
  return true;
}

bool SQVCoreState::TakeNamedFolders(const FrontendData& record, int32_t* code) {
  int32_t error = 0;
  if (const std::string base(FieldText(record.baseDataPath)); !base.empty()) {
    if (environment.folders.SetBaseDataPath(base.c_str(), &error, pk::kInfinite) != 1) {
      *code = error;
      return false;
    }
  }
  if (const std::string ini(FieldText(record.iniPath)); !ini.empty()) {
    if (environment.folders.SetIniPath(ini.c_str(), &error, pk::kInfinite) != 1) {
      *code = error;
      return false;
    }
  }
  return true;
}

void SQVCoreState::LoadSettings() {
  // From a trusted place only. Every start reads the file afresh: a setting
  // the file no longer holds goes back to its start value.
  SQVSettingsRecords::Init(QVGetSettingsRecords());
  std::u16string settingsFile;
  {
    CQVHold hold(environment.Lock(), false, pk::kInfinite);
    if (hold.Held())
      environment.folders.FindTrustedFileW(&settingsFile, kSettingsFileNameW, kQVFindRead, nullptr);
  }
  const std::string file = platform::text::Utf16ToUtf8(settingsFile);
  environment.folders.SetSettingsFile(file);
  if (!file.empty()) LoadSettingsFile(file);
  // Also without a (readable) file: the start values, not an earlier start's.
  QVPutOptionRecordsInForce(QVGetSettingsRecords().options);
  // Every thread the core starts from here on gets an alternate signal stack
  // when the crash filter will be installed, so that it can report a stack
  // overflow too.
  platform::kernel::SetAlternateSignalStacks(QVCrashFilterAvailable() &&
                                             QVGetSettingsRecords().debug.bCatchUnhandled != 0);
}

void SQVCoreState::LoadDefinitionFiles() {
  // A file that cannot be loaded is no error.
  CQVEnvironmentDefinitions& definitions = environment.definitions;
  environment.devices.LoadDevicesIni(nullptr, nullptr, pk::kInfinite);
  environment.contentSpaces.LoadContentSpacesIni(nullptr, nullptr, pk::kInfinite);
  definitions.Load3DMarkerDef(nullptr, nullptr);
  definitions.LoadSurDefIni(nullptr, nullptr, pk::kInfinite);
  definitions.LoadDevParamCache(nullptr, nullptr);
  definitions.LoadParamCache(nullptr, nullptr);
  definitions.LoadExportInfoCache(nullptr, nullptr);
}

void SQVCoreState::PrepareDataFoldersAndLog() {
  // Problems here do not end start-up.
  int32_t error = 0;
  std::string folder;
  environment.folders.EnsureDataFolders(&folder, &error);
  if (!folder.empty()) {
    environment.folders.ApplyDefaultIniPath(folder, &error);
    RotateLog(folder);
  }
}

bool SQVCoreState::StartControlWindow(const FrontendData& record, int32_t* code) {
  network.ResetLists();
  SQVMessageWindowDesc description;
  description.core = this;
  description.classes = &windowClasses;
  description.timeout = pk::kInfinite;
  description.classIndex = kQVWindowClassAreaWatchdog;
  description.creationParam = &network;
  description.moduleInstance = record.hModule;
  int32_t error = 0;
  if (messageWindow.Start(description, &error) != 1) {
    *code = error;
    return false;
  }
  return true;
}

int32_t SQVCoreState::StartWorkerPool() {
  const int32_t cores = processorCores_ > 0 ? processorCores_ : QVGetProcessorCoreQ();
  if (cores > 1) workerPool.Start(static_cast<uint32_t>(std::min(cores, kMaxPoolWorkers)), nullptr);
  return cores;
}

void SQVCoreState::CleanTempFolder() {
  environment.folders.DeleteTempFiles("*.*", nullptr, kTempCleanTimeoutMs);
}

void SQVCoreState::ApplyLogLevel(const FrontendData& record) {
  QVSetLogLevel(record.logFileLevel >= 0 ? record.logFileLevel : QVGetSettingsRecords().debug.logFileLevel);
  if (QVGetLogLevel() != 0) {
    const SQVOsVersion os = QVGetOsVersion();
    const std::u16string osName = platform::text::Utf8ToUtf16(os.name);
    if (LogPrintf(0, 0, "Detected OS version: %1u.%1u %S", static_cast<unsigned>(os.major),
                  static_cast<unsigned>(os.minor), osName.c_str()) != 1) {
      QVSetLogLevel(0);
    }
  }
}

void SQVCoreState::LogStartState(int32_t cores) {
  environment.WriteKeptLogMessages();
  environment.folders.LogChosenFolders();
  for (const std::string& line : QVDescribeLibraryState()) {
    if (line.rfind("NDI", 0) != 0) LogPrintf(1, 0, "%s", line.c_str());
  }
  if (const uint32_t workers = workerPool.WorkerCount(); workers > 0) {
    LogPrintf(1, 0, "Worker pool with %u workers started.", workers);
  } else if (cores > 1) {
    LogPrintf(0, 1, "The worker pool could not be started; the core works without it.");
  } else {
    LogPrintf(1, 0, "No worker pool: a single processor core.");
  }
  const SQVNdiInfo ndi = QVGetNdiInfo();
  if (ndi.state == 1 && !ndi.loadedFrom.empty()) {
    LogPrintf(1, 0, "NDI processing library version \"%s\" found here \"%s\".", ndi.version.c_str(),
              ndi.loadedFrom.c_str());
  } else if (ndi.state == 1) {
    LogPrintf(0, 1, "NDI processing library version \"%s\" found.", ndi.version.c_str());
  } else {
    LogPrintf(0, 1, "NDI processing library not loaded.");
  }
}

void SQVCoreState::KeepTerminateHandler() {
  if (QVGetSettingsRecords().debug.bCatchUnhandled != 0 && terminateHandlerKept == 0) {
    savedTerminateHandler = std::set_terminate(&QVTerminateHandler);
    terminateHandlerKept = 1;
  }
  InstallCrashFilter();
}

void SQVCoreState::InstallCrashFilter() {
  const SQVDebugOptions& debug = QVGetSettingsRecords().debug;
  if (debug.bCatchUnhandled == 0 || crashFilterInstalled != 0) return;
  SQVCrashFilterSetup setup;
  setup.logFileLevel = QVGetLogLevel();
  setup.saveErrorDump = debug.saveErrorDump;
  setup.bShowErrorMessage = debug.bShowErrorMessage;
  setup.bAutoRestartOnError = debug.bAutoRestartOnError;
  setup.autoRestartDelayMs = debug.autoRestartDelayMs;
  setup.bLoadLastCalibOnAutoRestart = debug.bLoadLastCalibOnAutoRestart;
  SQVLogFile& log = QVGetLogFile();
  if (log.Acquire(this, kLogLockTimeoutMs) == 1) {
    setup.logPath = std::string(FieldText(log.path));
    // The filter's own copy of the last setup file starts from the record.
    QVCrashFilterNoteLastSetupFile(log.lastFileFlag == 1 ? std::string(FieldText(log.lastFile)).c_str() : nullptr);
    log.Release(this);
  }
  std::vector<std::string> notes;
  const int result = QVInstallCrashFilter(setup, &notes);
  for (const std::string& note : notes) LogPrintf(0, 1, "%s", note.c_str());
  if (result == 1) {
    crashFilterInstalled = 1;
  } else {
    platform::kernel::SetAlternateSignalStacks(false);
    if (result != 0) LogPrintf(0, 2, "The crash filter could not be installed.");
  }
}

void SQVCoreState::OpenSerialInfoDisplay() {
  SQVSerialInfoDisplayOptions& display = QVGetSettingsRecords().options.serialInfoLCD;
  if (display.bUse == 0) return;
  const std::string port(FieldText(display.port.portName));
  int32_t error = 0;
  const int opened = network.OpenSerialPort(display.bUse, display.port, &error);
  if (opened == 1) {
    LogPrintf(1, 0, "Serial information display opened on \"%s\".", port.c_str());
  } else if (opened < 0) {
    // The port's failure does not stop the core; the display stays off.
    display.bUse = 0;
    LogPrintf(0, 1, "The serial information display on \"%s\" could not be opened (%i); it stays off.",
              port.c_str(), error);
  }
}

void SQVCoreState::StartNetwork(const FrontendData& record) {
  if (network.CollectOwnHostAddresses(nullptr) == 1 && !network.hostName.empty()) {
    network.AddKnownHost(network.hostName, network.ownAddresses, nullptr);
  }
  StartNetworkServices(record);
}

int SQVCoreState::EndStartEarly(int32_t code) {
  // The notices of the steps so far reach the user: standard error has them
  // already, the log (when one is set from an earlier start) and the front
  // end get them now.
  environment.WriteKeptLogMessages();
  return code;
}

int SQVCoreState::FinishStart(int result) {
  if (result != 0) {
    // Only a failure after the idle scheduler object existed is logged.
    if (result != 34 && result != 35)
      LogPrintf(0, 3, "Nuvexa core failed to start. Return code was %i.", result);
    return result;
  }
  started_ = true;
  LogPrintf(0, 0, "Nuvexa core was started");
  return 0;
}

void SQVCoreState::RotateLog(const std::string& folder) {
  const std::string log = folder + kLogFileName;
  const std::string last = folder + kLastLogFileName;
  if (std::ifstream(log, std::ios::binary)) {
    std::string why;
    if (!CopyFileAtomic(log, last, &why)) {
      environment.KeepLogMessage(
          1, "The previous log \"" + log + "\" could not be kept as \"" + last + "\": " + why);
    }
  }
  SQVLogFile& file = QVGetLogFile();
  if (file.Acquire(this, kLogLockTimeoutMs) != 1) {
    environment.KeepLogMessage(2, "The log file lock was not obtained; the log stays at \"" +
                                      std::string(platform::text::TextOf(file.path)) + "\".");
    return;
  }
  if (log.size() < SQVLogFile::kPathChars) {
    CopyField(file.path, log);
    // A fresh, empty file replaces the old one (a link there is replaced,
    // not followed).
    const pfs::FsStatus status = pfs::WriteFileAtomic(log, std::string_view());
    if (!status.Ok()) {
      environment.KeepLogMessage(2, "The log file \"" + log + "\" could not be created: " + status.message);
    }
  } else {
    environment.KeepLogMessage(2, "The log file path \"" + log + "\" is too long.");
  }
  file.Release(this);
}

void SQVCoreState::StartNetworkServices(const FrontendData& record) {
  // The start records as the settings file left them, with the front end's
  // overrides; the services start from what they then say.
  SQVNetworkSettings& settings = QVGetSettingsRecords().network;
  QVApplyNetworkOverrides(settings, record);
  SQVNetServiceConfig& http = network.http;
  SQVNetServiceConfig& rc = network.remoteControl;
  SQVNetServiceConfig& link = network.coreLink;
  auto take = [](SQVNetServiceConfig& service, int32_t bUse, const char (&ip)[kQVNetAddressChars], uint16_t port) {
    service.enabled = bUse != 0 ? 1 : 0;
    CopyField(service.ip, FieldText(ip));
    service.port = port;
  };
  take(http, settings.bUseHTTP, settings.http.ip, settings.http.port);
  take(rc, settings.bUseRemoteControl, settings.remoteControl.ip, settings.remoteControl.port);
  take(link, settings.bUseNCI, settings.nci.ip, settings.nci.port);
  link.port2 = settings.nci.NIIport;
  link.recvBuffer = settings.nci.qRecvBuffer;

  // An address is usable when it is empty (every local address), an IPv4
  // address, or the physical address of a local adapter, which is replaced
  // by that adapter's IPv4 address.
  auto resolve = [this](SQVNetServiceConfig& service, const char* name) {
    const std::string_view ip = FieldText(service.ip);
    if (ip.empty() || QVIsIPv4Address(ip)) return true;
    if (ip.front() != '-' && ip.front() != ':' && IsMacAddressText(ip)) {
      char found[kQVNetTextChars] = {};
      if (network.FindAdapterIpByMac(ip, found, nullptr) == 1) {
        LogPrintf(0, 0, "%s: the physical address \"%s\" is the adapter with the address %s.", name,
                  std::string(ip).c_str(), found);
        CopyField(service.ip, FieldText(found));
        return true;
      }
      LogPrintf(0, 1, "%s: no local adapter has the physical address \"%s\"; the service is switched off.",
                name, std::string(ip).c_str());
      return false;
    }
    LogPrintf(0, 1, "%s: \"%s\" is no IPv4 address; the service is switched off.", name,
              std::string(ip).c_str());
    return false;
  };
  auto start = [&](SQVNetServiceConfig& service, const char* name, int (SQVNetworkArea::*starter)()) {
    if (service.enabled == 0) return;
    if (!resolve(service, name) || (network.*starter)() != 1) {
      if (service.enabled != 0) {
        LogPrintf(0, 1, "%s could not be started on %s, port %i; the service is switched off.", name,
                  AddressText(service.ip), service.port);
      }
      service.enabled = 0;
      return;
    }
    LogPrintf(0, 0, "%s listens on %s, port %i.", name, AddressText(service.ip), service.port);
  };
  start(link, "Core link", &SQVNetworkArea::StartCoreLink);
  if (link.enabled != 0) {
    CQVHold hold(network.lock, true, pk::kInfinite);
    if (hold.Held()) network.subNetMaskClampTyp = record.subNetMaskClampTyp;
  }
  start(http, "HTTP control interface", &SQVNetworkArea::StartHttp);
  start(rc, "UDP remote control", &SQVNetworkArea::StartRemoteControl);
  if (http.enabled == 0 && rc.enabled == 0 && link.enabled == 0) {
    LogPrintf(0, 0, "Network services: none listening.");
  }
  // The start records say what was decided: an address that was a physical
  // one is the adapter's now, a service that could not start is off.
  auto giveBack = [](const SQVNetServiceConfig& service, int32_t& bUse, char (&ip)[kQVNetAddressChars]) {
    bUse = service.enabled;
    CopyField(ip, FieldText(service.ip));
  };
  giveBack(http, settings.bUseHTTP, settings.http.ip);
  giveBack(rc, settings.bUseRemoteControl, settings.remoteControl.ip);
  giveBack(link, settings.bUseNCI, settings.nci.ip);
}

int SQVCoreState::StartIdleScheduler(FrontendData* record) {
  CQVSAP_IdleCreate param;
  param.core = this;
  param.frontend = record;
  int32_t number = -1;
  if (environment.identity.NextInstanceNumber(&number, pk::kInfinite) != 1)
    return kQVErrNoUnifiedId;
  param.id = number;
  param.SetName("IDLE");

  CQVSchedulerAgent* const made = idleFactory_ != nullptr ? idleFactory_() : nullptr;
  if (made == nullptr) return kQVErrIdleSchedulerInit;
  const auto idle = CQVEntityRef<CQVSchedulerAgent>::Adopt(made);
  bool registered = false;
  auto fail = [&](int32_t code) {
    if (registered) {
      int32_t ignored = 0;
      agents.Unregister(idle.Get(), &ignored, pk::kInfinite);
    }
    idle->Destroy();
    return code;
  };

  SQVReplySlot slot;
  if (slot.Init(nullptr).EnsureEvent() != 1) return fail(25);  // "Could not create the signal interface."
  if (idle->Create(&param) != 1) return fail(param.error);
  int32_t error = 0;
  if (agents.Register(idle.Get(), &error, kQVRegisterFirstOnly | kQVRegisterAtFront, pk::kInfinite) != 1) {
    return fail(error);
  }
  registered = true;

  if (idle->PostRequest(kQVAgentReqActivateSync, pk::kInfinite, &error, &slot) != 1 || slot.Result() != 1) {
    return fail(52);  // "Error during activating agent."
  }
  slot.Reset();
  if (idle->PostRequest(kQVAgentReqStartSync, pk::kInfinite, &error, &slot) != 1 || slot.Result() != 1) {
    return fail(53);  // "Agent could not calculate request."
  }
  // The registry keeps its reference; the creator's goes with idle.
  return 0;
}

int SQVCoreState::LoadSettingsFile(const std::filesystem::path& file) {
  return QVLoadSettingsFile(environment, QVGetSettingsRecords(), file);
}

// ---------------------------------------------------------------------------
// Shut-down

void SQVCoreState::StopServices(uint32_t timeoutMs) {
  messageWindow.Stop(timeoutMs, 0);
  workerPool.Stop(timeoutMs);
  network.StopServices();
  network.ResetLists();
  if (terminateHandlerKept != 0) {
    std::set_terminate(savedTerminateHandler);
    savedTerminateHandler = nullptr;
    terminateHandlerKept = 0;
  }
  if (crashFilterInstalled != 0) {
    QVRemoveCrashFilter();
    crashFilterInstalled = 0;
  }
  for (int slot = 0; slot < kQVInteractionSlotCount; ++slot) QVSetInteractionName(slot, "", 0);
  projectManager.Reset();
}

int SQVCoreState::Shutdown(uint32_t timeoutMs) {
  const bool wasStarted = started_;
  // The behaviour agents first, "IDLE" last.
  agents.UnregisterAll(timeoutMs);
  CQVEntityRef<CQVAgent> idle;
  if (agents.FindIdle(timeoutMs, &idle) == 1) {
    int32_t error = 0;
    agents.Unregister(idle.Get(), &error, timeoutMs);
    idle->Destroy();
  }
  StopServices(timeoutMs);
  started_ = false;
  if (wasStarted) LogPrintf(0, 0, "Nuvexa core was stopped");
  // Last, so that the stops above could still take the core's locks.
  QVSetCoreAbort();
  return wasStarted ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Small routines

void QVTerminateHandler() {
  QVWriteLogLine("terminate function", 3, 1000);
  std::fputs("Nuvexa: terminate function\n", stderr);
  std::abort();
}
