#include "platform/text/Numbers.h"

#include <vector>

namespace platform::text {

namespace {

template <typename T>
void AppendShortestOf(std::string& out, T value) {
  char buf[64];  // the longest shortest form of a double has 24 characters
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// A small buffer covers everyday values; the fallback fits the widest fixed
// form (309 integer digits, sign, point and the requested fraction).
void AppendPrecise(std::string& out, double value, std::chars_format format, int precision) {
  char small[128];
  auto r = std::to_chars(small, small + sizeof small, value, format, precision);
  if (r.ec == std::errc()) {
    out.append(small, r.ptr);
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(precision) + 320);
  r = std::to_chars(big.data(), big.data() + big.size(), value, format, precision);
  out.append(big.data(), r.ptr);
}

int Precision(int precision) { return precision < 0 ? 6 : precision; }

template <typename T>
std::optional<T> ParseFloating(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  T value{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void AppendShortest(std::string& out, double value) { AppendShortestOf(out, value); }

void AppendFixed(std::string& out, double value, int precision) {
  AppendPrecise(out, value, std::chars_format::fixed, Precision(precision));
}

std::string FormatShortest(double value) {
  std::string out;
  AppendShortestOf(out, value);
  return out;
}

std::string FormatShortest(float value) {
  std::string out;
  AppendShortestOf(out, value);
  return out;
}

std::string FormatFixed(double value, int precision) {
  std::string out;
  AppendPrecise(out, value, std::chars_format::fixed, Precision(precision));
  return out;
}

std::string FormatScientific(double value, int precision) {
  std::string out;
  AppendPrecise(out, value, std::chars_format::scientific, Precision(precision));
  return out;
}

std::string FormatGeneral(double value, int precision) {
  std::string out;
  AppendPrecise(out, value, std::chars_format::general, Precision(precision));
  return out;
}

std::optional<double> ParseDouble(std::string_view text) { return ParseFloating<double>(text); }
std::optional<float> ParseFloat(std::string_view text) { return ParseFloating<float>(text); }

}  // namespace platform::text
