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
#include <string_view>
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
  std::memcpy(dst.data(), src.data(), n);  // first touch outside the timing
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
  QVConvertImgData(&frame, &D, src.data(), &S);  // warm-up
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
BENCHMARK(BM_RowCopyBgra)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowCopyFloatBgr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowCopyGray)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Every conversion beside its OpenCV peer on one thread. The two run in
// turns, each iteration timing one of ours and one of the peer's, so that a
// busy machine weighs on both alike; the figures are medians of the turns.
// Time and bytes_per_second are ours; peer_B/s is OpenCV's and x_peer the
// ratio of the two. OpenCV rounds where the converters truncate, and weighs
// the channels of a grey value where they take the mean: the peer does the
// same amount of work, not the same arithmetic. Where OpenCV has no single
// call for a pair, the peer is the two calls one would write.

int MatType(uint32_t type) {
  switch (type) {
    case kQVImgBGR: return CV_8UC3;
    case kQVImgBGRA: return CV_8UC4;
    case kQVImgGray: return CV_8UC1;
    case kQVImgFloatBGR: return CV_32FC3;
    case kQVImgFloatBGRA: return CV_32FC4;
    case kQVImgFloatGray: return CV_32FC1;
    case kQVImgDoubleGray: return CV_64FC1;
    default: return CV_8UC2;  // 5-5-5, 5-6-5 and the 4:2:2 pairs
  }
}

using Peer = void (*)(const cv::Mat& in, cv::Mat& out, cv::Mat& tmp);

struct Conversion {
  const char* name;
  uint32_t dst;
  uint32_t src;
  bool rows;   // QVConvertPixelRows rather than QVConvertImgData
  bool keyed;  // with a colour key
  Peer peer;
  int width = kW;
  int height = kH;
};

// Converting the depth: to bytes from 0..1 floats, to floats from bytes.
void To8U(const cv::Mat& in, cv::Mat& out) { in.convertTo(out, CV_8U, 255.0); }
void To32F(const cv::Mat& in, cv::Mat& out) { in.convertTo(out, CV_32F, 1.0 / 255.0); }

template <int kCode>
void Cvt(const cv::Mat& in, cv::Mat& out, cv::Mat&) {
  cv::cvtColor(in, out, kCode);
}
template <int kCode>
void CvtThenTo32F(const cv::Mat& in, cv::Mat& out, cv::Mat& tmp) {
  cv::cvtColor(in, tmp, kCode);
  To32F(tmp, out);
}
template <int kCode>
void CvtThenTo64F(const cv::Mat& in, cv::Mat& out, cv::Mat& tmp) {
  cv::cvtColor(in, tmp, kCode);
  tmp.convertTo(out, CV_64F, tmp.depth() == CV_8U ? 1.0 / 255.0 : 1.0);
}
template <int kCode>
void To8UThenCvt(const cv::Mat& in, cv::Mat& out, cv::Mat& tmp) {
  To8U(in, tmp);
  cv::cvtColor(tmp, out, kCode);
}
void Scale8U(const cv::Mat& in, cv::Mat& out, cv::Mat&) { To8U(in, out); }
void Scale32F(const cv::Mat& in, cv::Mat& out, cv::Mat&) { To32F(in, out); }
void Scale64F(const cv::Mat& in, cv::Mat& out, cv::Mat&) {
  in.convertTo(out, CV_64F, in.depth() == CV_8U ? 1.0 / 255.0 : 1.0);
}

