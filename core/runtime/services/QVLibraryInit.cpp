#include "core/runtime/services/QVLibraryInit.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVLzo.h"
#include "core/runtime/services/QVNdiRuntime.h"
#include "core/runtime/services/QVResourceLibrary.h"
#include "platform/fs/Folders.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/TextFile.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/messages/RegisteredMessage.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"

namespace {

constexpr const char* kCloseMessageName = "GlobalWM_Nuvexa_Close";
constexpr size_t kPathChars = 260;
constexpr size_t kNameChars = 72;
// The version whose flags a Linux system gets.
constexpr int32_t kLinuxEquivalentMajor = 10;
constexpr int32_t kLinuxEquivalentMinor = 0;
constexpr uint64_t kMaxOsReleaseBytes = 64 * 1024;

struct SQVInteractionSlot {
  char name[kNameChars];
  int32_t word;
};

// The core-wide facts. Written by the initialisation and by the few setters;
// read under the mutex.
struct SQVCoreGlobals {
  SQVInteractionSlot interaction[kQVInteractionSlotCount] = {};
  char tempFolder[kPathChars] = {};
  char16_t tempFolderW[kPathChars] = {};
  int32_t processorCount = 0;
  SQVOsFlags osFlags{};
  SQVOsVersion osVersion;
  int32_t engineRuntimeState = 0;
  int32_t lzoReady = 0;
  SQVPoseFileOptions poseOptions{};
  int32_t viewDimMax = kQVViewDimMaxDefault;
  int32_t fillAbsentDisplValues = 1;
  int32_t cacheIntermediateData = 0;
  SQVCalibTransferOptions calibTransfer{};
  SQVMultiClientOptions multiClient{};
  std::filesystem::path resourcePath;
  int32_t resourceLoaded = 0;
  std::string resourceReason;
};

std::mutex g_globalsMutex;
std::mutex g_initMutex;
std::atomic<bool> g_initialised{false};
std::atomic<uint32_t> g_initCount{0};

// Both built on first use and never destroyed: the shared library's load
// step may run before this file's static initialisers, and a thread that
// was abandoned may still read the facts while the process ends.
SQVCoreGlobals& Globals() {
  static auto* const globals = new SQVCoreGlobals();
  return *globals;
}
// Guarded by g_initMutex.
std::vector<SQVLibraryAreaSteps>& Areas() {
  static auto* const areas = new std::vector<SQVLibraryAreaSteps>();
  return *areas;
}

int32_t CountProcessors() {
  const int32_t online = platform::kernel::OnlineProcessorCount();
  return online > 0 ? online : 1;
}

std::string DefaultTempFolder() {
  const std::filesystem::path runtime = platform::fs::RuntimeFolder();
  if (!runtime.empty()) return (runtime / "Nuvexa").string() + "/";
  const std::filesystem::path cache = platform::fs::CacheFolder();
  if (!cache.empty()) return (cache / "Nuvexa" / "Temp").string() + "/";
  return {};
}

// Stores the folder (with a trailing '/') in both widths; the mutex is held.
bool StoreTempFolder(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (folder.size() >= kPathChars) return false;
  const std::u16string wide = platform::text::Utf8ToUtf16(folder);
  if (wide.size() >= kPathChars) return false;
  platform::text::CopyText(Globals().tempFolder, std::string_view(folder));
  platform::text::CopyText(Globals().tempFolderW, std::u16string_view(wide));
  return true;
}

std::string UnquoteOsReleaseValue(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    if (quote == '\'') return std::string(value);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  return std::string(value);
}

void InitCoreGlobals(const SQVLibraryInitOptions& options) {
  (void)QVAgentThreadSlot();
  // The abort event exists from its first use on; touching it here makes it
  // exist before any agent can wait.
  (void)QVCoreAbortEvent();
  QVGetEngineLock().Create();
  (void)QVGetGlobalWM_Nuvexa_Close();

  SQVOsVersion version = QVReadOsVersion();
  {
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    for (auto& slot : Globals().interaction) slot = SQVInteractionSlot{};
    StoreTempFolder(DefaultTempFolder());
    Globals().processorCount = CountProcessors();
    Globals().osVersion = std::move(version);
    Globals().osFlags = QVOsFlagsFromVersion(kLinuxEquivalentMajor, kLinuxEquivalentMinor);
    Globals().engineRuntimeState = 0;
  }
  QVLoadNdiRuntime(options.ndiCandidates ? *options.ndiCandidates : QVNdiCandidatePaths());
  const int32_t lzo = QVLzoCheckPassed();
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  Globals().lzoReady = lzo;
}

}  // namespace

