#pragma once
// The environment's part that keeps the definition and cache files beside
// the settings file: the 3D marker sets (QV3DMarkerDef.ini), the surface
// definitions (QVSurDef.ini: desktop displays, logical displays, cores) and
// the three caches of last-used parameters (QVDevParamCache.ini,
// QVParamCache.ini, QVExportInfoCache.ini), with the look-ups over the
// surface definitions and the per-device parameter files.
//
// The caches live in the base data folder's "Config/". A relative cache
// name is resolved below that folder for saving and loading alike, so what
// is written is what the next load reads.
//
// Results: 1 done; -2 refused with the error given; the lock's own result
// with error 17 when the environment lock is not obtained. Loads and changes
// hold the lock exclusively, saves and look-ups shared. Every file is
// written through the atomic writer with CR LF line ends.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/environment/QVEnvironmentFrame.h"
#include "core/records/parsers/QVDefinitionFileParsers.h"
#include "core/runtime/scheduling/QVAgentRegistry.h"

class CQVEnvironmentFolders;
struct SQVNetworkArea;
struct SQVUMA_GUICtrlData;
struct SQVImgBuffer;

// A grid placement of a desktop display, found by its identifier.
struct SQVDisplayPlacement {
  uint32_t gridDisplayID = 0xFFFFFFFFu;
  char strOSDispID[72] = {};
  char16_t identifier[72] = {};
};

// One entry of MatchCoreKeys: a core address and the flags set for it
// (value 1, 2, 4: the first, second, third key list accepts the key).
struct SQVCoreKeyEntry {
  char16_t core[72] = {};
  uint32_t flags = 0;
};

// The marker definitions: the file's text and the marker sets named in it.
struct SQV3DMarkerDefinitions {
  std::string fileName;
  std::string text;
  std::vector<std::string> setNames;
};

// One display of this computer's current layout, as the display layer
// reports it.
struct SQVDisplayLayoutItem {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::string core;
  std::u16string deviceText;
  int32_t rows = 1;
  int32_t cols = 1;
  std::u16string name;
  SQVGridIdent gridIdent;
};

// What the device stores wrote for one device: flag value 1 the data file,
// 2 the image file.
struct SQVDeviceFileNote {
  uint32_t flags = 0;
  std::string dataFile;
  std::string imageFile;
};

// Byte size of a device's parameter block.
inline constexpr size_t kQVDeviceParamDataBytes = 10912;
// A surface-update answer larger than this, or with more lines, is refused.
inline constexpr size_t kQVSurfaceAnswerMaxBytes = 1u << 20;
inline constexpr size_t kQVSurfaceAnswerMaxLines = 1024;

class CQVEnvironmentDefinitions {
 public:
  CQVEnvironmentDefinitions(SQVEnvironmentFrame& frame, const CQVEnvironmentFolders& folders);
  CQVEnvironmentDefinitions(const CQVEnvironmentDefinitions&) = delete;
  CQVEnvironmentDefinitions& operator=(const CQVEnvironmentDefinitions&) = delete;

  // The files' content; read or changed only under the environment lock.
  CQVSWS_SurfaceDef_FileParser& SurfaceDefinitions() { return stores_->surfaceDefinitions; }
  CQVSWS_DeviceParamCache_FileParser& DeviceParamCache() { return stores_->deviceParamCache; }
  CQVSWS_ParamCache_FileParser& ParamCache() { return stores_->paramCache; }
  CQVSWS_ExportInfoParser& ExportInfoCache() { return stores_->exportInfoCache; }
  SQV3DMarkerDefinitions& Markers() { return stores_->markers; }
  // The files the device stores wrote, per device name (the cache file's
  // format has no place for them).
  std::map<std::string, SQVDeviceFileNote>& DeviceFiles() { return stores_->deviceFiles; }
  // Exchanges every store with other's (a data-path switch puts the stores
  // it loaded in place at once); the caller holds the lock exclusively.
  void SwapStores(CQVEnvironmentDefinitions& other) noexcept { stores_.swap(other.stores_); }

  // ---- Loading and saving ----

