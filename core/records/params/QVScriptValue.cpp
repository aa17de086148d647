#include "core/records/params/QVScriptValue.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/text/FixedText.h"

namespace {

template <typename T>
T Read(const uint8_t (&slot)[8]) {
  T v;
  std::memcpy(&v, slot, sizeof v);
  return v;
}

template <typename T>
void Write(uint8_t (&slot)[8], T v) {
  std::memset(slot, 0, sizeof slot);
  std::memcpy(slot, &v, sizeof v);
}

unsigned char LowerAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// The case-blind comparison value of two names: the difference of the first
// differing characters after lower-casing, 0 when they are equal.
int32_t CompareNoCase(std::string_view a, std::string_view b) {
  for (size_t i = 0;; ++i) {
    const unsigned char ca = i < a.size() ? LowerAscii(static_cast<unsigned char>(a[i])) : 0;
    const unsigned char cb = i < b.size() ? LowerAscii(static_cast<unsigned char>(b[i])) : 0;
    if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
    if (ca == 0) return 0;
  }
}

// The key nearest to the probe's number among the keys of its kind; -1 when
// none of that kind gives a usable difference.
int64_t NearestByNumber(const SQVScriptValue& probe, const SQVScriptValue* entries, uint64_t count) {
  const int32_t kind = probe.valueKind;
  int64_t best = -1;
  double bestDiff = 0.0;
  uint64_t bestIntDiff = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const SQVScriptValue& e = entries[i];
    if (e.keyKind != kind) continue;
    if (kind == kQVScriptInt) {
      const int64_t d = int64_t{e.KeyInt()} - int64_t{probe.ValueInt()};
      const uint64_t diff = d < 0 ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
      if (best < 0 || diff < bestIntDiff) {
        best = static_cast<int64_t>(i);
        bestIntDiff = diff;
      }
      continue;
    }
    // Float keys differ in double precision, so two finite floats never give
    // an infinite difference.
    const double diff = kind == kQVScriptFloat ? std::fabs(double{e.KeyFloat()} - double{probe.ValueFloat()})
                                               : std::fabs(e.KeyDouble() - probe.ValueDouble());
    if (std::isnan(diff)) continue;
    if (best < 0 || diff < bestDiff) {
      best = static_cast<int64_t>(i);
      bestDiff = diff;
    }
  }
  return best;
}

}  // namespace

void SQVScriptValue::CopyFrom(const SQVScriptValue* source) noexcept {
  if (source == this) return;
  if (source == nullptr) {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    return;
  }
  std::memcpy(static_cast<void*>(this), source, sizeof *this);
}

int32_t SQVScriptValue::KeyInt() const noexcept { return Read<int32_t>(keyNumber); }
float SQVScriptValue::KeyFloat() const noexcept { return Read<float>(keyNumber); }
double SQVScriptValue::KeyDouble() const noexcept { return Read<double>(keyNumber); }
void SQVScriptValue::SetKeyInt(int32_t v) noexcept { Write(keyNumber, v); }
void SQVScriptValue::SetKeyFloat(float v) noexcept { Write(keyNumber, v); }
void SQVScriptValue::SetKeyDouble(double v) noexcept { Write(keyNumber, v); }
int32_t SQVScriptValue::ValueInt() const noexcept { return Read<int32_t>(valueNumber); }
float SQVScriptValue::ValueFloat() const noexcept { return Read<float>(valueNumber); }
double SQVScriptValue::ValueDouble() const noexcept { return Read<double>(valueNumber); }
void SQVScriptValue::SetValueInt(int32_t v) noexcept { Write(valueNumber, v); }
void SQVScriptValue::SetValueFloat(float v) noexcept { Write(valueNumber, v); }
void SQVScriptValue::SetValueDouble(double v) noexcept { Write(valueNumber, v); }

int32_t QVFindNearestListEntry(int32_t* index, const SQVScriptValue* probe, const SQVScriptValue* entries,
                               uint64_t count) noexcept {
  if (index != nullptr) *index = -1;
  if (index == nullptr || probe == nullptr || entries == nullptr || count == 0) return 0;
  // The index is an int32.
  if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return 0;
  const std::string_view text = platform::text::TextOf(probe->valueText);
  if (text.empty()) return 0;

  int64_t best = -1;
  if (probe->valueKind == kQVScriptInt || probe->valueKind == kQVScriptFloat ||
      probe->valueKind == kQVScriptDouble) {
    best = NearestByNumber(*probe, entries, count);
  }
  if (best < 0) {
    int32_t bestValue = 0;
    for (uint64_t i = 0; i < count; ++i) {
      const int32_t value = std::abs(CompareNoCase(platform::text::TextOf(entries[i].keyName), text));
      if (best < 0 || value < bestValue) {
        best = static_cast<int64_t>(i);
        bestValue = value;
      }
    }
  }
  *index = static_cast<int32_t>(best);
  return 1;
}
