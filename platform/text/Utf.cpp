#include "platform/text/Utf.h"

namespace platform::text {

namespace {

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

DecodedChar DecodeUtf8(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};
  const std::size_t need = Utf8SequenceLength(b0);
  if (need == 0) return {kReplacementChar, 1};

  // The second byte's range excludes overlong forms, surrogates and values
  // past U+10FFFF, so those are rejected before any further byte is taken.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 == 0xE0)
    lo = 0xA0;
  else if (b0 == 0xED)
    hi = 0x9F;
  else if (b0 == 0xF0)
    lo = 0x90;
  else if (b0 == 0xF4)
    hi = 0x8F;

  char32_t cp = b0 & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= text.size()) return {kReplacementChar, i};
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < lo || b > hi) return {kReplacementChar, i};
    cp = (cp << 6) | (b & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {cp, need};
}

DecodedChar DecodeUtf16(std::u16string_view text) {
  const char32_t u0 = text[0];
  if (IsHighSurrogate(u0)) {
    if (text.size() >= 2 && IsLowSurrogate(text[1])) {
      return {0x10000 + ((u0 - 0xD800) << 10) + (char32_t{text[1]} - 0xDC00), 2};
    }
    return {kReplacementChar, 1};
  }
  if (IsLowSurrogate(u0)) return {kReplacementChar, 1};
  return {u0, 1};
}

std::size_t EncodeUtf8(char32_t cp, char out[4]) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

std::size_t EncodeUtf16(char32_t cp, char16_t out[2]) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

// Both converters size the output for the worst case first (a UTF-8 byte
// gives at most one UTF-16 unit; a UTF-16 unit at most three UTF-8 bytes),
// write through a pointer and trim: paths and log text convert without
// per-character capacity checks.
void AppendUtf8AsUtf16(std::u16string& out, std::string_view text) {
  const std::size_t base = out.size();
  out.resize(base + text.size());
  char16_t* dst = out.data() + base;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      *dst++ = b;
      ++i;
      continue;
    }
    const DecodedChar d = DecodeUtf8(text.substr(i));
    dst += EncodeUtf16(d.codePoint, dst);
    i += d.length;
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

void AppendUtf16AsUtf8(std::string& out, std::u16string_view text) {
  const std::size_t base = out.size();
  out.resize(base + 3 * text.size());
  char* dst = out.data() + base;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t u = text[i];
    if (u < 0x80) {
      *dst++ = static_cast<char>(u);
      ++i;
      continue;
    }
    const DecodedChar d = DecodeUtf16(text.substr(i));
    dst += EncodeUtf8(d.codePoint, dst);
    i += d.length;
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  AppendUtf8AsUtf16(out, text);
  return out;
}

std::u16string Utf8OrLatin1ToUtf16(std::string_view bytes) {
  std::u16string wide;
  wide.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const DecodedChar c = DecodeUtf8(bytes.substr(i));
    if (c.codePoint == kReplacementChar && bytes.substr(i, 3) != "\xEF\xBF\xBD") {
      wide.resize(bytes.size());
      for (std::size_t k = 0; k < bytes.size(); ++k) wide[k] = static_cast<unsigned char>(bytes[k]);
      return wide;
    }
    char16_t units[2];
    wide.append(units, EncodeUtf16(c.codePoint, units));
    i += c.length;
  }
  return wide;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf16AsUtf8(out, text);
  return out;
}

}  // namespace platform::text
