#include "core/records/params/QVWarpGrid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/records/image/QVImgFormat.h"

namespace {

struct Pt {
  float x, y, s, t;
};

void ExpectPoint(const SQVVCPoint& p, int32_t fPos, Pt want, const char* where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(p.fUse, 0);
  EXPECT_EQ(p.fPos, fPos);
  EXPECT_FLOAT_EQ(p.Position.X, want.x);
  EXPECT_FLOAT_EQ(p.Position.Y, want.y);
  EXPECT_EQ(p.Position.Z, 0.0f);
  EXPECT_FLOAT_EQ(p.Texture.X, want.s);
  EXPECT_FLOAT_EQ(p.Texture.Y, want.t);
  EXPECT_EQ(p.Texture.Z, 1.0f);
  EXPECT_EQ(p.TangenteX.distance, 1.0f);
  EXPECT_EQ(p.TangenteX.degree, 0.0f);
  EXPECT_EQ(p.TangenteY.distance, 1.0f);
  EXPECT_EQ(p.TangenteY.degree, 0.0f);
}

bool SameCamera(const SQVICParam& a, const SQVICParam& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

TEST(QVVCPointTest, NewSlotsAreNewPoints) {
  CQVArrayT<SQVVCPoint> points;
  ASSERT_EQ(points.SetCapacity(3, false), 1);
  ASSERT_EQ(points.Extend(3), 1);
  for (const SQVVCPoint& p : points) {
    EXPECT_EQ(p.TangenteX.distance, 1.0f);
    EXPECT_EQ(p.TangenteY.distance, 1.0f);
    EXPECT_EQ(p.fUse | p.fPos, 0);
    EXPECT_EQ(p.Position.X + p.Position.Y + p.Texture.Z + p.TangenteX.degree, 0.0f);
    EXPECT_EQ(p.reserved, 0u);
  }
}

TEST(QVWarpGridTest, NewGridHasThePlainDefaults) {
  const SQVWarpGrid g;
  EXPECT_EQ(g.tPtTopo, kQVPtTopoNone);
  EXPECT_EQ(g.viewRatio, 1.0f);
  EXPECT_EQ(g.prjRatio, 1.0f);
  EXPECT_EQ(g.bDummyVC, 0);
  EXPECT_EQ(g.qPtRows + g.qPtCols, 0u);
  EXPECT_EQ(g.qPlainSize, 248u);
  EXPECT_EQ(g.points.count, 0u);
  EXPECT_EQ(g.points.elementSize, 52u);
  EXPECT_TRUE(SameCamera(g.icParam, SQVICParam{}));
}

TEST(QVWarpGridTest, DefaultTwoByTwoFromTooSmallSizes) {
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(1.5f, kQVPtTopoRegular, 1, 0, 1), 1);
  EXPECT_EQ(g.tPtTopo, kQVPtTopoRegular);
  EXPECT_EQ(g.qPtRows, 2u);
  EXPECT_EQ(g.qPtCols, 2u);
  EXPECT_EQ(g.tPtInterpolate, 1);
  EXPECT_EQ(g.viewRatio, 1.5f);
  EXPECT_EQ(g.bDummyVC, 1);
  ASSERT_EQ(g.points.count, 4u);
  ExpectPoint(g.points[0], 6, {-0.5f, 0.5f, 0, 0}, "top-left");
  ExpectPoint(g.points[1], 10, {0.5f, 0.5f, 1, 0}, "top-right");
  ExpectPoint(g.points[2], 20, {-0.5f, -0.5f, 0, 1}, "bottom-left");
  ExpectPoint(g.points[3], 24, {0.5f, -0.5f, 1, 1}, "bottom-right");
}

TEST(QVWarpGridTest, DefaultGridBorderBitsAndLattice) {
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(1.0f, kQVPtTopoRegular, 0, 3, 4), 1);
  const int32_t fPos[12] = {6, 2, 2, 10, 4, 0, 0, 8, 20, 16, 16, 24};
  ASSERT_EQ(g.points.count, 12u);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(g.points[i].fPos, fPos[i]) << "point " << i;
  // Point (1, 2): u = 2/3, v = 1/2.
  EXPECT_FLOAT_EQ(g.points[6].Position.X, 2.0f / 3.0f - 0.5f);
  EXPECT_FLOAT_EQ(g.points[6].Position.Y, 0.0f);
  EXPECT_FLOAT_EQ(g.points[6].Texture.X, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(g.points[6].Texture.Y, 0.5f);
}

TEST(QVWarpGridTest, DefaultGridArguments) {
  struct Case {
    const char* what;
    float viewRatio;
    int32_t kind;
    uint32_t interpolation;
    int32_t topo, interpolate;
    uint64_t count;
    float wantRatio;
  };
  const Case cases[] = {
      {"interpolation 5 is stored as 0", 2.0f, 2, 5, 2, 0, 9, 2.0f},
      {"view ratio 0 keeps 1.0", 0.0f, 2, 2, 2, 2, 9, 1.0f},
      {"kind 0 gives the five-point form", 1.25f, 0, 2, 1, 0, 5, 1.25f},
      {"kind 1", 1.0f, 1, 0, 1, 0, 5, 1.0f},
      {"kind 3", -1.0f, 3, 1, 1, 0, 5, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVWarpGrid g;
    g.bKeepRatio = 1;
    g.icParam.bUseIC = 1;
    ASSERT_EQ(g.MakeDefault(c.viewRatio, c.kind, c.interpolation, 3, 3), 1);
    EXPECT_EQ(g.tPtTopo, c.topo);
    EXPECT_EQ(g.tPtInterpolate, c.interpolate);
    EXPECT_EQ(g.points.count, c.count);
    EXPECT_EQ(g.viewRatio, c.wantRatio);
    EXPECT_EQ(g.bDummyVC, 1);
    EXPECT_EQ(g.bKeepRatio, 0) << "the other flags return to their defaults";
    EXPECT_TRUE(SameCamera(g.icParam, SQVICParam{}));
    if (c.topo == 1) {
      EXPECT_EQ(g.qPtRows + g.qPtCols, 0u);
      ExpectPoint(g.points[0], 0, {-0.5f, -0.5f, 0, 1}, "first");
      ExpectPoint(g.points[2], 0, {0.5f, 0.5f, 1, 0}, "third");
      ExpectPoint(g.points[4], 0, {0.0f, 0.0f, 0.5f, 0.5f}, "centre");
    }
  }
}

TEST(QVWarpGridTest, CopyResetAndClear) {
  SQVWarpGrid a;
  ASSERT_EQ(a.MakeDefault(1.5f, 2, 1, 4, 4), 1);
  a.icParam.ICFocal0 = 3.0f;
  a.points[5].fUse = 9;
  SQVWarpGrid b;
  ASSERT_EQ(b.CopyFrom(a), 1);
  EXPECT_EQ(std::memcmp(static_cast<const SQVWarpGridPlain*>(&a), static_cast<const SQVWarpGridPlain*>(&b),
                        sizeof(SQVWarpGridPlain)),
            0);
  ASSERT_EQ(b.points.count, 16u);
  EXPECT_NE(b.points.buffer, a.points.buffer) << "the copy is deep";
  EXPECT_EQ(std::memcmp(b.points.buffer, a.points.buffer, 16 * sizeof(SQVVCPoint)), 0);

  SQVVCPoint* const kept = b.points.buffer;
  b.Clear();
  EXPECT_EQ(b.points.count, 0u);
  EXPECT_EQ(b.points.buffer, kept) << "Clear keeps the buffer";
  EXPECT_EQ(b.tPtTopo, kQVPtTopoNone);
  EXPECT_EQ(b.icParam.ICFocal0, 1.0f);
  a.Reset();
  EXPECT_EQ(a.points.buffer, nullptr) << "Reset frees it";
  EXPECT_EQ(a.viewRatio, 1.0f);
  EXPECT_EQ(a.bDummyVC, 0);
}

TEST(QVWarpGridTest, PointImageBecomesARegularGrid) {
  std::vector<SQVVCPoint> pixels(6);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i].fUse = static_cast<int32_t>(i);
    pixels[i].Position.X = 0.1f * static_cast<float>(i);
  }
  SQVImgFormat format;
  ASSERT_EQ(format.Init(3, 2, kQVImgVCPoint, nullptr, 0, 0, 0, 0), 1);
  format.tContent = kQVPointImageInterpolate2;
  SQVWarpGrid g;
  ASSERT_EQ(g.SetFromPointImage(&format, pixels.data(), 0.0f, 1.25f), 1);
  EXPECT_EQ(g.tPtTopo, kQVPtTopoRegular);
  EXPECT_EQ(g.tPtInterpolate, 2);
  EXPECT_EQ(g.qPtRows, 2u);
  EXPECT_EQ(g.qPtCols, 3u);
  EXPECT_EQ(g.viewRatio, 1.0f);
  EXPECT_EQ(g.prjRatio, 1.25f);
  ASSERT_EQ(g.points.count, 6u);
  EXPECT_EQ(std::memcmp(g.points.buffer, pixels.data(), 6 * sizeof(SQVVCPoint)), 0);