const Conversion kConversions[] = {
    {"BM_BgraToBgr", kQVImgBGR, kQVImgBGRA, false, false, Cvt<cv::COLOR_BGRA2BGR>},
    {"BM_GrayToBgr", kQVImgBGR, kQVImgGray, false, false, Cvt<cv::COLOR_GRAY2BGR>},
    {"BM_FloatBgrToBgr", kQVImgBGR, kQVImgFloatBGR, false, false, Scale8U},
    {"BM_FloatBgraToBgr", kQVImgBGR, kQVImgFloatBGRA, false, false, To8UThenCvt<cv::COLOR_BGRA2BGR>},
    {"BM_FloatGrayToBgr", kQVImgBGR, kQVImgFloatGray, false, false, To8UThenCvt<cv::COLOR_GRAY2BGR>},
    {"BM_Rgb555ToBgr", kQVImgBGR, kQVImgRgb555, false, false, Cvt<cv::COLOR_BGR5552BGR>},
    {"BM_Rgb565ToBgr", kQVImgBGR, kQVImgRgb565, false, false, Cvt<cv::COLOR_BGR5652BGR>},
    {"BM_UyvyToBgr", kQVImgBGR, kQVImgUYVY, false, false, Cvt<cv::COLOR_YUV2BGR_UYVY>},
    {"BM_Yuy2ToBgr", kQVImgBGR, kQVImgYUY2, false, false, Cvt<cv::COLOR_YUV2BGR_YUY2>},
    {"BM_BgrToBgra", kQVImgBGRA, kQVImgBGR, false, false, Cvt<cv::COLOR_BGR2BGRA>},
    {"BM_GrayToBgra", kQVImgBGRA, kQVImgGray, false, false, Cvt<cv::COLOR_GRAY2BGRA>},
    {"BM_FloatGrayToBgra", kQVImgBGRA, kQVImgFloatGray, false, false, To8UThenCvt<cv::COLOR_GRAY2BGRA>},
    {"BM_Rgb555ToBgra", kQVImgBGRA, kQVImgRgb555, false, false, Cvt<cv::COLOR_BGR5552BGRA>},
    {"BM_Rgb565ToBgra", kQVImgBGRA, kQVImgRgb565, false, false, Cvt<cv::COLOR_BGR5652BGRA>},
    {"BM_UyvyToBgra", kQVImgBGRA, kQVImgUYVY, false, false, Cvt<cv::COLOR_YUV2BGRA_UYVY>},
    {"BM_Yuy2ToBgra", kQVImgBGRA, kQVImgYUY2, false, false, Cvt<cv::COLOR_YUV2BGRA_YUY2>},
    {"BM_BgrToGray", kQVImgGray, kQVImgBGR, false, false, Cvt<cv::COLOR_BGR2GRAY>},
    {"BM_BgraToGray", kQVImgGray, kQVImgBGRA, false, false, Cvt<cv::COLOR_BGRA2GRAY>},
    {"BM_FloatGrayToGray", kQVImgGray, kQVImgFloatGray, false, false, Scale8U},
    {"BM_BgrToFloatBgr", kQVImgFloatBGR, kQVImgBGR, false, false, Scale32F},
    {"BM_BgraToFloatBgr", kQVImgFloatBGR, kQVImgBGRA, false, false, CvtThenTo32F<cv::COLOR_BGRA2BGR>},
    {"BM_GrayToFloatBgr", kQVImgFloatBGR, kQVImgGray, false, false, CvtThenTo32F<cv::COLOR_GRAY2BGR>},
    {"BM_FloatBgraToFloatBgr", kQVImgFloatBGR, kQVImgFloatBGRA, false, false, Cvt<cv::COLOR_BGRA2BGR>},
    {"BM_FloatGrayToFloatBgr", kQVImgFloatBGR, kQVImgFloatGray, false, false, Cvt<cv::COLOR_GRAY2BGR>},
    {"BM_BgrToFloatGray", kQVImgFloatGray, kQVImgBGR, false, false, CvtThenTo32F<cv::COLOR_BGR2GRAY>},
    {"BM_BgraToFloatGray", kQVImgFloatGray, kQVImgBGRA, false, false, CvtThenTo32F<cv::COLOR_BGRA2GRAY>},
    {"BM_GrayToFloatGray", kQVImgFloatGray, kQVImgGray, false, false, Scale32F},
    {"BM_FloatBgrToFloatGray", kQVImgFloatGray, kQVImgFloatBGR, false, false, Cvt<cv::COLOR_BGR2GRAY>},
    {"BM_FloatBgraToFloatGray", kQVImgFloatGray, kQVImgFloatBGRA, false, false, Cvt<cv::COLOR_BGRA2GRAY>},
    {"BM_BgrToDoubleGray", kQVImgDoubleGray, kQVImgBGR, false, false, CvtThenTo64F<cv::COLOR_BGR2GRAY>},
    {"BM_BgraToDoubleGray", kQVImgDoubleGray, kQVImgBGRA, false, false, CvtThenTo64F<cv::COLOR_BGRA2GRAY>},
    {"BM_GrayToDoubleGray", kQVImgDoubleGray, kQVImgGray, false, false, Scale64F},
    {"BM_FloatBgrToDoubleGray", kQVImgDoubleGray, kQVImgFloatBGR, false, false,
     CvtThenTo64F<cv::COLOR_BGR2GRAY>},
    {"BM_FloatGrayToDoubleGray", kQVImgDoubleGray, kQVImgFloatGray, false, false, Scale64F},
    // The row converter's own pairs; OpenCV has no colour key, so the keyed
    // forms face the same peer as the plain ones.
    {"BM_RowsBgrToBgra", kQVImgBGRA, kQVImgBGR, true, false, Cvt<cv::COLOR_BGR2BGRA>},
    {"BM_RowsBgrToBgraKeyed", kQVImgBGRA, kQVImgBGR, true, true, Cvt<cv::COLOR_BGR2BGRA>},
    {"BM_RowsFloatBgrToBgra", kQVImgBGRA, kQVImgFloatBGR, true, false, To8UThenCvt<cv::COLOR_BGR2BGRA>},
    {"BM_RowsFloatBgrToBgraKeyed", kQVImgBGRA, kQVImgFloatBGR, true, true, To8UThenCvt<cv::COLOR_BGR2BGRA>},
    {"BM_RowsBgrToFloatBgra", kQVImgFloatBGRA, kQVImgBGR, true, false, CvtThenTo32F<cv::COLOR_BGR2BGRA>},
    {"BM_RowsBgrToFloatBgraKeyed", kQVImgFloatBGRA, kQVImgBGR, true, true, CvtThenTo32F<cv::COLOR_BGR2BGRA>},
    {"BM_RowsBgraToFloatBgra", kQVImgFloatBGRA, kQVImgBGRA, true, false, Scale32F},
    {"BM_RowsFloatBgrToFloatBgra", kQVImgFloatBGRA, kQVImgFloatBGR, true, false, Cvt<cv::COLOR_BGR2BGRA>},
    {"BM_RowsFloatBgrToFloatBgraKeyed", kQVImgFloatBGRA, kQVImgFloatBGR, true, true, Cvt<cv::COLOR_BGR2BGRA>},
    {"BM_RowsBgrToRgb555", kQVImgRgb555, kQVImgBGR, true, false, Cvt<cv::COLOR_BGR2BGR555>},
    {"BM_RowsBgrToRgb565", kQVImgRgb565, kQVImgBGR, true, false, Cvt<cv::COLOR_BGR2BGR565>},
    // Capture-sized rows of a small picture: each row is mostly its tail.
    {"BM_UyvyToBgr32x16", kQVImgBGR, kQVImgUYVY, false, false, Cvt<cv::COLOR_YUV2BGR_UYVY>, 32, 16},
    {"BM_Yuy2ToBgra32x16", kQVImgBGRA, kQVImgYUY2, false, false, Cvt<cv::COLOR_YUV2BGRA_YUY2>, 32, 16},
    {"BM_GrayToBgr32x16", kQVImgBGR, kQVImgGray, false, false, Cvt<cv::COLOR_GRAY2BGR>, 32, 16},
};

