// The display layer over fixture files: the scenarios the rig cannot show,
// apply, the change notification, monitor look-ups and the topology rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "platform/display/Desktop.h"
#include "platform/display/DisplayLayer.h"
#include "platform/display/DisplayNames.h"
#include "platform/display/DisplayTiming.h"
#include "platform/display/Edid.h"
#include "platform/display/FixtureSource.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace {

using namespace platform::display;
using platform::POINT;
using platform::RECT;
using platform::kernel::kWaitObject0;
using platform::kernel::kWaitTimeout;

constexpr const char* kSideBySide = R"({"version": 1, "outputs": [
  {"connector": "DP-1", "card": "card0", "gdiNumber": 1, "vendorId": "0x10de", "deviceId": "0x1c82",
   "adapterString": "GeForce", "primary": true, "workMargins": [0, 0, 0, 40],
   "modes": [{"width": 1920, "height": 1080, "refresh": 60}],
   "edid": {"name": "Left panel", "maker": "DEL", "product": 16547, "serial": 7, "sizeCm": [53, 30],
            "rangeLimits": {"minV": 48, "maxV": 75, "minH": 30, "maxH": 90, "maxClockMHz": 170}}},
  {"connector": "HDMI-A-1", "card": "card0", "gdiNumber": 2, "vendorId": "0x10de", "deviceId": "0x1c82",
   "position": [1920, 0],
   "modes": [{"width": 1280, "height": 1024, "refresh": 60}, {"width": 1920, "height": 1080, "refresh": 60},
             {"width": 1920, "height": 1080, "clock": 148350, "htotal": 2200, "vtotal": 1125},
             {"width": 1920, "height": 1080, "clock": 74250, "htotal": 2200, "vtotal": 1125, "interlaced": true}],
   "preferredMode": 1, "currentMode": 0, "savedMode": 2,
   "edid": {"name": "Right", "maker": "DEL", "product": 16547, "serial": 8, "sizeCm": [38, 30]}}]})";

class FixtureLayer : public platform::testsupport::TempFolderTest {
 protected:
  std::unique_ptr<DisplayLayer> Open(const std::string& text) {
    fixture_ = Root() / "displays.json";
    platform::testsupport::WriteBytes(fixture_, text);
    DisplayPlatform record;
    record.kind = DisplayBackendKind::kFixture;
    record.fixtureFile = fixture_;
    std::string error;
    auto layer = DisplayLayer::Open(record, &error);
    EXPECT_NE(layer, nullptr) << error;
    return layer;
  }
  void Rewrite(const std::string& text) { platform::testsupport::WriteBytes(fixture_, text); }

