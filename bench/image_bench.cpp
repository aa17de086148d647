// Costs of the image buffer's hot paths: pixel conversion of full HD frames
// against memcpy and OpenCV, LZO on correction maps against the raw library
// and zlib, and the parallel block copy against memcpy.
//
// Throughput figures count bytes read plus bytes written, for memcpy too, so
// that the conversions and the copy compare directly.

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgConvert.h"
#include "core/records/image/QVImgOpenCV.h"
#include "core/presentation/QVCopyWorkers.h"
#include "core/runtime/formats/QVLzo.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

SQVImgFormat Format(int w, int h, uint32_t type) {
  SQVImgFormat f;
  f.Init(w, h, type, nullptr, 0, 0, 0, 0);
  return f;
}

std::vector<uint8_t> Pixels(const SQVImgFormat& f) {
  std::vector<uint8_t> v(static_cast<size_t>(f.BytPerBm));
  std::mt19937 rng(1);
  if (f.tChannel == kQVChnF32) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (size_t i = 0; i + 4 <= v.size(); i += 4) {
      const float x = unit(rng);
      std::memcpy(&v[i], &x, 4);
    }
  } else {
    for (auto& b : v) b = static_cast<uint8_t>(rng());
  }
  return v;
}

// A warp map as the calibration stores it: three floats per pixel, smooth
// normalised coordinates and a validity value that is 1 inside the covered
// area and 0 outside.
std::vector<uint8_t> WarpMap(int w, int h) {
  std::vector<float> map(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float* p = &map[(static_cast<size_t>(y) * w + x) * 3];
      const float u = static_cast<float>(x) / w;
      const float v = static_cast<float>(y) / h;
      const bool inside = x > w / 16 && x < w - w / 16 && y > h / 20 && y < h - h / 20;
      p[0] = inside ? u + 0.01f * u * v : 0.0f;
      p[1] = inside ? v - 0.02f * u * u : 0.0f;
      p[2] = inside ? 1.0f : 0.0f;
    }
  }
  std::vector<uint8_t> bytes(map.size() * sizeof(float));
  std::memcpy(bytes.data(), map.data(), bytes.size());
  return bytes;
}

void BM_Memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src(n, 1), dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(n));
}
// The byte counts of a full HD frame of grey, BGR, BGRA and float BGR.
BENCHMARK(BM_Memcpy)->Arg(kW * kH)->Arg(kW * kH * 3)->Arg(kW * kH * 4)->Arg(kW * kH * 12);

// One frame conversion; source and destination of the given types at full HD.
void ConvertFrame(benchmark::State& state, uint32_t dstType, uint32_t srcType, int srcExtraWidth) {
  const SQVImgFormat S = Format(kW + srcExtraWidth, kH, srcType);
  const SQVImgFormat D = Format(kW, kH, dstType);
  const std::vector<uint8_t> src = Pixels(S);
  SQVImgFrame frame;
  frame.Alloc(static_cast<uint32_t>(D.BytPerBm), kH, 1);
  for (auto _ : state) {
    if (QVConvertImgData(&frame, &D, src.data(), &S) != 1) state.SkipWithError("refused");
    benchmark::DoNotOptimize(frame.pData);
    benchmark::ClobberMemory();
  }
  uint32_t dpx = 0, spx = 0;
  QVRowPixelSize(dstType, &dpx);
  QVRowPixelSize(srcType, &spx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * (dpx + spx));
  frame.Release();
}

