#pragma once
// The core's environment: where the core runs and where its files are. One
// object, guarded by its own CQVRWLock, holding the module folder, the base
// data folder with its nine standard sub-folders, the ini folder for
// definition and cache files, the shared application-data folder, the front
// end's window and module handle, the core identity, the clock calibration,
// the id allocator, the window-class table, the settings blocks that can
// change at run time (QVSettingsBlocks.h) and the GUI channel list
// (core/runtime/QVGUICtrlData.h).
//
// Folders. Inside the program every path uses '/', and a folder held here
// always ends with one. The default base data folder is "Nuvexa/" below the
// machine-wide application-data folder (platform/fs: NUVEXA_COMMON_APPDATA,
// else $XDG_DATA_HOME), not a folder beside the installed binaries, which an
// installed program cannot write. Folders the environment creates are never
// group- or world-writable, whatever creation mode a caller names.
//
// Results: 1 done, -2 refused (error 12 when the environment is not set up),
// or the lock's own result (0 time-out, -1 aborted, -2 failed) when the lock
// was not obtained. Error codes index the core's error-text table.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment/QVEnvironmentBlocks.h"
#include "core/environment/QVEnvironmentContentSpaces.h"
#include "core/environment/QVEnvironmentFolders.h"
#include "core/environment/QVEnvironmentFrame.h"
#include "core/environment/QVEnvironmentGUI.h"
#include "core/environment/QVEnvironmentIdentity.h"
#include "core/environment/QVSettingsBlocks.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/sync/QVRWLock.h"
#include "core/runtime/sync/QVSyncParam.h"
#include "platform/messages/Msg.h"
#include "platform/wintypes/WinTypes.h"

struct SQVCoreState;
struct SQVUMA_BehaviourRequest;
struct SQVGUIManipulationRequest;
struct SQVCustomContentSpace;
struct SQVContentSpaceFile;
struct SQVCntSpaceInfoList;
struct SQVVCRElement;
struct SQVUMA_PerspViewProjectPoseParam;

// What InitiateShutdown asks of the operating system.
struct SQVShutdownRequest {
  uint32_t timeoutSeconds;
  char message[1024];
  int32_t closeAppsWithoutAsking;
  int32_t restartAfterShutdown;
  uint32_t reasonCode;
};
static_assert(sizeof(SQVShutdownRequest) == 1040);

struct SQVEnvironment {
 private:
  // First: every part works in it.
  SQVEnvironmentFrame frame_;

 public:
  CQVEnvironmentIdentity identity{frame_};
  CQVEnvironmentFolders folders{frame_, identity};
  CQVEnvironmentBlocks blocks{frame_};
  CQVEnvironmentGUI gui{frame_, identity};
  CQVEnvironmentContentSpaces contentSpaces{frame_, folders};

  SQVEnvironment();
  ~SQVEnvironment();
  SQVEnvironment(const SQVEnvironment&) = delete;
  SQVEnvironment& operator=(const SQVEnvironment&) = delete;

  // Set-up, once, when the core state is constructed: lock, process record,
  // clock calibration (about 100 ms: twelve samples 8 ms apart), module
  // folder, default folders, the blocks' defaults. 1 ready; -2 when the
  // module folder cannot be found or does not fit (the environment stays
  // not ready); 0 when it was set up before (nothing changes).
  int Setup(const SQVEnvironmentSetup& setup = {});
  bool IsReady() const;
  // The lock, for callers of FindFile, FindFileW, FindTrustedFile and
  // ResolveWriteFileName, which take no lock themselves.
  CQVRWLock& Lock() { return frame_.lock; }

  // ---- Forwards for callers outside the environment's folder ----

  int NextInstanceNumber(int32_t* number, uint32_t timeoutMs) {
    return identity.NextInstanceNumber(number, timeoutMs);
  }
  int GetFrontendWindow(platform::messages::WindowId* window, int32_t* error, uint32_t timeoutMs) {
    return identity.GetFrontendWindow(window, error, timeoutMs);
  }
  int GetCoreIP(std::string* ip, uint32_t timeoutMs) { return identity.GetCoreIP(ip, timeoutMs); }
  int GetFolders(SQVEnvFolders* out, uint32_t timeoutMs) { return folders.GetFolders(out, timeoutMs); }
  int FindTrustedFile(std::string* result, std::string_view name, int32_t mode, int32_t* error) {
    return folders.FindTrustedFile(result, name, mode, error);
  }
  int FindTrustedFileW(std::u16string* result, std::u16string_view name, int32_t mode, int32_t* error) {
    return folders.FindTrustedFileW(result, name, mode, error);
  }
  int32_t WindowClassUseCount(int32_t classIndex) { return gui.WindowClassUseCount(classIndex); }

