// The XRandR backend under Xorg with the dummy driver: enumeration, added
// modes, apply (side by side, primary, detach, test-only and refused
// batches), EDIDs and connector matching, the work area, change events and a
// server that goes away. A second connection of the test's own plays the
// other clients (and the monitors being plugged in).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/display/Desktop.h"
#include "platform/display/DisplayLayer.h"
#include "platform/display/DisplayNames.h"
#include "platform/display/DisplayNumbering.h"
#include "platform/display/Edid.h"
#include "platform/display/xorg/tests/XorgServer.h"
#include "platform/testsupport/ProcessFacts.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using namespace platform::display;
using platform::POINT;
using platform::RECT;
using platform::display::testing::XorgRequired;
using platform::display::testing::XorgServer;
using platform::kernel::kWaitObject0;

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

// The test's own client of the server.
class RawX {
 public:
  explicit RawX(const std::string& name) : d_(XOpenDisplay(name.c_str())) {
    if (d_ == nullptr) return;
    root_ = DefaultRootWindow(d_);
  }
  ~RawX() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  bool Ok() const { return d_ != nullptr; }

  RROutput Output(const std::string& name) {
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
    RROutput found = None;
    for (int i = 0; i < res->noutput && found == None; ++i) {
      XRROutputInfo* info = XRRGetOutputInfo(d_, res, res->outputs[i]);
      if (name == std::string(info->name, static_cast<size_t>(info->nameLen))) found = res->outputs[i];
      XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
    return found;
  }

  RRMode CreateMode(const char* name, int width, int height, unsigned long clockHz, int hSyncStart, int hSyncEnd,
                    int hTotal, int vSyncStart, int vSyncEnd, int vTotal, unsigned long flags = 0) {
    XRRModeInfo m;
    std::memset(&m, 0, sizeof m);
    std::string text = name;
    m.name = text.data();
    m.nameLength = static_cast<unsigned int>(text.size());
    m.width = static_cast<unsigned int>(width);
    m.height = static_cast<unsigned int>(height);
    m.dotClock = clockHz;
    m.hSyncStart = static_cast<unsigned int>(hSyncStart);
    m.hSyncEnd = static_cast<unsigned int>(hSyncEnd);
    m.hTotal = static_cast<unsigned int>(hTotal);
    m.vSyncStart = static_cast<unsigned int>(vSyncStart);
    m.vSyncEnd = static_cast<unsigned int>(vSyncEnd);
    m.vTotal = static_cast<unsigned int>(vTotal);
    m.modeFlags = RR_HSyncPositive | RR_VSyncPositive | flags;
    const RRMode id = XRRCreateMode(d_, root_, &m);
    XSync(d_, False);
    return id;
  }

  void AddMode(const std::string& output, RRMode mode) {
    XRRAddOutputMode(d_, Output(output), mode);
    XSync(d_, False);
  }

  // A monitor is plugged in: the dummy driver reports an output as connected
  // once a CRTC has driven it.
  void Plug(const std::string& output, RRMode mode, int width, int height) {
    AddMode(output, mode);
    const RROutput id = Output(output);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
    XRROutputInfo* info = XRRGetOutputInfo(d_, res, id);
    const RRCrtc crtc = info->crtcs[0];
    XRRFreeOutputInfo(info);
    const int oldWidth = DisplayWidth(d_, DefaultScreen(d_));
    const int oldHeight = DisplayHeight(d_, DefaultScreen(d_));
    const int oldWidthMm = DisplayWidthMM(d_, DefaultScreen(d_));
    const int oldHeightMm = DisplayHeightMM(d_, DefaultScreen(d_));
    XGrabServer(d_);
    XRRSetScreenSize(d_, root_, std::max(oldWidth, 8000), std::max(oldHeight, height), oldWidthMm, oldHeightMm);
    RROutput outputs[1] = {id};
    XRRSetCrtcConfig(d_, res, crtc, CurrentTime, 8000 - width, 0, mode, RR_Rotate_0, outputs, 1);
    XRRSetCrtcConfig(d_, res, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(d_, root_, oldWidth, oldHeight, oldWidthMm, oldHeightMm);
    XUngrabServer(d_);
    XSync(d_, False);
    XRRFreeScreenResources(res);
    // A client that probes the outputs, as xrandr does, makes the server
    // notice the monitor.
    XRRFreeScreenResources(XRRGetScreenResources(d_, root_));
    XSync(d_, False);
  }

  void SetOutputProperty(const std::string& output, const char* name, Atom type, int format,
                         const unsigned char* data, int count) {
    XRRChangeOutputProperty(d_, Output(output), XInternAtom(d_, name, False), type, format, PropModeReplace, data,
                            count);
    XSync(d_, False);
  }

  void SetWorkArea(const std::vector<long>& areas, long currentDesktop) {
    XChangeProperty(d_, root_, XInternAtom(d_, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&currentDesktop), 1);
    XChangeProperty(d_, root_, XInternAtom(d_, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(areas.data()), static_cast<int>(areas.size()));
    XSync(d_, False);
  }

  struct Crtc {
    bool on = false;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned long dotClock = 0;
  };
  Crtc CrtcOf(const std::string& output) {
    Crtc c;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
    XRROutputInfo* info = XRRGetOutputInfo(d_, res, Output(output));
    if (info->crtc != None) {
      XRRCrtcInfo* crtc = XRRGetCrtcInfo(d_, res, info->crtc);
      c.on = crtc->mode != None;
      c.x = crtc->x;
      c.y = crtc->y;
      c.width = crtc->width;
      c.height = crtc->height;
      for (int i = 0; i < res->nmode; ++i) {
        if (res->modes[i].id == crtc->mode) c.dotClock = res->modes[i].dotClock;
      }
      XRRFreeCrtcInfo(crtc);
    }
    XRRFreeOutputInfo(info);
    XRRFreeScreenResources(res);
    return c;
  }

  std::string Primary() {
    const RROutput primary = XRRGetOutputPrimary(d_, root_);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
    std::string name;
    if (primary != None) {
      XRROutputInfo* info = XRRGetOutputInfo(d_, res, primary);
      name.assign(info->name, static_cast<size_t>(info->nameLen));
      XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
    return name;
  }

  std::pair<int, int> ScreenSize() {
    // Xlib's cached size follows only the events it reads; ask the server.
    XWindowAttributes attributes;
    XGetWindowAttributes(d_, root_, &attributes);
    return {attributes.width, attributes.height};
  }

 private:
  Display* d_ = nullptr;
  Window root_ = None;
};

class XorgLayer : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::string why;
    server_ = XorgServer::Start(Root() / "xorg", &why);
    if (server_ == nullptr) {
      if (XorgRequired()) {
        FAIL() << "QV_REQUIRE_XORG=1 and Xorg cannot start: " << why;
      }
      GTEST_SKIP() << "Xorg cannot start: " << why;
    }
    raw_ = std::make_unique<RawX>(server_->DisplayName());
    ASSERT_TRUE(raw_->Ok()) << "cannot connect to " << server_->DisplayName();
    std::filesystem::create_directories(Drm());
  }
  void TearDown() override {
    layer_.reset();
    raw_.reset();
    if (server_ != nullptr) {
      EXPECT_TRUE(server_->Stop()) << "Xorg needed SIGKILL";
    }
    server_.reset();
    TempFolderTest::TearDown();
  }

  std::filesystem::path Drm() const { return Root() / "drm"; }
  std::filesystem::path Data() const { return Root() / "data"; }

  DisplayLayer* Open() {
    layer_.reset();
    DisplayPlatform record;
    record.kind = DisplayBackendKind::kXrandr;
    record.x11Display = server_->DisplayName();
    record.drmFolder = Drm();
    record.dataFolder = Data();
    std::string error;
    layer_ = DisplayLayer::Open(record, &error);
    EXPECT_NE(layer_, nullptr) << error;
    return layer_.get();
  }

  // Waits (bounded) for the backend's descriptor and refreshes until the layer
  // sees a change.
  bool AwaitChange() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{layer_->BackendChangeFd(), POLLIN, 0};
      if (::poll(&p, 1, 100) < 0) return false;
      std::string error;
      const int32_t result = layer_->Refresh(&error);
      EXPECT_NE(result, -2) << error;
      if (result == 1) return true;
    }
    return false;
  }

