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

// The description QVSetCustomContentSpace builds a content space from. Its
// layout is that of the 372-byte summary entry (SQVUMA_CustomCntSpaceInfo),
// so the front ends use one record for both; the three flags are not read.
struct SQVUMA_CustomContentSpaceCont {
  int32_t width;
  int32_t height;
  int32_t typ;  // 1 3D model texture space, 2 perspective view pose, 3 display content rectangles
  char Name[72];
  int32_t bModel;
  int32_t bPose;
  int32_t bVCR;
  // The model file of a type-1 space; empty: a flat plane over DefaultModel.
  char modelFile[260];
  // Default model rectangle.
  float left;
  float top;
  float right;
  float bottom;
};
static_assert(sizeof(SQVUMA_CustomContentSpaceCont) == 372);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, typ) == 8);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, Name) == 12);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, bModel) == 84);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, modelFile) == 96);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, left) == 356);
static_assert(offsetof(SQVUMA_CustomContentSpaceCont, bottom) == 368);

// Where a display or group entry of a type-3 content space lies: its
// rectangle in root-group coordinates and the size of its outermost group.
struct SQVContentSpaceElementRect {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  int32_t outerWidth;
  int32_t outerHeight;
};

struct SQVEnvironment {
 private:
  // First: every part works in it.
  SQVEnvironmentFrame frame_;

 public:
  CQVEnvironmentIdentity identity{frame_};
  CQVEnvironmentFolders folders{frame_, identity};
  CQVEnvironmentBlocks blocks{frame_};
  CQVEnvironmentGUI gui{frame_, identity};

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

  // ---- Custom content spaces (QVEnvironmentContentSpaces.cpp) ----
  // Names are compared exactly. Results: 1 done; -2 with error 12 (not set
  // up), 13 (a missing name or an invalid argument), 21 (not found) or the
  // error given below; the lock's own result with error 17 when the lock is
  // not obtained (shared for reading and saving, exclusive for changes and
  // loading). An error out-parameter may be null.

  // Copies the space of that type (0..3) and name, with its model data,
  // poses and display content rectangles, into out. 75 when copying failed.
  int GetCustomContentSpace(SQVCustomContentSpace* out, uint32_t typ, const char* name, int32_t* error,
                            uint32_t timeoutMs);
  // Stores a copy, replacing the space of equal type and name, else
  // appending. 13 for a space that is not valid, 74 when storing failed.
  int AddCustomContentSpace(const SQVCustomContentSpace& space, int32_t* error, uint32_t timeoutMs);
  // AddCustomContentSpace of a space built from the description: a type-2
  // space gets one perspective pose looking from (0, 0, 500) at the origin;
  // a type-1 space without model file keeps an empty model file name (a
  // flat plane over the default model rectangle). 37 when memory runs out.
  int SetCustomContentSpace(const SQVUMA_CustomContentSpaceCont* description, int32_t* error,
                            uint32_t timeoutMs);
  // Removes every space of the type (21 when there is none); with bSave the
  // file is then written as SaveContentSpacesIni(null) does (17 when that
  // fails; the spaces are gone either way).
  int DeleteCustomContentSpaces(uint32_t typ, int32_t bSave, int32_t* error, uint32_t timeoutMs);
  // Removes the first space of that name, whatever its type.
  int DeleteCustomContentSpace(const char* name, int32_t* error, uint32_t timeoutMs);
  // One summary entry per space, in list order (the list is emptied first).
  // 81 for an empty list, 43 when memory runs out.
  int GetCustomContentSpaceListInfo(SQVCntSpaceInfoList* out, int32_t* error, uint32_t timeoutMs);
  // The first pose of the type-2 space of that name, converted into the
  // exported record (zeroed first). 21 when there is no such space or its
  // first pose is not valid.
  int GetContentSpacePerspViewPose(SQVUMA_PerspViewProjectPoseParam* out, const char* name, int32_t* error,
                                   uint32_t timeoutMs);
  // The display entry, else the group entry, with that hardware id in the
  // display content rectangles of the type-3 space named modelFileName:
  // its rectangle and a copy of the entry. 1 found; -2 otherwise (outs
  // zeroed), also for null or empty arguments or when the environment or
  // its lock is not available.
  int FindContentSpaceElement(SQVContentSpaceElementRect* rect, SQVVCRElement* element,
                              const char16_t* modelFileName, const char16_t* hwID, uint32_t timeoutMs);
  // Replaces the list with the spaces of the content-space file: an
  // absolute name as it is (16 when it cannot be read), a null, empty or
  // relative one looked up with FindFileW (the default name
  // "QVContentSpaces.ini" for null or empty; not found: 21). 75 when the
  // text is not XML or has no root Qelvar (the list is then left as it
  // was), 37 when memory runs out. Entries that are rejected are dropped:
  // -2 with 17, the loaded flag 0; the others stay loaded. A model file
  // that is not found is looked up by its last name component; when that
  // fails too, a type-1 space is dropped and the others keep an empty model
  // file name.
  int LoadContentSpacesIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs);
  // Writes the list to the file ResolveWriteFileName gives for the name
  // (default "QVContentSpaces.ini"), through the atomic writer with CR LF
  // line ends: a failed save leaves the previous file as it was. 17 when
  // the name, the text or the file cannot be made.
  int SaveContentSpacesIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs);
  // The loaded flag of the list: 1 when the last load read every entry.
  int32_t ContentSpacesLoaded();
  int32_t ContentSpaceCount();

 private:
  // Frees every queued GUI manipulation request (QVEnvironmentInteraction.cpp).
  void FreeGUIManipulationRequests();
  // SaveContentSpacesIni's work; the caller holds the lock.
  int SaveContentSpacesLocked(const char16_t* fileName, int32_t* error);

  // The GUI manipulation requests waiting for the front end (oldest first).
  SQVGUIManipulationRequest* guiRequestHead_ = nullptr;
  SQVGUIManipulationRequest* guiRequestTail_ = nullptr;
  int64_t guiRequestCount_ = 0;
  std::atomic<bool> shutdownAllowed_{false};

  // The custom content spaces and the name of the file they came from
  // (QVEnvironmentContentSpaces.cpp); guarded by lock_.
  std::unique_ptr<SQVContentSpaceFile> contentSpaces_;
};