  format.tContent = kQVPointImageInterpolate1;
  ASSERT_EQ(g.SetFromPointImage(&format, pixels.data(), 2.0f, 0.0f), 1);
  EXPECT_EQ(g.tPtInterpolate, 1);
  EXPECT_EQ(g.prjRatio, 1.0f);
}

TEST(QVWarpGridTest, UnsuitablePointImagesLeaveTheGrid) {
  std::vector<SQVVCPoint> pixels(10);
  SQVImgFormat row;
  ASSERT_EQ(row.Init(5, 1, kQVImgVCPoint, nullptr, 0, 0, 0, 0), 1);
  SQVImgFormat gray;
  ASSERT_EQ(gray.Init(2, 2, kQVImgGray, nullptr, 0, 0, 0, 0), 1);
  SQVImgFormat badStride;
  ASSERT_EQ(badStride.Init(2, 2, kQVImgVCPoint, nullptr, 0, 0, 0, 0), 1);
  badStride.BytPerLn = 200;
  SQVImgFormat good;
  ASSERT_EQ(good.Init(2, 2, kQVImgVCPoint, nullptr, 0, 0, 0, 0), 1);
  struct Case {
    const char* what;
    const SQVImgFormat* format;
    const void* data;
  } cases[] = {
      {"1 x 5", &row, pixels.data()},
      {"not a point image", &gray, pixels.data()},
      {"stride of another type", &badStride, pixels.data()},
      {"no format", nullptr, pixels.data()},
      {"no data", &good, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVWarpGrid g;
    ASSERT_EQ(g.MakeDefault(1.0f, 2, 0, 3, 3), 1);
    EXPECT_EQ(g.SetFromPointImage(c.format, c.data, 1.0f, 1.0f), 0);
    EXPECT_EQ(g.points.count, 9u);
    EXPECT_EQ(g.qPtRows, 3u);
    EXPECT_EQ(g.bDummyVC, 1);
  }
}

TEST(QVWarpGridTest, AspectFromRowAndColumnLengths) {
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(1.0f, 2, 0, 5, 5), 1);
  float aspect = -1.0f;
  ASSERT_EQ(g.EstimateAspect(&aspect, 1.0f), 1);
  EXPECT_FLOAT_EQ(aspect, 1.0f);
  // Columns half as long: twice the aspect, times the factor.
  ASSERT_EQ(g.DividePoints(1.0f, 2.0f), 1);
  ASSERT_EQ(g.EstimateAspect(&aspect, 1.5f), 1);
  EXPECT_FLOAT_EQ(aspect, 3.0f);

  aspect = 7.0f;
  EXPECT_EQ(g.EstimateAspect(&aspect, 0.0f), 0);
  EXPECT_EQ(aspect, 0.0f);
  g.points.count = 24;  // no longer rows x cols
  aspect = 7.0f;
  EXPECT_EQ(g.EstimateAspect(&aspect, 1.0f), 0);
  EXPECT_EQ(aspect, 0.0f) << "a count mismatch writes 0";
  SQVWarpGrid five;
  ASSERT_EQ(five.MakeDefault(1.0f, 1, 0, 0, 0), 1);
  EXPECT_EQ(five.EstimateAspect(&aspect, 1.0f), 0);
}

