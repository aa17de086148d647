#include "platform/display/XrandrBackend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/display/Desktop.h"
#include "platform/display/DisplayNames.h"
#include "platform/display/DisplayNumbering.h"
#include "platform/display/DisplayTiming.h"
#include "platform/display/DrmConnectors.h"
#include "platform/kernel/PollableEvent.h"

namespace platform::display {

namespace {

// --- X errors. Xlib reports protocol errors and lost connections to
// process-wide handlers whose defaults end the process. Ours take what
// concerns the backends' connections and hand every other connection's
// errors to the handlers they replaced.

struct ErrorRecord {
  int count = 0;
  unsigned char errorCode = 0;
  unsigned char requestCode = 0;
  unsigned char minorCode = 0;
};

std::mutex gErrorMutex;
std::map<Display*, ErrorRecord>* gErrors = nullptr;
XErrorHandler gPreviousHandler = nullptr;
std::once_flag gHandlerOnce;

int RecordError(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(gErrorMutex);
    if (gErrors != nullptr) {
      const auto found = gErrors->find(display);
      if (found != gErrors->end()) {
        ErrorRecord& r = found->second;
        if (r.count++ == 0) {
          r.errorCode = event->error_code;
          r.requestCode = event->request_code;
          r.minorCode = event->minor_code;
        }
        return 0;
      }
    }
  }
  return gPreviousHandler != nullptr ? gPreviousHandler(display, event) : 0;
}

// A lost connection: Xlib's default handler ends the process. For the
// backends' connections the handler returns, and the connection's exit
// handler marks the backend as cut off.
XIOErrorHandler gPreviousIoHandler = nullptr;

int ConnectionError(Display* display) {
  {
    std::lock_guard lock(gErrorMutex);
    if (gErrors != nullptr && gErrors->count(display) != 0) return 0;
  }
  return gPreviousIoHandler != nullptr ? gPreviousIoHandler(display) : 0;
}

void WatchErrors(Display* display) {
  std::call_once(gHandlerOnce, [] {
    gErrors = new std::map<Display*, ErrorRecord>();
    gPreviousHandler = XSetErrorHandler(RecordError);
    gPreviousIoHandler = XSetIOErrorHandler(ConnectionError);
  });
  std::lock_guard lock(gErrorMutex);
  (*gErrors)[display] = ErrorRecord{};
}

void UnwatchErrors(Display* display) {
  std::lock_guard lock(gErrorMutex);
  if (gErrors != nullptr) gErrors->erase(display);
}

// The errors since the last call, and a fresh record.
ErrorRecord TakeErrors(Display* display) {
  std::lock_guard lock(gErrorMutex);
  ErrorRecord r;
  if (gErrors != nullptr) {
    const auto found = gErrors->find(display);
    if (found != gErrors->end()) {
      r = found->second;
      found->second = ErrorRecord{};
    }
  }
  return r;
}

std::string ErrorText(Display* display, const ErrorRecord& r) {
  char text[256] = {};
  XGetErrorText(display, r.errorCode, text, sizeof text - 1);
  return std::string(text) + " (request " + std::to_string(r.requestCode) + "." + std::to_string(r.minorCode) + ")";
}

// --- Plain data of one read, kept for apply.

struct CrtcConfig {
  RRMode mode = None;
  int32_t x = 0;
  int32_t y = 0;
  Rotation rotation = RR_Rotate_0;
  std::vector<RROutput> outputs;
  bool operator==(const CrtcConfig&) const = default;
};

struct CrtcFacts {
  RRCrtc id = None;
  CrtcConfig config;
  Rotation rotations = RR_Rotate_0;  // what it can show
};

struct OutputLink {
  RROutput id = None;
  std::vector<RRMode> modeIds;       // parallel to OutputState::modes
  std::vector<int32_t> possible;     // indices into the CRTC list
  int32_t crtc = -1;                 // index into the CRTC list
};

struct Snapshot {
  std::vector<OutputState> outputs;  // sorted by GDI number, desktop normalised
  std::vector<OutputLink> links;     // parallel to outputs
  std::vector<CrtcFacts> crtcs;
  RROutput primary = None;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
};

DisplayMode ModeOf(const XRRModeInfo& info) {
  DisplayMode m;
  m.width = static_cast<int32_t>(info.width);
  m.height = static_cast<int32_t>(info.height);
  m.bitsPerPixel = 32;
  m.interlaced = (info.modeFlags & RR_Interlace) != 0;
  m.dotClockHz = info.dotClock;
  m.hTotal = info.hTotal;
  m.vTotal = info.vTotal;
  m.refreshHz = RefreshRate(info.dotClock, info.hTotal, info.vTotal, m.interlaced, (info.modeFlags & RR_DoubleScan) != 0);
  return m;
}

int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

class XrandrBackend final : public DisplayBackend {
 public:
  XrandrBackend(Display* display, XrandrOptions options, std::unique_ptr<DisplayNumbering> numbering,
                std::unique_ptr<kernel::PollableEvent> pending, std::unique_ptr<DrmHotplugMonitor> hotplug, int epollFd)
      : display_(display),
        options_(std::move(options)),
        numbering_(std::move(numbering)),
        pending_(std::move(pending)),
        hotplug_(std::move(hotplug)),
        epollFd_(epollFd) {
    name_ = std::string("XRandR ") + DisplayString(display_);
    root_ = DefaultRootWindow(display_);
    int opcode = 0;
    int event = 0;
    int error = 0;
    xwayland_ = XQueryExtension(display_, "XWAYLAND", &opcode, &event, &error) != 0;
    XSetIOErrorExitHandler(display_, &XrandrBackend::ConnectionLost, this);
  }

