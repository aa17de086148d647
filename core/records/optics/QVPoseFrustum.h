#pragma once
// Poses built from a render view's position and angles, and poses described
// as frusta: position, pitch, yaw and roll, and the angles of the four window
// edges, optionally relative to a reference pose (the frustum sections of
// export files).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/optics/QVModelPoseParameter3D.h"
#include "core/records/optics/QVRenderViewParam.h"

// Fills pose from the render view for an image of width x height pixels: the
// axes are the yaw-pitch-roll rotation (roll about Z first, then pitch about
// X, then yaw about Y, in floats) of the unit axes, the view looks down the
// rotated -Z, ViewSize is the view's window size. Right-handed: DevX is the
// view direction crossed with DevY. 1; 0 with the pose not filled for a null
// argument, a size not positive, a view whose window size is undefined, or a
// fisheye opening angle outside (1e-7, 2 pi).
int32_t QVMakePoseFromRotation(SQVModelPoseParameter3D* pose, const SQVRenderViewParam* view, int32_t width,
                               int32_t height) noexcept;

struct SQVPoseFrustum {
  // Always 0.
  int32_t iReserved = 0;
  int32_t reserved0 = 0;
  // The eye; with a reference: its offset from the reference eye in the
  // reference's right, up and backward axes.
  SQVPoseVec3 Pos{};
  // Pitch, yaw, roll in [0, 2 pi); with a reference: of the axes expressed in
  // the reference's axes.
  SQVPoseVec3 Angles{};
  // The reference's eye and angles; zero without a reference.
  SQVPoseVec3 RefPos{};
  SQVPoseVec3 RefAngles{};
  int32_t typ = 0;
  int32_t reserved1 = 0;
  double width = 0.0;
  double height = 0.0;
  // Angles between the view axis and the window edges (perspective only).
  double leftAngle = 0.0;
  double rightAngle = 0.0;
  double upAngle = 0.0;
  double downAngle = 0.0;
  // Fisheye only.
  double openAngle = 0.0;
  int32_t borderPx = 0;
  int32_t reserved2 = 0;
  // Perspective only: width / height, ViewSize X / Y, horizontal over
  // vertical edge angles, and the principal point.
  double aspectRes = 0.0;
  double aspectView = 0.0;
  double aspectAngles = 0.0;
  double CenterX = 0.0;
  double CenterY = 0.0;
};
static_assert(std::is_trivially_copyable_v<SQVPoseFrustum>);
static_assert(std::is_standard_layout_v<SQVPoseFrustum>);
static_assert(sizeof(SQVPoseFrustum) == 216);
static_assert(offsetof(SQVPoseFrustum, Pos) == 8);
static_assert(offsetof(SQVPoseFrustum, Angles) == 32);
static_assert(offsetof(SQVPoseFrustum, RefPos) == 56);
static_assert(offsetof(SQVPoseFrustum, RefAngles) == 80);
static_assert(offsetof(SQVPoseFrustum, typ) == 104);
static_assert(offsetof(SQVPoseFrustum, width) == 112);
static_assert(offsetof(SQVPoseFrustum, leftAngle) == 128);
static_assert(offsetof(SQVPoseFrustum, openAngle) == 160);
static_assert(offsetof(SQVPoseFrustum, borderPx) == 168);
static_assert(offsetof(SQVPoseFrustum, aspectRes) == 176);
static_assert(offsetof(SQVPoseFrustum, CenterY) == 208);

// Fills frustum for a valid pose, relative to reference when that is given
// and valid (an invalid reference is ignored). 1; 0 for a null argument, an
// invalid pose, degenerate axes or axes the reference cannot express; the
// frustum then holds what was filled before the failing step, the rest zero.
int32_t QVCalcPoseFrustum(const SQVModelPoseParameter3D* pose, SQVPoseFrustum* frustum,
                          const SQVModelPoseParameter3D* reference) noexcept;