TEST(QVWarpGridTest, DivideAndOffsetPoints) {
  SQVWarpGrid g;
  EXPECT_EQ(g.DividePoints(2.0f, 2.0f), 0) << "no points";
  EXPECT_EQ(g.OffsetPoints(1.0f, 1.0f, 0), 0);
  ASSERT_EQ(g.MakeDefault(1.0f, 2, 0, 2, 2), 1);
  EXPECT_EQ(g.DividePoints(1e-8f, 1.0f), 0);
  EXPECT_EQ(g.DividePoints(1.0f, -1e-8f), 0);
  EXPECT_EQ(g.points[0].Position.X, -0.5f) << "a refused division changes nothing";
  ASSERT_EQ(g.DividePoints(-2.0f, 0.5f), 1);
  EXPECT_EQ(g.points[0].Position.X, 0.25f);
  EXPECT_EQ(g.points[0].Position.Y, 1.0f);

  g.points[1].Position.Y = 0.25f;
  g.points[1].Position.X = 0.0f;
  ASSERT_EQ(g.OffsetPoints(0.5f, 0.0f, 1), 1);
  EXPECT_EQ(g.points[1].Position.Y, -0.25f);
  EXPECT_EQ(g.points[1].Position.X, 0.5f);
  ASSERT_EQ(g.OffsetPoints(0.0f, 0.5f, 0), 1);
  EXPECT_EQ(g.points[1].Position.Y, 0.25f);
}