  ~XrandrBackend() override {
    UnwatchErrors(display_);
    XCloseDisplay(display_);
    if (epollFd_ >= 0) ::close(epollFd_);
  }

  std::string Name() const override { return name_; }

  int32_t Read(std::vector<OutputState>* outputs, std::string* error) override {
    Snapshot snapshot;
    const int32_t result = Take(&snapshot, error);
    NoteQueuedEvents();
    if (result != 1) return result;
    if (outputs != nullptr) *outputs = snapshot.outputs;
    return 1;
  }

  int32_t Apply(const ChangeBatch& batch, bool testOnly, std::string* error) override {
    const int32_t result = ApplyBatch(batch, testOnly, error);
    NoteQueuedEvents();
    return result;
  }

  int ChangeFd() const override { return epollFd_; }

  void DrainChanges() override {
    pending_->TryConsume();
    if (hotplug_ != nullptr && hotplug_->Drain() > 0) probeNext_ = true;
    if (lost_) return;
    while (XPending(display_) > 0 && !lost_) {
      XEvent event;
      XNextEvent(display_, &event);
      // Keeps Xlib's idea of the screen size current.
      XRRUpdateConfiguration(&event);
    }
  }

 private:
  static void ConnectionLost(Display*, void* self) { static_cast<XrandrBackend*>(self)->lost_ = true; }

  std::string LostText() const { return "the connection to the X server " + name_.substr(7) + " is lost"; }

  // Xlib may have read events off the socket while it waited for a reply;
  // the socket then stays quiet, so the merged descriptor is woken instead.
  void NoteQueuedEvents() {
    if (!lost_ && XEventsQueued(display_, QueuedAlready) > 0) pending_->Set();
  }

  template <class T>
  std::optional<std::vector<T>> OutputProperty(RROutput output, Atom property, Atom type, int format,
                                               long maxItems) {
    if (property == None) return std::nullopt;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const long longs = (maxItems * format / 8 + 3) / 4;
    if (XRRGetOutputProperty(display_, output, property, 0, longs, False, False, AnyPropertyType, &actualType,
                             &actualFormat, &items, &after, &data) != Success) {
      return std::nullopt;
    }
    std::optional<std::vector<T>> values;
    if (data != nullptr && actualType == type && actualFormat == format && after == 0 &&
        items <= static_cast<unsigned long>(maxItems)) {
      values.emplace();
      for (unsigned long i = 0; i < items; ++i) {
        // Xlib hands 32-bit items as longs.
        if (format == 32) values->push_back(static_cast<T>(reinterpret_cast<long*>(data)[i]));
        if (format == 8) values->push_back(static_cast<T>(data[i]));
      }
    }
    if (data != nullptr) XFree(data);
    return values;
  }

