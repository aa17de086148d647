#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/records/params/QVCustomContentSpace.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"

using platform::text::CopyText;

namespace {

void MakeSpace(SQVCustomContentSpace& s, uint32_t typ, int32_t width = 640, int32_t height = 480) {
  s.Init(0);
  s.width = width;
  s.height = height;
  s.typ = typ;
  CopyText(s.Name, "Plane");
}

// Sum of the triangle areas (x, y only) and whether every triangle turns the
// same way: an oracle for "the triangles tile the rectangle".
double TriangleArea(const SQVMesh& m, bool* sameTurn) {
  double total = 0.0;
  int sign = 0;
  *sameTurn = true;
  for (uint64_t t = 0; t + 2 < m.indices.count; t += 3) {
    const SQVMeshVertex& a = m.vertices[m.indices[t]];
    const SQVMeshVertex& b = m.vertices[m.indices[t + 1]];
    const SQVMeshVertex& c = m.vertices[m.indices[t + 2]];
    const double cross =
        (double{b.x} - a.x) * (double{c.y} - a.y) - (double{b.y} - a.y) * (double{c.x} - a.x);
    const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    if (s == 0 || (sign != 0 && s != sign)) *sameTurn = false;
    sign = s;
    total += std::fabs(cross) / 2.0;
  }
  return total;
}

// A loader the 3D-model agents would install: a single triangle, or a
// failure with error 119 for a file named "bad.obj".
int32_t FakeLoader(SQVMesh* mesh, const SQVModel3DDesc& model, int32_t* error) noexcept {
  if (std::strcmp(model.Name, "bad.obj") == 0) {
    *error = kQVErrLoadFromFile;
    return 0;
  }
  mesh->Reset();
  for (int i = 0; i < 3; ++i) {
    SQVMeshVertex v;
    v.x = static_cast<float>(i);
    mesh->vertices.Append(&v);
    const uint32_t index = static_cast<uint32_t>(i);
    mesh->indices.Append(&index);
  }
  SQVSubMesh sub;
  mesh->subMeshes.Append(&sub);
  return 1;
}

struct LoaderScope {
  explicit LoaderScope(FQVLoadModelMesh loader) : previous(QVSetModelMeshLoader(loader)) {}
  ~LoaderScope() { QVSetModelMeshLoader(previous); }
  FQVLoadModelMesh previous;
};

}  // namespace

TEST(QVCustomContentSpaceMeshTest, SpaceWithoutModelGetsThePlaneAndTheMeshMap) {
  SQVCustomContentSpace s;
  MakeSpace(s, kQVCntSpaceModelUV, 640, 480);
  int32_t error = -5;
  ASSERT_EQ(s.PrepareModelMesh(&error), 1);
  EXPECT_EQ(error, kQVErrNone);

  // No rectangle of its own: the +-1000 one is used and kept.
  EXPECT_EQ(s.DefaultModel.left, -1000.0f);
  EXPECT_EQ(s.DefaultModel.top, 1000.0f);
  EXPECT_EQ(s.DefaultModel.right, 1000.0f);
  EXPECT_EQ(s.DefaultModel.bottom, -1000.0f);

  const SQVMesh& m = s.meshModel;
  ASSERT_EQ(m.vertices.count, 201u * 201u);
  EXPECT_EQ(m.indices.count, 3u * 2u * 200u * 200u);
  ASSERT_EQ(m.subMeshes.count, 1u);
  EXPECT_EQ(m.subMeshes[0].numPrimitives, 2u * 200u * 200u);
  EXPECT_EQ(m.subMeshes[0].indexCount, m.indices.count);
  EXPECT_EQ(m.subMeshes[0].stride, kQVMeshVertexStride);
  // The corners carry the texture corners; the step is 10 units.
  const SQVMeshVertex& first = m.vertices[0];
  const SQVMeshVertex& last = m.vertices[m.vertices.count - 1];
  EXPECT_EQ(first.x, -1000.0f);
  EXPECT_EQ(first.y, 1000.0f);
  EXPECT_EQ(first.u, 0.0f);
  EXPECT_EQ(first.v, 0.0f);
  EXPECT_EQ(last.x, 1000.0f);
  EXPECT_EQ(last.y, -1000.0f);
  EXPECT_EQ(last.u, 1.0f);
  EXPECT_EQ(last.v, 1.0f);
  EXPECT_EQ(m.vertices[1].x, -990.0f);
  EXPECT_EQ(m.vertices[201].y, 990.0f);
  bool sameTurn = false;
  EXPECT_DOUBLE_EQ(TriangleArea(m, &sameTurn), 2000.0 * 2000.0);
  EXPECT_TRUE(sameTurn);

  EXPECT_EQ(s.imgMeshMap.fmt.tImage, kQVImgFloatBGRA);
  EXPECT_EQ(s.imgMeshMap.fmt.Width, 640);
  EXPECT_EQ(s.imgMeshMap.fmt.Height, 480);
  EXPECT_EQ(s.imgMeshMap.frames.count, 2u);
  EXPECT_NE(s.imgMeshMap.GetFrame(1), nullptr);
  // A ready model needs a view pose as well.
  EXPECT_FALSE(s.IsModelReady());
}

