#include "core/records/optics/QVViewProjection.h"

#include <gtest/gtest.h>

namespace {

namespace d3dx = platform::gpu::d3dx;

SQVModelPoseParameter3D Pose() {
  SQVModelPoseParameter3D p;
  p.bFilled = 1;
  p.width = 200;
  p.height = 100;
  p.EyePoint = {1, 2, 3, 1};
  p.ViewDir = {0, 0, -2, 1};
  p.DevX = {1, 0, 0, 1};
  p.DevY = {0, 1, 0, 1};
  p.ViewSize = {2, 1};
  p.Center = {0.5, 0.5};
  return p;
}

void ExpectNear(const d3dx::Vec3& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-5);
  EXPECT_NEAR(v.y, y, 1e-5);
  EXPECT_NEAR(v.z, z, 1e-5);
}

bool IsIdentity(const d3dx::Matrix& m) {
  const d3dx::Matrix id = d3dx::MatrixIdentity();
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (m.m[i][j] != id.m[i][j]) return false;
    }
  }
  return true;
}

TEST(QVViewProjectionTest, ViewLooksFromTheEyeAlongTheViewInBothForms) {
  SQVModelPoseParameter3D direction = Pose();
  SQVModelPoseParameter3D lookAt = Pose();
  ASSERT_EQ(lookAt.MakeLookAt(1), 1);
  for (const SQVModelPoseParameter3D& p : {direction, lookAt}) {
    d3dx::Matrix view;
    ASSERT_EQ(BuildViewProjectionFromPose(&view, nullptr, p), 1);
    ExpectNear(d3dx::Vec3TransformCoord({1, 2, 3}, view), 0, 0, 0);
    ExpectNear(d3dx::Vec3TransformCoord({1, 2, 1}, view), 0, 0, -2);
    ExpectNear(d3dx::Vec3TransformCoord({1, 3, 3}, view), 0, 1, 0);
    ExpectNear(d3dx::Vec3TransformCoord({2, 2, 3}, view), 1, 0, 0);
  }
}

TEST(QVViewProjectionTest, ProjectionMapsTheWindowAtUnitDistance) {
  SQVModelPoseParameter3D p = Pose();
  p.EyePoint = {0, 0, 0, 1};
  d3dx::Matrix view, projection;
  ASSERT_EQ(BuildViewProjectionFromPose(&view, &projection, p), 1);
  // The window spans -1 .. 1 by -0.5 .. 0.5 at distance 1, the near plane.
  ExpectNear(d3dx::Vec3TransformCoord({-1, -0.5f, -1}, projection), -1, -1, 0);
  ExpectNear(d3dx::Vec3TransformCoord({1, 0.5f, -1}, projection), 1, 1, 0);
  // An axis at a quarter of the width moves the window right.
  p.Center.X = 0.25;
  ASSERT_EQ(BuildViewProjectionFromPose(nullptr, &projection, p), 1);
  ExpectNear(d3dx::Vec3TransformCoord({-0.5f, 0, -1}, projection), -1, 0, 0);
  ExpectNear(d3dx::Vec3TransformCoord({1.5f, 0, -1}, projection), 1, 0, 0);
}

TEST(QVViewProjectionTest, FisheyeAndInvalidPoses) {
  SQVModelPoseParameter3D fish = Pose();
  fish.typ = kQVPoseFisheye;
  d3dx::Matrix view, projection;
  ASSERT_EQ(BuildViewProjectionFromPose(&view, &projection, fish), 1);
  EXPECT_TRUE(IsIdentity(projection));
  EXPECT_FALSE(IsIdentity(view));

  SQVModelPoseParameter3D invalid = Pose();
  invalid.width = 0;
  EXPECT_EQ(BuildViewProjectionFromPose(&view, &projection, invalid), 0);
  EXPECT_TRUE(IsIdentity(view));
  EXPECT_TRUE(IsIdentity(projection));
}

}  // namespace
