#include "platform/text/FixedText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace platform::text {
namespace {

template <typename T, std::size_t N>
void Fill(T (&buffer)[N]) {
  for (auto& c : buffer) c = T{'X'};
}

template <typename T, std::size_t N>
bool TailIsZero(const T (&buffer)[N], std::size_t from) {
  for (std::size_t i = from; i < N; ++i) {
    if (buffer[i] != T{0}) return false;
  }
  return true;
}

TEST(FixedText, NarrowCopyCutsBetweenWholeUtf8Characters) {
  const struct {
    std::string src;
    std::string expected;
    bool truncated;
  } cases[] = {
      {"hello", "hello", false},
      {"hello, world", "hello, ", true},
      {"abcde\xE2\x82\xAC", "abcde", true},  // the euro sign would not fit whole
      {"abcd\xE2\x82\xAC", "abcd\xE2\x82\xAC", false},
      {"abcdef\xC3\xA9", "abcdef", true},            // two-byte character at the cut
      {"abcdefg\xB0", "abcdefg", true},              // plain cut, nothing to step back over
      {"abcde\xB0\xB0\xB0", "abcde\xB0\xB0", true},  // Latin-1 bytes are single characters
      {"", "", false},
  };
  for (const auto& c : cases) {
    char buffer[8];
    Fill(buffer);
    const CopyResult r = CopyText(buffer, c.src);
    EXPECT_EQ(std::string(buffer), c.expected) << c.src;
    EXPECT_EQ(r.length, c.expected.size()) << c.src;
    EXPECT_EQ(r.truncated, c.truncated) << c.src;
    EXPECT_TRUE(TailIsZero(buffer, r.length)) << c.src;
  }
}

TEST(FixedText, WideCopyNeverSplitsASurrogatePair) {
  char16_t buffer[4];
  Fill(buffer);
  CopyResult r = CopyText(buffer, u"ab\U0001F600");
  EXPECT_TRUE(std::u16string(buffer) == u"ab");
  EXPECT_TRUE(r.truncated);
  EXPECT_TRUE(TailIsZero(buffer, 2));

  r = CopyText(buffer, u"a\U0001F600");
  EXPECT_TRUE(std::u16string(buffer) == u"a\U0001F600");
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.length, 3u);
}

TEST(FixedText, WideIntoNarrowConvertsAndStopsBeforeAPartialCharacter) {
  const struct {
    std::u16string src;
    std::string expected;
    bool truncated;
  } cases[] = {
      {u"name", "name", false},
      {u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC", false},  // 6 bytes fit in 7
      {u"ab\u00E9\u20AC", "ab\xC3\xA9", true},
      {u"abcde\U0001F600", "abcde", true},
      {std::u16string{u'a', char16_t(0xD800)}, "a\xEF\xBF\xBD", false},
  };
  for (const auto& c : cases) {
    char buffer[7];
    Fill(buffer);
    const CopyResult r = CopyText(buffer, c.src);
    EXPECT_EQ(std::string(buffer), c.expected);
    EXPECT_EQ(r.truncated, c.truncated);
    EXPECT_TRUE(TailIsZero(buffer, r.length));
  }
}

TEST(FixedText, NarrowIntoWideConvertsAndStopsBeforeAPartialPair) {
  const struct {
    std::string src;
    std::u16string expected;
    bool truncated;
  } cases[] = {
      {"abc", u"abc", false},
      {"a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC", false},
      {"ab\xF0\x9F\x98\x80", u"ab", true},
      {"a\xF0\x9F\x98\x80", u"a\U0001F600", false},
      {"\xFF"
       "abcd",
       u"\uFFFD"
       "ab",
       true},
  };
  for (const auto& c : cases) {
    char16_t buffer[4];
    Fill(buffer);
    const CopyResult r = CopyText(buffer, c.src);
    EXPECT_TRUE(std::u16string(buffer) == c.expected) << c.src;
    EXPECT_EQ(r.truncated, c.truncated) << c.src;
    EXPECT_TRUE(TailIsZero(buffer, r.length)) << c.src;
  }
}

TEST(FixedText, ZeroCapacityWritesNothingAndReportsTheCut) {
  char narrow = 'X';
  char16_t wide = u'X';
  EXPECT_TRUE(CopyText(&narrow, 0, std::string_view("a")).truncated);
  EXPECT_TRUE(CopyText(&wide, 0, std::u16string_view(u"a")).truncated);
  EXPECT_TRUE(CopyText(&narrow, 0, std::u16string_view(u"a")).truncated);
  EXPECT_TRUE(CopyText(&wide, 0, std::string_view("a")).truncated);
  EXPECT_FALSE(CopyText(&narrow, 0, std::string_view()).truncated);
  EXPECT_EQ(narrow, 'X');
  EXPECT_EQ(wide, u'X');
}

// A default view has a null data pointer; the copy must still empty the
// field (UBSan reports a null memcpy source).
TEST(FixedText, ADefaultEmptyViewEmptiesTheField) {
  char narrow[4] = {'a', 'b', 'c', 0};
  const CopyResult r = CopyText(narrow, sizeof(narrow), std::string_view());
  EXPECT_EQ(r.length, 0u);
  EXPECT_FALSE(r.truncated);
  EXPECT_TRUE(TailIsZero(narrow, 0));
}

TEST(FixedText, ReadingABufferWithoutNulStopsAtItsEnd) {
  struct Record {
    char name[4];
    char16_t label[3];
    char16_t after[2];
  } record;
  std::memcpy(record.name, "abcd", 4);
  record.label[0] = u'x';
  record.label[1] = u'y';
  record.label[2] = u'z';
  record.after[0] = u'!';
  record.after[1] = 0;
  EXPECT_EQ(TextOf(record.name), "abcd");
  EXPECT_TRUE(TextOf(record.label) == u"xyz");

  record.name[1] = 0;
  record.label[2] = 0;
  EXPECT_EQ(TextOf(record.name), "a");
  EXPECT_TRUE(TextOf(record.label) == u"xy");
}

TEST(FixedText, NulTerminatedWideHelpersTreatNullAsEmpty) {
  EXPECT_EQ(Utf16Length(nullptr), 0u);
  EXPECT_EQ(Utf16Length(u"abc"), 3u);
  EXPECT_TRUE(ToU16String(nullptr).empty());
  EXPECT_TRUE(ToU16String(u"abc") == u"abc");
  EXPECT_EQ(Utf16Compare(nullptr, u""), 0);
}

TEST(FixedText, WideCompareIsOrdinalByCodeUnit) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    int sign;
  } cases[] = {
      {u"abc", u"abc", 0},
      {u"abc", u"abd", -1},
      {u"ab", u"abc", -1},
      {u"b", u"abc", 1},
      {u"B", u"a", -1},               // no case folding
      {u"\uFFFF", u"\U00010000", 1},  // code units, not code points
      {nullptr, u"a", -1},
  };
  for (const auto& c : cases) {
    const int r = Utf16Compare(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    const int back = Utf16Compare(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

}  // namespace
}  // namespace platform::text
