#include "platform/wintypes/WinTypes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using platform::GUID;

TEST(GuidText, IsBracedUpperCaseHexadecimal) {
  EXPECT_EQ(platform::GuidToText(platform::FORMAT_VideoInfo), "{05589F80-C356-11CE-BF01-00AA0055595A}");
  EXPECT_EQ(platform::GuidToText(platform::MEDIASUBTYPE_ARGB32), "{773C9AC0-3274-11D0-B724-00AA006C1A01}");
  EXPECT_EQ(platform::GuidToText(GUID{}), "{00000000-0000-0000-0000-000000000000}");
  const GUID high = {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  EXPECT_EQ(platform::GuidToText(high), "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}");
}

TEST(GuidText, FourCharacterCodesGiveTheStandardSubtypes) {
  EXPECT_EQ(platform::GuidToText(platform::MEDIASUBTYPE_YUY2), "{32595559-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(platform::GuidToText(platform::MEDIASUBTYPE_dvsd), "{64737664-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(platform::GuidToText(platform::MEDIATYPE_Video), "{73646976-0000-0010-8000-00AA00389B71}");
}

TEST(GuidText, ParsesExactlyTheBracedFormInEitherCase) {
  const GUID sentinel = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"{05589F80-C356-11CE-BF01-00AA0055595A}", true},
      {"{05589f80-c356-11ce-bf01-00aa0055595a}", true},
      {"{05589f80-C356-11cE-Bf01-00aA0055595a}", true},
      {"05589F80-C356-11CE-BF01-00AA0055595A", false},     // no braces
      {"{05589F80-C356-11CE-BF01-00AA0055595A", false},    // no closing brace
      {"{05589F80-C356-11CE-BF01-00AA0055595A}}", false},  // one more
      {" {05589F80-C356-11CE-BF01-00AA0055595A}", false},  // leading blank
      {"{05589F80-C356-11CE-BF01-00AA0055595A} ", false},  // trailing blank
      {"(05589F80-C356-11CE-BF01-00AA0055595A)", false},   // other brackets
      {"{05589F80C-356-11CE-BF01-00AA0055595A}", false},   // hyphen moved
      {"{05589F80-C356-11CE-BF01_00AA0055595A}", false},   // other separator
      {"{05589F8G-C356-11CE-BF01-00AA0055595A}", false},   // not a digit
      {"{+5589F80-C356-11CE-BF01-00AA0055595A}", false},   // sign
      {"{0x589F80-C356-11CE-BF01-00AA0055595A}", false},   // prefix
      {"{05589F80-C356-11CE-BF01-00AA0055595}", false},    // a digit short
      {"{05589F80-C356-11CE-BF0100AA0055595A-}", false},   // groups shifted
      {"", false},
  };
  for (const Case& c : cases) {
    GUID guid = sentinel;
    EXPECT_EQ(platform::ParseGuidText(c.text, &guid), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(guid, platform::FORMAT_VideoInfo) << c.text;
    } else {
      EXPECT_EQ(guid, sentinel) << "a refused text leaves the GUID alone: " << c.text;
    }
  }
  EXPECT_FALSE(platform::ParseGuidText("{05589F80-C356-11CE-BF01-00AA0055595A}", nullptr));
}

TEST(GuidText, EveryGuidRoundTrips) {
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    GUID guid;
    guid.Data1 = static_cast<uint32_t>(rng());
    guid.Data2 = static_cast<uint16_t>(rng());
    guid.Data3 = static_cast<uint16_t>(rng());
    for (uint8_t& b : guid.Data4) b = static_cast<uint8_t>(rng());
    const std::string text = platform::GuidToText(guid);
    ASSERT_EQ(text.size(), platform::kGuidTextLength);
    GUID back{};
    ASSERT_TRUE(platform::ParseGuidText(text, &back)) << text;
    EXPECT_EQ(back, guid) << text;
  }
}

}  // namespace
