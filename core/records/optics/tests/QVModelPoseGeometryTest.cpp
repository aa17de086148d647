#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "core/records/optics/QVModelPoseParameter3D.h"
#include "core/records/optics/QVPoseMath.h"
#include "core/records/optics/QVRenderViewParam.h"

namespace {

constexpr double kPi = std::numbers::pi;

using Vec3 = std::array<double, 3>;

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Xyz(const SQVPoseVec4& v) { return {v.X, v.Y, v.Z}; }

void ExpectVec(const SQVPoseVec4& v, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(v.X, x, tol);
  EXPECT_NEAR(v.Y, y, tol);
  EXPECT_NEAR(v.Z, z, tol);
  EXPECT_EQ(v.W, 1.0);
}

// 100 x 100 pixels, eye 10 above the plane z = 0 looking straight down.
SQVModelPoseParameter3D DownPose() {
  SQVModelPoseParameter3D p;
  p.bFilled = 1;
  p.width = 100;
  p.height = 100;
  p.EyePoint = {0, 0, 10, 1};
  p.ViewDir = {0, 0, -1, 1};
  p.DevX = {1, 0, 0, 1};
  p.DevY = {0, 1, 0, 1};
  p.ViewSize = {1, 1};
  p.Center = {0.5, 0.5};
  return p;
}

bool SameBytes(const SQVModelPoseParameter3D& a, const SQVModelPoseParameter3D& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(QVModelPoseGeometryTest, PixelsMeetThePlaneZ0AndProjectBack) {
  const SQVModelPoseParameter3D pose = DownPose();
  struct Case {
    double x, y;
    Vec3 point;
  };
  const Case cases[] = {{50, 50, {0, 0, 0}}, {100, 50, {5, 0, 0}}, {50, 0, {0, 5, 0}}, {0, 100, {-5, -5, 0}}};
  for (const Case& c : cases) {
    double point[3] = {};
    ASSERT_EQ(pose.PixelToPlaneZ0(point, c.x, c.y), 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(point[i], c.point[i], 1e-12) << c.x << "," << c.y;
    double pixel[2] = {};
    ASSERT_EQ(pose.PointToPixel(pixel, c.point[0], c.point[1], c.point[2]), 1);
    EXPECT_NEAR(pixel[0], c.x, 1e-12);
    EXPECT_NEAR(pixel[1], c.y, 1e-12);
  }
  // The plane behind the eye and a point behind it are not refused.
  SQVModelPoseParameter3D up = pose;
  up.ViewDir = {0, 0, 1, 1};
  up.DevY = {0, -1, 0, 1};
  double point[3];
  ASSERT_EQ(up.PixelToPlaneZ0(point, 100, 50), 1);
  EXPECT_NEAR(point[0], -5, 1e-12);
  double pixel[2];
  ASSERT_EQ(pose.PointToPixel(pixel, 1, 0, 20), 1);
  EXPECT_NEAR(pixel[0], 40, 1e-12);
}

TEST(QVModelPoseGeometryTest, ProjectionRefusals) {
  struct Case {
    const char* what;
    SQVModelPoseParameter3D pose;
  };
  SQVModelPoseParameter3D invalid = DownPose();
  invalid.ViewSize.Y = 0;
  SQVModelPoseParameter3D lookAt = DownPose();
  ASSERT_EQ(lookAt.MakeLookAt(1), 1);
  SQVModelPoseParameter3D fisheye = DownPose();
  fisheye.typ = kQVPoseFisheye;
  const Case cases[] = {{"invalid", invalid}, {"look-at form", lookAt}, {"fisheye", fisheye}};
  for (const Case& c : cases) {
    double out[3] = {7, 7, 7};
    EXPECT_EQ(c.pose.PixelToPlaneZ0(out, 50, 50), 0) << c.what;
    EXPECT_EQ(c.pose.PointToPixel(out, 0, 0, 0), 0) << c.what;
    EXPECT_EQ(out[0], 7.0) << c.what;
  }
  const SQVModelPoseParameter3D pose = DownPose();
  EXPECT_EQ(pose.PixelToPlaneZ0(nullptr, 50, 50), 0);
  EXPECT_EQ(pose.PointToPixel(nullptr, 0, 0, 0), 0);
  // A point level with the eye, across the view axis.
  double pixel[2];
  EXPECT_EQ(pose.PointToPixel(pixel, 5, 3, 10), 0);
  // A horizontal ray through the window centre.
  SQVModelPoseParameter3D level = DownPose();
  level.ViewDir = {1, 0, 0, 1};
  level.DevX = {0, 1, 0, 1};
  level.DevY = {0, 0, 1, 1};
  double point[3];
  EXPECT_EQ(level.PixelToPlaneZ0(point, 50, 50), 0);
  EXPECT_EQ(level.PixelToPlaneZ0(point, 50, 60), 1);
}

// For random poses with orthonormal axes (and off-centre windows) PointToPixel
// inverts PixelToPlaneZ0 on the plane z = 0.
TEST(QVModelPoseGeometryTest, PointToPixelInvertsPixelToPlaneZ0) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(-5.0, 5.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int checked = 0;
  for (int n = 0; n < 500; ++n) {
    const double a[3] = {coord(rng), coord(rng), coord(rng)};
    const double b[3] = {coord(rng), coord(rng), coord(rng)};
    double basis[3][3];
    if (QVMakeOrthoBasis(basis, a, b) == 0) continue;
    SQVModelPoseParameter3D p;
    p.bFilled = 1;
    p.width = 320 + 1600 * unit(rng);
    p.height = 200 + 1000 * unit(rng);
    p.EyePoint = {coord(rng), coord(rng), 1 + 10 * unit(rng), 1};
    p.DevX = {basis[0][0], basis[0][1], basis[0][2], 1};
    p.DevY = {basis[1][0], basis[1][1], basis[1][2], 1};
    p.ViewDir = {-basis[2][0], -basis[2][1], -basis[2][2], 1};
    p.ViewSize = {0.2 + 2 * unit(rng), 0.2 + 2 * unit(rng)};
    p.Center = {unit(rng), unit(rng)};
    const double x = p.width * unit(rng);
    const double y = p.height * unit(rng);
    double point[3];
    if (p.PixelToPlaneZ0(point, x, y) == 0) continue;
    // Far points lose digits in the ray parameter; keep the usable ones.
    if (std::hypot(point[0] - p.EyePoint.X, point[1] - p.EyePoint.Y) > 1000) continue;
    double pixel[2];
    ASSERT_EQ(p.PointToPixel(pixel, point[0], point[1], point[2]), 1);
    EXPECT_NEAR(pixel[0], x, 1e-6) << n;
    EXPECT_NEAR(pixel[1], y, 1e-6) << n;
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

TEST(QVModelPoseGeometryTest, PointToViewPlaneGivesTangentsAlongTheImageAxes) {
  const SQVModelPoseParameter3D pose = DownPose();
  double out[2] = {9, 9};
  ASSERT_EQ(SQVModelPoseParameter3D::PointToViewPlane(pose, out, 0, 0, -3), 1);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
  ASSERT_EQ(SQVModelPoseParameter3D::PointToViewPlane(pose, out, 2, -1, 8), 1);
  EXPECT_NEAR(out[0], 1.0, 1e-15);
  EXPECT_NEAR(out[1], -0.5, 1e-15);
  // Only filling matters, not the full validity test.
  SQVModelPoseParameter3D sizeless = pose;
  sizeless.width = 0;
  EXPECT_EQ(SQVModelPoseParameter3D::PointToViewPlane(sizeless, out, 2, -1, 8), 1);

  out[0] = out[1] = 9;
  EXPECT_EQ(SQVModelPoseParameter3D::PointToViewPlane(pose, out, 5, 0, 10), 0) << "beside the eye";
  SQVModelPoseParameter3D unfilled = pose;
  unfilled.bFilled = 0;
  EXPECT_EQ(SQVModelPoseParameter3D::PointToViewPlane(unfilled, out, 0, 0, 0), 0);
  SQVModelPoseParameter3D lookAt = pose;
  lookAt.bFixLookAt = 1;
  EXPECT_EQ(SQVModelPoseParameter3D::PointToViewPlane(lookAt, out, 0, 0, 0), 0);
  EXPECT_EQ(out[0], 9.0);
  EXPECT_EQ(SQVModelPoseParameter3D::PointToViewPlane(pose, nullptr, 0, 0, 0), 0);
}

TEST(QVModelPoseGeometryTest, MakeViewDirectionRestoresTheDirectionForm) {
  SQVModelPoseParameter3D p = DownPose();
  ASSERT_EQ(p.MakeLookAt(1), 1);
  ExpectVec(p.ViewDir, 0, 0, 0);
  ASSERT_EQ(p.MakeViewDirection(), 1);
  EXPECT_EQ(p.bFixLookAt, 0);
  ExpectVec(p.ViewDir, 0, 0, -1);
  ExpectVec(p.DevX, 1, 0, 0);
  ExpectVec(p.DevY, 0, 1, 0);

  // Skewed, unnormalised axes come out orthonormal and right-handed.
  SQVModelPoseParameter3D s = DownPose();
  s.bFixLookAt = 1;
  s.EyePoint = {1, 2, 3, 1};
  s.ViewDir = {4, 2, -1, 1};
  s.DevX = {7, 7, 7, 1};
  s.DevY = {0, 3, 1, 1};
  ASSERT_EQ(s.MakeViewDirection(), 1);
  ExpectVec(s.ViewDir, 0.6, 0, -0.8);
  const Vec3 v = Xyz(s.ViewDir), x = Xyz(s.DevX), y = Xyz(s.DevY);
  EXPECT_NEAR(Dot(y, y), 1, 1e-14);
  EXPECT_NEAR(Dot(y, v), 0, 1e-14);
  const Vec3 vy = Cross(v, y);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], vy[i], 1e-14);
  EXPECT_EQ(s.DevX.W, 1.0);

  // Already in the direction form: unchanged.
  const SQVModelPoseParameter3D before = s;
  EXPECT_EQ(s.MakeViewDirection(), 1);
  EXPECT_TRUE(SameBytes(before, s));
}

TEST(QVModelPoseGeometryTest, MakeViewDirectionRefusalsLeaveThePose) {
  SQVModelPoseParameter3D onEye = DownPose();
  onEye.bFixLookAt = 1;
  onEye.ViewDir = onEye.EyePoint;
  SQVModelPoseParameter3D invalid = DownPose();
  invalid.bFixLookAt = 1;
  invalid.bFilled = 0;
  for (SQVModelPoseParameter3D p : {onEye, invalid}) {
    const SQVModelPoseParameter3D before = p;
    EXPECT_EQ(p.MakeViewDirection(), 0);
    EXPECT_TRUE(SameBytes(before, p));
  }
}

TEST(QVModelPoseGeometryTest, FixUpVectorMakesARightHandedFrame) {
  struct Case {
    const char* what;
    Vec3 view, devY;
    Vec3 expectedY;
  };
  const Case cases[] = {
      {"tilted up axis", {0, 0, -1}, {0, 1, 1}, {0, 1, 0}},
      {"unnormalised view", {0, 0, -4}, {0, 0.5, 0}, {0, 1, 0}},
      {"up along view, -z", {0, 0, -1}, {0, 0, -1}, {1, 0, 0}},
      {"up along view, x", {1, 0, 0}, {2, 0, 0}, {0, 1, 0}},
      {"up along view, y", {0, 1, 0}, {0, -1, 0}, {1, 0, 0}},
      {"up along view, z over y", {0, 1, 2}, {0, 2, 4}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVModelPoseParameter3D p = DownPose();
    p.ViewDir = {c.view[0], c.view[1], c.view[2], 1};
    p.DevY = {c.devY[0], c.devY[1], c.devY[2], 1};
    p.DevX = {5, 5, 5, 1};
    SQVModelPoseParameter3D keepRight = p;
    ASSERT_EQ(p.FixUpVector(1), 1);
    ExpectVec(p.DevY, c.expectedY[0], c.expectedY[1], c.expectedY[2], 1e-14);
    const Vec3 v = c.view;
    const double lv = std::sqrt(Dot(v, v));
    const Vec3 expectedX = Cross({v[0] / lv, v[1] / lv, v[2] / lv}, c.expectedY);
    ExpectVec(p.DevX, expectedX[0], expectedX[1], expectedX[2], 1e-14);

    ASSERT_EQ(keepRight.FixUpVector(0), 1);
    ExpectVec(keepRight.DevY, c.expectedY[0], c.expectedY[1], c.expectedY[2], 1e-14);
    ExpectVec(keepRight.DevX, 5, 5, 5, 0);
  }
  // The up axis along the view: DevY (1, 0, 0), DevX (0, -1, 0).
  SQVModelPoseParameter3D p = DownPose();
  p.DevY = {0, 0, -1, 1};
  ASSERT_EQ(p.FixUpVector(1), 1);
  ExpectVec(p.DevY, 1, 0, 0);
  ExpectVec(p.DevX, 0, -1, 0);
}

TEST(QVModelPoseGeometryTest, FixUpVectorUsesTheLookAtDirectionAndRefusesWithoutOne) {
  SQVModelPoseParameter3D p = DownPose();
  p.bFixLookAt = 1;
  p.ViewDir = {0, 10, 10, 1};  // from the eye (0, 0, 10): along +y
  p.DevY = {0, 1, 1, 1};
  ASSERT_EQ(p.FixUpVector(1), 1);
  ExpectVec(p.DevY, 0, 0, 1);
  ExpectVec(p.DevX, 1, 0, 0);

  SQVModelPoseParameter3D none = DownPose();
  none.ViewDir = {0, 0, 1e-4, 1};
  SQVModelPoseParameter3D invalid = DownPose();
  invalid.height = 0;
  for (SQVModelPoseParameter3D q : {none, invalid}) {
    const SQVModelPoseParameter3D before = q;
    EXPECT_EQ(q.FixUpVector(1), 0);
    EXPECT_TRUE(SameBytes(before, q));
  }
}

TEST(QVModelPoseGeometryTest, OpenAngleYInDegrees) {
  struct Case {
    const char* what;
    int32_t typ;
    double viewSizeY, centerY, openAngle;
    int32_t result;
    double degrees;
  };
  const Case cases[] = {
      {"centred", kQVPosePerspective, 1, 0.5, 0, 1, 53.13010235415598},
      {"axis at the top edge", kQVPosePerspective, 2, 0, 0, 1, 63.43494882292201},
      {"clip window", kQVPoseClipWindow, 1, 0.5, 0, 1, 53.13010235415598},
      {"fisheye", kQVPoseFisheye, 1, 0.5, kPi, 1, 180.0},
      {"invalid", kQVPosePerspective, 0, 0.5, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SQVModelPoseParameter3D p = DownPose();
    p.typ = c.typ;
    p.ViewSize.Y = c.viewSizeY;
    p.Center.Y = c.centerY;
    p.openAngle = c.openAngle;
    double angle = -1;
    EXPECT_EQ(p.GetOpenAngleY(&angle), c.result) << c.what;
    EXPECT_NEAR(angle, c.degrees, 1e-12) << c.what;
  }
  EXPECT_EQ(DownPose().GetOpenAngleY(nullptr), 0);
}

TEST(QVModelPoseGeometryTest, AxesAreUnitAndBackwardFollowsTheForm) {
  SQVModelPoseParameter3D p = DownPose();
  p.DevX = {2, 0, 0, 1};
  p.DevY = {0, 0.5, 0, 1};
  p.ViewDir = {0, 0, -3, 1};
  double r[3], u[3], b[3];
  ASSERT_EQ(p.GetAxes(r, u, b), 1);
  EXPECT_EQ(r[0], 1.0);
  EXPECT_EQ(u[1], 1.0);
  EXPECT_EQ(b[2], 1.0);

  p.bFixLookAt = 1;
  p.ViewDir = {3, 0, 6, 1};  // backward = eye - look-at = (-3, 0, 4)
  ASSERT_EQ(p.GetAxes(r, u, b), 1);
  EXPECT_NEAR(b[0], -0.6, 1e-15);
  EXPECT_NEAR(b[2], 0.8, 1e-15);

  // The right axis is normalised before the up axis fails.
  p.DevY = {0, 1e-8, 0, 1};
  ASSERT_EQ(p.GetAxes(r, u, b), 0);
  EXPECT_EQ(r[0], 1.0);
  EXPECT_EQ(p.GetAxes(nullptr, u, b), 0);
  EXPECT_EQ(p.GetAxes(r, u, nullptr), 0);
}

}  // namespace