  static ModeRequest Mode(int32_t width, int32_t height, uint32_t frequency) {
    ModeRequest m;
    m.width = width;
    m.height = height;
    m.bitsPerPixel = 32;
    m.frequency = frequency;
    return m;
  }

  int32_t Apply(const ChangeBatch& batch, bool testOnly = false) {
    std::string error;
    const int32_t result = layer_->Apply(batch, testOnly, &error);
    lastError_ = error;
    return result;
  }

  // 1280 x 720 at 60 Hz (CEA 4).
  RRMode Hd() { return raw_->CreateMode("hd-60", 1280, 720, 74'250'000, 1390, 1430, 1650, 725, 730, 750); }

  std::unique_ptr<XorgServer> server_;
  std::unique_ptr<RawX> raw_;
  std::unique_ptr<DisplayLayer> layer_;
  std::string lastError_;
};

OutputChange Change(const std::string& gdiName, std::optional<POINT> position = std::nullopt,
                    std::optional<ModeRequest> mode = std::nullopt) {
  OutputChange c;
  c.gdiName = gdiName;
  c.position = position;
  c.mode = mode;
  return c;
}

const char* const kDisplay1 = "\\\\.\\DISPLAY1";
const char* const kDisplay2 = "\\\\.\\DISPLAY2";

