#include "core/records/parsers/QVAttributeText.h"

#include "platform/text/Utf.h"

namespace pt = platform::text;

bool QVEqualsNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::u16string QVWideFromBytes(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const pt::DecodedChar decoded = pt::DecodeUtf8(bytes);
    const bool malformed = decoded.codePoint == pt::kReplacementChar && bytes.substr(0, 3) != "\xEF\xBF\xBD";
    if (malformed) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes.front())));
      bytes.remove_prefix(1);
      continue;
    }
    char16_t units[2];
    out.append(units, pt::EncodeUtf16(decoded.codePoint, units));
    bytes.remove_prefix(decoded.length);
  }
  return out;
}

std::optional<std::string> QVNarrowAttribute(platform::xml::Node node, std::string_view name, size_t capacity) {
  std::optional<std::string> value = node.Attribute(name);
  if (value && value->size() >= capacity) return std::nullopt;
  return value;
}

std::optional<std::u16string> QVWideAttribute(platform::xml::Node node, std::string_view name, size_t capacity) {
  const std::optional<std::string> value = node.Attribute(name);
  if (!value) return std::nullopt;
  std::u16string wide = QVWideFromBytes(*value);
  if (wide.size() >= capacity) return std::nullopt;
  return wide;
}
