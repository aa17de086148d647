// Switching the environment to another base data folder: the folder's files
// are read into stores of their own, which take the place of the held ones
// together once all were read. A switch that fails half-way leaves the
// environment on its old folder with its old stores, so that no later save
// writes one folder's data into the other.

#include <sys/stat.h>

#include <iterator>
#include <string>
#include <utility>

#include "core/environment/QVEnvironment.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/WinPath.h"
#include "platform/kernel/Event.h"
#include "platform/text/Utf.h"

namespace {

namespace ptext = platform::text;
using platform::kernel::kInfinite;

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

template <typename List>
void SwapListHeads(List& a, List& b) noexcept {
  std::swap(a.first, b.first);
  std::swap(a.last, b.last);
  std::swap(a.cursor, b.cursor);
  std::swap(a.count, b.count);
}

// The empty marker definition file.
constexpr char kEmptyMarkerFile[] =
    "<?xml version=\"1.0\"?>\r\n<Qelvar>\r\n  <File version=\"1.0.0\" />\r\n</Qelvar>\r\n";

// The stores a switch reads into: parts of their own, on a frame of their
// own, beside the environment's folders (only absolute names are given to
// them, so they look nothing up).
struct SStagedStores {
  SQVEnvironmentFrame frame;
  CQVEnvironmentDevices devices;
  CQVEnvironmentContentSpaces contentSpaces;
  CQVEnvironmentDefinitions definitions;

  explicit SStagedStores(const CQVEnvironmentFolders& folders)
      : devices(frame, folders), contentSpaces(frame, folders), definitions(frame, folders) {
    frame.ready = frame.lock.Create() == 1 ? 1 : 0;
  }
};

}  // namespace

int SQVEnvironment::InitToDataPath(const char* folder, int32_t* error) {
  if (folder == nullptr || folder[0] == '\0') {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  // The index of the folder in force first; a cache never loaded has
  // nothing to save.
  int32_t saveError = 0;
  const int saved = SaveThumbnailCache(&saveError);
  if (saved != 1 && saveError != kQVErrInitObject) {
    QVSetError(error, saveError);
    return saved;
  }
  SQVEnvFolders before;
  if (folders.GetFolders(&before, kInfinite) != 1) {
    QVSetError(error, kQVErrAreaInterface);
    return -2;
  }
  const int set = folders.SetBaseDataPath(folder, error, kInfinite);
  if (set != 1) return set;
  // Back to the old folder on every failure from here on.
  const auto fail = [&](int result, int32_t code) {
    folders.SetBaseDataPath(before.baseDataSet != 0 ? before.baseData.c_str() : nullptr, nullptr, kInfinite);
    QVSetError(error, code);
    return result;
  };
  int32_t baseSet = 0;
  if (folders.IsBaseDataPathSet(&baseSet) != 1 || baseSet == 0) return fail(-2, kQVErrSetData);
  SQVEnvFolders now;
  if (folders.GetFolders(&now, kInfinite) != 1) return fail(-2, kQVErrAreaInterface);
  const std::string base = now.baseData;

  SStagedStores staged(folders);
  if (staged.frame.ready != 1) return fail(-2, kQVErrAreaInterface);
  struct Step {
    const char* name;
    bool config;
  };
  static constexpr Step kSteps[] = {{"QVDevices.ini", false},       {"QV3DMarkerDef.ini", false},
                                    {"QVContentSpaces.ini", false}, {"QVSurDef.ini", false},
                                    {"QVDevParamCache.ini", true},  {"QVParamCache.ini", true},
                                    {"QVExportInfoCache.ini", true}};
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    const std::string path = base + (kSteps[i].config ? "Config/" : "") + kSteps[i].name;
    if (path.size() >= kQVEnvPathChars) return fail(-2, kQVErrSetData);
    const std::u16string wide = ptext::Utf8ToUtf16(path);
    const bool missing = !Exists(path);
    int32_t stepError = 0;
    int result = 1;
    CQVEnvironmentDefinitions& d = staged.definitions;
    switch (i) {
      case 0:
        if (missing) result = staged.devices.SaveDevicesIni(wide.c_str(), &stepError, kInfinite);
        if (result == 1) result = staged.devices.LoadDevicesIni(wide.c_str(), &stepError, kInfinite);
        break;
      case 1:
        if (missing && !platform::fs::WriteFileAtomic(path, std::string_view(kEmptyMarkerFile)).Ok()) {
          result = -2;
          stepError = kQVErrAreaUnavailable;
        }
        if (result == 1) result = d.Load3DMarkerDef(wide.c_str(), &stepError);
        break;
      case 2:
        if (missing) result = staged.contentSpaces.SaveContentSpacesIni(wide.c_str(), &stepError, kInfinite);
        if (result == 1) result = staged.contentSpaces.LoadContentSpacesIni(wide.c_str(), &stepError, kInfinite);
        break;
      case 3:
        if (missing) result = d.SaveSurDefIni(wide.c_str(), &stepError, kInfinite);
        if (result == 1) result = d.LoadSurDefIni(path.c_str(), &stepError, kInfinite);
        break;
      case 4:
        if (missing) result = d.SaveDevParamCache(wide.c_str(), &stepError, kInfinite);
        if (result == 1) result = d.LoadDevParamCache(wide.c_str(), &stepError);
        break;
      case 5:
        if (missing) result = d.SaveParamCache(wide.c_str(), &stepError, kInfinite);
        if (result == 1) result = d.LoadParamCache(wide.c_str(), &stepError);
        break;
      default:
        if (missing) result = d.SaveExportInfoCache(wide.c_str(), &stepError, kInfinite);
        if (result == 1) result = d.LoadExportInfoCache(wide.c_str(), &stepError);
        break;
    }
    if (result != 1) return fail(result, stepError);
  }

  {
    CQVHold hold(frame_.lock, true, kInfinite);
    if (!hold.Held()) return fail(hold.Result(), kQVErrAreaInterface);
    SwapListHeads(devices.Cameras(), staged.devices.Cameras());
    SwapListHeads(devices.Displays(), staged.devices.Displays());
    contentSpaces.SwapContent(staged.contentSpaces);
    definitions.SwapStores(staged.definitions);
  }
  return LoadThumbnailCache(error);
}

