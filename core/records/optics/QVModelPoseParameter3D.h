#pragma once
// One 3D pose: where a camera, a projector or a virtual view stands and how it
// images the world at one image resolution. Poses live in arrays (one pose per
// resolution) owned by content spaces, device entries and intrinsics entries,
// and are stored as the XML element ModelPoseParameter3D.
//
// The record is plain: clearing it (all zero) gives an unfilled pose, copying
// it copies every byte. Its memory image travels between cores in the device
// lists, so the layout below is fixed (MSVC x64 natural alignment).

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "platform/xml/Node.h"

// Small vectors without defaults, so that the exported record below stays a
// trivial C record; the pose record value-initialises its members.
struct SQVPoseVec4 {
  double X;
  double Y;
  double Z;
  // 1.0 in every filled pose.
  double W;
};

struct SQVPoseVec3 {
  double X;
  double Y;
  double Z;
};

struct SQVPoseVec2 {
  double X;
  double Y;
};

struct SQVPoseDefDist {
  double min;
  double def;
};

struct SQVPoseError {
  double Avg;
  double Max;
};

struct SQVPoseAddon {
  double fovX;
  double fovRatio;
};

// Pose kinds (typ).
inline constexpr int32_t kQVPosePerspective = 0;
inline constexpr int32_t kQVPoseFisheye = 1;
inline constexpr int32_t kQVPoseClipWindow = 2;

struct SQVUMA_PerspViewProjectPoseParam;
struct SQVRenderViewParam;

struct SQVModelPoseParameter3D {
  // 1 when the pose holds data.
  int32_t bFilled = 0;
  // kQVPosePerspective, kQVPoseFisheye or kQVPoseClipWindow.
  int32_t typ = 0;
  // 0: ViewDir is a direction; non-zero: ViewDir is a look-at point.
  int32_t bFixLookAt = 0;
  // Alignment gaps are named, so that they are zero and no stale bytes reach
  // a file or another core.
  int32_t reserved0 = 0;
  double width = 0.0;
  double height = 0.0;
  SQVPoseVec4 EyePoint{};
  SQVPoseVec4 ViewDir{};
  // Image right and up axes.
  SQVPoseVec4 DevX{};
  SQVPoseVec4 DevY{};
  // View window extent in units of DevX and DevY.
  SQVPoseVec2 ViewSize{};
  // Principal point as fractions of the window (from left, from top).
  SQVPoseVec2 Center{};
  // Carried with the pose, not interpreted here.
  SQVPoseDefDist DefDist{};
  // Fisheye full opening angle (radians) and image border (pixels); flat
  // fields, as the fixed layout has them.
  double openAngle = 0.0;
  int32_t borderPx = 0;
  // CalcParam: 1 when Translation, Rotation and Addon hold a calibration result.
  int32_t bAvailable = 0;
  SQVPoseError Error{};
  SQVPoseVec3 Translation{};
  // Rotation vector: axis direction, angle as length (radians).
  SQVPoseVec3 Rotation{};
  SQVPoseAddon Addon{};
  // 1 when the two matrices hold the matrix of Rotation and its inverse.
  int32_t bRotationMatrix = 0;
  int32_t reserved1 = 0;
  double RotationMatrix[9] = {};
  double RotationMatrixInv[9] = {};
  // Form the text writer uses: non-zero decimal text, 0 lossless bit patterns.
  int32_t bReadable = 0;
  int32_t reserved2 = 0;

  // 1 when filled, width and height positive and both |ViewSize| components
  // above the float 1e-7 widened to double; else 0.
  int32_t IsValid() const noexcept;

  // Turns a direction-form pose into the look-at form: the look-at point is
  // EyePoint + s * ViewDir, s = |EyePoint| when that exceeds 1, 1000 for an
  // eye at the origin, else 1 (s = 1 without bScaleByEyeDistance). 1 when the
  // pose is (now or already) in the look-at form, 0 when it is not valid.
  int32_t MakeLookAt(int32_t bScaleByEyeDistance) noexcept;

  // Turns a look-at-form pose into the direction form: ViewDir becomes the
  // unit direction from the eye to the look-at point and the axes are
  // repaired (FixUpVector(1), DevX normalised). 1 when the pose is (now or
  // already) in the direction form; 0, pose unchanged, when it is not valid
  // or its look-at point is its eye.
  int32_t MakeViewDirection() noexcept;

  // Makes DevY a unit vector perpendicular to the view direction (a fixed
  // perpendicular when DevY lies along it) and, with bRebuildRight, rebuilds
  // DevX as the unit view direction crossed with DevY, so the pose is
  // right-handed. 1 on success; 0, nothing changed, when the pose is not
  // valid or has no view direction.
  int32_t FixUpVector(int32_t bRebuildRight) noexcept;