// ---------------------------------------------------------------------------

int QVInitLibrary() { return QVInitLibrary(SQVLibraryInitOptions{}); }

int QVInitLibrary(const SQVLibraryInitOptions& options) {
  if (g_initialised.load(std::memory_order_acquire)) return 1;
  std::lock_guard<std::mutex> init(g_initMutex);
  if (g_initialised.load(std::memory_order_relaxed)) return 1;

  // In the order of the product's static initialisers.
  Areas() = options.areas;
  for (const SQVLibraryAreaSteps& area : Areas()) {
    if (area.init != nullptr) area.init();
  }
  (void)QVGetLogFile();
  {
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    QVSetPoseFileOptionDefaults(&Globals().poseOptions);
    Globals().viewDimMax = kQVViewDimMaxDefault;
    Globals().fillAbsentDisplValues = 1;
    Globals().cacheIntermediateData = 0;
    Globals().calibTransfer = SQVCalibTransferOptions{};
    Globals().multiClient = SQVMultiClientOptions{};
  }
  const std::filesystem::path resourcePath =
      options.resourceLibraryPath ? *options.resourceLibraryPath : QVResourceLibraryPath();
  std::string reason;
  const int loaded = QVLoadResourceLibrary(resourcePath, &reason);
  {
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    Globals().resourcePath = resourcePath;
    Globals().resourceLoaded = loaded;
    Globals().resourceReason = reason;
  }
  InitCoreGlobals(options);

  g_initCount.fetch_add(1, std::memory_order_relaxed);
  g_initialised.store(true, std::memory_order_release);
  return 1;
}

bool QVIsLibraryInitialised() { return g_initialised.load(std::memory_order_acquire); }

uint32_t QVLibraryInitCount() { return g_initCount.load(std::memory_order_relaxed); }

void QVReleaseLibrary() {
  std::lock_guard<std::mutex> init(g_initMutex);
  if (!g_initialised.load(std::memory_order_relaxed)) return;
  // Reverse order. The abort event, the agent thread slot and the log record
  // live on for threads that were abandoned rather than ended.
  QVGetEngineLock().Destroy();
  QVReleaseNdiRuntime();
  QVReleaseResourceLibrary();
  {
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    Globals().resourceLoaded = 0;
  }
  for (auto area = Areas().rbegin(); area != Areas().rend(); ++area) {
    if (area->release != nullptr) area->release();
  }
  Areas().clear();
  g_initialised.store(false, std::memory_order_release);
}

// ---------------------------------------------------------------------------

platform::kernel::TlsSlot& QVAgentThreadSlot() {
  static platform::kernel::TlsSlot* slot = new platform::kernel::TlsSlot();
  return *slot;
}

CQVRWLock& QVGetEngineLock() {
  static CQVRWLock* lock = new CQVRWLock();
  return *lock;
}

uint32_t QVGetGlobalWM_Nuvexa_Close() {
  static const uint32_t message = platform::messages::RegisterWindowMessage(kCloseMessageName);
  return message;
}

bool QVSetInteractionName(int slot, const char* name, int32_t word) {
  if (slot < 0 || slot >= kQVInteractionSlotCount) return false;
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  SQVInteractionSlot& entry = Globals().interaction[slot];
  platform::text::CopyText(entry.name, std::string_view(name != nullptr ? name : ""));
  entry.word = word;
  return true;
}

