#include "core/runtime/QVSharedRecords.h"

void SQVModel3DSettings::Init(SQVModel3DSettings& settings) {
  settings.Min = 1.0f;
  settings.Max = 1.0f;
  settings.bIndexedList = 1;
  settings.bUseVertexBuffer = 1;
  settings.ConsolidateQ = 0;
  settings.maxVertexPerSubMeshQ = 200000;
  settings.maxSmallHoleContourQ = 20;
  settings.smallHoleSearchSz = 1;
  settings.smallHoleDetectAngle = 10;
  settings.edgeDiff = 0.1f;
  settings.maxIterationQ = 10;
  settings.bFillAbsentDisplValues = 1;
}

SQVColorAdjustParam& SQVColorAdjustParam::Init(SQVColorAdjustParam& param) {
  std::memset(&param, 0, sizeof param);
  param.iIndex = -1;
  param.tMode = 0;
  param.gamma[0] = param.gamma[1] = param.gamma[2] = 1.0f;
  param.curve[0] = 1.0f;
  param.curve[1] = 0.0f;
  static constexpr float kFirstLevels[6] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 6; ++i) param.levels[i] = kFirstLevels[i];
  for (int i = 6; i < 22; ++i) param.levels[i] = 1.0f;
  param.bOption = 1;
  return param;
}

int QVSetCalibProjectionDefaults(float (&projection)[kQVDx9ProjectionValueQ]) {
  for (float& value : projection) value = 0.0f;
  projection[3] = 1.0f;
  projection[10] = 1.0f;
  projection[13] = -0.5f;
  projection[14] = 0.5f;
  projection[15] = -0.5f;
  projection[16] = 0.5f;
  projection[18] = -0.01f;
  projection[19] = 0.01f;
  return 1;
}
