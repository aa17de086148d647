#include "platform/text/Format.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/text/Utf.h"

namespace platform::text {

namespace {

// va_list is an array type on x86-64; wrapping it lets helpers consume
// arguments through a pointer portably.
struct ArgList {
  va_list ap;
};

locale_t CLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Switches this thread to the C locale for the floating conversions of one
// call, only once one is met, and back when the call ends. uselocale is
// per-thread, so other threads keep their locale meanwhile.
class CLocaleScope {
 public:
  CLocaleScope() = default;
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;
  ~CLocaleScope() {
    if (active_) ::uselocale(previous_);
  }
  void Enter() {
    if (active_ || CLocale() == static_cast<locale_t>(nullptr)) return;
    previous_ = ::uselocale(CLocale());
    active_ = true;
  }

 private:
  locale_t previous_{};
  bool active_ = false;
};

enum class Size { kNone, kHH, kH, kL, kLL, kBigL, kW, kI32, kI64, kIPtr, kJ, kZ, kT };

struct Directive {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool alt = false;
  int width = 0;
  int precision = -1;  // -1: none given
  Size size = Size::kNone;
  char conversion = 0;
};

bool Is64(Size s) {
  return s == Size::kLL || s == Size::kI64 || s == Size::kIPtr || s == Size::kJ || s == Size::kZ ||
         s == Size::kT;
}

template <typename OutT>
void AppendAscii(std::basic_string<OutT>& out, std::string_view ascii) {
  if constexpr (std::is_same_v<OutT, char>) {
    out.append(ascii);
  } else {
    out.append(ascii.begin(), ascii.end());
  }
}

template <typename OutT>
void AppendPadding(std::basic_string<OutT>& out, std::size_t count, char fill) {
  out.append(count, static_cast<OutT>(fill));
}

// Pads `text` to the width: spaces on the left or right, or zeros on the left.
template <typename OutT>
void AppendPadded(std::basic_string<OutT>& out, const Directive& dir, std::basic_string_view<OutT> text) {
  const std::size_t width = static_cast<std::size_t>(dir.width);
  const std::size_t pad = width > text.size() ? width - text.size() : 0;
  if (dir.left) {
    out.append(text);
    AppendPadding(out, pad, ' ');
  } else {
    AppendPadding(out, pad, dir.zero ? '0' : ' ');
    out.append(text);
  }
}

template <typename OutT>
void AppendInteger(std::basic_string<OutT>& out, const Directive& dir, uint64_t magnitude, bool negative) {
  const char conv = dir.conversion;
  const bool isSigned = conv == 'd' || conv == 'i';
  const int base = (conv == 'x' || conv == 'X') ? 16 : conv == 'o' ? 8 : 10;

  char digits[24];
  std::size_t count = 0;
  if (!(magnitude == 0 && dir.precision == 0)) {
    count =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr - digits);
    if (conv == 'X') {
      for (std::size_t i = 0; i < count; ++i) {
        if (digits[i] >= 'a') digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
      }
    }
  }

  char prefix[2];
  std::size_t prefixLen = 0;
  if (isSigned) {
    if (negative)
      prefix[prefixLen++] = '-';
    else if (dir.plus)
      prefix[prefixLen++] = '+';
    else if (dir.space)
      prefix[prefixLen++] = ' ';
  }
  if (dir.alt && base == 16 && magnitude != 0) {
    prefix[prefixLen++] = '0';
    prefix[prefixLen++] = conv;
  }

  std::size_t precisionZeros =
      dir.precision > 0 && static_cast<std::size_t>(dir.precision) > count ? dir.precision - count : 0;
  if (dir.alt && base == 8 && precisionZeros == 0 && (count == 0 || digits[0] != '0')) precisionZeros = 1;

  const std::size_t body = prefixLen + precisionZeros + count;
  const std::size_t width = static_cast<std::size_t>(dir.width);
  const std::size_t pad = width > body ? width - body : 0;
  const bool zeroPad = dir.zero && !dir.left && dir.precision < 0;