  std::filesystem::path fixture_;
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Narrow(const char16_t* text, size_t capacity) {
  return platform::text::Utf16ToUtf8(std::u16string_view(text, platform::text::BoundedLength(text, capacity)));
}

TEST_F(FixtureLayer, TwoMonitorsSideBySide) {
  auto layer = Open(kSideBySide);
  ASSERT_NE(layer, nullptr);

  const auto adapters = layer->Adapters();
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].gdiName, "\\\\.\\DISPLAY1");
  EXPECT_EQ(adapters[0].deviceId, "PCI\\VEN_10DE&DEV_1C82");
  EXPECT_EQ(adapters[0].deviceString, "GeForce");
  EXPECT_TRUE(adapters[0].attached && adapters[0].primary);
  EXPECT_TRUE(adapters[1].attached && !adapters[1].primary);
  ASSERT_EQ(adapters[0].monitors.size(), 1u);
  EXPECT_EQ(adapters[0].monitors[0].deviceId, "MONITOR\\DEL40A3\\card0-DP-1");
  EXPECT_EQ(adapters[0].monitors[0].interfacePath,
            "\\\\?\\DISPLAY#DEL40A3#card0-DP-1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}");
  EXPECT_EQ(adapters[0].monitors[0].deviceString, "Left panel");
  EXPECT_TRUE(adapters[0].monitors[0].active);

  const platform::DISPLAY_DEVICEW dd = ToDisplayDevice(adapters[1]);
  EXPECT_EQ(dd.cb, 840u);
  EXPECT_EQ(Narrow(dd.DeviceName, 32), "\\\\.\\DISPLAY2");
  EXPECT_EQ(dd.StateFlags, platform::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
  const platform::DISPLAY_DEVICEW md = ToDisplayDevice(adapters[1], 0);
  EXPECT_EQ(Narrow(md.DeviceName, 32), "\\\\.\\DISPLAY2\\Monitor0");
  EXPECT_EQ(Narrow(md.DeviceID, 128), "MONITOR\\DEL40A3\\card0-HDMI-A-1");

  const auto monitors = layer->Monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_TRUE(SameRect(monitors[0].monitor, RECT{0, 0, 1920, 1080}));
  EXPECT_TRUE(SameRect(monitors[0].work, RECT{0, 0, 1920, 1040}));
  EXPECT_TRUE(SameRect(monitors[1].monitor, RECT{1920, 0, 3200, 1024}));
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_NE(monitors[0].id, monitors[1].id);
  platform::MONITORINFOEXW info{};
  ASSERT_EQ(layer->GetMonitorInfo(monitors[0].id, &info), 1);
  EXPECT_EQ(info.cbSize, 104u);
  EXPECT_EQ(info.dwFlags, platform::MONITORINFOF_PRIMARY);
  EXPECT_EQ(info.rcWork.bottom, 1040);
  EXPECT_EQ(Narrow(info.szDevice, 32), "\\\\.\\DISPLAY1");

  // Several modes with the current, saved and preferred ones.
  ModeList modes;
  ASSERT_EQ(layer->Modes("\\\\.\\DISPLAY2", &modes), 1);
  ASSERT_EQ(modes.modes.size(), 4u);
  EXPECT_EQ(modes.current, 0);
  EXPECT_EQ(modes.saved, 2);
  EXPECT_EQ(modes.preferred, 1);
  EXPECT_EQ(modes.modes[2].Frequency(), 59u);
  EXPECT_EQ(modes.modes[3].Frequency(), 60u);
  EXPECT_TRUE(modes.modes[3].interlaced);
  platform::DEVMODEW dm{};
  ASSERT_EQ(layer->CurrentSettings("\\\\.\\DISPLAY2", &dm), 1);
  EXPECT_EQ(dm.dmSize, 220u);
  EXPECT_EQ(dm.dmPelsWidth, 1280u);
  EXPECT_EQ(dm.dmPosition.x, 1920);
  EXPECT_EQ(dm.dmBitsPerPel, 32u);
  ASSERT_EQ(layer->SavedSettings("\\\\.\\DISPLAY2", &dm), 1);
  EXPECT_EQ(dm.dmPelsWidth, 1920u);
  EXPECT_EQ(dm.dmDisplayFrequency, 59u);
  ASSERT_EQ(layer->SavedSettings("\\\\.\\DISPLAY1", &dm), 1) << "no saved mode: the preferred one";
  EXPECT_EQ(dm.dmPelsWidth, 1920u);
  ASSERT_EQ(layer->ModeSettings("\\\\.\\DISPLAY2", 3, &dm), 1);
  EXPECT_EQ(dm.dmDisplayFlags, 0x2u) << "interlaced";
  EXPECT_EQ(layer->ModeSettings("\\\\.\\DISPLAY2", 4, &dm), 0);
  EXPECT_EQ(layer->Modes("\\\\.\\DISPLAY9", &modes), 0);

  DisplayConfiguration config;
  ASSERT_EQ(layer->QueryConfiguration(&config), 1);
  EXPECT_EQ(config.topology, DisplayTopology::kExtend);
  EXPECT_EQ(TopologyId(config.topology), platform::DISPLAYCONFIG_TOPOLOGY_EXTEND);
  ASSERT_EQ(config.paths.size(), 2u);
  ASSERT_EQ(config.sourceNames.size(), 2u);
  ASSERT_EQ(config.modes.size(), 4u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& path = config.paths[i];
    EXPECT_EQ(path.flags, platform::DISPLAYCONFIG_PATH_ACTIVE);
    EXPECT_EQ(config.sourceNames[i].header.size, 84u);
    EXPECT_EQ(config.sourceNames[i].header.adapterId, path.sourceInfo.adapterId);
    EXPECT_EQ(Narrow(config.sourceNames[i].viewGdiDeviceName, 32), GdiName(static_cast<int32_t>(i + 1)));
    const auto& source = config.modes[path.sourceInfo.modeInfoIdx];
    const auto& target = config.modes[path.targetInfo.modeInfoIdx];
    EXPECT_EQ(source.infoType, platform::DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE);
    EXPECT_EQ(target.infoType, platform::DISPLAYCONFIG_MODE_INFO_TYPE_TARGET);
    EXPECT_EQ(source.sourceMode.width, i == 0 ? 1920u : 1280u);
    EXPECT_EQ(source.sourceMode.position.x, i == 0 ? 0 : 1920);
    EXPECT_EQ(path.targetInfo.rotation, platform::DISPLAYCONFIG_ROTATION_IDENTITY);
  }
  EXPECT_EQ(config.paths[1].targetInfo.outputTechnology, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI);

  const auto sources = layer->EdidSources();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].monitorKey, "DEL40A3");
  EXPECT_EQ(sources[1].monitorKey, "DEL40A3") << "two connectors, one monitor model";
  EXPECT_EQ(MonitorInstanceText(sources[1].hardwareId, sources[1].driver), adapters[1].monitors[0].deviceId);
  EXPECT_EQ(EdidMonitorName(sources[0].edid), "Left panel");
  EXPECT_TRUE(EdidBlockChecksumOk(sources[0].edid, 0));
}

