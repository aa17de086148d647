#include "platform/display/DisplayLayer.h"

#include <algorithm>
#include <random>

#include "platform/display/Desktop.h"
#include "platform/display/DisplayNames.h"
#include "platform/display/DisplayNumbering.h"
#include "platform/display/FixtureSource.h"
#include "platform/display/XrandrBackend.h"
#include "platform/fs/KnownFolders.h"

namespace platform::display {

namespace {

uint32_t DrawTag() {
  std::random_device device;
  uint32_t tag = 0;
  while (tag == 0) tag = static_cast<uint32_t>(device());
  return tag;
}

int64_t Overlap(const RECT& a, const RECT& b) {
  const int64_t w = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const int64_t h = int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared gap between two rectangles (0 when they touch or overlap).
int64_t Gap(const RECT& a, const RECT& b) {
  const int64_t dx = std::max<int64_t>({0, int64_t{a.left} - b.right, int64_t{b.left} - a.right});
  const int64_t dy = std::max<int64_t>({0, int64_t{a.top} - b.bottom, int64_t{b.top} - a.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

std::unique_ptr<DisplayLayer> DisplayLayer::Open(const DisplayPlatform& platform, std::string* error) {
  auto refuse = [&](const std::string& message) -> std::unique_ptr<DisplayLayer> {
    if (error != nullptr) *error = message;
    return nullptr;
  };
  switch (platform.kind) {
    case DisplayBackendKind::kSimulatedRig:
      if (platform.source == nullptr)
        return refuse("the simulated rig display backend needs a rig source (platform/display/rig makes it)");
      return Create(std::make_unique<VirtualBackend>(platform.source), error);
    case DisplayBackendKind::kFixture:
      if (platform.fixtureFile.empty()) return refuse("the fixture display backend needs a fixture file");
      return Create(std::make_unique<VirtualBackend>(std::make_shared<FixtureSource>(platform.fixtureFile)), error);
    case DisplayBackendKind::kXrandr: {
      XrandrOptions options;
      options.display = platform.x11Display;
      options.drmFolder = platform.drmFolder;
      std::filesystem::path data = platform.dataFolder;
      if (data.empty()) {
        const std::filesystem::path shared = fs::CommonAppDataFolder();
        if (shared.empty())
          return refuse("the XRandR display backend needs a per-machine data folder for its display numbering");
        data = shared / "Nuvexa";
      }
      options.numberingFile = data / kDisplayNumberingFile;
      auto backend = OpenXrandrBackend(options, error);
      if (backend == nullptr) return nullptr;
      return Create(std::move(backend), error);
    }
  }
  return refuse("unknown display backend kind " + std::to_string(static_cast<int32_t>(platform.kind)));
}

std::unique_ptr<DisplayLayer> DisplayLayer::Create(std::unique_ptr<DisplayBackend> backend, std::string* error) {
  if (backend == nullptr) {
    if (error != nullptr) *error = "no display backend";
    return nullptr;
  }
  int code = 0;
  auto changed = kernel::PollableEvent::Create(false, false, &code);
  if (changed == nullptr) {
    if (error != nullptr) *error = "the display change notification cannot be made (errno " + std::to_string(code) + ")";
    return nullptr;
  }
  std::unique_ptr<DisplayLayer> layer(new DisplayLayer(std::move(backend), std::move(changed)));
  std::lock_guard lock(layer->mutex_);
  std::vector<OutputState> outputs;
  if (layer->ReadLocked(&outputs, error) != 1) return nullptr;
  layer->TakeLocked(std::move(outputs));
  return layer;
}

DisplayLayer::DisplayLayer(std::unique_ptr<DisplayBackend> backend, std::unique_ptr<kernel::PollableEvent> changed)
    : backend_(std::move(backend)), changed_(std::move(changed)), tag_(DrawTag()) {}

DisplayLayer::~DisplayLayer() = default;

std::string DisplayLayer::BackendName() const {
  std::lock_guard lock(mutex_);
  return backend_->Name();
}

int32_t DisplayLayer::ReadLocked(std::vector<OutputState>* outputs, std::string* error) {
  std::string why;
  if (backend_->Read(outputs, &why) != 1) {
    if (error != nullptr) *error = backend_->Name() + ": " + why;
    return -2;
  }
  const std::string problem = CheckOutputs(*outputs);
  if (!problem.empty()) {
    if (error != nullptr) *error = backend_->Name() + ": " + problem;
    return -2;
  }
  std::stable_sort(outputs->begin(), outputs->end(),
                   [](const OutputState& a, const OutputState& b) { return a.gdiNumber < b.gdiNumber; });
  return 1;
}

void DisplayLayer::TakeLocked(std::vector<OutputState> outputs) {
  for (const OutputState& o : outputs) {
    if (serials_.count(o.connectorKey) == 0) serials_[o.connectorKey] = nextSerial_++;
  }
  outputs_ = std::move(outputs);
}

MonitorId DisplayLayer::IdOfLocked(const OutputState& o) const {
  const auto found = serials_.find(o.connectorKey);
  if (found == serials_.end()) return 0;
  return MonitorId{tag_} << 32 | found->second;
}

const OutputState* DisplayLayer::FindLocked(std::string_view gdiName) const {
  const int32_t number = GdiNumberOf(gdiName);
  for (const OutputState& o : outputs_) {
    if (number != 0 && o.gdiNumber == number) return &o;
  }
  return nullptr;
}

const OutputState* DisplayLayer::FindLocked(MonitorId id) const {
  if (id == 0 || static_cast<uint32_t>(id >> 32) != tag_) return nullptr;
  for (const OutputState& o : outputs_) {
    if (IsActive(o) && IdOfLocked(o) == id) return &o;
  }
  return nullptr;
}

std::vector<OutputState> DisplayLayer::Outputs() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

std::vector<Adapter> DisplayLayer::Adapters() const {
  std::lock_guard lock(mutex_);
  return AdaptersOf(outputs_);
}

std::vector<DesktopMonitor> DisplayLayer::Monitors() const {
  std::lock_guard lock(mutex_);
  std::vector<DesktopMonitor> monitors;
  for (const OutputState& o : outputs_) {
    if (!IsActive(o)) continue;
    DesktopMonitor m;
    m.id = IdOfLocked(o);
    m.monitor = o.MonitorRect();
    m.work = o.WorkRect();
    m.primary = o.primary;
    m.gdiName = GdiName(o.gdiNumber);
    m.mode = o.modes[static_cast<size_t>(o.currentMode)];
    m.orientation = o.orientation;
    monitors.push_back(std::move(m));
  }
  return monitors;
}

int32_t DisplayLayer::Modes(std::string_view gdiName, ModeList* modes) const {
  std::lock_guard lock(mutex_);
  const OutputState* o = FindLocked(gdiName);
  if (o == nullptr || modes == nullptr) return 0;
  modes->modes = o->modes;
  modes->current = IsActive(*o) ? o->currentMode : -1;
  modes->saved = o->savedMode >= 0 ? o->savedMode : o->preferredMode;
  modes->preferred = o->preferredMode;
  return 1;
}

int32_t DisplayLayer::CurrentSettings(std::string_view gdiName, DEVMODEW* mode) const {
  std::lock_guard lock(mutex_);
  const OutputState* o = FindLocked(gdiName);
  if (o == nullptr || mode == nullptr || !IsActive(*o)) return 0;
  *mode = ToDevMode(o->modes[static_cast<size_t>(o->currentMode)], o->position, o->orientation,
                    GdiName(o->gdiNumber));
  return 1;
}

int32_t DisplayLayer::SavedSettings(std::string_view gdiName, DEVMODEW* mode) const {
  std::lock_guard lock(mutex_);
  const OutputState* o = FindLocked(gdiName);
  if (o == nullptr || mode == nullptr) return 0;
  const int32_t index = o->savedMode >= 0 ? o->savedMode : o->preferredMode;
  if (index < 0 || index >= static_cast<int32_t>(o->modes.size())) return 0;
  *mode = ToDevMode(o->modes[static_cast<size_t>(index)], o->position, o->orientation, GdiName(o->gdiNumber));
  return 1;
}

int32_t DisplayLayer::ModeSettings(std::string_view gdiName, uint32_t index, DEVMODEW* mode) const {
  std::lock_guard lock(mutex_);
  const OutputState* o = FindLocked(gdiName);
  if (o == nullptr || mode == nullptr || index >= o->modes.size()) return 0;
  *mode = ToDevMode(o->modes[index], POINT{}, DMDO_DEFAULT, GdiName(o->gdiNumber));
  mode->dmFields &= ~(DM_POSITION | DM_DISPLAYORIENTATION);
  return 1;
}

std::vector<EdidSource> DisplayLayer::EdidSources() const {
  std::lock_guard lock(mutex_);
  return EdidSourcesOf(outputs_);
}

int32_t DisplayLayer::QueryConfiguration(DisplayConfiguration* config) const {
  std::lock_guard lock(mutex_);
  if (config == nullptr) return 0;
  if (!backend_->HasConfiguration()) {
    *config = DisplayConfiguration{};
    return 0;
  }
  *config = ConfigurationOf(outputs_);
  return 1;
}

MonitorId DisplayLayer::MonitorFromRect(const RECT& rect, uint32_t flags) const {
  std::lock_guard lock(mutex_);
  const bool point = rect.right <= rect.left || rect.bottom <= rect.top;
  const RECT probe = point ? RECT{rect.left, rect.top, rect.left + 1, rect.top + 1} : rect;
  const OutputState* best = nullptr;
  int64_t bestArea = 0;
  const OutputState* nearest = nullptr;
  int64_t nearestGap = 0;
  const OutputState* primary = nullptr;
  for (const OutputState& o : outputs_) {
    if (!IsActive(o)) continue;
    const RECT r = o.MonitorRect();
    const int64_t area = Overlap(r, probe);
    if (area > bestArea) {
      best = &o;
      bestArea = area;
    }
    const int64_t gap = Gap(r, probe);
    if (nearest == nullptr || gap < nearestGap) {
      nearest = &o;
      nearestGap = gap;
    }
    if (o.primary) primary = &o;
  }
  if (best == nullptr) {
    if (flags == MONITOR_DEFAULTTOPRIMARY) best = primary;
    if (flags == MONITOR_DEFAULTTONEAREST) best = nearest;
  }
  return best != nullptr ? IdOfLocked(*best) : 0;
}

int32_t DisplayLayer::GetMonitorInfo(MonitorId id, MONITORINFOEXW* info) const {
  std::lock_guard lock(mutex_);
  const OutputState* o = FindLocked(id);
  if (o == nullptr || info == nullptr) return 0;
  DesktopMonitor m;
  m.monitor = o->MonitorRect();
  m.work = o->WorkRect();
  m.primary = o->primary;
  m.gdiName = GdiName(o->gdiNumber);
  *info = ToMonitorInfo(m);
  return 1;
}

int32_t DisplayLayer::GdiNameOf(MonitorId id, std::string* gdiName) const {
  std::lock_guard lock(mutex_);
  const OutputState* o = FindLocked(id);
  if (o == nullptr) return 0;
  if (gdiName != nullptr) *gdiName = GdiName(o->gdiNumber);
  return 1;
}

int32_t DisplayLayer::ProjectorOf(MonitorId id) const {
  std::lock_guard lock(mutex_);
  const OutputState* o = FindLocked(id);
  return o != nullptr ? o->projector : -1;
}

int32_t DisplayLayer::Apply(const ChangeBatch& batch, bool testOnly, std::string* error) {
  std::lock_guard lock(mutex_);
  std::string why;
  if (backend_->Apply(batch, testOnly, &why) != 1) {
    if (error != nullptr) *error = backend_->Name() + ": " + why;
    return -2;
  }
  if (testOnly) return 1;
  std::vector<OutputState> outputs;
  if (ReadLocked(&outputs, &why) != 1) {
    if (error != nullptr) *error = "the layout was applied, but reading it back failed: " + why;
    return -2;
  }
  if (outputs != outputs_) {
    TakeLocked(std::move(outputs));
    changed_->Set();
  }
  return 1;
}

int32_t DisplayLayer::Refresh(std::string* error) {
  std::lock_guard lock(mutex_);
  backend_->DrainChanges();
  std::vector<OutputState> outputs;
  if (ReadLocked(&outputs, error) != 1) return -2;
  if (outputs == outputs_) return 0;
  TakeLocked(std::move(outputs));
  changed_->Set();
  return 1;
}

int DisplayLayer::BackendChangeFd() const {
  std::lock_guard lock(mutex_);
  return backend_->ChangeFd();
}

}  // namespace platform::display