TEST(QVWarpGridTest, BoundsSkipExcludedPoints) {
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(1.0f, 2, 0, 3, 3), 1);
  for (SQVVCPoint& p : g.points) {
    p.Position.X *= 0.5f;
    p.Position.Y *= 0.5f;
  }
  g.points[0].Position = {-3.0f, 3.0f, 0.0f};
  g.points[0].fPos |= kQVVCExcluded;
  SQVRectF r;
  ASSERT_EQ(QVGetWarpPointBounds(&r, g.points.buffer, g.points.count), 1);
  EXPECT_FLOAT_EQ(r.left, 0.25f);
  EXPECT_FLOAT_EQ(r.top, 0.25f);
  EXPECT_FLOAT_EQ(r.right, 0.75f);
  EXPECT_FLOAT_EQ(r.bottom, 0.75f);

  for (SQVVCPoint& p : g.points) p.fPos |= kQVVCExcluded;
  ASSERT_EQ(QVGetWarpPointBounds(&r, g.points.buffer, g.points.count), 0);
  EXPECT_EQ(r.left, 0.0f);
  EXPECT_EQ(r.top, 0.0f);
  EXPECT_EQ(r.right, 1.0f);
  EXPECT_EQ(r.bottom, 1.0f);
  r = SQVRectF{};
  EXPECT_EQ(QVGetWarpPointBounds(&r, nullptr, 4), 0);
  EXPECT_EQ(r.right, 1.0f);
  EXPECT_EQ(QVGetWarpPointBounds(&r, g.points.buffer, 0), 0);
}

TEST(QVWarpGridTest, CornerPointsFromARectangle) {
  SQVCornerRect rect{99, 0.25f, 0.125f, 0.5f, 0.75f};
  SQVVCPoint out[4];
  ASSERT_EQ(QVSetCornerPoints(out, &rect), 1);
  ExpectPoint(out[0], 6, {-0.25f, 0.375f, 0, 0}, "top-left");
  ExpectPoint(out[1], 10, {0.25f, 0.375f, 1, 0}, "top-right");
  ExpectPoint(out[2], 20, {-0.25f, -0.375f, 0, 1}, "bottom-left");
  ExpectPoint(out[3], 24, {0.25f, -0.375f, 1, 1}, "bottom-right");
  EXPECT_EQ(QVSetCornerPoints(nullptr, &rect), 0);
  EXPECT_EQ(QVSetCornerPoints(out, nullptr), 0);
}

// The binary form.

std::vector<uint8_t> Packed(const SQVWarpGrid& g) {
  std::vector<uint8_t> bytes(g.PackedSize());
  CQVByteWriter writer(bytes.data(), bytes.size());
  EXPECT_EQ(g.Pack(writer), 1);
  EXPECT_EQ(writer.Remaining(), 0u);
  return bytes;
}

void RandomGrid(std::mt19937& rng, SQVWarpGrid& g) {
  std::uniform_int_distribution<int32_t> word(INT32_MIN, INT32_MAX);
  std::uniform_real_distribution<float> real(-2.0f, 2.0f);
  std::uniform_int_distribution<uint32_t> size(0, 6);
  g.Reset();
  g.bKeepRatio = word(rng);
  g.bVolatileState = word(rng);
  g.viewRatio = real(rng);
  g.prjRatio = real(rng);
  g.tPtTopo = word(rng);
  g.tPtExtrapolate = word(rng);
  g.qPtRows = size(rng);
  g.qPtCols = size(rng);
  g.icParam.ICImgH = word(rng);
  g.icParam.ICPolarParam21 = real(rng);
  g.icParam.ICROI_T = real(rng);
  const uint32_t n = size(rng) * size(rng);
  ASSERT_EQ(g.points.Extend(n), 1);
  for (SQVVCPoint& p : g.points) {
    p.fUse = word(rng);
    p.fPos = word(rng);
    p.Position = {real(rng), real(rng), real(rng)};
    p.Texture = {real(rng), real(rng), real(rng)};
    p.TangenteY = {real(rng), real(rng)};
    p.reserved = static_cast<uint32_t>(word(rng));
  }
}

