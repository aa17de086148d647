// Lens distortion: a straight line on the screen is curved in the frame and
// becomes straight again when OpenCV undistorts it with the rig's published
// intrinsics (cv::undistortPoints, or cv::fisheye for the fisheye lens).

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>

#include "sim/tests/TestScenes.h"

namespace sim {
namespace {

struct LensCase {
  const char* name;
  Lens lens;
  double focal;
};

const LensCase kLenses[] = {
    {"Pinhole", Lens{LensModel::kPinhole, -0.3, 0.08, 0.0, 0.0, 0.002, -0.001}, 400},
    {"Fisheye", Lens{LensModel::kFisheye, 0.08, -0.03, 0.01, -0.002, 0.0, 0.0}, 330},
};

// Largest distance of the points from their least-squares line y = a + b x.
double WorstResidual(const std::vector<cv::Point2d>& points) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& p : points) {
    sx += p.x;
    sy += p.y;
    sxx += p.x * p.x;
    sxy += p.x * p.y;
  }
  const double n = static_cast<double>(points.size());
  const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double a = (sy - b * sx) / n;
  double worst = 0;
  for (const auto& p : points) {
    worst = std::max(worst, std::abs(p.y - (a + b * p.x)) / std::sqrt(1 + b * b));
  }
  return worst;
}

class Distortion : public ::testing::TestWithParam<LensCase> {};

TEST_P(Distortion, ProjectedStraightLineIsCurvedAndUndistortsStraight) {
  Scene scene = test::PlaneScene();
  // Fine sub-sampling so that the line's edges are not quantised to thirds of
  // a camera pixel.
  scene.subsamples = 8;
  scene.camera.pose.position = {0, 0, 1.2};
  scene.camera.pose.lookAt = LookAt{{0, 0, 0}, {0, 1, 0}};
  scene.camera.lens = GetParam().lens;
  scene.camera.intrinsics.focal = Vec2{GetParam().focal, GetParam().focal};
  auto rig = test::MakeRig(scene);

  // A soft horizontal line across the top of the picture, 5 projector rows.
  Image line = test::Solid(320, 200, 0);
  const int profile[5] = {64, 192, 255, 192, 64};
  for (int k = 0; k < 5; ++k) {
    for (int32_t x = 0; x < 320; ++x) {
      uint8_t* p = line.Row(12 + k) + 4 * x;
      p[0] = p[1] = p[2] = static_cast<uint8_t>(profile[k]);
    }
  }
  const CameraFrame frame = test::ShowAndCapture(*rig, {line});
  const CameraFrame dark = test::ShowAndCapture(*rig, {test::Solid(320, 200, 0)});

  // Centroid of the line in every column where it is fully visible.
  std::vector<cv::Point2d> centroids;
  double peakAll = 0;
  for (int32_t x = 0; x < frame.linear.Width(); ++x) {
    double peak = 0;
    int32_t at = -1;
    for (int32_t y = 0; y < frame.linear.Height(); ++y) {
      const double v = frame.linear.FloatRow(y)[3 * x + 1] - dark.linear.FloatRow(y)[3 * x + 1];
      if (v > peak) {
        peak = v;
        at = y;
      }
    }
    peakAll = std::max(peakAll, peak);
    if (at < 12 || at >= frame.linear.Height() - 12) {
      continue;
    }
    double sum = 0;
    double moment = 0;
    for (int32_t y = at - 10; y <= at + 10; ++y) {
      const double v = frame.linear.FloatRow(y)[3 * x + 1] - dark.linear.FloatRow(y)[3 * x + 1];
      sum += v;
      moment += v * y;
    }
    if (peak > 0.2) {
      centroids.emplace_back(x, moment / sum);
    }
  }
  ASSERT_GT(centroids.size(), 200u);
  // Keep the columns where the line is at full strength (not at its ends), and
  // average runs of 9 columns: the sampled edges of a tilted line alias by a
  // few hundredths of a pixel from column to column.
  std::vector<cv::Point2d> inner;
  for (size_t i = 10; i + 10 + 9 <= centroids.size(); ++i) {
    cv::Point2d sum(0, 0);
    for (size_t k = 0; k < 9; ++k) {
      sum += centroids[i + k];
    }
    inner.push_back(sum / 9.0);
  }

  const CameraIntrinsics in = rig->GetCameraIntrinsics();
  const cv::Matx33d k = test::CameraMatrix(in.fx, in.fy, in.cx, in.cy);
  std::vector<cv::Point2d> straight;
  if (in.lens.model == LensModel::kFisheye) {
    const cv::Vec4d d(in.lens.k1, in.lens.k2, in.lens.k3, in.lens.k4);
    cv::fisheye::undistortPoints(inner, straight, k, d, cv::noArray(), k);
  } else {
    const std::vector<double> d = {in.lens.k1, in.lens.k2, in.lens.p1, in.lens.p2, in.lens.k3};
    cv::undistortPoints(inner, straight, k, d, cv::noArray(), k,
                        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-12));
  }
  EXPECT_GT(WorstResidual(inner), 2.0);
  EXPECT_LT(WorstResidual(straight), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Lenses, Distortion, ::testing::ValuesIn(kLenses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sim
