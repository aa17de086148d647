#pragma once
// printf-style formatting in the dialect of the Windows product's format
// strings, always in the C locale whatever locale the process has set.
//
// The dialect, in a narrow format (char) / a wide format (char16_t):
//   %s %c     narrow / wide string or character (wide is UTF-16 char16_t)
//   %S %C     wide / narrow: the opposite of the format's own width
//   %hs %hc   always narrow;  %ls %lc %ws %wc  always wide
//   %I64d %I64u %I64x %I64X  64-bit;  %I32d ... 32-bit;  %Id %Iu %Ix pointer-sized
//   %ld %lu %lx  32-bit, as Windows long is (use %lld, %I64d or %zu for 64-bit)
//   %p        the pointer as 16 upper-case hex digits
// A string is converted between UTF-8 and UTF-16 as needed; a null string
// prints "(null)". Width and precision of strings count code units of the
// output, and a cut by precision never splits a character. The '0' flag pads
// strings and characters with zeros, as the Windows runtime does. %n writes
// nothing (its pointer is consumed). Everything else is C printf: flags
// "-+ #0", width and precision with '*', %d %i %u %o %x %X %e %E %f %F %g %G
// %a %A %c %%, and the h, hh, ll, L, j, z, t sizes. An unknown conversion is
// copied to the output as written and consumes no argument.
//
// Deliberately no format attribute: the compiler would flag the dialect.

#include <cstdarg>
#include <string>

namespace platform::text {

std::string Format(const char* format, ...);
std::string FormatV(const char* format, va_list args);
void AppendFormat(std::string& out, const char* format, ...);
void AppendFormatV(std::string& out, const char* format, va_list args);

std::u16string FormatW(const char16_t* format, ...);
std::u16string FormatWV(const char16_t* format, va_list args);
void AppendFormatW(std::u16string& out, const char16_t* format, ...);
void AppendFormatWV(std::u16string& out, const char16_t* format, va_list args);

}  // namespace platform::text
