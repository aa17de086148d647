#pragma once
// A custom content space: a named target space for content, of one of three
// kinds: a 3D model whose texture coordinates carry the content, a
// perspective view pose, or display content rectangles (VCR). The
// environment keeps them in one list, stored in QVContentSpaces.ini as one
// ContentSpace element each; the 372-byte summary entry goes to the front
// ends. The record carries no lock: the environment's area lock guards it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/agents/models/QVMesh.h"
#include "core/agents/models/QVModel3DDesc.h"
#include "core/records/image/QVImgBuffer.h"
#include "core/records/optics/QVModelPoseParameter3D.h"
#include "core/records/params/QVRectF.h"
#include "core/records/params/QVVCRDef.h"
#include "platform/xml/Node.h"

// EQVCustomContentSpaceTyp: valid kinds are 1..3.
enum EQVCustomContentSpaceTyp : uint32_t {
  kQVCntSpaceNone = 0,
  kQVCntSpaceModelUV = 1,    // 3D model texture coordinates
  kQVCntSpacePerspView = 2,  // model pose parameter (first pose = view pose)
  kQVCntSpaceVCR = 3,        // display content rectangles
};

// The rectangle of an empty summary entry (and of a type-1 space without
// model file and without a rectangle of its own).
inline constexpr SQVRectF kQVEmptyModelRect{-1000.0f, 1000.0f, 1000.0f, -1000.0f};

// A perspective view pose of a content space: window 2 wide and as high as
// the space's aspect gives, device axes along x and y, centred.
SQVModelPoseParameter3D QVContentSpaceViewPose(int32_t width, int32_t height, const SQVPoseVec4& eye,
                                               const SQVPoseVec4& view, int32_t fixLookAt);

// One summary entry for the front ends (work buffer of control data type 56).
// A new slot is the empty entry: zero with the +-1000 rectangle.
struct SQVUMA_CustomCntSpaceInfo {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t typ = 0;
  char Name[72] = {};
  // 1 when a model file name is set.
  int32_t bModel = 0;
  // 1 when the pose list is not empty and its first pose is valid.
  int32_t bPose = 0;
  // 1 when the VCR definition has a display and a group entry.
  int32_t bVCR = 0;
  char modelFile[260] = {};
  SQVRectF DefaultModel = kQVEmptyModelRect;
};
static_assert(std::is_trivially_copyable_v<SQVUMA_CustomCntSpaceInfo>);
static_assert(sizeof(SQVUMA_CustomCntSpaceInfo) == 372);
static_assert(offsetof(SQVUMA_CustomCntSpaceInfo, width) == 0);
static_assert(offsetof(SQVUMA_CustomCntSpaceInfo, height) == 4);
static_assert(offsetof(SQVUMA_CustomCntSpaceInfo, typ) == 8);
static_assert(offsetof(SQVUMA_CustomCntSpaceInfo, Name) == 12);
static_assert(offsetof(SQVUMA_CustomCntSpaceInfo, bModel) == 84);
static_assert(offsetof(SQVUMA_CustomCntSpaceInfo, bPose) == 88);
static_assert(offsetof(SQVUMA_CustomCntSpaceInfo, bVCR) == 92);
static_assert(offsetof(SQVUMA_CustomCntSpaceInfo, modelFile) == 96);
static_assert(offsetof(SQVUMA_CustomCntSpaceInfo, DefaultModel) == 356);

struct SQVCustomContentSpace {
  // Plain part (width through poseView), copied as one block.
  int32_t width = 0;
  int32_t height = 0;
  uint32_t typ = kQVCntSpaceNone;
  // At most 71 bytes; with typ the key of the space (compared exactly).
  char Name[72] = {};
  // Plane of a type-1 space without model file.
  SQVRectF DefaultModel;
  int32_t reserved = 0;
  // Working pose a type-1 model is rendered from; never in the file.
  SQVModelPoseParameter3D poseView;
  uint64_t plainSize = 0;

  // Mesh of the model or of the default plane.
  SQVMesh meshModel;
  // Model file description; its Name is the model file name.
  SQVModel3DDesc Model3D;
  // Stored poses; the first is the view pose of a type-2 space.
  CQVModelPoseArray ModelPoseParameter3D;
  // Rendered 3D map of a type-1 model, its validity mask, and the mesh map.
  SQVImgBuffer img3DMap;
  SQVImgBuffer img3DMask;
  SQVImgBuffer imgMeshMap;
  // Display content rectangles of a type-3 space.
  SQVVCRDef VCR;
  // Links of SQVContentSpaceList.
  SQVCustomContentSpace* next = nullptr;
  SQVCustomContentSpace* prev = nullptr;

  // An empty record (as Init(0)).
  SQVCustomContentSpace() noexcept;
  ~SQVCustomContentSpace() { Free(); }
  SQVCustomContentSpace(const SQVCustomContentSpace&) = delete;
  SQVCustomContentSpace& operator=(const SQVCustomContentSpace&) = delete;

