#include "core/runtime/records/QVGeomCorrParam.h"

void SQVGeomCorrParam::Init(SQVGeomCorrParam& param) {
  param = SQVGeomCorrParam{};
  param.validBubbleSzFactor = 0.5f;
  param.minBubbleDimSz = 3.0f;
  param.bValidateBubbleOneSide = 1;
  param.qExtLoD0PtsPerQuarter = 12;
  param.maxExtLoD0ExtrapolateError = 1e-7f;
  param.maxExtLod0ExtrapolateIterateQ = 20;
  param.maxExtLoD0ExtrapolateLinearizeAngle = 1;
  param.bExtrapolateAbsentBubbles = 1;
  param.MaxBubbleExtrapolateDist = 5;
  param.qPtsPerQuarter = 32;
  param.qHomoHypothesis = 1;
  param.qStagePerSector = 5;
  param.maxAngleDiff = 45.0f;
  param.P2CGenFltSz = 3;
  param.P2CGenSigma = 0.6f;
  param.unnamed1 = 90.0;
  param.unnamed2 = 1.0;
  param.unnamed3 = 100.0;
  param.AreaSizeFactor = 1.2f;
  param.bExtAreaDetection = 1;
  param.bExtLineDetection = 1;
  param.CameraImagePerSampleQ = 3;
  param.bubbleDetectCalcNoise = 1.0;
}

void SQVGeomCorrParam::Normalize(SQVGeomCorrParam& param) {
  // NaN compares false and is replaced too.
  if (!(param.AreaSizeFactor >= 0.1f)) param.AreaSizeFactor = 0.1f;
}
