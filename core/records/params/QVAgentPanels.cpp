#include "core/records/params/QVAgentPanels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/records/QVNumericHelpers.h"
#include "platform/kernel/Clock.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"

namespace {

constexpr double kEpsilon = 1e-7;
constexpr std::string_view kSetupExtension = ".qvs";

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// 0 for a missing record or init buffer, -1 for another type, 1 to go on.
// An init buffer shorter than needed counts as missing: the front end's
// record is not the type's.
int CheckRecord(const SQVUMA_GUICtrlData* record, uint32_t type, size_t initBytes) {
  if (record == nullptr || record->initBuffer == nullptr) return 0;
  if (record->type != type) return -1;
  return record->initSize < initBytes ? 0 : 1;
}

// Writes a type-4 slider and its one work value.
int WriteSlider(SQVUMA_GUICtrlData* record, const SQVSliderCtrlInit& init, float value) {
  if (QVCreateWorkBuffer(record, sizeof(float), &value) != 1) return -1;
  std::memset(record->initBuffer, 0, record->initSize);
  std::memcpy(record->initBuffer, &init, sizeof(init));
  return 1;
}

// The brightness form of a measured value and its correction as a type-4
// slider.
int WriteLevelSlider(SQVUMA_GUICtrlData* record, double measured, double correction, int32_t extra) {
  const double v = QVValueInForce(measured, correction);
  SQVSliderCtrlInit init{0, 100, 10, QVRound(100.0 * measured), QVRound(std::clamp(100.0 * v, 0.0, 100.0)),
                         extra};
  return WriteSlider(record, init, static_cast<float>(v));
}

bool IEqualsAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether the last component of a name ends in ".qvs", in any case.
bool HasSetupExtension(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = last.find_last_of('.');
  return dot != std::string_view::npos && IEqualsAscii(last.substr(dot), kSetupExtension);
}

// The text of a field the front end filled, when its end mark lies inside
// the field.
template <size_t N>
bool TakeText(const uint8_t* field, char (&text)[N], size_t* length) {
  std::memcpy(text, field, N);
  *length = platform::text::BoundedLength(text, N);
  return *length < N;
}

}  // namespace

double QVSliderFraction(int32_t first, int32_t second, double value) noexcept {
  const double span = static_cast<double>(second) - static_cast<double>(first);
  if (!(span > 0.0) || std::isnan(value)) return 0.0;
  return Clamp01((value - first) / span);
}

double QVValueInForce(double measured, double correction) noexcept {
  if (correction > 0.0) return measured + (1.0 - measured) * correction;
  if (correction < 0.0) return measured * (1.0 + correction);
  return measured;
}

// ---------------------------------------------------------------------------
// Save choices

int SQVAddCalibParam::ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept {
  const int check = CheckRecord(record, kQVGUICtrlAddCalibParam, sizeof(SQVAddCalibParam));
  if (check != 1) return check;
  QVDestroyWorkBuffer(record);
  SQVAddCalibParam init{};
  init.fParam = fParam;
  // Texts are copied up to their end mark, so no stale byte after it leaves
  // the core.
  if ((fParam & kQVAddCalibFile) != 0) platform::text::CopyText(init.strFile, platform::text::TextOf(strFile));
  if ((fParam & kQVAddCalibFolder) != 0)
    platform::text::CopyText(init.strFolder, platform::text::TextOf(strFolder));
  if ((fParam & kQVAddCalibDesc) != 0) platform::text::CopyText(init.strDesc, platform::text::TextOf(strDesc));
  std::memset(record->initBuffer, 0, record->initSize);
  std::memcpy(record->initBuffer, &init, sizeof(init));
  return 1;
}

int SQVAddCalibParam::FromCtrlData(int32_t* unchanged, const SQVUMA_GUICtrlData* record) noexcept {
  int32_t same = 1;
  const int check = CheckRecord(record, kQVGUICtrlAddCalibParam, sizeof(SQVAddCalibParam));
  if (check != 1) {
    if (unchanged != nullptr) *unchanged = same;
    return check;
  }
  const uint8_t* init = record->initBuffer;
  int32_t requested;
  std::memcpy(&requested, init + offsetof(SQVAddCalibParam, reserved), sizeof(requested));
  const int32_t accepted = requested & fParam;
  if (accepted != requested) same = 0;

  if ((accepted & kQVAddCalibFile) != 0) {
    char name[sizeof(strFile)];
    size_t length = 0;
    if (!TakeText(init + offsetof(SQVAddCalibParam, strFile), name, &length)) {
      same = 0;  // no end mark: refused
    } else if (length == 0) {
      QVMakeAutosaveSetupName(strFile, sizeof(strFile));
      same = 0;
    } else if (HasSetupExtension({name, length})) {
      platform::text::CopyText(strFile, std::string_view(name, length));
    } else if (length + kSetupExtension.size() < sizeof(strFile)) {
      std::string full(name, length);
      full += kSetupExtension;
      platform::text::CopyText(strFile, full);
      same = 0;
    } else {
      same = 0;  // no room for the extension: refused
    }
  }

  if ((accepted & kQVAddCalibFolder) != 0) {
    char folder[sizeof(strFolder)];
    size_t length = 0;
    if (!TakeText(init + offsetof(SQVAddCalibParam, strFolder), folder, &length)) {
      same = 0;
    } else if (length == 0 || folder[length - 1] == '/') {
      platform::text::CopyText(strFolder, std::string_view(folder, length));
    } else if (length + 1 < sizeof(strFolder)) {
      std::string full(folder, length);
      full += '/';
      platform::text::CopyText(strFolder, full);
      same = 0;
    } else {
      same = 0;
    }
  }

  if ((accepted & kQVAddCalibDesc) != 0) {
    char16_t desc[128];
    std::memcpy(desc, init + offsetof(SQVAddCalibParam, strDesc), sizeof(desc));
    const size_t length = platform::text::BoundedLength(desc, std::size(desc));
    if (length < std::size(desc))
      platform::text::CopyText(strDesc, std::u16string_view(desc, length));
    else
      same = 0;
  }
  if (unchanged != nullptr) *unchanged = same;
  return 1;
}

