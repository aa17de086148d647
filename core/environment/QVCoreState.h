#pragma once
// The core state: everything the core library keeps for the whole process,
// in one object that exists from the first use of the library to its end.
// Every exported function reaches its area of it, every entity holds a
// pointer to it. Its areas, in construction order:
//   1. the data-set registry
//   2. the environment (folders, front-end window, settings blocks, id
//      allocator, window-class table)
//   3. the agent registry ("IDLE" first, then the behaviour agents)
//   4. the registry of input, GUI-transceiver and process agents
//   5. the network area
//   6. the message-window thread (idle until start-up)
//   7. the worker pool
//   8. the native-warp area
//   9. the project-manager area
//  10. the terminate handler kept while the core's own is installed
// (The inter-process interface area joins between 7 and 8 with the process
// interface.) Each area that has a lock creates it in its constructor and is
// ready exactly when that worked. Nothing is read from disk until Start.
//
// While it exists, the core state is the id allocator and the holder of the
// entity registries of every entity (QVCoreServices.h), and its agent
// registry is the runtime's registry seam; its destructor gives both back.
//
// Start is what QVInit runs; Shutdown is QVTerminate's body: the agents end,
// the services stop, and the core abort event is signalled. Start resets the
// abort event again, so the core can be started and stopped repeatedly.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>

#include "core/environment/QVAppFrontendData.h"
#include "core/environment/QVEnvironment.h"
#include "core/environment/QVEnvironmentWindowClasses.h"
#include "core/network/QVNetworkArea.h"
#include "core/presentation/QVNativeWarpArea.h"
#include "core/project/QVProjectManagerArea.h"
#include "core/records/parsers/QVDefinitionFileParsers.h"
#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/pools/QVWorkerPool.h"
#include "core/runtime/scheduling/QVAgentRegistry.h"
#include "core/runtime/services/QVMessageWindow.h"

class CQVSchedulerAgent;
class CQVCoreServices;

// Makes a new, not yet created idle scheduler object and hands over the
// creator's reference; null when none could be made. The agents' folder
// installs it (it is built on this one).
using QVIdleSchedulerFactory = CQVSchedulerAgent* (*)();

struct SQVCoreStateSetup {
  SQVEnvironmentSetup environment;
  // Processor cores the worker pool is sized for; 0 asks the system.
  int32_t processorCores = 0;
};

// Time-out of every agent stop of Shutdown.
inline constexpr uint32_t kQVShutdownAgentTimeoutMs = 10000;

struct SQVCoreState {
  SQVEntityRegistry dataSets;
  SQVEnvironment environment;
  CQVEnvironmentWindowClasses windowClasses{environment};
  SQVAgentRegistry agents;
  SQVEntityRegistry entities;
  SQVNetworkArea network{this};
  SQVMessageWindow messageWindow;
  SQVWorkerPool workerPool;
  SQVNativeWarpArea nativeWarp{this};
  SQVProjectManagerArea projectManager{this};
  std::terminate_handler savedTerminateHandler = nullptr;
  int32_t terminateHandlerKept = 0;
  // 1 while this state's start installed the crash filter (QVCrashFilter.h).
  int32_t crashFilterInstalled = 0;

  explicit SQVCoreState(const SQVCoreStateSetup& setup = {});
  // StopServices without time-out, then the areas in reverse order.
  ~SQVCoreState();
  SQVCoreState(const SQVCoreState&) = delete;
  SQVCoreState& operator=(const SQVCoreState&) = delete;

  void SetIdleSchedulerFactory(QVIdleSchedulerFactory factory) { idleFactory_ = factory; }

  // Starts the core with the front end's record: settings file, folders,
  // log, message-window thread, worker pool, network services, then the idle
  // scheduler "IDLE" created, registered, activated and started. 0 started;
  // otherwise the error code that ended start-up (5 no record or no module,
  // 12, 17, 25, 34, 35 no idle scheduler could be made, 49 the agent registry
  // is not empty, 52 "IDLE" refused its activation, 53 its start, 70, 74, 75,
  // or the error of the message-window thread, of the idle scheduler's
  // creation or of its registration). Start clears the first character of
  // the record's coreIP when that text is not an IPv4 address. While the
  // core runs (IsStarted), a start is refused with 49 before anything
  // changes, the caller's record included.
  int Start(QVRunTimeEnvironement::SQVAppFrontendData* record);

  // Stops what start-up started outside the agent tree: the message-window
  // thread, the worker pool (with the time-out), the network services and
  // lists, the kept terminate handler and the crash filter (the previous
  // signal actions come back), the interaction name slots and the
  // project-manager area.
  void StopServices(uint32_t timeoutMs);

  // Reads the settings file into the process's settings records and the
  // environment's blocks (see QVSettingsFile.h). Problems are kept for the
  // log. 1 read; 0 not read; -1 not well-formed.
  int LoadSettingsFile(const std::filesystem::path& file);

  // QVTerminate's body: every agent is stopped ("IDLE" last), the services
  // stop, "Nuvexa core was stopped" is logged (log level above 0), and the
  // core abort event is signalled so that whatever still waits on the core
  // ends. 1 when "IDLE" was running, 0 when the core was not started.
  int Shutdown(uint32_t timeoutMs = kQVShutdownAgentTimeoutMs);