TEST_F(FixtureLayer, ScenariosTheRigCannotShow) {
  struct Case {
    const char* what;
    const char* outputs;
    size_t monitors;
    DisplayTopology topology;
    size_t paths;
  };
  const Case cases[] = {
      {"rotated by 90 degrees",
       R"([{"connector": "DP-1", "gdiNumber": 1, "rotation": 90, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]}])",
       1, DisplayTopology::kInternal, 1},
      {"clone pair",
       R"([{"connector": "DP-1", "gdiNumber": 1, "crtc": 0, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
           {"connector": "DP-2", "gdiNumber": 2, "crtc": 0, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]}])",
       2, DisplayTopology::kClone, 2},
      {"detached output",
       R"([{"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
           {"connector": "DP-2", "gdiNumber": 2, "attached": false, "modes": [{"width": 1280, "height": 1024, "refresh": 60}]}])",
       1, DisplayTopology::kOther, 1},
      {"no EDID",
       R"([{"connector": "VGA-1", "gdiNumber": 1, "modes": [{"width": 1024, "height": 768, "refresh": 60}]},
           {"connector": "DP-1", "gdiNumber": 2, "connected": false}])",
       1, DisplayTopology::kInternal, 1},
      {"laptop panel with an external monitor",
       R"([{"connector": "eDP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1200, "refresh": 60}], "edid": {"name": "Panel", "sizeCm": [30, 19]}},
           {"connector": "HDMI-A-1", "gdiNumber": 2, "position": [1920, 0], "modes": [{"width": 1920, "height": 1080, "refresh": 60}]}])",
       2, DisplayTopology::kExtend, 2},
      {"laptop lid closed",
       R"([{"connector": "eDP-1", "gdiNumber": 1, "attached": false, "modes": [{"width": 1920, "height": 1200, "refresh": 60}]},
           {"connector": "HDMI-A-1", "gdiNumber": 2, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]}])",
       1, DisplayTopology::kExternal, 1},
      {"laptop alone",
       R"([{"connector": "eDP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1200, "refresh": 60}]},
           {"connector": "HDMI-A-1", "gdiNumber": 2, "attached": false, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]}])",
       1, DisplayTopology::kInternal, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = Open(std::string(R"({"version": 1, "outputs": )") + c.outputs + "}");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Monitors().size(), c.monitors);
    DisplayConfiguration config;
    ASSERT_EQ(layer->QueryConfiguration(&config), 1);
    EXPECT_EQ(config.topology, c.topology);
    EXPECT_EQ(config.paths.size(), c.paths);
    EXPECT_EQ(config.sourceNames.size(), c.paths);
  }

  // The rotated monitor: a portrait rectangle, code 1 in DEVMODEW, ROTATE90 on its path.
  auto rotated = Open(std::string(R"({"version": 1, "outputs": )") + cases[0].outputs + "}");
  EXPECT_TRUE(SameRect(rotated->Monitors()[0].monitor, RECT{0, 0, 1080, 1920}));
  platform::DEVMODEW dm{};
  ASSERT_EQ(rotated->CurrentSettings("\\\\.\\DISPLAY1", &dm), 1);
  EXPECT_EQ(dm.dmDisplayOrientation, platform::DMDO_90);
  EXPECT_EQ(dm.dmPelsWidth, 1920u) << "the mode keeps its own size";
  DisplayConfiguration config;
  rotated->QueryConfiguration(&config);
  EXPECT_EQ(config.paths[0].targetInfo.rotation, platform::DISPLAYCONFIG_ROTATION_ROTATE90);
  EXPECT_EQ(config.modes[config.paths[0].sourceInfo.modeInfoIdx].sourceMode.width, 1080u);

  // The detached output: an adapter not attached, its monitor inactive.
  auto detached = Open(std::string(R"({"version": 1, "outputs": )") + cases[2].outputs + "}");
  const auto adapters = detached->Adapters();
  EXPECT_FALSE(adapters[1].attached);
  ASSERT_EQ(adapters[1].monitors.size(), 1u);
  EXPECT_FALSE(adapters[1].monitors[0].active);
  EXPECT_EQ(detached->CurrentSettings("\\\\.\\DISPLAY2", &dm), 0);
  EXPECT_EQ(detached->SavedSettings("\\\\.\\DISPLAY2", &dm), 1);
  EXPECT_EQ(dm.dmPelsWidth, 1280u);

  // Without an EDID: Default_Monitor; a disconnected output has no monitor.
  auto bare = Open(std::string(R"({"version": 1, "outputs": )") + cases[3].outputs + "}");
  const auto bareAdapters = bare->Adapters();
  ASSERT_EQ(bareAdapters.size(), 2u);
  EXPECT_EQ(bareAdapters[0].monitors[0].deviceId, "MONITOR\\Default_Monitor\\VGA-1");
  EXPECT_EQ(bareAdapters[0].monitors[0].deviceString, "Generic Non-PnP Monitor");
  EXPECT_EQ(bareAdapters[0].deviceId, "VIRTUAL\\VGA-1");
  EXPECT_TRUE(bareAdapters[1].monitors.empty());
  const auto sources = bare->EdidSources();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].monitorKey, "Default_Monitor");
  EXPECT_TRUE(sources[0].edid.empty());

  // The laptop: the panel is internal, with its builder EDID.
  auto laptop = Open(std::string(R"({"version": 1, "outputs": )") + cases[4].outputs + "}");
  laptop->QueryConfiguration(&config);
  EXPECT_EQ(config.paths[0].targetInfo.outputTechnology, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED);
  EXPECT_EQ(laptop->Adapters()[0].monitors[0].deviceString, "Panel");
}

