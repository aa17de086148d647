#pragma once
// The names the Windows-shaped facts carry: GDI device names, monitor device
// ids and instance texts, device interface paths and adapter device ids. One
// function builds each, so the records that compare them always agree.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::display {

// "\\.\DISPLAYn".
std::string GdiName(int32_t number);
// n of "\\.\DISPLAYn" (n >= 1); 0 for any other text.
int32_t GdiNumberOf(std::string_view gdiName);

// The PnP id of an EDID: three letters and four upper-case hexadecimal
// digits from bytes 8 to 11 ("NVX0002"). "Default_Monitor" without a usable
// EDID (under 128 bytes, a wrong header, a maker code outside A..Z).
inline constexpr std::string_view kDefaultMonitor = "Default_Monitor";
std::string PnpIdOf(std::span<const uint8_t> edid);

// A connector key as the names may carry it: "\\", "#" and "/" would split
// the device id or the interface path, so they become "_".
std::string ConnectorKey(std::string_view text);

// "MONITOR\<PnP>": the monitor's hardware id.
std::string MonitorHardwareId(std::string_view pnpId);
// "<hardware id>\<driver>": the instance text of a monitor instance, which
// is also the device id of the monitor device. The driver part of our
// instances is the connector key.
std::string MonitorInstanceText(std::string_view hardwareId, std::string_view driver);
// MONITOR\<PnP>\<connector key>.
std::string MonitorDeviceId(std::string_view pnpId, std::string_view connectorKey);
// \\?\DISPLAY#<PnP>#<connector key>#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}
inline constexpr std::string_view kMonitorInterfaceClass = "{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
std::string MonitorInterfacePath(std::string_view pnpId, std::string_view connectorKey);

// PCI\VEN_xxxx&DEV_xxxx (upper-case hexadecimal).
std::string PciAdapterDeviceId(uint16_t vendor, uint16_t device);
// VIRTUAL\<name>.
std::string VirtualAdapterDeviceId(std::string_view name);

}  // namespace platform::display

namespace platform::display {

// From a DRM or RandR connector name ("eDP-1", "HDMI-A-1", "DP-2"): an
// internal panel (eDP, LVDS, DSI) and the DISPLAYCONFIG output technology.
bool IsInternalConnector(std::string_view connectorName);
int32_t OutputTechnologyOf(std::string_view connectorName);

}  // namespace platform::display
