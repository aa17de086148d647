// The colour state's panels (control types 6 and 9), its render features
// and the two forms of its channel values.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/records/params/QVPresentColorParam.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

constexpr int32_t kExtCalibBit26 = 0x4000000;
constexpr int32_t kVolatileFeatures = 0x1C0;
// The render features shown as switches 0 to 3 and 11 to 16.
constexpr int32_t kLowFeatures[4] = {0x1, 0x2, 0x4, 0x8};
constexpr int32_t kHighFeatures[6] = {0x10, 0x20, 0x40, 0x80, 0x100, 0x200};
constexpr int32_t kSwitchFeatures = 0x3FF;

double Clamp(double v, double lo, double hi) { return std::clamp(v, lo, hi); }

bool PowerForm(const SQVPresentColorParam& p) {
  return p.tCorrColor == 0 && (p.fActive & p.fAvail & kQVRenderFeaturePowerForm) != 0;
}

// The level's fraction of its range 0.001..3.
double LevelFraction(double level) { return Clamp((level - 0.001) / 2.999, 0.0, 1.0); }
double LevelFromFraction(double s) { return Clamp(2.999 * s + 0.001, 0.0, 3.0); }

// Channel value to slider fraction in the power form.
double PowerSlider(double c) {
  double q;
  if (c < 1.0)
    q = std::max(c / 2.0, 0.0);
  else if (c == 1.0)
    q = 0.5;
  else
    q = std::min(1.0, std::pow(c, 0.2) / 2.0);
  return 1.0 - q;
}

double PowerChannel(double s) {
  const double q = 1.0 - s;
  if (q < 0.5) return 2.0 * q;
  if (q == 0.5) return 1.0;
  return std::pow(std::min(2.0 * q, 2.0), 5.0);
}

SQVColorValuesCtrlInit ValuesInit(const SQVPresentColorParam& p) {
  const bool level2 = p.bLevel2 != 0;
  const int32_t d = PowerForm(p) ? 68 : 34;
  SQVColorValuesCtrlInit init{};
  init.range[0] = {200, 0, 50, 100};
  init.range[1] = {102, 0, 34, d};
  init.range[2] = p.tCorrColor == 1 ? SQVSliderRange{0, 102, 34, d}
                                    : SQVSliderRange{0, 100, 25, level2 ? 0 : d};
  init.range[3] = level2 ? SQVSliderRange{0, 100, 25, 0} : SQVSliderRange{0, 200, 50, 100};
  init.range[4] = {0, 100, 25, 0};
  init.range[5] = {100, 0, 10, 100};
  init.range[6] = {100, 0, 25, 100};
  init.tCorrColor = p.tCorrColor;
  init.tCorrGeom = p.tCorrGeom;
  init.bExtCalib26 = (p.fExtCalib & kExtCalibBit26) != 0 ? 1 : 0;
  init.bLevel2 = p.bLevel2;
  return init;
}

int SwitchesToCtrlData(const SQVPresentColorParam& p, SQVUMA_GUICtrlData* record) {
  if (record->initSize < 12) return 0;
  const size_t bytes = sizeof(SQVSwitchCtrlEntry) * kQVPresentSwitchCount;
  if (QVCreateWorkBuffer(record, bytes, nullptr) != 1) return -1;
  const bool basic = (p.fPanel & kQVPresentPanelBasic) != 0;
  const bool switches = (p.fPanel & kQVPresentPanelSwitches) != 0;
  SQVSwitchCtrlEntry entries[kQVPresentSwitchCount];
  std::memset(entries, 0, sizeof(entries));
  const auto set = [&](int i, bool on, bool available) {
    entries[i].on = on ? 1 : 0;
    entries[i].id = -1;
    entries[i].available = available ? 1 : 0;
  };
  for (int i = 0; i < 4; ++i)
    set(i, (p.fActive & kLowFeatures[i]) != 0, (p.fAvail & kLowFeatures[i]) != 0);
  set(4, false, basic && !switches);
  set(5, false, switches);
  set(6, p.bKeepCntRatio == 0, basic || switches);
  for (int i = 0; i < 4; ++i) set(7 + i, p.bSwitch[i] != 0, switches);
  for (int i = 0; i < 6; ++i)
    set(11 + i, (p.fActive & kHighFeatures[i]) != 0, (p.fAvail & kHighFeatures[i]) != 0);
  std::memcpy(record->workBuffer, entries, bytes);
  const int32_t head[3] = {0, kQVPresentSwitchCount, static_cast<int32_t>(sizeof(SQVSwitchCtrlEntry))};
  std::memset(record->initBuffer, 0, record->initSize);
  std::memcpy(record->initBuffer, head, sizeof(head));
  return 1;
}