  // The marker sets: an absolute readable name, else the name (or
  // "QV3DMarkerDef.ini") looked up. 12 not set up, 16 absolute name not
  // readable, 21 not found, 75 not read or not XML ("XML parser: %S" is
  // logged) or no root Qelvar. The previous marker list stays on failure.
  int Load3DMarkerDef(const char16_t* fileName, int32_t* error);
  // An absolute readable name, else the name (or "QVSurDef.ini") looked up.
  // 16 absolute name not readable, 75 not found or not loaded.
  int LoadSurDefIni(const char* fileName, int32_t* error, uint32_t timeoutMs);
  // Under the write name (default "QVSurDef.ini"). 12, 17 (not written), 75
  // (no text).
  int SaveSurDefIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs);
  // The caches: a given name looked up (a relative one below "Config/"
  // first), else "Config/" + the default name. 75 not found or not loaded.
  int LoadDevParamCache(const char16_t* fileName, int32_t* error);
  int LoadParamCache(const char16_t* fileName, int32_t* error);
  int LoadExportInfoCache(const char16_t* fileName, int32_t* error);
  // An absolute name as it stands, a relative one below "Config/", none:
  // "Config/" + the default name. 12, 17 (not written), 75 (no text).
  int SaveDevParamCache(const char16_t* fileName, int32_t* error, uint32_t timeoutMs);
  int SaveParamCache(const char16_t* fileName, int32_t* error, uint32_t timeoutMs);
  int SaveExportInfoCache(const char16_t* fileName, int32_t* error, uint32_t timeoutMs);

  // ---- Logical and desktop displays ----

  // The first display of the logical display with that device path. 1; -2
  // none (out reset), the lock's value.
  int GetSurfaceDisplay(SQVLogicalDisplayMember* out, const char16_t* devicePath, int32_t ignored,
                        uint32_t timeoutMs);
  // A copy of that logical display. 5 no path, 12, 75 none or not copied.
  int GetLogicalDisplayByPath(SQVLogicalDisplay* out, const char16_t* devicePath, int32_t* error,
                              uint32_t timeoutMs);
  // A copy of the desktop displays; with update or add the current layout
  // (SetLayoutSource) refreshes grid blocks and adds displays not known.
  int GetDesktopDisplays(SQVDesktopDisplayList* out, int32_t update, int32_t add, uint32_t timeoutMs);
  // The desktop displays of that core (null or empty: this computer's). 81
  // none, 43 memory.
  int FindDesktopDisplays(SQVDesktopDisplayList* out, const char* core, int32_t* error, uint32_t timeoutMs);
  // Replaces the desktop displays; with placement the local ones get their
  // grid block reset (no NVIDIA placement here); with save SaveSurDefIni
  // follows. 74 not replaced.
  int SetDesktopDisplays(SQVDesktopDisplayList* list, int32_t placement, int32_t save, int32_t* error,
                         uint32_t timeoutMs);
  // Grid placements by identifier. 21 none, 43 memory.
  int GetDisplayPlacements(std::vector<SQVDisplayPlacement>* out, int32_t* unknown,
                           const std::vector<std::u16string>& identifiers, int32_t* error, uint32_t timeoutMs);
  // Three flags per entry from the core list. 13 invalid key or list.
  int MatchCoreKeys(std::vector<SQVCoreKeyEntry>* entries, int32_t listValid, const SQVObserverKey& key,
                    int32_t* error, uint32_t timeoutMs);

  // The source of this computer's display layout: by default the installed
  // display layer (none installed: -2 from GetDesktopDisplays with a flag);
  // null reports no layout either.
  using LayoutSource = int (*)(std::vector<SQVDisplayLayoutItem>* items, void* context);
  void SetLayoutSource(LayoutSource source, void* context) {
    layoutSource_ = source;
    layoutContext_ = context;
  }

  // ---- Per-device parameter files ----

  // "Config/" + sanitised device name + ".dat", noted in the device cache
  // (flag 1), then the cache saved. -2 not set up, name missing, empty,
  // too long, "." or "..", or not written.
  int StoreDeviceParamData(const void* block, const char16_t* deviceName);
  // The same with ".bmp" and flag 2; the cache is not saved.
  int StoreDeviceParamImage(const SQVImgBuffer* image, const char16_t* deviceName);

  // ---- Surface update ----

  // Asks each address of list (control data type 62: the count in the last
  // four bytes of its 1028-byte buffer, the addresses of 72 bytes in its
  // work buffer) for its displays ("info.htm?display" over HTTP, the port of
  // the network area's HTTP settings, requestTimeoutMs per core) and brings
  // the logical displays in line: a matching single-display logical display
  // is marked in use, every other answered display becomes a new one
  // ("Display %u on %s"). The in-memory definitions and the file they were
  // loaded from (or QVSurDef.ini) change together and whole: desktop
  // displays and cores stay. answered gets the addresses that answered.
  // Nothing changed: 1 with error 1, file untouched. Errors 5 (no target),
  // 7 (network area or own address), 13 (count without addresses), 37, 43,
  // 118 (file not written; memory unchanged).
  int UpdateSurfaceDefinition(int32_t* changed, SQVUMA_GUICtrlData* answered, const SQVUMA_GUICtrlData* list,
                              uint32_t requestTimeoutMs, SQVNetworkArea* network, int32_t* error,
                              uint32_t timeoutMs);

  // The file a cache name stands for ("Config/" + default name without a
  // name); the caller holds the lock. Empty when it cannot be formed.
  std::string CachePath(const char16_t* fileName, const char* defaultName) const;

 private:
  int LoadCache(CQVSWS_INI_FileParserBase& parser, const char16_t* fileName, const char* defaultName,
                int32_t* error);
  int SaveCache(CQVSWS_INI_FileParserBase& parser, const char16_t* fileName, const char* defaultName,
                int32_t* error, uint32_t timeoutMs);
  // "Config/" + sanitised name + extension; empty when refused.
  std::string DeviceFilePath(const char16_t* deviceName, const char* extension);

  struct SQVStores {
    CQVSWS_SurfaceDef_FileParser surfaceDefinitions;
    CQVSWS_DeviceParamCache_FileParser deviceParamCache;
    CQVSWS_ParamCache_FileParser paramCache;
    CQVSWS_ExportInfoParser exportInfoCache;
    SQV3DMarkerDefinitions markers;
    std::map<std::string, SQVDeviceFileNote> deviceFiles;
  };

  SQVEnvironmentFrame& frame_;
  const CQVEnvironmentFolders& folders_;
  std::unique_ptr<SQVStores> stores_;
  LayoutSource layoutSource_ = nullptr;
  void* layoutContext_ = nullptr;
};
