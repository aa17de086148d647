// Costs of the black-level map over a 1920 x 1200 three-channel float frame
// with 20 contours: the render and pack pass, and the packing alone, against
// plain memset of the bytes the pass must write (the map and the secondary
// frame); the box filter of the post-processing at radius 16 (sliding sums),
// against OpenCV's box filter of the same frame; and the edge softening at
// radius 8, on one thread and in bands on a pool of 8 threads. Every run
// warms up first.

#include <benchmark/benchmark.h>

#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "core/records/params/QVOverlapContourSet.h"
#include "core/runtime/pools/QVBandPool.h"

namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1200;

// Ten main contours and a margin around each, spread over the frame.
void MakeSet(SQVOverlapContourSet& set) {
  SQVContourGroups groups;
  groups.Setup(kW, kH);
  for (int i = 0; i < 10; ++i) {
    const int32_t x0 = 60 + 170 * i;
    const int32_t y0 = 80 + 90 * (i % 5);
    const int32_t corners[4][2] = {{x0, y0}, {x0, y0 + 700}, {x0 + 260, y0 + 700}, {x0 + 260, y0}};
    for (int ring = 0; ring < 2; ++ring) {
      SQVContourGroup g;
      g.iFirstPt = static_cast<uint32_t>(groups.points.count);
      g.qPts = 4;
      g.fParam = ring == 0 ? (kQVContourClosed | kQVContourMain) : kQVContourClosed;
      for (const auto& c : corners) {
        SQVContourPoint p;
        p.posX = c[0] + (ring == 0 ? 0 : (c[0] == x0 ? -20 : 20));
        p.posY = c[1] + (ring == 0 ? 0 : (c[1] == y0 ? -20 : 20));
        p.coordX = static_cast<double>(p.posX) / kW;
        p.coordY = static_cast<double>(p.posY) / kH;
        p.bMark = 1;
        groups.points.Append(&p);
      }
      g.linkedID = ring == 0 ? -1 : groups.groups[groups.groups.count - 1].id;
      g.id = groups.NewGroupId();
      groups.groups.Append(&g);
    }
  }
  set.SetContours(groups, 0);
}

void BM_PackPass(benchmark::State& state) {
  SQVOverlapContourSet set;
  MakeSet(set);
  SQVImgBuffer image;
  image.Prepare(kW, kH, kQVImgFloatBGR, 1, 1);
  for (auto _ : state) benchmark::DoNotOptimize(set.ApplyToImage(&image, 0));
}
BENCHMARK(BM_PackPass)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// The packing alone: a set without contours renders nothing.
void BM_PackOnly(benchmark::State& state) {
  SQVOverlapContourSet set;
  SQVContourGroups none;
  none.Setup(kW, kH);
  set.SetContours(none, 0);
  SQVImgBuffer image;
  image.Prepare(kW, kH, kQVImgFloatBGR, 1, 1);
  for (auto _ : state) benchmark::DoNotOptimize(set.ApplyToImage(&image, 0));
}
BENCHMARK(BM_PackOnly)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// Peer: writing the map (three floats a pixel) and the secondary frame (four)
// once each, which the render and pack pass cannot do without.
void BM_FrameWritesPeer(benchmark::State& state) {
  std::vector<float> map(static_cast<size_t>(kW) * kH * 3, 1.0f);
  std::vector<float> second(static_cast<size_t>(kW) * kH * 4, 1.0f);
  for (auto _ : state) {
    std::memset(map.data(), 0, map.size() * sizeof(float));
    std::memset(second.data(), 0, second.size() * sizeof(float));
    benchmark::DoNotOptimize(map.data());
    benchmark::DoNotOptimize(second.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameWritesPeer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

std::vector<float> PackedFrame() {
  SQVOverlapContourSet set;
  MakeSet(set);
  SQVImgBuffer image;
  image.Prepare(kW, kH, kQVImgFloatBGR, 1, 1);
  set.ApplyToImage(&image, 0);
  const float* p = reinterpret_cast<const float*>(image.frames[0]->pData);
  return std::vector<float>(p, p + static_cast<size_t>(kW) * kH * 3);
}

void BM_BoxFilterSliding(benchmark::State& state) {
  const std::vector<float> src = PackedFrame();
  std::vector<float> dst(src.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(QVBlackLevelBoxFilter(src.data(), dst.data(), kW, kH, 3, int64_t{kW} * 3, 16));
  }
}
BENCHMARK(BM_BoxFilterSliding)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

void BM_BoxFilterOpenCV(benchmark::State& state) {
  std::vector<float> src = PackedFrame();
  const cv::Mat in(kH, kW, CV_32FC3, src.data());
  cv::Mat out;
  for (auto _ : state) {
    cv::boxFilter(in, out, CV_32F, cv::Size(33, 33), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_BoxFilterOpenCV)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

std::vector<float> GreyFrame() {
  const std::vector<float> packed = PackedFrame();
  std::vector<float> grey(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = packed[3 * i];
  return grey;
}

void BM_SoftenOneThread(benchmark::State& state) {
  const std::vector<float> grey = GreyFrame();
  std::vector<float> delta(grey.size());
  for (auto _ : state) {
    QVBlackLevelSoftenRows(grey.data(), delta.data(), kW, kH, kW, 8, kQVPostProcSoftenBoth, 0, kH);
    benchmark::DoNotOptimize(delta.data());
  }
}
BENCHMARK(BM_SoftenOneThread)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

void BM_SoftenBands(benchmark::State& state) {
  const std::vector<float> grey = GreyFrame();
  std::vector<float> delta(grey.size());
  SQVBandPool pool;
  pool.Start(8, 5000);
  const QVBandCallable band = [&](int32_t, int32_t y, int32_t, int32_t rows) {
    QVBlackLevelSoftenRows(grey.data(), delta.data(), kW, kH, kW, 8, kQVPostProcSoftenBoth, y, rows);
    return 0;
  };
  for (auto _ : state) {
    int32_t sum = 0;
    benchmark::DoNotOptimize(pool.Run(&sum, band, SQVBandRect{0, 0, kW, kH}));
  }
  pool.Stop();
}
BENCHMARK(BM_SoftenBands)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