  // The current desktop's work area from the window manager, in root
  // coordinates; none without one.
  std::optional<RECT> WorkArea() {
    const Atom workArea = XInternAtom(display_, "_NET_WORKAREA", True);
    if (workArea == None) return std::nullopt;
    auto read = [&](Atom property, long count) -> std::vector<long> {
      Atom type = None;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      std::vector<long> values;
      if (XGetWindowProperty(display_, root_, property, 0, count, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success &&
          data != nullptr && type == XA_CARDINAL && format == 32) {
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
      }
      if (data != nullptr) XFree(data);
      return values;
    };
    long desktop = 0;
    const Atom current = XInternAtom(display_, "_NET_CURRENT_DESKTOP", True);
    if (current != None) {
      const auto value = read(current, 1);
      if (value.size() == 1 && value[0] >= 0 && value[0] < 1024) desktop = value[0];
    }
    const auto areas = read(workArea, 4 * 1024);
    const size_t at = static_cast<size_t>(desktop) * 4;
    if (areas.size() < at + 4) return std::nullopt;
    const int64_t x = areas[at];
    const int64_t y = areas[at + 1];
    return RECT{Clamp(x), Clamp(y), Clamp(x + areas[at + 2]), Clamp(y + areas[at + 3])};
  }

  int32_t Take(Snapshot* out, std::string* error) {
    auto fail = [&](const std::string& why) {
      if (error != nullptr) *error = why;
      return -2;
    };
    if (lost_) return fail(LostText());
    TakeErrors(display_);
    XRRScreenResources* res =
        probeNext_ ? XRRGetScreenResources(display_, root_) : XRRGetScreenResourcesCurrent(display_, root_);
    if (res == nullptr) return fail(lost_ ? LostText() : "the X server gives no screen resources");
    probeNext_ = false;

    Snapshot s;
    s.primary = XRRGetOutputPrimary(display_, root_);
    s.screenWidth = DisplayWidth(display_, DefaultScreen(display_));
    s.screenHeight = DisplayHeight(display_, DefaultScreen(display_));
    std::map<RRCrtc, int32_t> crtcIndex;
    for (int i = 0; i < res->ncrtc; ++i) {
      CrtcFacts c;
      c.id = res->crtcs[i];
      if (XRRCrtcInfo* info = XRRGetCrtcInfo(display_, res, c.id)) {
        c.config.mode = info->mode;
        c.config.x = info->x;
        c.config.y = info->y;
        c.config.rotation = info->rotation;
        c.config.outputs.assign(info->outputs, info->outputs + info->noutput);
        c.rotations = info->rotations;
        XRRFreeCrtcInfo(info);
      }
      crtcIndex[c.id] = static_cast<int32_t>(s.crtcs.size());
      s.crtcs.push_back(std::move(c));
    }
    std::map<RRMode, const XRRModeInfo*> modeInfo;
    for (int i = 0; i < res->nmode; ++i) modeInfo[res->modes[i].id] = &res->modes[i];

    std::vector<DrmConnector> connectors;
    std::string drmWhy;
    // A machine without DRM connectors (a remote or virtual X server) matches
    // nothing; the outputs then carry their X names.
    if (ReadDrmConnectors(options_.drmFolder, &connectors, &drmWhy) != 1) connectors.clear();
    const Atom connectorIdAtom = XInternAtom(display_, "CONNECTOR_ID", True);
    const Atom edidAtom = XInternAtom(display_, RR_PROPERTY_RANDR_EDID, True);
    const std::optional<RECT> workArea = WorkArea();

    bool numbersAdded = false;
    for (int i = 0; i < res->noutput; ++i) {
      XRROutputInfo* info = XRRGetOutputInfo(display_, res, res->outputs[i]);
      if (info == nullptr) continue;
      OutputState o;
      OutputLink link;
      link.id = res->outputs[i];
      o.outputName.assign(info->name, static_cast<size_t>(info->nameLen));
      for (int k = 0; k < info->ncrtc; ++k) {
        const auto found = crtcIndex.find(info->crtcs[k]);
        if (found != crtcIndex.end()) link.possible.push_back(found->second);
      }
      for (int k = 0; k < info->nmode; ++k) {
        const auto found = modeInfo.find(info->modes[k]);
        if (found == modeInfo.end()) continue;
        o.modes.push_back(ModeOf(*found->second));
        link.modeIds.push_back(found->first);
      }
      o.preferredMode = info->npreferred > 0 && !o.modes.empty() ? 0 : -1;
      if (info->crtc != None && crtcIndex.count(info->crtc) != 0) {
        const CrtcFacts& c = s.crtcs[static_cast<size_t>(crtcIndex[info->crtc])];
        if (c.config.mode != None) {
          link.crtc = crtcIndex[info->crtc];
          o.crtc = link.crtc;
          o.attached = true;
          o.position = POINT{c.config.x, c.config.y};
          const auto turn = OrientationFromRandr(static_cast<uint16_t>(c.config.rotation));
          o.orientation = turn ? turn->devModeCode : DMDO_DEFAULT;
          auto at = std::find(link.modeIds.begin(), link.modeIds.end(), c.config.mode);
          if (at == link.modeIds.end() && modeInfo.count(c.config.mode) != 0) {
            o.modes.push_back(ModeOf(*modeInfo[c.config.mode]));
            link.modeIds.push_back(c.config.mode);
            at = link.modeIds.end() - 1;
          }
          o.currentMode = at == link.modeIds.end() ? -1 : static_cast<int32_t>(at - link.modeIds.begin());
          o.attached = o.currentMode >= 0;
        }
      }
      // An output a CRTC drives shows a picture, whatever its sense line says.
      o.connected = info->connection == RR_Connected || o.attached;
      XRRFreeOutputInfo(info);

      // The kernel's connector, by its id; the EDID property tells apart the
      // cards that use the same id.
      const auto propertyEdid = OutputProperty<uint8_t>(link.id, edidAtom, XA_INTEGER, 8, kMaxEdidBytes);
      const DrmConnector* match = nullptr;
      if (const auto id = OutputProperty<int64_t>(link.id, connectorIdAtom, XA_INTEGER, 32, 1); id && id->size() == 1) {
        std::vector<const DrmConnector*> same;
        for (const DrmConnector& c : connectors) {
          if (c.connectorId == (*id)[0]) same.push_back(&c);
        }
        if (same.size() == 1) match = same.front();
        for (size_t k = 0; match == nullptr && propertyEdid && k < same.size(); ++k) {
          if (same[k]->edid == *propertyEdid) match = same[k];
        }
      }
      if (match != nullptr) {
        o.connectorKey = ConnectorKey(match->name);
        o.adapterDeviceId = AdapterDeviceIdOf(*match);
        o.adapterString = match->card;
        o.internalPanel = IsInternalConnector(match->connector);
        o.outputTechnology = OutputTechnologyOf(match->connector);
        o.edid = match->edid;
      } else {
        o.connectorKey = ConnectorKey("x11-" + o.outputName);
        o.adapterDeviceId = VirtualAdapterDeviceId(o.outputName);
        o.adapterString = ServerVendor(display_);
        o.internalPanel = IsInternalConnector(o.outputName);
        o.outputTechnology = OutputTechnologyOf(o.outputName);
      }
      if (o.edid.empty() && propertyEdid) o.edid = *propertyEdid;
      if (!o.connected) o.edid.clear();

      bool added = false;
      o.gdiNumber = numbering_->NumberOf(o.connectorKey, &added);
      numbersAdded = numbersAdded || added;
      if (const auto saved = numbering_->SavedMode(o.connectorKey)) {
        for (size_t k = 0; k < o.modes.size(); ++k) {
          if (SameTiming(o.modes[k], *saved)) {
            o.savedMode = static_cast<int32_t>(k);
            break;
          }
        }
      }
      o.primary = o.attached && link.id == s.primary;
      if (o.attached && workArea) {
        const RECT m = o.MonitorRect();
        const RECT w{std::max(m.left, workArea->left), std::max(m.top, workArea->top),
                     std::min(m.right, workArea->right), std::min(m.bottom, workArea->bottom)};
        if (w.right > w.left && w.bottom > w.top)
          o.workMargins = RECT{w.left - m.left, w.top - m.top, m.right - w.right, m.bottom - w.bottom};
      }
      s.outputs.push_back(std::move(o));
      s.links.push_back(std::move(link));
    }
    XRRFreeScreenResources(res);
    if (lost_) return fail(LostText());
    // A map that could not be written is tried again on every read.
    numbersUnsaved_ = numbersUnsaved_ || numbersAdded;
    if (numbersUnsaved_) {
      if (numbering_->Save(error) != 1) return -2;
      numbersUnsaved_ = false;
    }

    // GDI order, then the primary rule and the desktop origin of the layer.
    std::vector<size_t> order(s.outputs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return s.outputs[a].gdiNumber < s.outputs[b].gdiNumber; });
    Snapshot sorted;
    for (size_t i : order) {
      sorted.outputs.push_back(std::move(s.outputs[i]));
      sorted.links.push_back(std::move(s.links[i]));
    }
    s.outputs = std::move(sorted.outputs);
    s.links = std::move(sorted.links);
    NormaliseDesktop(&s.outputs);
    *out = std::move(s);
    return 1;
  }

