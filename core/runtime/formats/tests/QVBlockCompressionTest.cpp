#include "core/runtime/formats/QVBlockCompression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/pools/QVWorkerPool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Any non-null context: the core passes its state, the jobs only require one.
int g_context = 0;
void* const kContext = &g_context;
constexpr uint32_t kLong = 30000;

enum class Fill { kRandom, kZeros, kText, kMixed };

Bytes MakeData(size_t n, uint32_t seed, Fill fill) {
  Bytes v(n);
  std::mt19937 rng(seed);
  static const char kWords[] = "warp blend black level colour projector camera screen ";
  for (size_t i = 0; i < n; ++i) {
    switch (fill) {
      case Fill::kRandom:
        v[i] = static_cast<uint8_t>(rng());
        break;
      case Fill::kZeros:
        v[i] = 0;
        break;
      case Fill::kText:
        v[i] = static_cast<uint8_t>(
            kWords[(i * 7 + seed + (rng() % 3 == 0 ? rng() % 5 : 0)) % (sizeof(kWords) - 1)]);
        break;
      case Fill::kMixed:
        // Alternating stretches of noise and of a slow ramp.
        v[i] = ((i / 9000) % 2 == 0) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(i / 64);
        break;
    }
  }
  return v;
}

Bytes ToBytes(const CQVArrayT<uint8_t>& a) { return Bytes(a.buffer, a.buffer + a.count); }

uint32_t U32At(const Bytes& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, sizeof(v));
  return v;
}
uint64_t U64At(const Bytes& b, size_t at) {
  uint64_t v = 0;
  std::memcpy(&v, b.data() + at, sizeof(v));
  return v;
}
void PutU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, sizeof(v)); }
void PutU64(Bytes& b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, sizeof(v)); }

struct Header {
  uint64_t offset, stored, raw;
  uint32_t kind, reserved;
};

// Reads the headers of a chunked block by their byte offsets.
std::vector<Header> Headers(const Bytes& block) {
  std::vector<Header> h(U32At(block, 0));
  for (size_t i = 0; i < h.size(); ++i) {
    const size_t at = 4 + 32 * i;
    h[i] = {U64At(block, at), U64At(block, at + 8), U64At(block, at + 16), U32At(block, at + 24),
            U32At(block, at + 28)};
  }
  return h;
}

// Rebuilds a chunked block with its chunks in the given order.
Bytes Reorder(const Bytes& block, const std::vector<size_t>& order) {
  const std::vector<Header> h = Headers(block);
  std::vector<size_t> payloadAt(h.size());
  size_t at = 4 + 32 * h.size();
  for (size_t i = 0; i < h.size(); ++i) {
    payloadAt[i] = at;
    at += h[i].stored;
  }
  Bytes out(4 + 32 * h.size());
  PutU32(out, 0, static_cast<uint32_t>(h.size()));
  for (size_t j = 0; j < order.size(); ++j) {
    const Header& x = h[order[j]];
    PutU64(out, 4 + 32 * j, x.offset);
    PutU64(out, 12 + 32 * j, x.stored);
    PutU64(out, 20 + 32 * j, x.raw);
    PutU32(out, 28 + 32 * j, x.kind);
    PutU32(out, 32 + 32 * j, 0);
  }
  for (size_t j : order) {
    out.insert(out.end(), block.begin() + static_cast<ptrdiff_t>(payloadAt[j]),
               block.begin() + static_cast<ptrdiff_t>(payloadAt[j] + h[j].stored));
  }
  return out;
}

// The pool the chunked operations run on: four workers, as the chunk table
// examples assume.
class QVBlockCompressionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pool_ = new SQVWorkerPool();
    ASSERT_EQ(pool_->Start(4), 1);
  }
  static void TearDownTestSuite() {
    delete pool_;
    pool_ = nullptr;
  }

  // Compresses data as a chunked block; fails the test when that does not work.
  Bytes Chunked(const Bytes& data, uint32_t methods, uint64_t minChunk = 10240, float factor = 1.0f) {
    CQVArrayT<uint8_t> out;
    EXPECT_EQ(QVCompressChunked(out, data.data(), data.size(), pool_, kContext, methods, 3, minChunk, factor,
                                kLong),
              1);
    return ToBytes(out);
  }

  int Expand(const Bytes& block, CQVArrayT<uint8_t>& out, bool clear, int32_t* error) {
    return QVDecompressChunked(out, clear, block.data(), block.size(), pool_, kContext, kLong, error);
  }

  static SQVWorkerPool* pool_;
};

SQVWorkerPool* QVBlockCompressionTest::pool_ = nullptr;

struct PlanCase {
  uint64_t size;
  uint32_t workers;
  float factor;
  uint64_t minChunk;
  std::vector<uint64_t> chunks;
};

