#include "platform/text/VariantConvert.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "platform/text/Utf.h"
#include "platform/text/tests/CommaLocale.h"

namespace platform::text {
namespace {

// Every case runs on the narrow and on the wide form of the same text.
template <typename T, typename Narrow, typename Wide>
void ExpectConversion(Narrow narrow, Wide wide, const std::string& text, std::optional<T> expected) {
  const std::optional<T> n = narrow(text);
  const std::optional<T> w = wide(Utf8ToUtf16(text));
  EXPECT_EQ(n, expected) << "\"" << text << "\"";
  EXPECT_EQ(w, expected) << "wide \"" << text << "\"";
  if (expected && *expected == T{0}) {
    // Zero's sign is part of the result for the floating targets.
    EXPECT_EQ(std::signbit(static_cast<double>(*n)), std::signbit(static_cast<double>(*expected))) << text;
  }
}

struct Int32Case {
  const char* text;
  std::optional<int32_t> expected;
};

TEST(VariantConvert, TextToInt32RoundsHalfToEvenAndRejectsJunk) {
  const Int32Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"  42\t", 42},
      {"\t 42 ", 42},
      {"+7", 7},
      {"-7", -7},
      {"0042", 42},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"-3.5", -4},
      {"0.5", 0},
      {"1.5", 2},
      {"2.4999999", 2},
      {"2.5000001", 3},
      {"2.50000000000000000000000001", 3},  // beyond double precision
      {"-0.4", 0},
      {".5", 0},
      {".51", 1},
      {"5.", 5},
      {"1e3", 1000},
      {"1.5E+1", 15},
      {"25e-1", 2},
      {"35e-1", 4},
      {"1e-100", 0},
      {"000000000000000000000000042", 42},
      {"4200000000000000000000e-20", 42},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483646.5", 2147483646},
      {"-2147483648.5", std::numeric_limits<int32_t>::min()},
      {"2147483647.5", std::nullopt},  // rounds to 2^31
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"1e10", std::nullopt},
      {"1e100", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\t", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1 2", std::nullopt},
      {"1,000", std::nullopt},
      {"1,5", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"e5", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"- 1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e2.5", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"5\n", std::nullopt},
  };
  for (const auto& c : cases) {
    ExpectConversion<int32_t>([](std::string_view s) { return VariantToInt32(s); },
                              [](std::u16string_view s) { return VariantToInt32(s); }, c.text, c.expected);
  }
}