uint32_t BytesPerPixel(uint32_t type) {
  if (type == kQVImgDoubleGray) return 8;
  uint32_t n = 0;
  QVRowPixelSize(type, &n);
  return n;
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void ConvertBesidePeer(benchmark::State& state, const Conversion& c) {
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  const SQVImgFormat S = Format(c.width, c.height, c.src);
  const SQVImgFormat D = Format(c.width, c.height, c.dst);
  const std::vector<uint8_t> src = Pixels(S);
  SQVImgFrame frame;
  frame.Alloc(static_cast<uint32_t>(D.BytPerBm), static_cast<uint32_t>(c.height), 1);
  const uint32_t dpx = BytesPerPixel(c.dst);
  const uint32_t spx = BytesPerPixel(c.src);
  // A key that some pixels match, taken from the first pixel.
  SQVColorKey key;
  if (c.src == kQVImgBGR) {
    for (int k = 0; k < 3; ++k) key.key[k] = static_cast<float>(src[k]) / 255.0f;
  } else {
    std::memcpy(key.key, src.data(), sizeof key.key);
  }
  auto ours = [&] {
    const int rc =
        c.rows ? QVConvertPixelRows(frame.pData, c.dst, static_cast<uint32_t>(D.BytPerLn), src.data(), c.src,
                                    static_cast<uint32_t>(S.BytPerLn), static_cast<uint32_t>(c.width),
                                    static_cast<uint32_t>(c.height), c.keyed ? &key : nullptr)
               : QVConvertImgData(&frame, &D, src.data(), &S);
    if (rc != 1) state.SkipWithError("refused");
    benchmark::DoNotOptimize(frame.pData);
    benchmark::ClobberMemory();
  };
  const cv::Mat in(c.height, c.width, MatType(c.src), const_cast<uint8_t*>(src.data()),
                   static_cast<size_t>(S.BytPerLn));
  cv::Mat out(c.height, c.width, MatType(c.dst));
  cv::Mat tmp;
  auto peer = [&] {
    c.peer(in, out, tmp);
    benchmark::DoNotOptimize(out.data);
    benchmark::ClobberMemory();
  };
  // Small pictures are converted in batches, so that a turn is long enough
  // to time.
  const int batch = std::max(1, 65536 / (c.width * c.height));
  using Clock = std::chrono::steady_clock;
  auto timed = [&](auto&& f) {
    const auto t0 = Clock::now();
    for (int b = 0; b < batch; ++b) f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  // Warm-up: the first touch of fresh pages and OpenCV's first-call set-up
  // stay out of the figures.
  for (int i = 0; i < 3; ++i) {
    ours();
    peer();
  }
  std::vector<double> mine, theirs;
  for (auto _ : state) {
    const double t = timed(ours);
    state.SetIterationTime(t);
    mine.push_back(t);
    theirs.push_back(timed(peer));
  }
  cv::setNumThreads(threads);
  frame.Release();
  const double bytes = static_cast<double>(c.width) * c.height * (dpx + spx) * batch;
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * bytes));
  if (!mine.empty()) {
    const double oursRate = bytes / Median(mine);
    const double peerRate = bytes / Median(theirs);
    state.counters["med_B/s"] =
        benchmark::Counter(oursRate, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["peer_B/s"] =
        benchmark::Counter(peerRate, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["x_peer"] = oursRate / peerRate;
  }
}

void RegisterConversions() {
  for (const Conversion& c : kConversions) {
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& s) { ConvertBesidePeer(s, c); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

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
  cv::cvtColor(in, out, code);  // warm-up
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
  in.convertTo(out, CV_8U, 255.0);  // warm-up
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

// --pixel_path=scalar|ssse3|avx2 runs the converters on that path (no wider
// than the processor has); the path in use is printed with the context.
QVPixelPath ChoosePixelPath(int& argc, char** argv) {
  constexpr std::string_view kFlag = "--pixel_path=";
  QVPixelPath path = QVPixelPathSupported();
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, kFlag.size()) != kFlag) {
      argv[kept++] = argv[i];
      continue;
    }
    const std::string_view name = arg.substr(kFlag.size());
    path = QVSetPixelPath(name == "scalar"  ? QVPixelPath::kScalar
                          : name == "ssse3" ? QVPixelPath::kSsse3
                                            : QVPixelPath::kAvx2);
  }
  argc = kept;
  return path;
}

const char* PathName(QVPixelPath path) {
  return path == QVPixelPath::kAvx2 ? "avx2" : path == QVPixelPath::kSsse3 ? "ssse3" : "scalar";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("pixel_path", PathName(ChoosePixelPath(argc, argv)));
  RegisterConversions();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