TEST(Topology, FollowsTheRuleForEveryArrangement) {
  auto output = [](const char* connector, bool connected, bool attached, POINT at, int32_t crtc = -1) {
    OutputState o;
    o.connectorKey = connector;
    o.internalPanel = IsInternalConnector(connector);
    o.connected = connected;
    o.attached = attached;
    o.position = at;
    o.crtc = crtc;
    o.modes = {DisplayMode{1920, 1080, 32, 60}};
    o.currentMode = attached ? 0 : -1;
    return o;
  };
  struct Case {
    const char* what;
    std::vector<OutputState> outputs;
    DisplayTopology topology;
  };
  const Case cases[] = {
      {"nothing active", {output("DP-1", true, false, {0, 0})}, DisplayTopology::kOther},
      {"nothing connected", {output("DP-1", false, false, {0, 0})}, DisplayTopology::kOther},
      {"one external alone", {output("DP-1", true, true, {0, 0}), output("DP-2", false, false, {0, 0})},
       DisplayTopology::kInternal},
      {"one of two externals", {output("DP-1", true, true, {0, 0}), output("DP-2", true, false, {0, 0})},
       DisplayTopology::kOther},
      {"panel only, external connected", {output("eDP-1", true, true, {0, 0}), output("DP-1", true, false, {0, 0})},
       DisplayTopology::kInternal},
      {"two panels", {output("eDP-1", true, true, {0, 0}), output("DSI-1", true, true, {1920, 0})},
       DisplayTopology::kInternal},
      {"external only, panel connected", {output("eDP-1", true, false, {0, 0}), output("DP-1", true, true, {0, 0})},
       DisplayTopology::kExternal},
      {"two externals, panel connected",
       {output("eDP-1", true, false, {0, 0}), output("DP-1", true, true, {0, 0}), output("DP-2", true, true, {1920, 0})},
       DisplayTopology::kExternal},
      {"panel and external", {output("eDP-1", true, true, {0, 0}), output("DP-1", true, true, {1920, 0})},
       DisplayTopology::kExtend},
      {"three side by side",
       {output("DP-1", true, true, {0, 0}), output("DP-2", true, true, {1920, 0}), output("DP-3", true, true, {3840, 0})},
       DisplayTopology::kExtend},
      {"same rectangle", {output("DP-1", true, true, {0, 0}), output("DP-2", true, true, {0, 0})},
       DisplayTopology::kClone},
      {"same CRTC", {output("DP-1", true, true, {0, 0}, 3), output("DP-2", true, true, {1920, 0}, 3)},
       DisplayTopology::kClone},
      {"panel cloned", {output("eDP-1", true, true, {0, 0}), output("DP-1", true, true, {0, 0})},
       DisplayTopology::kClone},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyTopology(c.outputs), c.topology) << c.what;
}

