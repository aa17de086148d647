// Determinism: the same scene and seed give the same bits whatever the thread
// count, call order or history; the seed changes the noise and nothing else;
// the noise has the configured strength.

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "sim/tests/TestScenes.h"

namespace sim {
namespace {

using test::kSecond;

Scene NoisyScene(uint64_t seed) {
  Scene s = test::PlaneScene();
  s.seed = seed;
  s.camera.readNoise = 2;
  s.camera.shotNoise = 0.5;
  s.camera.blur = 0.7;
  s.camera.jitter = 5;
  return s;
}

CameraFrame Capture(Rig& rig, int64_t time) {
  auto feed = rig.OpenCamera(0);
  feed->SetMode(2);  // BGRA8
  CameraFrame frame;
  EXPECT_EQ(feed->FrameAt(time, frame), 1);
  return frame;
}

void PresentBoard(Rig& rig) {
  cv::Point2d origin;
  const Image board = test::Chessboard(320, 200, 20, 13, 7, origin);
  ASSERT_EQ(rig.Present(0, board.View(), 0, 1), 1);
}

TEST(Determinism, SameSceneAndSeedGiveBitIdenticalFramesAcrossThreadCounts) {
  const Scene scene = NoisyScene(11);
  auto single = test::MakeRig(scene, 1);
  auto three = test::MakeRig(scene, 3);
  auto many = test::MakeRig(scene, 8);
  for (Rig* rig : {single.get(), three.get(), many.get()}) {
    PresentBoard(*rig);
  }
  const CameraFrame reference = Capture(*single, kSecond);
  for (Rig* rig : {three.get(), many.get()}) {
    const CameraFrame frame = Capture(*rig, kSecond);
    EXPECT_TRUE(frame.image == reference.image);
    EXPECT_TRUE(frame.linear == reference.linear);
    EXPECT_EQ(frame.latency, reference.latency);
  }
}

TEST(Determinism, FrameDoesNotDependOnWhatWasRenderedBefore) {
  const Scene scene = NoisyScene(11);
  auto fresh = test::MakeRig(scene, 2);
  auto used = test::MakeRig(scene, 2);
  PresentBoard(*fresh);
  PresentBoard(*used);
  // One rig renders other frames first, in a different order.
  Capture(*used, 3 * kSecond);
  Capture(*used, kSecond + kSecond / 2);
  const CameraFrame a = Capture(*fresh, 2 * kSecond);
  const CameraFrame b = Capture(*used, 2 * kSecond);
  EXPECT_TRUE(a.image == b.image);
  EXPECT_TRUE(a.linear == b.linear);
  // A different frame time draws different noise.
  const CameraFrame c = Capture(*fresh, 2 * kSecond + 333'334);
  EXPECT_FALSE(a.image == c.image);
}

TEST(Determinism, AnotherSeedChangesOnlyTheNoise) {
  Scene quietA = test::PlaneScene();
  quietA.seed = 1;
  quietA.camera.blur = 0.7;
  quietA.camera.jitter = 0;
  Scene quietB = quietA;
  quietB.seed = 2;
  auto a = test::MakeRig(quietA);
  auto b = test::MakeRig(quietB);
  PresentBoard(*a);
  PresentBoard(*b);
  EXPECT_TRUE(Capture(*a, kSecond).image == Capture(*b, kSecond).image);

  Scene noisyA = quietA;
  noisyA.camera.readNoise = 2;
  Scene noisyB = quietB;
  noisyB.camera.readNoise = 2;
  auto na = test::MakeRig(noisyA);
  auto nb = test::MakeRig(noisyB);
  PresentBoard(*na);
  PresentBoard(*nb);
  const CameraFrame fa = Capture(*na, kSecond);
  const CameraFrame fb = Capture(*nb, kSecond);
  const CameraFrame clean = Capture(*a, kSecond);
  EXPECT_FALSE(fa.image == fb.image);
  // What differs is zero-mean noise of the configured strength around the
  // same clean frame.
  cv::Mat da = (test::AsMat(fa.linear) - test::AsMat(clean.linear)) * 255.0;
  cv::Mat db = (test::AsMat(fb.linear) - test::AsMat(clean.linear)) * 255.0;
  cv::Scalar meanA, stdA, meanB, stdB;
  cv::meanStdDev(da.reshape(1), meanA, stdA);
  cv::meanStdDev(db.reshape(1), meanB, stdB);
  EXPECT_NEAR(meanA[0], 0.0, 0.02);
  EXPECT_NEAR(meanB[0], 0.0, 0.02);
  EXPECT_NEAR(stdA[0], 2.0, 0.1);
  EXPECT_NEAR(stdB[0], 2.0, 0.1);
}

TEST(Determinism, FlatRegionNoiseMatchesTheConfiguredNoise) {
  Scene clean = test::PlaneScene();
  clean.camera.pose.position = {0, 0, 2.2};
  Scene noisy = clean;
  noisy.camera.readNoise = 3;
  noisy.camera.shotNoise = 0.2;
  auto a = test::MakeRig(clean);
  auto b = test::MakeRig(noisy);
  const Image grey = test::Solid(320, 200, 160);
  ASSERT_EQ(a->Present(0, grey.View(), 0, 1), 1);
  ASSERT_EQ(b->Present(0, grey.View(), 0, 1), 1);
  const CameraFrame fa = Capture(*a, kSecond);
  const CameraFrame fb = Capture(*b, kSecond);
  const cv::Rect flat(180, 110, 120, 80);
  cv::Mat signal = test::AsMat(fa.linear)(flat) * 255.0;
  const double level = cv::mean(signal.reshape(1))[0];
  ASSERT_GT(level, 60.0);
  const double expected = std::sqrt(3.0 * 3.0 + 0.2 * level);
  // In linear values, and in the 8-bit output where quantisation adds 1/12.
  cv::Mat noise = test::AsMat(fb.linear)(flat) * 255.0 - signal;
  cv::Scalar mean, std;
  cv::meanStdDev(noise.reshape(1), mean, std);
  EXPECT_NEAR(std[0], expected, 0.1 * expected);
  // The frames are BGRA8: leave the constant alpha out.
  cv::Mat levels;
  cv::Mat cleanLevels;
  cv::cvtColor(test::AsMat(fb.image)(flat), levels, cv::COLOR_BGRA2BGR);
  cv::cvtColor(test::AsMat(fa.image)(flat), cleanLevels, cv::COLOR_BGRA2BGR);
  levels.convertTo(levels, CV_64F);
  cleanLevels.convertTo(cleanLevels, CV_64F);
  const cv::Mat difference = levels - cleanLevels;
  cv::meanStdDev(difference.reshape(1), mean, std);
  const double withQuantisation = std::sqrt(expected * expected + 1.0 / 12 + 1.0 / 12);
  EXPECT_NEAR(std[0], withQuantisation, 0.1 * withQuantisation);
}

}  // namespace
}  // namespace sim
