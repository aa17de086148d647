#include "core/runtime/records/QVExtrapolateParam.h"

#include <cstring>

void SQVExtrapolateParam::Init(SQVExtrapolateParam& param) {
  // Zeroed whole: the paths end up empty and the reserved word 0.
  std::memset(&param, 0, sizeof param);
  param.bFilled = 0;
  param.tExtrapolate = 6;
  param.bBubbleCropOnly = 0;
  param.qGridPtExtrapolateDist = -1;
  param.gridPtExtrapolatePolyOrder = 4;
  param.tVCPseudoPtExtrapolate = 0;
  param.bubbleValidateAbsDimDiffMax = 3.0f;
  param.bubbleValidatePolyOrder = 1;
  param.fExtParam = 22;
  param.polyOrderDetectErrMax = 0.1;
  param.polyOrderDetectErrDiff = 0.001;
  param.gridPtSetUseFactor = 0.4;
  param.ellipseBoundDetectPtExtend = 0.0;
  param.paramPtExtrapolatePolyOrderMax = 5;
  param.radiusDome = 10000.0;
  param.meshCurveValidationFactor = 0.01;
  param.maxMeshCurveValidationItQ = 1000;
  param.tEllipseExtrapolate = 0;
}

void SQVExtrapolateParam::InitSettingsDefault(SQVExtrapolateParam& param) {
  Init(param);
  param.fExtParam = 30;
}