TEST(QVCompressionChunkPlanTest, ChunkTableSpreadsTheRemainderOverTheFullChunks) {
  const PlanCase cases[] = {
      {100001, 4, 1.0f, 10240, {25001, 25001, 49999}},
      {100000, 4, 1.0f, 10240, {25000, 25000, 25000, 25000}},
      {8000, 4, 1.0f, 10240, {8000}},
      {10240, 4, 1.0f, 10240, {10240}},
      // The remainder spread can leave fewer chunks than workers.
      {30000, 4, 1.0f, 10240, {15000, 15000}},
      {100000, 4, 2.0f, 10240, {12500, 12500, 12500, 12500, 12500, 12500, 12500, 12500}},
      {100000, 8, 0.2f, 1, {100000}},
      {10, 4, 1.0f, 1, {2, 2, 2, 2, 2}},
      {9, 2, 1.0f, 1, {9}},
      {0, 4, 1.0f, 10240, {}},
      {1000, 0, 1.0f, 10240, {}},
      {1000, 4, 0.19f, 10240, {}},
      {1000, 4, 1.0f, 0, {}},
  };
  for (const PlanCase& c : cases) {
    CQVArrayT<uint64_t> lengths;
    const int r = QVPlanCompressionChunks(c.size, c.workers, c.factor, c.minChunk, lengths);
    EXPECT_EQ(r, c.chunks.empty() ? 0 : 1) << c.size;
    EXPECT_EQ(std::vector<uint64_t>(lengths.begin(), lengths.end()), c.chunks)
        << c.size << " bytes, " << c.workers << " workers, factor " << c.factor;
  }
}

TEST(QVCompressionChunkPlanTest, HugeBuffersAreCutIntoChunksBelowFourGiB) {
  for (const uint64_t size : {uint64_t{5} << 30, uint64_t{40} << 30, (uint64_t{1} << 32) + 1}) {
    for (const uint32_t workers : {1u, 2u, 8u}) {
      CQVArrayT<uint64_t> lengths;
      ASSERT_EQ(QVPlanCompressionChunks(size, workers, 1.0f, 10240, lengths), 1);
      uint64_t total = 0;
      for (uint64_t n : lengths) {
        EXPECT_LE(n, uint64_t{0xFFFFFFFF}) << "a chunk size must fit the 32-bit job field";
        total += n;
      }
      EXPECT_EQ(total, size);
    }
  }
}

TEST_F(QVBlockCompressionTest, ChunkedHeaderMatchesGoldenBytes) {
  // One chunk that is stored: methods allow only the chunked mode.
  const Bytes data = MakeData(8000, 5, Fill::kText);
  CQVArrayT<uint8_t> out;
  uint32_t kind = 99;
  int32_t error = -1;
  ASSERT_EQ(QVCompressBuffer(out, &kind, data.data(), data.size(), pool_, kContext, kQVCompressAllowChunked,
                             3, 10240, 1.0f, kLong, &error),
            1);
  EXPECT_EQ(kind, kQVCompressChunked);
  EXPECT_EQ(error, kQVErrNone);
  const Bytes block = ToBytes(out);
  const Bytes golden = {
      0x01, 0x00, 0x00, 0x00,                          // N = 1
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // offset 0
      0x40, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // stored 8000
      0x40, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // raw 8000
      0x00, 0x00, 0x00, 0x00,                          // kind 0
      0x00, 0x00, 0x00, 0x00,                          // reserved
  };
  ASSERT_EQ(block.size(), golden.size() + data.size());
  EXPECT_EQ(Bytes(block.begin(), block.begin() + static_cast<ptrdiff_t>(golden.size())), golden);
  EXPECT_EQ(Bytes(block.begin() + static_cast<ptrdiff_t>(golden.size()), block.end()), data);
}

