#include "platform/display/Desktop.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/display/DisplayNames.h"
#include "platform/display/DisplayTiming.h"
#include "platform/display/Edid.h"
#include "platform/text/FixedText.h"

namespace platform::display {

namespace {

std::string ModeText(const ModeRequest& r) {
  std::string text = std::to_string(r.width) + " x " + std::to_string(r.height);
  if (r.bitsPerPixel != 0) text += " at " + std::to_string(r.bitsPerPixel) + " bits";
  if (r.frequency != 0) text += " at " + std::to_string(r.frequency) + " Hz";
  return text;
}

// The mode a request names: the preferred one when it fits, else the first.
int32_t FindMode(const OutputState& o, const ModeRequest& r) {
  auto fits = [&](const DisplayMode& m) {
    return m.width == r.width && m.height == r.height && (r.bitsPerPixel == 0 || m.bitsPerPixel == r.bitsPerPixel) &&
           (r.frequency == 0 || m.Frequency() == r.frequency);
  };
  if (o.preferredMode >= 0 && o.preferredMode < static_cast<int32_t>(o.modes.size()) &&
      fits(o.modes[static_cast<size_t>(o.preferredMode)]))
    return o.preferredMode;
  for (size_t i = 0; i < o.modes.size(); ++i) {
    if (fits(o.modes[i])) return static_cast<int32_t>(i);
  }
  return -1;
}

LUID AdapterLuid(const OutputState& o) { return LUID{static_cast<uint32_t>(o.gdiNumber), 0}; }

}  // namespace

bool IsActive(const OutputState& o) {
  return o.connected && o.attached && o.currentMode >= 0 && o.currentMode < static_cast<int32_t>(o.modes.size());
}

std::vector<Adapter> AdaptersOf(const std::vector<OutputState>& outputs) {
  std::vector<Adapter> adapters;
  for (const OutputState& o : outputs) {
    Adapter a;
    a.gdiName = GdiName(o.gdiNumber);
    a.deviceString = o.adapterString;
    a.deviceId = o.adapterDeviceId;
    a.attached = IsActive(o);
    a.primary = a.attached && o.primary;
    if (o.connected) {
      const std::string pnp = PnpIdOf(o.edid);
      MonitorDevice m;
      m.deviceId = MonitorDeviceId(pnp, o.connectorKey);
      m.interfacePath = MonitorInterfacePath(pnp, o.connectorKey);
      m.deviceString = EdidMonitorName(o.edid);
      if (m.deviceString.empty()) m.deviceString = "Generic Non-PnP Monitor";
      m.active = a.attached;
      a.monitors.push_back(std::move(m));
    }
    adapters.push_back(std::move(a));
  }
  return adapters;
}

std::vector<EdidSource> EdidSourcesOf(const std::vector<OutputState>& outputs) {
  std::vector<EdidSource> sources;
  for (const OutputState& o : outputs) {
    if (!o.connected) continue;
    EdidSource s;
    s.monitorKey = PnpIdOf(o.edid);
    s.hardwareId = MonitorHardwareId(s.monitorKey);
    s.driver = o.connectorKey;
    s.instanceName = o.connectorKey;
    s.active = IsActive(o);
    if (s.monitorKey != kDefaultMonitor) s.edid = o.edid;
    sources.push_back(std::move(s));
  }
  return sources;
}

DisplayTopology ClassifyTopology(const std::vector<OutputState>& outputs) {
  std::vector<const OutputState*> active;
  size_t connected = 0;
  bool internalConnected = false;
  for (const OutputState& o : outputs) {
    if (!o.connected) continue;
    ++connected;
    internalConnected = internalConnected || o.internalPanel;
    if (IsActive(o)) active.push_back(&o);
  }
  if (active.empty()) return DisplayTopology::kOther;
  for (size_t i = 0; i < active.size(); ++i) {
    for (size_t j = i + 1; j < active.size(); ++j) {
      const RECT a = active[i]->MonitorRect();
      const RECT b = active[j]->MonitorRect();
      const bool sameCrtc = active[i]->crtc >= 0 && active[i]->crtc == active[j]->crtc;
      const bool sameRect = a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
      if (sameCrtc || sameRect) return DisplayTopology::kClone;
    }
  }
  const bool allInternal = std::all_of(active.begin(), active.end(), [](auto* o) { return o->internalPanel; });
  const bool noneInternal = std::none_of(active.begin(), active.end(), [](auto* o) { return o->internalPanel; });
  if (allInternal || (active.size() == 1 && connected == 1)) return DisplayTopology::kInternal;
  if (noneInternal && internalConnected) return DisplayTopology::kExternal;
  if (active.size() >= 2) return DisplayTopology::kExtend;
  return DisplayTopology::kOther;
}

DisplayConfiguration ConfigurationOf(const std::vector<OutputState>& outputs) {
  DisplayConfiguration config;
  config.topology = ClassifyTopology(outputs);
  for (const OutputState& o : outputs) {
    if (!IsActive(o)) continue;
    const DisplayMode& m = o.modes[static_cast<size_t>(o.currentMode)];
    const LUID adapter = AdapterLuid(o);
    const RECT rect = o.MonitorRect();
    // Each output is its own adapter with one source (0) and one target.
    const uint32_t sourceId = 0;
    const uint32_t targetId = static_cast<uint32_t>(o.gdiNumber);

    DISPLAYCONFIG_MODE_INFO source{};
    source.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
    source.id = sourceId;
    source.adapterId = adapter;
    source.sourceMode.width = static_cast<uint32_t>(rect.right - rect.left);
    source.sourceMode.height = static_cast<uint32_t>(rect.bottom - rect.top);
    source.sourceMode.pixelFormat = DISPLAYCONFIG_PIXELFORMAT_32BPP;
    source.sourceMode.position = o.position;

    // The rate as a rational in millihertz; the timing's own numbers where
    // the backend knows them.
    const DISPLAYCONFIG_RATIONAL vSync{static_cast<uint32_t>(std::llround(m.refreshHz * 1000)), 1000};
    DISPLAYCONFIG_MODE_INFO target{};
    target.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
    target.id = targetId;
    target.adapterId = adapter;
    DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal = target.targetMode.targetVideoSignalInfo;
    const uint32_t hTotal = m.hTotal != 0 ? m.hTotal : static_cast<uint32_t>(m.width);
    const uint32_t vTotal = m.vTotal != 0 ? m.vTotal : static_cast<uint32_t>(m.height);
    signal.pixelRate = m.dotClockHz != 0 ? m.dotClockHz
                                         : static_cast<uint64_t>(std::llround(m.refreshHz * hTotal * vTotal /
                                                                              (m.interlaced ? 2.0 : 1.0)));
    signal.hSyncFreq = DISPLAYCONFIG_RATIONAL{static_cast<uint32_t>(hTotal != 0 ? signal.pixelRate / hTotal : 0), 1};
    signal.vSyncFreq = vSync;
    signal.activeSize = DISPLAYCONFIG_2DREGION{static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height)};
    signal.totalSize = DISPLAYCONFIG_2DREGION{hTotal, vTotal};
    signal.scanLineOrdering =
        m.interlaced ? DISPLAYCONFIG_SCANLINE_ORDERING_INTERLACED : DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;

    DISPLAYCONFIG_PATH_INFO path{};
    path.sourceInfo.adapterId = adapter;
    path.sourceInfo.id = sourceId;
    path.sourceInfo.modeInfoIdx = static_cast<uint32_t>(config.modes.size());
    path.sourceInfo.statusFlags = 0x1;  // in use
    config.modes.push_back(source);
    path.targetInfo.adapterId = adapter;
    path.targetInfo.id = targetId;
    path.targetInfo.modeInfoIdx = static_cast<uint32_t>(config.modes.size());
    config.modes.push_back(target);
    path.targetInfo.outputTechnology = o.outputTechnology;
    const auto orientation = OrientationFromDevMode(o.orientation);
    path.targetInfo.rotation = orientation ? orientation->displayConfigRotation : DISPLAYCONFIG_ROTATION_IDENTITY;
    path.targetInfo.scaling = DISPLAYCONFIG_SCALING_IDENTITY;
    path.targetInfo.refreshRate = vSync;
    path.targetInfo.scanLineOrdering = signal.scanLineOrdering;
    path.targetInfo.targetAvailable = 1;
    path.targetInfo.statusFlags = 0x1;  // in use
    path.flags = DISPLAYCONFIG_PATH_ACTIVE;
    config.paths.push_back(path);

    DISPLAYCONFIG_SOURCE_DEVICE_NAME name{};
    name.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    name.header.size = sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME);
    name.header.adapterId = adapter;
    name.header.id = sourceId;
    text::CopyText(name.viewGdiDeviceName, GdiName(o.gdiNumber));
    config.sourceNames.push_back(name);
  }
  return config;
}