  struct Plan {
    std::vector<CrtcConfig> crtcs;  // parallel to the snapshot's CRTCs
    RROutput primary = None;
    int32_t width = 0;
    int32_t height = 0;
  };

  // The CRTC configurations, screen size and primary output of an
  // arrangement. -2 with *error when the X server cannot show it.
  int32_t PlanFor(const Snapshot& s, const std::vector<OutputState>& next, Plan* plan, std::string* error) {
    auto refuse = [&](const std::string& why) {
      if (error != nullptr) *error = why;
      return -2;
    };
    Plan p;
    p.crtcs.resize(s.crtcs.size());
    // X's root starts at (0, 0): the arrangement's top-left corner goes there.
    int32_t left = INT32_MAX;
    int32_t top = INT32_MAX;
    for (const OutputState& o : next) {
      if (!IsActive(o)) continue;
      const RECT r = o.MonitorRect();
      left = std::min(left, r.left);
      top = std::min(top, r.top);
    }
    if (left == INT32_MAX) return refuse("the desktop needs at least one attached output");
    std::vector<bool> claimed(s.crtcs.size(), false);
    std::vector<int32_t> chosen(next.size(), -1);
    // Outputs that apply left as they were (a kept clone included) keep their
    // CRTC; then outputs keep the CRTC they had; the rest take the first free
    // one they can use.
    for (size_t i = 0; i < next.size(); ++i) {
      if (IsActive(next[i]) && next[i].crtc >= 0 && static_cast<size_t>(next[i].crtc) < s.crtcs.size()) {
        chosen[i] = next[i].crtc;
        claimed[static_cast<size_t>(next[i].crtc)] = true;
      }
    }
    for (size_t i = 0; i < next.size(); ++i) {
      const int32_t had = s.links[i].crtc;
      if (chosen[i] >= 0 || !IsActive(next[i]) || had < 0 || claimed[static_cast<size_t>(had)]) continue;
      chosen[i] = had;
      claimed[static_cast<size_t>(had)] = true;
    }
    for (size_t i = 0; i < next.size(); ++i) {
      if (chosen[i] >= 0 || !IsActive(next[i])) continue;
      for (int32_t c : s.links[i].possible) {
        if (!claimed[static_cast<size_t>(c)]) {
          chosen[i] = c;
          claimed[static_cast<size_t>(c)] = true;
          break;
        }
      }
      if (chosen[i] < 0) return refuse(GdiName(next[i].gdiNumber) + ": no free CRTC can drive this output");
    }
    for (size_t i = 0; i < next.size(); ++i) {
      if (chosen[i] < 0) continue;
      const OutputState& o = next[i];
      const auto turn = OrientationFromDevMode(o.orientation);
      const Rotation rotation = turn ? turn->randrRotation : RR_Rotate_0;
      const CrtcFacts& facts = s.crtcs[static_cast<size_t>(chosen[i])];
      if ((facts.rotations & rotation) == 0)
        return refuse(GdiName(o.gdiNumber) + ": its CRTC cannot turn the picture by " +
                      std::to_string(turn ? turn->degrees : 0) + " degrees");
      CrtcConfig& c = p.crtcs[static_cast<size_t>(chosen[i])];
      const RRMode mode = s.links[i].modeIds[static_cast<size_t>(o.currentMode)];
      const RECT r = o.MonitorRect();
      if (!c.outputs.empty() && (c.mode != mode || c.x != r.left - left || c.y != r.top - top))
        return refuse(GdiName(o.gdiNumber) + ": the outputs of one CRTC must show one picture");
      c.mode = mode;
      c.x = r.left - left;
      c.y = r.top - top;
      c.rotation = rotation;
      c.outputs.push_back(s.links[i].id);
      p.width = std::max(p.width, r.right - left);
      p.height = std::max(p.height, r.bottom - top);
      if (o.primary) p.primary = s.links[i].id;
    }
    for (CrtcConfig& c : p.crtcs) std::sort(c.outputs.begin(), c.outputs.end());
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    if (XRRGetScreenSizeRange(display_, root_, &minWidth, &minHeight, &maxWidth, &maxHeight) != 0) {
      if (p.width > maxWidth || p.height > maxHeight)
        return refuse("the desktop of " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                      " exceeds the X screen's limit of " + std::to_string(maxWidth) + " x " +
                      std::to_string(maxHeight));
      p.width = std::max(p.width, minWidth);
      p.height = std::max(p.height, minHeight);
    }
    *plan = std::move(p);
    return 1;
  }

