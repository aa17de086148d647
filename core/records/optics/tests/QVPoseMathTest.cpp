#include "core/records/optics/QVPoseMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "core/records/optics/QVListRecord.h"

namespace {

constexpr double kPi = std::numbers::pi;

using Vec3 = std::array<double, 3>;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(QVPoseMathTest, RotateAboutAxisTurnsByTheRightHandRule) {
  struct Case {
    const char* what;
    std::array<double, 4> point;
    double sine, cosine;
    Vec3 centre, axis;
    std::array<double, 4> expected;
  };
  const double h = std::sqrt(0.5);
  const Case cases[] = {
      {"quarter turn about z", {1, 0, 0, 1}, 1, 0, {0, 0, 0}, {0, 0, 1}, {0, 1, 0, 1}},
      {"quarter turn about the y axis itself", {1, 0, 0, 1}, 1, 0, {0, 0, 0}, {0, 1, 0}, {0, 0, -1, 1}},
      {"quarter turn about -y", {1, 0, 0, 1}, 1, 0, {0, 0, 0}, {0, -1, 0}, {0, 0, 1, 1}},
      {"quarter turn about x", {0, 1, 0, 1}, 1, 0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1, 1}},
      {"half turn about a diagonal", {1, 0, 0, 1}, 0, -1, {0, 0, 0}, {h, h, 0}, {0, 1, 0, 1}},
      {"centre off the origin, w passes", {2, 1, 0, 0.5}, 1, 0, {1, 1, 0}, {0, 0, 1}, {1, 2, 0, 0.5}},
      {"point on the axis stays", {1, 3, 1, 1}, 0.6, 0.8, {1, 0, 1}, {0, 1, 0}, {1, 3, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double out[4] = {};
    ASSERT_EQ(QVRotateAboutAxis(out, c.point.data(), c.sine, c.cosine, c.centre.data(), c.axis.data()), 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << i;
  }
}

// Against Rodrigues' formula for random axes (near y included) and angles.
TEST(QVPoseMathTest, RotateAboutAxisAgreesWithRodriguesFormula) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-3.0, 3.0);
  std::uniform_real_distribution<double> angle(-kPi, kPi);
  for (int n = 0; n < 200; ++n) {
    Vec3 k = {coord(rng), coord(rng), coord(rng)};
    if (n % 10 == 0) k = {1e-9, 1.0, -1e-9};  // within the bound of the y axis
    const double len = std::sqrt(Dot(k, k));
    for (double& v : k) v /= len;
    const Vec3 centre = {coord(rng), coord(rng), coord(rng)};
    const double p[4] = {coord(rng), coord(rng), coord(rng), 1.0};
    const double a = angle(rng);
    const Vec3 rel = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    const Vec3 kxp = Cross(k, rel);
    const double kp = Dot(k, rel);
    double out[4];
    ASSERT_EQ(QVRotateAboutAxis(out, p, std::sin(a), std::cos(a), centre.data(), k.data()), 1);
    for (int i = 0; i < 3; ++i) {
      const double expected =
          centre[i] + rel[i] * std::cos(a) + kxp[i] * std::sin(a) + k[i] * kp * (1.0 - std::cos(a));
      EXPECT_NEAR(out[i], expected, 1e-7) << n << " " << i;
    }
    EXPECT_EQ(out[3], 1.0);
  }
}

TEST(QVPoseMathTest, RotateAboutAxisRefusesNullPointers) {
  const double p[4] = {1, 0, 0, 1};
  const double c[3] = {0, 0, 0};
  const double k[3] = {0, 0, 1};
  double out[4] = {9, 9, 9, 9};
  EXPECT_EQ(QVRotateAboutAxis(nullptr, p, 1, 0, c, k), 0);
  EXPECT_EQ(QVRotateAboutAxis(out, nullptr, 1, 0, c, k), 0);
  EXPECT_EQ(QVRotateAboutAxis(out, p, 1, 0, nullptr, k), 0);
  EXPECT_EQ(QVRotateAboutAxis(out, p, 1, 0, c, nullptr), 0);
  EXPECT_EQ(out[0], 9.0);
}

TEST(QVPoseMathTest, NormalizeVec3RefusesLengthsUpToTheDoubleEpsilon) {
  struct Case {
    Vec3 v;
    int32_t result;
    Vec3 expected;
  };
  const Case cases[] = {
      {{3, 4, 0}, 1, {0.6, 0.8, 0}},
      {{0, 0, 0}, 0, {0, 0, 0}},
      {{2.220446049250313e-16, 0, 0}, 0, {2.220446049250313e-16, 0, 0}},
      {{4.4e-16, 0, 0}, 1, {1, 0, 0}},
      {{0, -1e-300, 0}, 0, {0, -1e-300, 0}},
  };
  for (const Case& c : cases) {
    Vec3 v = c.v;
    EXPECT_EQ(QVNormalizeVec3(v.data()), c.result) << c.v[0] << " " << c.v[1];
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(v[i], c.expected[i]);
  }
  EXPECT_EQ(QVNormalizeVec3(nullptr), 0);
}

TEST(QVPoseMathTest, SolveLinear3x3PivotsAndRefusesSmallPivots) {
  struct Case {
    const char* what;
    double a[3][4];
    double tolerance;
    int32_t result;
    Vec3 expected;
  };
  const Case cases[] = {
      {"symmetric system", {{4, 2, 0, 6}, {2, 4, 2, 8}, {0, 2, 4, 6}}, 1e-7, 1, {1, 1, 1}},
      {"pivot equal to the tolerance", {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1e-7, 1}}, 1e-7, 0, {}},
      {"pivot above the tolerance", {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 2e-7, 1}}, 1e-7, 1, {1, 2, 5000000}},
      {"zero first column", {{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 9}}, 1e-7, 0, {}},
      {"dependent rows", {{1, 2, 3, 6}, {2, 4, 6, 12}, {0, 1, 1, 2}}, 1e-7, 0, {}},
      {"rows swapped first", {{0, 1, 1, 2}, {5, 0, 0, 5}, {0, 0, 1, 1}}, 1e-7, 1, {1, 1, 1}},
      {"tolerance 0 takes a tiny pivot", {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1e-20, 1e-20}}, 0, 1, {1, 2, 1}},
      {"tolerance 0 stops only at zero", {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 0, 1}}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double a[3][4];
    std::memcpy(a, c.a, sizeof a);
    double x[3] = {-7, -7, -7};
    ASSERT_EQ(QVSolveLinear3x3(x, a, c.tolerance), c.result);
    for (int i = 0; i < 3; ++i) {
      if (c.result == 1) {
        EXPECT_NEAR(x[i], c.expected[i], 1e-9 * std::max(1.0, std::fabs(c.expected[i]))) << i;
      } else {
        EXPECT_EQ(x[i], -7.0) << "solution written on refusal";
      }
    }
  }
}