  // The vertical opening angle in degrees: a fisheye's full opening angle,
  // else the sum of the upper and lower edge angles. 1; 0 with *angle 0 when
  // the pose is not valid (0 without an output).
  int32_t GetOpenAngleY(double* angle) const noexcept;

  // Where the ray through pixel (x, y) meets the plane z = 0 (a plane behind
  // the eye counts too). 0 for a null output, an invalid, look-at-form or
  // fisheye pose, or a ray parallel to the plane; else 1.
  int32_t PixelToPlaneZ0(double point[3], double x, double y) const noexcept;

  // The pixel at which the point (X, Y, Z) shows (a point behind the eye is
  // projected too). 0 for a null output, an invalid, look-at-form or fisheye
  // pose, or a point in the plane through the eye parallel to the image
  // plane; else 1.
  int32_t PointToPixel(double pixel[2], double X, double Y, double Z) const noexcept;

  // The point (X, Y, Z) in view-plane coordinates of a filled direction-form
  // pose: its offset from the window centre along DevX and DevY, projected
  // onto the plane |ViewDir| in front of the eye (for a unit ViewDir the
  // tangents of its angles to the view axis). 0 for a null output, an
  // unfilled or look-at-form pose, or a point beside the eye; else 1.
  static int32_t PointToViewPlane(const SQVModelPoseParameter3D& pose, double out[2], double X, double Y,
                                  double Z) noexcept;

  // The unit image right, up and backward axes (validity is not tested).
  // 0 when an output is missing or an axis is at most 1e-7 long (the axes
  // normalised before stay written); else 1.
  int32_t GetAxes(double right[3], double up[3], double back[3]) const noexcept;

  // Fills a render view from a filled perspective or fisheye pose: eye,
  // pitch, yaw and roll, near 1, principal point, and the horizontal field of
  // view and ratio (perspective) or the opening angle (fisheye). resolution,
  // when given, receives width and height truncated. 1; 0 with the view at
  // its defaults and resolution 0, 0 on failure (clip-window pose, unfilled
  // pose, degenerate axes, a size beyond int32, no view).
  int32_t ToRenderView(SQVRenderViewParam* view, int32_t resolution[2]) const noexcept;

  // Copies the pose into the exported record: an invalid pose gives an
  // all-zero record. 0 only without an output record.
  int32_t ToPerspViewPose(SQVUMA_PerspViewProjectPoseParam* out) const noexcept;
  // Fills this pose from the exported record (cleared first; a null record
  // leaves it cleared). DefDist, Addon, the matrices and bReadable stay 0.
  // Always 1.
  int32_t FromPerspViewPose(const SQVUMA_PerspViewProjectPoseParam* in) noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVModelPoseParameter3D>);
static_assert(std::is_standard_layout_v<SQVModelPoseParameter3D>);
static_assert(sizeof(SQVModelPoseParameter3D) == 464);
static_assert(offsetof(SQVModelPoseParameter3D, bFilled) == 0);
static_assert(offsetof(SQVModelPoseParameter3D, typ) == 4);
static_assert(offsetof(SQVModelPoseParameter3D, bFixLookAt) == 8);
static_assert(offsetof(SQVModelPoseParameter3D, width) == 16);
static_assert(offsetof(SQVModelPoseParameter3D, height) == 24);
static_assert(offsetof(SQVModelPoseParameter3D, EyePoint) == 32);
static_assert(offsetof(SQVModelPoseParameter3D, ViewDir) == 64);
static_assert(offsetof(SQVModelPoseParameter3D, DevX) == 96);
static_assert(offsetof(SQVModelPoseParameter3D, DevY) == 128);
static_assert(offsetof(SQVModelPoseParameter3D, ViewSize) == 160);
static_assert(offsetof(SQVModelPoseParameter3D, Center) == 176);
static_assert(offsetof(SQVModelPoseParameter3D, DefDist) == 192);
static_assert(offsetof(SQVModelPoseParameter3D, openAngle) == 208);
static_assert(offsetof(SQVModelPoseParameter3D, borderPx) == 216);
static_assert(offsetof(SQVModelPoseParameter3D, bAvailable) == 220);
static_assert(offsetof(SQVModelPoseParameter3D, Error) == 224);
static_assert(offsetof(SQVModelPoseParameter3D, Translation) == 240);
static_assert(offsetof(SQVModelPoseParameter3D, Rotation) == 264);
static_assert(offsetof(SQVModelPoseParameter3D, Addon) == 288);
static_assert(offsetof(SQVModelPoseParameter3D, bRotationMatrix) == 304);
static_assert(offsetof(SQVModelPoseParameter3D, RotationMatrix) == 312);
static_assert(offsetof(SQVModelPoseParameter3D, RotationMatrixInv) == 384);
static_assert(offsetof(SQVModelPoseParameter3D, bReadable) == 456);

