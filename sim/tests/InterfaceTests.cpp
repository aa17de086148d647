// The thin interfaces, driven the way the display, window and capture layers
// will drive them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "sim/tests/TestScenes.h"

namespace sim {
namespace {

using test::kSecond;

Scene TwoProjectorScene() {
  Scene s = test::PlaneScene();
  s.projectors[0] = test::SmallProjector({-0.3, 0, 2}, {-0.3, 0, 0});
  s.projectors[0].name = "Left";
  s.projectors.push_back(test::SmallProjector({0.3, 0, 2}, {0.3, 0, 0}));
  s.projectors[1].name = "Right";
  s.projectors[1].width = 400;
  s.projectors[1].height = 250;
  s.projectors[1].refreshRate = 120;
  s.operatorMonitor = {1280, 720, 75};
  return s;
}

// The virtual display backend lists the outputs as monitors of one desktop.
TEST(Interfaces, DisplayLayerListsProjectorsAndTheOperatorMonitor) {
  const Scene scene = TwoProjectorScene();
  auto rig = test::MakeRig(scene);
  const std::vector<DisplayOutput> outputs = rig->Outputs();
  ASSERT_EQ(outputs.size(), 3u);
  std::set<std::string> names;
  int operators = 0;
  for (const DisplayOutput& o : outputs) {
    names.insert(o.name);
    EXPECT_FALSE(o.identification.empty());
    EXPECT_EQ(o.desktop.right - o.desktop.left, o.width);
    EXPECT_EQ(o.desktop.bottom - o.desktop.top, o.height);
    if (o.projector < 0) {
      ++operators;
      EXPECT_EQ(o.width, 1280);
      EXPECT_EQ(o.height, 720);
      EXPECT_EQ(o.refreshRate, 75);
      EXPECT_EQ(o.desktop, (DesktopRect{0, 0, 1280, 720}));
    } else {
      const Projector& p = scene.projectors[o.projector];
      EXPECT_EQ(o.width, p.width);
      EXPECT_EQ(o.height, p.height);
      EXPECT_EQ(o.refreshRate, p.refreshRate);
      EXPECT_NE(o.identification.find(p.name), std::string::npos);
    }
    // No two monitors share desktop pixels.
    for (const DisplayOutput& other : outputs) {
      if (&other != &o) {
        const bool apart = o.desktop.right <= other.desktop.left || other.desktop.right <= o.desktop.left ||
                           o.desktop.bottom <= other.desktop.top || other.desktop.bottom <= o.desktop.top;
        EXPECT_TRUE(apart) << o.name << " overlaps " << other.name;
      }
    }
  }
  EXPECT_EQ(operators, 1);
  EXPECT_EQ(names.size(), outputs.size());
}

// A virtual monitor presents its back buffer at 60 Hz with frame numbers; the
// buffer rows are padded and the format is whatever the window renders.
TEST(Interfaces, WindowLayerPresentsFramesOfAVirtualMonitor) {
  auto rig = test::MakeRig(TwoProjectorScene());
  auto feed = rig->OpenCamera(0);
  feed->SetMode(1);  // BGR8
  // An exposure shorter than a refresh period, so that each frame shows one present.
  ASSERT_EQ(feed->SetControl(Control::kExposure, 5000, false), 1);
  const int32_t width = 320;
  const int32_t height = 200;
  const int64_t stride = width * 4 + 64;
  std::vector<uint8_t> buffer(static_cast<size_t>(stride) * height);
  const int64_t refresh = kSecond / 60;
  for (int64_t frame = 1; frame <= 30; ++frame) {
    // Frame n fills the buffer with grey level 8 n.
    for (int32_t y = 0; y < height; ++y) {
      std::memset(buffer.data() + y * stride, static_cast<int>(8 * frame), static_cast<size_t>(width) * 4);
    }
    const ImageView view{buffer.data(), width, height, stride, PixelFormat::kBGRA8};
    ASSERT_EQ(rig->Present(0, view, frame * refresh, frame), 1);
  }
  CameraFrame captured;
  // Captured 100 ms (the latency) plus 8 ms after frame 20 was presented: the
  // 5 ms exposure lies between the presents of frames 20 and 21.
  ASSERT_EQ(feed->FrameAt(20 * refresh + 100 * 10'000 + 80'000, captured), 1);
  ASSERT_EQ(captured.sources.size(), 2u);
  EXPECT_EQ(captured.sources[0].frameNumber, 20);
  EXPECT_EQ(captured.sources[0].presentTime, 20 * refresh);
  EXPECT_EQ(captured.sources[1].frameNumber, -1);  // the second projector was never presented

  // Other formats a window may hand over, and what is refused.
  Image grey(width, height, PixelFormat::kGREY8);
  Image bgr(width, height, PixelFormat::kBGR8);
  Image wrongSize(width + 1, height, PixelFormat::kBGRA8);
  Image floats(width, height, PixelFormat::kF32x3);
  EXPECT_EQ(rig->Present(0, grey.View(), 40 * refresh, 40), 1);
  EXPECT_EQ(rig->Present(0, bgr.View(), 41 * refresh, 41), 1);
  EXPECT_EQ(rig->Present(1, test::Solid(400, 250, 9).View(), 41 * refresh, 7), 1);
  EXPECT_EQ(rig->Present(0, wrongSize.View(), 42 * refresh, 42), -2);
  EXPECT_EQ(rig->Present(0, floats.View(), 42 * refresh, 42), -2);
  EXPECT_EQ(rig->Present(2, grey.View(), 42 * refresh, 42), -2);
  EXPECT_EQ(rig->Present(-1, grey.View(), 42 * refresh, 42), -2);
  EXPECT_EQ(rig->Present(0, ImageView{nullptr, width, height, width, PixelFormat::kGREY8}, 42 * refresh, 42),
            -2);
}

// The simulated capture backend enumerates the camera, picks a mode, sets
// properties and streams frames at the mode's frame interval.
TEST(Interfaces, CaptureLayerStreamsFramesWithSampleTimes) {
  std::unique_ptr<CameraFeed> feed;
  int64_t interval = 0;
  {
    auto rig = test::MakeRig(test::PlaneScene());
    const std::vector<CameraDevice> cameras = rig->Cameras();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_FALSE(cameras[0].name.empty());
    ASSERT_EQ(cameras[0].modes.size(), 3u);
    for (const CaptureMode& m : cameras[0].modes) {
      EXPECT_EQ(m.width, 480);
      EXPECT_EQ(m.height, 300);
      EXPECT_EQ(m.frameInterval, 333'333);  // 30 frames per second
    }
    EXPECT_EQ(rig->OpenCamera(1), nullptr);
    feed = rig->OpenCamera(cameras[0].id);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->Modes(), cameras[0].modes);
    interval = cameras[0].modes[0].frameInterval;
    ASSERT_EQ(rig->Present(0, test::Solid(320, 200, 200).View(), 0, 1), 1);
  }
  // The feed keeps the rig's state alive after the rig is gone.

  const ControlState exposure = feed->GetControl(Control::kExposure);
  EXPECT_TRUE(exposure.supported);
  EXPECT_EQ(exposure.value, 64'000);  // microseconds
  EXPECT_EQ(exposure.defaultValue, 64'000);
  EXPECT_FALSE(exposure.automatic);
  EXPECT_EQ(feed->SetControl(Control::kExposure, exposure.maximum + 1, false), -2);
  EXPECT_EQ(feed->SetControl(Control::kExposure, 0, false), -2);
  EXPECT_EQ(feed->GetControl(Control::kExposure).value, 64'000);
  EXPECT_EQ(feed->SetControl(Control::kExposure, 32'000, true), 1);
  EXPECT_EQ(feed->GetControl(Control::kExposure).value, 32'000);
  EXPECT_TRUE(feed->GetControl(Control::kExposure).automatic);
  EXPECT_EQ(feed->SetControl(Control::kGain, 150, false), 1);
  EXPECT_EQ(feed->GetControl(Control::kGain).value, 150);
  EXPECT_EQ(feed->SetControl(static_cast<Control>(9), 1, false), -2);
  EXPECT_FALSE(feed->GetControl(static_cast<Control>(9)).supported);
  EXPECT_EQ(feed->SetMode(3), -2);

  const int32_t channels[3] = {1, 3, 4};
  for (int32_t mode = 0; mode < 3; ++mode) {
    ASSERT_EQ(feed->SetMode(mode), 1);
    feed->SetLinearOutput(mode == 0);
    const int64_t start = 10 * kSecond + mode * kSecond;
    int64_t previous = -1;
    for (int k = 0; k < 4; ++k) {
      CameraFrame frame;
      const int64_t t = start + k * interval;
      ASSERT_EQ(feed->FrameAt(t, frame), 1);
      EXPECT_EQ(frame.sampleTime, t);
      EXPECT_EQ(frame.image.Format(), feed->Modes()[mode].format);
      EXPECT_EQ(frame.image.Width(), 480);
      EXPECT_EQ(frame.image.Height(), 300);
      EXPECT_EQ(frame.image.Stride(), 480 * channels[mode]);
      EXPECT_EQ(frame.linear.IsEmpty(), mode != 0);
      if (previous >= 0) {
        EXPECT_EQ(frame.frameNumber, previous + 1);
      }
      previous = frame.frameNumber;
      ASSERT_EQ(frame.sources.size(), 1u);
      EXPECT_EQ(frame.sources[0].frameNumber, 1);
      // White reaches 0.8 of full scale at the scene's exposure; level 200
      // (gamma 2.2) at half the exposure and 1.5 x gain gives about 0.35.
      const double value = cv::mean(test::AsMat(frame.image)(cv::Rect(200, 120, 40, 40)))[0];
      EXPECT_NEAR(value, 0.8 * std::pow(200 / 255.0, 2.2) * 0.5 * 1.5 * 255, 10);
    }
  }
}

TEST(Interfaces, SceneUpdatesRecomputeTheOperatorOnlyForGeometry) {
  const Scene scene = test::PlaneScene();
  auto rig = test::MakeRig(scene);
  EXPECT_EQ(rig->OperatorBuilds(), 1);
  EXPECT_GT(rig->OperatorMemory(), 0u);
  std::string error;

  Scene photometric = scene;
  photometric.camera.exposure = 10;
  photometric.camera.readNoise = 1;
  photometric.projectors[0].gamma = {1.8, 1.8, 1.8};
  photometric.ambient = 0.1;
  ASSERT_EQ(rig->UpdateScene(photometric, &error), 1) << error;
  EXPECT_EQ(rig->OperatorBuilds(), 1);
  EXPECT_EQ(rig->GetScene(), photometric);
  auto feed = rig->OpenCamera(0);
  EXPECT_EQ(feed->GetControl(Control::kExposure).value, 10'000);

  Scene moved = photometric;
  moved.camera.pose.position.x += 0.05;
  ASSERT_EQ(rig->UpdateScene(moved, &error), 1) << error;
  EXPECT_EQ(rig->OperatorBuilds(), 2);

  Scene broken = moved;
  broken.projectors[0].width = -5;
  EXPECT_EQ(rig->UpdateScene(broken, &error), -2);
  EXPECT_NE(error.find("projectors[0].width"), std::string::npos) << error;
  EXPECT_EQ(rig->GetScene(), moved);
  EXPECT_EQ(rig->GetPairTruth(3).projector, -1);
}

}  // namespace
}  // namespace sim
