#include "core/runtime/records/QVCalibProjection.h"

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