int32_t ApplyChanges(const std::vector<OutputState>& in, const ChangeBatch& batch, const ApplyRules& rules,
                     std::vector<OutputState>* out, std::string* error) {
  auto refuse = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return -2;
  };
  if (out == nullptr) return refuse("no output for the new arrangement");
  std::vector<OutputState> next = in;
  std::set<size_t> seen;
  int32_t primaryIndex = -1;
  for (const OutputChange& change : batch.changes) {
    const auto found = std::find_if(next.begin(), next.end(),
                                    [&](const OutputState& o) { return GdiName(o.gdiNumber) == change.gdiName; });
    if (found == next.end()) return refuse(change.gdiName + ": no such display device");
    const size_t index = static_cast<size_t>(found - next.begin());
    if (!seen.insert(index).second) return refuse(change.gdiName + ": changed twice in one batch");
    OutputState& o = *found;
    const std::string& who = change.gdiName;

    if (change.attach == AttachChange::kDetach) {
      if (change.setPrimary) return refuse(who + ": a detached output cannot be the primary one");
      o.attached = false;
      o.primary = false;
      o.currentMode = -1;
      o.crtc = -1;
      if (change.position) o.position = *change.position;
      continue;
    }
    if (change.attach == AttachChange::kAttach && !o.connected) return refuse(who + ": no monitor is connected");
    int32_t modeIndex = -1;
    if (change.mode) {
      modeIndex = FindMode(o, *change.mode);
      if (modeIndex < 0) return refuse(who + ": the monitor has no mode " + ModeText(*change.mode));
    }
    if (change.orientation) {
      if (*change.orientation > DMDO_270) return refuse(who + ": orientation must be 0..3");
      if (!rules.canRotate && *change.orientation != DMDO_DEFAULT)
        return refuse(who + ": this display backend cannot rotate an output");
    }
    const bool wasAttached = IsActive(o);
    if (change.attach == AttachChange::kAttach && !wasAttached) {
      if (o.modes.empty()) return refuse(who + ": the monitor lists no modes");
      o.attached = true;
      const int32_t count = static_cast<int32_t>(o.modes.size());
      o.currentMode = o.savedMode >= 0 && o.savedMode < count            ? o.savedMode
                      : o.preferredMode >= 0 && o.preferredMode < count ? o.preferredMode
                                                                         : 0;
      if (!change.position) {
        // Right of the desktop as it stands.
        int32_t right = 0;
        bool any = false;
        for (const OutputState& other : next) {
          if (&other == &o || !IsActive(other)) continue;
          right = any ? std::max(right, other.MonitorRect().right) : other.MonitorRect().right;
          any = true;
        }
        o.position = POINT{right, 0};
      }
      o.crtc = -1;
    }
    if (modeIndex >= 0) {
      if (IsActive(o)) o.currentMode = modeIndex;
      o.savedMode = modeIndex;
    }
    if (change.orientation) o.orientation = *change.orientation;
    if (change.position) o.position = *change.position;
    if (change.mode || change.orientation || change.position) o.crtc = -1;
    if (change.setPrimary) {
      if (primaryIndex >= 0) return refuse(who + ": only one output can become the primary one");
      primaryIndex = static_cast<int32_t>(index);
    }
  }
  if (primaryIndex >= 0) {
    if (!IsActive(next[static_cast<size_t>(primaryIndex)]))
      return refuse(GdiName(next[static_cast<size_t>(primaryIndex)].gdiNumber) +
                    ": a detached output cannot be the primary one");
    for (size_t i = 0; i < next.size(); ++i) next[i].primary = static_cast<int32_t>(i) == primaryIndex;
  }
  if (std::none_of(next.begin(), next.end(), IsActive))
    return refuse("the desktop needs at least one attached output");
  NormaliseDesktop(&next);
  *out = std::move(next);
  return 1;
}