TEST(QVPoseMathTest, SolveLinear3x3WithoutSolutionLeavesTheSystem) {
  double a[3][4] = {{4, 2, 0, 6}, {2, 4, 2, 8}, {0, 2, 4, 6}};
  double copy[3][4];
  std::memcpy(copy, a, sizeof a);
  EXPECT_EQ(QVSolveLinear3x3(nullptr, a, 1e-7), 0);
  EXPECT_EQ(std::memcmp(copy, a, sizeof a), 0);
}

TEST(QVPoseMathTest, OrthoBasisOfTheWorkedCases) {
  struct Case {
    Vec3 a, b;
    double rows[3][3];
  };
  const Case cases[] = {
      {{1, 0, 0}, {1, 1, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {{2, 0, 0}, {0, 0, 3}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
  };
  for (const Case& c : cases) {
    double basis[3][3];
    ASSERT_EQ(QVMakeOrthoBasis(basis, c.a.data(), c.b.data()), 1);
    for (int r = 0; r < 3; ++r) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(basis[r][i], c.rows[r][i], 1e-15) << r << " " << i;
    }
  }
}

TEST(QVPoseMathTest, OrthoBasisIsOrthonormalAndRightHanded) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(-10.0, 10.0);
  for (int n = 0; n < 100; ++n) {
    const Vec3 a = {coord(rng), coord(rng), coord(rng)};
    const Vec3 b = {coord(rng), coord(rng), coord(rng)};
    double m[3][3];
    ASSERT_EQ(QVMakeOrthoBasis(m, a.data(), b.data()), 1);
    const Vec3 r0 = {m[0][0], m[0][1], m[0][2]}, r1 = {m[1][0], m[1][1], m[1][2]}, r2 = {m[2][0], m[2][1], m[2][2]};
    EXPECT_NEAR(Dot(r0, r0), 1, 1e-12);
    EXPECT_NEAR(Dot(r1, r1), 1, 1e-12);
    EXPECT_NEAR(Dot(r0, r1), 0, 1e-12);
    const Vec3 c = Cross(r0, r1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], r2[i], 1e-12);
    // Row 0 along a, and b in the plane of rows 0 and 1 on row 1's side.
    EXPECT_NEAR(Dot(r0, a), std::sqrt(Dot(a, a)), 1e-9);
    EXPECT_NEAR(Dot(r2, b), 0, 1e-9);
    EXPECT_GT(Dot(r1, b), 0);
  }
}

