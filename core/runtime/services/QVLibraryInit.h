#pragma once
// What every export of the core takes for granted before the core starts:
// the project sub-folder table, the warp-device registries, the validation
// patterns, the log record, the pose-file defaults, the resource library
// bindings and the core-wide facts (agent thread slot, abort event, engine
// lock, close message, interaction name slots, temporary folder, processor
// count, system version flags, engine run-time state, NDI run time, LZO
// check).
//
// The Windows library ran these as static initialisers while it was loaded.
// Here they are one explicit call, QVInitLibrary: idempotent and thread-safe
// (a concurrent first call waits until the one that runs it has finished).
// QVInit calls it first; tools and tests that use the core's facts before
// QVInit call it themselves; a static constructor of the shared library may
// call it too. Nothing is written to disk; the only files read are the
// system's release description (/etc/os-release) and, when present, the two
// optional libraries from trusted places.
//
// The product's other load-time steps have no counterpart here: the socket
// library needs no start-up on Linux (sockets are written with MSG_NOSIGNAL,
// so a closed peer cannot raise SIGPIPE in the process), there is no
// DPI-awareness function to bind, and the core
// state object is built by the start-up itself.
//
// QVReleaseLibrary undoes it in reverse order (library unload, tests). It
// must run only when no core thread is left; afterwards QVInitLibrary
// initialises again. The process-wide objects that an abandoned thread could
// still touch (abort event, log record, agent thread slot, registries) stay
// alive; release only empties them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/services/QVPoseFileOptions.h"
#include "core/runtime/sync/QVRWLock.h"
#include "platform/kernel/Thread.h"

// ---------------------------------------------------------------------------
// Project sub-folders, in the order the environment indexes them. Inside the
// program folders end with '/'.

inline constexpr int kQVProjectSubFolderCount = 9;
inline constexpr std::string_view kQVProjectSubFolders[kQVProjectSubFolderCount] = {
    "Calibration/", "Export/", "Scripting/", "Content/", "3DModel/", "Execute/", "TNC/", "Temp/", "Config/",
};
inline constexpr std::u16string_view kQVProjectSubFoldersW[kQVProjectSubFolderCount] = {
    u"Calibration/", u"Export/", u"Scripting/", u"Content/", u"3DModel/",
    u"Execute/",     u"TNC/",    u"Temp/",      u"Config/",
};

// ---------------------------------------------------------------------------
// Initialisation

// The initialisation steps of an area built on the runtime (the warp-device
// registries, the validation patterns). Areas run first, in the order given,
// and are released last, in reverse.
struct SQVLibraryAreaSteps {
  void (*init)() = nullptr;
  void (*release)() = nullptr;
};

struct SQVLibraryInitOptions {
  // Where the resource library is looked for; unset: beside the executable.
  std::optional<std::filesystem::path> resourceLibraryPath;
  // Where the NDI run time is looked for; unset: QVNdiCandidatePaths().
  std::optional<std::vector<std::filesystem::path>> ndiCandidates;
  // The areas above the runtime; the library of the whole core names them.
  std::vector<SQVLibraryAreaSteps> areas;
};

// Runs the initialisation unless it has run (options are then ignored).
// Returns 1.
int QVInitLibrary();
int QVInitLibrary(const SQVLibraryInitOptions& options);
bool QVIsLibraryInitialised();
// Counts the initialisations that actually ran (each after a release).
uint32_t QVLibraryInitCount();
// Harmless when not initialised; each release step runs once.
void QVReleaseLibrary();

// ---------------------------------------------------------------------------
// Core-wide facts. Each getter is usable before initialisation; it then
// answers with the value the initialisation would give, or zero.

// The thread slot in which every agent thread keeps its agent.
platform::kernel::TlsSlot& QVAgentThreadSlot();

// The engine lock: the output engine holds it exclusively while it creates
// its device and shared during its other device work. Created without owner
// by the initialisation, destroyed by the release.
CQVRWLock& QVGetEngineLock();

// The registered message the front ends and the core's windows use to close:
// "GlobalWM_Nuvexa_Close"; the same number for the life of the process.
uint32_t QVGetGlobalWM_Nuvexa_Close();

// Two interaction name slots (72 bytes with a word beside each), cleared by
// the initialisation: the GUI service agent and the script host publish the
// names of their interaction data sets there.
inline constexpr int kQVInteractionSlotCount = 2;
bool QVSetInteractionName(int slot, const char* name, int32_t word);
bool QVGetInteractionName(int slot, char name[72], int32_t* word);

// The core's temporary folder (ends with '/'). The default is private to the
// user: $XDG_RUNTIME_DIR/Nuvexa/, else the cache folder's Nuvexa/Temp/; never
// a shared folder with predictable names. The settings file may name another.
// The folder is not created here: QVEnsureCoreTempFolder does that (0700).
std::string QVGetCoreTempFolder();
std::u16string QVGetCoreTempFolderW();
// False when the path is empty, relative or too long (kept as it was).
bool QVSetCoreTempFolder(const char* folder);
bool QVEnsureCoreTempFolder();

// Processor cores the system offers (at least 1); the worker pool has as many
// workers. The operating system is 64-bit: always 1.
int32_t QVGetProcessorCoreQ();
int32_t QVIs64BitOs();

