#pragma once
// The camera model of a warp grid: the lens of the camera under which the
// grid was measured (image size, focal lengths, principal point, radial and
// tangential distortion in OpenCV's form), a polar and an equirectangular
// projection, and a region of interest. Every grid carries one in its plain
// header, and every record that embeds one brings it to its defaults through
// Reset.
//
// The record is 48 four-byte fields; its memory image is its 192-byte binary
// form (little-endian, no gaps), so it is copied and stored byte for byte.
//
// Also known as: InitAngleLimitParam = SQVICParam::Reset.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVByteCursor.h"

inline constexpr uint32_t kQVICParamBinarySize = 192;

struct SQVICParam {
  int32_t bUseIC;
  int32_t ICImgW;
  int32_t ICImgH;
  float ICFocal0;
  float ICFocal1;
  float ICPrincipal0;
  float ICPrincipal1;
  // k1, k2, k3
  float ICRadial0;
  float ICRadial1;
  float ICRadial2;
  // p1, p2
  float ICTangential0;
  float ICTangential1;
  // 4 x 4 matrix of the polar projection, row by row (first digit the row).
  float ICPolarParam00;
  float ICPolarParam01;
  float ICPolarParam02;
  float ICPolarParam03;
  float ICPolarParam10;
  float ICPolarParam11;
  float ICPolarParam12;
  float ICPolarParam13;
  float ICPolarParam20;
  float ICPolarParam21;
  float ICPolarParam22;
  float ICPolarParam23;
  float ICPolarParam30;
  float ICPolarParam31;
  float ICPolarParam32;
  float ICPolarParam33;
  float ICPolarRadius;
  float ICPolarObserver0;
  float ICPolarObserver1;
  float ICPolarObserver2;
  // Equirectangular projection, three rows of four. Row 0 holds angles in
  // radians; ICEquiRectParam20 is a switch, on above 0.5.
  float ICEquiRectParam00;
  float ICEquiRectParam01;
  float ICEquiRectParam02;
  float ICEquiRectParam03;
  float ICEquiRectParam10;
  float ICEquiRectParam11;
  float ICEquiRectParam12;
  float ICEquiRectParam13;
  float ICEquiRectParam20;
  float ICEquiRectParam21;
  float ICEquiRectParam22;
  float ICEquiRectParam23;
  // Left, top, width, height as fractions of the image.
  float ICROI_L;
  float ICROI_T;
  float ICROI_W;
  float ICROI_H;

  SQVICParam() noexcept { Reset(); }

  // Every field to its default: the identity lens on a 1 x 1 image, a zero
  // polar matrix (not the identity) of radius 1, the equirectangular angles
  // 50, 90, 50 and 180 degrees with the scales 0.99995, 0.9992, 1, 1 and the
  // switch off, the whole image as region.
  void Reset() noexcept;

  // The 192-byte binary form. 1 done; 0 for an unusable cursor; -1 when the
  // record does not fit (nothing written or read, the cursor stays).
  int Pack(CQVByteWriter& cursor) const noexcept;
  int Unpack(CQVByteReader& cursor) noexcept;
};

static_assert(std::is_standard_layout_v<SQVICParam>);
static_assert(std::is_trivially_copyable_v<SQVICParam>);
static_assert(sizeof(SQVICParam) == kQVICParamBinarySize);
static_assert(offsetof(SQVICParam, ICImgW) == 4);
static_assert(offsetof(SQVICParam, ICFocal0) == 12);
static_assert(offsetof(SQVICParam, ICPrincipal0) == 20);
static_assert(offsetof(SQVICParam, ICRadial0) == 28);
static_assert(offsetof(SQVICParam, ICTangential0) == 40);
static_assert(offsetof(SQVICParam, ICPolarParam00) == 48);
static_assert(offsetof(SQVICParam, ICPolarParam01) == 52);
static_assert(offsetof(SQVICParam, ICPolarParam10) == 64);
static_assert(offsetof(SQVICParam, ICPolarParam33) == 108);
static_assert(offsetof(SQVICParam, ICPolarRadius) == 112);
static_assert(offsetof(SQVICParam, ICPolarObserver0) == 116);
static_assert(offsetof(SQVICParam, ICEquiRectParam00) == 128);
static_assert(offsetof(SQVICParam, ICEquiRectParam10) == 144);
static_assert(offsetof(SQVICParam, ICEquiRectParam20) == 160);
static_assert(offsetof(SQVICParam, ICEquiRectParam23) == 172);
static_assert(offsetof(SQVICParam, ICROI_L) == 176);
static_assert(offsetof(SQVICParam, ICROI_H) == 188);

// The lens part of a camera model as a front end's slider panel: four
// sliders of four int32 each (first end, second end, step, default position),
// the image size, then fx, fy, cx, cy, k1, k2, k3, p1, p2 as fractions 0..1
// of the ranges the sliders cover.
struct SQVLensPanel {
  int32_t sliders[4][4];
  int32_t ICImgW;
  int32_t ICImgH;
  float ICFocal0;
  float ICFocal1;
  float ICPrincipal0;
  float ICPrincipal1;
  float ICRadial0;
  float ICRadial1;
  float ICRadial2;
  float ICTangential0;
  float ICTangential1;
};

static_assert(std::is_standard_layout_v<SQVLensPanel>);
static_assert(std::is_trivially_copyable_v<SQVLensPanel>);
static_assert(sizeof(SQVLensPanel) == 108);
static_assert(offsetof(SQVLensPanel, ICImgW) == 64);
static_assert(offsetof(SQVLensPanel, ICFocal0) == 72);
static_assert(offsetof(SQVLensPanel, ICTangential1) == 104);

// Fills the panel from the lens part of icParam: the slider words 300, 0,
// 20, 100, 200, -200, 20, 0, 300, -300, 30, 0, 100, -100, 10, 0, the image
// size as it is, and the fractions clamped to 0..1: focal lengths / 3,
// principal point (p + 1) / 2, radial (k + 3) / 6, tangential p + 0.5. A
// value that is not a number becomes 0. 1; 0 when either pointer is null.
int QVLensPanelFromICParam(const SQVICParam* icParam, SQVLensPanel* panel) noexcept;
// The inverse: the image size as stored, focal lengths 3 f in 0..3,
// principal point 2 f - 1 in -1..1, radial 6 f - 3 in -3..3, tangential
// f - 0.5 in -0.5..0.5 (clamped; not a number gives the range's low end).
// Only the lens part of icParam changes. 1; 0 when either pointer is null.
int QVICParamFromLensPanel(SQVICParam* icParam, const SQVLensPanel* panel) noexcept;
