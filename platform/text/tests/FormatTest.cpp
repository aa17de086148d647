#include "platform/text/Format.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/Utf.h"
#include "platform/text/tests/CommaLocale.h"

namespace platform::text {
namespace {

struct NarrowCase {
  const char* what;
  std::function<std::string()> run;
  std::string expected;
};

// The system's log line and record formats, plus the dialect's own forms.
const std::vector<NarrowCase>& NarrowCases() {
  static const std::vector<NarrowCase> cases = {
      {"log line",
       [] {
         const uint16_t t[] = {24, 3, 7, 9, 5, 2, 45};
         return Format("--- (%.2hu%.2hu%.2hu %.2hu:%.2hu:%.2hu:%.3hu) %s: %s ---\n", t[0], t[1], t[2], t[3],
                       t[4], t[5], t[6], "Calibration", "started");
       },
       "--- (240307 09:05:02:045) Calibration: started ---\n"},
      {"xml attribute with wide string", [] { return Format(" hwID=\"%S\"", u"PCI\\VEN_10DE&DEV_1EB8"); },
       " hwID=\"PCI\\VEN_10DE&DEV_1EB8\""},
      {"wide string converted to UTF-8", [] { return Format("<%S>", u"Gr\u00FC\u00DFe \u20AC \U0001F600"); },
       "<Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x98\x80>"},
      {"lone surrogate in wide string",
       [] {
         const char16_t s[] = {u'a', char16_t(0xD800), u'b', 0};
         return Format("%S", s);
       },
       "a\xEF\xBF\xBD"
       "b"},
      {"%hs %ls %ws", [] { return Format("%hs|%ls|%ws", "n", u"l", u"w"); }, "n|l|w"},
      {"null strings",
       [] {
         return Format("%s|%S|%.3s", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr),
                       static_cast<const char*>(nullptr));
       },
       "(null)|(null)|(nu"},
      {"string width and precision",
       [] { return Format("[%-6s][%6s][%.2s][%*.*s]", "ab", "ab", "abc", 4, 1, "xyz"); },
       "[ab    ][    ab][ab][   x]"},
      {"zero flag pads strings with zeros", [] { return Format("%05s|%-05s|", "ab", "ab"); }, "000ab|ab   |"},
      {"precision never splits UTF-8", [] { return Format("[%.1s][%.3s]", "\xC3\xA9", "a\xE2\x82\xAC"); },
       "[][a]"},
      {"precision on converted wide string counts bytes",
       [] { return Format("[%.3S][%.2S][%.4S]", u"a\u00E9b", u"a\u00E9", u"\U0001F600z"); },
       "[a\xC3\xA9][a][\xF0\x9F\x98\x80]"},
      {"width of converted wide string counts bytes", [] { return Format("[%4S]", u"\u00E9"); },
       "[  \xC3\xA9]"},
      {"characters",
       [] { return Format("%c|%3c|%-3c|%C|%lc|%wc|%hc", 'A', 'b', 'c', u'\u00E9', u'x', u'y', 'z'); },
       "A|  b|c  |\xC3\xA9|x|y|z"},
      {"I64 forms",
       [] {
         return Format("%I64d %I64u %I64x %I64X", std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<uint64_t>::max(), uint64_t{0xDEADBEEFCAFE},
                       uint64_t{0xDEADBEEFCAFE});
       },
       "-9223372036854775808 18446744073709551615 deadbeefcafe DEADBEEFCAFE"},
      {"I64 consumes 64 bits before the next argument",
       [] { return Format("%I64u,%d,%I64d", uint64_t{1} << 40, 7, int64_t{-2}); }, "1099511627776,7,-2"},
      {"I32 forms", [] { return Format("%I32d %I32u %I32x %I32X", -5, 4000000000u, 0xABCDu, 0xABCDu); },
       "-5 4000000000 abcd ABCD"},
      {"pointer-sized forms",
       [] { return Format("%Id %Iu %Ix", static_cast<ptrdiff_t>(-3), SIZE_MAX, size_t{0x1234567890}); },
       "-3 18446744073709551615 1234567890"},
      {"l is 32-bit as Windows long",
       [] { return Format("%lu %ld %lx", uint32_t{4000000000u}, int32_t{-7}, 0xFFu); }, "4000000000 -7 ff"},
      {"ll z j t",
       [] { return Format("%lld %llu %zu %jd %td", -1LL, 2ULL, size_t{3}, intmax_t{-4}, ptrdiff_t{5}); },
       "-1 2 3 -4 5"},
      {"short and char sizes wrap",
       [] { return Format("%hu %hd %hhu %hhd %.2hu", 65537, 65535, 257, 255, 5); }, "1 -1 1 -1 05"},
      {"integer flags",
       [] {
         return Format("[%5d][%-5d][%05d][%+d][% d][%.3d][%.0d][%#x][%#X][%#o][%#o][%u]", 42, 42, -42, 5, 5,
                       7, 0, 255, 255, 8, 0, -1);
       },
       "[   42][42   ][-0042][+5][ 5][007][][0xff][0XFF][010][0][4294967295]"},
      {"zero flag yields to precision and left", [] { return Format("[%08.3d][%-08d]", 5, 5); },
       "[     005][5       ]"},
      {"star width and precision",
       [] { return Format("[%*d][%*d][%.*f][%.*f]", 5, 42, -5, 42, 2, 3.14159, -1, 1.5); },
       "[   42][42   ][3.14][1.500000]"},
      {"INT_MIN", [] { return Format("%d", INT_MIN); }, "-2147483648"},
      {"floating forms",
       [] {
         return Format("%.3f|%e|%E|%g|%g|%G|%10.2f|%-10.2f|%+.1f|%#.0f|%a|%Lf|%lf", 1.23456, 12345.678, 0.5,
                       0.0001, 1e-5, 1e20, 3.14159, 3.14159, 2.0, 3.0, 1.0, 1.5L, 0.25);
       },
       "1.235|1.234568e+04|5.000000E-01|0.0001|1e-05|1E+20|      3.14|3.14      "
       "|+2.0|3.|0x1p+0|1.500000|0.250000"},
      {"non-finite", [] { return Format("%f %f", std::numeric_limits<double>::infinity(), -HUGE_VAL); },
       "inf -inf"},
      {"percent", [] { return Format("100%% of %d", 3); }, "100% of 3"},
      {"pointer as 16 upper-case hex digits",
       [] { return Format("%p|%p", reinterpret_cast<void*>(0xABCDEF12), static_cast<void*>(nullptr)); },
       "00000000ABCDEF12|0000000000000000"},
      {"%n writes nothing and keeps arguments in step",
       [] {
         int n = -1;
         std::string s = Format("ab%ncd%d", &n, 5);
         return s + (n == -1 ? "" : "!");
       },
       "abcd5"},
      {"unknown conversion is copied and consumes nothing", [] { return Format("%y %d %k", 5); }, "%y 5 %k"},
      {"format ending inside a directive", [] { return Format("abc %-5"); }, "abc %-5"},
      {"lone percent at the end", [] { return Format("50%"); }, "50%"},
      {"null format", [] { return Format(nullptr); }, ""},
  };
  return cases;
}

TEST(Format, NarrowFormatsFollowTheWindowsDialect) {
  for (const auto& c : NarrowCases()) {
    EXPECT_EQ(c.run(), c.expected) << c.what;
  }
}

TEST(Format, WideFormatsTakeWideStringsForLowerCaseS) {
  const struct {
    const char* what;
    std::function<std::u16string()> run;
    std::u16string expected;
  } cases[] = {
      {"%s is wide, %S narrow", [] { return FormatW(u"%s=%S", u"key\u00E9", "val\xC3\xA9"); },
       u"key\u00E9=val\u00E9"},
      {"%hs %ls %ws", [] { return FormatW(u"%hs|%ls|%ws", "n", u"l", u"w"); }, u"n|l|w"},
      {"%c is wide, %C narrow", [] { return FormatW(u"%c%C%hc%lc", u'\u03A9', 'x', 'y', u'z'); },
       u"\u03A9xyz"},
      {"numbers",
       [] { return FormatW(u"%d|%5.2f|%I64X|%.2hu|%-4s|", -3, 2.5, uint64_t{0xFEDCBA9876}, 7, u"ab"); },
       u"-3| 2.50|FEDCBA9876|07|ab  |"},
      {"precision never splits a surrogate pair",
       [] { return FormatW(u"[%.1s][%.2s]", u"\U0001F600", u"\U0001F600"); }, u"[][\U0001F600]"},
      {"narrow string precision counts UTF-16 units",
       [] { return FormatW(u"[%.2S][%.1S]", "a\xC3\xA9z", "\xF0\x9F\x98\x80"); }, u"[a\u00E9][]"},
      {"malformed narrow string", [] { return FormatW(u"%S", "\xC3("); }, u"\uFFFD("},
      {"null strings",
       [] {
         return FormatW(u"%s|%S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr));
       },
       u"(null)|(null)"},
      {"xml attribute", [] { return FormatW(u" hwID=\"%s\"", u"USB\\VID_046D"); },
       u" hwID=\"USB\\VID_046D\""},
      {"unknown conversion", [] { return FormatW(u"%y%d", 1); }, u"%y1"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.run() == c.expected) << c.what << ": " << Utf16ToUtf8(c.run());
  }
}

TEST(Format, AppendKeepsExistingText) {
  std::string line = "a";
  AppendFormat(line, "%d%S", 1, u"b");
  EXPECT_EQ(line, "a1b");
  std::u16string wide = u"a";
  AppendFormatW(wide, u"%d%S", 1, "b");
  EXPECT_TRUE(wide == u"a1b");
}

TEST(Format, LongOutputIsNotCut) {
  const std::string big(5000, 'x');
  EXPECT_EQ(Format("<%s>", big.c_str()), "<" + big + ">");
  EXPECT_EQ(Format("%300.250f", 1.0).size(), 300u);
  EXPECT_EQ(Format("%-1000d|", 1).size(), 1001u);
}

TEST(Format, CommaProcessLocaleStillGivesDecimalPoints) {
  NV_REQUIRE_COMMA_LOCALE();
  tests::ScopedCommaProcessLocale locale;
  ASSERT_TRUE(locale.active());
  char check[16];
  std::snprintf(check, sizeof check, "%.1f", 0.5);
  ASSERT_STREQ(check, "0,5");  // the process locale really is active

  EXPECT_EQ(Format("%.3f|%g|%e|%d", 1.5, 0.25, 1234.5, 1000), "1.500|0.25|1.234500e+03|1000");
  EXPECT_TRUE(FormatW(u"%.2f", 2.25) == u"2.25");
  // The formatter hands the thread its own locale back.
  std::snprintf(check, sizeof check, "%.1f", 0.5);
  EXPECT_STREQ(check, "0,5");
}

// Each thread switches only itself to the C locale while formatting; threads
// that run in a comma locale get it back after every call.
TEST(Format, ConcurrentCallsKeepEachThreadsLocale) {
  const locale_t comma = tests::CommaLocale();
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const bool useComma = comma != static_cast<locale_t>(nullptr) && t % 2 == 1;
      const locale_t previous = useComma ? ::uselocale(comma) : static_cast<locale_t>(nullptr);
      for (int i = 0; i < kRounds; ++i) {
        const std::string s = Format("%d:%.2f:%S:%I64u", t, i + 0.25, u"w\u00E9", uint64_t{1} << 33);
        const std::string expected = std::to_string(t) + ":" + std::to_string(i) + ".25:w\xC3\xA9:8589934592";
        if (s != expected) ++failures;
        if (useComma) {
          char check[16];
          std::snprintf(check, sizeof check, "%.1f", 0.5);
          if (std::string(check) != "0,5") ++failures;
        }
      }
      if (useComma) ::uselocale(previous);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace platform::text
