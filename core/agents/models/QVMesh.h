#pragma once
// The core's one in-memory form of a 3D surface: sub-meshes over shared
// vertex, index and colour arrays, headed by the transform block that says how
// the mesh was built. The mesh file stores the 400-byte plain prefix and the
// sub-mesh records byte for byte, so their layouts are fixed.
//
// For now the record with its lifecycle and copy; shape generators, model
// import, append and export come with the 3D-model work.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

struct SQVFloat3 {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;
};

// Bits of fCreateMesh.
inline constexpr int32_t kQVMeshPreTransform = 1;     // bake node transforms into vertices
inline constexpr int32_t kQVMeshNoRootTransform = 2;  // ignore the root node's transform
inline constexpr int32_t kQVMeshNormaliseUV = 4;      // texture coordinates to 0..1
inline constexpr int32_t kQVMeshMirrorU = 8;
inline constexpr int32_t kQVMeshKeepV = 16;  // clear: v mirrored within its range
inline constexpr int32_t kQVMeshSkipTransformOnce = 32;
inline constexpr int32_t kQVMeshForceReload = 64;
inline constexpr int32_t kQVMeshTransposeMatrix = 128;
inline constexpr int32_t kQVMeshUVPerSubMesh = 256;
inline constexpr int32_t kQVMeshInvertU = 512;
inline constexpr int32_t kQVMeshInvertV = 1024;
inline constexpr int32_t kQVMeshCreateMask = 0x7FF;
inline constexpr int32_t kQVMeshCreateDefault = 7;

// How a mesh is (to be) built from a model: creation flags, scale, an
// optional matrix from another file, base point and rotation (degrees).
struct SQVModel3DTransform {
  int32_t fCreateMesh = kQVMeshCreateDefault;
  SQVFloat3 PosScale{1.0f, 1.0f, 1.0f};
  // 1 when TransMatrix holds the matrix the description's TransMat names
  // (set by the model import; never stored in XML).
  int32_t bMatrixInUse = 0;
  // Row order.
  float TransMatrix[16] = {};
  SQVFloat3 BasePoint;
  SQVFloat3 Rotation;

  // Back to the defaults above.
  void SetDefaults() noexcept;
  // Masks fCreateMesh to bits 0..10, raises scales below 0.001 to 0.001 and
  // wraps rotation angles into (-360, 360) (720 -> 0, -370 -> -10).
  void Normalize() noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVModel3DTransform>);
static_assert(sizeof(SQVModel3DTransform) == 108);
static_assert(offsetof(SQVModel3DTransform, fCreateMesh) == 0);
static_assert(offsetof(SQVModel3DTransform, PosScale) == 4);
static_assert(offsetof(SQVModel3DTransform, bMatrixInUse) == 16);
static_assert(offsetof(SQVModel3DTransform, TransMatrix) == 20);
static_assert(offsetof(SQVModel3DTransform, BasePoint) == 84);
static_assert(offsetof(SQVModel3DTransform, Rotation) == 96);

struct SQVMeshBox {
  // 1 when the six values hold a box.
  int32_t bValid = 0;
  float minX = 0.0f;
  float maxX = 0.0f;
  float minY = 0.0f;
  float maxY = 0.0f;
  float minZ = 0.0f;
  float maxZ = 0.0f;
};
static_assert(sizeof(SQVMeshBox) == 28);

// Position plus one three-component texture coordinate; w > 0.5 marks a
// vertex whose texture coordinate is valid.
struct SQVMeshVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  float w = 0.0f;
};
static_assert(sizeof(SQVMeshVertex) == 24);

inline constexpr uint32_t kQVMeshVertexFvf = 65794;
inline constexpr uint32_t kQVMeshVertexStride = 24;
inline constexpr uint32_t kQVPrimitiveTriangleList = 4;

struct SQVSubMesh {
  // A new slot is used, with an identity local matrix; the rest zero.
  int32_t bUse = 1;
  int32_t bModel = 0;
  int32_t bTexture = 0;
  char name[72] = {};
  uint32_t numVertices = 0;
  uint32_t fvf = 0;
  uint32_t stride = 0;
  uint32_t vertexBytes = 0;
  uint32_t primitiveType = 0;
  uint32_t numPrimitives = 0;
  // Row order, translation in the fourth row.
  float localMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint32_t reserved = 0;
  uint64_t firstVertex = 0;
  uint64_t vertexCount = 0;
  uint64_t firstIndex = 0;
  uint64_t indexCount = 0;
  SQVMeshBox box;
  int32_t bColour = 0;
  uint64_t firstColour = 0;
};
static_assert(std::is_trivially_copyable_v<SQVSubMesh>);
static_assert(sizeof(SQVSubMesh) == 248);
static_assert(offsetof(SQVSubMesh, name) == 12);
static_assert(offsetof(SQVSubMesh, numVertices) == 84);
static_assert(offsetof(SQVSubMesh, numPrimitives) == 104);
static_assert(offsetof(SQVSubMesh, localMatrix) == 108);
static_assert(offsetof(SQVSubMesh, firstVertex) == 176);
static_assert(offsetof(SQVSubMesh, indexCount) == 200);
static_assert(offsetof(SQVSubMesh, box) == 208);
static_assert(offsetof(SQVSubMesh, bColour) == 236);
static_assert(offsetof(SQVSubMesh, firstColour) == 240);

inline constexpr uint64_t kQVMeshPrefixSize = 400;

struct SQVMesh {
  // Plain prefix: copied and stored as one block.
  SQVModel3DTransform transform;
  // Model file the mesh was loaded from; empty for generated meshes.
  char name[260] = {};
  // 0 as the file says, 1 none, 2 clockwise, 3 counter-clockwise.
  int32_t cullMode = 0;
  SQVMeshBox box;
  uint64_t prefixSize = kQVMeshPrefixSize;
  CQVArrayT<SQVSubMesh> subMeshes;
  // Absolute vertex indices, three per triangle.
  CQVArrayT<uint32_t> indices;
  CQVArrayT<SQVMeshVertex> vertices;
  // Per-vertex ARGB words.
  CQVArrayT<uint32_t> colours;

  SQVMesh() noexcept { Init(); }
  ~SQVMesh() { Release(); }
  SQVMesh(const SQVMesh&) = delete;
  SQVMesh& operator=(const SQVMesh&) = delete;

  // Header defaults, size word 400, four empty arrays (buffers freed).
  void Init() noexcept;
  // Frees the four arrays; the prefix stays.
  void Release() noexcept;
  // Release, then the header defaults of Init.
  void Reset() noexcept;
  // Counts 0 (buffers kept) and the header defaults.
  void Clear() noexcept;
  // Prefix, then sub-meshes, indices, vertices and colours in this order.
  // 1, or 0 at the first array that cannot be copied (earlier parts stay).
  int32_t CopyFrom(const SQVMesh& source) noexcept;
  // At least one sub-mesh and one vertex.
  bool IsUsable() const noexcept { return subMeshes.count != 0 && vertices.count != 0; }
};
static_assert(std::is_standard_layout_v<SQVMesh>);
static_assert(offsetof(SQVMesh, name) == 108);
static_assert(offsetof(SQVMesh, cullMode) == 368);
static_assert(offsetof(SQVMesh, box) == 372);
static_assert(offsetof(SQVMesh, prefixSize) == 400);
static_assert(offsetof(SQVMesh, subMeshes) == 408);
static_assert(offsetof(SQVMesh, indices) == 448);
static_assert(offsetof(SQVMesh, vertices) == 488);
static_assert(offsetof(SQVMesh, colours) == 528);
