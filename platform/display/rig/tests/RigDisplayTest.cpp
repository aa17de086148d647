// The display layer over the simulated rig: what every shipped scene gives,
// refresh after a scene change, and apply.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/display/Desktop.h"
#include "platform/display/DisplayLayer.h"
#include "platform/display/DisplayNames.h"
#include "platform/display/DisplayTiming.h"
#include "platform/display/Edid.h"
#include "platform/display/rig/RigSource.h"
#include "sim/Rig.h"
#include "sim/Scene.h"

namespace {

using namespace platform::display;
using platform::kernel::kWaitObject0;
using platform::kernel::kWaitTimeout;

constexpr int32_t kThreads = 2;

std::filesystem::path ScenesDir() { return SIM_SCENES_DIR; }

struct RigLayer {
  std::shared_ptr<sim::Rig> rig;
  std::unique_ptr<DisplayLayer> layer;
};

// The outputs do not depend on the camera, so the light transport is sampled
// coarsely to keep the rigs quick to build.
RigLayer OpenScene(const std::filesystem::path& file) {
  RigLayer r;
  sim::Scene scene;
  std::string error;
  EXPECT_TRUE(sim::LoadScene(file, scene, &error)) << error;
  scene.subsamples = 1;
  sim::RigOptions options;
  options.threads = kThreads;
  r.rig = sim::Rig::Create(scene, options, &error);
  EXPECT_NE(r.rig, nullptr) << error;
  if (r.rig == nullptr) return r;
  const DisplayPlatform record = RigDisplayPlatform(r.rig);
  EXPECT_EQ(record.kind, DisplayBackendKind::kSimulatedRig);
  r.layer = DisplayLayer::Open(record, &error);
  EXPECT_NE(r.layer, nullptr) << error;
  return r;
}

// The first descriptor of the base block, when it is a detailed timing:
// active size and rate, decoded by the EDID layout.
struct Preferred {
  bool present = false;
  int32_t width = 0;
  int32_t height = 0;
  double rate = 0;
};
Preferred FirstTiming(const std::vector<uint8_t>& e) {
  Preferred p;
  const uint8_t* d = &e[54];
  const uint32_t clock = d[0] | d[1] << 8;
  if (clock == 0) return p;
  p.present = true;
  p.width = d[2] + 256 * (d[4] >> 4);
  p.height = d[5] + 256 * (d[7] >> 4);
  const int32_t hTotal = p.width + d[3] + 256 * (d[4] & 0xF);
  const int32_t vTotal = p.height + d[6] + 256 * (d[7] & 0xF);
  p.rate = clock * 10000.0 / (double(hTotal) * vTotal);
  return p;
}

TEST(RigDisplay, EveryShippedSceneGivesTheOperatorMonitorAndItsProjectors) {
  size_t scenes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ScenesDir())) {
    if (entry.path().extension() != ".json") continue;
    ++scenes;
    SCOPED_TRACE(entry.path().filename().string());
    RigLayer r = OpenScene(entry.path());
    ASSERT_NE(r.layer, nullptr);
    const sim::Scene scene = r.rig->GetScene();
    const size_t projectors = scene.projectors.size();

    const auto monitors = r.layer->Monitors();
    ASSERT_EQ(monitors.size(), projectors + 1);
    EXPECT_EQ(monitors[0].gdiName, "\\\\.\\DISPLAY1");
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(monitors[0].monitor.left, 0);
    EXPECT_EQ(monitors[0].monitor.top, 0);
    EXPECT_EQ(monitors[0].monitor.right, scene.operatorMonitor.width);
    EXPECT_EQ(monitors[0].monitor.bottom, scene.operatorMonitor.height);
    EXPECT_EQ(r.layer->ProjectorOf(monitors[0].id), -1);
    int32_t left = scene.operatorMonitor.width;
    for (size_t i = 0; i < projectors; ++i) {
      const sim::Projector& p = scene.projectors[i];
      const DesktopMonitor& m = monitors[i + 1];
      EXPECT_EQ(m.gdiName, GdiName(static_cast<int32_t>(i + 2)));
      EXPECT_FALSE(m.primary);
      EXPECT_EQ(m.monitor.left, left) << "projectors lie right of the operator monitor, in order";
      EXPECT_EQ(m.monitor.top, 0);
      EXPECT_EQ(m.monitor.right - m.monitor.left, p.width);
      EXPECT_EQ(m.monitor.bottom - m.monitor.top, p.height);
      EXPECT_EQ(m.mode.width, p.width);
      EXPECT_EQ(m.mode.bitsPerPixel, 32u);
      EXPECT_DOUBLE_EQ(m.mode.refreshHz, p.refreshRate);
      EXPECT_EQ(r.layer->ProjectorOf(m.id), static_cast<int32_t>(i));
      left += p.width;
    }

    for (const Adapter& a : r.layer->Adapters()) {
      ModeList modes;
      ASSERT_EQ(r.layer->Modes(a.gdiName, &modes), 1);
      ASSERT_EQ(modes.modes.size(), 1u) << "one mode: current, preferred and saved";
      EXPECT_EQ(modes.current, 0);
      EXPECT_EQ(modes.preferred, 0);
      EXPECT_EQ(modes.saved, 0);
    }

    DisplayConfiguration config;
    ASSERT_EQ(r.layer->QueryConfiguration(&config), 1);
    EXPECT_EQ(config.topology, DisplayTopology::kExtend);
    EXPECT_EQ(config.paths.size(), projectors + 1);

    const auto sources = r.layer->EdidSources();
    const auto adapters = r.layer->Adapters();
    ASSERT_EQ(sources.size(), projectors + 1);
    const auto outputs = r.rig->Outputs();
    for (size_t k = 0; k < sources.size(); ++k) {
      const EdidSource& s = sources[k];
      const int32_t gdi = static_cast<int32_t>(k + 1);
      const bool projector = k > 0;
      const auto out = std::find_if(outputs.begin(), outputs.end(), [&](const sim::DisplayOutput& o) {
        return projector ? o.projector == gdi - 2 : o.projector < 0;
      });
      ASSERT_NE(out, outputs.end());
      ASSERT_EQ(s.edid.size(), 128u);
      EXPECT_TRUE(EdidBlockChecksumOk(s.edid, 0));
      EXPECT_EQ(EdidMonitorName(s.edid), out->name);
      EXPECT_EQ(s.monitorKey, std::string("NVX000") + char('0' + gdi % 10)) << "product code = GDI number";
      EXPECT_EQ(s.edid[21], projector ? 0 : 53);
      EXPECT_EQ(s.edid[22], projector ? 0 : 30);
      EXPECT_EQ(s.driver, "sim-" + out->name);
      EXPECT_EQ(MonitorInstanceText(s.hardwareId, s.driver), adapters[k].monitors[0].deviceId);
      const Preferred t = FirstTiming(s.edid);
      ASSERT_TRUE(t.present);
      EXPECT_EQ(t.width, out->width);
      EXPECT_EQ(t.height, out->height);
      EXPECT_NEAR(t.rate, out->refreshRate, 0.005);
      EXPECT_EQ(ReportedRefresh(t.rate), ReportedRefresh(out->refreshRate));
    }
  }
  EXPECT_GE(scenes, 4u);
}