  // The plan of the arrangement as it is.
  static Plan CurrentPlan(const Snapshot& s) {
    Plan p;
    for (const CrtcFacts& c : s.crtcs) {
      CrtcConfig config = c.config;
      if (config.mode == None) config = CrtcConfig{};
      std::sort(config.outputs.begin(), config.outputs.end());
      p.crtcs.push_back(std::move(config));
    }
    p.primary = s.primary;
    p.width = s.screenWidth;
    p.height = s.screenHeight;
    return p;
  }

  // Carries `to` out over `from` under a server grab: the CRTCs that change go
  // off, the screen takes its size, the CRTCs take their configurations, the
  // primary output is set.
  int32_t Execute(const Snapshot& s, const Plan& from, const Plan& to, std::string* error) {
    auto fail = [&](const std::string& why) {
      if (error != nullptr) *error = why;
      return -2;
    };
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(display_, root_);
    if (res == nullptr) return fail(lost_ ? LostText() : "the X server gives no screen resources");
    TakeErrors(display_);
    std::string why;
    XGrabServer(display_);
    for (size_t i = 0; i < s.crtcs.size() && why.empty(); ++i) {
      const CrtcConfig& before = from.crtcs[i];
      if (before.mode == None || before == to.crtcs[i]) continue;
      if (XRRSetCrtcConfig(display_, res, s.crtcs[i].id, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0) !=
          RRSetConfigSuccess)
        why = "a CRTC cannot be turned off";
    }
    if (why.empty() && (to.width != from.width || to.height != from.height)) {
      // The physical size keeps the screen's density.
      Screen* screen = DefaultScreenOfDisplay(display_);
      const double mmPerPixelX = WidthOfScreen(screen) > 0 ? double(WidthMMOfScreen(screen)) / WidthOfScreen(screen) : 0.2646;
      const double mmPerPixelY =
          HeightOfScreen(screen) > 0 ? double(HeightMMOfScreen(screen)) / HeightOfScreen(screen) : 0.2646;
      XRRSetScreenSize(display_, root_, to.width, to.height, std::max(1, int(std::lround(to.width * mmPerPixelX))),
                       std::max(1, int(std::lround(to.height * mmPerPixelY))));
    }
    for (size_t i = 0; i < s.crtcs.size() && why.empty(); ++i) {
      const CrtcConfig& after = to.crtcs[i];
      if (after.mode == None || after == from.crtcs[i]) continue;
      std::vector<RROutput> outputs = after.outputs;
      if (XRRSetCrtcConfig(display_, res, s.crtcs[i].id, CurrentTime, after.x, after.y, after.mode, after.rotation,
                           outputs.data(), static_cast<int>(outputs.size())) != RRSetConfigSuccess)
        why = "the X server refused a CRTC configuration";
    }
    if (why.empty() && to.primary != from.primary) XRRSetOutputPrimary(display_, root_, to.primary);
    XUngrabServer(display_);
    XSync(display_, False);
    XRRFreeScreenResources(res);
    const ErrorRecord errors = TakeErrors(display_);
    if (lost_) return fail(LostText());
    if (why.empty() && errors.count > 0) why = "the X server reported " + ErrorText(display_, errors);
    if (!why.empty()) return fail(why);
    return 1;
  }