TEST(QVCustomContentSpaceMeshTest, SpacesThatCannotHaveAMesh) {
  struct Case {
    const char* what;
    uint32_t typ;
    int32_t width;
    int32_t error;
  } cases[] = {
      {"pose space", kQVCntSpacePerspView, 640, kQVErrSetMode},
      {"rectangle space", kQVCntSpaceVCR, 640, kQVErrSetMode},
      {"invalid kind", 4, 640, kQVErrEntityWrongState},
      {"no width", kQVCntSpaceModelUV, 0, kQVErrEntityWrongState},
  };
  for (const Case& c : cases) {
    SQVCustomContentSpace s;
    MakeSpace(s, c.typ, c.width);
    int32_t error = 0;
    EXPECT_EQ(s.PrepareModelMesh(&error), 0) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(s.meshModel.vertices.count, 0u) << c.what;
    EXPECT_EQ(s.imgMeshMap.frames.count, 0u) << c.what;
    EXPECT_EQ(s.DefaultModel.left, 0.0f) << c.what;
  }
}

TEST(QVCustomContentSpaceMeshTest, ModelFileWithoutLoaderLeavesTheSpaceAsItWas) {
  LoaderScope none(nullptr);
  SQVCustomContentSpace s;
  MakeSpace(s, kQVCntSpaceModelUV);
  // A plane from an earlier preparation stays when the model cannot load.
  ASSERT_EQ(s.PrepareModelMesh(nullptr), 1);
  const uint64_t vertices = s.meshModel.vertices.count;
  CopyText(s.Model3D.Name, "dome.obj");
  s.imgMeshMap.Free();

  int32_t error = 0;
  EXPECT_EQ(s.PrepareModelMesh(&error), 0);
  EXPECT_EQ(error, kQVErrResourceMissing);
  EXPECT_EQ(s.meshModel.vertices.count, vertices);
  EXPECT_EQ(s.imgMeshMap.frames.count, 0u);
  EXPECT_STREQ(s.Model3D.Name, "dome.obj");
}

