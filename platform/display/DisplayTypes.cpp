#include "platform/display/DisplayTypes.h"

#include "platform/display/DisplayNames.h"
#include "platform/display/DisplayTiming.h"
#include "platform/text/FixedText.h"

namespace platform::display {

uint32_t DisplayMode::Frequency() const { return ReportedRefresh(refreshHz); }

RECT OutputState::MonitorRect() const {
  if (!attached || currentMode < 0 || currentMode >= static_cast<int32_t>(modes.size())) return RECT{};
  const DisplayMode& m = modes[static_cast<size_t>(currentMode)];
  const bool turned = orientation == DMDO_90 || orientation == DMDO_270;
  const int32_t w = turned ? m.height : m.width;
  const int32_t h = turned ? m.width : m.height;
  return RECT{position.x, position.y, position.x + w, position.y + h};
}

RECT OutputState::WorkRect() const {
  RECT r = MonitorRect();
  if (r.right - r.left <= workMargins.left + workMargins.right ||
      r.bottom - r.top <= workMargins.top + workMargins.bottom)
    return r;
  r.left += workMargins.left;
  r.top += workMargins.top;
  r.right -= workMargins.right;
  r.bottom -= workMargins.bottom;
  return r;
}

bool operator==(const OutputState& a, const OutputState& b) {
  const auto samePoint = [](const POINT& p, const POINT& q) { return p.x == q.x && p.y == q.y; };
  const auto sameRect = [](const RECT& p, const RECT& q) {
    return p.left == q.left && p.top == q.top && p.right == q.right && p.bottom == q.bottom;
  };
  return a.connectorKey == b.connectorKey && a.outputName == b.outputName && a.gdiNumber == b.gdiNumber &&
         a.adapterDeviceId == b.adapterDeviceId && a.adapterString == b.adapterString && a.connected == b.connected &&
         a.attached == b.attached && a.primary == b.primary && a.internalPanel == b.internalPanel &&
         a.outputTechnology == b.outputTechnology && a.crtc == b.crtc && samePoint(a.position, b.position) &&
         sameRect(a.workMargins, b.workMargins) && a.orientation == b.orientation && a.modes == b.modes &&
         a.currentMode == b.currentMode && a.preferredMode == b.preferredMode && a.savedMode == b.savedMode &&
         a.edid == b.edid && a.projector == b.projector;
}

uint32_t TopologyId(DisplayTopology topology) {
  switch (topology) {
    case DisplayTopology::kInternal: return DISPLAYCONFIG_TOPOLOGY_INTERNAL;
    case DisplayTopology::kClone: return DISPLAYCONFIG_TOPOLOGY_CLONE;
    case DisplayTopology::kExtend: return DISPLAYCONFIG_TOPOLOGY_EXTEND;
    case DisplayTopology::kExternal: return DISPLAYCONFIG_TOPOLOGY_EXTERNAL;
    case DisplayTopology::kOther: break;
  }
  return 0;
}

bool AddDevModeChange(ChangeBatch* batch, const std::string& gdiName, const DEVMODEW* mode, uint32_t flags) {
  if (batch == nullptr || mode == nullptr) return false;
  OutputChange change;
  change.gdiName = gdiName;
  const bool sized = (mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) == (DM_PELSWIDTH | DM_PELSHEIGHT);
  if (sized && mode->dmPelsWidth == 0 && mode->dmPelsHeight == 0) {
    change.attach = AttachChange::kDetach;
  } else {
    if (sized) {
      change.attach = AttachChange::kAttach;
      ModeRequest request;
      request.width = static_cast<int32_t>(mode->dmPelsWidth);
      request.height = static_cast<int32_t>(mode->dmPelsHeight);
      if ((mode->dmFields & DM_BITSPERPEL) != 0) request.bitsPerPixel = mode->dmBitsPerPel;
      if ((mode->dmFields & DM_DISPLAYFREQUENCY) != 0) request.frequency = mode->dmDisplayFrequency;
      change.mode = request;
    }
    if ((mode->dmFields & DM_POSITION) != 0) change.position = mode->dmPosition;
    if ((mode->dmFields & DM_DISPLAYORIENTATION) != 0) change.orientation = mode->dmDisplayOrientation;
  }
  change.setPrimary = (flags & CDS_SET_PRIMARY) != 0;
  batch->changes.push_back(std::move(change));
  return true;
}

DISPLAY_DEVICEW ToDisplayDevice(const Adapter& adapter) {
  DISPLAY_DEVICEW d{};
  d.cb = sizeof(DISPLAY_DEVICEW);
  text::CopyText(d.DeviceName, adapter.gdiName);
  text::CopyText(d.DeviceString, adapter.deviceString);
  text::CopyText(d.DeviceID, adapter.deviceId);
  d.StateFlags = (adapter.attached ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0u) |
                 (adapter.primary ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0u);
  return d;
}

DISPLAY_DEVICEW ToDisplayDevice(const Adapter& adapter, size_t monitorIndex) {
  DISPLAY_DEVICEW d{};
  d.cb = sizeof(DISPLAY_DEVICEW);
  if (monitorIndex >= adapter.monitors.size()) return d;
  const MonitorDevice& m = adapter.monitors[monitorIndex];
  text::CopyText(d.DeviceName, adapter.gdiName + "\\Monitor" + std::to_string(monitorIndex));
  text::CopyText(d.DeviceString, m.deviceString);
  text::CopyText(d.DeviceID, m.deviceId);
  d.StateFlags = m.active ? DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0u;
  return d;
}

MONITORINFOEXW ToMonitorInfo(const DesktopMonitor& monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(MONITORINFOEXW);
  info.rcMonitor = monitor.monitor;
  info.rcWork = monitor.work;
  info.dwFlags = monitor.primary ? MONITORINFOF_PRIMARY : 0u;
  text::CopyText(info.szDevice, monitor.gdiName);
  return info;
}

DEVMODEW ToDevMode(const DisplayMode& mode, POINT position, uint32_t orientation, const std::string& gdiName) {
  DEVMODEW d{};
  text::CopyText(d.dmDeviceName, gdiName);
  d.dmSize = sizeof(DEVMODEW);
  d.dmFields = DM_POSITION | DM_DISPLAYORIENTATION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT |
               DM_DISPLAYFREQUENCY;
  d.dmPosition = position;
  d.dmDisplayOrientation = orientation;
  d.dmBitsPerPel = mode.bitsPerPixel;
  d.dmPelsWidth = static_cast<uint32_t>(mode.width);
  d.dmPelsHeight = static_cast<uint32_t>(mode.height);
  d.dmDisplayFrequency = mode.Frequency();
  // DM_INTERLACED in the display flags.
  d.dmDisplayFlags = mode.interlaced ? 0x2u : 0u;
  return d;
}

}  // namespace platform::display
