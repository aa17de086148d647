// Costs of the frame operations, statistics, averaging, map rotation and the
// identity map, each beside the OpenCV call (one thread) or the plain memory
// pass that does the same work.
//
// Throughput figures count bytes read plus bytes written on both sides of a
// pair, so the two figures of a pair compare directly.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgOpenCV.h"
#include "core/records/image/QVImgOps.h"
#include "core/records/image/QVImgStats.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr double kWarmUp = 0.2;

SQVImgFormat Format(int w, int h, uint32_t type, int32_t desired = 0) {
  SQVImgFormat f;
  f.Init(w, h, type, nullptr, desired, 0, 0, 0);
  return f;
}

// A frame of random samples: bytes, or floats in 0..1.
struct Frame {
  SQVImgFrame frame;
  explicit Frame(const SQVImgFormat& f, uint32_t seed = 1) {
    frame.Alloc(static_cast<uint32_t>(f.BytPerBm), static_cast<uint32_t>(f.Height), 1);
    std::mt19937 rng(seed);
    if (f.tChannel == kQVChnF32) {
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      for (uint32_t i = 0; i + 4 <= frame.qBytes; i += 4) {
        const float v = unit(rng);
        std::memcpy(frame.pData + i, &v, 4);
      }
    } else {
      for (uint32_t i = 0; i < frame.qBytes; ++i) frame.pData[i] = static_cast<uint8_t>(rng());
    }
  }
  ~Frame() { frame.Release(); }
  cv::Mat Mat(const SQVImgFormat& f) {
    cv::Mat m;
    QVImgFormatToMat(m, f, frame.pData);
    return m;
  }
};

// OpenCV runs on one thread, as the operations here do.
struct OneThread {
  int before = cv::getNumThreads();
  OneThread() { cv::setNumThreads(1); }
  ~OneThread() { cv::setNumThreads(before); }
};

// ---------------------------------------------------------------------------
// Operations 5, 7, 8 and 10. Argument: the image type (0 BGR, 8 float grey).

int64_t OpBytes(const SQVImgFormat& f, int32_t op) {
  // Two frames read and one written, the threshold reads one.
  return static_cast<int64_t>(f.BytPerBm) * (op == kQVImgOpThreshold ? 2 : 3);
}

void Operation(benchmark::State& state, int32_t op) {
  const SQVImgFormat f = Format(kW, kH, static_cast<uint32_t>(state.range(0)));
  Frame a(f, 1), b(f, 2), out(f, 3);
  SQVImgFrame* o = &out.frame;
  for (auto _ : state) {
    if (QVImgFrameOperation(&o, op, &f, &a.frame, op == kQVImgOpThreshold ? nullptr : &b.frame, 0.5f, 0) != 1) {
      state.SkipWithError("refused");
    }
    benchmark::DoNotOptimize(o->pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * OpBytes(f, op));
}

void OpenCvOperation(benchmark::State& state, int32_t op) {
  OneThread one;
  const SQVImgFormat f = Format(kW, kH, static_cast<uint32_t>(state.range(0)));
  Frame a(f, 1), b(f, 2), out(f, 3);
  const cv::Mat ma = a.Mat(f), mb = b.Mat(f);
  cv::Mat mo = out.Mat(f);
  const bool floats = f.tChannel == kQVChnF32;
  for (auto _ : state) {
    switch (op) {
      case kQVImgOpSum: cv::add(ma, mb, mo); break;
      case kQVImgOpAbsDiff: cv::absdiff(ma, mb, mo); break;
      case kQVImgOpDiffClamped:
        cv::subtract(ma, mb, mo);
        // Floats are not limited by the subtraction.
        if (floats) cv::max(mo, 0.0, mo);
        break;
      default:
        // The per-sample binary threshold of the same bytes (OpenCV has no
        // threshold of a channel sum).
        cv::threshold(ma, mo, floats ? 0.5 : 127, floats ? 1.0 : 255, cv::THRESH_BINARY);
        break;
    }
    benchmark::DoNotOptimize(mo.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * OpBytes(f, op));
}

void BM_OpSum(benchmark::State& s) { Operation(s, kQVImgOpSum); }
void BM_OpenCvAdd(benchmark::State& s) { OpenCvOperation(s, kQVImgOpSum); }
void BM_OpAbsDiff(benchmark::State& s) { Operation(s, kQVImgOpAbsDiff); }
void BM_OpenCvAbsDiff(benchmark::State& s) { OpenCvOperation(s, kQVImgOpAbsDiff); }
void BM_OpDiffClamped(benchmark::State& s) { Operation(s, kQVImgOpDiffClamped); }
void BM_OpenCvSubtract(benchmark::State& s) { OpenCvOperation(s, kQVImgOpDiffClamped); }
void BM_OpThreshold(benchmark::State& s) { Operation(s, kQVImgOpThreshold); }
void BM_OpenCvThreshold(benchmark::State& s) { OpenCvOperation(s, kQVImgOpThreshold); }

#define QV_PAIR(ours, peer)                                                                              \
  BENCHMARK(ours)->Arg(kQVImgBGR)->Arg(kQVImgFloatGray)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond); \
  BENCHMARK(peer)->Arg(kQVImgBGR)->Arg(kQVImgFloatGray)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond)