TEST_F(FixtureLayer, ApplyChangesTheStateAndFiresTheNotification) {
  auto layer = Open(kSideBySide);
  ASSERT_NE(layer, nullptr);
  auto& changed = layer->ChangeEvent();
  EXPECT_EQ(changed.Wait(0), kWaitTimeout);
  const MonitorId first = layer->Monitors()[0].id;
  const MonitorId second = layer->Monitors()[1].id;

  auto apply = [&](OutputChange change, bool testOnly = false) {
    ChangeBatch batch;
    batch.changes.push_back(std::move(change));
    std::string error;
    const int32_t result = layer->Apply(batch, testOnly, &error);
    EXPECT_EQ(result, 1) << error;
    return result;
  };

  // A mode: current and saved follow it.
  OutputChange mode;
  mode.gdiName = "\\\\.\\DISPLAY2";
  mode.mode = ModeRequest{1920, 1080, 32, 59};
  apply(mode);
  EXPECT_EQ(changed.Wait(0), kWaitObject0);
  ModeList modes;
  layer->Modes("\\\\.\\DISPLAY2", &modes);
  EXPECT_EQ(modes.current, 2);
  EXPECT_EQ(modes.saved, 2);
  EXPECT_TRUE(SameRect(layer->Monitors()[1].monitor, RECT{1920, 0, 3840, 1080}));

  // A test-only batch changes nothing and stays quiet.
  OutputChange position;
  position.gdiName = "\\\\.\\DISPLAY2";
  position.position = POINT{0, 1080};
  apply(position, true);
  EXPECT_EQ(changed.Wait(0), kWaitTimeout);
  EXPECT_EQ(layer->Monitors()[1].monitor.left, 1920);

  // A position.
  apply(position);
  EXPECT_EQ(changed.Wait(0), kWaitObject0);
  EXPECT_TRUE(SameRect(layer->Monitors()[1].monitor, RECT{0, 1080, 1920, 2160}));

  // Detach, then attach again: back with its saved mode, right of the desktop.
  OutputChange detach;
  detach.gdiName = "\\\\.\\DISPLAY2";
  detach.attach = AttachChange::kDetach;
  apply(detach);
  EXPECT_EQ(changed.Wait(0), kWaitObject0);
  EXPECT_EQ(layer->Monitors().size(), 1u);
  std::string name;
  EXPECT_EQ(layer->GdiNameOf(second, &name), 0) << "a detached monitor has no desktop id";
  OutputChange attach;
  attach.gdiName = "\\\\.\\DISPLAY2";
  attach.attach = AttachChange::kAttach;
  apply(attach);
  EXPECT_EQ(changed.Wait(0), kWaitObject0);
  ASSERT_EQ(layer->Monitors().size(), 2u);
  EXPECT_EQ(layer->Monitors()[1].id, second) << "ids stay for the layer's life";
  EXPECT_TRUE(SameRect(layer->Monitors()[1].monitor, RECT{1920, 0, 3840, 1080}));
  EXPECT_EQ(layer->Monitors()[1].mode.Frequency(), 59u);

  // Primary: the desktop moves so that the new primary starts at the origin.
  OutputChange primary;
  primary.gdiName = "\\\\.\\DISPLAY2";
  primary.setPrimary = true;
  apply(primary);
  EXPECT_EQ(changed.Wait(0), kWaitObject0);
  const auto monitors = layer->Monitors();
  EXPECT_FALSE(monitors[0].primary);
  EXPECT_TRUE(monitors[1].primary);
  EXPECT_TRUE(SameRect(monitors[1].monitor, RECT{0, 0, 1920, 1080}));
  EXPECT_TRUE(SameRect(monitors[0].monitor, RECT{-1920, 0, 0, 1080}));
  EXPECT_EQ(layer->Adapters()[1].primary, true);
  EXPECT_EQ(layer->Monitors()[0].id, first);

  // The ChangeDisplaySettingsEx form: a 0 x 0 mode detaches.
  ChangeBatch batch;
  platform::DEVMODEW off{};
  off.dmFields = platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT;
  ASSERT_TRUE(AddDevModeChange(&batch, "\\\\.\\DISPLAY1", &off, 0));
  std::string error;
  ASSERT_EQ(layer->Apply(batch, false, &error), 1) << error;
  EXPECT_EQ(layer->Monitors().size(), 1u);
  EXPECT_EQ(changed.Wait(0), kWaitObject0);
  EXPECT_FALSE(AddDevModeChange(&batch, "\\\\.\\DISPLAY1", nullptr, 0));
}

