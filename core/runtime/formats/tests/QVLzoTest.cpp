#include "core/runtime/formats/QVLzo.h"

#include <lzo/lzo1x.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A float map like the ones the core stores: smooth coordinates and a
// validity channel, three floats per pixel.
std::vector<uint8_t> MakeFloatMap(int width, int height) {
  std::vector<float> map(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* px = &map[(static_cast<size_t>(y) * width + x) * 3];
      px[0] = static_cast<float>(x) / width;
      px[1] = static_cast<float>(y) / height;
      px[2] = (x > 8 && x < width - 8) ? 1.0f : 0.0f;
    }
  }
  std::vector<uint8_t> bytes(map.size() * sizeof(float));
  std::memcpy(bytes.data(), map.data(), bytes.size());
  return bytes;
}

std::vector<uint8_t> Expand(const CQVArrayT<uint8_t>& packed, size_t rawSize) {
  std::vector<uint8_t> raw(rawSize + 16);
  lzo_uint produced = raw.size();
  const int rc = lzo1x_decompress_safe(packed.buffer, packed.count, raw.data(), &produced, nullptr);
  EXPECT_EQ(rc, LZO_E_OK);
  raw.resize(produced);
  return raw;
}

TEST(QVLzoTest, LibraryCheckPassedAtLoad) { EXPECT_EQ(QVLzoCheckPassed(), 1); }

TEST(QVLzoTest, InitSizesWorkMemoryToTheLibraryConstant) {
  SQVLZOCompressor lzo;
  ASSERT_EQ(lzo.Init(), 1);
  EXPECT_EQ(lzo.bReady, 1);
  EXPECT_EQ(lzo.workMem.count * lzo.workMem.elementSize, uint64_t{LZO1X_1_MEM_COMPRESS});
  const uint64_t* memory = lzo.workMem.buffer;
  ASSERT_EQ(lzo.Init(), 1);
  EXPECT_EQ(lzo.workMem.buffer, memory) << "a second Init reuses the memory";
}

TEST(QVLzoTest, FloatMapRoundTripsThroughTheLibraryDecompressor) {
  SQVLZOCompressor lzo;
  ASSERT_EQ(lzo.Init(), 1);
  const std::vector<uint8_t> raw = MakeFloatMap(320, 200);
  ASSERT_EQ(lzo.Compress(lzo.output, raw.data(), raw.size()), 1);
  EXPECT_GT(lzo.output.count, 0u);
  EXPECT_LT(lzo.output.count, raw.size());
  EXPECT_EQ(Expand(lzo.output, raw.size()), raw);

  std::vector<uint8_t> again(raw.size());
  uint64_t produced = 0;
  ASSERT_EQ(QVLzoDecompress(lzo.output.buffer, lzo.output.count, again.data(), again.size(), &produced), 1);
  EXPECT_EQ(produced, raw.size());
  EXPECT_EQ(again, raw);
}

TEST(QVLzoTest, OneByteSourceSizesOutputToWorstCase) {
  SQVLZOCompressor lzo;
  ASSERT_EQ(lzo.Init(), 1);
  CQVArrayT<uint8_t> out;
  const uint8_t one = 0x5A;
  ASSERT_EQ(lzo.Compress(out, &one, 1), 1);
  EXPECT_EQ(QVLzoWorstCase(1), 68u);
  EXPECT_GE(out.capacity, 68u);
  EXPECT_LT(out.count, 68u) << "the count is cut to the compressed length";
  EXPECT_EQ(Expand(out, 1), std::vector<uint8_t>{one});
}