TEST_F(XorgLayer, EnumeratesTheDummyOutputsWithStickyNumbers) {
  DisplayLayer* layer = Open();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->BackendName(), "XRandR " + server_->DisplayName());
  const auto adapters = layer->Adapters();
  ASSERT_EQ(adapters.size(), 16u);
  for (size_t i = 0; i < adapters.size(); ++i) {
    EXPECT_EQ(adapters[i].gdiName, GdiName(static_cast<int32_t>(i) + 1));
    EXPECT_EQ(adapters[i].deviceId, "VIRTUAL\\DUMMY" + std::to_string(i));
  }
  EXPECT_TRUE(adapters[0].attached && adapters[0].primary);
  ASSERT_EQ(adapters[0].monitors.size(), 1u);
  EXPECT_EQ(adapters[0].monitors[0].deviceId, "MONITOR\\Default_Monitor\\x11-DUMMY0");
  EXPECT_TRUE(adapters[1].monitors.empty()) << "DUMMY1 has no monitor yet";

  const auto monitors = layer->Monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_TRUE(SameRect(monitors[0].monitor, RECT{0, 0, 2048, 1536})) << Show(monitors[0].monitor);
  EXPECT_TRUE(SameRect(monitors[0].work, monitors[0].monitor)) << "no window manager, no work area";
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_EQ(monitors[0].mode.Frequency(), 60u);

  EXPECT_NEAR(monitors[0].mode.refreshHz, 266.95e6 / (2800.0 * 1589.0), 1e-6) << "the server's 2048 x 1536 mode";
  ModeList modes;
  ASSERT_EQ(layer->Modes(kDisplay1, &modes), 1);
  EXPECT_EQ(modes.modes.size(), 52u);
  EXPECT_EQ(modes.preferred, -1) << "the dummy driver prefers no mode";

  DisplayConfiguration config;
  ASSERT_EQ(layer->QueryConfiguration(&config), 1);
  EXPECT_EQ(config.paths.size(), 1u);
  EXPECT_EQ(config.topology, DisplayTopology::kInternal) << "one output active, nothing else connected";

  // The map of the data folder keeps the numbers for the next run.
  auto map = DisplayNumbering::Load(Data() / kDisplayNumberingFile, nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Find("x11-DUMMY0"), 1);
  EXPECT_EQ(map->Find("x11-DUMMY15"), 16);
  layer = Open();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->Outputs()[3].connectorKey, "x11-DUMMY3");
}