// The system version. The product set two flags from the Windows version
// (QVOsFlagsFromVersion); their users gate features that every supported
// Linux has through our platform layers, so on Linux the flags are those of
// version 10.0 (both set). The kernel release and the distribution's name
// are recorded for the start-up log line.
struct SQVOsFlags {
  int32_t bWin10OrLater;
  int32_t bWin7OrLater;
};
// Windows-10-or-later: major >= 10. Windows-7-or-later: major >= 10, or
// major >= 6 with minor >= 1.
SQVOsFlags QVOsFlagsFromVersion(int32_t major, int32_t minor);
// Stores the flags of that version as the core's (the initialisation passes
// 10.0; tests inject others).
void QVSetOsVersionFlags(int32_t major, int32_t minor);
int32_t QVIsWin10OrLater();
int32_t QVIsWin7OrLater();

struct SQVOsVersion {
  int32_t major = 0;  // kernel release, e.g. 6 of "6.8.0-45-generic"
  int32_t minor = 0;
  int32_t patch = 0;
  std::string release;  // the kernel release text
  std::string name;     // PRETTY_NAME of os-release, e.g. "Debian GNU/Linux 13 (trixie)"
};
// uname and the os-release file (the second one given is tried when the first
// is missing). Missing parts stay zero or empty.
SQVOsVersion QVReadOsVersion(const std::filesystem::path& osRelease = "/etc/os-release",
                             const std::filesystem::path& fallback = "/usr/lib/os-release");
// PRETTY_NAME of an os-release text (quotes and escapes removed); NAME when
// there is no PRETTY_NAME; empty when neither.
std::string QVParseOsReleaseName(std::string_view text);
// Leading "major.minor.patch" of a kernel release text.
void QVParseKernelRelease(std::string_view release, int32_t* major, int32_t* minor, int32_t* patch);
// The record the initialisation stored.
SQVOsVersion QVGetOsVersion();

// State of the output engine's run time, read by the idle scheduler: 0
// available, 2 missing. The engine's shader compiler is part of the GPU
// layer on Linux, so the state is 0.
int32_t QVGetEngineRuntimeState();

// The LZO check's outcome as the initialisation found it: 1 passed.
int32_t QVGetLzoReadyFlag();

// The pose-file options (built-in defaults after initialisation; the
// settings reader replaces them).
SQVPoseFileOptions QVGetPoseFileOptions();
void QVSetPoseFileOptions(const SQVPoseFileOptions& options);

// bFillAbsentDisplValues of the 3D-model options: whether displacement maps
// of the view pose calibration get their absent cells filled from measured
// neighbours. 1 after initialisation; the setter stores any non-zero value
// as 1.
int32_t QVGetFillAbsentDisplValues();
void QVSetFillAbsentDisplValues(int32_t value);

// viewDimMax: the largest view dimension in pixels, used when a calibration's
// view size cannot be taken from its camera image. 4096 after
// initialisation; the settings reader sets another value, and one below 2048
// is raised to 2048.
inline constexpr int32_t kQVViewDimMaxDefault = 4096;
inline constexpr int32_t kQVViewDimMaxFloor = 2048;
int32_t QVGetViewDimMax();
void QVSetViewDimMax(int32_t value);

// bCacheIntermediateData (ProcessOptions/MultiPrjCalibration/Common): nonzero
// lets the multi-projector calibration swap its per-display data to files.
// 0 after initialisation; the setter stores any non-zero value as 1.
int32_t QVGetCacheIntermediateData();
void QVSetCacheIntermediateData(int32_t value);

// How calibration sets travel: fReducedCalibSet (bit 0x1 drops the
// camera-space images of a set when it is loaded, bit 0x2 shrinks them; other
// bits are not kept) and the size minImageWidth x minImageHeight that
// shrinking aims at (at least 100 each). The initialisation sets 0, 640 and
// 480; the settings reader sets others through the setter, which applies the
// bounds.
inline constexpr int32_t kQVReducedCalibSetDrop = 0x1;
inline constexpr int32_t kQVReducedCalibSetShrink = 0x2;
inline constexpr int32_t kQVMinImageWidthDefault = 640;
inline constexpr int32_t kQVMinImageHeightDefault = 480;
inline constexpr int32_t kQVMinImageSideFloor = 100;
struct SQVCalibTransferOptions {
  int32_t fReducedCalibSet = 0;
  int32_t minImageWidth = kQVMinImageWidthDefault;
  int32_t minImageHeight = kQVMinImageHeightDefault;
};
SQVCalibTransferOptions QVGetCalibTransferOptions();
void QVSetCalibTransferOptions(const SQVCalibTransferOptions& options);

// The multi-client overrides (RuntimeOptions/Calibrations/MultiClient/
// ClientOptions): which parts of a calibration-set update that a super
// compound takes its member compounds take too, and whether a display's
// top-level primary colour also becomes its primary colour there. All off
// after initialisation; the settings reader sets them through the setter,
// which stores every nonzero value as 1.
struct SQVMultiClientOptions {
  int32_t bOverrideMultiPrjRenderFeature = 0;
  int32_t bOverrideMultiPrjColorAdjust = 0;
  int32_t bOverrideMultiPrjEdgeBlendAdjust = 0;
  int32_t bOverrideMultiPrjPrimaryBrightness = 0;
  int32_t bOverrideMultiPrjVC = 0;
};
SQVMultiClientOptions QVGetMultiClientOptions();
void QVSetMultiClientOptions(const SQVMultiClientOptions& options);

// Lines for the start-up log: system, processors, NDI run time (found and its
// version, or why not), resource library (bound from where, or the built-in
// replacements).
std::vector<std::string> QVDescribeLibraryState();
