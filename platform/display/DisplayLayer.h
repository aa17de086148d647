#pragma once
// The display layer: the machine's adapters, monitors, modes, EDIDs and
// display configuration in the shape the display records read them, a way to
// apply a layout, and a pollable change notification. The backend is chosen
// explicitly by the platform record handed in at start-up; there is no
// fallback from one backend to another.
//
// All members may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/DisplayBackend.h"
#include "platform/display/DisplayTypes.h"
#include "platform/display/VirtualBackend.h"
#include "platform/kernel/PollableEvent.h"

namespace platform::display {

enum class DisplayBackendKind : int32_t {
  // The simulated projector-camera rig (headless runs, the demo, tests):
  // needs `source`, made by platform/display/rig.
  kSimulatedRig = 1,
  // A fixture file (JSON) for layouts the rig cannot express.
  kFixture = 2,
  // X11 through XRandR, EDIDs from /sys/class/drm.
  kXrandr = 3,
};

// The platform record that picks the backend.
struct DisplayPlatform {
  DisplayBackendKind kind = DisplayBackendKind::kSimulatedRig;
  std::filesystem::path fixtureFile;
  std::shared_ptr<VirtualSource> source;
  // XRandR: the X display (empty: $DISPLAY), the DRM class folder whose
  // connectors give EDIDs and adapter ids, and the per-machine data folder
  // that keeps the display numbering (empty: the core's default data folder,
  // "Nuvexa" in the machine-wide application data).
  std::string x11Display;
  std::filesystem::path drmFolder = "/sys/class/drm";
  std::filesystem::path dataFolder;
};

// MonitorFromRect's fall-backs when no monitor meets the rectangle.
inline constexpr uint32_t MONITOR_DEFAULTTONULL = 0;
inline constexpr uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr uint32_t MONITOR_DEFAULTTONEAREST = 2;

class DisplayLayer {
 public:
  // Null with *error set when the record names no usable backend or the
  // first read fails.
  static std::unique_ptr<DisplayLayer> Open(const DisplayPlatform& platform, std::string* error);
  static std::unique_ptr<DisplayLayer> Create(std::unique_ptr<DisplayBackend> backend, std::string* error);
  ~DisplayLayer();
  DisplayLayer(const DisplayLayer&) = delete;
  DisplayLayer& operator=(const DisplayLayer&) = delete;

  std::string BackendName() const;

  // The outputs in GDI-number order, as last read.
  std::vector<OutputState> Outputs() const;
  std::vector<Adapter> Adapters() const;
  // The monitors of the desktop (attached outputs), in GDI-number order.
  std::vector<DesktopMonitor> Monitors() const;
  // 1 with the modes of a GDI device; 0 for an unknown name.
  int32_t Modes(std::string_view gdiName, ModeList* modes) const;
  // EnumDisplaySettings: the current settings (0 while detached), the saved
  // ones (the last applied mode, else the preferred one; at the output's
  // position) and mode number `index` (0 past the last).
  int32_t CurrentSettings(std::string_view gdiName, DEVMODEW* mode) const;
  int32_t SavedSettings(std::string_view gdiName, DEVMODEW* mode) const;
  int32_t ModeSettings(std::string_view gdiName, uint32_t index, DEVMODEW* mode) const;
  std::vector<EdidSource> EdidSources() const;
  // 1 filled; 0 when the backend has no display configuration.
  int32_t QueryConfiguration(DisplayConfiguration* config) const;

  // The monitor with the largest share of the rectangle (the first on ties;
  // an empty rectangle counts as its top-left point); otherwise as the flags
  // say. 0 for none.
  MonitorId MonitorFromRect(const RECT& rect, uint32_t flags) const;
  // 1 with the monitor's record; 0 when the id names no monitor of this run.
  int32_t GetMonitorInfo(MonitorId id, MONITORINFOEXW* info) const;
  int32_t GdiNameOf(MonitorId id, std::string* gdiName) const;
  // The rig's projector index of a monitor, -1 for none (window layer only).
  int32_t ProjectorOf(MonitorId id) const;

  // Applies a batch (rules in Desktop.h). testOnly validates only. 1 done
  // (the notification fires when the state changed); -2 refused or failed
  // with *error set.
  int32_t Apply(const ChangeBatch& batch, bool testOnly, std::string* error);
  // Re-reads the backend. 1 changed (the notification fires), 0 unchanged,
  // -2 failed with *error set (the last state stays).
  int32_t Refresh(std::string* error);

  // Auto-reset, set on every change of the state; poll its Fd() or Wait.
  kernel::PollableEvent& ChangeEvent() const { return *changed_; }
  // The backend's own news (-1 for none): when readable, call Refresh.
  int BackendChangeFd() const;

  // The random upper half of this run's monitor ids.
  uint32_t IdTag() const { return tag_; }

 private:
  DisplayLayer(std::unique_ptr<DisplayBackend> backend, std::unique_ptr<kernel::PollableEvent> changed);
  int32_t ReadLocked(std::vector<OutputState>* outputs, std::string* error);
  void TakeLocked(std::vector<OutputState> outputs);
  MonitorId IdOfLocked(const OutputState& output) const;
  const OutputState* FindLocked(std::string_view gdiName) const;
  const OutputState* FindLocked(MonitorId id) const;

  mutable std::mutex mutex_;
  std::unique_ptr<DisplayBackend> backend_;
  std::unique_ptr<kernel::PollableEvent> changed_;
  uint32_t tag_ = 0;
  std::vector<OutputState> outputs_;
  // Connector key -> lower half of its monitor id, kept for the layer's life.
  std::map<std::string, uint32_t> serials_;
  uint32_t nextSerial_ = 1;
};

}  // namespace platform::display
