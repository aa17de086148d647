#pragma once
// The monitors of the desktop as the display layer reports them, in the
// shape the records keep them: one adapter definition per desktop monitor
// (its id, MONITORINFOEXW and current mode), the monitor devices of each
// display adapter, and the entry a setup file stores of a monitor (element
// DisplayAdapterDef under DisplayAdapter).
//
// The desktop device information is the snapshot these come in: adapter
// nodes in GDI-number order, each with its definition (when the adapter
// shows a desktop monitor) and its monitor devices, the EDID records and the
// display configuration.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVDisplayConfig.h"
#include "core/records/params/QVInterfaceName.h"
#include "core/records/params/QVMonitorInfo.h"
#include "core/runtime/base/QVArray.h"
#include "platform/wintypes/WinTypes.h"

namespace platform::display {
class DisplayLayer;
}
namespace platform::xml {
class Node;
}

struct SQVDisplayAdapterNode;

inline constexpr int32_t kQVAdapterNameChars = 72;

// Device class of a definition the GUI service has not classified.
inline constexpr int32_t kQVDeviceClassUnknown = 5;

struct SQVDisplayAdapterDef {
  // The display layer's monitor id (never a pointer).
  uint64_t hMonitor;
  platform::MONITORINFOEXW monitorInfo;
  platform::DEVMODEW mode;
  // Carried on to the desktop outputs; two words, as the record stores them.
  uint32_t value[2];
  int32_t tDeviceClass;
  int32_t iSecondCode;
  int32_t iUnused;
  SQVDisplayAdapterNode* adapterNode;
  int32_t iSlotIndex;
  // Not 0 when strMonitorName is the display name to use.
  int32_t bNameSet;
  char strMonitorName[kQVAdapterNameChars];
  int32_t iListIndex;
  // Narrow copy of monitorInfo.szDevice: how the definition finds its node.
  char gdiDeviceName[kQVAdapterNameChars];
};
static_assert(sizeof(SQVDisplayAdapterDef) == 520);
static_assert(offsetof(SQVDisplayAdapterDef, monitorInfo) == 8);
static_assert(offsetof(SQVDisplayAdapterDef, mode) == 112);
static_assert(offsetof(SQVDisplayAdapterDef, value) == 332);
static_assert(offsetof(SQVDisplayAdapterDef, tDeviceClass) == 340);
static_assert(offsetof(SQVDisplayAdapterDef, adapterNode) == 352);
static_assert(offsetof(SQVDisplayAdapterDef, strMonitorName) == 368);
static_assert(offsetof(SQVDisplayAdapterDef, gdiDeviceName) == 444);
static_assert(std::is_trivially_copyable_v<SQVDisplayAdapterDef>);

void InitDisplayAdapterDef(SQVDisplayAdapterDef* def) noexcept;

// One monitor of an adapter node.
struct SQVMonitorDevice {
  // Not 0 for a monitor the writers and builders take.
  int32_t fFlags;
  platform::DISPLAY_DEVICEW device;
  SQVDeviceInterfaceName interfaceName;
};
static_assert(sizeof(SQVMonitorDevice) == 1132);
static_assert(std::is_trivially_copyable_v<SQVMonitorDevice>);

// What a setup file keeps of a monitor; the same record is the display
// descriptor of the output display list.
struct SQVDisplayAdapterEntry {
  char16_t strDispID[260];
  SQVDeviceInterfaceName interfaceName;
  int32_t monX, monY, monW, monH;
  int32_t wrkX, wrkY, wrkW, wrkH;
  int32_t iIndex;
  SQVMonitorDevice monitor;
  SQVDisplayAdapterDef def;

  // Texts and rectangles zero, index -1, the monitor device's cb 840 and
  // the definition's defaults.
  void Reset() noexcept;
};
static_assert(sizeof(SQVDisplayAdapterEntry) == 2496);
static_assert(offsetof(SQVDisplayAdapterEntry, interfaceName) == 520);
static_assert(offsetof(SQVDisplayAdapterEntry, monX) == 808);
static_assert(offsetof(SQVDisplayAdapterEntry, wrkX) == 824);
static_assert(offsetof(SQVDisplayAdapterEntry, iIndex) == 840);
static_assert(offsetof(SQVDisplayAdapterEntry, monitor) == 844);
static_assert(offsetof(SQVDisplayAdapterEntry, def) == 1976);
static_assert(std::is_trivially_copyable_v<SQVDisplayAdapterEntry>);
using SQVDisplayDescriptor = SQVDisplayAdapterEntry;

// Every new element of the core's descriptor arrays starts this way: the
// entry's reset (index -1, the monitor device's cb 840, the definition's
// defaults). Null is ignored.
void InitDisplayDescriptor(SQVDisplayDescriptor* descriptor) noexcept;

// One display adapter (GDI device) of the desktop device information.
struct SQVDisplayAdapterNode {
  platform::DISPLAY_DEVICEW adapter{};
  int32_t iAdapterIndex = -1;
  // The definition of the desktop monitor it shows; null while detached.
  SQVDisplayAdapterDef* def = nullptr;
  CQVArrayT<SQVMonitorDevice> monitors;
  // EnumDisplaySettings of the device: the current settings (only while
  // attached) and the saved ones.
  int32_t bCurrent = 0;
  platform::DEVMODEW current{};
  int32_t bSaved = 0;
  platform::DEVMODEW saved{};
  SQVDisplayAdapterNode* next = nullptr;

  // The first monitor device whose flag word is not 0; null for none.
  const SQVMonitorDevice* FlaggedMonitor() const noexcept;
};

struct SQVDesktopDeviceInfo {
  SQVDisplayAdapterNode* firstNode = nullptr;
  int32_t nodeCount = 0;
  // One definition per desktop monitor; a definition's slot index is its
  // position here.
  CQVArrayT<SQVDisplayAdapterDef> defs;
  SQVMonitorRegistry monitors;
  SQVDisplayConfig config;

  SQVDesktopDeviceInfo() noexcept;
  ~SQVDesktopDeviceInfo();
  SQVDesktopDeviceInfo(const SQVDesktopDeviceInfo&) = delete;
  SQVDesktopDeviceInfo& operator=(const SQVDesktopDeviceInfo&) = delete;

  void Clear() noexcept;
  // The node at position i; null past the end.
  SQVDisplayAdapterNode* NodeAt(int32_t i) const noexcept;
};

// Fills the desktop device information from the layer (null: the installed
// one): adapters, desktop monitors with their definitions, monitor devices
// with parsed interface names, the EDID walk and the display configuration
// (whose target rotations go into the definitions' modes). 1 filled; 0 no
// layer (info cleared); -1 memory failure (info cleared).
int QVSnapshotDesktopDevices(SQVDesktopDeviceInfo* info, const platform::display::DisplayLayer* layer) noexcept;

// The DisplayAdapterDef children of a DisplayAdapter node read into the
// array. 1 at least one entry stored; 0 no node, no child or none usable;
// -1 the array cannot grow.
int QVReadDisplayAdapterDefs(CQVArrayT<SQVDisplayAdapterEntry>* entries, platform::xml::Node node) noexcept;
// One DisplayAdapterDef per adapter node with a definition and a flagged
// monitor device, appended to parent. 1 written (also when nothing was to
// write); 0 no parent or no node; -1 an element or attribute could not be
// made (what was appended stays).
int QVWriteDisplayAdapterDefs(platform::xml::Node parent, const SQVDisplayAdapterNode* firstNode) noexcept;