  int32_t ApplyBatch(const ChangeBatch& batch, bool testOnly, std::string* error) {
    auto refuse = [&](const std::string& why) {
      if (error != nullptr) *error = why;
      return -2;
    };
    Snapshot s;
    if (Take(&s, error) != 1) return -2;
    if (xwayland_)
      return refuse("the X server is XWayland: the Wayland compositor arranges its outputs, so they are read-only here");
    std::vector<OutputState> next;
    if (ApplyChanges(s.outputs, batch, ApplyRules{}, &next, error) != 1) return -2;
    Plan to;
    if (PlanFor(s, next, &to, error) != 1) return -2;
    if (testOnly) return 1;

    // The saved modes are stored first: a map that cannot be written stops
    // the batch before anything changed.
    const DisplayNumbering before = *numbering_;
    bool savedChanged = false;
    for (size_t i = 0; i < next.size(); ++i) {
      if (next[i].savedMode == s.outputs[i].savedMode || next[i].savedMode < 0) continue;
      numbering_->SetSavedMode(next[i].connectorKey, next[i].modes[static_cast<size_t>(next[i].savedMode)]);
      savedChanged = true;
    }
    if (savedChanged && numbering_->Save(error) != 1) {
      *numbering_ = before;
      return -2;
    }
    const Plan from = CurrentPlan(s);
    std::string why;
    if (Execute(s, from, to, &why) == 1) return 1;
    // Back to the arrangement that was.
    std::string undo;
    const bool restored = !lost_ && Execute(s, to, from, &undo) == 1;
    if (savedChanged) {
      *numbering_ = before;
      numbering_->Save(nullptr);
    }
    return refuse("applying the layout failed: " + why +
                  (restored ? "; the previous layout was restored" : "; the previous layout could not be restored"));
  }

