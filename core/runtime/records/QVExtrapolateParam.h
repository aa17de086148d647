#pragma once
// Options of the bubble-mesh step of the camera-based geometry calibration:
// how detected markers are validated and how the mesh of their centres is
// extrapolated towards the display border. The record is stored byte for
// byte in the bubble mesh set's binary form and crosses to the front ends as
// control data, so its 880-byte layout is fixed.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVExtrapolateParam {
  int32_t bFilled;       // 1 when the record holds parameters
  int32_t tExtrapolate;  // extrapolation method 0..8
  char testImageFile[260];
  char cropMaskFile[260];
  char saveFile[260];
  int32_t bBubbleCropOnly;
  int32_t qGridPtExtrapolateDist;  // -1: up to the whole display
  int32_t gridPtExtrapolatePolyOrder;
  int32_t tVCPseudoPtExtrapolate;  // 0..2
  float bubbleValidateAbsDimDiffMax;
  int32_t bubbleValidatePolyOrder;
  uint32_t fExtParam;  // option bits 0..8
  double polyOrderDetectErrMax;
  double polyOrderDetectErrDiff;
  double gridPtSetUseFactor;
  double ellipseBoundDetectPtExtend;
  int32_t paramPtExtrapolatePolyOrderMax;
  int32_t reserved;
  double radiusDome;
  double meshCurveValidationFactor;
  int32_t maxMeshCurveValidationItQ;
  int32_t tEllipseExtrapolate;

  // The record's own start values (option bits 22).
  static void Init(SQVExtrapolateParam& param);
  // What the settings file and the parameter caches start from: Init's
  // values with the mesh optimisation bit set as well (option bits 30).
  static void InitSettingsDefault(SQVExtrapolateParam& param);
};
static_assert(offsetof(SQVExtrapolateParam, testImageFile) == 8);
static_assert(offsetof(SQVExtrapolateParam, cropMaskFile) == 268);
static_assert(offsetof(SQVExtrapolateParam, saveFile) == 528);
static_assert(offsetof(SQVExtrapolateParam, bBubbleCropOnly) == 788);
static_assert(offsetof(SQVExtrapolateParam, bubbleValidateAbsDimDiffMax) == 804);
static_assert(offsetof(SQVExtrapolateParam, fExtParam) == 812);
static_assert(offsetof(SQVExtrapolateParam, polyOrderDetectErrMax) == 816);
static_assert(offsetof(SQVExtrapolateParam, paramPtExtrapolatePolyOrderMax) == 848);
static_assert(offsetof(SQVExtrapolateParam, reserved) == 852);
static_assert(offsetof(SQVExtrapolateParam, radiusDome) == 856);
static_assert(offsetof(SQVExtrapolateParam, maxMeshCurveValidationItQ) == 872);
static_assert(offsetof(SQVExtrapolateParam, tEllipseExtrapolate) == 876);
static_assert(sizeof(SQVExtrapolateParam) == 880);
static_assert(std::is_trivially_copyable_v<SQVExtrapolateParam>);
