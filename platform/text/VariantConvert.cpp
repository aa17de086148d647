#include "platform/text/VariantConvert.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace platform::text {

namespace {

// A decimal number split into its parts; the digit views point into the text.
struct DecimalText {
  bool negative = false;
  std::string_view number;    // from the '-' (if any) to the exponent's end
  std::string_view integer;   // digits before the point
  std::string_view fraction;  // digits after the point
  int64_t exponent = 0;       // saturated, far beyond any meaningful value
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<DecimalText> Split(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);

  DecimalText d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    d.negative = text[i] == '-';
    ++i;
  }
  const std::size_t numberStart = d.negative ? 0 : i;

  const std::size_t intStart = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  d.integer = text.substr(intStart, i - intStart);
  if (i < text.size() && text[i] == '.') {
    const std::size_t fracStart = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    d.fraction = text.substr(fracStart, i - fracStart);
  }
  if (d.integer.empty() && d.fraction.empty()) return std::nullopt;

  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      expNegative = text[i] == '-';
      ++i;
    }
    const std::size_t expStart = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      d.exponent = std::min<int64_t>(d.exponent * 10 + (text[i] - '0'), int64_t{1} << 40);
    }
    if (i == expStart) return std::nullopt;
    if (expNegative) d.exponent = -d.exponent;
  }
  if (i != text.size()) return std::nullopt;
  d.number = text.substr(numberStart);
  return d;
}

// Rounds half to even and checks the range [minValue, maxValue] in exact
// decimal arithmetic, so long fractions ("2.50000000000000000001") round as
// their true value does.
std::optional<__int128> ToInteger(const DecimalText& d, __int128 minValue, __int128 maxValue) {
  const std::size_t nInt = d.integer.size();
  const std::size_t n = nInt + d.fraction.size();
  auto digit = [&](int64_t k) -> int {
    if (k < 0 || k >= static_cast<int64_t>(n)) return 0;
    const auto u = static_cast<std::size_t>(k);
    return (u < nInt ? d.integer[u] : d.fraction[u - nInt]) - '0';
  };
  int64_t first = 0;  // first non-zero digit
  while (first < static_cast<int64_t>(n) && digit(first) == 0) ++first;
  if (first == static_cast<int64_t>(n)) return 0;

  // The value's point lies after digit number `point` of the digit string.
  const int64_t point = static_cast<int64_t>(nInt) + d.exponent;
  if (point - first > 20) return std::nullopt;  // >= 10^20: beyond every target

  __int128 magnitude = 0;
  for (int64_t k = first; k < point; ++k) magnitude = magnitude * 10 + digit(k);
  const int roundDigit = digit(point);
  bool sticky = false;
  for (int64_t k = std::max<int64_t>(point + 1, 0); k < static_cast<int64_t>(n) && !sticky; ++k) {
    sticky = digit(k) != 0;
  }
  if (roundDigit > 5 || (roundDigit == 5 && (sticky || (magnitude & 1) != 0))) ++magnitude;

  const __int128 value = d.negative ? -magnitude : magnitude;
  if (value < minValue || value > maxValue) return std::nullopt;
  return value;
}

template <typename T>
std::optional<T> ToFloating(const DecimalText& d) {
  T value{};
  const char* first = d.number.data();
  const char* last = first + d.number.size();
  const auto r = std::from_chars(first, last, value, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == last) return value;
  if (r.ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: a value below 1 underflowed (zero is its value here), a
  // larger one overflowed. Some digit is non-zero, or there was no error.
  const std::size_t intLead = d.integer.find_first_not_of('0');
  const int64_t magnitudeDigits = intLead != std::string_view::npos
                                      ? static_cast<int64_t>(d.integer.size() - intLead) + d.exponent
                                      : d.exponent - static_cast<int64_t>(d.fraction.find_first_not_of('0'));
  if (magnitudeDigits <= 0) return d.negative ? -T{0} : T{0};
  return std::nullopt;
}

template <typename T>
std::optional<T> ToInteger(std::string_view text) {
  const auto d = Split(text);
  if (!d) return std::nullopt;
  const auto v = ToInteger(*d, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  if (!v) return std::nullopt;
  return static_cast<T>(*v);
}

// Numbers are ASCII; wide text with anything else cannot be one. Settings
// values are short, so they narrow on the stack.
template <typename Convert>
auto WithNarrow(std::u16string_view text, Convert convert) -> decltype(convert(std::string_view())) {
  char small[64];
  std::string large;
  char* buffer = small;
  if (text.size() > sizeof small) {
    large.resize(text.size());
    buffer = large.data();
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0x80) return std::nullopt;
    buffer[i] = static_cast<char>(text[i]);
  }
  return convert(std::string_view(buffer, text.size()));
}

}  // namespace

std::optional<int32_t> VariantToInt32(std::string_view text) { return ToInteger<int32_t>(text); }
std::optional<uint32_t> VariantToUInt32(std::string_view text) { return ToInteger<uint32_t>(text); }
std::optional<uint16_t> VariantToUInt16(std::string_view text) { return ToInteger<uint16_t>(text); }
std::optional<uint8_t> VariantToUInt8(std::string_view text) { return ToInteger<uint8_t>(text); }
std::optional<int64_t> VariantToInt64(std::string_view text) { return ToInteger<int64_t>(text); }
std::optional<uint64_t> VariantToUInt64(std::string_view text) { return ToInteger<uint64_t>(text); }

std::optional<float> VariantToFloat(std::string_view text) {
  const auto d = Split(text);
  return d ? ToFloating<float>(*d) : std::nullopt;
}

std::optional<double> VariantToDouble(std::string_view text) {
  const auto d = Split(text);
  return d ? ToFloating<double>(*d) : std::nullopt;
}

std::optional<int32_t> VariantToInt32(std::u16string_view text) {
  return WithNarrow(text, [](std::string_view n) { return VariantToInt32(n); });
}
std::optional<uint32_t> VariantToUInt32(std::u16string_view text) {
  return WithNarrow(text, [](std::string_view n) { return VariantToUInt32(n); });
}
std::optional<uint16_t> VariantToUInt16(std::u16string_view text) {
  return WithNarrow(text, [](std::string_view n) { return VariantToUInt16(n); });
}
std::optional<uint8_t> VariantToUInt8(std::u16string_view text) {
  return WithNarrow(text, [](std::string_view n) { return VariantToUInt8(n); });
}
std::optional<int64_t> VariantToInt64(std::u16string_view text) {
  return WithNarrow(text, [](std::string_view n) { return VariantToInt64(n); });
}
std::optional<uint64_t> VariantToUInt64(std::u16string_view text) {
  return WithNarrow(text, [](std::string_view n) { return VariantToUInt64(n); });
}
std::optional<float> VariantToFloat(std::u16string_view text) {
  return WithNarrow(text, [](std::string_view n) { return VariantToFloat(n); });
}
std::optional<double> VariantToDouble(std::u16string_view text) {
  return WithNarrow(text, [](std::string_view n) { return VariantToDouble(n); });
}

}  // namespace platform::text