TEST_F(XorgLayer, AddedModesIncludingA5994HzModelineAreAppliedAndSaved) {
  DisplayLayer* layer = Open();
  ASSERT_NE(layer, nullptr);
  struct Added {
    RRMode id;
    int32_t width;
    uint64_t clock;
    bool interlaced;
    uint32_t frequency;
  };
  const Added added[] = {
      {Hd(), 1280, 74'250'000, false, 60},
      // 1920 x 1080 at 60/1.001 Hz: 148.352 MHz over 2200 x 1125.
      {raw_->CreateMode("fhd-59.94", 1920, 1080, 148'352'000, 2008, 2052, 2200, 1084, 1089, 1125), 1920,
       148'352'000, false, 59},
      // 1080i: 30 frames, 60 fields.
      {raw_->CreateMode("fhd-i", 1920, 1080, 74'250'000, 2008, 2052, 2200, 1084, 1089, 1125, RR_Interlace), 1920,
       74'250'000, true, 60},
      // Double scan halves 119.88 Hz of lines to 59.94 frames.
      {raw_->CreateMode("vga-ds", 640, 480, 50'350'000, 656, 752, 800, 490, 492, 525, RR_DoubleScan), 640,
       50'350'000, false, 59},
  };
  for (const Added& a : added) raw_->AddMode("DUMMY0", a.id);
  ASSERT_TRUE(AwaitChange()) << "the added modes reach the layer through its descriptor";

  ModeList modes;
  ASSERT_EQ(layer->Modes(kDisplay1, &modes), 1);
  for (const Added& a : added) {
    const auto found = std::find_if(modes.modes.begin(), modes.modes.end(), [&](const DisplayMode& m) {
      return m.width == a.width && m.dotClockHz == a.clock && m.interlaced == a.interlaced;
    });
    ASSERT_NE(found, modes.modes.end()) << a.width << " at " << a.clock;
    EXPECT_EQ(found->Frequency(), a.frequency) << a.width << " at " << a.clock << ": " << found->refreshHz;
  }

  ChangeBatch batch;
  batch.changes.push_back(Change(kDisplay1, std::nullopt, Mode(1920, 1080, 59)));
  ASSERT_EQ(Apply(batch), 1) << lastError_;
  EXPECT_EQ(layer->ChangeEvent().Wait(0), kWaitObject0);
  const RawX::Crtc crtc = raw_->CrtcOf("DUMMY0");
  EXPECT_TRUE(crtc.on);
  EXPECT_EQ(crtc.width, 1920u);
  EXPECT_EQ(crtc.dotClock, 148'352'000u) << "the 59.94 Hz mode, not a 60 Hz one of the same size";
  EXPECT_EQ(raw_->ScreenSize(), std::make_pair(1920, 1080));
  platform::DEVMODEW dm{};
  ASSERT_EQ(layer->CurrentSettings(kDisplay1, &dm), 1);
  EXPECT_EQ(dm.dmDisplayFrequency, 59u);

  // The saved mode lives with the numbers: a new layer (a new run) has it.
  layer = Open();
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->SavedSettings(kDisplay1, &dm), 1);
  EXPECT_EQ(dm.dmPelsWidth, 1920u);
  EXPECT_EQ(dm.dmDisplayFrequency, 59u);
  ASSERT_EQ(layer->Modes(kDisplay1, &modes), 1);
  EXPECT_EQ(modes.saved, modes.current);
}

