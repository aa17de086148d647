#include "platform/text/FixedText.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Utf.h"

namespace platform::text {

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Largest cut <= `limit` that does not split a valid UTF-8 sequence. Stray
// bytes (e.g. ISO-8859-1 content) are single characters and cut anywhere.
std::size_t Utf8CutPoint(std::string_view src, std::size_t limit) {
  if (limit >= src.size() || !IsContinuation(static_cast<unsigned char>(src[limit]))) return limit;
  for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
    const std::size_t start = limit - back;
    const auto b = static_cast<unsigned char>(src[start]);
    if (IsContinuation(b)) continue;
    const DecodedChar d = DecodeUtf8(src.substr(start));
    // Only a well-formed sequence that straddles the cut moves it back.
    if (d.codePoint != kReplacementChar || d.length == Utf8SequenceLength(b)) {
      if (start + d.length > limit) return start;
    }
    return limit;
  }
  return limit;
}

template <typename T>
CopyResult Finish(T* dst, std::size_t capacity, std::size_t length, bool truncated) {
  std::fill(dst + length, dst + capacity, T{0});
  return {length, truncated};
}

}  // namespace

CopyResult CopyText(char* dst, std::size_t capacity, std::string_view src) {
  if (capacity == 0) return {0, !src.empty()};
  const std::size_t n = Utf8CutPoint(src, std::min(src.size(), capacity - 1));
  // An empty view may carry a null pointer, which memcpy must not see.
  if (n != 0) std::memcpy(dst, src.data(), n);
  return Finish(dst, capacity, n, n < src.size());
}

CopyResult CopyText(char16_t* dst, std::size_t capacity, std::u16string_view src) {
  if (capacity == 0) return {0, !src.empty()};
  std::size_t n = std::min(src.size(), capacity - 1);
  if (n > 0 && n < src.size() && src[n - 1] >= 0xD800 && src[n - 1] <= 0xDBFF && src[n] >= 0xDC00 &&
      src[n] <= 0xDFFF) {
    --n;
  }
  std::copy(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n), dst);
  return Finish(dst, capacity, n, n < src.size());
}

CopyResult CopyText(char* dst, std::size_t capacity, std::u16string_view src) {
  if (capacity == 0) return {0, !src.empty()};
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < src.size()) {
    const DecodedChar d = DecodeUtf16(src.substr(i));
    char bytes[4];
    const std::size_t len = EncodeUtf8(d.codePoint, bytes);
    if (written + len > capacity - 1) break;
    std::memcpy(dst + written, bytes, len);
    written += len;
    i += d.length;
  }
  return Finish(dst, capacity, written, i < src.size());
}

CopyResult CopyText(char16_t* dst, std::size_t capacity, std::string_view src) {
  if (capacity == 0) return {0, !src.empty()};
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < src.size()) {
    const DecodedChar d = DecodeUtf8(src.substr(i));
    char16_t units[2];
    const std::size_t len = EncodeUtf16(d.codePoint, units);
    if (written + len > capacity - 1) break;
    std::copy(units, units + len, dst + written);
    written += len;
    i += d.length;
  }
  return Finish(dst, capacity, written, i < src.size());
}

std::size_t BoundedLength(const char* text, std::size_t capacity) {
  const void* nul = std::memchr(text, 0, capacity);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : capacity;
}

std::size_t BoundedLength(const char16_t* text, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

std::size_t Utf16Length(const char16_t* text) { return text ? std::char_traits<char16_t>::length(text) : 0; }

std::u16string ToU16String(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

int Utf16Compare(const char16_t* a, const char16_t* b) {
  static constexpr char16_t kEmpty[] = u"";
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return (*a > *b) - (*a < *b);
}

}  // namespace platform::text
