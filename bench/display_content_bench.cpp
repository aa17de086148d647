// The display content's byte stream on a 3840 x 2160 BGRA content with a
// 65 x 37 warp grid and a projector mask with a 1920 x 1080 bitmap: writing
// and reading the whole record, each against memcpy of the same bytes in the
// same run.
//
// Throughput figures count the bytes of the stream once, for memcpy too.
// Every run warms up first: the first rounds fault the buffers in.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVDisplayContent.h"

namespace {

constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;

const SQVDisplayContent& Content() {
  static SQVDisplayContent content;
  if (content.image.frames.count == 0) {
    content.tKind = kQVContentOwnImage;
    content.fParts = kQVContentPartGrid | kQVContentPartMask;
    SQVImgFormat f;
    f.Init(kWidth, kHeight, kQVImgBGRA, nullptr, 1, 0, 0, 0);
    content.image.Create(&f, 1);
    uint8_t* data = content.image.frames[0]->pData;
    for (uint32_t i = 0; i < content.image.frames[0]->qBytes; ++i) data[i] = static_cast<uint8_t>(i * 31);
    content.warpGrid.MakeDefault(1.777f, 2, 1, 37, 65);
    SQVImgBuffer grey;
    f.Init(1920, 1080, kQVImgBGR, nullptr, 1, 0, 0, 0);
    grey.Create(&f, 1);
    std::memset(grey.frames[0]->pData, 200, grey.frames[0]->qBytes);
    content.mask.Create(kWidth, kHeight, 0);
    content.mask.SetBitmapFromImage(grey);
  }
  return content;
}

std::vector<uint8_t>& Stream() {
  static std::vector<uint8_t> bytes;
  if (bytes.empty()) {
    bytes.resize(Content().BinarySize());
    CQVByteWriter w(bytes.data(), bytes.size());
    Content().WriteBinary(w);
  }
  return bytes;
}

void BM_ContentWriteBinary(benchmark::State& state) {
  const SQVDisplayContent& content = Content();
  std::vector<uint8_t> out(content.BinarySize());
  for (auto _ : state) {
    CQVByteWriter w(out.data(), out.size());
    if (content.WriteBinary(w) != 1) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

void BM_ContentReadBinary(benchmark::State& state) {
  const std::vector<uint8_t>& in = Stream();
  SQVDisplayContent content;
  for (auto _ : state) {
    CQVByteReader r(in.data(), in.size());
    if (content.ReadBinary(r) != 1) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(content.image.frames[0]->pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// The peer: one memcpy of the stream's bytes into a buffer of the same size.
void BM_ContentMemcpy(benchmark::State& state) {
  const std::vector<uint8_t>& in = Stream();
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

BENCHMARK(BM_ContentMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_ContentWriteBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_ContentReadBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

}  // namespace

BENCHMARK_MAIN();
