// Costs of the warp grid's bulk paths: the binary form of a grid of a million
// points, and its calibration-record element written into the framed form,
// against memcpy of the same bytes, and the step-distance map in its worst
// case against OpenCV's city-block distance transform.
//
// Throughput figures count the bytes of the binary form once, for memcpy too.
// Every run warms up first: the first rounds fault the buffers in.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/xml/Document.h"

namespace {

constexpr uint32_t kSide = 1000;  // 1,000,000 points

const SQVWarpGrid& MillionPointGrid() {
  static SQVWarpGrid grid;
  if (grid.points.count == 0) grid.MakeDefault(1.0f, kQVPtTopoRegular, 0, kSide, kSide);
  return grid;
}

std::vector<uint8_t> Packed(const SQVWarpGrid& grid) {
  std::vector<uint8_t> bytes(grid.PackedSize());
  CQVByteWriter writer(bytes.data(), bytes.size());
  grid.Pack(writer);
  return bytes;
}

void BM_GridPack(benchmark::State& state) {
  const SQVWarpGrid& grid = MillionPointGrid();
  std::vector<uint8_t> bytes(grid.PackedSize(), 1);
  for (auto _ : state) {
    CQVByteWriter writer(bytes.data(), bytes.size());
    if (grid.Pack(writer) != 1) state.SkipWithError("pack failed");
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_GridPack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Unpack into one grid over and over: Unpack resets the grid, so each round
// allocates the points afresh.
void BM_GridUnpack(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Packed(MillionPointGrid());
  SQVWarpGrid grid;
  for (auto _ : state) {
    CQVByteReader reader(bytes.data(), bytes.size());
    if (grid.Unpack(reader) != 1) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(grid.points.buffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_GridUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Peer of Pack: the same bytes into a buffer that exists.
void BM_MemcpyIntoBuffer(benchmark::State& state) {
  const std::vector<uint8_t> src = Packed(MillionPointGrid());
  std::vector<uint8_t> dst(src.size(), 1);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_MemcpyIntoBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Peer of Unpack: the same bytes into freshly allocated memory.
void BM_MemcpyIntoFreshBuffer(benchmark::State& state) {
  const std::vector<uint8_t> src = Packed(MillionPointGrid());
  for (auto _ : state) {
    void* dst = std::malloc(src.size());
    std::memcpy(dst, src.data(), src.size());
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
    std::free(dst);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_MemcpyIntoFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// The element of a calibration record, built afresh and written into the
// framed form each round: the points travel from the grid straight into the
// framed bytes, without a copy on the way.
void BM_GridElementFramed(benchmark::State& state) {
  const SQVWarpGrid& grid = MillionPointGrid();
  const int64_t pointBytes = static_cast<int64_t>(grid.points.count * kQVVCPointSize);
  for (auto _ : state) {
    platform::xml::Document document;
    SQVXmlBinaryWriter writer;
    std::string framed;
    if (grid.WriteToElement(document.AppendElement("Qelvar").AppendElement("VCDef"), &writer) != 1 ||
        QVBuildFramedXml(framed, document, writer, nullptr) != 1) {
      state.SkipWithError("element not written");
      break;
    }
    benchmark::DoNotOptimize(framed.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pointBytes);
}
BENCHMARK(BM_GridElementFramed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Peer: the points' bytes appended to a fresh string, the least any framing
// of them costs.
void BM_PointBytesIntoFreshString(benchmark::State& state) {
  const SQVWarpGrid& grid = MillionPointGrid();
  const size_t pointBytes = grid.points.count * kQVVCPointSize;
  for (auto _ : state) {
    std::string copy;
    copy.append(reinterpret_cast<const char*>(grid.points.buffer), pointBytes);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pointBytes));
}
BENCHMARK(BM_PointBytesIntoFreshString)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// 300 x 300 with one valid corner: the distances run up to 598.
void BM_StepDistanceImage(benchmark::State& state) {
  SQVWarpGrid grid;
  grid.MakeDefault(1.0f, kQVPtTopoRegular, 0, 300, 300);
  grid.points[0].fUse = kQVVCValid;
  SQVImgBuffer image;
  for (auto _ : state) {
    if (grid.MakeStepDistanceImage(&image) != 1) state.SkipWithError("no image");
    benchmark::DoNotOptimize(image.GetFrame(0));
  }
}
BENCHMARK(BM_StepDistanceImage)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.2);

// Peer: OpenCV's exact city-block transform of the same pattern.
void BM_StepDistanceOpenCV(benchmark::State& state) {
  cv::Mat source(300, 300, CV_8U, cv::Scalar(255));
  source.at<uint8_t>(0, 0) = 0;
  cv::Mat distance;
  for (auto _ : state) {
    cv::distanceTransform(source, distance, cv::DIST_L1, 3);
    benchmark::DoNotOptimize(distance.data);
  }
}
BENCHMARK(BM_StepDistanceOpenCV)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.2);

}  // namespace

BENCHMARK_MAIN();