bool QVGetInteractionName(int slot, char name[72], int32_t* word) {
  if (slot < 0 || slot >= kQVInteractionSlotCount || name == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  const SQVInteractionSlot& entry = Globals().interaction[slot];
  std::memcpy(name, entry.name, kNameChars);
  if (word != nullptr) *word = entry.word;
  return true;
}

std::string QVGetCoreTempFolder() {
  {
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    if (Globals().tempFolder[0] != '\0') return std::string(platform::text::TextOf(Globals().tempFolder));
  }
  return DefaultTempFolder();
}

std::u16string QVGetCoreTempFolderW() { return platform::text::Utf8ToUtf16(QVGetCoreTempFolder()); }

bool QVSetCoreTempFolder(const char* folder) {
  if (folder == nullptr || folder[0] != '/') return false;
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return StoreTempFolder(folder);
}

bool QVEnsureCoreTempFolder() {
  const std::string folder = QVGetCoreTempFolder();
  if (folder.empty()) return false;
  return platform::fs::CreateFolders(folder, 0700).Ok();
}

int32_t QVGetProcessorCoreQ() {
  {
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    if (Globals().processorCount > 0) return Globals().processorCount;
  }
  return CountProcessors();
}

int32_t QVIs64BitOs() { return 1; }

SQVOsFlags QVOsFlagsFromVersion(int32_t major, int32_t minor) {
  SQVOsFlags flags{};
  flags.bWin10OrLater = major >= 10 ? 1 : 0;
  flags.bWin7OrLater = (major >= 10 || (major >= 6 && minor >= 1)) ? 1 : 0;
  return flags;
}

void QVSetOsVersionFlags(int32_t major, int32_t minor) {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  Globals().osFlags = QVOsFlagsFromVersion(major, minor);
}

int32_t QVIsWin10OrLater() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().osFlags.bWin10OrLater;
}

int32_t QVIsWin7OrLater() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().osFlags.bWin7OrLater;
}

std::string QVParseOsReleaseName(std::string_view text) {
  std::string name;
  std::string pretty;
  for (const std::string& line : platform::fs::SplitLines(text)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view key = std::string_view(line).substr(0, eq);
    const std::string_view value = std::string_view(line).substr(eq + 1);
    if (key == "PRETTY_NAME") pretty = UnquoteOsReleaseValue(value);
    if (key == "NAME") name = UnquoteOsReleaseValue(value);
  }
  return !pretty.empty() ? pretty : name;
}

void QVParseKernelRelease(std::string_view release, int32_t* major, int32_t* minor, int32_t* patch) {
  int32_t parts[3] = {0, 0, 0};
  size_t i = 0;
  for (int part = 0; part < 3; ++part) {
    if (i >= release.size() || release[i] < '0' || release[i] > '9') break;
    int64_t value = 0;
    while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
      value = std::min<int64_t>(value * 10 + (release[i] - '0'), INT32_MAX);
      ++i;
    }
    parts[part] = static_cast<int32_t>(value);
    if (i >= release.size() || release[i] != '.') break;
    ++i;
  }
  if (major != nullptr) *major = parts[0];
  if (minor != nullptr) *minor = parts[1];
  if (patch != nullptr) *patch = parts[2];
}

SQVOsVersion QVReadOsVersion(const std::filesystem::path& osRelease, const std::filesystem::path& fallback) {
  SQVOsVersion version;
  version.release = platform::kernel::KernelRelease();
  if (!version.release.empty()) {
    QVParseKernelRelease(version.release, &version.major, &version.minor, &version.patch);
  }
  for (const auto& path : {osRelease, fallback}) {
    if (path.empty()) continue;
    const auto text = platform::fs::ReadWholeFile(path, kMaxOsReleaseBytes);
    if (text.Ok()) {
      version.name = QVParseOsReleaseName(text.value);
      break;
    }
  }
  return version;
}

SQVOsVersion QVGetOsVersion() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().osVersion;
}

int32_t QVGetEngineRuntimeState() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().engineRuntimeState;
}

int32_t QVGetLzoReadyFlag() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().lzoReady;
}

SQVPoseFileOptions QVGetPoseFileOptions() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().poseOptions;
}

void QVSetPoseFileOptions(const SQVPoseFileOptions& options) {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  Globals().poseOptions = options;
}