TEST(QVWarpGridTest, BinaryFormLayout) {
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(2.0f, 2, 1, 2, 3), 1);
  g.icParam.ICImgW = 640;
  g.reserved = 0xDEADBEEF;
  const std::vector<uint8_t> bytes = Packed(g);
  ASSERT_EQ(bytes.size(), 248u + 4 + 6 * 52);
  const auto word = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  EXPECT_EQ(word(8), 1) << "bDummyVC";
  float ratio;
  std::memcpy(&ratio, bytes.data() + 24, 4);
  EXPECT_EQ(ratio, 2.0f);
  EXPECT_EQ(word(32), 2);
  EXPECT_EQ(word(36), 1);
  EXPECT_EQ(word(44), 2) << "rows";
  EXPECT_EQ(word(48), 3) << "cols";
  EXPECT_EQ(word(52 + 4), 640) << "the camera model at 52";
  EXPECT_EQ(word(244), 0) << "the reserved word is written as 0";
  EXPECT_EQ(word(248), 6);
  EXPECT_EQ(word(252 + 52 * 2 + 4), 10) << "fPos of point 2";
}

TEST(QVWarpGridTest, PackUnpackPackIsByteIdenticalAndOneByteShortFails) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    SQVWarpGrid g;
    RandomGrid(rng, g);
    const std::vector<uint8_t> first = Packed(g);
    SQVWarpGrid back;
    CQVByteReader reader(first.data(), first.size());
    ASSERT_EQ(back.Unpack(reader), 1);
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(back.points.count, g.points.count);
    EXPECT_EQ(Packed(back), first);

    CQVByteReader shortReader(first.data(), first.size() - 1);
    EXPECT_EQ(back.Unpack(shortReader), -1);
    std::vector<uint8_t> room(first.size() - 1);
    CQVByteWriter shortWriter(room.data(), room.size());
    EXPECT_EQ(g.Pack(shortWriter), -1);
  }
}

TEST(QVWarpGridTest, UnpackBoundsTheStoredCount) {
  SQVWarpGrid source;
  ASSERT_EQ(source.MakeDefault(1.0f, 2, 0, 2, 2), 1);
  std::vector<uint8_t> bytes = Packed(source);
  bytes[244] = 0x11;  // a reserved word from elsewhere is taken over
  const auto setCount = [&](int32_t n) { std::memcpy(bytes.data() + 248, &n, 4); };

  struct Case {
    const char* what;
    int32_t count;
    size_t length;
    int result;
    uint64_t points;
  } cases[] = {
      {"negative count", -3, bytes.size(), 1, 0},
      {"zero count", 0, bytes.size(), 1, 0},
      {"buffer ends inside the points", 4, bytes.size() - 10, -1, 0},
      {"count far beyond the buffer", 0x7FFFFFFF, bytes.size(), -1, 0},
      {"buffer ends inside the count", 4, 250, -1, 0},
      {"buffer ends inside the header", 4, 100, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setCount(c.count);
    SQVWarpGrid g;
    ASSERT_EQ(g.MakeDefault(1.0f, 1, 0, 0, 0), 1);
    CQVByteReader reader(bytes.data(), c.length);
    EXPECT_EQ(g.Unpack(reader), c.result);
    EXPECT_EQ(g.points.count, c.points);
    EXPECT_EQ(g.points.buffer, nullptr) << "nothing is allocated for points that are not there";
    if (c.length >= 248) {
      EXPECT_EQ(g.tPtTopo, kQVPtTopoRegular) << "the header read so far stays";
      EXPECT_EQ(g.reserved, 0x11u);
    } else {
      EXPECT_EQ(g.tPtTopo, kQVPtTopoNone) << "the grid was reset";
    }
  }

  SQVWarpGrid untouched;
  ASSERT_EQ(untouched.MakeDefault(1.0f, 1, 0, 0, 0), 1);
  CQVByteReader empty(bytes.data(), 0);
  EXPECT_EQ(untouched.Unpack(empty), 0);
  EXPECT_EQ(untouched.points.count, 5u);
  CQVByteWriter noRoom;
  EXPECT_EQ(untouched.Pack(noRoom), 0);
}

}  // namespace