void NormaliseDesktop(std::vector<OutputState>* outputs) {
  if (outputs == nullptr) return;
  std::vector<OutputState>& list = *outputs;
  int32_t primary = -1;
  int32_t primaries = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    OutputState& o = list[i];
    const int32_t count = static_cast<int32_t>(o.modes.size());
    o.attached = o.attached && o.connected && count > 0;
    if (!o.attached) {
      o.currentMode = -1;
      o.primary = false;
      continue;
    }
    if (o.currentMode < 0 || o.currentMode >= count) {
      o.currentMode = o.preferredMode >= 0 && o.preferredMode < count ? o.preferredMode : 0;
    }
    if (o.primary) {
      ++primaries;
      primary = static_cast<int32_t>(i);
    }
  }
  if (primaries != 1) {
    primary = -1;
    for (size_t i = 0; i < list.size() && primary < 0; ++i) {
      if (IsActive(list[i]) && list[i].position.x == 0 && list[i].position.y == 0) primary = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < list.size() && primary < 0; ++i) {
      if (IsActive(list[i])) primary = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < list.size(); ++i) list[i].primary = static_cast<int32_t>(i) == primary;
  }
  if (primary < 0) return;
  const POINT origin = list[static_cast<size_t>(primary)].position;
  if (origin.x == 0 && origin.y == 0) return;
  for (OutputState& o : list) {
    if (!IsActive(o)) continue;
    o.position.x -= origin.x;
    o.position.y -= origin.y;
  }
}

std::string CheckOutputs(const std::vector<OutputState>& outputs) {
  std::set<int32_t> numbers;
  std::set<std::string> keys;
  for (const OutputState& o : outputs) {
    if (o.gdiNumber < 1) return o.connectorKey + ": the GDI number must be 1 or more";
    if (!numbers.insert(o.gdiNumber).second) return GdiName(o.gdiNumber) + ": given to two outputs";
    if (o.connectorKey.empty()) return GdiName(o.gdiNumber) + ": the connector key is empty";
    if (!keys.insert(o.connectorKey).second) return o.connectorKey + ": two outputs have this connector";
    const int32_t count = static_cast<int32_t>(o.modes.size());
    for (int32_t index : {o.currentMode, o.preferredMode, o.savedMode}) {
      if (index < -1 || index >= count) return o.connectorKey + ": a mode index is out of range";
    }
    if (o.orientation > DMDO_270) return o.connectorKey + ": orientation must be 0..3";
  }
  return {};
}

}  // namespace platform::display
