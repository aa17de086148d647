#include "core/runtime/records/QVNumericHelpers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// A float map and an 8-bit mask, each row its own exact-size allocation so a
// read past a row's end is caught under AddressSanitizer.
struct Map {
  int32_t width;
  int32_t height;
  int32_t channels;
  std::vector<std::vector<float>> data;
  std::vector<std::vector<uint8_t>> mask;
  std::vector<const float*> rows;
  std::vector<const uint8_t*> maskRows;

  Map(int32_t w, int32_t h, int32_t ch) : width(w), height(h), channels(ch) {
    data.assign(h, std::vector<float>(static_cast<size_t>(w) * ch));
    mask.assign(h, std::vector<uint8_t>(w, 200));
    for (int32_t j = 0; j < h; ++j) {
      rows.push_back(data[j].data());
      maskRows.push_back(mask[j].data());
    }
  }
  float& At(int32_t i, int32_t j, int32_t c) { return data[j][static_cast<size_t>(i) * channels + c]; }
  int Sample(float* out, double x, double y, bool withMask, uint8_t threshold = 128) const {
    return QVSampleMapBilinear(out, rows.data(), withMask ? maskRows.data() : nullptr, x, y, width, height,
                               channels, threshold);
  }
};

// Channel 0 of pixel (i, j) holds i + 10 j, channel 1 the same plus 100, so
// quarter and half weights give exact results.
Map GradientMap() {
  Map m(3, 3, 2);
  for (int32_t j = 0; j < 3; ++j) {
    for (int32_t i = 0; i < 3; ++i) {
      m.At(i, j, 0) = static_cast<float>(i + 10 * j);
      m.At(i, j, 1) = static_cast<float>(i + 10 * j + 100);
    }
  }
  return m;
}

