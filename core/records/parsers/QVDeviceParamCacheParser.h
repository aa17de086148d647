#pragma once
// The device parameter cache QVDevParamCache.ini: per display and per
// camera, the detection parameters earlier calibrations found, so the next
// calibration of the same device starts from them. Its header is its own:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Qelvar>
//     <File version="1.0.0" build="6070"/>
//
//     <Display name="..." fParam="..." ...groups... >
//       <BMM ... />
//     </Display>
//     <Camera name="..." fParam="..." modeFile="..." maskFile="..." >
//     </Camera>
//   </Qelvar>
//
// Entries are found by exact name; the first of equal names wins.

#include <cstdint>

#include "core/records/parsers/QVParserBase.h"
#include "core/runtime/records/QVExtrapolateParam.h"

inline constexpr size_t kQVCacheNameChars = 128;
inline constexpr uint32_t kQVDevCacheDisplayBuild = 6070;

// fParam groups of a display entry.
inline constexpr uint32_t kQVDevCacheGeomCorr = 0x01;
inline constexpr uint32_t kQVDevCacheThreshold = 0x02;
inline constexpr uint32_t kQVDevCacheBrightness = 0x04;
inline constexpr uint32_t kQVDevCacheBubble = 0x08;
inline constexpr uint32_t kQVDevCacheMarkerMap = 0x10;
// fParam bits of a camera entry.
inline constexpr uint32_t kQVDevCacheModeFile = 0x01;
inline constexpr uint32_t kQVDevCacheMaskFile = 0x02;

struct SQVDisplayCacheEntry {
  char name[kQVCacheNameChars];
  uint32_t fParam;
  int32_t tGeomCorr;
  int32_t thresLnWidth;
  int32_t thresMeasured;
  int32_t thresUsed;
  float thresCorrVal;
  int32_t brightMeasured;
  int32_t brightUsed;
  float brightCorrVal;
  float bubbleAreaSz;
  int32_t bubblePadding;
  int32_t bubbleCropL;
  int32_t bubbleCropT;
  int32_t bubbleCropR;
  int32_t bubbleCropB;
  SQVExtrapolateParam bmm;

  // Zeroed, the marker map at the settings defaults.
  void Init() noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVDisplayCacheEntry>);

struct SQVCameraCacheEntry {
  char name[kQVCacheNameChars];
  uint32_t fParam;
  char modeFile[260];
  char maskFile[260];
};
static_assert(sizeof(SQVCameraCacheEntry) == 652);

class CQVSWS_DeviceParamCache_FileParser final : public CQVSWS_NoPlaceholder_FileParser {
 public:
  CQVArrayT<SQVDisplayCacheEntry> displays;
  CQVArrayT<SQVCameraCacheEntry> cameras;

  CQVSWS_DeviceParamCache_FileParser() noexcept { tKind = kQVParserDeviceParamCache; }

  // Both counts 0 (memory kept), the base cleared.
  void Clear() override;
  // Both lists' memory freed, the base cleared.
  void Release() override;
  // Both lists as the file's text. 1; -1 when the text cannot grow.
  int WriteText(CQVTextArray* text) override;
  // 1 loaded; 0 with 5, 48, 75, or 43 when the lists cannot take the
  // entries (parser cleared). Elements without a usable name or fParam are
  // skipped; a group not read whole leaves its bit clear.
  int Load(const char* path, int32_t* error) override;

  // The first camera of that name; null for none, a null or empty name.
  SQVCameraCacheEntry* FindCamera(const char* name);
  // The first entry of that name, or a new one appended (display: zeroed,
  // marker map at the settings defaults; camera: zeroed), named. 1 with the
  // entry; 0 with null for a null or empty name, one of 128 bytes or more
  // (never cut: a cut name would be another display's key) or when the list
  // cannot grow. The entry stays valid until the list changes size.
  int FindOrAddDisplay(SQVDisplayCacheEntry** entry, const char* name);
  int FindOrAddCamera(SQVCameraCacheEntry** entry, const char* name);
};
