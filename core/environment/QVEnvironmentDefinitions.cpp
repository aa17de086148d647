#include "core/environment/QVEnvironmentDefinitions.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

#include "core/environment/QVEnvironmentFolders.h"
#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVDisplayLayerAccess.h"
#include "platform/display/DisplayLayer.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/WinPath.h"
#include "platform/kernel/Event.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/xml/Document.h"

namespace {

namespace pfs = platform::fs;
namespace ptext = platform::text;
namespace pxml = platform::xml;
using platform::kernel::kInfinite;

constexpr char kConfigFolder[] = "Config/";
constexpr char kDevParamCacheName[] = "QVDevParamCache.ini";
constexpr char kParamCacheName[] = "QVParamCache.ini";
constexpr char kExportInfoCacheName[] = "QVExportInfoCache.ini";

int Refuse(int32_t* error, int32_t code) {
  QVSetError(error, code);
  return -2;
}

// Names from Windows files and callers may use '\'.
std::string NarrowName(const char16_t* name) {
  return pfs::ToForwardSlashes(ptext::Utf16ToUtf8(ptext::ToU16String(name)));
}

bool IsAbsolute(std::string_view name) {
  return !name.empty() && pfs::ClassifyWinPath(name) == pfs::WinPathKind::kRooted;
}

bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

bool HasParentStep(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool HasGridIdent(const SQVGridIdent& g) { return g.gridDisplayID != 0xFFFFFFFFu || g.strOSDispID[0] != '\0'; }

bool UsableLogical(const SQVLogicalDisplay& d) {
  return d.name[0] != '\0' && d.rows > 0 && d.cols > 0 && d.members.count > 0;
}

const SQVLogicalDisplay* FindLogical(const SQVLogicalDisplayList& list, std::u16string_view path) {
  for (const SQVLogicalDisplay* d = list.first; d != nullptr; d = d->next) {
    if (ptext::TextOf(d->idString) == path && UsableLogical(*d)) return d;
  }
  return nullptr;
}

// This computer's displays as the installed display layer reports them; no
// layer installed: no layout. Grid placements come from a driver interface
// none of our display layers has, so the blocks stay unset.
int LayoutFromDisplayLayer(std::vector<SQVDisplayLayoutItem>* items, void*) {
  const std::shared_ptr<platform::display::DisplayLayer> layer = QVGetDisplayLayer();
  if (layer == nullptr) return -2;
  for (const platform::display::DesktopMonitor& m : layer->Monitors()) {
    SQVDisplayLayoutItem item;
    item.x = m.monitor.left;
    item.y = m.monitor.top;
    item.width = m.monitor.right - m.monitor.left;
    item.height = m.monitor.bottom - m.monitor.top;
    item.deviceText = ptext::Utf8ToUtf16(m.gdiName);
    item.name = item.deviceText;
    items->push_back(std::move(item));
  }
  return 1;
}

}  // namespace

CQVEnvironmentDefinitions::CQVEnvironmentDefinitions(SQVEnvironmentFrame& frame,
                                                     const CQVEnvironmentFolders& folders)
    : frame_(frame),
      folders_(folders),
      stores_(std::make_unique<SQVStores>()),
      layoutSource_(&LayoutFromDisplayLayer) {}

// ---------------------------------------------------------------------------
// Loading and saving

int CQVEnvironmentDefinitions::Load3DMarkerDef(const char16_t* fileName, int32_t* error) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  CQVHold hold(frame_.lock, true, kInfinite);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  try {
    const std::string given = NarrowName(fileName);
    std::string path;
    if (IsAbsolute(given)) {
      if (!Readable(given)) return Refuse(error, kQVErrFileNotAccessible);
      path = given;
    } else {
      int32_t findError = kQVErrObjectNotFound;
      if (folders_.FindFile(&path, given.empty() ? std::string_view("QV3DMarkerDef.ini") : std::string_view(given),
                            kQVFindRead, folders_.PathExtension(), &findError) != 1) {
        return Refuse(error, findError);
      }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refuse(error, kQVErrGetData);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Refuse(error, kQVErrGetData);

    pxml::Document document;
    const pxml::XmlStatus status = document.LoadXml(std::string_view(text));
    if (!status.Ok()) {
      if (status.reason.empty()) {
        LogPrintf(1, 2, "XML parser error.");
      } else {
        LogPrintf(1, 2, "XML parser: %s", status.reason.c_str());
      }
      return Refuse(error, kQVErrGetData);
    }
    const pxml::Node root = document.Root();
    if (!root || root.Name() != "Qelvar") return Refuse(error, kQVErrGetData);
    SQV3DMarkerDefinitions loaded;
    for (const pxml::Node node : root.ChildElements()) {
      if (node.Name() == "File") continue;
      std::string name = node.Attribute("name").value_or(node.Attribute("Name").value_or(""));
      loaded.setNames.push_back(std::move(name));
    }
    loaded.fileName = path;
    loaded.text = std::move(text);
    stores_->markers = std::move(loaded);
  } catch (const std::bad_alloc&) {
    return Refuse(error, kQVErrGetData);
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentDefinitions::LoadSurDefIni(const char* fileName, int32_t* error, uint32_t timeoutMs) {
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  try {
    const std::string given = pfs::ToForwardSlashes(fileName != nullptr ? std::string(fileName) : std::string());
    std::string path;
    if (IsAbsolute(given)) {
      if (!Readable(given)) return Refuse(error, kQVErrFileNotAccessible);
      path = given;
    } else if (folders_.FindFile(&path, given.empty() ? std::string_view("QVSurDef.ini") : std::string_view(given),
                                 kQVFindRead, folders_.PathExtension(), nullptr) != 1) {
      return Refuse(error, kQVErrGetData);
    }
    if (stores_->surfaceDefinitions.Load(path.c_str(), nullptr) != 1) return Refuse(error, kQVErrGetData);
  } catch (const std::bad_alloc&) {
    return Refuse(error, kQVErrGetData);
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentDefinitions::SaveSurDefIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  try {
    std::u16string target;
    if (folders_.ResolveWriteFileName(&target, u"QVSurDef.ini", ptext::ToU16String(fileName), nullptr) != 1) {
      return Refuse(error, kQVErrAreaUnavailable);
    }
    int32_t saveError = 0;
    if (QVSaveParserFile(&stores_->surfaceDefinitions, ptext::Utf16ToUtf8(target).c_str(), true, &saveError) != 1) {
      return Refuse(error, saveError == kQVErrSetData ? kQVErrGetData : kQVErrAreaUnavailable);
    }
  } catch (const std::bad_alloc&) {
    return Refuse(error, kQVErrAreaUnavailable);
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

std::string CQVEnvironmentDefinitions::CachePath(const char16_t* fileName, const char* defaultName) const {
  const std::string given = NarrowName(fileName);
  if (given.size() >= kQVEnvPathChars) return {};
  if (IsAbsolute(given)) return given;
  if (HasParentStep(given) || pfs::IsAnchoredWinPath(given)) return {};
  const std::string_view base = folders_.BaseDataFolder();
  if (base.empty()) return {};
  std::string path = std::string(base) + kConfigFolder + (given.empty() ? std::string(defaultName) : given);
  return path.size() < kQVEnvPathChars ? path : std::string();
}

int CQVEnvironmentDefinitions::LoadCache(CQVSWS_INI_FileParserBase& parser, const char16_t* fileName,
                                         const char* defaultName, int32_t* error) {
  CQVHold hold(frame_.lock, true, kInfinite);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  try {
    std::string path = CachePath(fileName, defaultName);
    const std::string given = NarrowName(fileName);
    // A relative name not below "Config/" is looked up in the data folders.
    if (!given.empty() && !IsAbsolute(given) && (path.empty() || !Readable(path)) &&
        folders_.FindFile(&path, given, kQVFindRead, folders_.PathExtension(), nullptr) != 1) {
      return Refuse(error, kQVErrGetData);
    }
    if (path.empty() || parser.Load(path.c_str(), nullptr) != 1) return Refuse(error, kQVErrGetData);
  } catch (const std::bad_alloc&) {
    return Refuse(error, kQVErrGetData);
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentDefinitions::SaveCache(CQVSWS_INI_FileParserBase& parser, const char16_t* fileName,
                                         const char* defaultName, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  try {
    const std::string path = CachePath(fileName, defaultName);
    if (path.empty()) return Refuse(error, kQVErrAreaUnavailable);
    int32_t saveError = 0;
    if (QVSaveParserFile(&parser, path.c_str(), true, &saveError) != 1) {
      return Refuse(error, saveError == kQVErrSetData ? kQVErrGetData : kQVErrAreaUnavailable);
    }
  } catch (const std::bad_alloc&) {
    return Refuse(error, kQVErrAreaUnavailable);
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentDefinitions::LoadDevParamCache(const char16_t* fileName, int32_t* error) {
  return LoadCache(stores_->deviceParamCache, fileName, kDevParamCacheName, error);
}
int CQVEnvironmentDefinitions::LoadParamCache(const char16_t* fileName, int32_t* error) {
  return LoadCache(stores_->paramCache, fileName, kParamCacheName, error);
}
int CQVEnvironmentDefinitions::LoadExportInfoCache(const char16_t* fileName, int32_t* error) {
  return LoadCache(stores_->exportInfoCache, fileName, kExportInfoCacheName, error);
}
int CQVEnvironmentDefinitions::SaveDevParamCache(const char16_t* fileName, int32_t* error, uint32_t timeoutMs) {
  return SaveCache(stores_->deviceParamCache, fileName, kDevParamCacheName, error, timeoutMs);
}
int CQVEnvironmentDefinitions::SaveParamCache(const char16_t* fileName, int32_t* error, uint32_t timeoutMs) {
  return SaveCache(stores_->paramCache, fileName, kParamCacheName, error, timeoutMs);
}
int CQVEnvironmentDefinitions::SaveExportInfoCache(const char16_t* fileName, int32_t* error,
                                                   uint32_t timeoutMs) {
  return SaveCache(stores_->exportInfoCache, fileName, kExportInfoCacheName, error, timeoutMs);
}

// ---------------------------------------------------------------------------
// Logical and desktop displays

int CQVEnvironmentDefinitions::GetSurfaceDisplay(SQVLogicalDisplayMember* out, const char16_t* devicePath,
                                                 int32_t, uint32_t timeoutMs) {
  if (out != nullptr) out->Init();
  if (out == nullptr || devicePath == nullptr || devicePath[0] == u'\0' || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) return hold.Result();
  const SQVLogicalDisplay* found = FindLogical(stores_->surfaceDefinitions.logicalDisplays, devicePath);
  if (found == nullptr) return -2;
  *out = found->members.buffer[0];
  return 1;
}

int CQVEnvironmentDefinitions::GetLogicalDisplayByPath(SQVLogicalDisplay* out, const char16_t* devicePath,
                                                       int32_t* error, uint32_t timeoutMs) {
  if (out != nullptr) out->Reset();
  if (out == nullptr || devicePath == nullptr || devicePath[0] == u'\0') return Refuse(error, kQVErrParamMissing);
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  const SQVLogicalDisplay* found = FindLogical(stores_->surfaceDefinitions.logicalDisplays, devicePath);
  if (found == nullptr || out->CopyFrom(*found) != 1) return Refuse(error, kQVErrGetData);
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentDefinitions::GetDesktopDisplays(SQVDesktopDisplayList* out, int32_t update, int32_t add,
                                                  uint32_t timeoutMs) {
  if (out == nullptr) return -2;
  FreeDesktopDisplayList(out);
  {
    CQVHold hold(frame_.lock, false, timeoutMs);
    if (!hold.Held()) return hold.Result();
    if (!out->Assign(&stores_->surfaceDefinitions.desktopDisplays)) return -2;
  }
  if (update == 0 && add == 0) return 1;
  std::vector<SQVDisplayLayoutItem> layout;
  try {
    if (layoutSource_ == nullptr) return -2;
    const int got = layoutSource_(&layout, layoutContext_);
    if (got != 1) return got;
  } catch (const std::bad_alloc&) {
    return -2;
  }
  if (update != 0) {
    for (SQVDesktopDisplay* d = out->first; d != nullptr; d = d->next) {
      for (const SQVDisplayLayoutItem& item : layout) {
        if (item.x == d->posX && item.y == d->posY && item.width == d->sizeX && item.height == d->sizeY &&
            item.core == ptext::TextOf(d->core)) {
          if (HasGridIdent(item.gridIdent)) d->gridIdent = item.gridIdent;
          break;
        }
      }
    }
  }
  if (add != 0) {
    for (const SQVDisplayLayoutItem& item : layout) {
      bool known = false;
      if (item.core.size() < kQVDesktopCoreChars) {
        for (SQVDesktopDisplay* d = out->first; d != nullptr && !known; d = d->next) {
          if (ptext::TextOf(d->core) != item.core) continue;
          if (d->posX == item.x && d->posY == item.y && d->sizeX == item.width) {
            d->sizeY = item.height;
            known = item.height != 0;
          } else if (d->strDeviceID[0] != u'\0' && ptext::TextOf(d->strDeviceID) == item.deviceText) {
            known = true;
          }
        }
      }
      if (known || item.width <= 0 || item.height <= 0) continue;
      SQVDesktopDisplay* d = SQVDesktopDisplay::New();
      if (d == nullptr) return -2;
      d->posX = item.x < 0 ? 0 : item.x;
      d->posY = item.y < 0 ? 0 : item.y;
      d->sizeX = item.width;
      d->sizeY = item.height;
      d->rows = static_cast<uint32_t>(item.rows > 0 ? item.rows : 1);
      d->cols = static_cast<uint32_t>(item.cols > 0 ? item.cols : 1);
      ptext::CopyText(d->core, item.core);
      ptext::CopyText(d->name, std::u16string_view(item.name).substr(0, kQVDesktopNameChars - 1));
      ptext::CopyText(d->strDeviceID, std::u16string_view(item.deviceText).substr(0, kQVDesktopIdChars - 1));
      if (d->MakeParts() != 1) {
        DeleteDesktopDisplay(d);
        return -2;
      }
      uint32_t words[7];
      if (QVMakeDisplayIdentValues(words, d->posX, d->posY, d->sizeX, d->sizeY, d->rows, d->cols, d->core) == 1) {
        std::u16string ident;
        for (const uint32_t w : words) ident += ptext::Utf8ToUtf16(ptext::Format("%08X", w));
        ptext::CopyText(d->strIdent, ident);
      }
      d->gridIdent = item.gridIdent;
      out->Append(d);
    }
  }
  return 1;
}

int CQVEnvironmentDefinitions::FindDesktopDisplays(SQVDesktopDisplayList* out, const char* core, int32_t* error,
                                                   uint32_t timeoutMs) {
  if (out == nullptr) return Refuse(error, kQVErrParamMissing);
  FreeDesktopDisplayList(out);
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  const std::string_view wanted = core != nullptr ? std::string_view(core) : std::string_view();
  for (const SQVDesktopDisplay* d = stores_->surfaceDefinitions.desktopDisplays.first; d != nullptr; d = d->next) {
    if (ptext::TextOf(d->core) != wanted) continue;
    if (out->AppendCopy(d) != 1) {
      FreeDesktopDisplayList(out);
      return Refuse(error, kQVErrCreateDynamicList);
    }
  }
  if (out->count == 0) return Refuse(error, kQVErrEmptyList);
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentDefinitions::SetDesktopDisplays(SQVDesktopDisplayList* list, int32_t placement, int32_t save,
                                                  int32_t* error, uint32_t timeoutMs) {
  {
    CQVHold hold(frame_.lock, true, timeoutMs);
    if (placement != 0 && list != nullptr) {
      // No driver here reports grid placements: the local displays keep
      // the reset block.
      for (SQVDesktopDisplay* d = list->first; d != nullptr; d = d->next) {
        if (d->core[0] == '\0') d->gridIdent = SQVGridIdent{};
      }
    }
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return hold.Result();
    }
    if (!stores_->surfaceDefinitions.desktopDisplays.Assign(list)) return Refuse(error, kQVErrSetData);
  }
  if (save != 0) SaveSurDefIni(nullptr, nullptr, timeoutMs);
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentDefinitions::GetDisplayPlacements(std::vector<SQVDisplayPlacement>* out, int32_t* unknown,
                                                    const std::vector<std::u16string>& identifiers,
                                                    int32_t* error, uint32_t timeoutMs) {
  if (out == nullptr || unknown == nullptr) return Refuse(error, kQVErrParamMissing);
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) {
    *unknown = static_cast<int32_t>(identifiers.size());
    out->clear();
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  out->clear();
  *unknown = 0;
  try {
    out->reserve(identifiers.size() + 5);
    for (const std::u16string& id : identifiers) {
      const SQVDesktopDisplay* match = nullptr;
      if (!id.empty()) {
        for (const SQVDesktopDisplay* d = stores_->surfaceDefinitions.desktopDisplays.first; d != nullptr; d = d->next) {
          if (ptext::TextOf(d->strIdent) == id) {
            match = d;
            break;
          }
        }
      }
      if (match == nullptr || !HasGridIdent(match->gridIdent) || id.size() >= 72) {
        ++*unknown;
        continue;
      }
      SQVDisplayPlacement placement;
      placement.gridDisplayID = match->gridIdent.gridDisplayID;
      std::memcpy(placement.strOSDispID, match->gridIdent.strOSDispID, sizeof placement.strOSDispID);
      ptext::CopyText(placement.identifier, id);
      out->push_back(placement);
    }
  } catch (const std::bad_alloc&) {
    return Refuse(error, kQVErrCreateDynamicList);
  }
  if (out->empty()) return Refuse(error, kQVErrObjectNotFound);
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentDefinitions::MatchCoreKeys(std::vector<SQVCoreKeyEntry>* entries, int32_t listValid,
                                             const SQVObserverKey& key, int32_t* error, uint32_t timeoutMs) {
  if (entries == nullptr || key.valid == 0 || listValid == 0) return Refuse(error, kQVErrParamMismatch);
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) {
    for (SQVCoreKeyEntry& e : *entries) e.flags = 7;
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  for (SQVCoreKeyEntry& e : *entries) {
    e.flags = 7;
    const std::u16string_view core = ptext::TextOf(e.core);
    if (core.empty()) continue;
    // The file keeps no key lists for its cores: every listed core has
    // three empty lists, which accept any key, as a core not listed does.
    for (const SQVCoreName& c : stores_->surfaceDefinitions.cores.items) {
      if (platform::text::Utf8OrLatin1ToUtf16(ptext::TextOf(c.name)) == core) break;
    }
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

// ---------------------------------------------------------------------------
// Per-device parameter files

std::string CQVEnvironmentDefinitions::DeviceFilePath(const char16_t* deviceName, const char* extension) {
  if (!frame_.IsReady() || deviceName == nullptr || deviceName[0] == u'\0') return {};
  try {
    std::string name = ptext::Utf16ToUtf8(ptext::ToU16String(deviceName));
    // Device names come from hardware and other cores: no step out of the
    // folder, no separators, no device name that is a folder.
    if (name.size() >= kQVEnvPathChars || HasParentStep(name)) return {};
    QVSanitizeFileName(name.data());
    if (name == "." || name == "..") return {};
    std::string folder;
    {
      CQVHold hold(frame_.lock, false, kInfinite);
      if (!hold.Held() || folders_.BaseDataFolder().empty()) return {};
      folder = std::string(folders_.BaseDataFolder()) + kConfigFolder;
    }
    std::string path = folder + name + extension;
    return path.size() < kQVEnvPathChars ? path : std::string();
  } catch (const std::bad_alloc&) {
    return {};
  }
}

int CQVEnvironmentDefinitions::StoreDeviceParamData(const void* block, const char16_t* deviceName) {
  if (block == nullptr) return -2;
  const std::string path = DeviceFilePath(deviceName, ".dat");
  if (path.empty()) return -2;
  {
    CQVHold hold(frame_.lock, true, kInfinite);
    if (!hold.Held()) return hold.Result();
    try {
      const std::string key = ptext::Utf16ToUtf8(ptext::ToU16String(deviceName));
      SQVDisplayCacheEntry* entry = nullptr;
      if (stores_->deviceParamCache.FindOrAddDisplay(&entry, key.c_str()) != 1) return -2;
      if (!pfs::WriteFileAtomic(path, block, kQVDeviceParamDataBytes).Ok()) return -2;
      SQVDeviceFileNote& note = stores_->deviceFiles[key];
      note.dataFile = path;
      note.flags |= 1u;
    } catch (const std::bad_alloc&) {
      return -2;
    }
  }
  return SaveDevParamCache(nullptr, nullptr, kInfinite);
}

int CQVEnvironmentDefinitions::StoreDeviceParamImage(const SQVImgBuffer* image, const char16_t* deviceName) {
  const std::string path = DeviceFilePath(deviceName, ".bmp");
  if (path.empty()) return -2;
  CQVHold hold(frame_.lock, true, kInfinite);
  if (!hold.Held()) return hold.Result();
  try {
    const std::string key = ptext::Utf16ToUtf8(ptext::ToU16String(deviceName));
    SQVDisplayCacheEntry* entry = nullptr;
    if (stores_->deviceParamCache.FindOrAddDisplay(&entry, key.c_str()) != 1) return -2;
    SQVDeviceFileNote& note = stores_->deviceFiles[key];
    if (image == nullptr || image->fmt.Width <= 0 || image->fmt.Height <= 0) {
      note.flags &= ~2u;
      return 1;
    }
    // The BMP goes through a scratch file, then whole into place.
    std::FILE* scratch = std::tmpfile();
    if (scratch == nullptr) return -2;
    std::string bytes;
    const int written = image->WriteBmp(scratch, image->iCurrent >= 0 ? image->iCurrent : 0, nullptr, 0, 0, 0, 0);
    if (written == 1 && std::fflush(scratch) == 0 && std::fseek(scratch, 0, SEEK_END) == 0) {
      const long size = std::ftell(scratch);
      std::rewind(scratch);
      if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        if (std::fread(bytes.data(), 1, bytes.size(), scratch) != bytes.size()) bytes.clear();
      }
    }
    std::fclose(scratch);
    if (bytes.empty() || !pfs::WriteFileAtomic(path, bytes).Ok()) return -2;
    note.imageFile = path;
    note.flags |= 2u;
  } catch (const std::bad_alloc&) {
    return -2;
  }
  return 1;
}
