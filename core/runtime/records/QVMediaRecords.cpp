#include "core/runtime/records/QVMediaRecords.h"

#include <cmath>
#include <cstring>

namespace {

double ClampTo(double value, double low, double high) {
  if (std::isnan(value)) return 0.0;
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace

void SQVRendererAudioParam::Clamp(SQVRendererAudioParam& param, int32_t trackCount) {
  param.levels[0] = ClampTo(param.levels[0], 0.0, 1.0);
  param.levels[1] = ClampTo(param.levels[1], 0.0, 1.0);
  param.balance = ClampTo(param.balance, -1.0, 1.0);
  if (trackCount <= 0) {
    param.iAudioTrack = -1;
  } else if (param.iAudioTrack >= trackCount) {
    param.iAudioTrack = trackCount - 1;
  }
}

void SQVMediaFrameSlot::Init(SQVMediaFrameSlot* slot) {
  if (slot != nullptr) std::memset(static_cast<void*>(slot), 0, sizeof *slot);
}

void SQVMediaFrameSlot::Release(SQVMediaFrameSlot* slot) {
  if (slot == nullptr) return;
  if (slot->pFrame != nullptr) {
    if (slot->bRef1 != 0) slot->pFrame->Release();
    if (slot->bRef2 != 0) slot->pFrame->Release();
  }
  std::memset(static_cast<void*>(slot), 0, sizeof *slot);
}