void QVMakeAutosaveSetupName(char* name, size_t capacity) noexcept {
  if (name == nullptr || capacity == 0) return;
  const platform::SYSTEMTIME t = platform::kernel::GetLocalTime();
  const std::string text =
      platform::text::Format("QVSet_XML_%.2i%.2i%.2i_%.2i%.2i%.2i_%.3i.qvs", t.wYear % 100, t.wMonth, t.wDay,
                             t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  platform::text::CopyText(name, capacity, text);
}

// ---------------------------------------------------------------------------
// Brightness, threshold, factor, pair

int SQVAutoLevel::ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept {
  const int check = CheckRecord(record, kQVGUICtrlSlider, sizeof(SQVSliderCtrlInit));
  if (check != 1) return check;
  return WriteLevelSlider(record, brightMeasured, brightManualCorr, fPanelFlags);
}

int SQVAutoThreshold::ToCtrlData(SQVUMA_GUICtrlData* record, int32_t kind) const noexcept {
  const int check = CheckRecord(record, kQVGUICtrlSlider, sizeof(SQVSliderCtrlInit));
  if (check != 1) return check;
  if (kind == kQVPanelKindAutoThreshold) return WriteLevelSlider(record, thresMeasured, thresCorrVal, 0);
  if (kind != kQVPanelKindLineWidth) return -1;
  const SQVSliderCtrlInit init{1, thresLnWidthMax, 2, thresLnWidth, thresLnWidth, 0};
  const double u = QVSliderFraction(1, thresLnWidthMax, thresLnWidth);
  return WriteSlider(record, init, static_cast<float>(u));
}

int SQVAutoThreshold::FromCtrlData(int32_t* unchanged, const SQVUMA_GUICtrlData* record, int32_t kind) noexcept {
  if (unchanged != nullptr) *unchanged = 1;
  if (record == nullptr || record->initBuffer == nullptr) return 0;
  if (record->type != kQVGUICtrlSlider) return -1;
  if (record->workBuffer == nullptr || record->workSize < sizeof(float)) return -1;
  if (kind != kQVPanelKindAutoThreshold && kind != kQVPanelKindLineWidth) return -1;
  float value;
  std::memcpy(&value, record->workBuffer, sizeof(value));
  if (std::isnan(value)) return -1;
  const double w = Clamp01(value);

  if (kind == kQVPanelKindLineWidth) {
    const int32_t s = QVRound((static_cast<double>(thresLnWidthMax) - 1.0) * w + 1.0);
    if (s != thresLnWidth) {
      thresLnWidth = s;
      if (unchanged != nullptr) *unchanged = 0;
    }
    return 1;
  }
  const double m = thresMeasured;
  if (std::fabs(w - ValueInForce()) > kEpsilon) {
    double k = 0.0;
    if (w > m) {
      k = 1.0 - m > kEpsilon ? (w - m) / (1.0 - m) : 0.0;
    } else if (w < m && m > kEpsilon) {
      k = (w - m) / m;
    }
    thresCorrVal = static_cast<float>(k);
    if (unchanged != nullptr) *unchanged = 0;
  } else if (std::fabs(w - m) <= kEpsilon) {
    thresCorrVal = 0.0f;
  }
  return 1;
}

int SQVFactorParam::ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept {
  if (record == nullptr || record->initBuffer == nullptr) return 0;
  if (record->type != kQVGUICtrlSlider && record->type != kQVGUICtrlFactorSlider) return -1;
  const double u = std::isnan(bubbleAreaSz) ? 0.0 : Clamp01((bubbleAreaSz - 0.1) / 9.9);
  const int32_t p = static_cast<int32_t>(99.0 * u + 1.0);
  const SQVSliderCtrlInit slider{1, 100, 5, p, p, 0};
  if (record->type == kQVGUICtrlSlider) {
    if (record->initSize < sizeof(SQVSliderCtrlInit)) return 0;
    return WriteSlider(record, slider, static_cast<float>(u));
  }
  if (record->initSize < sizeof(SQVFactorCtrlInit)) return 0;
  SQVFactorCtrlInit init{};
  init.slider = slider;
  init.mode = fBubbleParamEdit & 0x7;
  init.fraction = static_cast<float>(u);
  init.count = std::max(bubblePadding, 0);
  init.further[0] = bubbleCropL;
  init.further[1] = bubbleCropT;
  init.further[2] = bubbleCropR;
  init.further[3] = bubbleCropB;
  init.one = 1;
  init.value[0] = panelValue[0];
  init.value[1] = panelValue[1];
  std::memset(record->initBuffer, 0, record->initSize);
  std::memcpy(record->initBuffer, &init, sizeof(init));
  return 1;
}

int QVPairToCtrlData(const int32_t* pair, SQVUMA_GUICtrlData* record) noexcept {
  if (pair == nullptr) return 0;
  const int32_t words[5] = {3, 0, 4, 0, 2};
  const int check = CheckRecord(record, kQVGUICtrlValuePair, sizeof(words));
  if (check != 1) return check;
  if (QVCreateWorkBuffer(record, 2 * sizeof(int32_t), pair) != 1) return -1;
  std::memset(record->initBuffer, 0, record->initSize);
  std::memcpy(record->initBuffer, words, sizeof(words));
  return 1;
}