struct SampleCase {
  const char* name;
  double x;
  double y;
  bool withMask;
  // Mask bytes set to 0 (invalid) before sampling, as (i, j) pairs; -1 ends.
  int invalid[4][2];
  uint8_t threshold;
  int result;
  float channel0;  // channel 1 is channel0 + 100 when sampled
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const SampleCase kSampleCases[] = {
    {"Interior", 0.25, 0.5, false, {{-1, 0}}, 128, 1, 5.25f},
    {"IntegerPositionIsThePixel", 1.0, 1.0, false, {{-1, 0}}, 128, 1, 11.0f},
    {"LastColumnHasNoRightNeighbour", 2.5, 0.5, false, {{-1, 0}}, 128, 1, 7.0f},
    {"LastRowHasNoLowerNeighbour", 1.25, 2.5, false, {{-1, 0}}, 128, 1, 21.25f},
    {"LastPixelIsItsOwnValue", 2.5, 2.5, false, {{-1, 0}}, 128, 1, 22.0f},
    {"JustBeforeTheRightBorder", 2.999, 0.0, false, {{-1, 0}}, 128, 1, 2.0f},
    {"NegativeFractionFloorsOutside", -0.5, 1.0, false, {{-1, 0}}, 128, 0, 0.0f},
    {"NegativeFractionFloorsOutsideInY", 1.0, -0.25, false, {{-1, 0}}, 128, 0, 0.0f},
    {"WidthIsOutside", 3.0, 1.0, false, {{-1, 0}}, 128, 0, 0.0f},
    {"HeightIsOutside", 1.0, 3.0, false, {{-1, 0}}, 128, 0, 0.0f},
    {"NaNIsOutside", kNaN, 1.0, false, {{-1, 0}}, 128, 0, 0.0f},
    {"InfinityIsOutside", 1.0, kInf, false, {{-1, 0}}, 128, 0, 0.0f},
    {"FarOutsideAnyInt", 1e300, 1.0, false, {{-1, 0}}, 128, 0, 0.0f},
    {"MaskAllValidIsUnmasked", 0.25, 0.5, true, {{-1, 0}}, 128, 1, 5.25f},
    {"BaseAtThresholdFails", 0.25, 0.5, true, {{-1, 0}}, 200, 0, 0.0f},
    {"InvalidBaseFailsWithValidNeighbours", 0.25, 0.5, true, {{0, 0}, {-1, 0}}, 128, 0, 0.0f},
    {"InvalidRightUsesBaseOnTop", 0.25, 0.5, true, {{1, 0}, {-1, 0}}, 128, 1, 5.125f},
    {"InvalidBelowTakesDiagonalAlone", 0.25, 0.5, true, {{0, 1}, {-1, 0}}, 128, 1, 5.625f},
    {"InvalidDiagonalTakesBelowAlone", 0.25, 0.5, true, {{1, 1}, {-1, 0}}, 128, 1, 5.125f},
    {"OnlyDiagonalValidBesideBase", 0.25, 0.5, true, {{1, 0}, {0, 1}, {-1, 0}}, 128, 1, 5.5f},
    {"NoValidNeighbourGivesBase", 0.25, 0.5, true, {{1, 0}, {0, 1}, {1, 1}, {-1, 0}}, 128, 1, 0.0f},
    {"InvalidNeighbourOutsideTheCellDoesNotMatter",
     0.25,
     0.5,
     true,
     {{2, 0}, {2, 2}, {0, 2}, {-1, 0}},
     128,
     1,
     5.25f},
};

TEST(QVNumericHelpersTest, SampleMapBilinearEdgeCases) {
  for (const SampleCase& c : kSampleCases) {
    Map m = GradientMap();
    for (const auto& cell : c.invalid) {
      if (cell[0] < 0) break;
      m.mask[cell[1]][cell[0]] = 0;
    }
    float out[2] = {-99.0f, -99.0f};
    EXPECT_EQ(m.Sample(out, c.x, c.y, c.withMask, c.threshold), c.result) << c.name;
    EXPECT_EQ(out[0], c.channel0) << c.name;
    EXPECT_EQ(out[1], c.result == 1 ? c.channel0 + 100.0f : 0.0f) << c.name;
  }
}

TEST(QVNumericHelpersTest, SampleMapBilinearMaskValidOnlyAboveThreshold) {
  Map m = GradientMap();
  float out[2];
  m.mask[1][1] = 129;
  EXPECT_EQ(m.Sample(out, 1.0, 1.0, true, 128), 1);
  EXPECT_EQ(out[0], 11.0f);
  m.mask[1][1] = 128;
  EXPECT_EQ(m.Sample(out, 1.0, 1.0, true, 128), 0);
  m.mask[1][1] = 255;
  EXPECT_EQ(m.Sample(out, 1.0, 1.0, true, 255), 0);
}

TEST(QVNumericHelpersTest, SampleMapBilinearRefusesMissingInputs) {
  Map m = GradientMap();
  float out[2] = {5.0f, 5.0f};
  EXPECT_EQ(QVSampleMapBilinear(out, nullptr, nullptr, 1.0, 1.0, 3, 3, 2, 128), 0);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(QVSampleMapBilinear(out, m.rows.data(), nullptr, 0.0, 0.0, 0, 0, 2, 128), 0);
  EXPECT_EQ(QVSampleMapBilinear(nullptr, m.rows.data(), nullptr, 1.0, 1.0, 3, 3, 2, 128), 0);
}

// The reference: each of the four corners of the cell weighted as usual,
// with a corner that does not take part replaced by the value that stands
// in for it. A missing top-right corner is the base pixel; a lower row with
// one usable pixel uses it for both lower corners; a lower row without any
// repeats the upper row. Weights in long double.
bool ReferenceSample(const Map& m, double x, double y, bool withMask, uint8_t threshold,
                     std::vector<double>* out) {
  out->assign(m.channels, 0.0);
  if (!(x >= 0.0) || !(y >= 0.0) || !(x < m.width) || !(y < m.height)) return false;
  const int32_t px = static_cast<int32_t>(x);  // non-negative: truncation is floor
  const int32_t py = static_cast<int32_t>(y);
  auto usable = [&](int32_t i, int32_t j) {
    return i < m.width && j < m.height && (!withMask || m.mask[j][i] > threshold);
  };
  if (!usable(px, py)) return false;
  const bool r = usable(px + 1, py);
  const bool b = usable(px, py + 1);
  const bool d = usable(px + 1, py + 1);
  const long double fx = x - px;
  const long double fy = y - py;
  for (int32_t c = 0; c < m.channels; ++c) {
    auto v = [&](int32_t i, int32_t j) {
      return static_cast<long double>(m.data[j][static_cast<size_t>(i) * m.channels + c]);
    };
    const long double tl = v(px, py);
    const long double tr = r ? v(px + 1, py) : tl;
    long double bl = tl;
    long double br = tr;
    if (b && d) {
      bl = v(px, py + 1);
      br = v(px + 1, py + 1);
    } else if (b) {
      bl = br = v(px, py + 1);
    } else if (d) {
      bl = br = v(px + 1, py + 1);
    }
    (*out)[c] = static_cast<double>((1 - fx) * (1 - fy) * tl + fx * (1 - fy) * tr + (1 - fx) * fy * bl +
                                    fx * fy * br);
  }
  return true;
}

TEST(QVNumericHelpersTest, SampleMapBilinearMatchesReferenceOnRandomMapsAndMasks) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> side(1, 7);
    std::uniform_int_distribution<int32_t> channelCount(1, 4);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    Map m(side(rng), side(rng), channelCount(rng));
    for (auto& row : m.data) {
      for (float& v : row) v = value(rng);
    }
    for (auto& row : m.mask) {
      for (uint8_t& v : row) v = static_cast<uint8_t>(byte(rng));
    }
    const uint8_t threshold = static_cast<uint8_t>(byte(rng));
    std::uniform_real_distribution<double> px(-1.5, m.width + 0.5);
    std::uniform_real_distribution<double> py(-1.5, m.height + 0.5);
    for (int k = 0; k < 400; ++k) {
      double x = px(rng);
      double y = py(rng);
      // Every fourth position on a pixel centre or half-way, where the
      // neighbour rules switch.
      if (k % 4 == 0) x = std::floor(x * 2.0) / 2.0;
      if (k % 8 == 0) y = std::floor(y);
      const bool withMask = (k % 3) != 0;
      std::vector<float> got(m.channels, -99.0f);
      std::vector<double> want;
      const int result = m.Sample(got.data(), x, y, withMask, threshold);
      const bool sampled = ReferenceSample(m, x, y, withMask, threshold, &want);
      ASSERT_EQ(result, sampled ? 1 : 0) << "seed " << seed << " at " << x << ", " << y;
      for (int32_t c = 0; c < m.channels; ++c) {
        ASSERT_NEAR(got[c], want[c], 1e-4) << "seed " << seed << " at " << x << ", " << y << " channel " << c;
      }
    }
  }
}

