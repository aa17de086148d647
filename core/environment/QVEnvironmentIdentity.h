#pragma once
// The environment's part that says which core this is and how it reaches its
// front end: the core identity and address, the process record, the module
// handle, the front end's window, the core state, the presenter count, the
// reduced calibration feature mask, the clock calibration of the set-up and
// the id allocator of every entity.
//
// Results as those of the environment (QVEnvironment.h): 1 done, -2 refused
// (error 12 when the environment is not set up), or the lock's own result
// (0 time-out, -1 aborted, -2 failed) when the lock was not obtained.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/environment/QVEnvironmentFrame.h"
#include "core/runtime/sync/QVSyncParam.h"
#include "platform/messages/Msg.h"
#include "platform/wintypes/WinTypes.h"

struct SQVCoreState;
class CQVCoreServices;

// The module handle the environment holds until the front end gives its own.
inline constexpr uint64_t kQVExecutableModule = 1;

// The environment's synchronisation block: the clock calibration of the
// set-up and the synchronisation settings. (The frame clocks take the
// smaller SQVSyncParam; ToFrameClockParam gives it.)
struct SQVEnvSyncParam {
  platform::SYSTEMTIME localTimeAtStart;
  int64_t counterAtStart;    // performance-counter value standing for localTimeAtStart
  int64_t counterFrequency;  // counts per second; 1000 in the tick fallback
  int64_t reserved;          // 0
  uint32_t tickAtStart;      // GetTickCount at localTimeAtStart
  double fps;                // 29.97; valid from 0.001 to 1000
  double frequency;          // the counter frequency as a double
  double timeOffset;         // seconds: a counter reading c stands for c / frequency + timeOffset
  int32_t bSyncInput;
  int32_t bSyncOutput;

  // Counter frequency above 0 and 0.001 <= fps <= 1000.
  bool IsValid() const { return counterFrequency > 0 && fps >= 0.001 && fps <= 1000.0; }
  SQVSyncParam ToFrameClockParam() const;
};
static_assert(sizeof(SQVEnvSyncParam) == 80);
static_assert(offsetof(SQVEnvSyncParam, counterAtStart) == 16);
static_assert(offsetof(SQVEnvSyncParam, tickAtStart) == 40);
static_assert(offsetof(SQVEnvSyncParam, fps) == 48);
static_assert(offsetof(SQVEnvSyncParam, bSyncOutput) == 76);

// Clock fields 0, fps 29.97, both flags 0.
void QVInitEnvSyncParam(SQVEnvSyncParam& param);

// Seconds since 1601-01-01 of a SYSTEMTIME taken as it stands (the Windows
// file-time scale, without time-zone conversion).
double QVSystemTimeToFileSeconds(const platform::SYSTEMTIME& time);

// The process as the environment found it at set-up; all zero when a value
// could not be read. Priority classes use the Windows class codes (0x20
// normal, 0x4000 below normal, 0x40 idle, 0x8000 above normal, 0x80 high),
// mapped from the nice value.
struct SQVProcessRecord {
  int32_t processId;
  int32_t reserved;
  uint64_t currentAffinity;
  uint64_t processAffinity;
  uint64_t systemAffinity;  // every online processor (the first 64)
  uint32_t savedPriorityClass;
  uint32_t priorityClass;
};

class CQVEnvironmentIdentity {
 public:
  explicit CQVEnvironmentIdentity(SQVEnvironmentFrame& frame);
  // Uninstalls the id allocator when it is still installed.
  ~CQVEnvironmentIdentity();
  CQVEnvironmentIdentity(const CQVEnvironmentIdentity&) = delete;
  CQVEnvironmentIdentity& operator=(const CQVEnvironmentIdentity&) = delete;

  // Set-up's share, once the lock exists: the executable's module handle,
  // the process record, no core identity, no core state, and the clock
  // calibration (about 100 ms: twelve samples 8 ms apart).
  void SetUp();

  // ---- Ids ----

  // The core's id allocator: 1 first; after 2147483647 it continues with
  // 1000. -2 (number -1) when not set up; the lock's result otherwise.
  int NextInstanceNumber(int32_t* number, uint32_t timeoutMs);
  // The counter as it stands, and setting it (restoring a state; tests).
  int32_t InstanceCounter();
  void SetInstanceCounter(int32_t value);
  // Makes this part the id allocator of every entity (QVSetCoreServices),
  // keeping the registries of the services installed before. The
  // environment must outlive its use; its destructor uninstalls it when it
  // is still installed.
  void InstallAsIdAllocator();
  void UninstallIdAllocator();

  // ---- Small accessors ----

  int SetCoreUid(int32_t uid);
  // Out -1 (error 70) on failure.
  int GetCoreUid(int32_t* uid, int32_t* error, uint32_t timeoutMs);
  // Stores mask & 0x7F.
  int SetReducedCalibFeatureMask(int32_t mask, int32_t* error, uint32_t timeoutMs);
  int GetReducedCalibFeatureMask(int32_t* mask, int32_t* error, uint32_t timeoutMs);
  int SetFrontendWindow(platform::messages::WindowId window, int32_t* error, uint32_t timeoutMs);
  // Error 21 when none is set.
  int GetFrontendWindow(platform::messages::WindowId* window, int32_t* error, uint32_t timeoutMs);
  int SetModuleHandle(uint64_t module, int32_t* error, uint32_t timeoutMs);
  int SetCoreState(SQVCoreState* core, int32_t* error, uint32_t timeoutMs);
  int SetPresenterCount(int32_t count, int32_t* error, uint32_t timeoutMs);
  // Copies up to 71 bytes; an empty or null text clears it. Error 75 when it
  // does not fit (nothing stored).
  int SetCoreIP(const char* ip, int32_t* error, uint32_t timeoutMs);
  int GetCoreIP(std::string* ip, uint32_t timeoutMs);
  int GetProcessRecord(SQVProcessRecord* record, uint32_t timeoutMs);

  // Copies the synchronisation block; on failure the block gets the defaults
  // and error 12 (not set up) or 70 (lock).
  int GetSyncParam(SQVEnvSyncParam* param, int32_t* error, uint32_t timeoutMs);
  // Stores it (exclusive lock, no time-out); -2 for a block that is not
  // valid.
  int SetSyncParam(const SQVEnvSyncParam& param);

  // ---- For the other parts (the caller holds the lock) ----

  uint64_t ModuleHandle() const { return module_; }
  platform::messages::WindowId FrontendWindow() const { return frontendWindow_; }
  SQVCoreState* CoreState() const { return core_; }
  int32_t PresenterCount() const { return presenterCount_; }

 private:
  SQVEnvironmentFrame& frame_;
  int32_t uidCore_ = -1;
  SQVProcessRecord process_{};
  SQVCoreState* core_ = nullptr;
  uint64_t module_ = 0;
  platform::messages::WindowId frontendWindow_ = platform::messages::kNoWindow;
  int32_t presenterCount_ = 1;
  int32_t instanceCounter_ = 0;
  int32_t reducedCalibFeatureMask_ = 0;
  SQVEnvSyncParam sync_{};
  char coreIP_[kQVEnvNameChars] = {};
  std::shared_ptr<CQVCoreServices> idServices_;
};