// A pose array: at most one pose per (width, height) when filled by the reader.
using CQVModelPoseArray = CQVArrayT<SQVModelPoseParameter3D>;

// Appends the ModelPoseParameter3D element of a pose array to text. indent
// (0..32 spaces) goes in front of every line; bBlankLines adds empty lines
// around the opening line and before the closing one. Lines end with LF.
// Every pose with bFilled set is written (validity is not tested), in its
// own form (bReadable). 1 written; 0 for an empty array (nothing written);
// -1 when the text cannot grow or indent is out of range.
int32_t QVWriteModelPoseXmlText(std::string& text, const CQVModelPoseArray& poses, int32_t indent,
                                int32_t bBlankLines);

// Appends the ModelPoseParameter3D element of a pose array as the last child
// of parent, with the element names, attributes and order of the text
// writer, except: only poses that pass IsValid are written; every pose is
// written in the lossless form (bReadable 0); width, height and Error are
// decimal text that reads back exactly, typ, bFixLookAt (as stored),
// borderPx and bAvailable 32-bit integers, every other value the decimal
// 64-bit pattern; Error is written for every pose. 1 written (an empty
// element when no pose is valid); 0 for an empty array or a null parent
// (nothing created); -1 when an element or attribute cannot be made (a
// non-finite size or Error included); what was built so far stays.
int32_t QVWriteModelPoseXmlDom(platform::xml::Node parent, const CQVModelPoseArray& poses);

// Replaces the array's contents with the poses of the first
// ModelPoseParameter3D child of parent. Resolution elements that break a
// rule are skipped; a later pose of the same size replaces an earlier one.
// 1 when at least one pose was stored, 0 when none (array empty, also for a
// null parent or a missing element), -1 when the array cannot grow.
int32_t QVReadModelPoseXml(CQVModelPoseArray& poses, platform::xml::Node parent);

// ---------------------------------------------------------------------------
// The exported perspective view pose: the record front ends exchange with the
// core. Packed to 4 bytes: the doubles follow the 32-bit fields without gaps.
// Do not take the address of its double fields.

#pragma pack(push, 4)
struct SQVUMA_PerspViewProjectPoseParam {
  int32_t bFilled;
  int32_t typ;
  int32_t bFixLookAt;
  double width;
  double height;
  SQVPoseVec4 EyePoint;
  SQVPoseVec4 ViewDir;
  SQVPoseVec4 DevX;
  SQVPoseVec4 DevY;
  SQVPoseVec2 ViewSize;
  SQVPoseVec2 Center;
  double openAngle;
  int32_t borderPx;
  int32_t bAvailable;
  SQVPoseError Error;
  // Zero unless bAvailable is set.
  SQVPoseVec3 Translation;
  SQVPoseVec3 Rotation;
  int32_t bRotationMatrix;
};
#pragma pack(pop)
static_assert(std::is_trivial_v<SQVUMA_PerspViewProjectPoseParam>);
static_assert(sizeof(SQVUMA_PerspViewProjectPoseParam) == 272);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, bFilled) == 0);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, typ) == 4);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, bFixLookAt) == 8);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, width) == 12);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, height) == 20);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, EyePoint) == 28);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, ViewDir) == 60);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, DevX) == 92);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, DevY) == 124);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, ViewSize) == 156);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, Center) == 172);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, openAngle) == 188);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, borderPx) == 196);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, bAvailable) == 200);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, Error) == 204);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, Translation) == 220);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, Rotation) == 244);
static_assert(offsetof(SQVUMA_PerspViewProjectPoseParam, bRotationMatrix) == 268);

// Fills the exported record from a pose (SQVModelPoseParameter3D::
// ToPerspViewPose): an invalid pose gives an all-zero record. False only
// without an output record.
bool ConvertPoseToPerspView(const SQVModelPoseParameter3D& pose,
                            SQVUMA_PerspViewProjectPoseParam* out) noexcept;

// The camera pose of a record handed to a front end: the exported record of
// the pose (ToPerspViewPose). 0 only without an output record.
inline int32_t QVCameraPoseToApi(const SQVModelPoseParameter3D& pose, SQVUMA_PerspViewProjectPoseParam* out) noexcept {
  return pose.ToPerspViewPose(out);
}
