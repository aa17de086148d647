#pragma once
// Which model file serves as a screen or a content space and how to turn it
// into a mesh: the file, the cull mode, an optional matrix taken from another
// file, scale, base point, rotation, creation flags and an optional selection
// of sub-meshes. Stored as the XML element Model3D (content spaces, model
// rendering definitions). The owner's lock guards a description.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/agents/models/QVMesh.h"
#include "core/runtime/base/QVArray.h"
#include "platform/xml/Node.h"

// One selected sub-mesh: by index when it is 0 or more, else by name.
struct SQVSubMeshSel {
  int32_t index = -1;
  char name[72] = {};
};
static_assert(std::is_trivially_copyable_v<SQVSubMeshSel>);
static_assert(sizeof(SQVSubMeshSel) == 76);
static_assert(offsetof(SQVSubMeshSel, name) == 4);

struct SQVModel3DTransMat {
  // 1: take a 4x4 matrix from the file and node below.
  int32_t bUse = 0;
  char Name[260] = {};
  char Node[72] = {};
};
static_assert(sizeof(SQVModel3DTransMat) == 336);

inline constexpr uint64_t kQVModel3DDescPrefixSize = 712;

struct SQVModel3DDesc {
  // Path of the model file; empty when no model is set. First field: owners
  // read it as "the model file name".
  char Name[260] = {};
  // 0 cull mode of the file, 1 none, 2 clockwise, 3 counter-clockwise.
  int32_t tForceCullMode = 0;
  SQVModel3DTransMat TransMat;
  SQVModel3DTransform transform;
  int32_t reserved = 0;
  uint64_t prefixSize = kQVModel3DDescPrefixSize;
  // Empty: every sub-mesh of the model is used.
  CQVArrayT<SQVSubMeshSel> subMeshes;

  SQVModel3DDesc() noexcept { Init(); }
  ~SQVModel3DDesc() { Release(); }
  SQVModel3DDesc(const SQVModel3DDesc&) = delete;
  SQVModel3DDesc& operator=(const SQVModel3DDesc&) = delete;

  // Every prefix field to its default (names empty, cull mode 0, no TransMat,
  // fCreateMesh 7, scales 1.0, the rest 0); the selection is not touched.
  void Init() noexcept;
  // Frees the selection array.
  void Release() noexcept;
  // Prefix, then the selection. 1, or 0 when the selection cannot be copied.
  int32_t CopyFrom(const SQVModel3DDesc& source) noexcept;
  // The selection alone. 1, or 0 when it cannot be copied.
  int32_t CopySubMeshesFrom(const SQVModel3DDesc& source) noexcept;

  // Appends the Model3D element (lines end with LF; the element's own
  // indentation of four spaces). Written with the transform normalised; the
  // description itself is left as it is, so a writer holding a shared lock
  // changes nothing. A SubMesh name holding '<' or '>' is written empty;
  // other names are written as they stand. 1 written, 0 for an empty Name
  // (nothing written), -1 when the text cannot grow.
  int32_t WriteXml(std::string& text) const;

  // Fills the description from a Model3D element: selection emptied and
  // prefix defaults first; Name required (fewer than 260 bytes);
  // tForceCullMode, fCreateMesh; TransMat bUse, Name (<= 259), Node (<= 71);
  // PosScale, BasePoint, Rotation X Y Z as floats ('.' decimal point);
  // SubMesh entries with a name or an index >= 0 (name cut to 71 bytes).
  // The transform is normalised. 1 read, 0 for a null node, -1 when Name is
  // missing or too long (every other field at its default) or the selection
  // cannot grow.
  int32_t ReadXml(platform::xml::Node node);
};
static_assert(std::is_standard_layout_v<SQVModel3DDesc>);
static_assert(offsetof(SQVModel3DDesc, tForceCullMode) == 260);
static_assert(offsetof(SQVModel3DDesc, TransMat) == 264);
static_assert(offsetof(SQVModel3DDesc, transform) == 600);
static_assert(offsetof(SQVModel3DDesc, prefixSize) == 712);
static_assert(offsetof(SQVModel3DDesc, subMeshes) == 720);