TEST_F(FixtureLayer, RefusedBatchesChangeNothing) {
  auto layer = Open(std::string(R"({"version": 1, "outputs": [
    {"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
    {"connector": "DP-2", "gdiNumber": 2, "attached": false, "modes": [{"width": 1280, "height": 1024, "refresh": 60}]},
    {"connector": "DP-3", "gdiNumber": 3, "connected": false}]})"));
  ASSERT_NE(layer, nullptr);
  const auto before = layer->Outputs();
  auto change = [](const char* gdi, auto edit) {
    OutputChange c;
    c.gdiName = gdi;
    edit(c);
    return c;
  };
  struct Case {
    const char* what;
    std::vector<OutputChange> changes;
  };
  const Case cases[] = {
      {"unknown device", {change("\\\\.\\DISPLAY9", [](OutputChange& c) { c.position = POINT{1, 1}; })}},
      {"mode not listed", {change("\\\\.\\DISPLAY1", [](OutputChange& c) { c.mode = ModeRequest{1280, 1024, 0, 0}; })}},
      {"rate not listed", {change("\\\\.\\DISPLAY1", [](OutputChange& c) { c.mode = ModeRequest{1920, 1080, 0, 75}; })}},
      {"depth not listed", {change("\\\\.\\DISPLAY1", [](OutputChange& c) { c.mode = ModeRequest{1920, 1080, 16, 0}; })}},
      {"orientation 4", {change("\\\\.\\DISPLAY1", [](OutputChange& c) { c.orientation = 4u; })}},
      {"attach without monitor", {change("\\\\.\\DISPLAY3", [](OutputChange& c) { c.attach = AttachChange::kAttach; })}},
      {"primary of a detached output", {change("\\\\.\\DISPLAY2", [](OutputChange& c) { c.setPrimary = true; })}},
      {"detach and primary", {change("\\\\.\\DISPLAY1", [](OutputChange& c) {
         c.attach = AttachChange::kDetach;
         c.setPrimary = true;
       })}},
      {"two primaries",
       {change("\\\\.\\DISPLAY1", [](OutputChange& c) { c.setPrimary = true; }),
        change("\\\\.\\DISPLAY2", [](OutputChange& c) {
          c.attach = AttachChange::kAttach;
          c.setPrimary = true;
        })}},
      {"empty desktop", {change("\\\\.\\DISPLAY1", [](OutputChange& c) { c.attach = AttachChange::kDetach; })}},
      {"one device twice",
       {change("\\\\.\\DISPLAY1", [](OutputChange& c) { c.position = POINT{0, 0}; }),
        change("\\\\.\\DISPLAY1", [](OutputChange& c) { c.position = POINT{0, 0}; })}},
  };
  for (const Case& c : cases) {
    for (bool testOnly : {true, false}) {
      ChangeBatch batch{c.changes};
      std::string error;
      EXPECT_EQ(layer->Apply(batch, testOnly, &error), -2) << c.what;
      EXPECT_NE(error.find("fixture"), std::string::npos) << c.what << ": " << error;
      EXPECT_EQ(layer->Outputs(), before) << c.what;
      EXPECT_EQ(layer->ChangeEvent().Wait(0), kWaitTimeout) << c.what;
    }
  }
}

TEST_F(FixtureLayer, RefreshSeesTheFileChangeAndKeepsWhatApplyArranged) {
  const std::string one = R"({"version": 1, "outputs": [
    {"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
    {"connector": "DP-2", "gdiNumber": 2, "position": [1920, 0], "modes": [{"width": 1280, "height": 1024, "refresh": 60}]}]})";
  auto layer = Open(one);
  ASSERT_NE(layer, nullptr);
  std::string error;
  EXPECT_EQ(layer->Refresh(&error), 0) << "nothing changed: " << error;
  EXPECT_EQ(layer->ChangeEvent().Wait(0), kWaitTimeout);

  ChangeBatch batch;
  batch.changes.push_back(OutputChange{"\\\\.\\DISPLAY2", POINT{0, 1080}, std::nullopt, std::nullopt,
                                       AttachChange::kKeep, false});
  ASSERT_EQ(layer->Apply(batch, false, &error), 1) << error;
  ASSERT_EQ(layer->ChangeEvent().Wait(0), kWaitObject0);
  const MonitorId second = layer->Monitors()[1].id;

  // A third monitor is plugged in.
  Rewrite(R"({"version": 1, "outputs": [
    {"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
    {"connector": "DP-2", "gdiNumber": 2, "position": [1920, 0], "modes": [{"width": 1280, "height": 1024, "refresh": 60}]},
    {"connector": "DP-3", "gdiNumber": 3, "position": [3200, 0], "modes": [{"width": 800, "height": 600, "refresh": 60}]}]})");
  EXPECT_EQ(layer->Refresh(&error), 1) << error;
  EXPECT_EQ(layer->ChangeEvent().Wait(0), kWaitObject0);
  const auto monitors = layer->Monitors();
  ASSERT_EQ(monitors.size(), 3u);
  EXPECT_TRUE(SameRect(monitors[1].monitor, RECT{0, 1080, 1280, 2104})) << "the applied position stays";
  EXPECT_EQ(monitors[1].id, second);

  // A broken file: the last state stays and the error names the path.
  Rewrite(R"({"version": 1, "outputs": [{"connector": "DP-1"}]})");
  EXPECT_EQ(layer->Refresh(&error), -2);
  EXPECT_NE(error.find("$.outputs[0].gdiNumber"), std::string::npos) << error;
  EXPECT_EQ(layer->Monitors().size(), 3u);
  EXPECT_EQ(layer->ChangeEvent().Wait(0), kWaitTimeout);
}