  if (!dir.left && !zeroPad) AppendPadding(out, pad, ' ');
  AppendAscii(out, {prefix, prefixLen});
  if (zeroPad) AppendPadding(out, pad, '0');
  AppendPadding(out, precisionZeros, '0');
  AppendAscii(out, {digits, count});
  if (dir.left) AppendPadding(out, pad, ' ');
}

template <typename OutT, typename Value>
void AppendFloating(std::basic_string<OutT>& out, const Directive& dir, Value value, CLocaleScope& locale) {
  char format[32];
  std::size_t n = 0;
  format[n++] = '%';
  if (dir.left) format[n++] = '-';
  if (dir.plus) format[n++] = '+';
  if (dir.space) format[n++] = ' ';
  if (dir.alt) format[n++] = '#';
  if (dir.zero) format[n++] = '0';
  if (dir.width > 0)
    n += static_cast<std::size_t>(std::to_chars(format + n, format + 24, dir.width).ptr - (format + n));
  if (dir.precision >= 0) {
    format[n++] = '.';
    n += static_cast<std::size_t>(std::to_chars(format + n, format + 30, dir.precision).ptr - (format + n));
  }
  if constexpr (std::is_same_v<Value, long double>) format[n++] = 'L';
  format[n++] = dir.conversion;
  format[n] = 0;

  locale.Enter();
  char small[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int len = std::snprintf(small, sizeof small, format, value);
  if (len < 0) return;
  if (static_cast<std::size_t>(len) < sizeof small) {
    AppendAscii(out, {small, static_cast<std::size_t>(len)});
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(len) + 1);
  std::snprintf(big.data(), big.size(), format, value);
#pragma GCC diagnostic pop
  AppendAscii(out, {big.data(), static_cast<std::size_t>(len)});
}

// Length of a NUL-terminated text, reading no more than `limit` units.
template <typename T>
std::size_t LengthUpTo(const T* s, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && s[n] != 0) ++n;
  return n;
}

// Drops an incomplete UTF-8 sequence that a precision cut left at the end.
std::size_t TrimSplitUtf8(const char* s, std::size_t len) {
  for (std::size_t back = 1; back <= 3 && back <= len; ++back) {
    const auto b = static_cast<unsigned char>(s[len - back]);
    if ((b & 0xC0) == 0x80) continue;
    const std::size_t need = Utf8SequenceLength(b);
    return need > back ? len - back : len;
  }
  return len;
}

template <typename OutT>
void AppendNarrowString(std::basic_string<OutT>& out, const Directive& dir, const char* s) {
  const std::size_t limit = dir.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(dir.precision);
  if constexpr (std::is_same_v<OutT, char>) {
    std::size_t len = dir.precision < 0 ? std::strlen(s) : LengthUpTo(s, limit);
    if (len == limit) len = TrimSplitUtf8(s, len);
    AppendPadded<char>(out, dir, {s, len});
  } else {
    // Decoding reads a sequence only as far as it is valid, so it stops at
    // the NUL and never passes the text's end.
    std::u16string text;
    for (std::size_t i = 0; s[i] != 0;) {
      const std::size_t need = std::max<std::size_t>(1, Utf8SequenceLength(static_cast<unsigned char>(s[i])));
      const DecodedChar d = DecodeUtf8({s + i, need});
      char16_t units[2];
      const std::size_t n = EncodeUtf16(d.codePoint, units);
      if (text.size() + n > limit) break;
      text.append(units, n);
      i += d.length;
    }
    AppendPadded<char16_t>(out, dir, text);
  }
}

template <typename OutT>
void AppendWideString(std::basic_string<OutT>& out, const Directive& dir, const char16_t* s) {
  const std::size_t limit = dir.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(dir.precision);
  if constexpr (std::is_same_v<OutT, char16_t>) {
    std::size_t len = LengthUpTo(s, limit);
    if (len == limit && len > 0 && s[len - 1] >= 0xD800 && s[len - 1] <= 0xDBFF) --len;
    AppendPadded<char16_t>(out, dir, {s, len});
  } else {
    std::string text;
    for (std::size_t i = 0; s[i] != 0;) {
      const std::size_t avail = (s[i] >= 0xD800 && s[i] <= 0xDBFF && s[i + 1] != 0) ? 2 : 1;
      const DecodedChar d = DecodeUtf16({s + i, avail});
      char bytes[4];
      const std::size_t n = EncodeUtf8(d.codePoint, bytes);
      if (text.size() + n > limit) break;
      text.append(bytes, n);
      i += d.length;
    }
    AppendPadded<char>(out, dir, text);
  }
}

template <typename OutT>
void AppendChar(std::basic_string<OutT>& out, const Directive& dir, int value, bool wide) {
  std::basic_string<OutT> text;
  if (wide) {
    const auto unit = static_cast<char16_t>(value);
    if constexpr (std::is_same_v<OutT, char16_t>) {
      text.push_back(unit);
    } else {
      AppendUtf16AsUtf8(text, {&unit, 1});
    }
  } else {
    const auto byte = static_cast<char>(value);
    if constexpr (std::is_same_v<OutT, char>) {
      text.push_back(byte);
    } else {
      AppendUtf8AsUtf16(text, {&byte, 1});
    }
  }
  AppendPadded<OutT>(out, dir, text);
}

// Whether a %s / %c argument is wide: sizes decide, otherwise the lower-case
// conversion matches the format's own width and the upper-case one does not.
template <typename OutT>
bool IsWideArgument(const Directive& dir) {
  if (dir.size == Size::kH || dir.size == Size::kHH) return false;
  if (dir.size == Size::kL || dir.size == Size::kW) return true;
  const bool upper = dir.conversion == 'S' || dir.conversion == 'C';
  return upper != std::is_same_v<OutT, char16_t>;
}

int NextInt(ArgList* args) { return va_arg(args->ap, int); }

// Parses one directive starting after '%'. Returns the position after it,
// or nullptr when the format ends inside the directive.
template <typename CharT>
const CharT* ParseDirective(const CharT* p, Directive& dir, ArgList* args) {
  for (;; ++p) {
    if (*p == '-')
      dir.left = true;
    else if (*p == '+')
      dir.plus = true;
    else if (*p == ' ')
      dir.space = true;
    else if (*p == '#')
      dir.alt = true;
    else if (*p == '0')
      dir.zero = true;
    else
      break;
  }
  if (*p == '*') {
    const int w = NextInt(args);
    if (w < 0) {
      dir.left = true;
      dir.width = w == INT_MIN ? INT_MAX : -w;
    } else {
      dir.width = w;
    }
    ++p;
  } else {
    for (; *p >= '0' && *p <= '9'; ++p) dir.width = std::min(dir.width, (INT_MAX - 9) / 10) * 10 + (*p - '0');
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      const int prec = NextInt(args);
      dir.precision = prec < 0 ? -1 : prec;
      ++p;
    } else {
      dir.precision = 0;
      for (; *p >= '0' && *p <= '9'; ++p) {
        dir.precision = std::min(dir.precision, (INT_MAX - 9) / 10) * 10 + (*p - '0');
      }
    }
  }
  switch (*p) {
    case 'h':
      if (p[1] == 'h') {
        dir.size = Size::kHH;
        ++p;
      } else {
        dir.size = Size::kH;
      }
      ++p;
      break;
    case 'l':
      if (p[1] == 'l') {
        dir.size = Size::kLL;
        ++p;
      } else {
        dir.size = Size::kL;
      }
      ++p;
      break;
    case 'I':
      if (p[1] == '6' && p[2] == '4') {
        dir.size = Size::kI64;
        p += 3;
      } else if (p[1] == '3' && p[2] == '2') {
        dir.size = Size::kI32;
        p += 3;
      } else {
        dir.size = Size::kIPtr;
        ++p;
      }
      break;
    case 'L':
      dir.size = Size::kBigL;
      ++p;
      break;
    case 'w':
      dir.size = Size::kW;
      ++p;
      break;
    case 'j':
      dir.size = Size::kJ;
      ++p;
      break;
    case 'z':
      dir.size = Size::kZ;
      ++p;
      break;
    case 't':
      dir.size = Size::kT;
      ++p;
      break;
    default:
      break;
  }
  if (*p == 0) return nullptr;
  dir.conversion = static_cast<uint32_t>(*p) < 0x80 ? static_cast<char>(*p) : '?';
  return p + 1;
}