TEST_F(XorgLayer, TwoOutputsSideBySideThenPrimaryThenDetach) {
  const RRMode hd = Hd();
  raw_->AddMode("DUMMY0", hd);
  DisplayLayer* layer = Open();
  ASSERT_NE(layer, nullptr);
  raw_->Plug("DUMMY1", hd, 1280, 720);
  ASSERT_TRUE(AwaitChange()) << "the plugged output";
  ASSERT_EQ(layer->Adapters()[1].monitors.size(), 1u);

  // Side by side.
  ChangeBatch side;
  side.changes.push_back(Change(kDisplay1, std::nullopt, Mode(1280, 720, 60)));
  OutputChange attach = Change(kDisplay2, POINT{1280, 0}, Mode(1280, 720, 60));
  attach.attach = AttachChange::kAttach;
  side.changes.push_back(attach);
  ASSERT_EQ(Apply(side), 1) << lastError_;
  EXPECT_EQ(layer->ChangeEvent().Wait(0), kWaitObject0);
  auto monitors = layer->Monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_TRUE(SameRect(monitors[0].monitor, RECT{0, 0, 1280, 720})) << Show(monitors[0].monitor);
  EXPECT_TRUE(SameRect(monitors[1].monitor, RECT{1280, 0, 2560, 720})) << Show(monitors[1].monitor);
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_EQ(layer->MonitorFromRect(RECT{1300, 10, 1400, 100}, MONITOR_DEFAULTTONULL), monitors[1].id);
  EXPECT_EQ(raw_->ScreenSize(), std::make_pair(2560, 720));
  RawX::Crtc right = raw_->CrtcOf("DUMMY1");
  EXPECT_TRUE(right.on);
  EXPECT_EQ(right.x, 1280);
  DisplayConfiguration config;
  ASSERT_EQ(layer->QueryConfiguration(&config), 1);
  EXPECT_EQ(config.topology, DisplayTopology::kExtend);
  EXPECT_EQ(config.paths.size(), 2u);
  // Our own changes come back as events; they show nothing new.
  std::string error;
  layer->Refresh(&error);
  EXPECT_EQ(layer->Refresh(&error), 0) << error;

  // The primary moves; the desktop is reported around it, the root keeps
  // its origin.
  OutputChange primary = Change(kDisplay2);
  primary.setPrimary = true;
  ASSERT_EQ(Apply(ChangeBatch{{primary}}), 1) << lastError_;
  EXPECT_EQ(raw_->Primary(), "DUMMY1");
  monitors = layer->Monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_FALSE(monitors[0].primary);
  EXPECT_TRUE(monitors[1].primary);
  EXPECT_TRUE(SameRect(monitors[1].monitor, RECT{0, 0, 1280, 720})) << Show(monitors[1].monitor);
  EXPECT_TRUE(SameRect(monitors[0].monitor, RECT{-1280, 0, 0, 720})) << Show(monitors[0].monitor);
  EXPECT_EQ(raw_->CrtcOf("DUMMY0").x, 0);

  // Detach the left one: the root shrinks and starts at the remaining one.
  OutputChange detach = Change(kDisplay1);
  detach.attach = AttachChange::kDetach;
  ASSERT_EQ(Apply(ChangeBatch{{detach}}), 1) << lastError_;
  EXPECT_FALSE(raw_->CrtcOf("DUMMY0").on);
  right = raw_->CrtcOf("DUMMY1");
  EXPECT_EQ(right.x, 0);
  EXPECT_EQ(raw_->ScreenSize(), std::make_pair(1280, 720));
  monitors = layer->Monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].gdiName, kDisplay2);
  EXPECT_TRUE(monitors[0].primary);
  const auto adapters = layer->Adapters();
  EXPECT_FALSE(adapters[0].attached);
  ASSERT_EQ(adapters[0].monitors.size(), 1u) << "the detached output keeps its monitor";
}

