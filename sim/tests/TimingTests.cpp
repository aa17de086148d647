// Frame timing: latency, jitter, provenance and mixed frames. Every time is a
// fixed argument in 100-ns units; the rig reads no clock.

#include <gtest/gtest.h>

#include "sim/tests/TestScenes.h"

namespace sim {
namespace {

using test::kSecond;
constexpr int64_t kMs = 10'000;

const cv::Rect kCentre(200, 120, 40, 40);

Scene TimingScene(bool mix, double exposureMs, double jitterMs = 0) {
  Scene s = test::PlaneScene();
  s.camera.latency = 100;
  s.camera.jitter = jitterMs;
  s.camera.exposure = exposureMs;
  s.camera.gain = 64.0 / exposureMs;  // keep white near 0.8 of full scale
  s.camera.mixFrames = mix;
  return s;
}

double CentreLevel(const CameraFrame& frame) { return test::MeanOf(frame.linear, 1, kCentre); }

class Latency : public ::testing::TestWithParam<bool> {};

TEST_P(Latency, CaptureShowsTheImagePresentedOneLatencyEarlier) {
  auto rig = test::MakeRig(TimingScene(GetParam(), 5));
  auto feed = rig->OpenCamera(0);
  const Image a = test::Solid(320, 200, 255);
  const Image b = test::Solid(320, 200, 0);
  const int64_t t0 = kSecond;
  const int64_t t1 = 2 * kSecond;
  const int64_t latency = 100 * kMs;
  const int64_t epsilon = 10 * kMs;  // longer than the 5 ms exposure
  ASSERT_EQ(rig->Present(0, a.View(), t0, 1), 1);
  ASSERT_EQ(rig->Present(0, b.View(), t1, 2), 1);

  CameraFrame before;
  CameraFrame after;
  ASSERT_EQ(feed->FrameAt(t1 + latency - epsilon, before), 1);
  ASSERT_EQ(feed->FrameAt(t1 + latency + epsilon, after), 1);
  EXPECT_GT(CentreLevel(before), 0.5);
  EXPECT_LT(CentreLevel(after), 0.01);
  ASSERT_EQ(before.sources.size(), 1u);
  ASSERT_EQ(after.sources.size(), 1u);
  EXPECT_EQ(before.sources[0].frameNumber, 1);
  EXPECT_EQ(after.sources[0].frameNumber, 2);
  EXPECT_EQ(before.latency, latency);
  EXPECT_EQ(before.sampleTime, t1 + latency - epsilon);

  // Before anything was presented the projector showed black.
  CameraFrame early;
  ASSERT_EQ(feed->FrameAt(t0 + latency - epsilon, early), 1);
  EXPECT_LT(CentreLevel(early), 0.01);
  ASSERT_EQ(early.sources.size(), 1u);
  EXPECT_EQ(early.sources[0].frameNumber, -1);
}

INSTANTIATE_TEST_SUITE_P(MixedFrames, Latency, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MixOn" : "MixOff"; });

TEST(Timing, JitterStaysWithinItsBoundAndDecidesWhatIsShown) {
  auto rig = test::MakeRig(TimingScene(false, 2, 20));
  auto feed = rig->OpenCamera(0);
  const Image images[2] = {test::Solid(320, 200, 255), test::Solid(320, 200, 0)};
  const int64_t interval = feed->Modes()[0].frameInterval;
  // The projector switches between white and black out of step with the
  // camera, which streams at its frame rate; presents run ahead of captures as
  // they would on a live rig.
  const int64_t switchEvery = 7 * interval + 12'345;
  int64_t presented = 0;
  int64_t lowest = INT64_MAX;
  int64_t highest = INT64_MIN;
  int decisive = 0;
  for (int64_t n = 10; n < 250; ++n) {
    const int64_t capture = n * interval;
    while (presented * switchEvery <= capture) {
      ASSERT_EQ(rig->Present(0, images[presented % 2].View(), presented * switchEvery, presented), 1);
      ++presented;
    }
    CameraFrame frame;
    ASSERT_EQ(feed->FrameAt(capture, frame), 1);
    EXPECT_GE(frame.latency, 100 * kMs);
    EXPECT_LE(frame.latency, 120 * kMs);
    lowest = std::min(lowest, frame.latency);
    highest = std::max(highest, frame.latency);
    const int64_t shown = (capture - frame.latency) / switchEvery;
    EXPECT_EQ(frame.sources.at(0).frameNumber, shown);
    EXPECT_EQ(CentreLevel(frame) < 0.01, shown % 2 == 1) << "frame " << n;
    // Frames whose picture depended on the drawn jitter.
    if ((capture - 100 * kMs) / switchEvery != (capture - 120 * kMs) / switchEvery) {
      ++decisive;
    }
  }
  EXPECT_GT(highest - lowest, 15 * kMs);
  EXPECT_GT(decisive, 5);
}

TEST(Timing, ProvenanceNamesTheProjectorFrameNumbers) {
  Scene scene = TimingScene(false, 2);
  scene.projectors.push_back(test::SmallProjector({0.3, 0, 2}, {0.2, 0, 0}));
  auto rig = test::MakeRig(scene);
  auto feed = rig->OpenCamera(0);
  const Image grey = test::Solid(320, 200, 100);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(rig->Present(0, grey.View(), k * 100 * kMs, 10 + k), 1);
  }
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(rig->Present(1, grey.View(), 50 * kMs + k * 100 * kMs, 20 + k), 1);
  }
  struct Expectation {
    int64_t shownAt;  // capture time minus latency
    int64_t first;
    int64_t second;
  };
  const Expectation cases[] = {
      {10 * kMs, 10, -1}, {60 * kMs, 10, 20}, {120 * kMs, 11, 20}, {160 * kMs, 11, 21}, {900 * kMs, 12, 21},
  };
  for (const Expectation& c : cases) {
    CameraFrame frame;
    ASSERT_EQ(feed->FrameAt(c.shownAt + 100 * kMs, frame), 1);
    ASSERT_EQ(frame.sources.size(), 2u);
    EXPECT_EQ(frame.sources[0].projector, 0);
    EXPECT_EQ(frame.sources[0].frameNumber, c.first) << "at " << c.shownAt;
    EXPECT_EQ(frame.sources[1].projector, 1);
    EXPECT_EQ(frame.sources[1].frameNumber, c.second) << "at " << c.shownAt;
  }
}

TEST(Timing, ExposureStraddlingAPresentGivesTheTimeWeightedMix) {
  auto rig = test::MakeRig(TimingScene(true, 10));
  auto feed = rig->OpenCamera(0);
  cv::Point2d origin;
  const Image a = test::Chessboard(320, 200, 20, 13, 7, origin);
  const Image b = test::Solid(320, 200, 90);
  const int64_t t1 = kSecond;
  const int64_t latency = 100 * kMs;
  ASSERT_EQ(rig->Present(0, a.View(), 0, 1), 1);
  ASSERT_EQ(rig->Present(0, b.View(), t1, 2), 1);
  CameraFrame pureA;
  CameraFrame pureB;
  CameraFrame mixed;
  ASSERT_EQ(feed->FrameAt(t1 + latency - 20 * kMs, pureA), 1);
  ASSERT_EQ(feed->FrameAt(t1 + latency + 20 * kMs, pureB), 1);
  // The exposure window ends 3 ms after the present: 70 % A, 30 % B.
  ASSERT_EQ(feed->FrameAt(t1 + latency + 3 * kMs, mixed), 1);
  ASSERT_EQ(mixed.sources.size(), 2u);
  EXPECT_EQ(mixed.sources[0].frameNumber, 1);
  EXPECT_NEAR(mixed.sources[0].share, 0.7, 1e-12);
  EXPECT_EQ(mixed.sources[1].frameNumber, 2);
  EXPECT_NEAR(mixed.sources[1].share, 0.3, 1e-12);
  for (int32_t y = 0; y < mixed.linear.Height(); ++y) {
    const float* m = mixed.linear.FloatRow(y);
    const float* pa = pureA.linear.FloatRow(y);
    const float* pb = pureB.linear.FloatRow(y);
    for (int32_t i = 0; i < 3 * mixed.linear.Width(); ++i) {
      ASSERT_NEAR(m[i], 0.7f * pa[i] + 0.3f * pb[i], 1e-5);
    }
  }

  // With mixing switched off the frame shows the picture at the window's end.
  Scene unmixed = TimingScene(false, 10);
  auto other = test::MakeRig(unmixed);
  auto otherFeed = other->OpenCamera(0);
  ASSERT_EQ(other->Present(0, a.View(), 0, 1), 1);
  ASSERT_EQ(other->Present(0, b.View(), t1, 2), 1);
  CameraFrame single;
  ASSERT_EQ(otherFeed->FrameAt(t1 + latency + 3 * kMs, single), 1);
  ASSERT_EQ(single.sources.size(), 1u);
  EXPECT_EQ(single.sources[0].frameNumber, 2);
  EXPECT_EQ(test::AsMat(single.image).size(), test::AsMat(pureB.image).size());
  EXPECT_EQ(cv::norm(test::AsMat(single.linear), test::AsMat(pureB.linear), cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace sim