template <typename OutT>
void AppendFormatImpl(std::basic_string<OutT>& out, const OutT* format, ArgList* args) {
  if (format == nullptr) return;
  CLocaleScope locale;
  static constexpr char kNull[] = "(null)";
  static constexpr char16_t kNullWide[] = u"(null)";

  const OutT* p = format;
  while (*p != 0) {
    if (*p != '%') {
      const OutT* start = p;
      while (*p != 0 && *p != '%') ++p;
      out.append(start, p);
      continue;
    }
    const OutT* directiveStart = p;
    Directive dir;
    const OutT* next = ParseDirective(p + 1, dir, args);
    if (next == nullptr) {
      out.append(directiveStart);
      return;
    }
    p = next;

    switch (dir.conversion) {
      case '%':
        out.push_back('%');
        break;
      case 'd':
      case 'i': {
        int64_t v;
        if (Is64(dir.size))
          v = va_arg(args->ap, long long);
        else if (dir.size == Size::kHH)
          v = static_cast<signed char>(NextInt(args));
        else if (dir.size == Size::kH)
          v = static_cast<short>(NextInt(args));
        else
          v = NextInt(args);
        const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        AppendInteger(out, dir, magnitude, v < 0);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v;
        if (Is64(dir.size))
          v = va_arg(args->ap, unsigned long long);
        else if (dir.size == Size::kHH)
          v = static_cast<unsigned char>(va_arg(args->ap, unsigned int));
        else if (dir.size == Size::kH)
          v = static_cast<unsigned short>(va_arg(args->ap, unsigned int));
        else
          v = va_arg(args->ap, unsigned int);
        AppendInteger(out, dir, v, false);
        break;
      }
      case 'p': {
        const auto v = reinterpret_cast<uintptr_t>(va_arg(args->ap, void*));
        dir.conversion = 'X';
        dir.precision = 2 * sizeof(void*);
        dir.alt = false;
        AppendInteger(out, dir, v, false);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (dir.size == Size::kBigL) {
          AppendFloating(out, dir, va_arg(args->ap, long double), locale);
        } else {
          AppendFloating(out, dir, va_arg(args->ap, double), locale);
        }
        break;
      case 'c':
      case 'C':
        AppendChar(out, dir, NextInt(args), IsWideArgument<OutT>(dir));
        break;
      case 's':
      case 'S':
        if (IsWideArgument<OutT>(dir)) {
          const auto* s = va_arg(args->ap, const char16_t*);
          AppendWideString(out, dir, s ? s : kNullWide);
        } else {
          const auto* s = va_arg(args->ap, const char*);
          AppendNarrowString(out, dir, s ? s : kNull);
        }
        break;
      case 'n':
        // Writing through a format is an attack surface; the Windows
        // runtime refuses it too. The pointer is consumed to keep the rest
        // of the arguments in step.
        (void)va_arg(args->ap, void*);
        break;
      default:
        out.append(directiveStart, p);
        break;
    }
  }
}

}  // namespace

void AppendFormatV(std::string& out, const char* format, va_list args) {
  ArgList list;
  va_copy(list.ap, args);
  AppendFormatImpl<char>(out, format, &list);
  va_end(list.ap);
}

void AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(out, format, args);
  va_end(args);
}

std::string FormatV(const char* format, va_list args) {
  std::string out;
  AppendFormatV(out, format, args);
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatV(format, args);
  va_end(args);
  return out;
}

void AppendFormatWV(std::u16string& out, const char16_t* format, va_list args) {
  ArgList list;
  va_copy(list.ap, args);
  AppendFormatImpl<char16_t>(out, format, &list);
  va_end(list.ap);
}

void AppendFormatW(std::u16string& out, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatWV(out, format, args);
  va_end(args);
}

std::u16string FormatWV(const char16_t* format, va_list args) {
  std::u16string out;
  AppendFormatWV(out, format, args);
  return out;
}

std::u16string FormatW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatWV(format, args);
  va_end(args);
  return out;
}

}  // namespace platform::text
