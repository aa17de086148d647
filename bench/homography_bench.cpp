// Costs of the level-0 plane homography: fitting it from four 1920 x 1080
// correction maps, and filling a 3840 x 2160 map from it. Peers in the same
// program: a plain walk over the validity channel of the same four maps
// plus OpenCV's findHomography over as many points as the fit takes, and for
// the fill OpenCV's perspectiveTransform over the same pixel positions and
// memcpy of the map's bytes.
//
// Every run warms up first: the first rounds fault the buffers in.

#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cstring>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVDisplayHomography.h"

namespace {

const double kTruth[9] = {1.1, 0.05, 0.02, -0.03, 0.95, 0.01, 0.08, -0.04, 1.0};

void MakeMap(SQVImgBuffer& map, int32_t width, int32_t height) {
  SQVImgFormat f;
  f.Init(width, height, kQVImgFloatBGR, "map", 1, 0, 0, 0);
  map.Create(&f, 1);
}

float* Pixel(SQVImgBuffer& map, int32_t row, int32_t col) {
  return reinterpret_cast<float*>(map.frames[0]->pData + static_cast<size_t>(row) * map.fmt.BytPerLn) +
         static_cast<size_t>(col) * 3;
}

// Four projectors, each valid in one overlapping quadrant of the camera.
struct FourMaps {
  SQVImgBuffer maps[4];
  const SQVImgBuffer* list[4];
  FourMaps() {
    constexpr int32_t w = 1920;
    constexpr int32_t h = 1080;
    const cv::Matx33d inverse = cv::Matx33d(kTruth).inv();
    const int32_t rects[4][4] = {{0, 0, 1080, 660}, {840, 0, 1920, 660}, {0, 420, 1080, 1080}, {840, 420, 1920, 1080}};
    for (int k = 0; k < 4; ++k) {
      MakeMap(maps[k], w, h);
      for (int32_t row = rects[k][1]; row < rects[k][3]; ++row) {
        for (int32_t col = rects[k][0]; col < rects[k][2]; ++col) {
          const cv::Vec3d p = inverse * cv::Vec3d(static_cast<double>(col) / w, static_cast<double>(row) / h, 1.0);
          float* px = Pixel(maps[k], row, col);
          px[0] = static_cast<float>(p[0] / p[2]);
          px[1] = static_cast<float>(p[1] / p[2]);
          px[2] = 1.0f;
        }
      }
      list[k] = &maps[k];
    }
  }
};

const FourMaps& Maps() {
  static const FourMaps maps;
  return maps;
}

void BM_FitFromMaps(benchmark::State& state) {
  const FourMaps& m = Maps();
  SQVDisplayHomography h;
  for (auto _ : state) {
    if (h.FitFromMaps(m.list, 4, 1920, 1080, 0.5f) != 1) state.SkipWithError("fit failed");
    benchmark::DoNotOptimize(h.HomoMat);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080);
}
BENCHMARK(BM_FitFromMaps)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Peer: the first map's validity walked once and each other map's read at
// every valid pixel (the least the fit reads), then OpenCV's fit over every
// 101st valid pixel.
void BM_PeerScanAndFindHomography(benchmark::State& state) {
  const FourMaps& m = Maps();
  for (auto _ : state) {
    std::vector<cv::Point2f> src;
    std::vector<cv::Point2f> dst;
    int32_t counter = 0;
    const SQVImgFrame* f0 = m.maps[0].frames[0];
    const auto* p0 = reinterpret_cast<const float*>(f0->pData);
    for (int32_t i = 0; i < 1920 * 1080; ++i) {
      if (!(p0[3 * i + 2] > 0.5f)) continue;
      bool overlap = false;
      for (int k = 1; k < 4 && !overlap; ++k)
        overlap = reinterpret_cast<const float*>(m.maps[k].frames[0]->pData)[3 * i + 2] > 0.5f;
      benchmark::DoNotOptimize(overlap);
      if (counter++ == 100) {
        counter = 0;
        src.emplace_back(p0[3 * i], p0[3 * i + 1]);
        dst.emplace_back(static_cast<float>(i % 1920) / 1920.0f, static_cast<float>(i / 1920) / 1080.0f);
      }
    }
    const cv::Mat fitted = cv::findHomography(src, dst, 0, 3.0);
    benchmark::DoNotOptimize(fitted.data);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080);
}
BENCHMARK(BM_PeerScanAndFindHomography)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

constexpr int32_t kFillW = 3840;
constexpr int32_t kFillH = 2160;

struct FillPair {
  SQVImgBuffer map;
  SQVImgBuffer weight;
  FillPair() {
    MakeMap(map, kFillW, kFillH);
    MakeMap(weight, kFillW, kFillH);
    for (int32_t row = 0; row < kFillH; ++row)
      for (int32_t col = 0; col < kFillW; ++col) Pixel(weight, row, col)[2] = (col / 64 + row / 64) % 8 == 0 ? 0.0f : 1.0f;
  }
};

void BM_FillMap(benchmark::State& state) {
  static FillPair pair;
  SQVDisplayHomography h;
  h.bFilled = 1;
  for (int i = 0; i < 9; ++i) h.HomoMat[i] = static_cast<float>(kTruth[i]);
  for (auto _ : state) {
    if (h.FillMap(&pair.map, pair.map.frames[0], &pair.weight, pair.weight.frames[0], 0.5f, 0.0f, 0.0f) != 1)
      state.SkipWithError("fill failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pair.map.fmt.BytPerBm);
}
BENCHMARK(BM_FillMap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Peer: OpenCV projects the same 8.3 million pixel positions (two-channel
// float in and out, no weights).
void BM_PeerPerspectiveTransform(benchmark::State& state) {
  cv::Mat in(kFillH, kFillW, CV_32FC2);
  for (int32_t row = 0; row < kFillH; ++row)
    for (int32_t col = 0; col < kFillW; ++col)
      in.at<cv::Vec2f>(row, col) = cv::Vec2f(static_cast<float>(col) / kFillW, static_cast<float>(row) / kFillH);
  cv::Mat out(kFillH, kFillW, CV_32FC2);
  const cv::Matx33d m(kTruth);
  for (auto _ : state) {
    cv::perspectiveTransform(in, out, m);
    benchmark::DoNotOptimize(out.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFillW * kFillH * 12);
}
BENCHMARK(BM_PeerPerspectiveTransform)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

void BM_PeerMemcpyMap(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(kFillW) * kFillH * 12;
  std::vector<uint8_t> from(bytes, 1);
  std::vector<uint8_t> to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PeerMemcpyMap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

}  // namespace

BENCHMARK_MAIN();