  // The look-ups of the data-set registry (see QVDataSetLookup.h, where the
  // agents below the core state reach them).
  int FindDataSetByName(CQVEntityRef<CQVDataSet>* out, const char* name, int32_t* error, uint32_t timeoutMs) {
    return QVFindDataSetByName(this, out, name, error, timeoutMs);
  }
  int FindDataSetById(CQVEntityRef<CQVDataSet>* out, int32_t id, int32_t* error, uint32_t timeoutMs) {
    return QVFindDataSetById(this, out, id, error, timeoutMs);
  }
  int SubscribeDataSetByName(CQVIO_Subscribe** out, const char* name, CQVAgent* agent, int32_t open,
                             const SQVSubscribeOptions* options, int32_t reserved, int32_t* error,
                             uint32_t timeoutMs) {
    return QVSubscribeDataSetByName(this, out, name, agent, open, options, reserved, error, timeoutMs);
  }
  int SubscribeDataSetById(CQVIO_Subscribe** out, int32_t id, CQVAgent* agent, int32_t open,
                           const SQVSubscribeOptions* options, int32_t reserved, int32_t* error,
                           uint32_t timeoutMs) {
    return QVSubscribeDataSetById(this, out, id, agent, open, options, reserved, error, timeoutMs);
  }
  int LockDataSetByName(CQVEntityRef<CQVDataSet>* out, const char* name, CQVAgent* holder, int32_t exclusive,
                        int32_t* error, uint32_t timeoutMs) {
    return QVLockDataSetByName(this, out, name, holder, exclusive, error, timeoutMs);
  }
  int LockDataSetById(CQVEntityRef<CQVDataSet>* out, int32_t id, CQVAgent* holder, int32_t exclusive,
                      int32_t* error, uint32_t timeoutMs) {
    return QVLockDataSetById(this, out, id, holder, exclusive, error, timeoutMs);
  }
  int LockDataSet(CQVDataSet* dataSet, CQVAgent* holder, int32_t exclusive, int32_t reserved,
                  uint32_t timeoutMs) {
    return QVLockDataSet(this, dataSet, holder, exclusive, reserved, timeoutMs);
  }

  // Whether the last Start succeeded and no Shutdown followed.
  bool IsStarted() const { return started_; }

 private:
  // Installs this state as the core services and the agent registry seam
  // (again, when another state took over meanwhile).
  void InstallServices();

  // The steps of Start, in their order. A step that can end start-up returns
  // false with the code Start returns.

  // Services installed again, whatever a previous start left stopped, the
  // record's core address checked, the core abort event reset.
  void BeginStart(QVRunTimeEnvironement::SQVAppFrontendData& record);
  // The core state, module handle, front-end window, presenter count and
  // core address into the environment.
  bool TakeStartRecord(const QVRunTimeEnvironement::SQVAppFrontendData& record, int32_t* code);
  // The base data and ini folders the front end names.
  bool TakeNamedFolders(const QVRunTimeEnvironement::SQVAppFrontendData& record, int32_t* code);
  // The settings file, from a trusted place only.
  void LoadSettings();
  // The content spaces, the surface definitions and the cache files.
  void LoadDefinitionFiles();
  // The data folders, the ini folder's default and a fresh log.
  void PrepareDataFoldersAndLog();
  // The network lists emptied, then the window of the HTTP control
  // interface.
  bool StartControlWindow(const QVRunTimeEnvironement::SQVAppFrontendData& record, int32_t* code);
  // Returns the processor cores it was sized for.
  int32_t StartWorkerPool();
  void CleanTempFolder();
  void ApplyLogLevel(const QVRunTimeEnvironement::SQVAppFrontendData& record);
  // The lines that describe this start.
  void LogStartState(int32_t cores);
  // The terminate handler and, beside it, the crash filter.
  void KeepTerminateHandler();
  // Opens the serial information display's port when the settings switch it
  // on; a port that cannot be opened switches it off, with a log line.
  void OpenSerialInfoDisplay();
  void InstallCrashFilter();
  // Own host addresses, then the network services.
  void StartNetwork(const QVRunTimeEnvironement::SQVAppFrontendData& record);
  int StartIdleScheduler(QVRunTimeEnvironement::SQVAppFrontendData* record);
  // Start's result from the idle scheduler's.
  int FinishStart(int result);
  // Start's result when a step before the log ended it: the kept notices
  // are written out first.
  int EndStartEarly(int32_t code);

  void StartNetworkServices(const QVRunTimeEnvironement::SQVAppFrontendData& record);
  void RotateLog(const std::string& folder);

  QVIdleSchedulerFactory idleFactory_ = nullptr;
  int32_t processorCores_ = 0;
  bool started_ = false;
  std::shared_ptr<CQVCoreServices> services_;
  std::shared_ptr<CQVAgentRegistrySeam> seam_;
};

// The terminate handler while the core runs with DebugOptions/ErrorHandling
// CatchUnhandled set: logs "terminate function" as a fatal error (nothing
// blocks on a message box in a headless run) and ends the process.
[[noreturn]] void QVTerminateHandler();
