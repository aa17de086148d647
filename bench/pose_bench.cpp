// Costs of the pose solvers over 1920 x 1080 maps: the view pose calibration
// from a measured map (sampling, solve, displacement of every pixel, with and
// without the absent-value fill) and the two automatic display poses of a
// measured curved screen. Peers in the same program: OpenCV's projectPoints
// over the same screen points (the per-pixel projection the displacement map
// needs) and perspectiveTransform over the same 3D points (one projection
// pass, what each automatic pose does at least once).
//
// Every run warms up first: the first round faults the maps in.

#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <vector>

#include "core/records/optics/QVAutoDisplayPose.h"
#include "core/records/optics/QVViewPoseCalibration.h"
#include "core/runtime/services/QVLibraryInit.h"

namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

void MakeMap(SQVImgBuffer& map, int32_t w, int32_t h, int32_t frames) {
  SQVImgFormat f;
  f.Init(w, h, kQVImgFloatBGR, "map", frames, 0, 0, 0);
  map.Create(&f, 1);
}

float* Pixel(const SQVImgBuffer& map, int32_t frame, int32_t x, int32_t y) {
  return reinterpret_cast<float*>(map.GetFrame(frame)->pData + static_cast<size_t>(y) * map.fmt.BytPerLn) + 3 * x;
}

SQVModelPoseParameter3D Pose(const double eye[3], const double view[3], const double right[3], const double up[3],
                             double w, double h, double f) {
  SQVModelPoseParameter3D p;
  p.bFilled = 1;
  p.width = w, p.height = h;
  p.EyePoint = {eye[0], eye[1], eye[2], 1};
  p.ViewDir = {view[0], view[1], view[2], 1};
  p.DevX = {right[0], right[1], right[2], 1};
  p.DevY = {up[0], up[1], up[2], 1};
  p.ViewSize = {w / f, h / f};
  p.Center = {0.5, 0.5};
  return p;
}

// A projector looking straight at the wall z = 0 and a camera looking at it
// from the side: the projector's measured map of the camera.
struct MeasuredWall {
  SQVImgBuffer measured;
  SQVImgBuffer displacement;
  SQVModelPoseParameter3D reference;
  SQVIntrinsicParameter intrinsics;
  std::vector<cv::Point3d> screen;

  MeasuredWall() {
    const double eye[3] = {0, 0, 4}, view[3] = {0, 0, -1}, right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    const SQVModelPoseParameter3D device = Pose(eye, view, right, up, kW, kH, 2300);
    const double s = 1.0 / std::sqrt(1.0 + 0.09);
    const double ceye[3] = {1.2, 0.3, 5}, cview[3] = {-0.3 * s, 0, -s}, cright[3] = {s, 0, -0.3 * s};
    reference = Pose(ceye, cview, cright, up, 1600, 1200, 1500);
    intrinsics.width = kW, intrinsics.height = kH;
    intrinsics.FocalLengthX = intrinsics.FocalLengthY = 2300;
    intrinsics.PrincipalPointX = kW / 2.0f, intrinsics.PrincipalPointY = kH / 2.0f;
    MakeMap(measured, kW, kH, 0);
    MakeMap(displacement, kW + 1, kH + 1, 0);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        double p[3], px[2];
        device.PixelToPlaneZ0(p, x, y);
        reference.PointToPixel(px, p[0], p[1], p[2]);
        float* m = Pixel(measured, 0, x, y);
        m[0] = static_cast<float>(px[0] / 1600), m[1] = static_cast<float>(px[1] / 1200), m[2] = 1.0f;
        screen.emplace_back(p[0], p[1], p[2]);
      }
    }
  }
};

MeasuredWall& Wall() {
  static MeasuredWall* wall = new MeasuredWall();
  return *wall;
}

void BM_CalibrateViewPoseFromMap(benchmark::State& state) {
  MeasuredWall& w = Wall();
  QVSetFillAbsentDisplValues(static_cast<int32_t>(state.range(0)));
  SQVModelPoseParameter3D pose;
  auto run = [&] {
    SQVIntrinsicParameter k = w.intrinsics;
    return QVCalibrateViewPoseFromMap(pose, w.displacement, w.reference, w.measured, 0, nullptr, &k, nullptr);
  };
  if (run() != 1) state.SkipWithError("the solve failed");
  for (auto _ : state) benchmark::DoNotOptimize(run());
  QVSetFillAbsentDisplValues(1);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_CalibrateViewPoseFromMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PeerProjectPoints(benchmark::State& state) {
  MeasuredWall& w = Wall();
  const cv::Matx33d K(2300, 0, kW / 2.0, 0, 2300, kH / 2.0, 0, 0, 1);
  const cv::Vec3d rvec(3.14159265358979, 0, 0), tvec(0, 0, 4);
  std::vector<cv::Point2d> pixels;
  cv::projectPoints(w.screen, rvec, tvec, K, cv::noArray(), pixels);
  for (auto _ : state) {
    cv::projectPoints(w.screen, rvec, tvec, K, cv::noArray(), pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PeerProjectPoints)->Unit(benchmark::kMillisecond);

// A cylinder section of radius 4 around the eye's vertical line, 100 degrees
// wide and 2.5 high, every pixel measured.
struct CurvedScreen {
  SQVImgBuffer map;
  std::vector<cv::Point3f> points;
  CurvedScreen() {
    MakeMap(map, kW, kH, 2);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        const double a = (-50.0 + 100.0 * x / (kW - 1)) * 3.14159265358979 / 180.0;
        float* m = Pixel(map, 0, x, y);
        m[0] = m[1] = 0.0f, m[2] = 1.0f;
        float* p = Pixel(map, 1, x, y);
        p[0] = static_cast<float>(4 * std::sin(a));
        p[1] = static_cast<float>(1.25 - 2.5 * y / (kH - 1));
        p[2] = static_cast<float>(-4 * std::cos(a));
        points.emplace_back(p[0], p[1], p[2]);
      }
    }
  }
};

CurvedScreen& Curved() {
  static CurvedScreen* screen = new CurvedScreen();
  return *screen;
}

const float kEye[3] = {0.2f, 0.1f, 0.5f};

void BM_AutoDisplayPose2(benchmark::State& state) {
  CurvedScreen& s = Curved();
  SQVModelPoseParameter3D pose;
  auto run = [&] { return AutoDisplayPose2(pose, s.map, 0, 1, -1, kEye, false, true, 0.0f, nullptr, nullptr); };
  if (run() != 1) state.SkipWithError("no pose");
  for (auto _ : state) benchmark::DoNotOptimize(run());
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_AutoDisplayPose2)->Unit(benchmark::kMillisecond);

void BM_AutoDisplayPose(benchmark::State& state) {
  CurvedScreen& s = Curved();
  SQVModelPoseParameter3D pose;
  auto run = [&] { return AutoDisplayPose(pose, s.map, 0, 1, kEye, 0.0f, nullptr, nullptr); };
  if (run() != 1) state.SkipWithError("no pose");
  for (auto _ : state) benchmark::DoNotOptimize(run());
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_AutoDisplayPose)->Unit(benchmark::kMillisecond);

void BM_PeerPerspectiveTransform(benchmark::State& state) {
  CurvedScreen& s = Curved();
  const cv::Matx44d m(1, 0, 0, -0.2, 0, 1, 0, -0.1, 0, 0, 1, -0.5, 0, 0, -1, 0.5);
  std::vector<cv::Point3f> out;
  cv::perspectiveTransform(s.points, out, m);
  for (auto _ : state) {
    cv::perspectiveTransform(s.points, out, m);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PeerPerspectiveTransform)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
