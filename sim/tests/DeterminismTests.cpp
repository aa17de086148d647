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

Scene noisyScene(uint64_t seed) {
  Scene s = test::planeScene();
  s.seed = seed;
  s.camera.readNoise = 2;
  s.camera.shotNoise = 0.5;
  s.camera.blur = 0.7;
  s.camera.jitter = 5;
  return s;
}

CameraFrame capture(Rig& rig, int64_t time) {
  auto feed = rig.openCamera(0);
  feed->setMode(2);  // BGRA8
  CameraFrame frame;
  EXPECT_EQ(feed->frameAt(time, frame), 1);
  return frame;
}

void presentBoard(Rig& rig) {
  cv::Point2d origin;
  const Image board = test::chessboard(320, 200, 20, 13, 7, origin);
  ASSERT_EQ(rig.present(0, board.view(), 0, 1), 1);
}

TEST(Determinism, SameSceneAndSeedGiveBitIdenticalFramesAcrossThreadCounts) {
  const Scene scene = noisyScene(11);
  auto single = test::makeRig(scene, 1);
  auto three = test::makeRig(scene, 3);
  auto many = test::makeRig(scene, 8);
  for (Rig* rig : {single.get(), three.get(), many.get()}) {
    presentBoard(*rig);
  }
  const CameraFrame reference = capture(*single, kSecond);
  for (Rig* rig : {three.get(), many.get()}) {
    const CameraFrame frame = capture(*rig, kSecond);
    EXPECT_TRUE(frame.image == reference.image);
    EXPECT_TRUE(frame.linear == reference.linear);
    EXPECT_EQ(frame.latency, reference.latency);
  }
}

TEST(Determinism, FrameDoesNotDependOnWhatWasRenderedBefore) {
  const Scene scene = noisyScene(11);
  auto fresh = test::makeRig(scene, 2);
  auto used = test::makeRig(scene, 2);
  presentBoard(*fresh);
  presentBoard(*used);
  // One rig renders other frames first, in a different order.
  capture(*used, 3 * kSecond);
  capture(*used, kSecond + kSecond / 2);
  const CameraFrame a = capture(*fresh, 2 * kSecond);
  const CameraFrame b = capture(*used, 2 * kSecond);
  EXPECT_TRUE(a.image == b.image);
  EXPECT_TRUE(a.linear == b.linear);
  // A different frame time draws different noise.
  const CameraFrame c = capture(*fresh, 2 * kSecond + 333'334);
  EXPECT_FALSE(a.image == c.image);
}

TEST(Determinism, AnotherSeedChangesOnlyTheNoise) {
  Scene quietA = test::planeScene();
  quietA.seed = 1;
  quietA.camera.blur = 0.7;
  quietA.camera.jitter = 0;
  Scene quietB = quietA;
  quietB.seed = 2;
  auto a = test::makeRig(quietA);
  auto b = test::makeRig(quietB);
  presentBoard(*a);
  presentBoard(*b);
  EXPECT_TRUE(capture(*a, kSecond).image == capture(*b, kSecond).image);

  Scene noisyA = quietA;
  noisyA.camera.readNoise = 2;
  Scene noisyB = quietB;
  noisyB.camera.readNoise = 2;
  auto na = test::makeRig(noisyA);
  auto nb = test::makeRig(noisyB);
  presentBoard(*na);
  presentBoard(*nb);
  const CameraFrame fa = capture(*na, kSecond);
  const CameraFrame fb = capture(*nb, kSecond);
  const CameraFrame clean = capture(*a, kSecond);
  EXPECT_FALSE(fa.image == fb.image);
  // What differs is zero-mean noise of the configured strength around the
  // same clean frame.
  cv::Mat da = (test::asMat(fa.linear) - test::asMat(clean.linear)) * 255.0;
  cv::Mat db = (test::asMat(fb.linear) - test::asMat(clean.linear)) * 255.0;
  cv::Scalar meanA, stdA, meanB, stdB;
  cv::meanStdDev(da.reshape(1), meanA, stdA);
  cv::meanStdDev(db.reshape(1), meanB, stdB);
  EXPECT_NEAR(meanA[0], 0.0, 0.02);
  EXPECT_NEAR(meanB[0], 0.0, 0.02);
  EXPECT_NEAR(stdA[0], 2.0, 0.1);
  EXPECT_NEAR(stdB[0], 2.0, 0.1);
}

TEST(Determinism, FlatRegionNoiseMatchesTheConfiguredNoise) {
  Scene clean = test::planeScene();
  clean.camera.pose.position = {0, 0, 2.2};
  Scene noisy = clean;
  noisy.camera.readNoise = 3;
  noisy.camera.shotNoise = 0.2;
  auto a = test::makeRig(clean);
  auto b = test::makeRig(noisy);
  const Image grey = test::solid(320, 200, 160);
  ASSERT_EQ(a->present(0, grey.view(), 0, 1), 1);
  ASSERT_EQ(b->present(0, grey.view(), 0, 1), 1);
  const CameraFrame fa = capture(*a, kSecond);
  const CameraFrame fb = capture(*b, kSecond);
  const cv::Rect flat(180, 110, 120, 80);
  cv::Mat signal = test::asMat(fa.linear)(flat) * 255.0;
  const double level = cv::mean(signal.reshape(1))[0];
  ASSERT_GT(level, 60.0);
  const double expected = std::sqrt(3.0 * 3.0 + 0.2 * level);
  // In linear values, and in the 8-bit output where quantisation adds 1/12.
  cv::Mat noise = test::asMat(fb.linear)(flat) * 255.0 - signal;
  cv::Scalar mean, std;
  cv::meanStdDev(noise.reshape(1), mean, std);
  EXPECT_NEAR(std[0], expected, 0.1 * expected);
  // The frames are BGRA8: leave the constant alpha out.
  cv::Mat levels;
  cv::Mat cleanLevels;
  cv::cvtColor(test::asMat(fb.image)(flat), levels, cv::COLOR_BGRA2BGR);
  cv::cvtColor(test::asMat(fa.image)(flat), cleanLevels, cv::COLOR_BGRA2BGR);
  levels.convertTo(levels, CV_64F);
  cleanLevels.convertTo(cleanLevels, CV_64F);
  const cv::Mat difference = levels - cleanLevels;
  cv::meanStdDev(difference.reshape(1), mean, std);
  const double withQuantisation = std::sqrt(expected * expected + 1.0 / 12 + 1.0 / 12);
  EXPECT_NEAR(std[0], withQuantisation, 0.1 * withQuantisation);
}

}  // namespace
}  // namespace sim