TEST(QVLzoTest, IncompressibleDataStillCompresses) {
  SQVLZOCompressor lzo;
  ASSERT_EQ(lzo.Init(), 1);
  std::mt19937 rng(7);
  std::vector<uint8_t> noise(100000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  ASSERT_EQ(lzo.Compress(lzo.output, noise.data(), noise.size()), 1);
  EXPECT_GE(lzo.output.count, noise.size()) << "random bytes do not shrink";
  EXPECT_LE(lzo.output.count, QVLzoWorstCase(noise.size()));
  EXPECT_EQ(Expand(lzo.output, noise.size()), noise);
}

TEST(QVLzoTest, CompressRefusesWhenNotReadyOrWithoutSource) {
  SQVLZOCompressor lzo;
  CQVArrayT<uint8_t> out;
  ASSERT_EQ(out.SetCount(10), 1);
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(lzo.Compress(out, data, sizeof data), 0);
  EXPECT_EQ(out.count, 0u);
  ASSERT_EQ(lzo.Init(), 1);
  EXPECT_EQ(lzo.Compress(out, nullptr, 4), 0);
  EXPECT_EQ(lzo.Compress(out, data, 0), 0);
  EXPECT_EQ(out.count, 0u);
}

TEST(QVLzoTest, CompressToWritesTheSameBytesIntoTheCallersRoom) {
  SQVLZOCompressor lzo;
  const std::vector<uint8_t> raw = MakeFloatMap(96, 64);
  const uint64_t worst = QVLzoWorstCase(raw.size());
  std::vector<uint8_t> room(worst + 8, 0xCC);
  uint64_t produced = 5;
  EXPECT_EQ(lzo.CompressTo(room.data(), worst, raw.data(), raw.size(), &produced), 0) << "not ready";
  EXPECT_EQ(produced, 0u);
  ASSERT_EQ(lzo.Init(), 1);
  struct Refusal {
    uint8_t* destination;
    uint64_t capacity;
    const uint8_t* source;
    uint64_t n;
    int result;
  } refusals[] = {
      {room.data(), worst, nullptr, raw.size(), 0},
      {room.data(), worst, raw.data(), 0, 0},
      {nullptr, worst, raw.data(), raw.size(), 0},
      // The library may write up to the worst case before it knows better.
      {room.data(), worst - 1, raw.data(), raw.size(), -1},
  };
  for (const Refusal& r : refusals) {
    produced = 5;
    EXPECT_EQ(lzo.CompressTo(r.destination, r.capacity, r.source, r.n, &produced), r.result);
    EXPECT_EQ(produced, 0u);
  }
  EXPECT_EQ(room, std::vector<uint8_t>(worst + 8, 0xCC)) << "a refusal writes nothing";

  ASSERT_EQ(lzo.CompressTo(room.data(), worst, raw.data(), raw.size(), &produced), 1);
  ASSERT_EQ(lzo.Compress(lzo.output, raw.data(), raw.size()), 1);
  ASSERT_EQ(produced, lzo.output.count);
  EXPECT_EQ(std::memcmp(room.data(), lzo.output.buffer, produced), 0);
  for (uint64_t i = worst; i < room.size(); ++i) ASSERT_EQ(room[i], 0xCC) << "byte " << i;
}

TEST(QVLzoTest, ResetFreesBothArraysAndDestroyAfterResetIsHarmless) {
  SQVLZOCompressor lzo;
  ASSERT_EQ(lzo.Init(), 1);
  const uint8_t data[64] = {};
  ASSERT_EQ(lzo.Compress(lzo.output, data, sizeof data), 1);
  lzo.Reset();
  EXPECT_EQ(lzo.bReady, 0);
  EXPECT_EQ(lzo.workMem.buffer, nullptr);
  EXPECT_EQ(lzo.output.buffer, nullptr);
  EXPECT_EQ(lzo.workMem.capacity, 0u);
  EXPECT_EQ(lzo.workMem.elementSize, 8u);
  EXPECT_EQ(lzo.output.elementSize, 1u);
  EXPECT_EQ(lzo.plainSize, 8u);
  lzo.Destroy();
  EXPECT_EQ(lzo.bReady, 0);
  EXPECT_EQ(lzo.Compress(lzo.output, data, sizeof data), 0);
}

TEST(QVLzoTest, CorruptInputNeverWritesBeyondCapacity) {
  SQVLZOCompressor lzo;
  ASSERT_EQ(lzo.Init(), 1);
  const std::vector<uint8_t> raw = MakeFloatMap(64, 64);
  ASSERT_EQ(lzo.Compress(lzo.output, raw.data(), raw.size()), 1);

  // Room for half the block, with guard bytes behind it.
  std::vector<uint8_t> out(raw.size() / 2 + 64, 0xCC);
  uint64_t produced = 7;
  EXPECT_EQ(QVLzoDecompress(lzo.output.buffer, lzo.output.count, out.data(), raw.size() / 2, &produced), -1);
  EXPECT_EQ(produced, 0u);
  for (size_t i = raw.size() / 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC) << "byte " << i;

  std::vector<uint8_t> cut(lzo.output.buffer, lzo.output.buffer + lzo.output.count / 2);
  std::vector<uint8_t> full(raw.size());
  EXPECT_EQ(QVLzoDecompress(cut.data(), cut.size(), full.data(), full.size(), &produced), -1);
  EXPECT_EQ(QVLzoDecompress(nullptr, 4, full.data(), full.size(), &produced), 0);
}

}  // namespace