// Zero or parallel directions have no basis: refused, no NaN written.
TEST(QVPoseMathTest, OrthoBasisRefusesDegenerateDirections) {
  struct Case {
    const char* what;
    Vec3 a, b;
  };
  const Case cases[] = {
      {"zero first", {0, 0, 0}, {1, 0, 0}},
      {"zero second", {1, 0, 0}, {0, 0, 0}},
      {"parallel", {1, 2, 3}, {2, 4, 6}},
      {"opposite", {1, 0, 0}, {-5, 0, 0}},
      {"too short", {1e-13, 0, 0}, {0, 1e-13, 0}},
  };
  for (const Case& c : cases) {
    double basis[3][3] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    EXPECT_EQ(QVMakeOrthoBasis(basis, c.a.data(), c.b.data()), 0) << c.what;
    for (const auto& row : basis) {
      for (double v : row) EXPECT_EQ(v, 5.0) << c.what;
    }
  }
}

// The frame of pitch, yaw and roll (closed forms of the yaw-pitch-roll
// rotation, in doubles) gives the angles back, mapped into [0, 2 pi).
TEST(QVPoseMathTest, AnglesFromUpBackInvertTheYawPitchRollFrame) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> any(-kPi, kPi);
  std::uniform_real_distribution<double> pitchRange(-kPi / 2 + 1e-3, kPi / 2 - 1e-3);
  for (int n = 0; n < 300; ++n) {
    const double pitch = pitchRange(rng), yaw = any(rng), roll = any(rng);
    const double sp = std::sin(pitch), cp = std::cos(pitch), sy = std::sin(yaw), cy = std::cos(yaw);
    const double sr = std::sin(roll), cr = std::cos(roll);
    // Scaled: the lengths must not matter.
    const double up[3] = {3 * (-sr * cy + cr * sp * sy), 3 * cr * cp, 3 * (sr * sy + cr * sp * cy)};
    const double back[3] = {0.5 * cp * sy, -0.5 * sp, 0.5 * cp * cy};
    double angles[3];
    ASSERT_EQ(QVAnglesFromUpBack(angles, up, back), 1);
    const double expected[3] = {pitch, yaw, roll};
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(angles[i], 0.0);
      EXPECT_LT(angles[i], 2 * kPi);
      EXPECT_NEAR(std::remainder(angles[i] - expected[i], 2 * kPi), 0.0, 1e-9) << n << " " << i;
    }
  }
}

TEST(QVPoseMathTest, AnglesFromUpBackEdgeCases) {
  double angles[3] = {9, 9, 9};
  const double up[3] = {0, 1, 0};
  const double back[3] = {0, 0, 1};
  const double zero[3] = {0, 0, 0};
  const double shortBack[3] = {0, 0, 1e-7};
  EXPECT_EQ(QVAnglesFromUpBack(angles, zero, back), 0);
  EXPECT_EQ(angles[0], 0.0);
  EXPECT_EQ(angles[1], 0.0);
  EXPECT_EQ(angles[2], 0.0);
  EXPECT_EQ(QVAnglesFromUpBack(angles, up, shortBack), 0);
  EXPECT_EQ(QVAnglesFromUpBack(nullptr, up, back), 0);

  ASSERT_EQ(QVAnglesFromUpBack(angles, up, back), 1);
  EXPECT_EQ(angles[0], 0.0);
  EXPECT_EQ(angles[1], 0.0);
  EXPECT_EQ(angles[2], 0.0);

  // Looking straight down: no yaw can be told apart, the turn goes to roll.
  const double downUp[3] = {1, 0, 0};
  const double downBack[3] = {0, 1, 0};
  ASSERT_EQ(QVAnglesFromUpBack(angles, downUp, downBack), 1);
  EXPECT_NEAR(angles[0], 3 * kPi / 2, 1e-15);
  EXPECT_EQ(angles[1], 0.0);
  EXPECT_NEAR(angles[2], 3 * kPi / 2, 1e-15);
}

TEST(QVPoseMathTest, ReleaseListRecordKeepsTheHeaderAndCanRunTwice) {
  SQVListRecordT<int32_t> list;
  list.bFilled = 1;
  list.qPlainSize = 4;
  for (int32_t i = 0; i < 7; ++i) *list.entries.Append() = i;
  ASSERT_NE(list.entries.buffer, nullptr);

  for (int round = 0; round < 2; ++round) {
    QVReleaseListRecord(&list);
    EXPECT_EQ(list.entries.buffer, nullptr);
    EXPECT_EQ(list.entries.capacity, 0u);
    EXPECT_EQ(list.entries.byteCapacity, 0u);
    EXPECT_EQ(list.entries.count, 0u);
    EXPECT_EQ(list.entries.elementSize, sizeof(int32_t));
    EXPECT_EQ(list.bFilled, 1);
    EXPECT_EQ(list.qPlainSize, 4u);
  }
  // Usable again after the release.
  *list.entries.Append() = 42;
  EXPECT_EQ(list.entries.count, 1u);
  EXPECT_EQ(list.entries[0], 42);
  QVReleaseListRecord<int32_t>(nullptr);
}

}  // namespace
