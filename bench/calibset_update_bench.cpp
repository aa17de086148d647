// Packing and unpacking a calibration-set update as the network calibration
// sends them: 8 display nodes (each with a 1920 x 1200 view mask and a small
// image) and two 1920 x 1200 images (24-bit and float), against memcpy of
// the same bytes in the same run.
//
// Throughput figures count the packed bytes once, for memcpy too. Every run
// warms up first: the first rounds fault the buffers in.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVCalibSetUpdate.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1200;
constexpr int kNodes = 8;

void Fill(SQVImgBuffer& image, int32_t w, int32_t h, uint32_t type) {
  image.Prepare(w, h, type, 1, 0);
  SQVImgFrame* f = image.frames[0];
  for (uint32_t i = 0; i < f->qBytes; ++i) f->pData[i] = static_cast<uint8_t>(i * 13);
  f->tFill = 1;
}

const SQVCalibSetUpdate& Update() {
  static std::unique_ptr<SQVCalibSetUpdate> update;
  if (!update) {
    update = std::make_unique<SQVCalibSetUpdate>();
    update->fContent = kQVUpdateKnownParts;
    update->warpGrid.MakeDefault(1.6f, kQVPtTopoRegular, 2, 17, 17);
    for (int i = 0; i < kNodes; ++i) {
      auto* node = new SQVMaskImageNode;
      node->id = i;
      node->fReceived = kQVUpdateNodeMask;
      node->mask.Create(kWidth, kHeight, 1);
      Fill(node->image, 64, 40, kQVImgGray);
      update->displayItems.Append(node);
    }
    update->prjMask.Create(kWidth, kHeight, 1);
    Fill(update->image1, kWidth, kHeight, kQVImgBGR);
    Fill(update->image2, kWidth, kHeight, kQVImgFloatGray);
  }
  return *update;
}

std::vector<uint8_t> Packed() {
  std::vector<uint8_t> bytes(Update().PackedSize());
  CQVByteWriter w(bytes.data(), bytes.size());
  Update().Pack(w);
  return bytes;
}

void BM_UpdatePack(benchmark::State& state) {
  const SQVCalibSetUpdate& u = Update();
  std::vector<uint8_t> bytes(u.PackedSize(), 1);
  for (auto _ : state) {
    CQVByteWriter w(bytes.data(), bytes.size());
    if (u.Pack(w) != 1) state.SkipWithError("pack failed");
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_UpdatePack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// Unpacking into one record round after round, as the receiver of a stream
// of updates does.
void BM_UpdateUnpack(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Packed();
  auto u = std::make_unique<SQVCalibSetUpdate>();
  for (auto _ : state) {
    CQVByteReader r(bytes.data(), bytes.size());
    if (u->Unpack(r) != 1) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(u->image2.frames[0]->pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_UpdateUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// Peer: the packed bytes copied into a buffer that exists.
void BM_MemcpyPacked(benchmark::State& state) {
  const std::vector<uint8_t> src = Packed();
  std::vector<uint8_t> dst(src.size(), 1);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_MemcpyPacked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

}  // namespace

BENCHMARK_MAIN();