TEST_F(FixtureLayer, MonitorFromRectAndGdiNameOf) {
  auto layer = Open(kSideBySide);
  ASSERT_NE(layer, nullptr);
  const auto monitors = layer->Monitors();
  const MonitorId left = monitors[0].id;
  const MonitorId right = monitors[1].id;
  EXPECT_NE(left, 0u);
  EXPECT_EQ(static_cast<uint32_t>(left >> 32), layer->IdTag());
  EXPECT_NE(layer->IdTag(), 0u);
  struct Case {
    const char* what;
    RECT rect;
    uint32_t flags;
    MonitorId expected;
  };
  const Case cases[] = {
      {"inside the right one", {2000, 100, 2100, 200}, MONITOR_DEFAULTTONULL, right},
      {"mostly left", {1800, 0, 1950, 100}, MONITOR_DEFAULTTONULL, left},
      {"mostly right", {1900, 0, 2100, 100}, MONITOR_DEFAULTTONULL, right},
      {"equal shares: the first", {1900, 0, 1940, 100}, MONITOR_DEFAULTTONULL, left},
      {"outside, null", {5000, 5000, 5100, 5100}, MONITOR_DEFAULTTONULL, 0},
      {"outside, primary", {5000, 5000, 5100, 5100}, MONITOR_DEFAULTTOPRIMARY, left},
      {"outside, nearest", {5000, 500, 5100, 600}, MONITOR_DEFAULTTONEAREST, right},
      {"below the right one, nearest", {2500, 1500, 2600, 1600}, MONITOR_DEFAULTTONEAREST, right},
      {"an empty rectangle is its point", {2000, 10, 2000, 10}, MONITOR_DEFAULTTONULL, right},
  };
  for (const Case& c : cases) EXPECT_EQ(layer->MonitorFromRect(c.rect, c.flags), c.expected) << c.what;

  std::string name;
  ASSERT_EQ(layer->GdiNameOf(right, &name), 1);
  EXPECT_EQ(name, "\\\\.\\DISPLAY2");
  // The display number is read after the last "Y" of the name.
  EXPECT_EQ(std::stoi(name.substr(name.rfind('Y') + 1)), 2);
  EXPECT_EQ(GdiNumberOf(name), 2);
  // An id of another run (other tag) or a made-up one names nothing.
  const MonitorId foreign = (MonitorId{layer->IdTag() ^ 0x5A5A5A5Au} << 32) | (right & 0xFFFFFFFFu);
  EXPECT_EQ(layer->GdiNameOf(foreign, &name), 0);
  EXPECT_EQ(layer->GdiNameOf(0, &name), 0);
  EXPECT_EQ(layer->GdiNameOf(right + 100, &name), 0);
  EXPECT_EQ(layer->ProjectorOf(right), -1);

  // Two layers draw their own tags.
  auto other = Open(kSideBySide);
  EXPECT_NE(other->IdTag(), layer->IdTag());
  EXPECT_EQ(other->GdiNameOf(right, &name), 0);
}

TEST_F(FixtureLayer, TheBackendIsChosenExplicitlyAndBadFixturesAreRefused) {
  struct Choice {
    const char* what;
    DisplayPlatform record;
    const char* message;
  };
  DisplayPlatform rigWithoutSource;
  rigWithoutSource.kind = DisplayBackendKind::kSimulatedRig;
  DisplayPlatform xrandr;
  xrandr.kind = DisplayBackendKind::kXrandr;
  DisplayPlatform noFile;
  noFile.kind = DisplayBackendKind::kFixture;
  DisplayPlatform missing;
  missing.kind = DisplayBackendKind::kFixture;
  missing.fixtureFile = Root() / "missing.json";
  const Choice choices[] = {
      {"rig without a source", rigWithoutSource, "rig source"},
      {"XRandR", xrandr, "XRandR"},
      {"fixture without a file", noFile, "fixture file"},
      {"missing fixture", missing, "missing.json"},
  };
  for (const Choice& c : choices) {
    std::string error;
    EXPECT_EQ(DisplayLayer::Open(c.record, &error), nullptr) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }

  struct Bad {
    const char* text;
    const char* path;
  };
  const Bad bads[] = {
      {"[]", "$"},
      {"{", "not JSON"},
      {R"({"version": 2, "outputs": []})", "$.version"},
      {R"({"version": 1, "outputs": []})", "$.outputs"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "modes": [{"width": 10, "height": 10, "refresh": 60}], "colour": 1}]})",
       "$.outputs[0].colour"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "modes": [{"width": 10, "height": 10, "refresh": 60, "hz": 1}]}]})",
       "$.outputs[0].modes[0].hz"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "modes": [{"width": 10, "height": 10, "refresh": 60}], "edid": {"nam": "x"}}]})",
       "$.outputs[0].edid.nam"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1}]})", "$.outputs[0].modes"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "modes": [{"width": 10, "height": 10}]}]})",
       "$.outputs[0].modes[0].refresh"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "rotation": 45, "modes": [{"width": 10, "height": 10, "refresh": 60}]}]})",
       "$.outputs[0].rotation"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "currentMode": 1, "modes": [{"width": 10, "height": 10, "refresh": 60}]}]})",
       "$.outputs[0].currentMode"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "vendorId": 1, "modes": [{"width": 10, "height": 10, "refresh": 60}]}]})",
       "vendorId and deviceId"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "edid": "00ff0", "modes": [{"width": 10, "height": 10, "refresh": 60}]}]})",
       "$.outputs[0].edid"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "edid": {"maker": "ab"}, "modes": [{"width": 10, "height": 10, "refresh": 60}]}]})",
       "maker code"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "modes": [{"width": 10, "height": 10, "refresh": 60}]},
                                      {"connector": "B", "gdiNumber": 1, "modes": [{"width": 10, "height": 10, "refresh": 60}]}]})",
       "given to two outputs"},
      {R"({"version": 1, "outputs": [{"connector": "A", "gdiNumber": 1, "modes": [{"width": 10, "height": 10, "refresh": 60}]},
                                      {"connector": "A", "gdiNumber": 2, "modes": [{"width": 10, "height": 10, "refresh": 60}]}]})",
       "two outputs have this connector"},
  };
  for (const Bad& b : bads) {
    platform::testsupport::WriteBytes(Root() / "bad.json", b.text);
    DisplayPlatform record;
    record.kind = DisplayBackendKind::kFixture;
    record.fixtureFile = Root() / "bad.json";
    std::string error;
    EXPECT_EQ(DisplayLayer::Open(record, &error), nullptr) << b.text;
    EXPECT_NE(error.find(b.path), std::string::npos) << b.text << "\n" << error;
  }
}