TEST(QVNumericHelpersTest, RoundTakesHalvesAwayFromZero) {
  struct Case {
    double value;
    int32_t rounded;
  };
  const Case cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {-0.4, 0},
      {0.4, 0},
      {0.5, 1},
      {-0.5, -1},
      {1.5, 2},
      {-1.5, -2},
      {0.0, 0},
      {-0.0, 0},
      // Just below a half: adding 0.5 and flooring would round this up.
      {0.49999999999999994, 0},
      {-0.49999999999999994, 0},
      {std::nextafter(2.5, 0.0), 2},
      {std::nextafter(-2.5, 0.0), -2},
      {1e9 + 0.5, 1000000001},
      {2147483646.5, 2147483647},
      {-2147483647.5, -2147483647 - 1},
      // Outside int32 and NaN: the processor's integer indefinite.
      {2147483647.5, INT32_MIN},
      {-2147483648.5, INT32_MIN},
      {1e300, INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
      {std::numeric_limits<double>::infinity(), INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(QVRound(c.value), c.rounded) << std::hexfloat << c.value;
}

TEST(QVNumericHelpersTest, RoundAgreesWithTheLibraryOverRandomValues) {
  // lround also rounds halves away from zero, and computes it exactly.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> wide(-2.0e9, 2.0e9);
  std::uniform_int_distribution<int32_t> whole(-100000, 100000);
  for (int k = 0; k < 20000; ++k) {
    double x = wide(rng);
    if (k % 2 == 0) x = whole(rng) + ((k % 4 == 0) ? 0.5 : -0.5);
    ASSERT_EQ(QVRound(x), static_cast<int32_t>(std::lround(x))) << std::hexfloat << x;
  }
}

TEST(QVNumericHelpersTest, NormalizeVec3dLeavesShortVectorsAlone) {
  struct Case {
    double v[3];
    double expected[3];
  };
  const double tiny = FLT_MIN;
  const Case cases[] = {
      {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
      {{3.0, 4.0, 0.0}, {0.6, 0.8, 0.0}},
      {{0.0, -2.0, 0.0}, {0.0, -1.0, 0.0}},
      // Length exactly the smallest normal float is not above it.
      {{tiny, 0.0, 0.0}, {tiny, 0.0, 0.0}},
      {{1e-39, -1e-39, 0.0}, {1e-39, -1e-39, 0.0}},
      {{2.0 * tiny, 0.0, 0.0}, {1.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    double v[3] = {c.v[0], c.v[1], c.v[2]};
    EXPECT_EQ(NormalizeVec3d(v), v);
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(v[i], c.expected[i]) << c.v[0] << " " << c.v[1] << " " << c.v[2];
  }
  EXPECT_EQ(NormalizeVec3d(nullptr), nullptr);
}

TEST(QVNumericHelpersTest, NormalizeVec3dGivesUnitLengthAndKeepsDirection) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> component(-1e6, 1e6);
  for (int k = 0; k < 1000; ++k) {
    const double original[3] = {component(rng), component(rng), component(rng)};
    double v[3] = {original[0], original[1], original[2]};
    NormalizeVec3d(v);
    EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 1.0, 1e-15);
    // Parallel and the same way round: the cross product vanishes and the
    // dot product is the original length.
    const double cross[3] = {original[1] * v[2] - original[2] * v[1], original[2] * v[0] - original[0] * v[2],
                             original[0] * v[1] - original[1] * v[0]};
    const double length = std::hypot(original[0], original[1], original[2]);
    EXPECT_NEAR(std::hypot(cross[0], cross[1], cross[2]) / length, 0.0, 1e-14);
    EXPECT_NEAR(original[0] * v[0] + original[1] * v[1] + original[2] * v[2], length, length * 1e-14);
  }
}

TEST(QVNumericHelpersTest, DottedQuadStringTellsAddressFromHostName) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"10.0.0.1", 1},
      {"192.168.0.10", 1},
      // The test looks at the form only.
      {"10.0.0.1x", 1},
      {"256.1.1.1", 1},
      {"1...", 1},
      {"192.168.1", 0},
      {"1.2.3", 0},
      {"1.2.3.4.5", 0},
      {"host.example.com", 0},
      {"a.b.c.d", 0},
      {"localhost", 0},
      {"4host.a.b.c", 1},
      {".1.2.3", 0},
      {" 10.0.0.1", 0},
      {"\xc2\xb9.2.3.4", 0},  // a superscript digit is not a decimal digit
      {"", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsDottedQuadString(c.text), c.expected) << (c.text ? c.text : "(null)");
}

}  // namespace
