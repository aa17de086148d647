#include "core/agents/models/QVMesh.h"

#include <gtest/gtest.h>

TEST(QVMeshTest, InitialisedMeshHasHeaderDefaultsAndEmptyArrays) {
  SQVMesh m;
  EXPECT_EQ(m.transform.fCreateMesh, 7);
  EXPECT_EQ(m.transform.PosScale.Y, 1.0f);
  EXPECT_EQ(m.prefixSize, 400u);
  EXPECT_EQ(m.box.bValid, 0);
  EXPECT_FALSE(m.IsUsable());
  EXPECT_EQ(m.subMeshes.elementSize, 248u);
  EXPECT_EQ(m.vertices.elementSize, 24u);
}

TEST(QVMeshTest, NewSubMeshSlotIsUsedWithIdentityMatrix) {
  SQVMesh m;
  SQVSubMesh* s = m.subMeshes.Append();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bUse, 1);
  EXPECT_EQ(s->localMatrix[0], 1.0f);
  EXPECT_EQ(s->localMatrix[5], 1.0f);
  EXPECT_EQ(s->localMatrix[1], 0.0f);
  EXPECT_EQ(s->localMatrix[15], 1.0f);
}

TEST(QVMeshTest, CopyTakesPrefixAndAllArrays) {
  SQVMesh a;
  a.transform.fCreateMesh = 1;
  a.cullMode = 3;
  a.subMeshes.Append();
  for (uint32_t i : {0u, 1u, 2u}) {
    SQVMeshVertex v{static_cast<float>(i), 0, 0, 0, 0, 1};
    a.vertices.Append(&v);
    a.indices.Append(&i);
  }
  SQVMesh b;
  ASSERT_EQ(b.CopyFrom(a), 1);
  a.Release();
  EXPECT_EQ(b.transform.fCreateMesh, 1);
  EXPECT_EQ(b.cullMode, 3);
  ASSERT_EQ(b.vertices.count, 3u);
  EXPECT_EQ(b.vertices[2].x, 2.0f);
  EXPECT_EQ(b.indices.count, 3u);
  EXPECT_TRUE(b.IsUsable());
  b.Reset();
  EXPECT_EQ(b.cullMode, 0);
  EXPECT_EQ(b.vertices.count, 0u);
}

TEST(QVMeshTest, NormalizeMasksFlagsClampsScalesAndWrapsAngles) {
  struct Case {
    float angle;
    float wrapped;
  } cases[] = {{359.5f, 359.5f}, {360.0f, 0.0f},    {720.0f, 0.0f},
               {-725.0f, -5.0f}, {-370.0f, -10.0f}, {-359.0f, -359.0f}};
  for (const Case& c : cases) {
    SQVModel3DTransform t;
    t.fCreateMesh = 0xFFFF;
    t.PosScale = {0.0f, 0.5f, -2.0f};
    t.Rotation = {c.angle, 0.0f, 0.0f};
    t.Normalize();
    EXPECT_EQ(t.Rotation.X, c.wrapped) << c.angle;
    EXPECT_EQ(t.fCreateMesh, 0x7FF);
    EXPECT_EQ(t.PosScale.X, 0.001f);
    EXPECT_EQ(t.PosScale.Y, 0.5f);
    EXPECT_EQ(t.PosScale.Z, 0.001f);
  }
}
