// The mesh a type-1 content space is rendered from: the model file's mesh
// through the model loader, or a flat plane over the space's rectangle.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/records/params/QVCustomContentSpace.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"

namespace {

std::atomic<FQVLoadModelMesh> g_modelMeshLoader{nullptr};

void SetError(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
}

// Exchanges two meshes whole, so that a mesh is replaced only by a complete
// new one.
void SwapMeshes(SQVMesh& a, SQVMesh& b) noexcept {
  std::swap(a.transform, b.transform);
  char name[sizeof a.name];
  std::memcpy(name, a.name, sizeof name);
  std::memcpy(a.name, b.name, sizeof name);
  std::memcpy(b.name, name, sizeof name);
  std::swap(a.cullMode, b.cullMode);
  std::swap(a.box, b.box);
  std::swap(a.prefixSize, b.prefixSize);
  std::swap(a.subMeshes, b.subMeshes);
  std::swap(a.indices, b.indices);
  std::swap(a.vertices, b.vertices);
  std::swap(a.colours, b.colours);
}

// Positions from `from` to `to` every `step` units (the last one on `to`).
// Fails for more than `limit` positions.
bool AxisPositions(float from, float to, float step, uint64_t limit, CQVArrayT<float>& out) {
  const double extent = std::fabs(static_cast<double>(to) - static_cast<double>(from));
  const double cells = std::ceil(extent / static_cast<double>(step));
  if (!(cells + 1.0 <= static_cast<double>(limit))) return false;
  const uint64_t count = static_cast<uint64_t>(cells) + 1;
  if (out.SetCapacity(count, false) != 1 || out.SetCount(count) != 1) return false;
  const double direction = to >= from ? 1.0 : -1.0;
  for (uint64_t i = 0; i + 1 < count; ++i) {
    out[i] = static_cast<float>(static_cast<double>(from) +
                                direction * static_cast<double>(step) * static_cast<double>(i));
  }
  out[count - 1] = to;
  return true;
}

bool BuildPlane(SQVMesh& mesh, const SQVRectF& r, float stepX, float stepY) {
  CQVArrayT<float> xs;
  CQVArrayT<float> ys;
  if (!AxisPositions(r.left, r.right, stepX, kQVFlatMeshMaxVertices, xs)) return false;
  if (!AxisPositions(r.top, r.bottom, stepY, kQVFlatMeshMaxVertices, ys)) return false;
  const uint64_t nx = xs.count;
  const uint64_t ny = ys.count;
  if (nx * ny > kQVFlatMeshMaxVertices) return false;
  const uint64_t vertexCount = nx * ny;
  const uint64_t triangles = 2 * (nx - 1) * (ny - 1);
  if (mesh.vertices.SetCount(vertexCount) != 1 || mesh.indices.SetCount(3 * triangles) != 1) return false;

  const double width = static_cast<double>(r.right) - static_cast<double>(r.left);
  const double height = static_cast<double>(r.bottom) - static_cast<double>(r.top);
  for (uint64_t j = 0; j < ny; ++j) {
    for (uint64_t i = 0; i < nx; ++i) {
      SQVMeshVertex& v = mesh.vertices[j * nx + i];
      v.x = xs[i];
      v.y = ys[j];
      v.z = 0.0f;
      v.u = static_cast<float>((static_cast<double>(xs[i]) - r.left) / width);
      v.v = static_cast<float>((static_cast<double>(ys[j]) - r.top) / height);
      v.w = 1.0f;
    }
  }
  uint32_t* index = mesh.indices.buffer;
  for (uint64_t j = 0; j + 1 < ny; ++j) {
    for (uint64_t i = 0; i + 1 < nx; ++i) {
      const auto a = static_cast<uint32_t>(j * nx + i);
      const auto b = a + 1;
      const auto c = static_cast<uint32_t>(a + nx);
      const auto d = c + 1;
      *index++ = a;
      *index++ = b;
      *index++ = c;
      *index++ = b;
      *index++ = d;
      *index++ = c;
    }
  }

  SQVMeshBox box;
  box.bValid = 1;
  box.minX = std::min(r.left, r.right);
  box.maxX = std::max(r.left, r.right);
  box.minY = std::min(r.top, r.bottom);
  box.maxY = std::max(r.top, r.bottom);
  mesh.box = box;
  // A plane is seen from both sides.
  mesh.cullMode = 1;

  SQVSubMesh* sub = mesh.subMeshes.Append();
  if (sub == nullptr) return false;
  *sub = SQVSubMesh{};
  sub->numVertices = static_cast<uint32_t>(vertexCount);
  sub->fvf = kQVMeshVertexFvf;
  sub->stride = kQVMeshVertexStride;
  sub->vertexBytes = static_cast<uint32_t>(vertexCount * kQVMeshVertexStride);
  sub->primitiveType = kQVPrimitiveTriangleList;
  sub->numPrimitives = static_cast<uint32_t>(triangles);
  sub->vertexCount = vertexCount;
  sub->indexCount = 3 * triangles;
  sub->box = box;
  return true;
}

}  // namespace