  // ---- Messages kept until the log is open ----

  // At most 256 messages of at most 4096 bytes each are kept; later ones are
  // counted and reported as one line.
  void KeepLogMessage(int8_t severity, std::string text) { frame_.kept.Keep(severity, std::move(text)); }
  std::vector<SQVKeptLogMessage> KeptLogMessages() const { return frame_.kept.Copy(); }
  // Writes the kept messages to the log (verbosity 0) and forgets them.
  // Returns how many there were.
  int WriteKeptLogMessages() { return frame_.kept.WriteToLog(); }

  // ---- Front-end requests (QVEnvironmentInteraction.cpp) ----

  // Control data into the GUI data set with that id (write request 104 with
  // the entry index and value). Each attempt takes the data-set registry
  // shared, tries the data set's own lock for 5 ms and lets the registry go
  // again, so an agent that keeps its data set locked delays only this
  // caller. 1 written (subscribers told); 0 refused (12, 13 for a negative
  // id or index); -1 no access (18, or 114 when the time-out ran out); the
  // write's result with error 74 (released without telling anyone).
  int SetInteractData(int32_t dataSetId, int32_t entryIndex, const SQVUMA_GUICtrlData* data, int32_t* error,
                      uint32_t timeoutMs, int32_t value);
  // Request 120 read from / written into the GUI data set (notify types
  // 0..5; the writer then writes request 173 with the value). Results as
  // SetInteractData, without 114; a read the data set refuses gives 75.
  int GetInteractNotify(int32_t* notifyType, int32_t dataSetId, int32_t* error, uint32_t timeoutMs);
  int SetInteractNotify(int32_t dataSetId, int32_t notifyType, int32_t* error, uint32_t timeoutMs, int32_t value);
  // Hands a behaviour request to "IDLE" through the data set "APP" (write
  // 115). Without waiting: 1 once it is queued. With waiting: the reply's
  // result (0 or more); the request carries the reply slot only while it is
  // written. 0 refused (12, 13 for a kind outside 1..32); -1 failed (71, 18,
  // 74, 72).
  int SubmitBehaviourRequest(SQVUMA_BehaviourRequest* request, int32_t* error, int32_t wait, uint32_t timeoutMs);
  // Queues a copy for the front end and posts window message 1079 to the
  // front-end window when the queue was empty. 1 queued; -2 refused (12, 7
  // without a front-end window, 37 no memory); the lock's result with 70.
  int PushGUIManipulationRequest(const SQVGUIManipulationRequest* request, int32_t* error, uint32_t timeoutMs);
  // The oldest queued request, taken out of the queue (the caller frees it
  // with QVFreeGUIManipulationRequest); null when the queue is empty.
  SQVGUIManipulationRequest* PopGUIManipulationRequest(uint32_t timeoutMs);
  int32_t GUIManipulationRequestCount();
  // Asks the operating system to power the machine off (or restart it).
  // Off unless the settings allow it (SetSystemShutdownAllowed): a core
  // that runs a display installation must not be switched off by whoever
  // can reach one of its interfaces. 1 started; -2 with 12, 37 (not
  // allowed) or 48 (the system refused).
  int InitiateShutdown(const SQVShutdownRequest& request, int32_t* error);
  void SetSystemShutdownAllowed(bool allowed);
  bool IsSystemShutdownAllowed() const;

 private:
  // Frees every queued GUI manipulation request (QVEnvironmentInteraction.cpp).
  void FreeGUIManipulationRequests();

  // The GUI manipulation requests waiting for the front end (oldest first).
  SQVGUIManipulationRequest* guiRequestHead_ = nullptr;
  SQVGUIManipulationRequest* guiRequestTail_ = nullptr;
  int64_t guiRequestCount_ = 0;
  std::atomic<bool> shutdownAllowed_{false};
};
