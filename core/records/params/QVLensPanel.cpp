#include "core/records/params/QVLensPanel.h"

#include <cstring>

int32_t QVLensPanelFromIntrinsics(const SQVLensIntrinsics* intrinsics, void* panel) noexcept {
  if (panel == nullptr || intrinsics == nullptr) return 0;
  auto* out = static_cast<uint8_t*>(panel);
  std::memcpy(out, kQVLensPanelSliders, sizeof(kQVLensPanelSliders));
  static_assert(sizeof(kQVLensPanelSliders) + sizeof(SQVLensIntrinsics) == kQVLensPanelSize);
  std::memcpy(out + sizeof(kQVLensPanelSliders), intrinsics, sizeof(SQVLensIntrinsics));
  return 1;
}
