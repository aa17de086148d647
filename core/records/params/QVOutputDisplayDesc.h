#pragma once
// The output display description: one display an output agent can take
// over (which monitor, where it lies, its mode, names and device class) and
// the claim part the display-resource data set keeps for it, with the part
// of the display agents' output settings that a description fills. The
// builder over the desktop device information is in QVOutputDisplayBuild.h.
//
// Also here: the entry of the desktop-layout control data (type 13), which
// the desktop display list reads when it adds displays from the layout.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVInterfaceName.h"
#include "platform/wintypes/WinTypes.h"

class CQVAgent;

// x, y, width, height in desktop pixels.
struct SQVDisplayArea {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
static_assert(sizeof(SQVDisplayArea) == 16);

struct SQVOutputDisplayDescPlain {
  int32_t iDisplayIndex = -1;
  // The monitor device's device id.
  char16_t strDeviceID[260] = {};
  SQVDeviceInterfaceName interfaceName;
  // Slot of the display adapter definition.
  int32_t iSlotIndex = -1;
  // The display layer's monitor id.
  uint64_t hMonitor = 0;
  // Negative extents are stored as 0.
  SQVDisplayArea workArea;
  SQVDisplayArea monitorArea;
  // The current mode; a desktop display's rotation goes into its orientation.
  platform::DEVMODEW mode = {};
  // Carried over from the adapter definition.
  uint64_t qValue = 0;
  int32_t tDeviceClass = 5;
  int32_t iSecondCode = 10;
  int32_t bPrimary = 0;
  int32_t bPresent = 0;
  int32_t bPreferred = 0;
  char16_t strDisplayName[128] = {};
  char16_t strMonitorName[128] = {};
  // Handed on unchanged to the output settings.
  uint8_t layoutData[24] = {};
  int32_t iAdapterIndex = -1;
  platform::DISPLAY_DEVICEW adapterDevice = {sizeof(platform::DISPLAY_DEVICEW), {}, {}, 0, {}, {}};
};
static_assert(std::is_standard_layout_v<SQVOutputDisplayDescPlain>);
static_assert(offsetof(SQVOutputDisplayDescPlain, strDeviceID) == 4);
static_assert(offsetof(SQVOutputDisplayDescPlain, interfaceName) == 524);
static_assert(offsetof(SQVOutputDisplayDescPlain, mode) == 856);

// Who holds the display. Its defaults are those of an unclaimed display.
struct SQVOutputDisplayClaim {
  // A 64-bit value (words 0 and 1), a signed value (-1 unclaimed), further
  // values, as handed in with a claim.
  int32_t registration[9] = {0, 0, -1, 0, 0, 0, 0, 0, 0};
  // What an owner stores and reads back.
  int32_t ownerData[10] = {};
  int32_t bClaimed = 0;
  int32_t iOwnerId = -1;
  int32_t iOwnerType = 61;
  int32_t iOwnerKind = 3;
  CQVAgent* owner = nullptr;
  char ownerName[72] = {};
  uint64_t qOwnerValue0 = 0;
  uint64_t qOwnerValue1 = 0;
  int32_t iFurtherIndex = -1;
  int32_t iFurtherValue = 0;
};
static_assert(offsetof(SQVOutputDisplayClaim, ownerData) == 36);
static_assert(offsetof(SQVOutputDisplayClaim, bClaimed) == 76);

// What a display output agent takes over from the description of its
// display (the agents keep further settings of their own beside these).
struct SQVDisplayOutputSettings {
  uint64_t hMonitor = 0;
  char16_t strDisplayName[128] = {};
  char16_t strMonitorName[128] = {};
  char16_t strDeviceID[260] = {};
  SQVDeviceInterfaceName interfaceName;
  int32_t iAdapterIndex = -1;
  int32_t iDisplayIndex = -1;
  int32_t tDeviceClass = 5;
  int32_t bValid = 0;
  int32_t bPreferred = 0;
  int32_t bPrimary = 0;
  int32_t bClaimed = 0;
  int32_t iOwnerId = -1;
  SQVDisplayArea monitorArea;
  uint32_t iBitsPerPixel = 0;
  uint32_t iFrequency = 0;
  uint32_t iOrientation = 0;
  int32_t ownerData[10] = {};
  uint8_t layoutData[24] = {};
  int32_t iFurtherValue = 0;
};
static_assert(std::is_trivially_copyable_v<SQVDisplayOutputSettings>);

struct SQVOutputDisplayDesc : SQVOutputDisplayDescPlain {
  uint64_t qPlainSize = sizeof(SQVOutputDisplayDescPlain);
  SQVOutputDisplayClaim claim;
  SQVOutputDisplayDesc* next = nullptr;
  SQVOutputDisplayDesc* previous = nullptr;

