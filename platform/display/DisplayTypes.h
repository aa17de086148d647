#pragma once
// The facts of the display layer: what a backend reports per output
// (OutputState), and the Windows-shaped views the layer derives from them
// (adapters, monitor devices, desktop monitors, modes, EDID sources, the
// display configuration) with the change batch that apply takes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes/WinTypes.h"

namespace platform::display {

// A monitor's id: synthetic, non-zero, stable for the layer's life, never a
// pointer. The upper 32 bits are a random tag of the running layer, so an id
// read from a file or received from a peer names no monitor of this run.
using MonitorId = uint64_t;

struct DisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bitsPerPixel = 32;
  // The exact vertical rate (fields per second when interlaced).
  double refreshHz = 0;
  bool interlaced = false;
  // The signal's timing where it is known; 0 otherwise.
  uint64_t dotClockHz = 0;
  uint32_t hTotal = 0;
  uint32_t vTotal = 0;
  // The whole number the Windows-shaped records carry.
  uint32_t Frequency() const;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// One output (connector) as a backend reports it.
struct OutputState {
  std::string connectorKey;  // "sim-SIM-P1", "card0-HDMI-A-1"
  std::string outputName;    // "SIM-P1", "HDMI-A-1"
  int32_t gdiNumber = 0;     // n of \\.\DISPLAYn, sticky
  std::string adapterDeviceId;
  std::string adapterString;
  bool connected = true;
  bool attached = false;
  bool primary = false;
  // An eDP, LVDS or DSI panel.
  bool internalPanel = false;
  int32_t outputTechnology = DISPLAYCONFIG_OUTPUT_TECHNOLOGY_OTHER;
  // Outputs that share a non-negative CRTC show one picture (a clone).
  int32_t crtc = -1;
  POINT position{};
  // The work area is the monitor rectangle less these margins.
  RECT workMargins{};
  uint32_t orientation = DMDO_DEFAULT;
  std::vector<DisplayMode> modes;
  int32_t currentMode = -1;  // -1 while detached
  int32_t preferredMode = -1;
  // The last mode applied through the layer; -1: none (the preferred counts).
  int32_t savedMode = -1;
  std::vector<uint8_t> edid;  // the whole EDID, extensions included
  // The rig's projector index (-1: none); only the window layer reads it.
  int32_t projector = -1;

  // Size of the current mode, turned by the orientation; 0 x 0 when detached.
  RECT MonitorRect() const;
  RECT WorkRect() const;
  friend bool operator==(const OutputState& a, const OutputState& b);
};

// --- Windows-shaped views.

struct MonitorDevice {
  std::string deviceId;       // MONITOR\<PnP>\<connector key>
  std::string interfacePath;  // \\?\DISPLAY#<PnP>#<connector key>#{...}
  std::string deviceString;   // the EDID's monitor name, or "Generic Non-PnP Monitor"
  bool active = false;        // its output is attached
  friend bool operator==(const MonitorDevice&, const MonitorDevice&) = default;
};

struct Adapter {
  std::string gdiName;
  std::string deviceString;
  std::string deviceId;  // PCI\VEN_xxxx&DEV_xxxx or VIRTUAL\<name>
  bool attached = false;
  bool primary = false;
  std::vector<MonitorDevice> monitors;  // the connected monitor, when there is one
  friend bool operator==(const Adapter&, const Adapter&) = default;
};

struct DesktopMonitor {
  MonitorId id = 0;
  RECT monitor{};
  RECT work{};
  bool primary = false;
  std::string gdiName;
  DisplayMode mode;
  uint32_t orientation = DMDO_DEFAULT;
};

struct ModeList {
  std::vector<DisplayMode> modes;
  int32_t current = -1;  // -1 while detached
  int32_t saved = -1;    // the last applied, else the preferred
  int32_t preferred = -1;
};

// One monitor instance as the EDID walk sees it: the registry's
// DISPLAY\<monitor key>\<instance> with its hardware id, driver and EDID.
struct EdidSource {
  std::string monitorKey;    // the PnP id, or "Default_Monitor"
  std::string hardwareId;    // MONITOR\<PnP>
  std::string driver;        // the connector key
  std::string instanceName;  // the connector key
  bool active = false;
  std::vector<uint8_t> edid;  // empty without an EDID
};

// Topology numbers as the display records hold them.
enum class DisplayTopology : int32_t { kInternal = 0, kClone = 1, kExtend = 2, kExternal = 3, kOther = 4 };
// The DISPLAYCONFIG_TOPOLOGY_* bit of a topology (0 for other).
uint32_t TopologyId(DisplayTopology topology);

struct DisplayConfiguration {
  DisplayTopology topology = DisplayTopology::kOther;
  // One path per active output; sourceNames[i] names paths[i]'s source.
  std::vector<DISPLAYCONFIG_PATH_INFO> paths;
  std::vector<DISPLAYCONFIG_SOURCE_DEVICE_NAME> sourceNames;
  // A source mode and a target mode per path.
  std::vector<DISPLAYCONFIG_MODE_INFO> modes;
};

// --- Changes.

struct ModeRequest {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bitsPerPixel = 0;  // 0: any
  uint32_t frequency = 0;     // reported Hz; 0: any
};

enum class AttachChange : int32_t { kKeep = 0, kAttach = 1, kDetach = 2 };

struct OutputChange {
  std::string gdiName;
  std::optional<POINT> position;
  std::optional<ModeRequest> mode;
  std::optional<uint32_t> orientation;  // DEVMODEW code 0..3
  AttachChange attach = AttachChange::kKeep;
  bool setPrimary = false;
};

struct ChangeBatch {
  std::vector<OutputChange> changes;
};

// The ChangeDisplaySettingsEx form of one change: the DEVMODEW fields named in
// dmFields (a width and height of 0 detach; a size for a detached output
// attaches it) and CDS_SET_PRIMARY. False for a null mode.
inline constexpr uint32_t CDS_SET_PRIMARY = 0x10;
bool AddDevModeChange(ChangeBatch* batch, const std::string& gdiName, const DEVMODEW* mode, uint32_t flags);

// --- Windows records of the views.

DISPLAY_DEVICEW ToDisplayDevice(const Adapter& adapter);
// A monitor device of an adapter: named "<GDI name>\Monitor<index>".
DISPLAY_DEVICEW ToDisplayDevice(const Adapter& adapter, size_t monitorIndex);
MONITORINFOEXW ToMonitorInfo(const DesktopMonitor& monitor);
// The mode at a position, with the GDI name as device name.
DEVMODEW ToDevMode(const DisplayMode& mode, POINT position, uint32_t orientation, const std::string& gdiName);

}  // namespace platform::display
