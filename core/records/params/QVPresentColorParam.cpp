#include "core/records/params/QVPresentColorParam.h"

#include <cstring>

SQVPresentColorParam& SQVPresentColorParam::Init(SQVPresentColorParam& param) {
  std::memset(&param, 0, sizeof param);
  param.iIndex = -1;
  param.vChannel[0] = param.vChannel[1] = param.vChannel[2] = 1.0f;
  param.level = 1.0f;
  param.level2 = 0.0f;
  for (float& v : param.vValue) v = 1.0f;
  param.vValue[4] = 0.0f;
  param.vValue[5] = 0.0f;
  param.bKeepCntRatio = 1;
  return param;
}

void QVGetCorrectionRecord(const SQVCorrectionRecordBlock& block, SQVPresentColorParam* param) noexcept {
  if (param != nullptr) std::memcpy(param, block.bytes, sizeof *param);
}

void QVPutCorrectionRecord(SQVCorrectionRecordBlock* block, const SQVPresentColorParam& param) noexcept {
  if (block != nullptr) std::memcpy(block->bytes, &param, sizeof param);
}

void QVGetCalibAgentRecord(const SQVCalibAgentRecordBlock& block, SQVCalibOptions* options) noexcept {
  if (options != nullptr) std::memcpy(static_cast<void*>(options), block.bytes, sizeof *options);
}

void QVPutCalibAgentRecord(SQVCalibAgentRecordBlock* block, const SQVCalibOptions& options) noexcept {
  if (block != nullptr) std::memcpy(block->bytes, &options, sizeof options);
}