TEST_F(QVBlockCompressionTest, HandWrittenBlockWithChunksOutOfOrderExpands) {
  // Two stored chunks, the later one first; the u64 fields sit at offsets
  // 4 (mod 8).
  const Bytes block = {
      0x02, 0x00, 0x00, 0x00,                                                                               //
      0x06, 0,    0,    0,    0,    0,   0,   0,   0x04, 0,   0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0,  //
      0x00, 0,    0,    0,    0x00, 0,   0,   0,                                                            //
      0x00, 0,    0,    0,    0,    0,   0,   0,   0x06, 0,   0, 0, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0, 0,  //
      0x00, 0,    0,    0,    0x00, 0,   0,   0,                                                            //
      'G',  'H',  'I',  'J',  'A',  'B', 'C', 'D', 'E',  'F',
  };
  CQVArrayT<uint8_t> out;
  int32_t error = -1;
  ASSERT_EQ(Expand(block, out, true, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ABCDEFGHIJ");
}

TEST_F(QVBlockCompressionTest, ChunkedHeadersTileTheRawDataInTheTableSizes) {
  const Bytes data = MakeData(100001, 3, Fill::kText);
  const Bytes block = Chunked(data, kQVCompressAllowLzo);
  std::vector<Header> h = Headers(block);
  ASSERT_EQ(h.size(), 3u);
  uint64_t payload = 0;
  for (const Header& x : h) {
    EXPECT_EQ(x.reserved, 0u);
    EXPECT_EQ(x.kind, kQVCompressLzo);
    payload += x.stored;
  }
  EXPECT_EQ(block.size(), 4 + 32 * h.size() + payload);
  std::sort(h.begin(), h.end(), [](const Header& a, const Header& b) { return a.offset < b.offset; });
  EXPECT_EQ(h[0].offset, 0u);
  EXPECT_EQ(h[0].raw, 25001u);
  EXPECT_EQ(h[1].offset, 25001u);
  EXPECT_EQ(h[1].raw, 25001u);
  EXPECT_EQ(h[2].offset, 50002u);
  EXPECT_EQ(h[2].raw, 49999u);
}

TEST_F(QVBlockCompressionTest, DataThatDoesNotShrinkIsStored) {
  const Bytes data = MakeData(50000, 9, Fill::kRandom);
  CQVArrayT<uint8_t> out;
  uint32_t kind = 99;
  int32_t error = -1;
  ASSERT_EQ(QVCompressBuffer(out, &kind, data.data(), data.size(), pool_, kContext,
                             kQVCompressAllowLzo | kQVCompressAllowZlib, 9, 10240, 1.0f, kLong, &error),
            1);
  EXPECT_EQ(kind, kQVCompressStored);
  EXPECT_EQ(ToBytes(out), data);
  // In a chunked block every chunk is stored then.
  for (const Header& x : Headers(Chunked(data, kQVCompressAllowLzo | kQVCompressAllowZlib))) {
    EXPECT_EQ(x.kind, kQVCompressStored);
    EXPECT_EQ(x.stored, x.raw);
  }
}

TEST_F(QVBlockCompressionTest, EachChunkChoosesItsOwnKind) {
  // Four chunks of 25000 bytes: noise, ramp, noise, ramp.
  Bytes data;
  for (int i = 0; i < 4; ++i) {
    const Bytes part =
        MakeData(25000, 20 + static_cast<uint32_t>(i), i % 2 == 0 ? Fill::kRandom : Fill::kText);
    data.insert(data.end(), part.begin(), part.end());
  }
  struct KindCase {
    uint32_t methods;
    uint32_t shrunk;
  } cases[] = {{kQVCompressAllowLzo | kQVCompressAllowZlib, kQVCompressLzo},
               {kQVCompressAllowZlib, kQVCompressZlib}};
  for (const KindCase& c : cases) {
    const Bytes block = Chunked(data, c.methods);
    std::vector<Header> h = Headers(block);
    ASSERT_EQ(h.size(), 4u);
    std::sort(h.begin(), h.end(), [](const Header& a, const Header& b) { return a.offset < b.offset; });
    EXPECT_EQ(h[0].kind, kQVCompressStored);
    EXPECT_EQ(h[1].kind, c.shrunk);
    EXPECT_EQ(h[2].kind, kQVCompressStored);
    EXPECT_EQ(h[3].kind, c.shrunk);
    CQVArrayT<uint8_t> out;
    ASSERT_EQ(Expand(block, out, true, nullptr), 1);
    EXPECT_EQ(ToBytes(out), data);
  }
}

TEST_F(QVBlockCompressionTest, LargeBlockRoundTripsWithItsPayloadsCopiedOnThePool) {
  // Megabytes of payload, each chunk's copied into the block by its own job.
  const Bytes data = MakeData(6 * 1024 * 1024 + 16, 6, Fill::kMixed);
  const Bytes block = Chunked(data, kQVCompressAllowLzo);
  const std::vector<Header> h = Headers(block);
  ASSERT_EQ(h.size(), 4u);
  uint64_t payload = 0;
  for (const Header& x : h) payload += x.stored;
  ASSERT_GE(payload, uint64_t{4} << 20);
  ASSERT_EQ(block.size(), 4 + 32 * h.size() + payload);
  CQVArrayT<uint8_t> out;
  ASSERT_EQ(Expand(block, out, true, nullptr), 1);
  EXPECT_TRUE(ToBytes(out) == data);
}

TEST_F(QVBlockCompressionTest, HeadersInAnyOrderExpandToTheSameData) {
  const Bytes data = MakeData(100000, 4, Fill::kMixed);
  const Bytes block = Chunked(data, kQVCompressAllowLzo | kQVCompressAllowZlib);
  ASSERT_EQ(Headers(block).size(), 4u);
  for (const std::vector<size_t>& order :
       {std::vector<size_t>{3, 2, 1, 0}, std::vector<size_t>{1, 3, 0, 2}, std::vector<size_t>{0, 1, 2, 3}}) {
    CQVArrayT<uint8_t> out;
    ASSERT_EQ(Expand(Reorder(block, order), out, true, nullptr), 1);
    EXPECT_EQ(ToBytes(out), data);
  }
}

// A map of float pairs as the calibration stores them: a smooth ramp with
// noise in the low mantissa bits. Plain integer-derived arithmetic, so every
// build makes the same bytes.
Bytes FloatMapBytes(int width, int height) {
  std::vector<float> map(static_cast<size_t>(width) * height * 2);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const float jitter = static_cast<float>(noise >> 28) * 0.0009765625f;
      const size_t at = (static_cast<size_t>(y) * width + x) * 2;
      map[at] = static_cast<float>(x) + jitter;
      map[at + 1] = static_cast<float>(y) * 0.5f - jitter;
    }
  }
  Bytes bytes(map.size() * sizeof(float));
  std::memcpy(bytes.data(), map.data(), bytes.size());
  return bytes;
}

