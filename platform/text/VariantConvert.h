#pragma once
// Text-to-number conversions of settings values, as the Windows product's
// settings reader gets them from OLE Automation variant changes (text to
// VT_I4, VT_UI4, VT_UI2, VT_UI1, VT_I8, VT_UI8, VT_R4, VT_R8 with the
// English (US) locale).
//
// Accepted: leading and trailing blanks (spaces, tabs), an optional sign,
// digits with an optional '.' fraction (".5" and "5." count), an optional
// exponent (e or E, optional sign, digits). Integer targets round half to
// even ("2.5" -> 2, "3.5" -> 4). Anything else - empty or blank text,
// letters, trailing garbage, thousands separators, a value outside the
// target's range - is "not given": the result is empty. Unsigned targets take
// a negative value that rounds to 0 ("-0.4") as 0. Floating targets read the
// decimal value correctly rounded; a value too small for the type becomes 0,
// a finite value too large for it is out of range.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::text {

std::optional<int32_t> VariantToInt32(std::string_view text);
std::optional<uint32_t> VariantToUInt32(std::string_view text);
std::optional<uint16_t> VariantToUInt16(std::string_view text);
std::optional<uint8_t> VariantToUInt8(std::string_view text);
std::optional<int64_t> VariantToInt64(std::string_view text);
std::optional<uint64_t> VariantToUInt64(std::string_view text);
std::optional<float> VariantToFloat(std::string_view text);
std::optional<double> VariantToDouble(std::string_view text);

std::optional<int32_t> VariantToInt32(std::u16string_view text);
std::optional<uint32_t> VariantToUInt32(std::u16string_view text);
std::optional<uint16_t> VariantToUInt16(std::u16string_view text);
std::optional<uint8_t> VariantToUInt8(std::u16string_view text);
std::optional<int64_t> VariantToInt64(std::u16string_view text);
std::optional<uint64_t> VariantToUInt64(std::u16string_view text);
std::optional<float> VariantToFloat(std::u16string_view text);
std::optional<double> VariantToDouble(std::u16string_view text);

}  // namespace platform::text