class RigWall : public ::testing::Test {
 protected:
  void SetUp() override {
    r_ = OpenScene(ScenesDir() / "wall-2.json");
    ASSERT_NE(r_.layer, nullptr);
  }
  DisplayLayer& Layer() { return *r_.layer; }
  RigLayer r_;
};

TEST_F(RigWall, RefreshFiresOnlyWhenTheRigsOutputsChange) {
  std::string error;
  sim::Scene scene = r_.rig->GetScene();
  ASSERT_EQ(r_.rig->UpdateScene(scene, &error), 1) << error;
  EXPECT_EQ(Layer().Refresh(&error), 0) << "an unchanged scene: " << error;
  EXPECT_EQ(Layer().ChangeEvent().Wait(0), kWaitTimeout);
  const MonitorId firstProjector = Layer().Monitors()[1].id;

  struct Case {
    int32_t width;
    int32_t height;
    double rate;
    bool timing;
  };
  const Case cases[] = {{1024, 768, 60, true}, {1280, 800, 59.94, true}, {4096, 2160, 30, false}};
  for (const Case& c : cases) {
    scene.projectors[0].width = c.width;
    scene.projectors[0].height = c.height;
    scene.projectors[0].refreshRate = c.rate;
    ASSERT_EQ(r_.rig->UpdateScene(scene, &error), 1) << error;
    ASSERT_EQ(Layer().Refresh(&error), 1) << error;
    EXPECT_EQ(Layer().ChangeEvent().Wait(0), kWaitObject0);
    const auto monitors = Layer().Monitors();
    ASSERT_EQ(monitors.size(), 3u);
    EXPECT_EQ(monitors[1].id, firstProjector);
    EXPECT_EQ(monitors[1].mode.width, c.width);
    EXPECT_EQ(monitors[1].mode.height, c.height);
    EXPECT_EQ(monitors[1].mode.Frequency(), ReportedRefresh(c.rate));
    EXPECT_EQ(monitors[2].monitor.left, 1920 + c.width) << "the next projector moves along";
    const Preferred t = FirstTiming(Layer().EdidSources()[1].edid);
    EXPECT_EQ(t.present, c.timing) << c.width << "x" << c.height;
    EXPECT_EQ(Layer().Refresh(&error), 0);
    EXPECT_EQ(Layer().ChangeEvent().Wait(0), kWaitTimeout);
  }
}

