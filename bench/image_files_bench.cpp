// Costs of the image buffer's files and resizing, each beside its peer in the
// same program: the resize bridge against a direct cv::resize with area
// interpolation on the same memory, and the BMP writer of float maps against
// OpenCV's scaling to bytes plus the same file writes.
//
// OpenCV runs on one thread on both sides, so the figures compare the code
// and not the thread pool. Every benchmark warms up first and reuses its
// buffers; the BMP figures count float input bytes.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFiles.h"
#include "core/records/image/QVImgOpenCV.h"

namespace {

constexpr double kWarmUp = 0.3;

void MakeBuffer(SQVImgBuffer& b, int w, int h, uint32_t type) {
  SQVImgFormat f;
  f.Init(w, h, type, nullptr, 1, 0, 0, 0);
  b.Create(&f, 1);
  std::mt19937 rng(1);
  SQVImgFrame* frame = b.frames[0];
  if (f.tChannel == kQVChnF32) {
    std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
    for (uint32_t i = 0; i + 4 <= frame->qBytes; i += 4) {
      const float v = unit(rng);
      std::memcpy(frame->pData + i, &v, 4);
    }
  } else {
    for (uint32_t i = 0; i < frame->qBytes; ++i) frame->pData[i] = static_cast<uint8_t>(rng());
  }
  frame->tFill = 1;
}

cv::Mat View(SQVImgBuffer& b) {
  cv::Mat m;
  QVImgFormatToMat(m, b.fmt, b.frames[0]->pData);
  return m;
}

// Resizing, one family so that each case runs its three forms side by side.
// Args: form (0 direct cv::resize on the frames' memory, 1 the bridge
// QVConvertResizeImgData, 2 SQVImgBuffer::Resize, which allocates the new
// frame; its source is put back untimed), type, source and destination
// size.
void BM_Resize(benchmark::State& state) {
  cv::setNumThreads(1);
  const int64_t form = state.range(0);
  const uint32_t type = static_cast<uint32_t>(state.range(1));
  const int sw = static_cast<int>(state.range(2));
  const int sh = static_cast<int>(state.range(3));
  const int dw = static_cast<int>(state.range(4));
  const int dh = static_cast<int>(state.range(5));
  SQVImgBuffer src;
  SQVImgBuffer dst;
  MakeBuffer(src, sw, sh, type);
  MakeBuffer(dst, dw, dh, type);
  if (form == 0) {
    state.SetLabel("direct cv::resize");
    cv::Mat from = View(src);
    cv::Mat to = View(dst);
    for (auto _ : state) {
      cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
      benchmark::DoNotOptimize(to.data);
      benchmark::ClobberMemory();
    }
  } else if (form == 1) {
    state.SetLabel("bridge");
    for (auto _ : state) {
      if (QVConvertResizeImgData(dst.frames[0], &dst.fmt, src.frames[0]->pData, &src.fmt) != 1) {
        state.SkipWithError("resize refused");
        break;
      }
      benchmark::ClobberMemory();
    }
  } else {
    state.SetLabel("buffer Resize");
    SQVImgBuffer b;
    b.CopyFrom(src);
    for (auto _ : state) {
      if (b.Resize(dw, dh) != 1) {
        state.SkipWithError("resize refused");
        break;
      }
      state.PauseTiming();
      b.CopyFrom(src);
      state.ResumeTiming();
    }
  }
  cv::setNumThreads(-1);
}
void ResizeCases(benchmark::internal::Benchmark* b) {
  const int64_t cases[][5] = {{kQVImgBGR, 1920, 1080, 640, 360},
                              {kQVImgBGR, 1920, 1080, 1280, 720},
                              {kQVImgFloatBGR, 1920, 1200, 960, 600},
                              {kQVImgGray, 1920, 1080, 640, 360}};
  for (const auto& c : cases) {
    for (int64_t form = 0; form < 3; ++form) b->Args({form, c[0], c[1], c[2], c[3], c[4]});
  }
}
BENCHMARK(BM_Resize)->Apply(ResizeCases)->MinWarmUpTime(kWarmUp)->Unit(benchmark::kMicrosecond);

// BMP of a float map into an open file, rewound each time. Args: type, and 1
// to write bottom-up (the row walk reversed).
void BM_WriteBmpFloat(benchmark::State& state) {
  SQVImgBuffer map;
  MakeBuffer(map, 1920, 1080, static_cast<uint32_t>(state.range(0)));
  FILE* file = std::tmpfile();
  CQVArrayT<uint8_t> scratch;
  const int bottomUp = static_cast<int>(state.range(1));
  for (auto _ : state) {
    std::rewind(file);
    if (map.WriteBmp(file, 0, &scratch, 0, bottomUp, 0, 0) != 1) {
      state.SkipWithError("write failed");
      break;
    }
  }
  std::fclose(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * map.fmt.BytPerBm);
}
BENCHMARK(BM_WriteBmpFloat)
    ->Args({kQVImgFloatBGR, 0})
    ->Args({kQVImgFloatBGR, 1})
    ->Args({kQVImgFloatGray, 0})
    ->MinWarmUpTime(kWarmUp)
    ->Unit(benchmark::kMicrosecond);

// The peer: OpenCV scales the float map to bytes into a kept image, and the
// same header and rows go to the same kind of file.
void BM_WriteBmpFloatOpenCvPeer(benchmark::State& state) {
  cv::setNumThreads(1);
  SQVImgBuffer map;
  const uint32_t type = static_cast<uint32_t>(state.range(0));
  MakeBuffer(map, 1920, 1080, type);
  const cv::Mat from = View(map);
  cv::Mat bytes(1080, 1920, type == kQVImgFloatGray ? CV_8UC1 : CV_8UC3);
  uint8_t header[1078] = {};
  const size_t headerSize = type == kQVImgFloatGray ? 1078 : 54;
  FILE* file = std::tmpfile();
  for (auto _ : state) {
    from.convertTo(bytes, bytes.type(), 255.0);
    std::rewind(file);
    std::fwrite(header, 1, headerSize, file);
    const size_t line = (bytes.cols * bytes.elemSize() + 3) & ~size_t{3};
    for (int y = 0; y < bytes.rows; ++y) std::fwrite(bytes.ptr(y), 1, line, file);
    benchmark::ClobberMemory();
  }
  std::fclose(file);
  cv::setNumThreads(-1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * map.fmt.BytPerBm);
}
BENCHMARK(BM_WriteBmpFloatOpenCvPeer)
    ->Args({kQVImgFloatBGR, 0})
    ->Args({kQVImgFloatGray, 0})
    ->MinWarmUpTime(kWarmUp)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
