#pragma once
// UTF-8 <-> UTF-16 conversion. Narrow text is UTF-8 (our stand-in for the
// process code page), wide text is UTF-16 in char16_t. Malformed input never
// fails a conversion: each malformed piece becomes U+FFFD, so text read from
// files or other cores can always be shown and logged.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One code point decoded from the front of a text, and how many code units it
// took. Malformed input decodes to U+FFFD; `length` is then the maximal
// prefix that could have started a valid sequence (at least 1), so decoding
// always makes progress and never reads past the view.
struct DecodedChar {
  char32_t codePoint;
  std::size_t length;
};

// `text` must not be empty.
DecodedChar DecodeUtf8(std::string_view text);
DecodedChar DecodeUtf16(std::u16string_view text);

// Encodes a code point (surrogates and values past U+10FFFF become U+FFFD).
// Returns the number of code units written: 1..4 for UTF-8, 1..2 for UTF-16.
std::size_t EncodeUtf8(char32_t codePoint, char out[4]);
std::size_t EncodeUtf16(char32_t codePoint, char16_t out[2]);

// Number of UTF-8 bytes of the character that starts with `lead`, or 0 when
// `lead` cannot start a sequence (continuation byte or invalid lead).
std::size_t Utf8SequenceLength(unsigned char lead);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

void AppendUtf8AsUtf16(std::u16string& out, std::string_view text);

// Narrow bytes from a file that may predate UTF-8: UTF-8 when the whole text
// is valid UTF-8, else every byte as a Latin-1 character (so a cp1252 name
// written on Windows keeps its letters instead of becoming U+FFFD).
std::u16string Utf8OrLatin1ToUtf16(std::string_view bytes);
void AppendUtf16AsUtf8(std::string& out, std::u16string_view text);

}  // namespace platform::text