int ValuesToCtrlData(const SQVPresentColorParam& p, SQVUMA_GUICtrlData* record) {
  if (record->initSize < sizeof(SQVColorValuesCtrlInit)) return 0;
  float s[kQVPresentValueCount] = {};
  const bool power = PowerForm(p);
  for (int i = 0; i < 3; ++i) s[i] = static_cast<float>(power ? PowerSlider(p.vChannel[i]) : p.vChannel[i] / 2.0);
  s[3] = static_cast<float>(power ? 1.0 - LevelFraction(p.level) : LevelFraction(p.level));
  if (p.tCorrColor == 1)
    s[4] = static_cast<float>(LevelFraction(p.level2));
  else if (p.tCorrColor == 2)
    s[4] = static_cast<float>(p.level2 / 2.0);
  else if (p.bLevel2 != 0)
    s[4] = p.level2;
  for (int i = 0; i < 22; ++i) s[5 + i] = static_cast<float>(Clamp(p.vValue[i], 0.0, 1.0));
  if (QVCreateWorkBuffer(record, sizeof(s), s) != 1) return -1;
  const SQVColorValuesCtrlInit init = ValuesInit(p);
  std::memset(record->initBuffer, 0, record->initSize);
  std::memcpy(record->initBuffer, &init, sizeof(init));
  return 1;
}

int SwitchesFromCtrlData(SQVPresentColorParam& p, const SQVUMA_GUICtrlData* record) {
  if (record->initSize < 12) return 0;
  if (record->workBuffer == nullptr) return 0;
  int32_t head[3];
  std::memcpy(head, record->initBuffer, sizeof(head));
  // The entries are read at their own size; a list that is shorter than it
  // says is refused rather than read past.
  constexpr size_t kBytes = sizeof(SQVSwitchCtrlEntry) * kQVPresentSwitchCount;
  if (head[1] < kQVPresentSwitchCount || head[2] != static_cast<int32_t>(sizeof(SQVSwitchCtrlEntry)) ||
      record->workSize < kBytes)
    return -1;
  bool on[kQVPresentSwitchCount];
  for (int i = 0; i < kQVPresentSwitchCount; ++i) {
    int32_t word;
    std::memcpy(&word, record->workBuffer + i * sizeof(SQVSwitchCtrlEntry) + offsetof(SQVSwitchCtrlEntry, on),
                sizeof(word));
    on[i] = word != 0;
  }
  int32_t active = p.fActive & ~kSwitchFeatures;
  for (int i = 0; i < 4; ++i)
    if (on[i]) active |= kLowFeatures[i];
  for (int i = 0; i < 6; ++i)
    if (on[11 + i]) active |= kHighFeatures[i];
  const int32_t keepRatio = on[6] ? 0 : 1;
  int32_t t;
  if (on[9])
    t = on[7] ? 3 : (on[8] ? 5 : 4);
  else
    t = on[7] ? 1 : (on[8] ? 2 : 0);

  const bool switches = (p.fPanel & kQVPresentPanelSwitches) != 0;
  // The extra switches exist only in the switch layout; there a switch that
  // moved counts as a change even when the combination stays.
  bool switchMoved = false;
  if (switches) {
    for (int i = 0; i < 4; ++i) switchMoved |= (p.bSwitch[i] != 0) != on[7 + i];
  }
  if (active == p.fActive && keepRatio == p.bKeepCntRatio && (!switches || (t == p.tSwitchSet && !switchMoved)))
    return 0;
  p.fActive = active;
  p.bKeepCntRatio = keepRatio;
  if (switches) {
    p.tSwitchSet = t;
    for (int i = 0; i < 4; ++i) p.bSwitch[i] = on[7 + i] ? 1 : 0;
  }
  return 1;
}