// Row copies: a crop forces the per-row path.
void BM_RowCopyBgra(benchmark::State& s) { ConvertFrame(s, kQVImgBGRA, kQVImgBGRA, 8); }
void BM_RowCopyFloatBgr(benchmark::State& s) { ConvertFrame(s, kQVImgFloatBGR, kQVImgFloatBGR, 8); }
void BM_RowCopyGray(benchmark::State& s) { ConvertFrame(s, kQVImgGray, kQVImgGray, 8); }
// Byte <-> float and BGR <-> BGRA.
void BM_GrayToFloatGray(benchmark::State& s) { ConvertFrame(s, kQVImgFloatGray, kQVImgGray, 0); }
void BM_FloatGrayToGray(benchmark::State& s) { ConvertFrame(s, kQVImgGray, kQVImgFloatGray, 0); }
void BM_BgrToFloatBgr(benchmark::State& s) { ConvertFrame(s, kQVImgFloatBGR, kQVImgBGR, 0); }
void BM_FloatBgrToBgr(benchmark::State& s) { ConvertFrame(s, kQVImgBGR, kQVImgFloatBGR, 0); }
void BM_BgrToBgra(benchmark::State& s) { ConvertFrame(s, kQVImgBGRA, kQVImgBGR, 0); }
void BM_BgraToBgr(benchmark::State& s) { ConvertFrame(s, kQVImgBGR, kQVImgBGRA, 0); }
void BM_BgrToGray(benchmark::State& s) { ConvertFrame(s, kQVImgGray, kQVImgBGR, 0); }
// Capture formats.
void BM_UyvyToBgr(benchmark::State& s) { ConvertFrame(s, kQVImgBGR, kQVImgUYVY, 0); }
void BM_Yuy2ToBgr(benchmark::State& s) { ConvertFrame(s, kQVImgBGR, kQVImgYUY2, 0); }
BENCHMARK(BM_RowCopyBgra)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowCopyFloatBgr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowCopyGray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrayToFloatGray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloatGrayToGray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BgrToFloatBgr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloatBgrToBgr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BgrToBgra)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BgraToBgr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BgrToGray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UyvyToBgr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Yuy2ToBgr)->Unit(benchmark::kMicrosecond);

// OpenCV's fixed-point YUV conversion and its rounding float-to-byte scale,
// with OpenCV's own threads (as the library is configured) and on one
// thread, which is what the converters here use.
void OpenCvYuv(benchmark::State& state, int code) {
  const int threads = cv::getNumThreads();
  if (state.range(0) == 1) cv::setNumThreads(1);
  const SQVImgFormat S = Format(kW, kH, kQVImgUYVY);
  std::vector<uint8_t> src = Pixels(S);
  const cv::Mat in(kH, kW, CV_8UC2, src.data());
  cv::Mat out(kH, kW, CV_8UC3);
  for (auto _ : state) {
    cv::cvtColor(in, out, code);
    benchmark::DoNotOptimize(out.data);
  }
  cv::setNumThreads(threads);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 5);
}
void BM_OpenCvUyvyToBgr(benchmark::State& s) { OpenCvYuv(s, cv::COLOR_YUV2BGR_UYVY); }
void BM_OpenCvYuy2ToBgr(benchmark::State& s) { OpenCvYuv(s, cv::COLOR_YUV2BGR_YUY2); }
// Argument: 0 OpenCV's threads, 1 one thread.
BENCHMARK(BM_OpenCvUyvyToBgr)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpenCvYuy2ToBgr)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OpenCvFloatBgrToBgr(benchmark::State& state) {
  const int threads = cv::getNumThreads();
  if (state.range(0) == 1) cv::setNumThreads(1);
  const SQVImgFormat S = Format(kW, kH, kQVImgFloatBGR);
  std::vector<uint8_t> src = Pixels(S);
  cv::Mat in;
  QVImgFormatToMat(in, S, src.data());
  cv::Mat out(kH, kW, CV_8UC3);
  for (auto _ : state) {
    in.convertTo(out, CV_8U, 255.0);
    benchmark::DoNotOptimize(out.data);
  }
  cv::setNumThreads(threads);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 15);
}
BENCHMARK(BM_OpenCvFloatBgrToBgr)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------
// LZO on a full HD float warp map (24.9 MB), against the raw library call and
// zlib level 1. Bytes processed are input bytes.

const std::vector<uint8_t>& Map() {
  static const std::vector<uint8_t> map = WarpMap(kW, kH);
  return map;
}

