#include "core/runtime/records/QVModel3DSettings.h"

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
