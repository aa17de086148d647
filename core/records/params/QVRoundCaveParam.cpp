#include "core/records/params/QVRoundCaveParam.h"

#include <cmath>
#include <cstring>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

const SQVRoundCaveLimits kQVRoundCaveLimits = {
    {500.0f, 20000.0f}, {500.0f, 6000.0f}, {500.0f, 6000.0f},
    {500.0f, 10000.0f}, {-180.0f, 180.0f}, {0.0f, 10000.0f},
};

namespace {

// Raised to the minimum when below, then lowered to the maximum when above;
// NaN takes the minimum.
void ClampTo(float& value, const float (&limits)[2]) noexcept {
  if (std::isnan(value) || value < limits[0]) value = limits[0];
  if (value > limits[1]) value = limits[1];
}

}  // namespace

void SQVRoundCaveAdjust::Clamp() noexcept {
  float values[15];
  static_assert(sizeof(values) == sizeof(SQVRoundCaveAdjust));
  std::memcpy(values, this, sizeof(values));
  for (float& v : values) {
    if (std::isnan(v)) v = 0.0f;
    if (v < -1.0f) v = -1.0f;
    if (v >= 1.0f) v = 1.0f;
  }
  std::memcpy(static_cast<void*>(this), values, sizeof(values));
  for (float* v : {&Blacklevel, &LeftEdge, &RightEdge}) {
    if (*v < 0.0f) *v = 0.0f;
  }
}

void SQVRoundCaveParam::SetDefaults() noexcept {
  measure = SQVRoundCaveMeasure{3000.0f, 3000.0f, 2700.0f, 1800.0f, -25.0f, 1500.0f, 0,
                                900,     0.0f,    1700.0f, 0.0f,    0,      0.0f,    6000.0f};
  adjust = SQVRoundCaveAdjust{};
  adjust.Blacklevel = 0.1f;
  adjust.LeftEdge = 0.3f;
  adjust.RightEdge = 0.3f;
}

int SQVRoundCaveParam::ToCtrlData(SQVUMA_GUICtrlData* ctrl) const noexcept {
  if (ctrl == nullptr || ctrl->initBuffer == nullptr) return 0;
  const void* block = nullptr;
  size_t size = 0;
  if (ctrl->type == kQVGUICtrlRoundCaveMeasure) {
    block = &measure;
    size = sizeof(measure);
  } else if (ctrl->type == kQVGUICtrlRoundCaveAdjust) {
    block = &adjust;
    size = sizeof(adjust);
  } else {
    return -1;
  }
  if (ctrl->workBuffer != nullptr && ctrl->workSize != size) QVDestroyWorkBuffer(ctrl);
  if (QVCreateWorkBuffer(ctrl, size, block) != 1) return 0;
  return ctrl->CreateInitBuffer(ctrl->type, &kQVRoundCaveLimits, sizeof(kQVRoundCaveLimits)) == 1 ? 1 : 0;
}

int SQVRoundCaveParam::FromCtrlData(const SQVUMA_GUICtrlData* ctrl) noexcept {
  if (ctrl == nullptr || ctrl->initBuffer == nullptr || ctrl->workBuffer == nullptr) return 0;
  if (ctrl->type == kQVGUICtrlRoundCaveMeasure) {
    if (ctrl->workSize < sizeof(measure)) return 0;
    std::memcpy(&measure, ctrl->workBuffer, sizeof(measure));
    const SQVRoundCaveLimits& l = kQVRoundCaveLimits;
    ClampTo(measure.ChordWidth, l.ChordWidth);
    ClampTo(measure.Height85, l.Height85);
    ClampTo(measure.HeightCenter85, l.HeightCenter85);
    ClampTo(measure.Radius, l.Radius);
    ClampTo(measure.Angle, l.Angle);
    ClampTo(measure.AxisY, l.AxisY);
    return 1;
  }
  if (ctrl->type == kQVGUICtrlRoundCaveAdjust) {
    if (ctrl->workSize < sizeof(adjust)) return 0;
    std::memcpy(&adjust, ctrl->workBuffer, sizeof(adjust));
    adjust.Clamp();
    return 1;
  }
  return -1;
}
