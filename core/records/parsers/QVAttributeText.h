#pragma once
// Attribute texts of the definition and cache files into the fixed text
// fields of records. Narrow fields keep the attribute's bytes as they are
// (UTF-8, or the Latin-1 bytes of a file written on Windows); wide fields
// decode them as UTF-8, and where a piece is not UTF-8 take its bytes as
// Latin-1, so a cp1252 'é' still reads as 'é'. A text that does not fit its
// field counts as not given: it never overflows the field and is never cut.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/FixedText.h"
#include "platform/xml/Node.h"

// ASCII letters compared without regard to case, other bytes exactly.
bool QVEqualsNoCase(std::string_view a, std::string_view b) noexcept;

// The bytes as UTF-16: UTF-8 sequences decoded, every other byte as Latin-1.
std::u16string QVWideFromBytes(std::string_view bytes);

// The attribute's bytes; nullopt when absent or when they need `capacity`
// bytes or more (no room for the NUL).
std::optional<std::string> QVNarrowAttribute(platform::xml::Node node, std::string_view name, size_t capacity);
// The attribute as UTF-16 (see QVWideFromBytes); nullopt when absent or when
// it needs `capacity` code units or more.
std::optional<std::u16string> QVWideAttribute(platform::xml::Node node, std::string_view name, size_t capacity);

// Stores a text known to fit; a text not given leaves the field as it is.
template <size_t N>
void QVStoreText(char (&field)[N], std::string_view text) {
  platform::text::CopyText(field, text);
}
template <size_t N>
void QVStoreText(char (&field)[N], const std::optional<std::string>& text) {
  if (text) platform::text::CopyText(field, std::string_view(*text));
}
template <size_t N>
void QVStoreText(char16_t (&field)[N], const std::optional<std::u16string>& text) {
  if (text) platform::text::CopyText(field, std::u16string_view(*text));
}
