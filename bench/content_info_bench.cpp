// The measurement of a display's content from a 3840 x 2160 warp map (three
// and four floats per pixel), beside the OpenCV passes that gather the same
// coverage and bounds: coverage channel thresholded and counted, u and v
// bounds over the covered pixels. The measurement also keeps per-row and
// per-column samples, which the peer does not.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <vector>

#include "core/records/params/QVDisplayContentInfo.h"

namespace {

constexpr int kW = 3840;
constexpr int kH = 2160;
constexpr double kWarmUp = 0.2;

// A slightly rotated projector covering most of its image.
cv::Mat WarpMap(int channels) {
  cv::Mat map(kH, kW, CV_32FC(channels), cv::Scalar::all(0));
  const double a = 0.02;
  for (int r = 0; r < kH; ++r) {
    auto* row = map.ptr<float>(r);
    for (int c = 0; c < kW; ++c) {
      const double x = (c - kW / 2.0) / kW, y = (r - kH / 2.0) / kH;
      float* p = row + static_cast<size_t>(c) * channels;
      p[0] = static_cast<float>(0.5 + 0.45 * (x * std::cos(a) - y * std::sin(a)));
      p[1] = static_cast<float>(0.5 + 0.45 * (x * std::sin(a) + y * std::cos(a)));
      p[2] = (c > 40 && c < kW - 40 && r > 30 && r < kH - 30) ? 1.0f : 0.0f;
    }
  }
  return map;
}

void BM_AnalyseWarpContent(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const cv::Mat map = WarpMap(channels);
  CQVArrayT<SQVContentColumn> work;
  SQVContentInfo info;
  for (auto _ : state) {
    const int ok = QVAnalyseWarpContent(&info, channels == 3 ? 6 : 7, kW, kH, static_cast<int32_t>(map.step),
                                        map.data, &work);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * channels * 4);
}
BENCHMARK(BM_AnalyseWarpContent)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);

void BM_OpenCVCoverageAndBoundsPeer(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const cv::Mat map = WarpMap(channels);
  cv::Mat cover, mask, u, v;
  for (auto _ : state) {
    cv::extractChannel(map, cover, 2);
    cv::compare(cover, 0.5, mask, cv::CMP_GT);
    const int covered = cv::countNonZero(mask);
    cv::extractChannel(map, u, 0);
    cv::extractChannel(map, v, 1);
    double uMin, uMax, vMin, vMax;
    cv::minMaxLoc(u, &uMin, &uMax, nullptr, nullptr, mask);
    cv::minMaxLoc(v, &vMin, &vMax, nullptr, nullptr, mask);
    benchmark::DoNotOptimize(covered);
    benchmark::DoNotOptimize(uMax + vMax);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * channels * 4);
}
BENCHMARK(BM_OpenCVCoverageAndBoundsPeer)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(kWarmUp);

}  // namespace

BENCHMARK_MAIN();
