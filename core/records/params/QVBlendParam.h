#pragma once
// Edge-blend parameters: the curve that turns a blend map's ramp value (0..1
// across an overlap) into the light factor of a projector pixel, per colour
// channel. Two curve kinds are kept side by side, the standard curve (four
// values) and the spline curve (seven values); tManipulate says which one
// is in force. Calibration sets and their entries embed the record (element
// EdgeBlend); front ends edit it as control data of type 17.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/xml/Node.h"

// Its control type, kQVGUICtrlEdgeBlend, is in QVGUICtrlData.h.
struct SQVUMA_GUICtrlData;

// tManipulate
inline constexpr int32_t kQVBlendStandard = 0;
inline constexpr int32_t kQVBlendSpline = 1;

inline constexpr int32_t kQVBlendChannels = 3;  // red, green, blue
inline constexpr int32_t kQVBlendStdCount = 4;
inline constexpr int32_t kQVBlendSplineCount = 7;

// A new record is all zero, as the records that embed it start; SetDefaults
// gives the curves.
struct SQVBlendParam {
  int32_t bAvailable = 0;
  int32_t tManipulate = kQVBlendStandard;
  // Per channel p0..p3: light level at the middle of the ramp; natural log of
  // the exponent of the two halves; exponent on the ramp value; exponent on
  // the result (1/gamma, so 0.4545 shows as 2.2).
  float vStdParam[kQVBlendChannels][kQVBlendStdCount] = {};
  // Per channel s0..s6, each 0..1: start and end of the ramp, height of the
  // middle point (0.5 neutral), pull of the inner handles, spline tension
  // (0.5 Catmull-Rom), input and output exponent in their control forms.
  float vSplineParam[kQVBlendChannels][kQVBlendSplineCount] = {};

  // Zeroes the record, then gives every channel the default curves
  // (bAvailable and tManipulate end as 0).
  void SetDefaults() noexcept;

  // Reads an EdgeBlend element: defaults first, then every attribute whose
  // text converts (an integer outside 32 bits or a real outside float counts
  // as not given). vStdParam0..3 and vSplineParam0..6 go into all three
  // channels; the G and B attributes are differences to red. A tManipulate
  // other than 0 or 1 reads as 0. No range is imposed on the curve values.
  // 1 read; 0 for a node that is not an element (record untouched).
  int ReadXml(platform::xml::Node element);

  // Writes the attributes onto the EdgeBlend element: bAvailable,
  // tManipulate, red's standard values, green's and blue's as differences to
  // red, then the spline values the same way. 1 written; 0 for a node that is
  // not an element; -1 when an attribute could not be written (a value that
  // is not finite has no text; the others are still written).
  int WriteXml(platform::xml::Node element) const;

  // Fills a type-17 record for a front end: the ranges of the curve in force
  // and its values in normalised form (0..1) in the work buffer, channel
  // after channel. Without bAvailable the init buffer is zeroed and the work
  // buffer freed. 1 done; 0 for a missing record or init buffer (or one
  // shorter than the type's); -1 for another type or without memory.
  int ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept;

  // Takes a front end's edits back. A changed curve kind is switched alone
  // (values untouched); otherwise the values of the kind in force are
  // clamped into their ranges and stored where they differ by more than
  // 1e-7. *unchanged (may be null) ends 1 when nothing changed, 0 when the
  // record changed or a value had to be corrected. 1 done; 0 for a missing
  // record or init buffer; -1 for another type or a work buffer smaller than
  // the curve needs.
  int FromCtrlData(int32_t* unchanged, const SQVUMA_GUICtrlData* record) noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVBlendParam>);
static_assert(std::is_standard_layout_v<SQVBlendParam>);
static_assert(sizeof(SQVBlendParam) == 140);
static_assert(offsetof(SQVBlendParam, tManipulate) == 4);
static_assert(offsetof(SQVBlendParam, vStdParam) == 8);
static_assert(offsetof(SQVBlendParam, vSplineParam) == 56);

// One slider of the blend adjustment: the values at both ends, the step and
// the position of the default.
struct SQVBlendCtrlRange {
  int32_t lowest;
  int32_t highest;
  int32_t step;
  int32_t defaultPos;
};
static_assert(sizeof(SQVBlendCtrlRange) == 16);

// The init buffer of type 17.
struct SQVBlendCtrlInit {
  // Filled only while the standard curve is in force.
  SQVBlendCtrlRange stdRange[kQVBlendStdCount];
  // Filled only while the spline curve is in force.
  SQVBlendCtrlRange splineRange[kQVBlendSplineCount];
  int32_t tManipulate;
  // Floats in the work buffer: 12 (standard) or 21 (spline).
  int32_t valueCount;
};
static_assert(std::is_trivially_copyable_v<SQVBlendCtrlInit>);
static_assert(sizeof(SQVBlendCtrlInit) == 184);
static_assert(offsetof(SQVBlendCtrlInit, stdRange) == 0);
static_assert(offsetof(SQVBlendCtrlInit, splineRange) == 64);
static_assert(offsetof(SQVBlendCtrlInit, tManipulate) == 176);
static_assert(offsetof(SQVBlendCtrlInit, valueCount) == 180);

// The control points of one channel's spline curve, for front ends that draw
// it: seven points (x, y) over the ramp value, B and F its ends, C, D and E
// on the curve, A and G outer handles; every four consecutive points make one
// cardinal-spline segment. matrix (may be null) receives the 4 x 4 basis, row
// by row, for the tension s[4]. s holds s0..s6 (s5 and s6 are not used).
// 1, or 0 when a point or s is null.
int CalcEdgeBlendSplineParam(float* A, float* B, float* C, float* D, float* E, float* F, float* G,
                             float* matrix, const float* s) noexcept;