QV_PAIR(BM_OpSum, BM_OpenCvAdd);
QV_PAIR(BM_OpAbsDiff, BM_OpenCvAbsDiff);
QV_PAIR(BM_OpDiffClamped, BM_OpenCvSubtract);
QV_PAIR(BM_OpThreshold, BM_OpenCvThreshold);
#undef QV_PAIR

// Memory bandwidth on this machine: a copy of a BGR frame, counted as read
// plus written.
void BM_Memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(kW) * kH * 3;
  std::vector<uint8_t> src(n, 1), dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(n));
}
BENCHMARK(BM_Memcpy)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Statistics. Argument: the image type (2 grey, 8 float grey).

void BM_FrameStats(benchmark::State& state) {
  const SQVImgFormat f = Format(kW, kH, static_cast<uint32_t>(state.range(0)));
  Frame a(f);
  SQVImgStats s;
  for (auto _ : state) {
    if (QVGetImgFrameStats(&s, a.frame.pData, &f) != 1) state.SkipWithError("refused");
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.BytPerBm);
}

void BM_OpenCvMinMaxMean(benchmark::State& state) {
  OneThread one;
  const SQVImgFormat f = Format(kW, kH, static_cast<uint32_t>(state.range(0)));
  Frame a(f);
  const cv::Mat m = a.Mat(f);
  double mn = 0, mx = 0;
  for (auto _ : state) {
    cv::minMaxLoc(m, &mn, &mx);
    cv::Scalar mean = cv::mean(m);
    benchmark::DoNotOptimize(mn);
    benchmark::DoNotOptimize(mx);
    benchmark::DoNotOptimize(mean);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.BytPerBm);
}
BENCHMARK(BM_FrameStats)->Arg(kQVImgGray)->Arg(kQVImgFloatGray)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCvMinMaxMean)
    ->Arg(kQVImgGray)
    ->Arg(kQVImgFloatGray)
    ->MinWarmUpTime(kWarmUp)
    ->Unit(benchmark::kMicrosecond);

// The BGR statistics have no single OpenCV call; beside them, the grey
// conversion that OpenCV would need first.
void BM_FrameStatsBgr(benchmark::State& state) {
  const SQVImgFormat f = Format(kW, kH, kQVImgBGR);
  Frame a(f);
  SQVImgStats s;
  for (auto _ : state) {
    QVGetImgFrameStats(&s, a.frame.pData, &f);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.BytPerBm);
}
void BM_OpenCvBgrToGray(benchmark::State& state) {
  OneThread one;
  const SQVImgFormat f = Format(kW, kH, kQVImgBGR);
  Frame a(f);
  const cv::Mat m = a.Mat(f);
  cv::Mat grey(kH, kW, CV_8UC1);
  for (auto _ : state) {
    cv::cvtColor(m, grey, cv::COLOR_BGR2GRAY);
    benchmark::DoNotOptimize(grey.data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.BytPerBm);
}
BENCHMARK(BM_FrameStatsBgr)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCvBgrToGray)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Averaging of 8 BGR frames into float BGR, against accumulating them with
// OpenCV and scaling the sum.

constexpr int kAveraged = 8;

int64_t AverageBytes() { return int64_t{kW} * kH * 3 * (kAveraged + 4); }

