#pragma once
// What the EDIDs of the connected monitors say: name, physical size,
// preferred mode, standard modes and range limits, one record per monitor
// (PnP id) with one instance per connector it is plugged into. The walk
// reads the display layer's EDID sources, which stand in for the registry's
// DISPLAY enumeration key: monitor key = PnP id, instance = connector.
//
// The preferred mode's refresh is the historic estimate (pixel clock over
// active pixels, blanking ignored, binned to 60, 50, 30 or 25 Hz): records
// keep it for compatibility. The display layer's modes carry exact rates;
// mode choice reads those.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

namespace platform::display {
class DisplayLayer;
}

struct SQVMonitorMode {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t refresh;
  float aspect;
  int32_t bInterlaced;
  // 10 kHz units; 0 for standard timings.
  uint16_t pixelClock;
};
static_assert(sizeof(SQVMonitorMode) == 28);
static_assert(offsetof(SQVMonitorMode, pixelClock) == 24);
static_assert(std::is_trivially_copyable_v<SQVMonitorMode>);

struct SQVMonitorInstance {
  int32_t bActive;
  // "<hardware id>\<driver>": the device id of the monitor device.
  char16_t strInstance[260];
  char16_t strKeyName[256];
};
static_assert(sizeof(SQVMonitorInstance) == 1036);
static_assert(offsetof(SQVMonitorInstance, strKeyName) == 524);
static_assert(std::is_trivially_copyable_v<SQVMonitorInstance>);

// EDID flags.
inline constexpr uint32_t kQVEdidParsed = 0x1;
inline constexpr uint32_t kQVEdidPreferredMode = 0x2;
inline constexpr uint32_t kQVEdidSerialText = 0x4;
inline constexpr uint32_t kQVEdidName = 0x8;
inline constexpr uint32_t kQVEdidDataText = 0x10;
inline constexpr uint32_t kQVEdidRangeLimits = 0x20;

inline constexpr int32_t kQVMonitorTextChars = 72;

struct SQVMonitorInfoPlain {
  int32_t bEdidRead = 0;
  uint32_t fEdid = 0;
  int32_t iFirstActiveInstance = -1;
  int32_t nActiveInstances = 0;
  int32_t iKeyIndex = 0;
  uint32_t dwCapabilities = 0;
  char16_t strHardwareID[512] = {};
  uint8_t edidVersion = 0;
  uint8_t edidRevision = 0;
  int32_t widthCm = 0;
  int32_t heightCm = 0;
  int32_t bDigitalInput = 0;
  char strMonitorName[kQVMonitorTextChars] = {};
  char strSerial[kQVMonitorTextChars] = {};
  char strDataText[kQVMonitorTextChars] = {};
  SQVMonitorMode preferredMode = {};
  // Vertical Hz, horizontal kHz, pixel clock MHz.
  int32_t minVRate = 0;
  int32_t maxVRate = 0;
  int32_t minHRate = 0;
  int32_t maxHRate = 0;
  int32_t maxPixelClock = 0;
};
static_assert(std::is_standard_layout_v<SQVMonitorInfoPlain>);

struct SQVMonitorInfo : SQVMonitorInfoPlain {
  uint64_t qPlainSize = sizeof(SQVMonitorInfoPlain);
  CQVArrayT<uint8_t> rawEdid;
  CQVArrayT<SQVMonitorMode> modes;
  CQVArrayT<SQVMonitorInstance> instances;
  char strMonitorID[kQVMonitorTextChars] = {};
  SQVMonitorInfo* next = nullptr;
  SQVMonitorInfo* previous = nullptr;

  SQVMonitorInfo() noexcept = default;
  SQVMonitorInfo(const SQVMonitorInfo&) = delete;
  SQVMonitorInfo& operator=(const SQVMonitorInfo&) = delete;

  // A fresh record on the heap (Init done); null when memory is short.
  static SQVMonitorInfo* New() noexcept;
  void Init() noexcept;
  // Arrays freed, plain part back to its defaults; the monitor id stays.
  void Reset() noexcept;
  // 1 copied; 0 after a memory failure (record reset).
  int CopyFrom(const SQVMonitorInfo& source) noexcept;
  // Decodes the base block of rawEdid. 1 decoded; 0 not an EDID of version 1.
  int ParseEdid() noexcept;
};

// Frees the arrays and the record; null ignored.
void DeleteMonitorInfo(SQVMonitorInfo* info) noexcept;

struct SQVMonitorInfoList {
  SQVMonitorInfo* first = nullptr;
  SQVMonitorInfo* last = nullptr;
  SQVMonitorInfo* cursor = nullptr;
  int32_t count = 0;

  SQVMonitorInfoList() noexcept = default;
  ~SQVMonitorInfoList() { Clear(); }
  SQVMonitorInfoList(const SQVMonitorInfoList&) = delete;
  SQVMonitorInfoList& operator=(const SQVMonitorInfoList&) = delete;

  void Append(SQVMonitorInfo* info) noexcept;
  // Deletes every record and zeroes the head.
  void Clear() noexcept;
  // Copies into the existing records, appends missing ones, deletes the
  // surplus; a null or empty source clears. 1, or 0 after a memory failure
  // (list emptied).
  int Assign(const SQVMonitorInfoList* source) noexcept;
};

struct SQVMonitorRegistry {
  int32_t bValid = 0;
  SQVMonitorInfoList list;

  // Walks the EDID sources of the layer (null: the installed one). 1 walk
  // complete (valid when at least one monitor has an EDID); 0 no layer or a
  // memory failure (list empty, valid 0).
  int Scan(const platform::display::DisplayLayer* layer) noexcept;
  // The monitor with an instance whose text is exactly deviceId; null when
  // none or the registry is not valid.
  const SQVMonitorInfo* FindByInstance(const char16_t* deviceId) const noexcept;
  // Empties the list; the valid flag stays.
  void Clear() noexcept { list.Clear(); }
};
