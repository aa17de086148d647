// Costs of the projector mask's bulk paths on a mask for a 1920 x 1200 view
// whose bitmap was taken from a 1920 x 1200 image: rendering with the colour
// treatment, taking the bitmap from an image, and the byte stream, each
// against memcpy of the same bytes in the same run.
//
// Throughput figures count the bytes of the rendered image or of the byte
// stream once, for memcpy too. Every run warms up first: the first rounds
// fault the buffers in.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVPrjMask.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1200;
constexpr int64_t kImageBytes = int64_t{kWidth} * kHeight * 3;

// A grey 1920 x 1200 image with soft edges, as a mask editor draws them.
const SQVImgBuffer& GreyImage() {
  static SQVImgBuffer image;
  if (image.frames.count == 0) {
    SQVImgFormat f;
    f.Init(kWidth, kHeight, kQVImgBGR, nullptr, 1, 0, 0, 0);
    image.Create(&f, 1);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* row = image.frames[0]->pData + int64_t{y} * f.BytPerLn;
      for (int32_t x = 0; x < kWidth * 3; ++x) row[x] = static_cast<uint8_t>((x / 3 + y) & 0xFF);
    }
  }
  return image;
}

const SQVPrjMask& Mask() {
  static SQVPrjMask mask;
  if (mask.HasBitmap() == 0) {
    mask.Create(kWidth, kHeight, 1);
    mask.SetBitmapFromImage(GreyImage());
    mask.paramScaleRed = 0.9f;
    mask.paramScaleBlue = 0.7f;
    mask.paramBlackPt = 0.02f;
    mask.paramGamma = 0.6f;
    mask.paramScaleInverseGreen = 0.4f;
    const char text[] = "<MaskStack/>";
    mask.SetMaskDefFromText(text, sizeof text - 1);
  }
  return mask;
}

void Render(benchmark::State& state, uint32_t kind) {
  SQVPrjMask mask;
  mask.CopyFrom(Mask());
  mask.fKindOf = kind;
  SQVImgBuffer out;
  for (auto _ : state) {
    if (mask.RenderToImage(&out) != 1) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(out.frames[0]->pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

void BM_MaskRenderPlain(benchmark::State& state) { Render(state, 0); }
void BM_MaskRenderColour(benchmark::State& state) { Render(state, kQVMaskApplyColor); }
void BM_MaskRenderColourInverted(benchmark::State& state) {
  Render(state, kQVMaskApplyColor | kQVMaskInvert);
}
void BM_MaskRenderSaturationClipped(benchmark::State& state) {
  Render(state, kQVMaskApplyColor | kQVMaskSaturate | kQVMaskClip);
}
BENCHMARK(BM_MaskRenderPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_MaskRenderColour)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_MaskRenderColourInverted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_MaskRenderSaturationClipped)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

void BM_MaskSetBitmapFromImage(benchmark::State& state) {
  SQVPrjMask mask;
  mask.Create(kWidth, kHeight, 1);
  for (auto _ : state) {
    if (mask.SetBitmapFromImage(GreyImage()) != 1) state.SkipWithError("set bitmap failed");
    benchmark::DoNotOptimize(mask.MaskBmp.frames[0]->pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_MaskSetBitmapFromImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Peer of rendering and of taking the bitmap: the image's bytes copied.
void BM_MemcpyImage(benchmark::State& state) {
  const SQVImgFrame& src = *GreyImage().frames[0];
  std::vector<uint8_t> dst(src.qBytes, 1);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.pData, src.qBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.qBytes));
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

std::vector<uint8_t> Stream(const SQVPrjMask& mask) {
  std::vector<uint8_t> bytes(mask.BinarySize());
  CQVByteWriter writer(bytes.data(), bytes.size());
  mask.WriteBinary(writer);
  return bytes;
}

void BM_MaskWriteBinary(benchmark::State& state) {
  const SQVPrjMask& mask = Mask();
  std::vector<uint8_t> bytes(mask.BinarySize(), 1);
  for (auto _ : state) {
    CQVByteWriter writer(bytes.data(), bytes.size());
    if (mask.WriteBinary(writer) != 1) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MaskWriteBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Reading mask after mask of one view into one mask, as a receiver of the
// stream does: the bitmap's frame is reused.
void BM_MaskReadBinary(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Stream(Mask());
  SQVPrjMask mask;
  for (auto _ : state) {
    CQVByteReader reader(bytes.data(), bytes.size());
    if (mask.ReadBinary(reader) != 1) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(mask.MaskBmp.frames[0]->pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MaskReadBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Reading into a new mask every round: the bitmap is made afresh.
void BM_MaskReadBinaryIntoNewMask(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Stream(Mask());
  for (auto _ : state) {
    SQVPrjMask mask;
    CQVByteReader reader(bytes.data(), bytes.size());
    if (mask.ReadBinary(reader) != 1) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(mask.MaskBmp.frames[0]->pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MaskReadBinaryIntoNewMask)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// Peer of the stream: its bytes copied into a buffer that exists.
void BM_MemcpyStream(benchmark::State& state) {
  const std::vector<uint8_t> src = Stream(Mask());
  std::vector<uint8_t> dst(src.size(), 1);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_MemcpyStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

}  // namespace

BENCHMARK_MAIN();