int SQVEnvironment::ReloadFromDataPath(const char* folder, int32_t* error) {
  if (folder == nullptr || folder[0] == '\0') {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  int32_t saveError = 0;
  const int saved = SaveThumbnailCache(&saveError);
  if (saved != 1 && saveError != kQVErrInitObject) {
    QVSetError(error, saveError);
    return saved;
  }
  const int set = folders.SetBaseDataPath(folder, error, kInfinite);
  if (set != 1) return set;
  int32_t baseSet = 0;
  if (folders.IsBaseDataPathSet(&baseSet) != 1 || baseSet == 0) {
    QVSetError(error, kQVErrSetData);
    return -2;
  }

  // Each file from the default look-up, found under a shared hold; what is
  // missing or does not read leaves its store empty.
  SStagedStores staged(folders);
  if (staged.frame.ready != 1) {
    QVSetError(error, kQVErrAreaInterface);
    return -2;
  }
  const auto find = [&](const char* name, bool config) -> std::u16string {
    CQVHold hold(frame_.lock, false, kInfinite);
    if (!hold.Held()) return {};
    std::string path;
    if (config) {
      path = std::string(folders.BaseDataFolder()) + "Config/" + name;
      if (!Exists(path)) path.clear();
    } else if (folders.FindFile(&path, name, kQVFindRead, folders.PathExtension(), nullptr) != 1) {
      path.clear();
    }
    return ptext::Utf8ToUtf16(path);
  };
  CQVEnvironmentDefinitions& d = staged.definitions;
  int32_t surfaceError = kQVErrNone;
  std::u16string path = find("QVDevices.ini", false);
  if (!path.empty()) staged.devices.LoadDevicesIni(path.c_str(), nullptr, kInfinite);
  path = find("QV3DMarkerDef.ini", false);
  if (!path.empty()) d.Load3DMarkerDef(path.c_str(), nullptr);
  path = find("QVContentSpaces.ini", false);
  if (!path.empty()) staged.contentSpaces.LoadContentSpacesIni(path.c_str(), nullptr, kInfinite);
  path = find("QVSurDef.ini", false);
  if (path.empty() || d.LoadSurDefIni(ptext::Utf16ToUtf8(path).c_str(), nullptr, kInfinite) != 1) {
    d.SurfaceDefinitions().Clear();
    surfaceError = kQVErrGetData;
  }
  path = find("QVDevParamCache.ini", true);
  if (!path.empty()) d.LoadDevParamCache(path.c_str(), nullptr);
  path = find("QVParamCache.ini", true);
  if (!path.empty()) d.LoadParamCache(path.c_str(), nullptr);
  path = find("QVExportInfoCache.ini", true);
  if (!path.empty()) d.LoadExportInfoCache(path.c_str(), nullptr);

  {
    CQVHold hold(frame_.lock, true, kInfinite);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    SwapListHeads(devices.Cameras(), staged.devices.Cameras());
    SwapListHeads(devices.Displays(), staged.devices.Displays());
    contentSpaces.SwapContent(staged.contentSpaces);
    definitions.SwapStores(staged.definitions);
  }
  const int loaded = LoadThumbnailCache(error);
  if (loaded == 1 && surfaceError != kQVErrNone && error != nullptr && *error == kQVErrNone) *error = surfaceError;
  return loaded;
}
