#include "core/records/params/QVBlendParam.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

// p3 is 1/2.2 rounded once to float (0.45454547), not 1.0f / 2.2f.
constexpr float kStdDefaults[kQVBlendStdCount] = {0.5f, 0.2f, 1.0f, static_cast<float>(1.0 / 2.2)};
constexpr float kSplineDefaults[kQVBlendSplineCount] = {0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0530303f};

constexpr SQVBlendCtrlRange kStdRanges[kQVBlendStdCount] = {
    {0, 100, 25, 50}, {-120, 120, 16, 8}, {-100, 100, 5, 0}, {2, 50, 2, 22}};
constexpr SQVBlendCtrlRange kSplineRanges[kQVBlendSplineCount] = {
    {0, 100, 10, 0},  {0, 100, 10, 100}, {0, 100, 10, 50}, {0, 100, 10, 50},
    {0, 100, 10, 50}, {-100, 100, 5, 0}, {2, 50, 2, 22}};

// Ranges the standard values are held to when they come back from a front end.
constexpr double kStdLow[kQVBlendStdCount] = {0.0, -3.0, 0.001, 0.2};
constexpr double kStdHigh[kQVBlendStdCount] = {1.0, 3.0, 5.0, 5.0};

constexpr double kChangeTolerance = 1e-7;

const char* const kChannelLetter[kQVBlendChannels] = {"", "G", "B"};

std::string AttributeName(const char* base, int channel, int index) {
  return std::string(base) + kChannelLetter[channel] + std::to_string(index);
}

// Reals are converted as doubles and kept as floats; a value outside float's
// range counts as not given.
std::optional<float> ReadReal(platform::xml::Node element, const std::string& name) {
  const std::optional<double> value = element.AttributeDouble(name);
  if (!value || std::fabs(*value) > static_cast<double>(FLT_MAX)) return std::nullopt;
  return static_cast<float>(*value);
}

// Red from the plain attribute into all channels, then green and blue from
// their differences to red.
template <int N>
void ReadCurve(platform::xml::Node element, const char* base, float (&values)[kQVBlendChannels][N]) {
  for (int i = 0; i < N; ++i) {
    if (const auto red = ReadReal(element, AttributeName(base, 0, i))) {
      for (int c = 0; c < kQVBlendChannels; ++c) values[c][i] = *red;
    }
  }
  for (int c = 1; c < kQVBlendChannels; ++c) {
    for (int i = 0; i < N; ++i) {
      if (const auto difference = ReadReal(element, AttributeName(base, c, i))) {
        values[c][i] =
            static_cast<float>(static_cast<double>(*difference) + static_cast<double>(values[0][i]));
      }
    }
  }
}

template <int N>
bool WriteCurve(platform::xml::Node element, const char* base, const float (&values)[kQVBlendChannels][N]) {
  bool ok = true;
  for (int c = 0; c < kQVBlendChannels; ++c) {
    for (int i = 0; i < N; ++i) {
      const float value = c == 0 ? values[0][i] : values[c][i] - values[0][i];
      ok = element.SetAttributeFloat(AttributeName(base, c, i), value) && ok;
    }
  }
  return ok;
}

// NaN goes to the low end.
double Clamp(double value, double low, double high) {
  if (!(value >= low)) return low;
  return value > high ? high : value;
}

// A standard value in the 0..1 form the sliders use.
float StdToControl(int index, float p) {
  const double v = p;
  switch (index) {
    case 0:
      return p;
    case 1:
      return static_cast<float>((v + 3.0) / 6.0);
    case 2:
      return static_cast<float>(v > 1.0 ? (std::fmin(v, 5.0) - 1.0) * 0.125 + 0.5
                                        : std::fmax(v, 0.001) * 0.5);
    default:
      return v <= 0.2 ? 1.0f : static_cast<float>(std::fmax(0.0, (1.0 / v - 0.2) / 4.8));
  }
}

double StdFromControl(int index, float q) {
  const double v = q;
  switch (index) {
    case 0:
      return Clamp(v, 0.0, 1.0);
    case 1:
      return Clamp(6.0 * v - 3.0, -3.0, 3.0);
    case 2:
      return v > 0.5 ? std::fmin(5.0, (v - 0.5) * 8.0 + 1.0) : std::fmax(0.001, 2.0 * v);
    default:
      return 1.0 / Clamp(4.8 * v + 0.2, 0.2, 5.0);
  }
}

