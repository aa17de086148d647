#include "core/records/optics/QVPoseFrustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "core/records/optics/QVPoseMath.h"

namespace {

constexpr double kPi = std::numbers::pi;

void ExpectVec(const SQVPoseVec4& v, double x, double y, double z, double tol = 1e-6) {
  EXPECT_NEAR(v.X, x, tol);
  EXPECT_NEAR(v.Y, y, tol);
  EXPECT_NEAR(v.Z, z, tol);
  EXPECT_EQ(v.W, 1.0);
}

// The difference of two angles folded into (-pi, pi].
double AngleGap(double a, double b) { return std::remainder(a - b, 2 * kPi); }

SQVRenderViewParam View(double pitch, double yaw, double roll) {
  SQVRenderViewParam v;
  v.Rotate = {static_cast<float>(pitch), static_cast<float>(yaw), static_cast<float>(roll)};
  return v;
}

// fovX pi/2 and ratio 2 at near 1: a 2 x 1 window.
SQVRenderViewParam WideView() {
  SQVRenderViewParam v;
  v.EyePoint = {1, 2, 3, 1};
  v.fovX = static_cast<float>(kPi / 2);
  v.ratio = 2;
  v.near = 1;
  return v;
}

TEST(QVPoseFrustumTest, PoseFromRotationAxes) {
  struct Case {
    const char* what;
    double pitch, yaw, roll;
    double viewDir[3], devX[3], devY[3];
  };
  const Case cases[] = {
      {"no rotation", 0, 0, 0, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
      {"yaw a quarter", 0, kPi / 2, 0, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"pitch a quarter", kPi / 2, 0, 0, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {"roll a quarter", 0, 0, kPi / 2, {0, 0, -1}, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SQVRenderViewParam view = View(c.pitch, c.yaw, c.roll);
    SQVModelPoseParameter3D pose;
    ASSERT_EQ(QVMakePoseFromRotation(&pose, &view, 1920, 1080), 1);
    EXPECT_EQ(pose.bFilled, 1);
    EXPECT_EQ(pose.IsValid(), 1);
    EXPECT_EQ(pose.bFixLookAt, 0);
    ExpectVec(pose.ViewDir, c.viewDir[0], c.viewDir[1], c.viewDir[2]);
    ExpectVec(pose.DevX, c.devX[0], c.devX[1], c.devX[2]);
    ExpectVec(pose.DevY, c.devY[0], c.devY[1], c.devY[2]);
    ExpectVec(pose.EyePoint, 0, 0, 0, 0);
    EXPECT_EQ(pose.width, 1920.0);
    EXPECT_EQ(pose.height, 1080.0);
    // Right-handed: DevX = ViewDir x DevY.
    const SQVPoseVec4& v = pose.ViewDir;
    const SQVPoseVec4& y = pose.DevY;
    EXPECT_NEAR(pose.DevX.X, v.Y * y.Z - v.Z * y.Y, 1e-6);
    EXPECT_NEAR(pose.DevX.Y, v.Z * y.X - v.X * y.Z, 1e-6);
    EXPECT_NEAR(pose.DevX.Z, v.X * y.Y - v.Y * y.X, 1e-6);
    // The rest of the pose stays clear.
    EXPECT_EQ(pose.bAvailable, 0);
    EXPECT_EQ(pose.DefDist.def, 0.0);
    EXPECT_EQ(pose.bReadable, 0);
  }
}

TEST(QVPoseFrustumTest, PoseFromRotationWindowKinds) {
  SQVModelPoseParameter3D pose;
  const SQVRenderViewParam wide = WideView();
  ASSERT_EQ(QVMakePoseFromRotation(&pose, &wide, 800, 400), 1);
  EXPECT_NEAR(pose.ViewSize.X, 2.0, 1e-6);
  EXPECT_NEAR(pose.ViewSize.Y, 1.0, 1e-6);
  ExpectVec(pose.EyePoint, 1, 2, 3, 0);
  EXPECT_EQ(pose.Center.X, 0.5);
  EXPECT_EQ(pose.openAngle, 0.0);

  SQVRenderViewParam fish;
  fish.tPose = kQVRenderViewFisheye;
  fish.ratio = 1.5f;
  fish.openAngle = 3.0f;
  fish.borderPx = 12;
  ASSERT_EQ(QVMakePoseFromRotation(&pose, &fish, 1200, 800), 1);
  EXPECT_EQ(pose.typ, kQVPoseFisheye);
  EXPECT_EQ(pose.ViewSize.X, 1.5);
  EXPECT_EQ(pose.ViewSize.Y, 1.0);
  EXPECT_EQ(pose.openAngle, 3.0);
  EXPECT_EQ(pose.borderPx, 12);

  SQVRenderViewParam clip;
  clip.tPose = kQVRenderViewClipWindow;
  clip.Clip = {-0.25f, 0.75f, 0.5f, -0.25f};
  ASSERT_EQ(QVMakePoseFromRotation(&pose, &clip, 640, 480), 1);
  EXPECT_EQ(pose.typ, kQVPoseClipWindow);
  EXPECT_EQ(pose.ViewSize.X, 1.0);
  EXPECT_EQ(pose.ViewSize.Y, 0.75);
}

TEST(QVPoseFrustumTest, PoseFromRotationRefusals) {
  struct Case {
    const char* what;
    SQVRenderViewParam view;
    int32_t width, height;
  };
  SQVRenderViewParam other;
  other.tPose = 3;
  SQVRenderViewParam fishZero;
  fishZero.tPose = kQVRenderViewFisheye;
  fishZero.openAngle = 0.0f;
  SQVRenderViewParam fishFull = fishZero;
  fishFull.openAngle = static_cast<float>(2 * kPi);
  SQVRenderViewParam wideOpen;
  wideOpen.fovX = static_cast<float>(kPi);
  SQVRenderViewParam noNear;
  noNear.near = 0.0f;
  const Case cases[] = {
      {"width 0", SQVRenderViewParam{}, 0, 1080},  {"height negative", SQVRenderViewParam{}, 1920, -1},
      {"kind 3", other, 1920, 1080},              {"fisheye angle 0", fishZero, 1920, 1080},
      {"fisheye angle 2 pi", fishFull, 1920, 1080}, {"field of view pi", wideOpen, 1920, 1080},
      {"near 0", noNear, 1920, 1080},
  };
  for (const Case& c : cases) {
    SQVModelPoseParameter3D pose;
    pose.bFilled = 1;
    EXPECT_EQ(QVMakePoseFromRotation(&pose, &c.view, c.width, c.height), 0) << c.what;
    EXPECT_EQ(pose.bFilled, 0) << c.what;
    EXPECT_EQ(pose.IsValid(), 0) << c.what;
  }
  SQVModelPoseParameter3D pose;
  const SQVRenderViewParam view;
  EXPECT_EQ(QVMakePoseFromRotation(nullptr, &view, 10, 10), 0);
  EXPECT_EQ(QVMakePoseFromRotation(&pose, nullptr, 10, 10), 0);
}

TEST(QVPoseFrustumTest, FrustumOfTheWideView) {
  const SQVRenderViewParam view = WideView();
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(QVMakePoseFromRotation(&pose, &view, 1000, 400), 1);
  SQVPoseFrustum f;
  ASSERT_EQ(QVCalcPoseFrustum(&pose, &f, nullptr), 1);
  EXPECT_EQ(f.iReserved, 0);
  EXPECT_EQ(f.Pos.X, 1.0);
  EXPECT_EQ(f.Pos.Y, 2.0);
  EXPECT_EQ(f.Pos.Z, 3.0);
  EXPECT_EQ(f.Angles.X, 0.0);
  EXPECT_EQ(f.Angles.Y, 0.0);
  EXPECT_EQ(f.Angles.Z, 0.0);
  EXPECT_EQ(f.RefPos.X, 0.0);
  EXPECT_EQ(f.RefAngles.Y, 0.0);
  EXPECT_EQ(f.typ, 0);
  EXPECT_EQ(f.width, 1000.0);
  EXPECT_EQ(f.height, 400.0);
  EXPECT_NEAR(f.leftAngle, kPi / 4, 1e-7);
  EXPECT_NEAR(f.rightAngle, kPi / 4, 1e-7);
  EXPECT_NEAR(f.upAngle, std::atan(0.5), 1e-7);
  EXPECT_NEAR(f.downAngle, std::atan(0.5), 1e-7);
  EXPECT_EQ(f.aspectRes, 2.5);
  EXPECT_NEAR(f.aspectView, 2.0, 1e-12);
  EXPECT_NEAR(f.aspectAngles, (kPi / 2) / (2 * std::atan(0.5)), 1e-6);
  EXPECT_EQ(f.CenterX, 0.5);
  EXPECT_EQ(f.CenterY, 0.5);
  EXPECT_EQ(f.openAngle, 0.0);

  // An off-centre axis splits the window unevenly.
  pose.Center = {0.25, 1.0};
  ASSERT_EQ(QVCalcPoseFrustum(&pose, &f, nullptr), 1);
  EXPECT_NEAR(f.leftAngle, std::atan(0.5), 1e-7);
  EXPECT_NEAR(f.rightAngle, std::atan(1.5), 1e-7);
  EXPECT_NEAR(f.upAngle, kPi / 4, 1e-7);
  EXPECT_EQ(f.downAngle, 0.0);
}

TEST(QVPoseFrustumTest, FrustumOfAFisheyeAndOfAClipWindow) {
  SQVRenderViewParam fish;
  fish.tPose = kQVRenderViewFisheye;
  fish.openAngle = 3.0f;
  fish.borderPx = 4;
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(QVMakePoseFromRotation(&pose, &fish, 1000, 1000), 1);
  SQVPoseFrustum f;
  ASSERT_EQ(QVCalcPoseFrustum(&pose, &f, nullptr), 1);
  EXPECT_EQ(f.typ, 1);
  EXPECT_EQ(f.openAngle, 3.0);
  EXPECT_EQ(f.borderPx, 4);
  EXPECT_EQ(f.leftAngle, 0.0);
  EXPECT_EQ(f.aspectRes, 0.0);

  pose.typ = kQVPoseClipWindow;
  ASSERT_EQ(QVCalcPoseFrustum(&pose, &f, nullptr), 1);
  EXPECT_EQ(f.openAngle, 0.0);
  EXPECT_EQ(f.CenterX, 0.0);
  EXPECT_EQ(f.width, 1000.0);
}

TEST(QVPoseFrustumTest, FrustumRefusals) {
  SQVModelPoseParameter3D pose;
  const SQVRenderViewParam view = WideView();
  ASSERT_EQ(QVMakePoseFromRotation(&pose, &view, 100, 100), 1);
  SQVPoseFrustum f;
  SQVModelPoseParameter3D invalid = pose;
  invalid.ViewSize.X = 0;
  EXPECT_EQ(QVCalcPoseFrustum(&invalid, &f, nullptr), 0);
  EXPECT_EQ(f.Pos.X, 0.0);
  EXPECT_EQ(QVCalcPoseFrustum(nullptr, &f, nullptr), 0);
  EXPECT_EQ(QVCalcPoseFrustum(&pose, nullptr, nullptr), 0);
  SQVModelPoseParameter3D flat = pose;
  flat.DevY = {0, 0, 0, 1};
  EXPECT_EQ(QVCalcPoseFrustum(&flat, &f, nullptr), 0);
  // A reference whose axes span no space cannot express the pose.
  SQVModelPoseParameter3D singular = pose;
  singular.DevY = singular.DevX;
  EXPECT_EQ(QVCalcPoseFrustum(&pose, &f, &singular), 0);
}

TEST(QVPoseFrustumTest, SelfReferencedFrustumIsZero) {
  SQVRenderViewParam view = View(0.4, 2.0, -0.7);
  view.EyePoint = {3, -1, 8, 1};
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(QVMakePoseFromRotation(&pose, &view, 1920, 1080), 1);
  SQVPoseFrustum own;
  ASSERT_EQ(QVCalcPoseFrustum(&pose, &own, nullptr), 1);
  SQVPoseFrustum f;
  ASSERT_EQ(QVCalcPoseFrustum(&pose, &f, &pose), 1);
  EXPECT_NEAR(f.Pos.X, 0, 1e-12);
  EXPECT_NEAR(f.Pos.Y, 0, 1e-12);
  EXPECT_NEAR(f.Pos.Z, 0, 1e-12);
  // Rounding may leave an angle just below 2 pi.
  EXPECT_NEAR(AngleGap(f.Angles.X, 0), 0, 1e-6);
  EXPECT_NEAR(AngleGap(f.Angles.Y, 0), 0, 1e-6);
  EXPECT_NEAR(AngleGap(f.Angles.Z, 0), 0, 1e-6);
  EXPECT_EQ(f.RefPos.X, 3.0);
  EXPECT_EQ(f.RefPos.Y, -1.0);
  EXPECT_EQ(f.RefPos.Z, 8.0);
  EXPECT_DOUBLE_EQ(f.RefAngles.X, own.Angles.X);
  EXPECT_DOUBLE_EQ(f.RefAngles.Y, own.Angles.Y);
  EXPECT_DOUBLE_EQ(f.RefAngles.Z, own.Angles.Z);
  EXPECT_NEAR(f.RefAngles.Y, 2.0, 1e-6);
  EXPECT_NEAR(f.RefAngles.Z, 2 * kPi - 0.7, 1e-6);
}

TEST(QVPoseFrustumTest, FrustumRelativeToAReference) {
  SQVRenderViewParam refView = View(0, kPi / 2, 0);
  refView.EyePoint = {1, 2, 3, 1};
  SQVModelPoseParameter3D reference;
  ASSERT_EQ(QVMakePoseFromRotation(&reference, &refView, 100, 100), 1);
  // Two units along the reference's right axis (0, 0, -1), one up, turned
  // 0.3 further in yaw.
  SQVRenderViewParam view = View(0, kPi / 2 + 0.3, 0);
  view.EyePoint = {1, 3, 1, 1};
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(QVMakePoseFromRotation(&pose, &view, 100, 100), 1);
  SQVPoseFrustum f;
  ASSERT_EQ(QVCalcPoseFrustum(&pose, &f, &reference), 1);
  EXPECT_NEAR(f.Pos.X, 2, 1e-6);
  EXPECT_NEAR(f.Pos.Y, 1, 1e-6);
  EXPECT_NEAR(f.Pos.Z, 0, 1e-6);
  EXPECT_NEAR(AngleGap(f.Angles.X, 0), 0, 1e-6);
  EXPECT_NEAR(f.Angles.Y, 0.3, 1e-6);
  EXPECT_NEAR(AngleGap(f.Angles.Z, 0), 0, 1e-6);
  EXPECT_NEAR(f.RefAngles.Y, kPi / 2, 1e-6);

  // A reference that is not valid is ignored: the frustum is absolute.
  SQVModelPoseParameter3D unfilled = reference;
  unfilled.bFilled = 0;
  ASSERT_EQ(QVCalcPoseFrustum(&pose, &f, &unfilled), 1);
  EXPECT_EQ(f.Pos.X, 1.0);
  EXPECT_EQ(f.Pos.Z, 1.0);
  EXPECT_NEAR(f.Angles.Y, kPi / 2 + 0.3, 1e-6);
  EXPECT_EQ(f.RefPos.X, 0.0);
}

TEST(QVPoseFrustumTest, ToRenderViewRoundTrip) {
  SQVRenderViewParam view = WideView();
  view.Rotate = {-0.5f, 4.0f, 1.0f};
  view.Center = {0.4f, 0.6f};
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(QVMakePoseFromRotation(&pose, &view, 1600, 800), 1);
  SQVRenderViewParam back;
  back.far = 5;  // overwritten with the defaults
  int32_t resolution[2] = {};
  ASSERT_EQ(pose.ToRenderView(&back, resolution), 1);
  EXPECT_EQ(back.tPose, 0);
  EXPECT_NEAR(back.fovX, kPi / 2, 1e-6);
  EXPECT_NEAR(back.ratio, 2.0, 1e-6);
  EXPECT_NEAR(back.Rotate.X, 2 * kPi - 0.5, 1e-5);
  EXPECT_NEAR(back.Rotate.Y, 4.0, 1e-5);
  EXPECT_NEAR(back.Rotate.Z, 1.0, 1e-5);
  EXPECT_EQ(back.EyePoint.X, 1.0f);
  EXPECT_EQ(back.EyePoint.Z, 3.0f);
  EXPECT_EQ(back.EyePoint.W, 1.0f);
  EXPECT_EQ(back.Center.X, 0.4f);
  EXPECT_EQ(back.Center.Y, 0.6f);
  EXPECT_EQ(back.near, 1.0f);
  EXPECT_EQ(back.far, 1000000.0f);
  EXPECT_EQ(resolution[0], 1600);
  EXPECT_EQ(resolution[1], 800);

  SQVRenderViewParam fish;
  fish.tPose = kQVRenderViewFisheye;
  fish.openAngle = 3.5f;
  fish.borderPx = 9;
  fish.ratio = 1.0f;
  ASSERT_EQ(QVMakePoseFromRotation(&pose, &fish, 1200, 960), 1);
  ASSERT_EQ(pose.ToRenderView(&back, nullptr), 1);
  EXPECT_EQ(back.tPose, 1);
  EXPECT_EQ(back.openAngle, 3.5f);
  EXPECT_EQ(back.borderPx, 9);
  EXPECT_EQ(back.ratio, 1.25f);
  EXPECT_EQ(back.fovX, 1.5707964f);
}

TEST(QVPoseFrustumTest, ToRenderViewFailsToTheDefaults) {
  const SQVRenderViewParam view = WideView();
  SQVModelPoseParameter3D good;
  ASSERT_EQ(QVMakePoseFromRotation(&good, &view, 1920, 1080), 1);
  good.width = 1919.9;
  int32_t resolution[2] = {};
  SQVRenderViewParam out;
  ASSERT_EQ(good.ToRenderView(&out, resolution), 1);
  EXPECT_EQ(resolution[0], 1919);
  EXPECT_EQ(resolution[1], 1080);

  SQVModelPoseParameter3D clip = good;
  clip.typ = kQVPoseClipWindow;
  SQVModelPoseParameter3D unfilled = good;
  unfilled.bFilled = 0;
  SQVModelPoseParameter3D noUp = good;
  noUp.DevY = {0, 0, 0, 1};
  SQVModelPoseParameter3D huge = good;
  huge.width = 3e9;
  const SQVRenderViewParam defaults;
  for (const SQVModelPoseParameter3D& p : {clip, unfilled, noUp, huge}) {
    SQVRenderViewParam v = view;
    int32_t r[2] = {5, 5};
    EXPECT_EQ(p.ToRenderView(&v, r), 0);
    EXPECT_EQ(std::memcmp(&v, &defaults, sizeof v), 0);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
  }
  EXPECT_EQ(good.ToRenderView(nullptr, resolution), 0);
}

// The output engine's angles of a built pose give back the angles it was
// built from, in floats.
TEST(QVPoseFrustumTest, AnglesFromUpBackInvertPoseFromRotation) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> any(-kPi, kPi);
  std::uniform_real_distribution<double> pitchRange(-kPi / 2 + 0.02, kPi / 2 - 0.02);
  for (int n = 0; n < 500; ++n) {
    const SQVRenderViewParam view = View(pitchRange(rng), any(rng), any(rng));
    SQVModelPoseParameter3D pose;
    ASSERT_EQ(QVMakePoseFromRotation(&pose, &view, 640, 480), 1);
    double r[3], u[3], b[3], angles[3];
    ASSERT_EQ(pose.GetAxes(r, u, b), 1);
    ASSERT_EQ(QVAnglesFromUpBack(angles, u, b), 1);
    EXPECT_NEAR(AngleGap(angles[0], view.Rotate.X), 0, 1e-5) << n;
    EXPECT_NEAR(AngleGap(angles[1], view.Rotate.Y), 0, 1e-5) << n;
    EXPECT_NEAR(AngleGap(angles[2], view.Rotate.Z), 0, 1e-5) << n;
  }
}

}  // namespace