// One untimed call first: the timed calls reuse the warm output buffer.
void BM_LzoCompressor(benchmark::State& state) {
  const auto& map = Map();
  SQVLZOCompressor lzo;
  lzo.Init();
  if (lzo.Compress(lzo.output, map.data(), map.size()) != 1) {
    state.SkipWithError("failed");
    return;
  }
  for (auto _ : state) {
    if (lzo.Compress(lzo.output, map.data(), map.size()) != 1) state.SkipWithError("failed");
    benchmark::DoNotOptimize(lzo.output.buffer);
  }
  // The library's own call beside it (as BM_LzoRaw), the two timed in turn so
  // that a change of load on the machine hits both alike: medians of five.
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  std::vector<uint8_t> out(map.size() + map.size() / 16 + 67);
  std::vector<double> oursMs, peerMs;
  for (int round = 0; round < 6; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    lzo.Compress(lzo.output, map.data(), map.size());
    const auto t1 = std::chrono::steady_clock::now();
    lzo_uint produced = 0;
    lzo1x_1_compress(map.data(), map.size(), out.data(), &produced, work.data());
    const auto t2 = std::chrono::steady_clock::now();
    if (round == 0) continue;  // warm-up of the peer's buffers
    oursMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    peerMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  std::sort(oursMs.begin(), oursMs.end());
  std::sort(peerMs.begin(), peerMs.end());
  state.counters["ours_ms"] = oursMs[2];
  state.counters["peer_ms"] = peerMs[2];
  state.counters["x_peer"] = oursMs[2] / peerMs[2];
  state.counters["ratio"] = static_cast<double>(lzo.output.count) / static_cast<double>(map.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(map.size()));
}
BENCHMARK(BM_LzoCompressor)->Unit(benchmark::kMillisecond);

void BM_LzoRaw(benchmark::State& state) {
  const auto& map = Map();
  lzo_init();
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  std::vector<uint8_t> out(map.size() + map.size() / 16 + 67);
  lzo_uint produced = 0;
  for (auto _ : state) {
    lzo1x_1_compress(map.data(), map.size(), out.data(), &produced, work.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ratio"] = static_cast<double>(produced) / static_cast<double>(map.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(map.size()));
}
BENCHMARK(BM_LzoRaw)->Unit(benchmark::kMillisecond);

void BM_LzoDecompress(benchmark::State& state) {
  const auto& map = Map();
  SQVLZOCompressor lzo;
  lzo.Init();
  lzo.Compress(lzo.output, map.data(), map.size());
  std::vector<uint8_t> back(map.size());
  for (auto _ : state) {
    uint64_t produced = 0;
    QVLzoDecompress(lzo.output.buffer, lzo.output.count, back.data(), back.size(), &produced);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(map.size()));
}
BENCHMARK(BM_LzoDecompress)->Unit(benchmark::kMillisecond);

void BM_ZlibLevel1(benchmark::State& state) {
  const auto& map = Map();
  std::vector<uint8_t> out(compressBound(map.size()));
  uLongf produced = 0;
  for (auto _ : state) {
    produced = out.size();
    compress2(out.data(), &produced, map.data(), map.size(), 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ratio"] = static_cast<double>(produced) / static_cast<double>(map.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(map.size()));
}
BENCHMARK(BM_ZlibLevel1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Parallel block copy against memcpy at the sizes of video frames: 0.5 MB,
// 1 MB, 8 MB (full HD BGRA) and 33 MB (4K BGRA), plus the sizes around the
// single-thread limit.

void CopySizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {256000, 512001, 768000, 1048576, 1310720, 1572864, 1835008, 2097152, 4194304, 8294400, 33177600}) {
    b->Arg(n);
  }
}

void BM_CopyMemcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src(n, 1), dst(n, 0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(n));
}
BENCHMARK(BM_CopyMemcpy)->Apply(CopySizes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Every copy split across the three workers, whatever its size, to find
// the size from which the split pays.
void BM_CopyWorkers(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src(n, 1), dst(n, 0);
  SQVCopyWorkers workers;
  if (workers.Start(10000, 0) != 1) {
    state.SkipWithError("workers did not start");
    return;
  }
  workers.qSingleThreadMax = 0;
  for (auto _ : state) {
    workers.Copy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  workers.Stop(10000);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(n));
}
BENCHMARK(BM_CopyWorkers)->Apply(CopySizes)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
