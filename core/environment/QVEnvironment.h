#pragma once
// The core's environment: where the core runs and where its files are. One
// object in parts, one concern each, that share the environment's one lock
// and its set-up flag (QVEnvironmentFrame.h):
//   identity       the core identity and address, the process record, the
//                  module handle, the front end's window, the core state,
//                  the presenter count, the clock calibration and the id
//                  allocator (QVEnvironmentIdentity.h)
//   folders        the module, base data, ini and shared folders, the file
//                  look-ups over them and the standard start script
//                  (QVEnvironmentFolders.h)
//   blocks         the settings blocks that can change at run time
//                  (QVEnvironmentBlocks.h)
//   gui            the GUI channel list and the window-class table
//                  (QVEnvironmentGUI.h)
//   contentSpaces  the custom content spaces and their file
//                  (QVEnvironmentContentSpaces.h)
//   interaction    the front end's requests, the GUI manipulation queue and
//                  the shutdown (QVEnvironmentInteraction.h)
//   definitions    the marker sets, surface definitions and caches with
//                  their files (QVEnvironmentDefinitions.h)
//   devices        the cameras and output devices and their file
//                  QVDevices.ini (QVEnvironmentDevices.h)
// The environment itself sets the parts up and keeps the messages that wait
// for the log.
//
// Results: 1 done, -2 refused (error 12 when the environment is not set up),
// or the lock's own result (0 time-out, -1 aborted, -2 failed) when the lock
// was not obtained. Error codes index the core's error-text table.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/environment/QVEnvironmentBlocks.h"
#include "core/environment/QVEnvironmentContentSpaces.h"
#include "core/environment/QVEnvironmentDefinitions.h"
#include "core/environment/QVEnvironmentDevices.h"
#include "core/environment/QVEnvironmentFolders.h"
#include "core/environment/QVEnvironmentFrame.h"
#include "core/environment/QVEnvironmentGUI.h"
#include "core/environment/QVEnvironmentIdentity.h"
#include "core/environment/QVEnvironmentInteraction.h"
#include "core/environment/QVEnvironmentThumbnails.h"
#include "core/environment/QVThumbnailCache.h"
#include "core/runtime/sync/QVRWLock.h"
#include "platform/messages/Msg.h"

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
  CQVEnvironmentInteraction interaction{frame_, identity};
  CQVEnvironmentDefinitions definitions{frame_, folders};
  CQVEnvironmentDevices devices{frame_, folders};
  // The thumbnails of media files, below the base data folder's "TNC/".
  SQVThumbnailCache thumbnails;

  SQVEnvironment();
  ~SQVEnvironment();
  SQVEnvironment(const SQVEnvironment&) = delete;
  SQVEnvironment& operator=(const SQVEnvironment&) = delete;

  // Set-up, once, when the core state is constructed: lock, the identity's
  // share (process record, clock calibration: about 100 ms, twelve samples
  // 8 ms apart), module folder, default folders, the blocks' defaults. 1
  // ready; -2 when the module folder cannot be found or does not fit (the
  // environment stays not ready); 0 when it was set up before (nothing
  // changes).
  int Setup(const SQVEnvironmentSetup& setup = {});
  bool IsReady() const;
  // The lock, for callers of the folders' FindFile, FindFileW,
  // FindTrustedFile and ResolveWriteFileName, which take no lock themselves.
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
  int LoadDevicesIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs) {
    return devices.LoadDevicesIni(fileName, error, timeoutMs);
  }
  int SaveDevicesIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs) {
    return devices.SaveDevicesIni(fileName, error, timeoutMs);
  }
  int SaveDevicesIniDom(uint32_t timeoutMs) { return devices.SaveDevicesIniDom(timeoutMs); }
  int SerializeDeviceLists(CQVArrayT<uint8_t>& bytes, int32_t mode, int32_t bOnlyWithCore, uint32_t timeoutMs) {
    return devices.SerializeDeviceLists(bytes, mode, bOnlyWithCore, timeoutMs);
  }
  int PutDevicePose(const SQVModelPoseParameter3D& pose, int32_t mode, const char* name, const char* core,
                    int32_t* error, uint32_t timeoutMs) {
    return devices.PutDevicePose(pose, mode, name, core, error, timeoutMs);
  }
  int GetDevicePose(SQVModelPoseParameter3D* out, int32_t mode, double width, double height, const char* name,
                    const char* core, int32_t* error, uint32_t timeoutMs) {
    return devices.GetDevicePose(out, mode, width, height, name, core, error, timeoutMs);
  }
  int PutDeviceIntrinsic(const SQVIntrinsicParameter& entry, const char* name, int32_t mode, const char* core,
                         int32_t* error, uint32_t timeoutMs) {
    return devices.PutDeviceIntrinsic(entry, name, mode, core, error, timeoutMs);
  }
  int CopyCameraIntrinsics(SQVCameraIntrinsicsCopy* target, int32_t* error, uint32_t timeoutMs) {
    return devices.CopyCameraIntrinsics(target, error, timeoutMs);
  }

  // ---- Thumbnail cache and file-usage cache ----

  // Loads the index base data folder + "TNC/QVTNS.ini" (shared hold for the
  // path, then the exclusive lock, both without time-out). 1 with the
  // loader's error (21 for a missing or foreign index: the cache is empty);
  // -2 with 17 (no base data folder), 48 (the path does not fit) or the
  // loader's error.
  int LoadThumbnailCache(int32_t* error);
  // Writes the index (UTF-16LE with its byte-order mark, a line per entry)
  // under a shared hold without time-out. 1; -2 with 48 when the cache was
  // never loaded, 118 when the file could not be written.
  int SaveThumbnailCache(int32_t* error);
  // The cache entry of the media file at path, made (or made again when the
  // file changed) as needed: size > 0 asks for that thumbnail size, 0 or
  // less for any. Paths are compared exactly (case-sensitive file names).
  // An entry whose square is larger than asked because its image was larger
  // serves every size that would make the same square. 1 with a copy in
  // *result; -2 with 13 (empty path) or 75 (cache not loaded, path of 260
  // characters or more, file missing, no free thumbnail name, thumbnail not
  // made); the lock's value with 17 when the lock was not obtained.
  int GetThumbnail(const char16_t* path, int32_t size, SQVThumbnailEntry* result, int32_t* error,
                   uint32_t timeoutMs);
  // Writes FileUsage.ini into the ini folder from record (type 90). 1; 0 with
  // 5 for another type or no init buffer; -1 with 21 (environment not set
  // up, lock not obtained, no ini folder or the path does not fit), 43 (a
  // field without its NUL) or 118 (write failed).
  int SaveFileUsageCache(const SQVUMA_GUICtrlData* record, int32_t* error, uint32_t timeoutMs);

  // ---- Data-path switching ----

  // Switches the base data folder to folder and takes its files: the
  // device definitions, the marker sets, the content spaces and the surface
  // definitions in it, the three caches in its "Config/"; a file that does
  // not exist is created empty. Every file is read into new stores first;
  // only when all seven were read are the stores put in place together, then
  // the thumbnail index of the folder is loaded (its result is the call's).
  // On a failure the environment stays on its old folder with its old
  // stores and the failing step's result and error are returned. 13 empty
  // folder, 74 folder not taken or a path too long, 70 lock.
  int InitToDataPath(const char* folder, int32_t* error);
  // Switches to folder and reads the stores again from the default
  // look-up; missing or unreadable files leave their store empty and create
  // nothing (a surface definition file that is not found or not read sets
  // error 75 and the call goes on). The stores change together at the end.
  int ReloadFromDataPath(const char* folder, int32_t* error);

  // ---- Messages kept until the log is open ----

  // At most 256 messages of at most 4096 bytes each are kept; later ones are
  // counted and reported as one line.
  void KeepLogMessage(int8_t severity, std::string text) { frame_.kept.Keep(severity, std::move(text)); }
  // A start-up notice (see SQVKeptLogMessage): standard error at once, the
  // log whatever its level and the front end when the kept messages are
  // written.
  void KeepNotice(int8_t severity, int32_t code, std::string text) {
    frame_.kept.Notice(severity, code, std::move(text));
  }
  std::vector<SQVKeptLogMessage> KeptLogMessages() const { return frame_.kept.Copy(); }
  // Writes the kept messages to the log (ordinary ones at verbosity 0,
  // notices whatever the level) and forgets them; each notice is also posted
  // to the front-end window, when there is one, as a console entry of the
  // error class with its code (kQVMsgConsoleEntry). Returns how many there
  // were.
  int WriteKeptLogMessages();
};
