#include "platform/gpu/d3dxmath/D3dxMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace platform::gpu::d3dx;

constexpr double kPi = std::numbers::pi;

void ExpectNear(const Vec3& v, double x, double y, double z, double tol = 2e-6) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// The yaw-pitch-roll rotation sends the unit axes where the closed forms of
// roll-then-pitch-then-yaw say (worked out by hand in doubles).
TEST(D3dxMathTest, YawPitchRollTurnsTheAxesRollFirstThenPitchThenYaw) {
  struct Case {
    double yaw, pitch, roll;
  };
  const Case cases[] = {
      {0, 0, 0},           {kPi / 2, 0, 0}, {0, kPi / 2, 0},    {0, 0, kPi / 2},
      {0.3, -0.7, 1.9},    {-2.5, 1.2, -0.4}, {4.0, 0.01, 3.0}, {kPi, -kPi / 3, kPi / 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch << " " << c.roll);
    const Matrix m = MatrixRotationYawPitchRoll(static_cast<float>(c.yaw), static_cast<float>(c.pitch),
                                                static_cast<float>(c.roll));
    const double sy = std::sin(c.yaw), cy = std::cos(c.yaw);
    const double sp = std::sin(c.pitch), cp = std::cos(c.pitch);
    const double sr = std::sin(c.roll), cr = std::cos(c.roll);
    ExpectNear(Vec3TransformCoord({1, 0, 0}, m), cr * cy + sr * sp * sy, sr * cp, -cr * sy + sr * sp * cy);
    ExpectNear(Vec3TransformCoord({0, 1, 0}, m), -sr * cy + cr * sp * sy, cr * cp, sr * sy + cr * sp * cy);
    ExpectNear(Vec3TransformCoord({0, 0, 1}, m), cp * sy, -sp, cp * cy);
  }
}

TEST(D3dxMathTest, SingleAxisRotationsFollowTheRightHandRule) {
  const float q = static_cast<float>(kPi / 2);
  ExpectNear(Vec3TransformCoord({0, 1, 0}, MatrixRotationX(q)), 0, 0, 1);
  ExpectNear(Vec3TransformCoord({0, 0, 1}, MatrixRotationY(q)), 1, 0, 0);
  ExpectNear(Vec3TransformCoord({1, 0, 0}, MatrixRotationZ(q)), 0, 1, 0);
  // Applying a * b applies a first.
  const Matrix xy = MatrixMultiply(MatrixRotationX(q), MatrixRotationY(q));
  ExpectNear(Vec3TransformCoord({0, 1, 0}, xy), 1, 0, 0);
}

TEST(D3dxMathTest, TransformCoordTranslatesAndDividesByW) {
  Matrix m = MatrixIdentity();
  m.m[3][0] = 1.0f;
  m.m[3][1] = -2.0f;
  m.m[3][2] = 3.0f;
  ExpectNear(Vec3TransformCoord({1, 1, 1}, m), 2, -1, 4, 0);
  m.m[3][3] = 2.0f;
  ExpectNear(Vec3TransformCoord({1, 1, 1}, m), 1, -0.5, 2, 0);
  // A zero w leaves the point undivided rather than infinite.
  m.m[3][3] = 0.0f;
  ExpectNear(Vec3TransformCoord({1, 1, 1}, m), 2, -1, 4, 0);
}

TEST(D3dxMathTest, LookAtRHPutsTheEyeAtTheOriginLookingDownMinusZ) {
  const Vec3 eye{1, 2, 3};
  const Vec3 at{1, 2, -7};
  const Matrix m = MatrixLookAtRH(eye, at, {0, 1, 0});
  ExpectNear(Vec3TransformCoord(eye, m), 0, 0, 0);
  ExpectNear(Vec3TransformCoord(at, m), 0, 0, -10);
  ExpectNear(Vec3TransformCoord({1, 3, 3}, m), 0, 1, 0);
  ExpectNear(Vec3TransformCoord({2, 2, 3}, m), 1, 0, 0);

  // A tilted view: the up hint is made perpendicular, the axes stay orthonormal.
  const Matrix t = MatrixLookAtRH({0, 0, 0}, {1, 1, 0}, {0, 0, 1});
  const double h = std::sqrt(0.5);
  ExpectNear(Vec3TransformCoord({1, 1, 0}, t), 0, 0, -std::sqrt(2.0));
  ExpectNear(Vec3TransformCoord({0, 0, 1}, t), 0, 1, 0);
  ExpectNear(Vec3TransformCoord({static_cast<float>(h), static_cast<float>(-h), 0}, t), 1, 0, 0);
}

TEST(D3dxMathTest, LookAtRHWithoutAViewDirectionGivesNoNumbersThatAreNotNumbers) {
  const Matrix m = MatrixLookAtRH({1, 1, 1}, {1, 1, 1}, {0, 1, 0});
  for (const auto& row : m.m) {
    for (float v : row) EXPECT_TRUE(std::isfinite(v));
  }
}

// The window's corners on the near plane land on the corners of the unit
// square at depth 0; the same directions on the far plane at depth 1.
TEST(D3dxMathTest, PerspectiveOffCenterRHMapsTheWindowToTheUnitSquare) {
  const float l = -0.5f, r = 1.5f, b = -0.25f, t = 0.75f, zn = 2.0f, zf = 100.0f;
  const Matrix p = MatrixPerspectiveOffCenterRH(l, r, b, t, zn, zf);
  ExpectNear(Vec3TransformCoord({l, b, -zn}, p), -1, -1, 0);
  ExpectNear(Vec3TransformCoord({r, t, -zn}, p), 1, 1, 0);
  const float s = zf / zn;
  ExpectNear(Vec3TransformCoord({l * s, t * s, -zf}, p), -1, 1, 1, 1e-5);
  ExpectNear(Vec3TransformCoord({r * s, b * s, -zf}, p), 1, -1, 1, 1e-5);
}

TEST(D3dxMathTest, TransposeSwapsRowsAndColumns) {
  Matrix m{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m.m[i][j] = static_cast<float>(4 * i + j);
  }
  const Matrix t = MatrixTranspose(m);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t.m[i][j], m.m[j][i]);
  }
}

}  // namespace