// Stretches of 50000 bytes: noise, text, noise, zeros.
Bytes Stretches() {
  Bytes data;
  const Fill fills[] = {Fill::kRandom, Fill::kText, Fill::kRandom, Fill::kZeros};
  for (size_t i = 0; i < std::size(fills); ++i) {
    const Bytes part = MakeData(50000, 40 + static_cast<uint32_t>(i), fills[i]);
    data.insert(data.end(), part.begin(), part.end());
  }
  return data;
}

uint64_t Fnv1a(const Bytes& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// The chunks appear in the order their jobs finished; sorted by offset the
// block is the same whatever that order was.
Bytes ByOffset(const Bytes& block) {
  const std::vector<Header> h = Headers(block);
  std::vector<size_t> order(h.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return h[a].offset < h[b].offset; });
  return Reorder(block, order);
}

struct GoldenCase {
  const char* name;
  Bytes (*data)();
  uint32_t workers;
  uint32_t methods;
  int32_t level;
  float factor;
  uint64_t blockSize;
  uint64_t hash;
};

// Blocks that files and other cores hold stay byte for byte what they were:
// the chunk table, every chunk's kind and payload, and so the ratio.
TEST_F(QVBlockCompressionTest, ChunkedBlocksKeepTheirBytes) {
  const GoldenCase cases[] = {
      {"float map, LZO, 4 workers", [] { return FloatMapBytes(512, 256); }, 4, 0x10, 1, 1.0f, 662798,
       0x97e28cd1371837e8},
      {"float map, LZO, one worker", [] { return FloatMapBytes(512, 256); }, 1, 0x10, 1, 1.0f, 663010,
       0x5e78ed364b075b73},
      {"float map, zlib, one worker, four chunks", [] { return FloatMapBytes(512, 256); }, 1, 0x08, 9, 4.0f,
       480747, 0x021cb29ea81f6b56},
      {"stretches, both", Stretches, 4, 0x18, 3, 1.0f, 128702, 0xcb321e9382d7c80a},
      {"stretches, zlib", Stretches, 4, 0x08, 6, 1.0f, 116824, 0x29f15d61b04ba0f2},
      {"text, zlib, factor 2.5", [] { return MakeData(200000, 5, Fill::kText); }, 4, 0x08, 1, 2.5f, 84766,
       0x82fd388b267da5ae},
      {"text, zlib, one worker", [] { return MakeData(200000, 7, Fill::kText); }, 1, 0x08, 4, 1.0f, 71697,
       0xe77d2205cbe0622b},
      {"random, both, one worker", [] { return MakeData(70000, 8, Fill::kRandom); }, 1, 0x18, 3, 1.0f, 70036,
       0x7d27e5b9fd12f0e1},
      {"mixed, both, one worker", [] { return MakeData(300001, 6, Fill::kMixed); }, 1, 0x18, 3, 1.0f, 198663,
       0xb30757c8f86db146},
  };
  SQVWorkerPool one;
  ASSERT_EQ(one.Start(1), 1);
  for (const GoldenCase& c : cases) {
    const Bytes data = c.data();
    SQVWorkerPool* pool = c.workers == 1 ? &one : pool_;
    ASSERT_EQ(pool->WorkerCount(), c.workers);
    // Twice on the same output array: a reused array gives the same bytes.
    CQVArrayT<uint8_t> out;
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(QVCompressChunked(out, data.data(), data.size(), pool, kContext, c.methods, c.level, 10240,
                                  c.factor, kLong),
                1)
          << c.name;
      const Bytes block = ToBytes(out);
      const Bytes sorted = ByOffset(block);
      EXPECT_EQ(block.size(), c.blockSize) << c.name;
      EXPECT_EQ(Fnv1a(sorted), c.hash) << c.name << std::hex << " 0x" << Fnv1a(sorted);
      // One worker finishes the chunks in their order.
      if (c.workers == 1) {
        EXPECT_TRUE(block == sorted) << c.name;
      }
      CQVArrayT<uint8_t> raw;
      ASSERT_EQ(Expand(block, raw, true, nullptr), 1) << c.name;
      EXPECT_TRUE(ToBytes(raw) == data) << c.name;
    }
  }
}

