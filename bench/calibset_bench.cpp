// Costs of the binary calibration stream of a realistic display compound:
// four displays, 1920 x 1200 float maps in PrjBmp and CamBmp (two frames
// each), a 49-point grid, masks, a camera mask, bubbles and per display a
// calibration bitmap, surface areas and contours. Peer in the same program:
// memcpy of the same number of bytes between two buffers of their own, and
// into a freshly allocated buffer for the read into a new set.
//
// Every run warms up first: the first rounds fault the buffers in.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/records/params/QVCalibSet.h"

namespace {

void MakeMaps(SQVImgBuffer& image, int32_t w, int32_t h, int32_t frames) {
  SQVImgFormat f;
  f.Init(w, h, kQVImgFloatBGR, "maps", frames, 0, 0, 0);
  image.Create(&f, 1);
  for (int32_t i = 0; i < frames; ++i) image.FillFrameFloat(i, 0.5f + static_cast<float>(i), 10 + i);
}

struct Compound {
  SQVCalibSet set;
  std::unique_ptr<SQVCalibSetEntry> entry = std::make_unique<SQVCalibSetEntry>();
  std::vector<uint8_t> stream;

  Compound() {
    set.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibDisplayCompound);
    set.VCDef.MakeDefault(1.6f, kQVPtTopoRegular, 1, 7, 7);
    set.PrjMask.Create(1920, 1200, 1);
    set.PrjCalibMask.Create(1920, 1200, 1);
    SQVImgFormat mask;
    mask.Init(1920, 1200, kQVImgGray, "mask", 1, 0, 0, 0);
    set.AdditionalCalibParam.CamMask.Create(&mask, 1);
    MakeMaps(set.PrjBmp, 1920, 1200, 2);
    MakeMaps(set.CamBmp, 1920, 1200, 2);
    for (int i = 0; i < 40; ++i) set.bubbleDetectI.bubbles.Append();
    for (int32_t d = 0; d < 4; ++d) {
      SQVDisplayCalib* c = SQVDisplayCalib::New();
      c->srcPrjInfo.resID = d;
      c->topology.surfAreas.SetCount(2);
      MakeMaps(c->CalibBmp, 480, 300, 1);
      c->OverlapContourSet.Setup(1920, 1200);
      for (int k = 0; k < 64; ++k) c->OverlapContourSet.points.Append();
      c->BlacklevelContourSet.contours.Setup(1920, 1200);
      set.displayCalibs.Append(c);
    }
    set.FillEntry(entry.get());
    stream.resize(set.BinarySize());
    CQVByteWriter cursor(stream.data(), stream.size());
    set.WriteBinary(cursor);
  }
};

Compound& TheCompound() {
  static Compound compound;
  return compound;
}

void BM_WriteBinary(benchmark::State& state) {
  Compound& c = TheCompound();
  std::vector<uint8_t> out(c.stream.size());
  for (auto _ : state) {
    CQVByteWriter cursor(out.data(), out.size());
    if (c.set.WriteBinary(cursor) != 1) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_WriteBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// Into the same set every round, as a receiver that reuses its set does.
void BM_ReadBinary(benchmark::State& state) {
  Compound& c = TheCompound();
  SQVCalibSet back;
  for (auto _ : state) {
    CQVByteReader cursor(c.stream.data(), c.stream.size());
    if (back.ReadBinary(cursor, c.entry.get()) != 1) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back.PrjBmp.frames.buffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.stream.size()));
}
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// Into a new set every round, as a first transfer: the frames are made
// anew, their fresh pages faulted in by the copy.
void BM_ReadBinaryIntoNewSet(benchmark::State& state) {
  Compound& c = TheCompound();
  for (auto _ : state) {
    auto back = std::make_unique<SQVCalibSet>();
    CQVByteReader cursor(c.stream.data(), c.stream.size());
    if (back->ReadBinary(cursor, c.entry.get()) != 1) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back->PrjBmp.frames.buffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.stream.size()));
}
BENCHMARK(BM_ReadBinaryIntoNewSet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// The peer of the read into a new set: memcpy into freshly allocated
// memory.
void BM_PeerMemcpyIntoNewBuffer(benchmark::State& state) {
  Compound& c = TheCompound();
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> out(new uint8_t[c.stream.size()]);
    std::memcpy(out.get(), c.stream.data(), c.stream.size());
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.stream.size()));
}
BENCHMARK(BM_PeerMemcpyIntoNewBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

void BM_PeerMemcpy(benchmark::State& state) {
  Compound& c = TheCompound();
  std::vector<uint8_t> out(c.stream.size());
  for (auto _ : state) {
    std::memcpy(out.data(), c.stream.data(), c.stream.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_PeerMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

}  // namespace

BENCHMARK_MAIN();
