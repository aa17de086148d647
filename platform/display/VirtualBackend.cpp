#include "platform/display/VirtualBackend.h"

#include <algorithm>

#include "platform/display/Desktop.h"

namespace platform::display {

namespace {

int32_t IndexOfMode(const OutputState& o, const DisplayMode& mode) {
  const auto found = std::find(o.modes.begin(), o.modes.end(), mode);
  return found == o.modes.end() ? -1 : static_cast<int32_t>(found - o.modes.begin());
}

std::optional<DisplayMode> ModeAt(const OutputState& o, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(o.modes.size())) return std::nullopt;
  return o.modes[static_cast<size_t>(index)];
}

bool SamePoint(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

VirtualBackend::VirtualBackend(std::shared_ptr<VirtualSource> source) : source_(std::move(source)) {}

std::string VirtualBackend::Name() const { return source_ ? source_->Name() : std::string("virtual (no source)"); }

int32_t VirtualBackend::Read(std::vector<OutputState>* outputs, std::string* error) {
  if (source_ == nullptr) {
    if (error != nullptr) *error = "the virtual display backend has no source";
    return -2;
  }
  std::vector<OutputState> fresh;
  if (source_->Read(&fresh, error) != 1) return -2;
  for (OutputState& o : fresh) {
    const auto found = arrangements_.find(o.connectorKey);
    if (found == arrangements_.end()) continue;
    Arrangement& a = found->second;
    if (a.position) o.position = *a.position;
    if (a.attached) o.attached = *a.attached;
    if (a.primary) o.primary = *a.primary;
    if (a.orientation) o.orientation = *a.orientation;
    if (a.crtc) o.crtc = *a.crtc;
    if (a.current) {
      const int32_t index = IndexOfMode(o, *a.current);
      if (index >= 0) {
        o.currentMode = index;
      } else {
        a.current.reset();
      }
    }
    if (a.saved) {
      const int32_t index = IndexOfMode(o, *a.saved);
      if (index >= 0) {
        o.savedMode = index;
      } else {
        a.saved.reset();
      }
    }
    // A mode the source changed replaces the one it had: the output shows its
    // own (new) mode again.
    if (o.attached && !a.current && o.currentMode < 0) o.currentMode = o.preferredMode;
  }
  NormaliseDesktop(&fresh);
  state_ = fresh;
  haveState_ = true;
  if (outputs != nullptr) *outputs = std::move(fresh);
  return 1;
}

int32_t VirtualBackend::Apply(const ChangeBatch& batch, bool testOnly, std::string* error) {
  if (!haveState_ && Read(nullptr, error) != 1) return -2;
  std::vector<OutputState> next;
  ApplyRules rules;
  rules.canRotate = source_->CanRotate();
  if (ApplyChanges(state_, batch, rules, &next, error) != 1) return -2;
  if (testOnly) return 1;
  for (size_t i = 0; i < next.size(); ++i) {
    const OutputState& before = state_[i];
    const OutputState& after = next[i];
    Arrangement& a = arrangements_[after.connectorKey];
    if (!SamePoint(before.position, after.position)) a.position = after.position;
    if (before.attached != after.attached) a.attached = after.attached;
    if (before.primary != after.primary) a.primary = after.primary;
    if (before.orientation != after.orientation) a.orientation = after.orientation;
    if (before.crtc != after.crtc) a.crtc = after.crtc;
    if (before.currentMode != after.currentMode) a.current = ModeAt(after, after.currentMode);
    if (before.savedMode != after.savedMode) a.saved = ModeAt(after, after.savedMode);
  }
  state_ = std::move(next);
  return 1;
}

}  // namespace platform::display