TEST(RigDisplayPlatform, ASceneFileGivesTheRecordAndABadOneTheReason) {
  DisplayPlatform record;
  std::shared_ptr<sim::Rig> rig;
  std::string error;
  ASSERT_TRUE(RigDisplayPlatformFromScene(ScenesDir() / "wall-2.json", &record, &rig, &error, kThreads)) << error;
  ASSERT_NE(rig, nullptr);
  auto layer = DisplayLayer::Open(record, &error);
  ASSERT_NE(layer, nullptr) << error;
  EXPECT_EQ(layer->BackendName(), "simulated rig");
  EXPECT_EQ(layer->Monitors().size(), 3u);

  EXPECT_FALSE(RigDisplayPlatformFromScene(ScenesDir() / "missing.json", &record, &rig, &error, kThreads));
  EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
}

TEST_F(RigWall, ApplyArrangesPositionsAndPrimaryButNoOtherMode) {
  std::string error;
  // The projectors swapped, the second one made primary.
  ChangeBatch batch;
  OutputChange first;
  first.gdiName = "\\\\.\\DISPLAY2";
  first.position = platform::POINT{1920 + 1280, 0};
  OutputChange second;
  second.gdiName = "\\\\.\\DISPLAY3";
  second.position = platform::POINT{1920, 0};
  second.mode = ModeRequest{1280, 800, 32, 60};  // its own mode is fine
  second.setPrimary = true;
  batch.changes = {first, second};
  ASSERT_EQ(Layer().Apply(batch, false, &error), 1) << error;
  EXPECT_EQ(Layer().ChangeEvent().Wait(0), kWaitObject0);
  auto monitors = Layer().Monitors();
  ASSERT_EQ(monitors.size(), 3u);
  EXPECT_TRUE(monitors[2].primary);
  EXPECT_EQ(monitors[2].monitor.left, 0);
  EXPECT_EQ(monitors[1].monitor.left, 1280);
  EXPECT_EQ(monitors[0].monitor.left, -1920);
  EXPECT_EQ(Layer().ProjectorOf(monitors[2].id), 1);

  // The arrangement outlives a refresh of the unchanged rig.
  EXPECT_EQ(Layer().Refresh(&error), 0);
  EXPECT_EQ(Layer().Monitors()[1].monitor.left, 1280);

  struct Case {
    const char* what;
    OutputChange change;
  };
  OutputChange foreignMode;
  foreignMode.gdiName = "\\\\.\\DISPLAY2";
  foreignMode.mode = ModeRequest{1920, 1080, 0, 0};
  OutputChange otherRate;
  otherRate.gdiName = "\\\\.\\DISPLAY2";
  otherRate.mode = ModeRequest{1280, 800, 0, 50};
  OutputChange rotate;
  rotate.gdiName = "\\\\.\\DISPLAY2";
  rotate.orientation = platform::DMDO_90;
  const Case refused[] = {{"another size", foreignMode}, {"another rate", otherRate}, {"a rotation", rotate}};
  const auto before = Layer().Outputs();
  for (const Case& c : refused) {
    ChangeBatch b;
    b.changes = {c.change};
    EXPECT_EQ(Layer().Apply(b, false, &error), -2) << c.what;
    EXPECT_NE(error.find("simulated rig"), std::string::npos) << error;
    EXPECT_EQ(Layer().Outputs(), before) << c.what;
  }
  EXPECT_EQ(Layer().ChangeEvent().Wait(0), kWaitTimeout);

  // Detach and attach a projector.
  OutputChange detach;
  detach.gdiName = "\\\\.\\DISPLAY2";
  detach.attach = AttachChange::kDetach;
  ChangeBatch off;
  off.changes = {detach};
  ASSERT_EQ(Layer().Apply(off, false, &error), 1) << error;
  EXPECT_EQ(Layer().Monitors().size(), 2u);
  EXPECT_EQ(Layer().Refresh(&error), 0) << "the rig does not undo the detach";
  EXPECT_EQ(Layer().Monitors().size(), 2u);
}

}  // namespace