TEST(FixtureEdid, HexAndBuilderFieldsGiveTheBytesAsked) {
  std::vector<OutputState> outputs;
  std::string error;
  ASSERT_EQ(ParseDisplayFixture(R"({"version": 1, "outputs": [
    {"connector": "A", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}],
     "edid": {"name": "Wall", "maker": "ABC", "product": 258, "serial": 9, "serialText": "X1", "sizeCm": [0, 0],
              "timings": [{"width": 1280, "height": 720, "refresh": 50}], "badChecksum": true, "extensions": 1}},
    {"connector": "B", "gdiNumber": 2, "modes": [{"width": 1920, "height": 1080, "refresh": 60}],
     "edid": "00ffffffffffff00 0421"},
    {"connector": "C", "gdiNumber": 3, "connected": false, "edid": {"name": "ignored"}}]})",
                                &outputs, &error),
            1)
      << error;
  const std::vector<uint8_t>& e = outputs[0].edid;
  ASSERT_EQ(e.size(), 256u);
  EXPECT_EQ(platform::display::PnpIdOf(e), "ABC0102");
  EXPECT_EQ(EdidMonitorName(e), "Wall");
  EXPECT_EQ(e[21], 0);
  EXPECT_EQ(e[22], 0);
  EXPECT_EQ(e[54 + 2], 1280 & 0xFF);
  EXPECT_FALSE(EdidBlockChecksumOk(e, 0));
  EXPECT_TRUE(EdidBlockChecksumOk(e, 128));
  EXPECT_EQ(outputs[1].edid, (std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x04, 0x21}));
  EXPECT_TRUE(outputs[2].edid.empty()) << "no monitor, no EDID";
  EXPECT_FALSE(outputs[2].attached);
}

}  // namespace

namespace {

using namespace platform::display;

TEST_F(FixtureLayer, QueriesRunBesideApplyAndRefreshOnOtherThreads) {
  auto layer = Open(kSideBySide);
  ASSERT_NE(layer, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> notices{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const auto monitors = layer->Monitors();
        EXPECT_EQ(monitors.size(), 2u);
        std::string name;
        for (const auto& m : monitors) layer->GdiNameOf(m.id, &name);
        layer->MonitorFromRect(RECT{0, 0, 10, 10}, MONITOR_DEFAULTTONEAREST);
        DisplayConfiguration config;
        layer->QueryConfiguration(&config);
      }
    });
  }
  std::thread watcher([&] {
    while (!stop.load()) {
      if (layer->ChangeEvent().Wait(10) == kWaitObject0) notices.fetch_add(1);
    }
  });
  for (int i = 0; i < 50; ++i) {
    ChangeBatch batch;
    batch.changes.push_back(OutputChange{"\\\\.\\DISPLAY2", POINT{1920, (i % 2) * 100}, std::nullopt, std::nullopt,
                                         AttachChange::kKeep, false});
    std::string error;
    EXPECT_EQ(layer->Apply(batch, false, &error), 1) << error;
    EXPECT_GE(layer->Refresh(&error), 0) << error;
  }
  stop.store(true);
  for (auto& t : readers) t.join();
  watcher.join();
  // A starved watcher may not have waited before the stop; the notice is
  // then still set.
  if (notices.load() == 0 && layer->ChangeEvent().Wait(0) == kWaitObject0) notices.fetch_add(1);
  EXPECT_GE(notices.load(), 1);
}

}  // namespace
