// Costs of the geometry estimation's correction maps:
// - filling a 100 x 100 point image with 30 % holes at a = 8 (many small
//   homography fits), against OpenCV's Telea inpainting of the same holes in
//   the x and y planes, and against OpenCV fitting one homography of 32
//   points per hole;
// - building the patches of a 64 x 40 point image for a 1920 x 1200 map with
//   1 to 3 hypotheses, normals off and on, against OpenCV fitting one
//   homography of 100 points per cell (the first hypothesis' neighbourhood);
// - rendering that map at a = 2 on one thread and with its patch rows over
//   2, 4 and 8 band threads, against OpenCV's perspectiveTransform of the
//   map's pixel positions (one prediction per pixel where the rendering
//   blends up to 25).
//
// Every run warms up first.

#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVLocalHomographyGrid.h"
#include "core/records/params/QVPointImageFill.h"
#include "core/runtime/pools/QVBandPool.h"

namespace {

constexpr int32_t kMapW = 1920;
constexpr int32_t kMapH = 1200;

// A measured-looking surface: no single homography describes it.
void Surface(double x, double y, double* u, double* v) {
  *u = 0.1 + 0.8 * x + 0.02 * std::sin(6.0 * y) + 0.03 * x * y;
  *v = 0.1 + 0.8 * y + 0.015 * std::cos(5.0 * x);
}

SQVVCPoint& At(SQVImgBuffer& image, int32_t row, int32_t col) {
  return reinterpret_cast<SQVVCPoint*>(image.frames[0]->pData +
                                       static_cast<size_t>(row) * image.fmt.BytPerLn)[col];
}

// A W x H point image spanning the map, every interior point valid.
void MakePointImage(SQVImgBuffer& image, int32_t w, int32_t h) {
  SQVImgFormat f;
  f.Init(w, h, kQVImgVCPoint, "points", 0, 0, 0, 0);
  image.Create(&f, 1);
  for (int32_t g = 1; g < h; ++g) {
    for (int32_t t = 1; t < w; ++t) {
      SQVVCPoint& p = At(image, g, t);
      const float x = static_cast<float>(t - 1) / static_cast<float>(w - 2);
      const float y = static_cast<float>(g - 1) / static_cast<float>(h - 2);
      double u = 0.0;
      double v = 0.0;
      Surface(x, y, &u, &v);
      p.fUse = kQVVCValid;
      p.Position = {x, y, 0.0f};
      p.Texture = {static_cast<float>(u), static_cast<float>(v), 0.0f};
    }
  }
}

// ------------------------------------------------------------ hole filling

struct HoledImage {
  SQVImgBuffer image;
  std::vector<uint8_t> pristine;
  std::vector<std::pair<int32_t, int32_t>> holes;
  HoledImage() {
    MakePointImage(image, 100, 100);
    std::mt19937 random(7);
    for (int32_t g = 1; g < 100; ++g) {
      for (int32_t t = 1; t < 100; ++t) {
        if (random() % 10 < 3) {
          At(image, g, t).fUse = 0;
          holes.emplace_back(g, t);
        }
      }
    }
    pristine.assign(image.frames[0]->pData, image.frames[0]->pData + image.fmt.BytPerBm);
  }
};

const HoledImage& Holed() {
  static const HoledImage holed;
  return holed;
}

void BM_FillPointImageHoles(benchmark::State& state) {
  const HoledImage& h = Holed();
  SQVImgBuffer work;
  work.CopyFrom(h.image);
  for (auto _ : state) {
    // Restoring the holes costs one 520 KB copy per round.
    std::memcpy(work.frames[0]->pData, h.pristine.data(), h.pristine.size());
    if (QVFillPointImageHoles(&work, 8, 50) != 1) state.SkipWithError("fill failed");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(h.holes.size()));
}
BENCHMARK(BM_FillPointImageHoles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

void BM_PeerInpaintTelea(benchmark::State& state) {
  const HoledImage& h = Holed();
  cv::Mat xs(100, 100, CV_32F, cv::Scalar(0));
  cv::Mat ys(100, 100, CV_32F, cv::Scalar(0));
  cv::Mat mask(100, 100, CV_8U, cv::Scalar(0));
  const auto* points = reinterpret_cast<const SQVVCPoint*>(h.pristine.data());
  for (int32_t g = 1; g < 100; ++g) {
    for (int32_t t = 1; t < 100; ++t) {
      xs.at<float>(g, t) = points[g * 100 + t].Texture.X;
      ys.at<float>(g, t) = points[g * 100 + t].Texture.Y;
    }
  }
  for (const auto& [g, t] : h.holes) mask.at<uint8_t>(g, t) = 255;
  cv::Mat outX;
  cv::Mat outY;
  for (auto _ : state) {
    cv::inpaint(xs, mask, outX, 3.0, cv::INPAINT_TELEA);
    cv::inpaint(ys, mask, outY, 3.0, cv::INPAINT_TELEA);
    benchmark::DoNotOptimize(outX.data);
    benchmark::DoNotOptimize(outY.data);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(h.holes.size()));
}
BENCHMARK(BM_PeerInpaintTelea)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// The fits alone: one 32-point homography per hole (a = 8 gathers about 8
// points in each of four quadrants).
void BM_PeerFindHomographyPerHole(benchmark::State& state) {
  const HoledImage& h = Holed();
  std::vector<cv::Point2f> from;
  std::vector<cv::Point2f> to;
  for (int i = 0; i < 32; ++i) {
    const float x = 0.01f * static_cast<float>(i % 6);
    const float y = 0.01f * static_cast<float>(i / 6);
    double u = 0.0;
    double v = 0.0;
    Surface(x, y, &u, &v);
    from.emplace_back(x, y);
    to.emplace_back(static_cast<float>(u), static_cast<float>(v));
  }
  for (auto _ : state) {
    for (size_t k = 0; k < h.holes.size(); ++k) {
      const cv::Mat m = cv::findHomography(from, to, 0, 3.0);
      benchmark::DoNotOptimize(m.data);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(h.holes.size()));
}
BENCHMARK(BM_PeerFindHomographyPerHole)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// ------------------------------------------------------------ patches

const SQVImgBuffer& GridImage() {
  static SQVImgBuffer image;
  static const bool made = [] {
    MakePointImage(image, 64, 40);
    return true;
  }();
  (void)made;
  return image;
}

SQVGeomCorrParam BuildOptions(int32_t hypotheses, int32_t normals) {
  SQVGeomCorrParam p;
  SQVGeomCorrParam::Init(p);
  p.qHomoHypothesis = hypotheses;
  p.bEraseBadSector = normals;
  return p;
}

void BM_Build(benchmark::State& state) {
  const SQVGeomCorrParam param =
      BuildOptions(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  SQVLocalHomographyGrid grid;
  for (auto _ : state) {
    if (grid.Build(&GridImage(), kMapW, kMapH, param, 1920.0f, 1200.0f, nullptr) != 1) {
      state.SkipWithError("build failed");
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 62 * 38);
}
BENCHMARK(BM_Build)
    ->ArgNames({"hypotheses", "normals"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({1, 1})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.3);

// One 100-point fit per inner cell: the first hypothesis' work done by OpenCV.
void BM_PeerFindHomographyPerCell(benchmark::State& state) {
  std::vector<cv::Point2f> from;
  std::vector<cv::Point2f> to;
  for (int i = 0; i < 100; ++i) {
    const float x = 0.016f * static_cast<float>(i % 10);
    const float y = 0.026f * static_cast<float>(i / 10);
    double u = 0.0;
    double v = 0.0;
    Surface(x, y, &u, &v);
    from.emplace_back(x, y);
    to.emplace_back(static_cast<float>(u), static_cast<float>(v));
  }
  for (auto _ : state) {
    for (int k = 0; k < 62 * 38; ++k) {
      const cv::Mat m = cv::findHomography(from, to, 0, 3.0);
      benchmark::DoNotOptimize(m.data);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 62 * 38);
}
BENCHMARK(BM_PeerFindHomographyPerCell)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// ------------------------------------------------------------ rendering

struct Rendering {
  SQVLocalHomographyGrid grid;
  SQVImgBuffer map;
  Rendering() {
    grid.Build(&GridImage(), kMapW, kMapH, BuildOptions(1, 0), 1920.0f, 1200.0f, nullptr);
    SQVImgFormat f;
    f.Init(kMapW, kMapH, kQVImgFloatBGR, "map", 0, 0, 0, 0);
    map.Create(&f, 1);
  }
};

Rendering& Render() {
  static Rendering rendering;
  return rendering;
}

void BM_RenderMap(benchmark::State& state) {
  Rendering& r = Render();
  const auto threads = static_cast<uint32_t>(state.range(0));
  SQVBandPool pool;
  if (threads > 1 && pool.Start(threads, 5000) != 1) state.SkipWithError("pool failed");
  for (auto _ : state) {
    if (r.grid.RenderMap(&r.map, 2, 1.0f, 1, nullptr, threads > 1 ? &pool : nullptr) != 1) {
      state.SkipWithError("render failed");
    }
    benchmark::ClobberMemory();
  }
  pool.Stop();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMapW * kMapH);
}
BENCHMARK(BM_RenderMap)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.5);

void BM_PeerPerspectiveTransform(benchmark::State& state) {
  cv::Mat in(kMapH, kMapW, CV_32FC2);
  for (int32_t row = 0; row < kMapH; ++row) {
    for (int32_t col = 0; col < kMapW; ++col) {
      in.at<cv::Vec2f>(row, col) =
          cv::Vec2f(static_cast<float>(col) / kMapW, static_cast<float>(row) / kMapH);
    }
  }
  cv::Mat out(kMapH, kMapW, CV_32FC2);
  const cv::Matx33d m(0.8, 0.02, 0.1, 0.01, 0.8, 0.1, 0.02, -0.01, 1.0);
  for (auto _ : state) {
    cv::perspectiveTransform(in, out, m);
    benchmark::DoNotOptimize(out.data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMapW * kMapH);
}
BENCHMARK(BM_PeerPerspectiveTransform)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

}  // namespace

BENCHMARK_MAIN();