TEST(VariantConvert, TextToUnsignedTakesNegativeZeroOnly) {
  const struct {
    const char* text;
    std::optional<uint32_t> u32;
    std::optional<uint16_t> u16;
  } cases[] = {
      {"0", 0u, 0},
      {"-0", 0u, 0},
      {"-0.4", 0u, 0},
      {"-0.5", 0u, 0},  // ties to even: zero
      {"-0.6", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"65535", 65535u, 65535},
      {"65535.4", 65535u, 65535},
      {"65535.5", 65536u, std::nullopt},
      {"65536", 65536u, std::nullopt},
      {"4294967295", 4294967295u, std::nullopt},
      {"4294967295.5", std::nullopt, std::nullopt},
      {"4294967296", std::nullopt, std::nullopt},
      {" 3.5 ", 4u, 4},
      {"x", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ExpectConversion<uint32_t>([](std::string_view s) { return VariantToUInt32(s); },
                               [](std::u16string_view s) { return VariantToUInt32(s); }, c.text, c.u32);
    ExpectConversion<uint16_t>([](std::string_view s) { return VariantToUInt16(s); },
                               [](std::u16string_view s) { return VariantToUInt16(s); }, c.text, c.u16);
  }
}

// The 64-bit and 8-bit targets follow the same rules over their own ranges;
// the 64-bit limits need all twenty digits in exact arithmetic.
TEST(VariantConvert, TextToWideAndNarrowIntegersKeepsTheRulesAtTheirLimits) {
  const struct {
    const char* text;
    std::optional<int64_t> i64;
    std::optional<uint64_t> u64;
    std::optional<uint8_t> u8;
  } cases[] = {
      {"0", 0, 0u, 0},
      {" 255 ", 255, 255u, 255},
      {"255.5", 256, 256u, std::nullopt},  // ties to even: 256
      {"254.5", 254, 254u, 254},
      {"256", 256, 256u, std::nullopt},
      {"-0.5", 0, 0u, 0},
      {"-1", -1, std::nullopt, std::nullopt},
      {"9223372036854775807", INT64_MAX, 9223372036854775807u, std::nullopt},
      {"9223372036854775808", std::nullopt, 9223372036854775808u, std::nullopt},
      {"-9223372036854775808", INT64_MIN, std::nullopt, std::nullopt},
      {"-9223372036854775808.5", INT64_MIN, std::nullopt, std::nullopt},
      {"-9223372036854775809", std::nullopt, std::nullopt, std::nullopt},
      {"18446744073709551615", std::nullopt, UINT64_MAX, std::nullopt},
      {"18446744073709551614.5", std::nullopt, 18446744073709551614u, std::nullopt},
      {"18446744073709551615.5", std::nullopt, std::nullopt, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt, std::nullopt},
      {"1e19", std::nullopt, 10000000000000000000u, std::nullopt},
      {"1.8446744073709551615e19", std::nullopt, UINT64_MAX, std::nullopt},
      {"1e20", std::nullopt, std::nullopt, std::nullopt},
      {"00000000000000004660", 4660, 4660u, std::nullopt},
      {"12abc", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ExpectConversion<int64_t>([](std::string_view s) { return VariantToInt64(s); },
                              [](std::u16string_view s) { return VariantToInt64(s); }, c.text, c.i64);
    ExpectConversion<uint64_t>([](std::string_view s) { return VariantToUInt64(s); },
                               [](std::u16string_view s) { return VariantToUInt64(s); }, c.text, c.u64);
    ExpectConversion<uint8_t>([](std::string_view s) { return VariantToUInt8(s); },
                              [](std::u16string_view s) { return VariantToUInt8(s); }, c.text, c.u8);
  }
}

TEST(VariantConvert, TextToDoubleIsCorrectlyRoundedWithinRange) {
  const struct {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"1.5", 1.5},
      {" +1.25E2\t", 125.0},
      {"-2.5e-3", -0.0025},
      {"0.1", 0.1},
      {".5", 0.5},
      {"5.", 5.0},
      {"-0", -0.0},
      {"1.7976931348623157e308", DBL_MAX},
      {"4.9e-324", 4.9e-324},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"0.0000000000000000000000000000001e-400", 0.0},
      {"1e309", std::nullopt},
      {"-1e309", std::nullopt},
      {"1e99999999999999999999", std::nullopt},
      {"1e-99999999999999999999", 0.0},
      {"", std::nullopt},
      {"1.5x", std::nullopt},
      {"1,5", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x1p3", std::nullopt},
  };
  for (const auto& c : cases) {
    ExpectConversion<double>([](std::string_view s) { return VariantToDouble(s); },
                             [](std::u16string_view s) { return VariantToDouble(s); }, c.text, c.expected);
  }
}

TEST(VariantConvert, TextToFloatFailsBeyondFloatMaxAndUnderflowsToZero) {
  const struct {
    const char* text;
    std::optional<float> expected;
  } cases[] = {
      {"1.5", 1.5f},
      {"0.1", 0.1f},
      {" -2.5e-3 ", -0.0025f},
      {"3.4028234e38", FLT_MAX},
      {"-3.4028234e38", -FLT_MAX},
      {"3.5e38", std::nullopt},
      {"1e39", std::nullopt},
      {"1e300", std::nullopt},  // a fine double, too large for float
      {"1e-40", 1e-40f},        // subnormal
      {"1e-50", 0.0f},
      {"-1e-50", -0.0f},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    ExpectConversion<float>([](std::string_view s) { return VariantToFloat(s); },
                            [](std::u16string_view s) { return VariantToFloat(s); }, c.text, c.expected);
  }
}

TEST(VariantConvert, WideTextWithNonAsciiCharactersIsNotANumber) {
  EXPECT_EQ(VariantToInt32(u"4\uFF12"), std::nullopt);   // full-width digit
  EXPECT_EQ(VariantToDouble(u"1\u00A0"), std::nullopt);  // no-break space is no blank
  EXPECT_EQ(VariantToUInt16(std::u16string_view(u"1\0", 2)), std::nullopt);
  // Longer than the narrowing buffer on the stack.
  const std::u16string longValue = u"  " + std::u16string(100, u'0') + u"42.5e0  ";
  EXPECT_EQ(VariantToInt32(longValue), 42);
  EXPECT_EQ(VariantToDouble(longValue), 42.5);
}

TEST(VariantConvert, CommaProcessLocaleDoesNotChangeTheReading) {
  NV_REQUIRE_COMMA_LOCALE();
  tests::ScopedCommaProcessLocale locale;
  ASSERT_TRUE(locale.active());
  EXPECT_EQ(VariantToDouble("1.5"), 1.5);
  EXPECT_EQ(VariantToFloat("0.25"), 0.25f);
  EXPECT_EQ(VariantToDouble("1,5"), std::nullopt);
  EXPECT_EQ(VariantToInt32("2.5"), 2);
}

}  // namespace
}  // namespace platform::text