int ValuesFromCtrlData(SQVPresentColorParam& p, const SQVUMA_GUICtrlData* record) {
  if (record->initSize < sizeof(SQVColorValuesCtrlInit)) return 0;
  if (record->workBuffer == nullptr) return 0;
  if (record->workSize < sizeof(float) * kQVPresentValueCount) return -1;
  SQVColorValuesCtrlInit init;
  std::memcpy(&init, record->initBuffer, sizeof(init));
  const SQVColorValuesCtrlInit mine = ValuesInit(p);
  if (init.tCorrColor != mine.tCorrColor || init.tCorrGeom != mine.tCorrGeom ||
      init.bExtCalib26 != mine.bExtCalib26 || init.bLevel2 != mine.bLevel2)
    return -1;
  float s[kQVPresentValueCount];
  std::memcpy(s, record->workBuffer, sizeof(s));
  for (float v : s)
    if (std::isnan(v)) return -1;

  SQVPresentColorParam out = p;
  const bool power = PowerForm(p);
  for (int i = 0; i < 3; ++i) out.vChannel[i] = static_cast<float>(power ? PowerChannel(s[i]) : 2.0 * s[i]);
  if (power) {
    double r = 1.0 - s[3];
    if (r < 1e-7) r = 0.0;
    out.level = static_cast<float>(Clamp(2.999 * r + 0.001, 0.0, 3.0));
  } else {
    out.level = static_cast<float>(LevelFromFraction(s[3]));
  }
  if (p.tCorrColor == 1)
    out.level2 = static_cast<float>(LevelFromFraction(s[4]));
  else if (p.tCorrColor == 2)
    out.level2 = static_cast<float>(2.0 * s[4]);
  else if (p.bLevel2 != 0)
    out.level2 = static_cast<float>(Clamp(s[4], 0.0, 1.0));
  for (int i = 0; i < 22; ++i) out.vValue[i] = static_cast<float>(Clamp(s[5 + i], 0.0, 1.0));
  p = out;
  return 1;
}

}  // namespace

int SQVPresentColorParam::ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept {
  if (record == nullptr || record->initBuffer == nullptr) return 0;
  if (record->type == kQVGUICtrlSwitchList) return SwitchesToCtrlData(*this, record);
  if (record->type == kQVGUICtrlColorValues) return ValuesToCtrlData(*this, record);
  return -1;
}

int SQVPresentColorParam::FromCtrlData(const SQVUMA_GUICtrlData* record) noexcept {
  if (record == nullptr || record->initBuffer == nullptr) return 0;
  if (record->type == kQVGUICtrlSwitchList) return SwitchesFromCtrlData(*this, record);
  if (record->type == kQVGUICtrlColorValues) return ValuesFromCtrlData(*this, record);
  return -1;
}

int SQVPresentColorParam::ConvertChannelForm(int32_t formBefore, int32_t formAfter) noexcept {
  if (formBefore < 0 || formBefore > 3 || formAfter < 0 || formAfter > 3) return 0;
  const bool fromPower = formBefore == 0;
  const bool toPower = formAfter == 0;
  if (fromPower == toPower) return 1;
  for (float& channel : vChannel) {
    const double v = channel;
    if (v == 1.0) continue;
    if (fromPower)
      channel = static_cast<float>(v > 1.0 ? 2.0 - v : std::pow(2.0 - v, 5.0));
    else
      channel = static_cast<float>(v > 1.0 ? 2.0 - std::pow(v, 0.2) : 2.0 - v);
  }
  return 1;
}

int QVCalcPresentRenderFeatures(SQVPresentColorParam* param, const SQVCalibOptions& options, int32_t index,
                                int32_t a, int32_t addMask, int32_t removeMask) noexcept {
  if (param == nullptr) return 0;
  param->tCorrColor = options.tCorrColor;
  param->tCorrGeom = options.tCorrGeom;
  param->fExtCalib = options.fExtCalib;
  param->bKeepCntRatio = options.bKeepCntRatio;
  param->iIndex = index;

  // Kinds 0 and 1 offer the feature choice of the calibration's defaults
  // (more features for compounds) unless the entry says it has none.
  const auto byDefaults = [&](int32_t* g, int32_t* f) {
    if (a == INT32_MAX) {
      *g = 1;
      *f = 1;
      return;
    }
    *g = (options.fExtCalib & static_cast<int32_t>(kQVExtCalibDisplayCompound | kQVExtCalibSuperCompound)) != 0
             ? 567
             : 23;
    *f = options.fDefRenderFeature;
  };
  int32_t g = 0;
  int32_t f = 0;
  switch (options.tCorrColor) {
    case 0:
    case 1:
      byDefaults(&g, &f);
      break;
    case 2:
      g = 1;
      f = 1;
      break;
    case 3:
      if (options.tCorrGeom == kQVCorrGeomExternalData || options.tCorrGeom == kQVCorrGeomRoundCave) {
        g = 3;
        f = 3;
      } else if (options.tCorrGeom == kQVCorrGeomManualMultiPrj) {
        byDefaults(&g, &f);
      } else {
        g = 25;
        f = 1;
      }
      break;
    default:
      param->fAvail = 0;
      param->fActive = 0;
      return 0;
  }
  param->fAvail = (g | kVolatileFeatures | addMask) & ~removeMask;
  param->fActive = (f | addMask) & ~removeMask;
  return 1;
}
