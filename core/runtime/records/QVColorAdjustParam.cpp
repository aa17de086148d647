#include "core/runtime/records/QVColorAdjustParam.h"

#include <cstring>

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