  Display* display_;
  XrandrOptions options_;
  std::unique_ptr<DisplayNumbering> numbering_;
  std::unique_ptr<kernel::PollableEvent> pending_;
  std::unique_ptr<DrmHotplugMonitor> hotplug_;
  int epollFd_ = -1;
  std::string name_;
  Window root_ = None;
  bool xwayland_ = false;
  bool probeNext_ = true;
  bool numbersUnsaved_ = false;
  std::atomic<bool> lost_{false};
};

}  // namespace

std::unique_ptr<DisplayBackend> OpenXrandrBackend(const XrandrOptions& options, std::string* error) {
  auto refuse = [&](const std::string& why) -> std::unique_ptr<DisplayBackend> {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  if (options.numberingFile.empty()) return refuse("the XRandR display backend needs the file of its display numbering");
  auto numbering = DisplayNumbering::Load(options.numberingFile, error);
  if (numbering == nullptr) return nullptr;

  const char* name = options.display.empty() ? nullptr : options.display.c_str();
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    const char* shown = name != nullptr ? name : std::getenv("DISPLAY");
    if (shown == nullptr || *shown == '\0')
      return refuse("the XRandR display backend has no X display to open (DISPLAY is not set)");
    return refuse(std::string("the XRandR display backend cannot open the X display '") + shown + "'");
  }
  // Closes the connection on every refusal below.
  struct Closer {
    Display* display;
    ~Closer() {
      if (display != nullptr) XCloseDisplay(display);
    }
  } closer{display};
  WatchErrors(display);

  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      major < 1 || (major == 1 && minor < 3)) {
    UnwatchErrors(display);
    return refuse(std::string("the X display '") + DisplayString(display) + "' has no RandR 1.3 for the XRandR display backend");
  }
  const Window root = DefaultRootWindow(display);
  XRRSelectInput(display, root,
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                     RROutputPropertyNotifyMask);
  // _NET_WORKAREA lives on the root window.
  XSelectInput(display, root, PropertyChangeMask);
  XSync(display, False);

  int code = 0;
  auto pending = kernel::PollableEvent::Create(false, false, &code);
  if (pending == nullptr) {
    UnwatchErrors(display);
    return refuse("the display change notice cannot be made (errno " + std::to_string(code) + ")");
  }
  std::unique_ptr<DrmHotplugMonitor> hotplug;
  if (options.hotplugEvents) {
    // Without udev (a container, a remote session) the X server's own events
    // still report what it sees.
    hotplug = DrmHotplugMonitor::Open(nullptr);
  }
  const int epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  if (epollFd < 0) {
    UnwatchErrors(display);
    return refuse(std::string("the display change descriptor cannot be made: ") + std::strerror(errno));
  }
  auto watch = [&](int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
  };
  if (!watch(ConnectionNumber(display)) || !watch(pending->Fd()) || (hotplug != nullptr && !watch(hotplug->Fd()))) {
    ::close(epollFd);
    UnwatchErrors(display);
    return refuse(std::string("the display change descriptor cannot watch its sources: ") + std::strerror(errno));
  }
  closer.display = nullptr;
  return std::make_unique<XrandrBackend>(display, options, std::move(numbering), std::move(pending),
                                         std::move(hotplug), epollFd);
}

}  // namespace platform::display
