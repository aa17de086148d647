#pragma once
// Text in the fixed-size buffers of records (char[N] holds UTF-8,
// char16_t[N] holds UTF-16). Copies always leave a NUL-terminated buffer, cut
// only between whole characters, zero the unused tail (so records written to
// disk never carry stale bytes) and say whether the text was cut. Readers
// never look past the buffer, even when a received record has no NUL.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

struct CopyResult {
  std::size_t length;  // code units written, without the terminating NUL
  bool truncated;      // the whole source did not fit
};

// Narrow into narrow: bytes are copied unchanged (they may be ISO-8859-1
// content carried as bytes); a cut never splits a valid UTF-8 sequence.
CopyResult CopyText(char* dst, std::size_t capacity, std::string_view src);
// Wide into wide: a cut never splits a surrogate pair.
CopyResult CopyText(char16_t* dst, std::size_t capacity, std::u16string_view src);
// Converting copies; malformed input becomes U+FFFD.
CopyResult CopyText(char* dst, std::size_t capacity, std::u16string_view src);
CopyResult CopyText(char16_t* dst, std::size_t capacity, std::string_view src);

template <std::size_t N>
CopyResult CopyText(char (&dst)[N], std::string_view src) {
  return CopyText(dst, N, src);
}
template <std::size_t N>
CopyResult CopyText(char (&dst)[N], std::u16string_view src) {
  return CopyText(dst, N, src);
}
template <std::size_t N>
CopyResult CopyText(char16_t (&dst)[N], std::u16string_view src) {
  return CopyText(dst, N, src);
}
template <std::size_t N>
CopyResult CopyText(char16_t (&dst)[N], std::string_view src) {
  return CopyText(dst, N, src);
}

// Length up to the first NUL, looking at no more than `capacity` units.
std::size_t BoundedLength(const char* text, std::size_t capacity);
std::size_t BoundedLength(const char16_t* text, std::size_t capacity);

// The text held in a record's buffer: up to the first NUL or the whole array.
template <std::size_t N>
std::string_view TextOf(const char (&buffer)[N]) {
  return {buffer, BoundedLength(buffer, N)};
}
template <std::size_t N>
std::u16string_view TextOf(const char16_t (&buffer)[N]) {
  return {buffer, BoundedLength(buffer, N)};
}

// NUL-terminated wide strings from callers; a null pointer counts as empty.
std::size_t Utf16Length(const char16_t* text);
std::u16string ToU16String(const char16_t* text);
// Ordinal comparison by code unit (<0, 0, >0), as the wide string compare of
// the Windows runtime does it.
int Utf16Compare(const char16_t* a, const char16_t* b);

}  // namespace platform::text