bool Differs(double a, float stored) {
  return !(std::fabs(a - static_cast<double>(stored)) <= kChangeTolerance);
}

int32_t CurveLength(int32_t tManipulate) {
  return tManipulate == kQVBlendSpline ? kQVBlendSplineCount : kQVBlendStdCount;
}

}  // namespace

void SQVBlendParam::SetDefaults() noexcept {
  std::memset(this, 0, sizeof(*this));
  for (int c = 0; c < kQVBlendChannels; ++c) {
    std::memcpy(vStdParam[c], kStdDefaults, sizeof(kStdDefaults));
    std::memcpy(vSplineParam[c], kSplineDefaults, sizeof(kSplineDefaults));
  }
}

int SQVBlendParam::ReadXml(platform::xml::Node element) {
  if (!element.IsElement()) return 0;
  SetDefaults();
  bAvailable = element.AttributeInt32("bAvailable").value_or(bAvailable);
  if (const auto kind = element.AttributeInt32("tManipulate")) {
    tManipulate = *kind == kQVBlendSpline ? kQVBlendSpline : kQVBlendStandard;
  }
  ReadCurve(element, "vStdParam", vStdParam);
  ReadCurve(element, "vSplineParam", vSplineParam);
  return 1;
}

int SQVBlendParam::WriteXml(platform::xml::Node element) const {
  if (!element.IsElement()) return 0;
  bool ok = element.SetAttributeInt32("bAvailable", bAvailable);
  ok = element.SetAttributeInt32("tManipulate", tManipulate) && ok;
  ok = WriteCurve(element, "vStdParam", vStdParam) && ok;
  ok = WriteCurve(element, "vSplineParam", vSplineParam) && ok;
  return ok ? 1 : -1;
}

int SQVBlendParam::ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept {
  if (record == nullptr || record->initBuffer == nullptr) return 0;
  if (record->type != kQVGUICtrlEdgeBlend) return -1;
  if (record->initSize < sizeof(SQVBlendCtrlInit)) return 0;
  SQVBlendCtrlInit init{};
  if (bAvailable == 0) {
    QVDestroyWorkBuffer(record);
    std::memcpy(record->initBuffer, &init, sizeof(init));
    return 1;
  }
  const int32_t n = CurveLength(tManipulate);
  const size_t bytes = sizeof(float) * kQVBlendChannels * static_cast<size_t>(n);
  if (QVCreateWorkBuffer(record, bytes, nullptr) != 1) return -1;

  init.tManipulate = tManipulate;
  init.valueCount = kQVBlendChannels * n;
  float values[kQVBlendChannels * kQVBlendSplineCount] = {};
  if (n == kQVBlendSplineCount) {
    std::memcpy(init.splineRange, kSplineRanges, sizeof(kSplineRanges));
    std::memcpy(values, vSplineParam, sizeof(vSplineParam));
  } else {
    std::memcpy(init.stdRange, kStdRanges, sizeof(kStdRanges));
    for (int c = 0; c < kQVBlendChannels; ++c) {
      for (int i = 0; i < kQVBlendStdCount; ++i)
        values[c * kQVBlendStdCount + i] = StdToControl(i, vStdParam[c][i]);
    }
  }
  std::memcpy(record->workBuffer, values, bytes);
  std::memcpy(record->initBuffer, &init, sizeof(init));
  return 1;
}

