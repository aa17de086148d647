// Costs of the contour work: simplifying a traced outline of 10,000 points,
// closed (with its quadratic search for the farthest pair) and open, against
// OpenCV's polygon approximation of the same points; and rasterising a
// 1000-point contour over a 3840 x 2160 image space, against OpenCV's
// polygon fill into a cleared mask of the same size.
//
// Simplify turns and flags its points, so every round reloads them with the
// timer paused. Every run warms up first.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/records/params/QVContourGroups.h"
#include "core/records/params/QVContourPoint.h"

namespace {

constexpr int kOutlinePoints = 10000;
constexpr double kTolerance = 1.5;
constexpr double kPi = 3.14159265358979323846;

// A wavy ring of radius about 800 pixels, traced back onto its start.
std::vector<cv::Point2d> ClosedOutline() {
  std::vector<cv::Point2d> ring;
  for (int i = 0; i < kOutlinePoints; ++i) {
    const double a = 2.0 * kPi * i / (kOutlinePoints - 1);
    const double r = 800.0 + 40.0 * std::sin(7.0 * a) + 3.0 * std::sin(97.0 * a);
    ring.push_back({1920.0 + r * std::cos(a), 1080.0 + r * std::sin(a)});
  }
  return ring;
}

// A wavy line across the image.
std::vector<cv::Point2d> OpenOutline() {
  std::vector<cv::Point2d> line;
  for (int i = 0; i < kOutlinePoints; ++i) {
    const double x = 3800.0 * i / (kOutlinePoints - 1);
    line.push_back({x, 1080.0 + 300.0 * std::sin(x / 250.0) + 4.0 * std::sin(x / 3.0)});
  }
  return line;
}

void Load(CQVArrayT<SQVContourPoint>& points, const std::vector<cv::Point2d>& source) {
  points.count = 0;
  for (const cv::Point2d& p : source) {
    SQVContourPoint point;
    point.coordX = p.x;
    point.coordY = p.y;
    points.Append(&point);
  }
}

void SimplifyOutline(benchmark::State& state, const std::vector<cv::Point2d>& outline) {
  CQVArrayT<SQVContourPoint> loaded;
  Load(loaded, outline);
  SQVPolylineSimplifier simplifier;
  for (auto _ : state) {
    state.PauseTiming();
    simplifier.points.CopyFrom(loaded);
    state.ResumeTiming();
    if (simplifier.Simplify(kQVSimplifySegments, kTolerance, kTolerance, 0) != 1) {
      state.SkipWithError("simplify failed");
    }
    benchmark::DoNotOptimize(simplifier.qKept);
  }
  state.counters["kept"] = simplifier.qKept;
}

void ApproximateOutline(benchmark::State& state, const std::vector<cv::Point2d>& outline, bool closed) {
  std::vector<cv::Point2f> points(outline.begin(), outline.end());
  std::vector<cv::Point2f> approximated;
  for (auto _ : state) {
    cv::approxPolyDP(points, approximated, kTolerance, closed);
    benchmark::DoNotOptimize(approximated.data());
  }
  state.counters["kept"] = static_cast<double>(approximated.size());
}

void BM_SimplifyClosedOutline(benchmark::State& state) { SimplifyOutline(state, ClosedOutline()); }
BENCHMARK(BM_SimplifyClosedOutline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

void BM_ApproxPolyDPClosedOutline(benchmark::State& state) {
  ApproximateOutline(state, ClosedOutline(), true);
}
BENCHMARK(BM_ApproxPolyDPClosedOutline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

void BM_SimplifyOpenOutline(benchmark::State& state) { SimplifyOutline(state, OpenOutline()); }
BENCHMARK(BM_SimplifyOpenOutline)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.3);

void BM_ApproxPolyDPOpenOutline(benchmark::State& state) { ApproximateOutline(state, OpenOutline(), false); }
BENCHMARK(BM_ApproxPolyDPOpenOutline)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.3);

// ---------------------------------------------------------------------------
// Rasterisation

constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;
constexpr int kContourPoints = 1000;

// A star-like ring of 1000 vertices around the image centre.
std::vector<cv::Point> Contour() {
  std::vector<cv::Point> contour;
  for (int i = 0; i < kContourPoints; ++i) {
    const double a = 2.0 * kPi * i / kContourPoints;
    const double r = 900.0 + (i % 2 == 0 ? 60.0 : -60.0) + 100.0 * std::sin(5.0 * a);
    contour.push_back(
        {static_cast<int>(1920.0 + 1.6 * r * std::cos(a)), static_cast<int>(1080.0 + r * std::sin(a))});
  }
  return contour;
}

void BM_RasteriseGroup(benchmark::State& state) {
  SQVContourGroups record;
  record.Setup(kWidth, kHeight);
  SQVContourGroup group;
  group.id = record.NewGroupId();
  group.qPts = kContourPoints;
  group.fParam = kQVContourClosed | kQVContourMain;
  for (const cv::Point& p : Contour()) {
    SQVContourPoint point;
    point.posX = p.x;
    point.posY = p.y;
    point.coordX = static_cast<double>(p.x) / kWidth;
    point.coordY = static_cast<double>(p.y) / kHeight;
    point.bMark = point.bSuitable = 1;
    record.points.Append(&point);
  }
  record.groups.Append(&group);
  for (auto _ : state) {
    if (record.RasteriseGroup(0, 1, 0) != 1) state.SkipWithError("rasterise failed");
    benchmark::DoNotOptimize(record.mask.frames[0]->pData);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_RasteriseGroup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

void BM_FillPolyMask(benchmark::State& state) {
  const std::vector<std::vector<cv::Point>> polygons{Contour()};
  cv::Mat mask(kHeight, kWidth, CV_8U);
  for (auto _ : state) {
    mask.setTo(0);
    cv::fillPoly(mask, polygons, cv::Scalar(1), cv::LINE_8);
    benchmark::DoNotOptimize(mask.data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_FillPolyMask)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

}  // namespace

BENCHMARK_MAIN();
