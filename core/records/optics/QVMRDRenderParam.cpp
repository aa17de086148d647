#include "core/records/optics/QVMRDRenderParam.h"

void InitMRDRenderParam(SQVMRDRenderParam* block) noexcept {
  if (block == nullptr) return;
  *block = SQVMRDRenderParam{};
}
