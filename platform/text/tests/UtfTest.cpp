#include "platform/text/Utf.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::text {
namespace {

// glibc's iconv is the independent oracle for well-formed text.
std::u16string IconvUtf8ToUtf16(const std::string& in) {
  iconv_t cd = ::iconv_open("UTF-16LE", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::vector<char> out(in.size() * 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  EXPECT_NE(::iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1));
  ::iconv_close(cd);
  const size_t bytes = out.size() - dstLeft;
  std::u16string result(bytes / 2, u'\0');
  for (size_t i = 0; i < result.size(); ++i) {
    result[i] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                      (static_cast<unsigned char>(out[2 * i + 1]) << 8));
  }
  return result;
}

TEST(Utf, EveryScalarValueMatchesIconvBothWays) {
  std::string utf8;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    char bytes[4];
    utf8.append(bytes, EncodeUtf8(cp, bytes));
  }
  const std::u16string expected = IconvUtf8ToUtf16(utf8);
  const std::u16string wide = Utf8ToUtf16(utf8);
  ASSERT_EQ(wide.size(), expected.size());
  EXPECT_TRUE(wide == expected);
  EXPECT_TRUE(Utf16ToUtf8(wide) == utf8);
}

TEST(Utf, ConvertsLiteralsLikeTheCompiler) {
  const struct {
    const char* narrow;
    const char16_t* wide;
  } cases[] = {
      {"", u""},
      {"plain ASCII", u"plain ASCII"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       u"Gr\u00FC\u00DFe"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Utf8ToUtf16(c.narrow) == c.wide) << c.narrow;
    EXPECT_EQ(Utf16ToUtf8(c.wide), c.narrow);
  }
}

TEST(Utf, MalformedUtf8BecomesOneReplacementPerMaximalPiece) {
  const struct {
    std::string in;
    std::u16string expected;
  } cases[] = {
      {"\x80", u"\uFFFD"},    // stray continuation
      {"\xC3", u"\uFFFD"},    // cut at the end
      {"\xC3(", u"\uFFFD("},  // cut by a new character
      {"\xE2\x82"
       "A",
       u"\uFFFD"
       "A"},                                              // two of three bytes
      {"\xF0\x9F\x98", u"\uFFFD"},                        // three of four bytes
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong NUL
      {"\xC1\xBF", u"\uFFFD\uFFFD"},                      // overlong ASCII
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong 3-byte
      {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong 4-byte
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF5\x80", u"\uFFFD\uFFFD"},                      // invalid lead
      {"\xFF"
       "a\xFE",
       u"\uFFFD"
       "a\uFFFD"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // NUL is a character
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Utf8ToUtf16(c.in) == c.expected) << "input bytes: " << c.in.size();
  }
}

TEST(Utf, LoneSurrogatesBecomeReplacementChars) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::u16string in;
    std::string expected;
  } cases[] = {
      {std::u16string(1, char16_t(0xD83D)), fffd},
      {std::u16string{char16_t(0xD83D), u'a'}, fffd + "a"},
      {std::u16string{char16_t(0xDE00), u'a'}, fffd + "a"},
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, fffd + fffd},  // reversed pair
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, fffd + "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.in), c.expected);
  }
}

TEST(Utf, SequenceCutAtBufferEndIsNotReadPast) {
  // Exactly sized heap blocks: AddressSanitizer reports any read past them.
  auto narrow = std::make_unique<char[]>(2);
  narrow[0] = 'x';
  narrow[1] = '\xF0';
  EXPECT_TRUE(Utf8ToUtf16({narrow.get(), 2}) == u"x\uFFFD");

  auto wide = std::make_unique<char16_t[]>(2);
  wide[0] = u'x';
  wide[1] = char16_t(0xD83D);
  EXPECT_EQ(Utf16ToUtf8({wide.get(), 2}), "x\xEF\xBF\xBD");
}

TEST(Utf, EncodersReplaceValuesThatAreNotScalarValues) {
  char bytes[4];
  char16_t units[2];
  for (const char32_t bad : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
    ASSERT_EQ(EncodeUtf8(bad, bytes), 3u);
    EXPECT_EQ(std::string(bytes, 3), "\xEF\xBF\xBD");
    ASSERT_EQ(EncodeUtf16(bad, units), 1u);
    EXPECT_EQ(units[0], u'\uFFFD');
  }
}

}  // namespace
}  // namespace platform::text

TEST(Utf, TextThatIsNotUtf8IsTakenAsLatin1Whole) {
  EXPECT_EQ(platform::text::Utf8OrLatin1ToUtf16("Caf\xC3\xA9 \xE6\xB0\xB4"), u"Caf\u00e9 \u6c34");
  // One stray byte makes the whole text Latin-1, the valid pairs included.
  EXPECT_EQ(platform::text::Utf8OrLatin1ToUtf16("\xC3\xA9 Caf\xE9"), u"\u00c3\u00a9 Caf\u00e9");
  // An encoded replacement character is UTF-8 like any other.
  EXPECT_EQ(platform::text::Utf8OrLatin1ToUtf16("a\xEF\xBF\xBD"), u"a\ufffd");
  EXPECT_EQ(platform::text::Utf8OrLatin1ToUtf16(""), u"");
}
