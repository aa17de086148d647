#include "core/runtime/entities/QVParam.h"

#include <cstring>

#include "core/runtime/base/QVErrorCodes.h"

void CQVParam::ResetBase() {
  error = kQVErrNone;
  std::memset(name, 0, sizeof(name));
  id = -1;
  core = nullptr;
  gateFlag = 1;
  lockFlag = 1;
  defaultTimeout = platform::kernel::kInfinite;
}

void CQVParam::Reset(int32_t) { ResetBase(); }

int CQVParam::SetName(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  const size_t n = strnlen(text, kQVNameChars);
  if (n >= static_cast<size_t>(kQVNameChars)) {
    return 0;
  }
  std::memset(name, 0, sizeof(name));
  std::memcpy(name, text, n);
  return 1;
}

void CQVAgentCreateParam::Reset(int32_t full) {
  dataSets.Clear();
  options.Clear();
  pOwner = nullptr;
  valCreate = 0;
  if (full != 0) {
    ResetBase();
  }
}

void CQVAgentCreateParam::Destroy() {
  Reset(1);
  dataSets.Release();
  options.Release();
}

int CQVAgentCreateParam::Check() {
  return id != -1 && gateFlag != 0 && core != nullptr && options.count == dataSets.count ? 1 : 0;
}

int CQVAgentCreateParam::AddDataSet(CQVDataSet* dataSet, const SQVSubscribeOptions& opts) {
  if (dataSets.Append(dataSet) != 1) {
    return 0;
  }
  if (options.Append(&opts) == nullptr) {
    --dataSets.count;
    return 0;
  }
  return 1;
}

void CQVDataSetCreateParam::Reset(int32_t full) {
  pOwner = nullptr;
  bOwnerOnly = 0;
  if (full != 0) {
    ResetBase();
  }
}

int CQVDataSetCreateParam::Check() {
  return id != -1 && gateFlag != 0 && lockFlag != 0 && core != nullptr && pOwner != nullptr ? 1 : 0;
}

void CQVInterObCreateParam::Reset(int32_t full) {
  options = SQVSubscribeOptions{};
  gateFlag = 0;
  subscriber = nullptr;
  dataSet = nullptr;
  deliveryMode = 0;
  if (full != 0) {
    ResetBase();
  }
}

int CQVInterObCreateParam::Check() {
  return id != -1 && gateFlag == 0 && lockFlag != 0 && deliveryMode >= 0 && deliveryMode <= 2 &&
                 core != nullptr && subscriber != nullptr && dataSet != nullptr
             ? 1
             : 0;
}