TEST_F(XorgLayer, TestOnlyAndRefusedBatchesChangeNothing) {
  const RRMode hd = Hd();
  raw_->AddMode("DUMMY0", hd);
  raw_->Plug("DUMMY1", hd, 1280, 720);
  DisplayLayer* layer = Open();
  ASSERT_NE(layer, nullptr);
  const auto outputsBefore = layer->Outputs();
  const auto screenBefore = raw_->ScreenSize();
  const RawX::Crtc crtcBefore = raw_->CrtcOf("DUMMY0");

  OutputChange attach = Change(kDisplay2, POINT{2048, 0}, Mode(1280, 720, 60));
  attach.attach = AttachChange::kAttach;
  OutputChange turn = Change(kDisplay1);
  turn.orientation = platform::DMDO_90;
  OutputChange unplugged = Change("\\\\.\\DISPLAY6");
  unplugged.attach = AttachChange::kAttach;
  OutputChange faraway = Change(kDisplay2, POINT{32000, 0}, Mode(1280, 720, 60));
  faraway.attach = AttachChange::kAttach;
  struct Case {
    const char* what;
    ChangeBatch batch;
    bool testOnly;
    int32_t result;
    const char* message;
  };
  const Case cases[] = {
      {"a sound test-only batch", ChangeBatch{{attach}}, true, 1, ""},
      {"an unknown mode", ChangeBatch{{Change(kDisplay1, std::nullopt, Mode(1000, 1000, 60))}}, false, -2,
       "no mode 1000 x 1000"},
      {"a turn the dummy CRTCs cannot show", ChangeBatch{{turn}}, false, -2, "cannot turn the picture by 90"},
      {"an output without a monitor", ChangeBatch{{unplugged}}, false, -2, "no monitor is connected"},
      {"a desktop beyond the screen's limit", ChangeBatch{{faraway}}, false, -2, "exceeds the X screen's limit"},
      {"the same refusal test-only", ChangeBatch{{faraway}}, true, -2, "exceeds the X screen's limit"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Apply(c.batch, c.testOnly), c.result) << c.what << ": " << lastError_;
    EXPECT_NE(lastError_.find(c.message), std::string::npos) << c.what << ": " << lastError_;
    EXPECT_EQ(raw_->ScreenSize(), screenBefore) << c.what;
    const RawX::Crtc crtc = raw_->CrtcOf("DUMMY0");
    EXPECT_EQ(crtc.width, crtcBefore.width) << c.what;
    EXPECT_FALSE(raw_->CrtcOf("DUMMY1").on) << c.what;
    EXPECT_TRUE(layer->Outputs() == outputsBefore) << c.what;
    EXPECT_NE(layer->ChangeEvent().Wait(0), kWaitObject0) << c.what;
  }
}