int32_t QVBuildFlatMesh(SQVMesh* mesh, const SQVRectF& rect, float stepX, float stepY,
                        int32_t* error) noexcept {
  SetError(error, kQVErrInitObject);
  if (mesh == nullptr) return 0;
  if (!std::isfinite(rect.left) || !std::isfinite(rect.top) || !std::isfinite(rect.right) ||
      !std::isfinite(rect.bottom) || !std::isfinite(stepX) || !std::isfinite(stepY) || stepX <= 0.0f ||
      stepY <= 0.0f) {
    return 0;
  }
  SQVRectF r = rect;
  if (!(std::fabs(r.right - r.left) > 1e-7f) || !(std::fabs(r.bottom - r.top) > 1e-7f)) {
    r = SQVRectF{-200.0f, 200.0f, 200.0f, -200.0f};
  }
  SQVMesh plane;
  if (!BuildPlane(plane, r, stepX, stepY)) {
    LogPrintf(0, 2, "Flat mesh over (%.2f, %.2f, %.2f, %.2f) every %.2f x %.2f units not built.", r.left,
              r.top, r.right, r.bottom, stepX, stepY);
    return 0;
  }
  SwapMeshes(*mesh, plane);
  SetError(error, kQVErrNone);
  return 1;
}

FQVLoadModelMesh QVSetModelMeshLoader(FQVLoadModelMesh loader) noexcept {
  return g_modelMeshLoader.exchange(loader);
}

int32_t QVLoadModelMesh(SQVMesh* mesh, const SQVModel3DDesc& model, int32_t* error) noexcept {
  if (mesh == nullptr) {
    SetError(error, kQVErrParamMismatch);
    return 0;
  }
  const FQVLoadModelMesh loader = g_modelMeshLoader.load();
  if (loader == nullptr) {
    LogPrintf(0, 2, "Model file \"%s\": loading model meshes is not available.", model.Name);
    SetError(error, kQVErrResourceMissing);
    return 0;
  }
  int32_t code = kQVErrNone;
  if (loader(mesh, model, &code) == 1) {
    SetError(error, kQVErrNone);
    return 1;
  }
  SetError(error, code != kQVErrNone ? code : kQVErrLoadFromFile);
  return 0;
}

int32_t SQVCustomContentSpace::PrepareModelMesh(int32_t* error) noexcept {
  if (!IsValid()) {
    SetError(error, kQVErrEntityWrongState);
    return 0;
  }
  if (typ != kQVCntSpaceModelUV) {
    SetError(error, kQVErrSetMode);
    return 0;
  }
  if (!HasModelFile()) {
    if (!HasDefaultModelRect()) DefaultModel = kQVEmptyModelRect;
    if (QVBuildFlatMesh(&meshModel, DefaultModel, kQVFlatMeshStep, kQVFlatMeshStep, nullptr) != 1) {
      SetError(error, kQVErrInitObject);
      return 0;
    }
  } else {
    SQVMesh loaded;
    int32_t code = kQVErrNone;
    if (QVLoadModelMesh(&loaded, Model3D, &code) != 1) {
      SetError(error, code);
      return 0;
    }
    SwapMeshes(meshModel, loaded);
  }
  SQVImgFormat format;
  if (format.Init(width, height, kQVImgFloatBGRA, nullptr, 2, 0, 0, 0) != 1 ||
      imgMeshMap.Create(&format, 1) != 1) {
    SetError(error, kQVErrCreateImage);
    return 0;
  }
  SetError(error, kQVErrNone);
  return 1;
}
