#include "platform/text/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "platform/text/tests/CommaLocale.h"

namespace platform::text {
namespace {

std::string Printf(const char* format, int precision, double value) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, precision, value);
  return buf;
}

TEST(Numbers, IntegersUseNoGroupingAndFullRange) {
  EXPECT_EQ(FormatInteger(0), "0");
  EXPECT_EQ(FormatInteger(-1), "-1");
  EXPECT_EQ(FormatInteger(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(FormatInteger(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(FormatInteger(uint16_t{65535}), "65535");
}

// The test process runs in the C locale, so the C library's printf is an
// independent oracle for the precision forms.
TEST(Numbers, PrecisionFormsMatchCPrintf) {
  const double values[] = {0.0,  -0.0,  1.0,    2.5,       0.125,   -1.005, 1234567.891, 1e-7,
                           1e21, 1e300, 5e-324, 0.1 + 0.2, -3.75e8, 99.995, 1.0 / 3.0,   6.02214076e23};
  const int precisions[] = {0, 1, 2, 3, 6, 17};
  for (const double v : values) {
    for (const int p : precisions) {
      EXPECT_EQ(FormatFixed(v, p), Printf("%.*f", p, v)) << v << " / " << p;
      EXPECT_EQ(FormatScientific(v, p), Printf("%.*e", p, v)) << v << " / " << p;
      EXPECT_EQ(FormatGeneral(v, p), Printf("%.*g", p, v)) << v << " / " << p;
    }
  }
  EXPECT_EQ(FormatFixed(1.5, -1), "1.500000");
}

TEST(Numbers, HugeFixedValueIsWrittenInFull) {
  const std::string text = FormatFixed(1.7976931348623157e308, 3);
  EXPECT_EQ(text, Printf("%.*f", 3, 1.7976931348623157e308));
  EXPECT_EQ(text.size(), 309u + 4u);
}

TEST(Numbers, ShortestFormReadsBackExactly) {
  EXPECT_EQ(FormatShortest(0.1), "0.1");
  EXPECT_EQ(FormatShortest(1.0), "1");
  EXPECT_EQ(FormatShortest(0.1f), "0.1");
  EXPECT_EQ(FormatShortest(-2.5e-10), "-2.5e-10");

  std::mt19937_64 rng(20240307);
  for (int i = 0; i < 20000; ++i) {
    double d;
    const uint64_t bits = rng();
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    const auto back = ParseDouble(FormatShortest(d));
    ASSERT_TRUE(back.has_value()) << FormatShortest(d);
    EXPECT_EQ(std::memcmp(&*back, &d, sizeof d), 0) << FormatShortest(d);

    float f;
    const auto fbits = static_cast<uint32_t>(bits);
    std::memcpy(&f, &fbits, sizeof f);
    if (!std::isfinite(f)) continue;
    const auto fback = ParseFloat(FormatShortest(f));
    ASSERT_TRUE(fback.has_value()) << FormatShortest(f);
    EXPECT_EQ(std::memcmp(&*fback, &f, sizeof f), 0) << FormatShortest(f);
  }
}

TEST(Numbers, ParsingTakesOnlyTheWholeCForm) {
  const struct {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"1.5", 1.5},   {"+1.5", 1.5}, {"-1.5", -1.5}, {".5", 0.5},   {"5.", 5.0},  {"1e3", 1000.0},
      {"1E-2", 0.01}, {"1,5", {}},   {" 1.5", {}},   {"1.5 ", {}},  {"", {}},     {"+", {}},
      {"+-1", {}},    {"++1", {}},   {"0x10", {}},   {"1e400", {}}, {"1.5f", {}}, {"1 000", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDouble(c.text), c.expected) << c.text;
  }
  EXPECT_TRUE(std::isinf(*ParseDouble("-inf")));
  EXPECT_TRUE(std::isnan(*ParseDouble("nan")));
}

TEST(Numbers, IntegerParsingChecksRangeAndSign) {
  EXPECT_EQ(ParseInt32("-2147483648"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ParseInt32("+2147483647"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(ParseUInt32("4294967295"), 4294967295u);
  EXPECT_EQ(ParseUInt32("-1"), std::nullopt);
  EXPECT_EQ(ParseUInt32("-0"), std::nullopt);
  EXPECT_EQ(ParseInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ParseUInt64("18446744073709551616"), std::nullopt);
  for (const char* bad : {"", "+", "1.0", "1e3", " 1", "1 ", "0x1", "+-1", "1,000"}) {
    EXPECT_EQ(ParseInt32(bad), std::nullopt) << bad;
  }
}

TEST(Numbers, CommaLocaleDoesNotLeakIntoTextOrParsing) {
  NV_REQUIRE_COMMA_LOCALE();
  tests::ScopedCommaProcessLocale locale;
  ASSERT_TRUE(locale.active());
  ASSERT_EQ(Printf("%.*f", 1, 0.5), "0,5");  // the process locale really is active

  EXPECT_EQ(FormatFixed(1234.5, 2), "1234.50");
  EXPECT_EQ(FormatScientific(1234.5, 1), "1.2e+03");
  EXPECT_EQ(FormatGeneral(0.25, 6), "0.25");
  EXPECT_EQ(FormatShortest(0.1), "0.1");
  EXPECT_EQ(ParseDouble("1.5"), 1.5);
  EXPECT_EQ(ParseDouble("1,5"), std::nullopt);
}

}  // namespace
}  // namespace platform::text
