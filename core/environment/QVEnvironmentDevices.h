#pragma once
// The environment's part that keeps the device lists: the cameras (their
// intrinsics, poses and camera-space conversions) and the output devices
// (displays and projectors), with the device definition file QVDevices.ini
// they are kept in, the per-device poses and intrinsics, and the packed
// form other cores read.
//
// Results: 1 done; -2 refused (error 12 when the environment is not set up)
// or the error given below; the lock's own result with error 17 when the
// lock is not obtained (shared for reading and saving, exclusive for
// changes and loading). An error out-parameter may be null.
//
// Mode: kQVDevicesOutput addresses the output devices (by name and core
// address: with an address the entry of both, without one the entry of that
// name and no address), kQVDevicesCameras the cameras (by name).

#include <cstdint>
#include <functional>

#include "core/environment/QVEnvironmentFrame.h"
#include "core/records/params/QVCameraIntrinsics.h"
#include "core/records/params/QVDisplayDeviceParam.h"
#include "core/runtime/base/QVArray.h"

class CQVEnvironmentFolders;

inline constexpr int32_t kQVDevicesOutput = 0;
inline constexpr int32_t kQVDevicesCameras = 2;

// A record that carries a camera list (CopyCameraIntrinsics fills it).
struct SQVCameraIntrinsicsCopy {
  SQVCameraIntrinsicsList list;
};

class CQVEnvironmentDevices {
 public:
  CQVEnvironmentDevices(SQVEnvironmentFrame& frame, const CQVEnvironmentFolders& folders);
  ~CQVEnvironmentDevices();
  CQVEnvironmentDevices(const CQVEnvironmentDevices&) = delete;
  CQVEnvironmentDevices& operator=(const CQVEnvironmentDevices&) = delete;

  // ---- The device definition file ----

  // Reads the file into new lists and puts them in place of the held ones
  // only when every camera and every display was read; otherwise the held
  // lists stay as they were (-2 with 75), so that a later save cannot drop
  // devices the file had. An absolute name is used as it is (16 when it
  // cannot be read); a null, empty or relative one is looked up with
  // FindFileW ("QVDevices.ini" for null or empty; not found: 21). The file
  // is UTF-8; one that is not valid UTF-8 (an older file in ISO-8859-1) is
  // decoded as ISO-8859-1. 75 when it cannot be read or is not XML with the
  // root Qelvar. Texts longer than their fields are cut between whole
  // characters; file names of external files that cannot be read are
  // emptied.
  int LoadDevicesIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs);
  // Writes both lists, in UTF-8 with CR LF line ends and no line end after
  // the last line, to the name ResolveWriteFileName gives ("QVDevices.ini"
  // by default), through the atomic writer: a failed save leaves the
  // previous file. 17 when the name, the text or the file cannot be made.
  int SaveDevicesIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs);
  // The same content built as a document (the element writers of the
  // records; no indentation), written to the default name resolved for
  // writing. 1 written or -2.
  int SaveDevicesIniDom(uint32_t timeoutMs);

  // ---- Device stores ----

  // Appends the packed camera list (kQVDevicesCameras) or output-device list
  // (kQVDevicesOutput; with bOnlyWithCore only the devices bound to a core,
  // and the count counts only those) to bytes. 1; -2 without an error code
  // when bytes cannot grow (nothing appended), for another mode or when the
  // environment is not set up.
  int SerializeDeviceLists(CQVArrayT<uint8_t>& bytes, int32_t mode, int32_t bOnlyWithCore,
                           uint32_t timeoutMs);
  // Stores the pose for the device, creating its entry at the list's end
  // when there is none; the pose replaces the one of the same truncated
  // size. 13 for an invalid pose, an empty name or another mode; 37 when no
  // entry can be made; 43 when the poses cannot grow (an entry made by the
  // call is removed again).
  int PutDevicePose(const SQVModelPoseParameter3D& pose, int32_t mode, const char* name, const char* core,
                    int32_t* error, uint32_t timeoutMs);
  // Copies the device's pose of width x height (compared as numbers) into
  // out, which is zeroed first. 21 not found; 13 for a size that is not
  // positive, an empty name or another mode.
  int GetDevicePose(SQVModelPoseParameter3D* out, int32_t mode, double width, double height, const char* name,
                    const char* core, int32_t* error, uint32_t timeoutMs);
  // As PutDevicePose for the device's intrinsics, matched by size; 13 also
  // for an entry that is not valid.
  int PutDeviceIntrinsic(const SQVIntrinsicParameter& entry, const char* name, int32_t mode, const char* core,
                         int32_t* error, uint32_t timeoutMs);
  // Empties target, then appends a copy of every camera with a name and at
  // least one intrinsics entry. 43 when an entry cannot be made, 37 when a
  // copy fails (target emptied again either way).
  int CopyCameraIntrinsics(SQVCameraIntrinsicsCopy* target, int32_t* error, uint32_t timeoutMs);

  // ---- For callers that hold the environment lock ----

  SQVCameraIntrinsicsList& Cameras() { return cameras_; }
  SQVDisplayDeviceParamList& Displays() { return displays_; }
  // Empties both lists; the caller holds the lock exclusively.
  void ClearLocked();

  // Tests only: called before each array append of PutDevicePose and
  // PutDeviceIntrinsic and each entry CopyCameraIntrinsics makes; false
  // makes it fail as when memory runs out.
  void SetAppendCheckForTest(std::function<bool()> check) { appendCheck_ = std::move(check); }

 private:
  int SaveDevicesLocked(const char16_t* fileName, int32_t* error);
  // Finds or creates the device (created at the list's end) and hands its
  // arrays to put; an entry made here is removed again when put fails.
  int PutLocked(int32_t mode, const char* name, const char* core, int32_t* error,
                const std::function<int32_t(CQVIntrinsicArray&, CQVModelPoseArray&)>& put);
  bool AppendAllowed() const { return !appendCheck_ || appendCheck_(); }

  SQVEnvironmentFrame& frame_;
  const CQVEnvironmentFolders& folders_;
  // Guarded by the lock.
  SQVCameraIntrinsicsList cameras_;
  SQVDisplayDeviceParamList displays_;
  std::function<bool()> appendCheck_;
};