// The builder's EDID, set as the output property EDID, against edid-decode.
TEST_F(XorgLayer, ABuilderEdidAsOutputPropertyAgreesWithEdidDecode) {
  EdidFields fields;
  fields.name = "Proj West";
  fields.makerCode = "NVX";
  fields.productCode = 0x1234;
  fields.widthCm = 53;
  fields.heightCm = 30;
  fields.timings.push_back(*ReducedBlankingTiming(1920, 1080, 60));
  fields.rangeLimits = EdidRangeLimits{48, 75, 30, 90, 170};
  fields.serialText = "SN-1";
  fields.extensions.push_back(EmptyCtaExtension());
  std::vector<uint8_t> edid;
  std::string error;
  ASSERT_TRUE(BuildEdid(fields, &edid, &error)) << error;

  DisplayLayer* layer = Open();
  ASSERT_NE(layer, nullptr);
  raw_->SetOutputProperty("DUMMY0", "EDID", XA_INTEGER, 8, edid.data(), static_cast<int>(edid.size()));
  ASSERT_TRUE(AwaitChange()) << "property changes reach the layer";
  const auto sources = layer->EdidSources();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].monitorKey, "NVX1234");
  EXPECT_EQ(sources[0].instanceName, "x11-DUMMY0");
  EXPECT_EQ(sources[0].edid, edid) << "the whole EDID, its extension included";
  const auto adapters = layer->Adapters();
  EXPECT_EQ(adapters[0].monitors[0].deviceId, "MONITOR\\NVX1234\\x11-DUMMY0");
  EXPECT_EQ(adapters[0].monitors[0].deviceString, "Proj West");

  // The oracle reads what the layer hands out.
  const auto file = Root() / "edid.bin";
  platform::testsupport::WriteBytes(file, std::string(sources[0].edid.begin(), sources[0].edid.end()));
  const auto run = platform::testsupport::RunProgram({"/usr/bin/edid-decode", file.string()});
  if (!run.ended || run.exitCode != 0) {
    if (XorgRequired()) {
      FAIL() << "edid-decode: " << run.output;
    }
    GTEST_SKIP() << "edid-decode cannot run: " << run.output;
  }
  const std::string& text = run.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("Manufacturer: (\\w+)"))) << text;
  EXPECT_EQ(m[1].str(), fields.makerCode);
  ASSERT_TRUE(std::regex_search(text, m, std::regex("Model: (\\d+)"))) << text;
  EXPECT_EQ(std::stoi(m[1].str()), fields.productCode);
  ASSERT_TRUE(std::regex_search(text, m, std::regex("Display Product Name: '([^']*)'"))) << text;
  EXPECT_EQ(m[1].str(), fields.name);
  ASSERT_TRUE(std::regex_search(text, m, std::regex("Maximum image size: (\\d+) cm x (\\d+) cm"))) << text;
  EXPECT_EQ(std::stoi(m[1].str()), fields.widthCm);
  EXPECT_EQ(std::stoi(m[2].str()), fields.heightCm);
  ASSERT_TRUE(std::regex_search(text, m, std::regex("DTD 1: +(\\d+)x(\\d+) +([0-9.]+) Hz"))) << text;
  EXPECT_EQ(std::stoi(m[1].str()), 1920);
  EXPECT_EQ(std::stoi(m[2].str()), 1080);
  EXPECT_NEAR(std::stod(m[3].str()), TimingRefresh(fields.timings[0]), 1e-5);
  ASSERT_TRUE(std::regex_search(
      text, m, std::regex("(\\d+)-(\\d+) Hz V, (\\d+)-(\\d+) kHz H, max dotclock (\\d+) MHz")))
      << text;
  EXPECT_EQ(std::stoi(m[1].str()), fields.rangeLimits->minVerticalHz);
  EXPECT_EQ(std::stoi(m[2].str()), fields.rangeLimits->maxVerticalHz);
  EXPECT_EQ(std::stoi(m[3].str()), fields.rangeLimits->minHorizontalKHz);
  EXPECT_EQ(std::stoi(m[4].str()), fields.rangeLimits->maxHorizontalKHz);
  EXPECT_EQ(std::stoi(m[5].str()), fields.rangeLimits->maxPixelClockMHz);
  ASSERT_TRUE(std::regex_search(text, m, std::regex("Display Product Serial Number: '([^']*)'"))) << text;
  EXPECT_EQ(m[1].str(), fields.serialText);
  EXPECT_NE(text.find("Block 1, CTA-861 Extension Block"), std::string::npos) << text;
}