void BM_AverageFrames(benchmark::State& state) {
  const SQVImgFormat f = Format(kW, kH, kQVImgBGR, kAveraged);
  SQVImgBuffer src;
  src.Create(&f, 1);
  for (int i = 0; i < kAveraged; ++i) {
    Frame r(f, static_cast<uint32_t>(i + 1));
    std::memcpy(src.frames[i]->pData, r.frame.pData, r.frame.qBytes);
  }
  SQVImgBuffer dst;
  for (auto _ : state) {
    if (src.AverageFrames(&dst, 0, kAveraged) != 1) state.SkipWithError("refused");
    benchmark::DoNotOptimize(dst.frames[0]->pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * AverageBytes());
}

void BM_OpenCvAccumulate(benchmark::State& state) {
  OneThread one;
  const SQVImgFormat f = Format(kW, kH, kQVImgBGR);
  std::vector<std::unique_ptr<Frame>> frames;
  std::vector<cv::Mat> mats;
  for (int i = 0; i < kAveraged; ++i) {
    frames.push_back(std::make_unique<Frame>(f, static_cast<uint32_t>(i + 1)));
    mats.push_back(frames.back()->Mat(f));
  }
  cv::Mat acc(kH, kW, CV_32FC3), out(kH, kW, CV_32FC3);
  for (auto _ : state) {
    acc.setTo(0);
    for (const cv::Mat& m : mats) cv::accumulate(m, acc);
    acc.convertTo(out, CV_32F, 1.0 / (255.0 * kAveraged));
    benchmark::DoNotOptimize(out.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * AverageBytes());
}
BENCHMARK(BM_AverageFrames)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCvAccumulate)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// A quarter turn of a 1920 x 1200 float map with its values, against
// cv::rotate followed by a pass that turns the stored coordinates.

constexpr int kMapW = 1920;
constexpr int kMapH = 1200;

int64_t MapBytes() { return int64_t{kMapW} * kMapH * 12 * 2; }

void BM_RotateMapFrame(benchmark::State& state) {
  const SQVImgFormat f = Format(kMapW, kMapH, kQVImgFloatBGR);
  Frame src(f);
  Frame dst(f);
  for (auto _ : state) {
    if (QVRotateMapFrame(&dst.frame, &src.frame, 1, 1.0f, 1.0f, 0) != 1) state.SkipWithError("refused");
    benchmark::DoNotOptimize(dst.frame.pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MapBytes());
}

// The whole buffer operation, which builds the turned buffer anew each time.
void BM_RotateMap(benchmark::State& state) {
  const SQVImgFormat f = Format(kMapW, kMapH, kQVImgFloatBGR);
  SQVImgBuffer map;
  map.Create(&f, 1);
  Frame r(f);
  std::memcpy(map.frames[0]->pData, r.frame.pData, r.frame.qBytes);
  for (auto _ : state) {
    if (map.RotateMap(1, 1.0f, 1.0f, 0) != 1) state.SkipWithError("refused");
    benchmark::DoNotOptimize(map.frames[0]->pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MapBytes());
}

void BM_OpenCvRotateAndValues(benchmark::State& state) {
  OneThread one;
  const SQVImgFormat f = Format(kMapW, kMapH, kQVImgFloatBGR);
  Frame src(f);
  const cv::Mat in = src.Mat(f);
  cv::Mat out(kMapW, kMapH, CV_32FC3);
  for (auto _ : state) {
    cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE);
    for (int y = 0; y < out.rows; ++y) {
      cv::Vec3f* p = out.ptr<cv::Vec3f>(y);
      for (int x = 0; x < out.cols; ++x) p[x] = cv::Vec3f(p[x][1], 1.0f - p[x][0], p[x][2]);
    }
    benchmark::DoNotOptimize(out.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MapBytes());
}
BENCHMARK(BM_RotateMapFrame)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateMap)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvRotateAndValues)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The identity map of a 1920 x 1200 float BGR image, against filling the
// same memory with one value.

void BM_FillNormalizedCoordMap(benchmark::State& state) {
  const SQVImgFormat f = Format(kMapW, kMapH, kQVImgFloatBGR);
  Frame map(f);
  for (auto _ : state) {
    if (QVFillNormalizedCoordMap(map.frame.pData, &f, nullptr, 1.0f) != 1) state.SkipWithError("refused");
    benchmark::DoNotOptimize(map.frame.pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.BytPerBm);
}

void BM_OpenCvSetTo(benchmark::State& state) {
  OneThread one;
  const SQVImgFormat f = Format(kMapW, kMapH, kQVImgFloatBGR);
  Frame map(f);
  cv::Mat m = map.Mat(f);
  for (auto _ : state) {
    m.setTo(cv::Scalar(0.5, 0.25, 1.0));
    benchmark::DoNotOptimize(m.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.BytPerBm);
}
BENCHMARK(BM_FillNormalizedCoordMap)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCvSetTo)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