int SQVBlendParam::FromCtrlData(int32_t* unchanged, const SQVUMA_GUICtrlData* record) noexcept {
  if (unchanged != nullptr) *unchanged = 1;
  if (record == nullptr || record->initBuffer == nullptr) return 0;
  if (record->type != kQVGUICtrlEdgeBlend) return -1;
  if (record->initSize < sizeof(SQVBlendCtrlInit)) return 0;
  SQVBlendCtrlInit init;
  std::memcpy(&init, record->initBuffer, sizeof(init));

  if (init.tManipulate != tManipulate) {
    // Only the two kinds exist; anything else a front end sends is the
    // standard curve.
    tManipulate = init.tManipulate == kQVBlendSpline ? kQVBlendSpline : kQVBlendStandard;
    if (unchanged != nullptr) *unchanged = 0;
    return 1;
  }
  const int32_t n = CurveLength(tManipulate);
  const size_t bytes = sizeof(float) * kQVBlendChannels * static_cast<size_t>(n);
  if (record->workBuffer == nullptr || record->workSize < bytes) return -1;
  float values[kQVBlendChannels * kQVBlendSplineCount];
  std::memcpy(values, record->workBuffer, bytes);

  bool changed = false;
  for (int c = 0; c < kQVBlendChannels; ++c) {
    if (n == kQVBlendSplineCount) {
      for (int i = 0; i < n; ++i) {
        const double v = Clamp(values[c * n + i], 0.0, 1.0);
        if (Differs(v, vSplineParam[c][i])) {
          vSplineParam[c][i] = static_cast<float>(v);
          changed = true;
        }
      }
      continue;
    }
    double p[kQVBlendStdCount];
    bool channelChanged = false;
    for (int i = 0; i < n; ++i) {
      const float stored = vStdParam[c][i];
      const float q = values[c * n + i];
      // The 0..1 form holds a value only to a float's precision of that
      // form: a slider the user did not move must not move the value (the
      // default p1 would otherwise come back 1.6e-7 off and count as an
      // edit). A value outside its range is still corrected.
      const bool untouched = q == StdToControl(i, stored) && stored >= kStdLow[i] && stored <= kStdHigh[i];
      p[i] = untouched ? stored : StdFromControl(i, q);
      if (Differs(p[i], stored)) channelChanged = true;
    }
    if (channelChanged) {
      for (int i = 0; i < n; ++i) vStdParam[c][i] = static_cast<float>(p[i]);
      changed = true;
    }
  }
  if (changed && unchanged != nullptr) *unchanged = 0;
  return 1;
}

int CalcEdgeBlendSplineParam(float* A, float* B, float* C, float* D, float* E, float* F, float* G,
                             float* matrix, const float* s) noexcept {
  if (A == nullptr || B == nullptr || C == nullptr || D == nullptr || E == nullptr || F == nullptr ||
      G == nullptr || s == nullptr) {
    return 0;
  }
  const float s0 = s[0], s1 = s[1], s2 = s[2], w = s[3], t = s[4];
  float b[2] = {s0, 0.0f};
  float f[2] = {s1, 1.0f};
  float d[2] = {(s0 + s1) / 2.0f, 0.5f};
  if (s2 > 0.5f) {
    d[1] += (1.0f - d[1]) * (s2 - 0.5f) * 1.5f;
  } else if (s2 < 0.5f) {
    d[1] -= (0.5f - s2) * 1.5f * d[1];
  }
  float c[2] = {(b[0] + d[0]) / 2.0f, (b[1] + d[1]) / 2.0f};
  float a[2] = {b[0] - (c[0] - b[0]), b[1] - (c[1] - b[1])};
  float e[2] = {(d[0] + f[0]) / 2.0f, (d[1] + f[1]) / 2.0f};
  float g[2] = {f[0] + (f[0] - e[0]), f[1] + (f[1] - e[1])};

  // The inner handles pull towards the ends, the outer ones follow but do
  // not cross them.
  const float k = c[1] * w;
  c[1] -= k;
  a[1] = std::fmin(a[1] + 3.0f * k, c[1]);
  const float m = (1.0f - e[1]) * w;
  e[1] += m;
  g[1] = std::fmax(g[1] - 3.0f * m, e[1]);

  const float* points[7] = {a, b, c, d, e, f, g};
  float* outputs[7] = {A, B, C, D, E, F, G};
  for (int i = 0; i < 7; ++i) std::memcpy(outputs[i], points[i], 2 * sizeof(float));

  if (matrix != nullptr) {
    const float basis[16] = {-t,    2.0f - t, t - 2.0f,
                             t,  //
                             2 * t, t - 3.0f, 3.0f - 2.0f * t,
                             -t,  //
                             -t,    0.0f,     t,
                             0.0f,  //
                             0.0f,  1.0f,     0.0f,
                             0.0f};
    std::memcpy(matrix, basis, sizeof(basis));
  }
  return 1;
}