int32_t QVGetFillAbsentDisplValues() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().fillAbsentDisplValues;
}

void QVSetFillAbsentDisplValues(int32_t value) {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  Globals().fillAbsentDisplValues = value != 0 ? 1 : 0;
}

int32_t QVGetCacheIntermediateData() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().cacheIntermediateData;
}

void QVSetCacheIntermediateData(int32_t value) {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  Globals().cacheIntermediateData = value != 0 ? 1 : 0;
}

int32_t QVGetViewDimMax() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().viewDimMax;
}

void QVSetViewDimMax(int32_t value) {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  Globals().viewDimMax = value < kQVViewDimMaxFloor ? kQVViewDimMaxFloor : value;
}

SQVCalibTransferOptions QVGetCalibTransferOptions() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().calibTransfer;
}

void QVSetCalibTransferOptions(const SQVCalibTransferOptions& options) {
  SQVCalibTransferOptions bounded;
  bounded.fReducedCalibSet = options.fReducedCalibSet & (kQVReducedCalibSetDrop | kQVReducedCalibSetShrink);
  bounded.minImageWidth = options.minImageWidth < kQVMinImageSideFloor ? kQVMinImageSideFloor : options.minImageWidth;
  bounded.minImageHeight =
      options.minImageHeight < kQVMinImageSideFloor ? kQVMinImageSideFloor : options.minImageHeight;
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  Globals().calibTransfer = bounded;
}

SQVMultiClientOptions QVGetMultiClientOptions() {
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  return Globals().multiClient;
}

void QVSetMultiClientOptions(const SQVMultiClientOptions& options) {
  const auto on = [](int32_t v) { return v != 0 ? 1 : 0; };
  SQVMultiClientOptions bounded;
  bounded.bOverrideMultiPrjRenderFeature = on(options.bOverrideMultiPrjRenderFeature);
  bounded.bOverrideMultiPrjColorAdjust = on(options.bOverrideMultiPrjColorAdjust);
  bounded.bOverrideMultiPrjEdgeBlendAdjust = on(options.bOverrideMultiPrjEdgeBlendAdjust);
  bounded.bOverrideMultiPrjPrimaryBrightness = on(options.bOverrideMultiPrjPrimaryBrightness);
  bounded.bOverrideMultiPrjVC = on(options.bOverrideMultiPrjVC);
  std::lock_guard<std::mutex> lock(g_globalsMutex);
  Globals().multiClient = bounded;
}

std::vector<std::string> QVDescribeLibraryState() {
  SQVOsVersion version;
  int32_t processors = 0;
  std::filesystem::path resourcePath;
  int32_t resourceLoaded = 0;
  std::string resourceReason;
  {
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    version = Globals().osVersion;
    processors = Globals().processorCount;
    resourcePath = Globals().resourcePath;
    resourceLoaded = Globals().resourceLoaded;
    resourceReason = Globals().resourceReason;
  }
  if (processors <= 0) processors = CountProcessors();
  std::vector<std::string> lines;
  lines.push_back(platform::text::Format(
      "System: %s (kernel %s), %d processor cores", version.name.empty() ? "unknown" : version.name.c_str(),
      version.release.empty() ? "unknown" : version.release.c_str(), processors));
  const SQVNdiInfo ndi = QVGetNdiInfo();
  if (ndi.state == 1) {
    lines.push_back(platform::text::Format("NDI run time: found at %s, version %s", ndi.loadedFrom.c_str(),
                                           ndi.version.empty() ? "unknown" : ndi.version.c_str()));
  } else {
    lines.push_back(platform::text::Format("NDI run time: not available (%s)",
                                           ndi.reason.empty() ? "not probed" : ndi.reason.c_str()));
  }
  if (resourceLoaded == 1) {
    lines.push_back(platform::text::Format("Resource library: bound from %s", resourcePath.c_str()));
  } else {
    lines.push_back(platform::text::Format("Resource library: not used (%s: %s), built-in replacements apply",
                                           resourcePath.empty() ? "no path" : resourcePath.c_str(),
                                           resourceReason.empty() ? "not loaded" : resourceReason.c_str()));
  }
  return lines;
}
