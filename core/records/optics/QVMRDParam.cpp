#include "core/records/optics/QVMRDParam.h"

#include <algorithm>
#include <cstring>

uint64_t SQVMRDParam::PlainBytes() const noexcept {
  return std::min<uint64_t>(plainSize, sizeof(SQVMRDParamPlain));
}

void SQVMRDParam::Init() noexcept {
  SQVMRDParamPlain& plain = *this;
  std::memset(static_cast<void*>(&plain), 0, static_cast<size_t>(PlainBytes()));
  renderView.Init();
  InitMRDRenderParam(&renderParam);
}

int SQVMRDParam::CopyFrom(const SQVMRDParam& other) noexcept {
  if (&other == this) return 1;
  SQVMRDParamPlain& plain = *this;
  const SQVMRDParamPlain& source = other;
  std::memcpy(static_cast<void*>(&plain), static_cast<const void*>(&source),
              static_cast<size_t>(PlainBytes()));
  return elements.CopyFrom(other.elements) == 1 ? 1 : 0;
}
