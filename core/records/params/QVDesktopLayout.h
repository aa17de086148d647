#pragma once
// The GUI service's picture of the desktop: one output per display adapter
// with its mode and names, the bounding box of the attached outputs, the
// topology and each output's grid. It crosses to the front end as control
// data of type 13 (a 20-byte init buffer and one 1496-byte
// SQVDesktopOutputEntry per output), which comes back with the changes the
// front end asks for; the mode choice and the placement beside the desktop
// serve applying them.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVInterfaceName.h"
#include "core/runtime/base/QVArray.h"
#include "platform/wintypes/WinTypes.h"

namespace platform::display {
class DisplayLayer;
}

struct SQVUMA_GUICtrlData;
struct SQVDesktopDeviceInfo;
struct SQVDesktopDisplayList;
struct SQVOutputDisplayDesc;

inline constexpr uint32_t kQVDesktopLayoutCtrlType = 13;
inline constexpr uint32_t kQVDesktopLayoutInitSize = 20;
inline constexpr uint32_t kQVDesktopLayoutEntrySize = 1496;

struct SQVDesktopOutput {
  int32_t bAttached;
  int32_t bPrimary;
  platform::DEVMODEW mode;
  char16_t strDisplayName[128];
  char16_t strMonitorName[128];
  char16_t strDeviceID[260];
  SQVDeviceInterfaceName interfaceName;
  // Of the output settings of the agent holding this output.
  int32_t ownerData[10];
  int32_t iAdapterIndex;
  // The display layer's monitor id.
  uint64_t hMonitor;
  uint32_t value[2];
  int32_t tDeviceClass;
  int32_t iFurtherValue;
  int32_t iColsMinus1;
  int32_t iRowsMinus1;
  char gdiDeviceName[72];
};
static_assert(std::is_trivially_copyable_v<SQVDesktopOutput>);

struct SQVDesktopLayoutPlain {
  // 0 internal, 1 clone, 2 extend, 3 external, 4 other.
  int32_t iTopology = 4;
  int32_t nAttached = 0;
  // Inclusive bounding box of the attached outputs.
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  // Index of the output that defines each edge.
  int32_t iLeft = 0;
  int32_t iTop = 0;
  int32_t iRight = 0;
  int32_t iBottom = 0;
  int32_t bQueriedTopologyValid = 0;
  int32_t iQueriedTopology = 4;
};

// Sides of PlaceBeside.
inline constexpr int32_t kQVPlaceLeft = 1;
inline constexpr int32_t kQVPlaceRight = 2;
inline constexpr int32_t kQVPlaceAbove = 3;
inline constexpr int32_t kQVPlaceBelow = 4;

struct SQVDesktopLayout : SQVDesktopLayoutPlain {
  uint64_t qPlainSize = sizeof(SQVDesktopLayoutPlain);
  CQVArrayT<SQVDesktopOutput> outputs;

  SQVDesktopLayout() noexcept = default;
  SQVDesktopLayout(const SQVDesktopLayout&) = delete;
  SQVDesktopLayout& operator=(const SQVDesktopLayout&) = delete;

  // Outputs freed, plain part zero, both topologies 4.
  void Reset() noexcept;
  void ReleaseEntries() noexcept { outputs.Release(); }
  // 1; 0 after a memory failure (reset).
  int CopyFrom(const SQVDesktopLayout& source) noexcept;
  // Bounding box and edge indices from the attached outputs, starting from
  // the primary one (all zero without a primary of some size).
  void UpdateBounds() noexcept;
  // Sets the mode's position beside the desktop's edge on that side and its
  // position bit. 1; 0 (position bit cleared) for an unknown side, or when
  // the edge's output is missing or is the output being placed.
  int PlaceBeside(platform::DEVMODEW* mode, int32_t side, int32_t index) const noexcept;
  // 1 written; 0 no record, not of type 13 or without init buffer; -1 the
  // work buffer cannot be made.
  int ToCtrlData(SQVUMA_GUICtrlData* ctrl) const noexcept;
};

// The layout of the desktop device information: one output per adapter
// node, names and device classes from the output display descriptions (may
// be null), grids from the local desktop displays (may be null), topology
// from the display configuration; bounds updated. 1; 0 no device
// information; -1 memory failure (reset).
int QVBuildDesktopLayout(SQVDesktopLayout* layout, const SQVDesktopDeviceInfo* info,
                         const CQVArrayT<SQVOutputDisplayDesc>* descs, const SQVDesktopDisplayList* displays) noexcept;

// The resolution code of a size (1 720 x 480 ... 22 2560 x 2048); 0 for any
// other size.
int32_t QVResolutionCodeOf(uint32_t width, uint32_t height) noexcept;
// Sets the size of a code and the width and height bits; 1. For a code
// outside the table clears those bits and returns 0.
int QVSetModeResolutionCode(platform::DEVMODEW* mode, int32_t code) noexcept;

// The listed mode nearest to the wish (size first, then the deepest colour,
// then the nearest rate), with the saved position of the registry settings
// when they count; else the registry settings; else a made-up mode of the
// wished size at 32 bits and the rate (60 when 0), returning false. Wished
// values of 0x40000000 or more are taken divided by 4.
bool QVChooseDisplayMode(platform::DEVMODEW* out, const CQVArrayT<platform::DEVMODEW>* modes,
                         const platform::DEVMODEW* registry, uint32_t width, uint32_t height,
                         uint32_t frequency) noexcept;
// QVChooseDisplayMode over the modes and saved settings of a GDI device of
// the layer (null: the installed one); without a device name or layer, over
// nothing.
bool QVFindDisplayMode(platform::DEVMODEW* out, const char* device, uint32_t width, uint32_t height,
                       uint32_t frequency, const platform::display::DisplayLayer* layer = nullptr) noexcept;
