#include "core/agents/models/QVMesh.h"

#include <cmath>

void SQVModel3DTransform::SetDefaults() noexcept { *this = SQVModel3DTransform{}; }

namespace {

// Angles at or beyond a full turn keep only their fraction of a turn, sign
// included: 720 -> 0, -370 -> -10, 359.5 stays.
float WrapAngle(float angle) {
  // fmod is exact and keeps the dividend's sign, which is the rule.
  if (angle <= -360.0f || angle >= 360.0f) return std::fmod(angle, 360.0f);
  return angle;
}

}  // namespace

void SQVModel3DTransform::Normalize() noexcept {
  fCreateMesh &= kQVMeshCreateMask;
  for (float* scale : {&PosScale.X, &PosScale.Y, &PosScale.Z}) {
    if (*scale < 0.001f) *scale = 0.001f;
  }
  Rotation.X = WrapAngle(Rotation.X);
  Rotation.Y = WrapAngle(Rotation.Y);
  Rotation.Z = WrapAngle(Rotation.Z);
}

namespace {

void SetHeaderDefaults(SQVMesh& mesh) {
  mesh.transform.SetDefaults();
  for (char& c : mesh.name) c = '\0';
  mesh.cullMode = 0;
  mesh.box = SQVMeshBox{};
  mesh.prefixSize = kQVMeshPrefixSize;
}

}  // namespace

void SQVMesh::Init() noexcept {
  SetHeaderDefaults(*this);
  Release();
}

void SQVMesh::Release() noexcept {
  colours.Release();
  vertices.Release();
  indices.Release();
  subMeshes.Release();
}

void SQVMesh::Reset() noexcept {
  Release();
  SetHeaderDefaults(*this);
}

void SQVMesh::Clear() noexcept {
  subMeshes.Clear();
  indices.Clear();
  vertices.Clear();
  colours.Clear();
  SetHeaderDefaults(*this);
}

int32_t SQVMesh::CopyFrom(const SQVMesh& source) noexcept {
  if (&source == this) return 1;
  transform = source.transform;
  static_assert(sizeof name == sizeof source.name);
  for (size_t i = 0; i < sizeof name; ++i) name[i] = source.name[i];
  cullMode = source.cullMode;
  box = source.box;
  prefixSize = kQVMeshPrefixSize;
  if (subMeshes.CopyFrom(source.subMeshes) != 1) return 0;
  if (indices.CopyFrom(source.indices) != 1) return 0;
  if (vertices.CopyFrom(source.vertices) != 1) return 0;
  if (colours.CopyFrom(source.colours) != 1) return 0;
  return 1;
}