// CONNECTOR_ID names the kernel's connector; the EDID property tells apart
// two cards that use the same id.
TEST_F(XorgLayer, OutputsAreMatchedToTheKernelsConnectors) {
  auto build = [](const char* name, uint16_t product) {
    EdidFields fields;
    fields.name = name;
    fields.productCode = product;
    fields.timings.push_back(*ReducedBlankingTiming(1920, 1080, 60));
    fields.extensions.push_back(EmptyCtaExtension());
    std::vector<uint8_t> edid;
    EXPECT_TRUE(BuildEdid(fields, &edid, nullptr));
    return edid;
  };
  const auto first = build("First", 1);
  const auto second = build("Second", 2);
  auto connector = [&](const std::string& name, const std::vector<uint8_t>& edid) {
    platform::testsupport::WriteBytes(Drm() / name / "status", "connected\n");
    platform::testsupport::WriteBytes(Drm() / name / "enabled", "enabled\n");
    platform::testsupport::WriteBytes(Drm() / name / "connector_id", "77\n");
    platform::testsupport::WriteBytes(Drm() / name / "edid", std::string(edid.begin(), edid.end()));
  };
  connector("card0-HDMI-A-1", first);
  platform::testsupport::WriteBytes(Drm() / "card0/device/vendor", "0x1002\n");
  platform::testsupport::WriteBytes(Drm() / "card0/device/device", "0x73bf\n");

  const long id = 77;
  raw_->SetOutputProperty("DUMMY0", "CONNECTOR_ID", XA_INTEGER, 32, reinterpret_cast<const unsigned char*>(&id), 1);
  DisplayLayer* layer = Open();
  ASSERT_NE(layer, nullptr);
  auto dummy0 = [&] {
    for (const OutputState& o : layer->Outputs()) {
      if (o.outputName == "DUMMY0") return o;
    }
    return OutputState{};
  };
  OutputState o = dummy0();
  EXPECT_EQ(o.connectorKey, "card0-HDMI-A-1");
  EXPECT_EQ(o.gdiNumber, 1);
  EXPECT_EQ(o.edid, first) << "the kernel's whole EDID";
  EXPECT_EQ(o.adapterDeviceId, "PCI\\VEN_1002&DEV_73BF");
  EXPECT_EQ(o.outputTechnology, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI);

  // A second card uses id 77 too; the output's EDID property says which one
  // it is.
  connector("card1-DP-1", second);
  raw_->SetOutputProperty("DUMMY0", "EDID", XA_INTEGER, 8, second.data(), static_cast<int>(second.size()));
  ASSERT_TRUE(AwaitChange());
  o = dummy0();
  EXPECT_EQ(o.connectorKey, "card1-DP-1") << "a new connector";
  EXPECT_EQ(o.edid, second);
  EXPECT_EQ(o.adapterDeviceId, "VIRTUAL\\DP-1");
  EXPECT_EQ(o.gdiNumber, 17) << "the lowest free number: 1 is card0-HDMI-A-1's, 2-16 the other outputs'";
}

TEST_F(XorgLayer, TheWorkAreaComesFromNetWorkarea) {
  DisplayLayer* layer = Open();
  ASSERT_NE(layer, nullptr);
  // Two desktops; the second is current: a panel of 40 at the top.
  raw_->SetWorkArea({0, 0, 2048, 1500, 0, 40, 2048, 1496}, 1);
  ASSERT_TRUE(AwaitChange()) << "root property changes reach the layer";
  auto monitors = layer->Monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_TRUE(SameRect(monitors[0].work, RECT{0, 40, 2048, 1536})) << Show(monitors[0].work);
  EXPECT_TRUE(SameRect(monitors[0].monitor, RECT{0, 0, 2048, 1536}));
  // A work area that misses the monitor leaves it whole.
  raw_->SetWorkArea({4000, 0, 100, 100}, 0);
  ASSERT_TRUE(AwaitChange());
  monitors = layer->Monitors();
  EXPECT_TRUE(SameRect(monitors[0].work, monitors[0].monitor)) << Show(monitors[0].work);
}

TEST_F(XorgLayer, AVanishedServerIsAnErrorNotAnExit) {
#if defined(__SANITIZE_THREAD__)
  // libX11 1.8.4 unlocks the display a second time when the handler of a
  // lost connection returns; ThreadSanitizer rightly reports it, in Xlib.
  GTEST_SKIP() << "libX11 unlocks the display twice on a lost connection";
#endif
  DisplayLayer* layer = Open();
  ASSERT_NE(layer, nullptr);
  const auto before = layer->Monitors();
  // Only the layer's connection is under test; Xlib would end the program
  // over the test's own.
  raw_.reset();
  server_->Kill();
  std::string error;
  // The descriptor wakes on the closed connection.
  pollfd p{layer->BackendChangeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(layer->Refresh(&error), -2);
  EXPECT_NE(error.find("lost"), std::string::npos) << error;
  EXPECT_EQ(layer->Monitors().size(), before.size()) << "the last state stays";
  OutputChange primary = Change(kDisplay1);
  primary.setPrimary = true;
  EXPECT_EQ(Apply(ChangeBatch{{primary}}), -2);
  EXPECT_NE(lastError_.find("lost"), std::string::npos) << lastError_;
  layer_.reset();
}

}  // namespace
