#include "core/records/params/QVICParam.h"

#include <cstring>

void SQVICParam::Reset() noexcept {
  // Every field not named below is 0.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  ICImgW = 1;
  ICImgH = 1;
  ICFocal0 = 1.0f;
  ICFocal1 = 1.0f;
  ICPolarRadius = 1.0f;
  // 50, 90, 50 and 180 degrees.
  ICEquiRectParam00 = 0.87266463f;
  ICEquiRectParam01 = 1.5707964f;
  ICEquiRectParam02 = 0.87266463f;
  ICEquiRectParam03 = 3.1415927f;
  ICEquiRectParam10 = 0.99995f;
  ICEquiRectParam11 = 0.9992f;
  ICEquiRectParam12 = 1.0f;
  ICEquiRectParam13 = 1.0f;
  ICROI_W = 1.0f;
  ICROI_H = 1.0f;
}

int SQVICParam::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  return cursor.Write(this, sizeof(*this));
}

int SQVICParam::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  SQVICParam read;
  const int result = cursor.Read(&read, sizeof(read));
  if (result == 1) *this = read;
  return result;
}

namespace {

// Clamped to lo..hi; not a number gives lo.
float Clamp(float value, float lo, float hi) noexcept {
  if (value > hi) return hi;
  return value >= lo ? value : lo;
}

constexpr int32_t kLensSliders[4][4] = {
    {300, 0, 20, 100},
    {200, -200, 20, 0},
    {300, -300, 30, 0},
    {100, -100, 10, 0},
};

}  // namespace

int QVLensPanelFromICParam(const SQVICParam* icParam, SQVLensPanel* panel) noexcept {
  if (icParam == nullptr || panel == nullptr) return 0;
  std::memcpy(panel->sliders, kLensSliders, sizeof(kLensSliders));
  panel->ICImgW = icParam->ICImgW;
  panel->ICImgH = icParam->ICImgH;
  const auto focal = [](float f) { return Clamp(f / 3.0f, 0.0f, 1.0f); };
  const auto principal = [](float p) { return Clamp((p + 1.0f) / 2.0f, 0.0f, 1.0f); };
  const auto radial = [](float k) { return Clamp((k + 3.0f) / 6.0f, 0.0f, 1.0f); };
  const auto tangential = [](float p) { return Clamp(p + 0.5f, 0.0f, 1.0f); };
  panel->ICFocal0 = focal(icParam->ICFocal0);
  panel->ICFocal1 = focal(icParam->ICFocal1);
  panel->ICPrincipal0 = principal(icParam->ICPrincipal0);
  panel->ICPrincipal1 = principal(icParam->ICPrincipal1);
  panel->ICRadial0 = radial(icParam->ICRadial0);
  panel->ICRadial1 = radial(icParam->ICRadial1);
  panel->ICRadial2 = radial(icParam->ICRadial2);
  panel->ICTangential0 = tangential(icParam->ICTangential0);
  panel->ICTangential1 = tangential(icParam->ICTangential1);
  return 1;
}

int QVICParamFromLensPanel(SQVICParam* icParam, const SQVLensPanel* panel) noexcept {
  if (icParam == nullptr || panel == nullptr) return 0;
  icParam->ICImgW = panel->ICImgW;
  icParam->ICImgH = panel->ICImgH;
  const auto focal = [](float f) { return Clamp(3.0f * f, 0.0f, 3.0f); };
  const auto principal = [](float f) { return Clamp(2.0f * f - 1.0f, -1.0f, 1.0f); };
  const auto radial = [](float f) { return Clamp(6.0f * f - 3.0f, -3.0f, 3.0f); };
  const auto tangential = [](float f) { return Clamp(f - 0.5f, -0.5f, 0.5f); };
  icParam->ICFocal0 = focal(panel->ICFocal0);
  icParam->ICFocal1 = focal(panel->ICFocal1);
  icParam->ICPrincipal0 = principal(panel->ICPrincipal0);
  icParam->ICPrincipal1 = principal(panel->ICPrincipal1);
  icParam->ICRadial0 = radial(panel->ICRadial0);
  icParam->ICRadial1 = radial(panel->ICRadial1);
  icParam->ICRadial2 = radial(panel->ICRadial2);
  icParam->ICTangential0 = tangential(panel->ICTangential0);
  icParam->ICTangential1 = tangential(panel->ICTangential1);
  return 1;
}
