// The demo scenes shipped in sim/scenes render: every projector reaches the
// camera, white lights what the ground truth says is covered, and nothing
// lights what it says is not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/GroundTruth.h"
#include "sim/tests/TestScenes.h"

namespace sim {
namespace {

using test::kSecond;

class DemoScene : public ::testing::TestWithParam<const char*> {};

// One camera frame of the given images, presented at `t` and captured a
// second later (well past every scene's latency, jitter and exposure).
Image Capture(Rig& rig, const std::vector<Image>& images, int64_t t) {
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(rig.Present(static_cast<int32_t>(i), images[i].View(), t, t / kSecond + 1), 1);
  }
  auto feed = rig.OpenCamera(0);
  for (size_t i = 0; i < feed->Modes().size(); ++i) {
    if (feed->Modes()[i].format == PixelFormat::kGREY8) feed->SetMode(static_cast<int32_t>(i));
  }
  CameraFrame frame;
  EXPECT_EQ(feed->FrameAt(t + kSecond, frame), 1);
  return frame.image;
}

TEST_P(DemoScene, EveryProjectorLightsWhatTheTruthCovers) {
  const Scene scene = test::LoadFixture(std::string(GetParam()) + ".json");
  ASSERT_FALSE(scene.projectors.empty());
  auto rig = test::MakeRig(scene);
  ASSERT_NE(rig, nullptr);

  std::vector<Image> black;
  std::vector<Image> white;
  for (const Projector& p : scene.projectors) {
    black.push_back(test::Solid(p.width, p.height, 0));
    white.push_back(test::Solid(p.width, p.height, 255));
  }
  int64_t t = 0;
  const Image dark = Capture(*rig, black, t);
  const Image lit = Capture(*rig, white, t += 4 * kSecond);
  ASSERT_EQ(dark.Width(), lit.Width());
  ASSERT_EQ(dark.Height(), lit.Height());

  // Covered pixels brighten clearly; uncovered ones stay dark, apart from the
  // blur spilling over the coverage edge and noise.
  const CameraTruth truth = rig->GetCameraTruth();
  double coveredGain = 0;
  double uncoveredGain = 0;
  int64_t covered = 0;
  int64_t uncovered = 0;
  for (int32_t y = 0; y < lit.Height(); ++y) {
    for (int32_t x = 0; x < lit.Width(); ++x) {
      const double gain = double(lit.Row(y)[x]) - double(dark.Row(y)[x]);
      if (truth.coverage.Row(y)[x] != 0) {
        coveredGain += gain;
        ++covered;
      } else {
        uncoveredGain += gain;
        ++uncovered;
      }
    }
  }
  ASSERT_GT(covered, 0);
  EXPECT_GT(coveredGain / double(covered), 60.0);
  if (uncovered > 0) {
    EXPECT_LT(uncoveredGain / double(uncovered), 8.0);
  }

  // Each projector alone reaches the camera.
  for (size_t i = 0; i < scene.projectors.size(); ++i) {
    std::vector<Image> one;
    for (size_t j = 0; j < scene.projectors.size(); ++j) one.push_back(j == i ? white[j] : black[j]);
    const Image alone = Capture(*rig, one, t += 4 * kSecond);
    int64_t brightened = 0;
    for (int32_t y = 0; y < alone.Height(); ++y) {
      for (int32_t x = 0; x < alone.Width(); ++x) {
        if (int(alone.Row(y)[x]) > int(dark.Row(y)[x]) + 40) ++brightened;
      }
    }
    EXPECT_GT(brightened, 1000) << "projector " << i + 1 << " of " << GetParam();
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, DemoScene, ::testing::Values("wall-2", "cylinder-4", "dome-8", "mesh-fold"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace sim