TEST(QVCustomContentSpaceMeshTest, InstalledLoaderServesModelFiles) {
  LoaderScope fake(&FakeLoader);
  SQVCustomContentSpace s;
  MakeSpace(s, kQVCntSpaceModelUV);
  CopyText(s.Model3D.Name, "screen.obj");
  int32_t error = -1;
  ASSERT_EQ(s.PrepareModelMesh(&error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(s.meshModel.vertices.count, 3u);
  EXPECT_EQ(s.imgMeshMap.frames.count, 2u);
  // No rectangle is made up for a model space.
  EXPECT_EQ(s.DefaultModel.right, 0.0f);

  // The loader's failure and error come through; the loaded mesh stays.
  CopyText(s.Model3D.Name, "bad.obj");
  EXPECT_EQ(s.PrepareModelMesh(&error), 0);
  EXPECT_EQ(error, kQVErrLoadFromFile);
  EXPECT_EQ(s.meshModel.vertices.count, 3u);
}

TEST(QVCustomContentSpaceMeshTest, FlatMeshEndsOnTheRectangleEdges) {
  SQVMesh m;
  int32_t error = -1;
  // 25 wide and 15 high: the last column and row are the short ones.
  ASSERT_EQ(QVBuildFlatMesh(&m, SQVRectF{0.0f, 0.0f, 25.0f, -15.0f}, 10.0f, 10.0f, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(m.vertices.count, 4u * 3u);
  const float xs[] = {0.0f, 10.0f, 20.0f, 25.0f};
  const float ys[] = {0.0f, -10.0f, -15.0f};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 4; ++i) {
      const SQVMeshVertex& v = m.vertices[j * 4 + i];
      EXPECT_EQ(v.x, xs[i]);
      EXPECT_EQ(v.y, ys[j]);
      EXPECT_FLOAT_EQ(v.u, xs[i] / 25.0f);
      EXPECT_FLOAT_EQ(v.v, ys[j] / -15.0f);
      EXPECT_EQ(v.w, 1.0f);
    }
  }
  bool sameTurn = false;
  EXPECT_DOUBLE_EQ(TriangleArea(m, &sameTurn), 25.0 * 15.0);
  EXPECT_TRUE(sameTurn);
  EXPECT_EQ(m.box.bValid, 1);
  EXPECT_EQ(m.box.minY, -15.0f);
  EXPECT_EQ(m.box.maxX, 25.0f);

  // A rectangle without height gives the +-200 plane.
  ASSERT_EQ(QVBuildFlatMesh(&m, SQVRectF{0.0f, 5.0f, 30.0f, 5.0f}, 10.0f, 10.0f, &error), 1);
  EXPECT_EQ(m.vertices.count, 41u * 41u);
  EXPECT_EQ(m.vertices[0].x, -200.0f);
  EXPECT_EQ(m.vertices[0].y, 200.0f);
}

TEST(QVCustomContentSpaceMeshTest, FlatMeshRefusesWhatItCannotBuild) {
  const float inf = INFINITY;
  struct Case {
    const char* what;
    SQVRectF rect;
    float step;
  } cases[] = {
      {"infinite edge", {0.0f, 0.0f, inf, 10.0f}, 10.0f},
      {"NaN edge", {0.0f, NAN, 10.0f, 10.0f}, 10.0f},
      {"zero step", {0.0f, 0.0f, 10.0f, 10.0f}, 0.0f},
      {"negative step", {0.0f, 0.0f, 10.0f, 10.0f}, -1.0f},
      {"too many vertices", {-1e30f, 1e30f, 1e30f, -1e30f}, 10.0f},
      {"too many vertices in all", {0.0f, 0.0f, 30000.0f, 30000.0f}, 10.0f},
  };
  for (const Case& c : cases) {
    SQVMesh m;
    ASSERT_EQ(QVBuildFlatMesh(&m, SQVRectF{0.0f, 0.0f, 10.0f, 10.0f}, 10.0f, 10.0f, nullptr), 1);
    int32_t error = 0;
    EXPECT_EQ(QVBuildFlatMesh(&m, c.rect, c.step, c.step, &error), 0) << c.what;
    EXPECT_EQ(error, kQVErrInitObject) << c.what;
    EXPECT_EQ(m.vertices.count, 4u) << c.what;
  }
  int32_t error = 0;
  EXPECT_EQ(QVBuildFlatMesh(nullptr, SQVRectF{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 1.0f, &error), 0);
  EXPECT_EQ(error, kQVErrInitObject);
}

TEST(QVCustomContentSpaceMeshTest, SpaceWithAHugeRectangleReportsTheMeshFailure) {
  SQVCustomContentSpace s;
  MakeSpace(s, kQVCntSpaceModelUV);
  s.DefaultModel = SQVRectF{-1e9f, 1e9f, 1e9f, -1e9f};
  int32_t error = 0;
  EXPECT_EQ(s.PrepareModelMesh(&error), 0);
  EXPECT_EQ(error, kQVErrInitObject);
  EXPECT_EQ(s.meshModel.vertices.count, 0u);
  EXPECT_EQ(s.imgMeshMap.frames.count, 0u);
}