// Callers on several threads share the pool, so one worker codes chunks of
// different calls one after the other, and callers that compress on their
// own thread do so at the same time: every block is still its own.
TEST_F(QVBlockCompressionTest, ConcurrentCallersEachGetTheirOwnBlock) {
  struct Caller {
    Bytes data;
    uint32_t methods;
    Bytes expected;
  };
  std::vector<Caller> callers;
  for (uint32_t i = 0; i < 6; ++i) {
    const Fill fill = i % 3 == 0 ? Fill::kMixed : (i % 3 == 1 ? Fill::kText : Fill::kRandom);
    Caller c{MakeData(120000 + 7777 * i, 60 + i, fill), i % 2 == 0 ? 0x38u : 0x18u, {}};
    CQVArrayT<uint8_t> out;
    uint32_t kind = 0;
    ASSERT_EQ(QVCompressBuffer(out, &kind, c.data.data(), c.data.size(), pool_, kContext, c.methods, 3, 10240,
                               2.0f, kLong, nullptr),
              1);
    c.expected = kind == kQVCompressChunked ? ByOffset(ToBytes(out)) : ToBytes(out);
    callers.push_back(std::move(c));
  }
  std::vector<int> mismatches(callers.size(), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < callers.size(); ++t) {
    threads.emplace_back([&, t] {
      const Caller& c = callers[t];
      CQVArrayT<uint8_t> out;
      for (int round = 0; round < 8; ++round) {
        uint32_t kind = 0;
        if (QVCompressBuffer(out, &kind, c.data.data(), c.data.size(), pool_, kContext, c.methods, 3, 10240,
                             2.0f, kLong, nullptr) != 1) {
          ++mismatches[t];
          continue;
        }
        const Bytes block = ToBytes(out);
        if ((kind == kQVCompressChunked ? ByOffset(block) : block) != c.expected) ++mismatches[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(callers.size(), 0));
}

struct Corruption {
  const char* name;
  void (*mutate)(Bytes& block);
  int result;
  int32_t error;
};

TEST_F(QVBlockCompressionTest, CorruptBlocksFailAndLeaveTheOutputAsItWas) {
  const Bytes data = MakeData(100000, 8, Fill::kMixed);
  const Bytes valid = Chunked(data, kQVCompressAllowLzo | kQVCompressAllowZlib);
  ASSERT_EQ(Headers(valid).size(), 4u);
  const Corruption cases[] = {
      {"no chunks", [](Bytes& b) { PutU32(b, 0, 0); }, 0, kQVErrParamMismatch},
      {"more headers than bytes", [](Bytes& b) { PutU32(b, 0, 100000); }, 0, kQVErrParamMismatch},
      {"shorter than the count", [](Bytes& b) { b.resize(3); }, 0, kQVErrParamMismatch},
      {"raw size 0", [](Bytes& b) { PutU64(b, 20 + 32, 0); }, 0, kQVErrParamMissing},
      {"truncated payload", [](Bytes& b) { b.pop_back(); }, -1, kQVErrParamMissing},
      {"stored size past the end", [](Bytes& b) { PutU64(b, 12, U64At(b, 12) + b.size()); }, -1,
       kQVErrParamMissing},
      {"chunk past the total", [](Bytes& b) { PutU64(b, 4, 100000); }, -1, kQVErrParamMissing},
      {"overlapping chunks", [](Bytes& b) { PutU64(b, 4 + 32, U64At(b, 4)); }, -1, kQVErrParamMissing},
      {"raw size no expansion reaches", [](Bytes& b) { PutU64(b, 20, uint64_t{0xFFFFFFFF}); }, -1,
       kQVErrParamMissing},
      {"kind 7", [](Bytes& b) { PutU32(b, 28, 7); }, -1, kQVErrCalculation},
      {"corrupt payload of a compressed chunk",
       [](Bytes& b) {
         // The first chunk's payload starts after the headers.
         const uint32_t kind = U32At(b, 28);
         const size_t at = 4 + 32 * U32At(b, 0);
         if (kind != kQVCompressStored) {
           for (size_t i = 0; i < 16; ++i) b[at + i] ^= 0xA5;
         } else {
           PutU32(b, 28, kQVCompressZlib);  // stored bytes are no zlib stream
         }
       },
       -1, kQVErrCalculation},
  };
  for (const Corruption& c : cases) {
    Bytes block = valid;
    c.mutate(block);
    CQVArrayT<uint8_t> out;
    const char before[] = "keep";
    ASSERT_EQ(out.SetCount(4), 1);
    std::memcpy(out.buffer, before, 4);
    int32_t error = -1;
    EXPECT_EQ(Expand(block, out, false, &error), c.result) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    ASSERT_EQ(out.count, 4u) << c.name;
    EXPECT_EQ(std::memcmp(out.buffer, before, 4), 0) << c.name;
  }
  // The valid block appends behind what out held.
  CQVArrayT<uint8_t> out;
  ASSERT_EQ(out.SetCount(2), 1);
  out[0] = 1;
  out[1] = 2;
  ASSERT_EQ(Expand(valid, out, false, nullptr), 1);
  ASSERT_EQ(out.count, 2 + data.size());
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(Bytes(out.begin() + 2, out.end()), data);
}

TEST_F(QVBlockCompressionTest, ExpandingNeedsPoolWorkersAndAContext) {
  const Bytes block = Chunked(MakeData(30000, 1, Fill::kText), kQVCompressAllowLzo);
  CQVArrayT<uint8_t> out;
  int32_t error = 0;
  SQVWorkerPool alone;
  ASSERT_EQ(alone.Start(0), 1);
  EXPECT_EQ(QVDecompressChunked(out, true, block.data(), block.size(), &alone, kContext, kLong, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(QVDecompressChunked(out, true, block.data(), block.size(), nullptr, kContext, kLong, &error), 0);
  EXPECT_EQ(QVDecompressChunked(out, true, block.data(), block.size(), pool_, nullptr, kLong, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  // Compressing without workers falls back to the calling thread.
  const Bytes data = MakeData(30000, 2, Fill::kText);
  uint32_t kind = 0;
  ASSERT_EQ(QVCompressBuffer(out, &kind, data.data(), data.size(), &alone, kContext,
                             kQVCompressAllowChunked | kQVCompressAllowLzo, 3, 1024, 1.0f, kLong, &error),
            1);
  EXPECT_EQ(kind, kQVCompressLzo);
  EXPECT_EQ(QVCompressChunked(out, data.data(), data.size(), &alone, kContext, kQVCompressAllowLzo, 3, 1024,
                              1.0f, kLong),
            0);
}

TEST_F(QVBlockCompressionTest, CompressBufferRefusesWhatItCannotTake) {
  const Bytes data = MakeData(1000, 1, Fill::kText);
  CQVArrayT<uint8_t> out;
  uint32_t kind = 0;
  int32_t error = 0;
  EXPECT_EQ(QVCompressBuffer(out, &kind, nullptr, 10, pool_, kContext, 0x18, 3, 10240, 1.0f, kLong, &error),
            0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(kind, kQVCompressFailed);
  EXPECT_EQ(
      QVCompressBuffer(out, &kind, data.data(), 0, pool_, kContext, 0x18, 3, 10240, 1.0f, kLong, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(QVCompressBuffer(out, &kind, data.data(), data.size(), pool_, nullptr, 0x18, 3, 10240, 1.0f,
                             kLong, &error),
            -1);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(kind, kQVCompressFailed);
  // 4 GiB and more cannot pass the calling thread's 32-bit coders: refused
  // before a byte is read, instead of truncating the size.
  for (const uint64_t huge : {uint64_t{1} << 32, (uint64_t{1} << 32) + 1000, uint64_t{5} << 32}) {
    kind = 0;
    EXPECT_EQ(QVCompressBuffer(out, &kind, data.data(), huge, nullptr, kContext, 0x38, 3, 10240, 1.0f, kLong,
                               &error),
              -1);
    EXPECT_EQ(error, kQVErrParamMismatch);
    EXPECT_EQ(kind, kQVCompressFailed);
    EXPECT_EQ(out.count, 0u);
  }
}

TEST_F(QVBlockCompressionTest, DecompressBufferChecksKindAndSizes) {
  const Bytes data = MakeData(5000, 1, Fill::kText);
  CQVArrayT<uint8_t> out;
  ASSERT_EQ(out.SetCount(3), 1);
  int32_t error = -1;
  // Stored bytes whose size is not the raw size.
  EXPECT_EQ(
      QVDecompressBuffer(out, false, data.data(), 10, kQVCompressStored, 11, pool_, kContext, kLong, &error),
      -1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(out.count, 3u);
  EXPECT_EQ(QVDecompressBuffer(out, false, data.data(), 10, 9, 10, pool_, kContext, kLong, &error), -1)
      << "kind 9";
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(
      QVDecompressBuffer(out, false, data.data(), 10, kQVCompressStored, 0, pool_, kContext, kLong, &error),
      0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(
      QVDecompressBuffer(out, false, data.data(), 10, kQVCompressStored, 10, pool_, nullptr, kLong, &error),
      -1);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(out.count, 3u);
  EXPECT_EQ(
      QVDecompressBuffer(out, false, data.data(), 10, kQVCompressStored, 10, pool_, kContext, kLong, &error),
      1);
  EXPECT_EQ(out.count, 13u);

  // Corrupt or truncated coded data fails with error 75 and leaves out alone.
  for (const uint32_t methods : {uint32_t{kQVCompressAllowZlib}, uint32_t{kQVCompressAllowLzo}}) {
    CQVArrayT<uint8_t> packed;
    uint32_t kind = 0;
    ASSERT_EQ(QVCompressBuffer(packed, &kind, data.data(), data.size(), nullptr, kContext, methods, 6, 10240,
                               1.0f, kLong, &error),
              1);
    ASSERT_NE(kind, kQVCompressStored);
    CQVArrayT<uint8_t> raw;
    EXPECT_EQ(QVDecompressBuffer(raw, true, packed.buffer, packed.count - 5, kind, data.size(), nullptr,
                                 kContext, kLong, &error),
              -1);
    EXPECT_EQ(error, kQVErrGetData);
    EXPECT_EQ(raw.count, 0u);
    // A raw size smaller than the data: the coders never write past it.
    EXPECT_EQ(QVDecompressBuffer(raw, true, packed.buffer, packed.count, kind, data.size() - 1, nullptr,
                                 kContext, kLong, &error),
              -1);
    EXPECT_EQ(raw.count, 0u);
    // A raw size that no expansion of so few bytes can reach is refused
    // before anything is allocated for it.
    EXPECT_EQ(QVDecompressBuffer(raw, true, packed.buffer, packed.count, kind, uint64_t{1} << 40, nullptr,
                                 kContext, kLong, &error),
              -1);
    EXPECT_EQ(error, kQVErrGetData);
    ASSERT_EQ(QVDecompressBuffer(raw, true, packed.buffer, packed.count, kind, data.size(), nullptr, kContext,
                                 kLong, &error),
              1);
    EXPECT_EQ(ToBytes(raw), data);
  }
}

TEST_F(QVBlockCompressionTest, BlockJobsRefuseUnusableParameters) {
  SQVWorkItem item;
  item.Init(kContext, &CompressBlockJob);
  ASSERT_EQ(item.parameters.SetCount(sizeof(SQVCompressBlockParam) - 1), 1);
  CompressBlockJob(&item);
  EXPECT_EQ(item.done, 1);
  EXPECT_EQ(item.result, 0);
  EXPECT_EQ(item.error, kQVErrParamMissing);

  SQVCompressBlockParam cp{};
  ASSERT_EQ(item.parameters.SetCount(sizeof(cp)), 1);
  std::memcpy(item.parameters.buffer, &cp, sizeof(cp));
  CompressBlockJob(&item);
  EXPECT_EQ(item.result, 0);
  EXPECT_EQ(item.error, kQVErrParamMismatch) << "no source";
  item.context = nullptr;
  CompressBlockJob(&item);
  EXPECT_EQ(item.error, kQVErrParamMissing) << "no context";

  // A stored chunk whose sizes differ is not copied into a destination.
  const Bytes data = MakeData(64, 1, Fill::kRandom);
  Bytes destination(64, 0xEE);
  SQVWorkItem d;
  d.Init(kContext, &DecompressBlockJob);
  SQVDecompressBlockParam dp{};
  dp.source = data.data();
  dp.storedSize = 64;
  dp.rawSize = 63;
  dp.kind = kQVCompressStored;
  dp.destination = destination.data();
  ASSERT_EQ(d.parameters.SetCount(sizeof(dp)), 1);
  std::memcpy(d.parameters.buffer, &dp, sizeof(dp));
  DecompressBlockJob(&d);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(d.error, kQVErrGetData);
  EXPECT_EQ(destination, Bytes(64, 0xEE));
  // Without a destination the stored bytes go to the output array.
  dp.destination = nullptr;
  std::memcpy(d.parameters.buffer, &dp, sizeof(dp));
  DecompressBlockJob(&d);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(ToBytes(d.output), data);
}

TEST_F(QVBlockCompressionTest, CompressionRoundTripsOverSizesSeedsAndMethods) {
  const size_t sizes[] = {1, 2, 3, 16, 67, 1000, 4095, 10239, 10241, 40961, 100001, 262147};
  const uint32_t methodSets[] = {0x00, 0x08, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38};
  const Fill fills[] = {Fill::kRandom, Fill::kZeros, Fill::kText, Fill::kMixed};
  int chunkedSeen = 0;
  for (size_t size : sizes) {
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      for (Fill fill : fills) {
        const Bytes data = MakeData(size, seed * 7919 + static_cast<uint32_t>(size), fill);
        for (uint32_t methods : methodSets) {
          CQVArrayT<uint8_t> packed;
          uint32_t kind = 99;
          int32_t error = -1;
          const float factor = seed == 1 ? 1.0f : 2.5f;
          ASSERT_EQ(QVCompressBuffer(packed, &kind, data.data(), data.size(), pool_, kContext, methods,
                                     static_cast<int32_t>(seed * 4 - 3), 1024, factor, kLong, &error),
                    1)
              << size << " " << methods;
          ASSERT_EQ(error, kQVErrNone);
          if ((methods & kQVCompressAllowChunked) != 0) {
            ASSERT_EQ(kind, kQVCompressChunked);
            ++chunkedSeen;
          } else {
            ASSERT_TRUE(kind == kQVCompressStored || kind == kQVCompressZlib || kind == kQVCompressLzo);
            if (kind != kQVCompressStored) {
              ASSERT_LT(packed.count, data.size()) << "coded only when shorter";
            }
            if ((methods & 0x18) == 0) {
              ASSERT_EQ(kind, kQVCompressStored);
            }
          }
          CQVArrayT<uint8_t> raw;
          ASSERT_EQ(QVDecompressBuffer(raw, true, packed.buffer, packed.count, kind, data.size(), pool_,
                                       kContext, kLong, &error),
                    1)
              << size << " " << methods << " kind " << kind;
          ASSERT_EQ(ToBytes(raw), data) << size << " " << methods;
        }
      }
    }
  }
  EXPECT_GT(chunkedSeen, 0);
}

// Mutations of valid chunked blocks: every outcome is a clean result, and a
// failure leaves the output as it was. Under AddressSanitizer this checks
// that no header value makes the expansion read or write out of bounds.
TEST_F(QVBlockCompressionTest, MutatedChunkedBlocksNeverCorruptMemory) {
  std::vector<Bytes> seeds;
  seeds.push_back(Chunked(MakeData(20000, 1, Fill::kMixed), 0x18, 2048));
  seeds.push_back(Chunked(MakeData(12000, 2, Fill::kText), 0x08, 2048));
  seeds.push_back(Chunked(MakeData(9000, 3, Fill::kText), 0x10, 2048));
  seeds.push_back(Chunked(MakeData(6000, 4, Fill::kRandom), 0x18, 2048));
  std::mt19937_64 rng(20240611);
  const uint64_t boundaries[] = {0, 1, 2, 31, 32, 4095, 4096, 0x7FFFFFFF, 0xFFFFFFFF, 0x100000000ull, ~0ull};
  const auto start = std::chrono::steady_clock::now();
  int ok = 0;
  int refused = 0;
  for (int iteration = 0; iteration < 2000; ++iteration) {
    const Bytes& base = seeds[static_cast<size_t>(iteration) % seeds.size()];
    Bytes block = base;
    const uint32_t n = U32At(block, 0);
    const int mutations = 1 + static_cast<int>(rng() % 3);
    for (int m = 0; m < mutations && !block.empty(); ++m) {
      const size_t field = 4 + 32 * (rng() % n);
      switch (rng() % 7) {
        case 0:  // flip bits anywhere
          block[rng() % block.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
          break;
        case 1:  // a header field to a boundary value
          if (field + 32 <= block.size()) {
            const size_t at = field + 8 * (rng() % 3);
            PutU64(block, at, boundaries[rng() % std::size(boundaries)]);
          }
          break;
        case 2:  // a header field nudged
          if (field + 32 <= block.size()) {
            const size_t at = field + 8 * (rng() % 3);
            PutU64(block, at, U64At(block, at) + (rng() % 2 == 0 ? 1 : ~0ull));
          }
          break;
        case 3:  // a chunk's kind
          if (field + 32 <= block.size()) PutU32(block, field + 24, static_cast<uint32_t>(rng() % 8));
          break;
        case 4:  // truncated
          block.resize(rng() % block.size());
          break;
        case 5:  // extended
          for (int k = static_cast<int>(rng() % 64); k > 0; --k) block.push_back(static_cast<uint8_t>(rng()));
          break;
        case 6:  // the count
          if (block.size() >= 4) PutU32(block, 0, static_cast<uint32_t>(rng() % (n + 3)));
          break;
      }
    }
    CQVArrayT<uint8_t> out;
    ASSERT_EQ(out.SetCount(3), 1);
    out[0] = 7;
    out[1] = 8;
    out[2] = 9;
    int32_t error = -1;
    const int r = Expand(block, out, false, &error);
    ASSERT_TRUE(r == 1 || r == 0 || r == -1) << r;
    ASSERT_EQ(out[0], 7);
    if (r == 1) {
      ++ok;
      ASSERT_EQ(error, kQVErrNone);
    } else {
      ++refused;
      ASSERT_EQ(out.count, 3u) << "iteration " << iteration;
      ASSERT_NE(error, kQVErrNone);
    }
  }
  EXPECT_GT(refused, 0);
  RecordProperty("expanded", ok);
  RecordProperty("refused", refused);
  // Bounded: the whole run takes a few seconds even under the sanitizers.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
}

// Mutated zlib and LZO payloads expanded into room for exactly the raw size.
TEST_F(QVBlockCompressionTest, MutatedCodedBuffersNeverWritePastTheRawSize) {
  const Bytes data = MakeData(6000, 11, Fill::kText);
  std::mt19937 rng(77);
  for (const uint32_t methods : {uint32_t{kQVCompressAllowZlib}, uint32_t{kQVCompressAllowLzo}}) {
    CQVArrayT<uint8_t> packed;
    uint32_t kind = 0;
    ASSERT_EQ(QVCompressBuffer(packed, &kind, data.data(), data.size(), nullptr, kContext, methods, 5, 10240,
                               1.0f, kLong, nullptr),
              1);
    const Bytes valid = ToBytes(packed);
    for (int iteration = 0; iteration < 1500; ++iteration) {
      Bytes mutated = valid;
      for (int m = 1 + static_cast<int>(rng() % 4); m > 0; --m) {
        mutated[rng() % mutated.size()] = static_cast<uint8_t>(rng());
      }
      if (rng() % 4 == 0) mutated.resize(1 + rng() % mutated.size());
      // Exact-size output, so an overrun is out of bounds for the sanitizer.
      CQVArrayT<uint8_t> raw;
      ASSERT_EQ(raw.SetCapacity(data.size(), false), 1);
      int32_t error = 0;
      const int r = QVDecompressBuffer(raw, false, mutated.data(), mutated.size(), kind, data.size(), nullptr,
                                       kContext, kLong, &error);
      ASSERT_TRUE(r == 1 || r == -1);
      if (r == 1) {
        ASSERT_EQ(raw.count, data.size());
      } else {
        ASSERT_EQ(raw.count, 0u);
      }
    }
  }
}

}  // namespace
