#include "platform/display/DisplayNames.h"

#include <charconv>

namespace platform::display {

namespace {

constexpr std::string_view kGdiPrefix = "\\\\.\\DISPLAY";

void AppendHex4(std::string& out, uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string GdiName(int32_t number) { return std::string(kGdiPrefix) + std::to_string(number); }

int32_t GdiNumberOf(std::string_view gdiName) {
  if (gdiName.substr(0, kGdiPrefix.size()) != kGdiPrefix) return 0;
  const std::string_view digits = gdiName.substr(kGdiPrefix.size());
  if (digits.empty() || digits.front() == '0') return 0;
  int32_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size() || n < 1) return 0;
  return n;
}

std::string PnpIdOf(std::span<const uint8_t> edid) {
  static constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  if (edid.size() < 128) return std::string(kDefaultMonitor);
  for (int i = 0; i < 8; ++i) {
    if (edid[i] != kHeader[i]) return std::string(kDefaultMonitor);
  }
  const uint16_t maker = static_cast<uint16_t>(edid[8] << 8 | edid[9]);
  std::string id;
  for (int shift = 10; shift >= 0; shift -= 5) {
    const int letter = (maker >> shift) & 0x1F;
    if (letter < 1 || letter > 26) return std::string(kDefaultMonitor);
    id += static_cast<char>('A' + letter - 1);
  }
  AppendHex4(id, static_cast<uint16_t>(edid[10] | edid[11] << 8));
  return id;
}

std::string ConnectorKey(std::string_view text) {
  std::string key(text);
  for (char& c : key) {
    if (c == '\\' || c == '#' || c == '/') c = '_';
  }
  return key;
}

std::string MonitorHardwareId(std::string_view pnpId) { return "MONITOR\\" + std::string(pnpId); }

std::string MonitorInstanceText(std::string_view hardwareId, std::string_view driver) {
  std::string text(hardwareId);
  text += '\\';
  text += driver;
  return text;
}

std::string MonitorDeviceId(std::string_view pnpId, std::string_view connectorKey) {
  return MonitorInstanceText(MonitorHardwareId(pnpId), connectorKey);
}

std::string MonitorInterfacePath(std::string_view pnpId, std::string_view connectorKey) {
  std::string path = "\\\\?\\DISPLAY#";
  path += pnpId;
  path += '#';
  path += connectorKey;
  path += '#';
  path += kMonitorInterfaceClass;
  return path;
}

std::string PciAdapterDeviceId(uint16_t vendor, uint16_t device) {
  std::string id = "PCI\\VEN_";
  AppendHex4(id, vendor);
  id += "&DEV_";
  AppendHex4(id, device);
  return id;
}

std::string VirtualAdapterDeviceId(std::string_view name) { return "VIRTUAL\\" + std::string(name); }

}  // namespace platform::display

#include "platform/wintypes/WinTypes.h"

namespace platform::display {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool IsInternalConnector(std::string_view name) {
  return StartsWith(name, "eDP") || StartsWith(name, "LVDS") || StartsWith(name, "DSI");
}

int32_t OutputTechnologyOf(std::string_view name) {
  if (StartsWith(name, "eDP")) return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED;
  if (StartsWith(name, "LVDS")) return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_LVDS;
  if (StartsWith(name, "DSI")) return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL;
  if (StartsWith(name, "HDMI")) return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI;
  if (StartsWith(name, "DP")) return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL;
  if (StartsWith(name, "DVI")) return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DVI;
  if (StartsWith(name, "VGA")) return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HD15;
  return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_OTHER;
}

}  // namespace platform::display
