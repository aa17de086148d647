#include "platform/xml/Escape.h"

#include "platform/text/Utf.h"

namespace platform::xml {

std::string EscapeAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string EscapeAttribute(std::u16string_view text) { return EscapeAttribute(text::Utf16ToUtf8(text)); }

std::string EscapeAttributeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string EscapeAttributeText(std::u16string_view text) { return EscapeAttributeText(text::Utf16ToUtf8(text)); }

}  // namespace platform::xml