  // The claim part back to an unclaimed display's; links and plain part stay.
  void ResetClaim() noexcept { claim = SQVOutputDisplayClaim{}; }
  // The description's fields of the output settings. 1; 0 without settings.
  int CopyToOutputSettings(SQVDisplayOutputSettings* settings) const noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVOutputDisplayDesc>);

inline void QVInitOutputDisplayDesc(SQVOutputDisplayDesc* desc) noexcept {
  if (desc != nullptr) *desc = SQVOutputDisplayDesc{};
}

// One output of the desktop-layout control data (type 13), 1496 bytes. The
// core fills everything up to the request fields; the front end fills those
// when it sends the layout back.
struct SQVDesktopOutputEntry {
  int32_t bAttached = 0;
  int32_t bPrimary = 0;
  char gdiDeviceName[72] = {};
  char16_t strDisplayName[128] = {};
  char16_t strMonitorName[128] = {};
  char16_t strDeviceID[260] = {};
  char16_t strInterfaceName[128] = {};
  int32_t iAdapterIndex = -1;
  int32_t iUnused = 0;
  uint64_t qMonitor = 0;
  uint64_t qValue = 0;
  int32_t tDeviceClass = 0;
  int32_t iFurtherValue = 0;
  int32_t bModeValid = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t iBitsPerPixel = 0;
  int32_t iFrequency = 0;
  int32_t iOrientation = 0;
  // Derived from the owner data words of the agent holding the output.
  int32_t bOwnerData = 0;
  int32_t ownerFlags[7] = {};
  uint32_t fRequest = 0;
  int32_t iRequestedTopology = 0;
  int32_t iPlacement = 0;
  int32_t iResolutionCode = 0;
  int32_t requestedX = 0;
  int32_t requestedY = 0;
  int32_t iColsMinus1 = 0;
  int32_t iRowsMinus1 = 0;
};
static_assert(sizeof(SQVDesktopOutputEntry) == 1496);
static_assert(offsetof(SQVDesktopOutputEntry, gdiDeviceName) == 8);
static_assert(offsetof(SQVDesktopOutputEntry, strDisplayName) == 80);
static_assert(offsetof(SQVDesktopOutputEntry, strMonitorName) == 336);
static_assert(offsetof(SQVDesktopOutputEntry, strDeviceID) == 592);
static_assert(offsetof(SQVDesktopOutputEntry, strInterfaceName) == 1112);
static_assert(offsetof(SQVDesktopOutputEntry, iAdapterIndex) == 1368);
static_assert(offsetof(SQVDesktopOutputEntry, qMonitor) == 1376);
static_assert(offsetof(SQVDesktopOutputEntry, qValue) == 1384);
static_assert(offsetof(SQVDesktopOutputEntry, tDeviceClass) == 1392);
static_assert(offsetof(SQVDesktopOutputEntry, bModeValid) == 1400);
static_assert(offsetof(SQVDesktopOutputEntry, x) == 1404);
static_assert(offsetof(SQVDesktopOutputEntry, iOrientation) == 1428);
static_assert(offsetof(SQVDesktopOutputEntry, bOwnerData) == 1432);
static_assert(offsetof(SQVDesktopOutputEntry, fRequest) == 1464);
static_assert(offsetof(SQVDesktopOutputEntry, iResolutionCode) == 1476);
static_assert(offsetof(SQVDesktopOutputEntry, requestedX) == 1480);
static_assert(offsetof(SQVDesktopOutputEntry, iColsMinus1) == 1488);
static_assert(offsetof(SQVDesktopOutputEntry, iRowsMinus1) == 1492);
static_assert(std::is_trivially_copyable_v<SQVDesktopOutputEntry>);
