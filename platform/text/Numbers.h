#pragma once
// Numbers in files, logs and frames: always the C form ('.' as the decimal
// point, no grouping), whatever locale the process has set. Built on
// <charconv>, which never consults the locale.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::text {

template <std::integral T>
std::string FormatInteger(T value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Shortest text that parses back to exactly the same value.
std::string FormatShortest(double value);
std::string FormatShortest(float value);
// Same text as printf "%.*f", "%.*e" and "%.*g" in the C locale; a negative
// precision means printf's default of 6.
std::string FormatFixed(double value, int precision);
std::string FormatScientific(double value, int precision);
std::string FormatGeneral(double value, int precision);

void AppendShortest(std::string& out, double value);
void AppendFixed(std::string& out, double value, int precision);

// Parsing takes the whole text or nothing: no blanks, no grouping, no comma
// as decimal point, no hexadecimal. One leading '+' is accepted, as C's own
// conversions do. Out-of-range values give an empty result. Floating values
// also accept "inf" and "nan", so anything FormatShortest writes reads back.
template <std::integral T>
std::optional<T> ParseInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  T value{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

inline std::optional<int32_t> ParseInt32(std::string_view text) { return ParseInteger<int32_t>(text); }
inline std::optional<uint32_t> ParseUInt32(std::string_view text) { return ParseInteger<uint32_t>(text); }
inline std::optional<int64_t> ParseInt64(std::string_view text) { return ParseInteger<int64_t>(text); }
inline std::optional<uint64_t> ParseUInt64(std::string_view text) { return ParseInteger<uint64_t>(text); }

std::optional<double> ParseDouble(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);

}  // namespace platform::text