  // Empties every part and zeroes the plain part; with bDefault the
  // "Identity" space: 1920 x 1200, typ 2, one centred perspective pose
  // looking along +z. 1, or 0 when the default pose cannot be stored.
  int32_t Init(int32_t bDefault) noexcept;
  // Releases VCR arrays, image buffers, pose list, model description and
  // mesh; the links are left alone.
  void Free() noexcept;
  // Free, every part empty and reusable, the plain part zeroed.
  void Reset() noexcept;
  // Plain part, mesh, model description, pose list, the three images and the
  // VCR definition, in this order; the links stay. 1, or 0 at the first part
  // that cannot be copied.
  int32_t CopyFrom(const SQVCustomContentSpace& source) noexcept;

  // width > 0, height > 0, typ 1..3, Name not empty.
  bool IsValid() const noexcept;
  // Valid, typ 1, the mesh has vertices and indices, poseView valid.
  bool IsModelReady() const noexcept;
  // |right - left| > 1e-7 and |bottom - top| > 1e-7.
  bool HasDefaultModelRect() const noexcept;
  // The pose list is not empty and its first pose is valid.
  bool HasValidPose() const noexcept;
  // A model file name is set.
  bool HasModelFile() const noexcept { return Model3D.Name[0] != '\0'; }

  // Makes a type-1 space ready to be rendered: the mesh of its model file,
  // or without one a flat plane with a vertex every 10 units over
  // DefaultModel (which first becomes the +-1000 rectangle when it has none),
  // then imgMeshMap as width x height, image type 7, two frames. The mesh is
  // replaced only by a complete new one. 1 with *error 0; 0 with *error 9
  // (invalid space), 79 (not typ 1), 48 (plane not built), the model
  // loader's error, or 40 (image not made). A null error is allowed.
  int32_t PrepareModelMesh(int32_t* error) noexcept;

  // Fills the summary entry: 1 for a valid space, else 0 with the empty
  // entry. Null out gives 0.
  int32_t GetListInfo(SQVUMA_CustomCntSpaceInfo* out) const noexcept;

  // Reads a ContentSpace element: Reset; Name (required, at most 71 bytes);
  // Common width, height, typ (required; width and height >= 1, typ 1..3);
  // optional DefaultModel, Model3D, ModelPoseParameter3D, VCR, each of whose
  // rejection rejects the space. 1 read, 0 for a null node, -1 rejected (the
  // record is then reset or partly filled; the caller drops it).
  int32_t ReadXml(platform::xml::Node node);
};
static_assert(std::is_standard_layout_v<SQVCustomContentSpace>);
static_assert(offsetof(SQVCustomContentSpace, Name) == 12);
static_assert(offsetof(SQVCustomContentSpace, DefaultModel) == 84);
static_assert(offsetof(SQVCustomContentSpace, poseView) == 104);
static_assert(offsetof(SQVCustomContentSpace, plainSize) == 568);

// Spacing of the flat plane of a type-1 space without model file.
inline constexpr float kQVFlatMeshStep = 10.0f;
// The largest flat plane built, in vertices.
inline constexpr uint64_t kQVFlatMeshMaxVertices = uint64_t{1} << 22;

// A flat mesh in the z = 0 plane over the rectangle: one sub-mesh with a
// vertex every stepX and stepY units from left and top (the last row and
// column on right and bottom), texture coordinates 0 at left/top and 1 at
// right/bottom (w 1), two triangles per cell, no culling. A rectangle
// without width or height (1e-7 or less) gives the plane left -200, top 200,
// right 200, bottom -200. 1, or 0 with *error 48 (no mesh, non-finite
// edges, a step that is not positive, more than kQVFlatMeshMaxVertices
// vertices, memory); the mesh is replaced only on success.
int32_t QVBuildFlatMesh(SQVMesh* mesh, const SQVRectF& rect, float stepX, float stepY,
                        int32_t* error) noexcept;

// Loading the mesh of a model file belongs to the 3D-model agents, which
// install their loader here. The loader fills the mesh (1) or returns 0 with
// an error code. Until one is installed no model file can be loaded:
// QVLoadModelMesh then returns 0 with error 7 and logs why.
using FQVLoadModelMesh = int32_t (*)(SQVMesh* mesh, const SQVModel3DDesc& model, int32_t* error) noexcept;
// Installs the loader (null removes it) and returns the one it replaces.
FQVLoadModelMesh QVSetModelMeshLoader(FQVLoadModelMesh loader) noexcept;
// 1 with the model's mesh in *mesh; 0 with *error set (a null mesh: 13).
int32_t QVLoadModelMesh(SQVMesh* mesh, const SQVModel3DDesc& model, int32_t* error) noexcept;

// Appends the whole ContentSpace element of one space as the content-space
// file has it (lines end with LF; the file writer turns them into CR LF):
//   "  <ContentSpace  Name=..." and "    <Common .../>";
//   DefaultModel when HasDefaultModelRect; Model3D when a model file is set;
//   ModelPoseParameter3D when the pose list is not empty (no extra
//   indentation, no blank lines); VCR when it has displays and groups;
//   "  </ContentSpace>" and one empty line.
// The space is not changed. 1 written, -1 when a part cannot be written
// (the text then ends inside the element).
int32_t QVWriteContentSpaceXmlText(std::string& text, const SQVCustomContentSpace& space);
