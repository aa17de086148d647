#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace platform::xml {
namespace {

Document Loaded(std::string_view text) {
  Document doc;
  const XmlStatus status = doc.LoadXml(text);
  EXPECT_TRUE(status) << status.reason;
  return doc;
}

// One attribute read as every new type: the settings conversions over each
// type's own range, and absence stays absence.
TEST(XmlTypedAttribute, WideNarrowAndTextReadersConvertOrGiveNothing) {
  const struct {
    const char* text;
    std::optional<int64_t> i64;
    std::optional<uint64_t> u64;
    std::optional<uint8_t> u8;
  } cases[] = {
      {"255", 255, 255u, 255},
      {" 2.5 ", 2, 2u, 2},
      {"256", 256, 256u, std::nullopt},
      {"-1", -1, std::nullopt, std::nullopt},
      {"-9223372036854775808", INT64_MIN, std::nullopt, std::nullopt},
      {"18446744073709551615", std::nullopt, UINT64_MAX, std::nullopt},
      {"00000000000000010240", 10240, 10240u, std::nullopt},
      {"12abc", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Document doc;
    Node a = doc.AppendElement("a");
    ASSERT_TRUE(a.SetAttribute("v", c.text));
    EXPECT_EQ(a.AttributeInt64("v"), c.i64) << c.text;
    EXPECT_EQ(a.AttributeUInt64("v"), c.u64) << c.text;
    EXPECT_EQ(a.AttributeUInt8("v"), c.u8) << c.text;
    EXPECT_FALSE(a.AttributeInt64("missing"));
    EXPECT_FALSE(a.AttributeUInt64("missing"));
    EXPECT_FALSE(a.AttributeUInt8("missing"));
  }

  const Document doc = Loaded("<a t=\"h\xC3\xA9&#x1F600;\" e=\"\" bad=\"x\xFFy\"/>");
  EXPECT_EQ(doc.Root().AttributeUtf16("t"), std::u16string(u"h\u00E9\U0001F600"));
  EXPECT_EQ(doc.Root().AttributeUtf16("e"), std::u16string());
  EXPECT_EQ(doc.Root().AttributeUtf16("bad"), std::u16string(u"x\uFFFDy"));
  EXPECT_EQ(doc.Root().AttributeUtf16("missing"), std::nullopt);
  EXPECT_EQ(Node().AttributeUtf16("t"), std::nullopt);
}

// A reader that keeps its field's default for a text that does not convert.
TEST(XmlTypedAttribute, TextThatDoesNotConvertLeavesTheDefault) {
  const Document doc = Loaded("<a i=\"4x\" u=\"-3\" f=\"1,5\" d=\"nan\" b=\"300\"/>");
  const Node a = doc.Root();
  int64_t i = 7;
  uint64_t u = 8;
  float f = 0.25f;
  double d = -1.5;
  uint8_t b = 9;
  i = a.AttributeInt64("i").value_or(i);
  u = a.AttributeUInt64("u").value_or(u);
  f = a.AttributeFloat("f").value_or(f);
  d = a.AttributeDouble("d").value_or(d);
  b = a.AttributeUInt8("b").value_or(b);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(u, 8u);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(d, -1.5);
  EXPECT_EQ(b, 9);
}

TEST(XmlTypedAttribute, IntegerWritersGiveDecimalTextAndReadBack) {
  Document doc;
  Node a = doc.AppendElement("a");
  ASSERT_TRUE(a.SetAttributeInt32("i32", INT32_MIN));
  ASSERT_TRUE(a.SetAttributeUInt32("u32", UINT32_MAX));
  ASSERT_TRUE(a.SetAttributeInt64("i64", INT64_MIN));
  ASSERT_TRUE(a.SetAttributeUInt64("u64", UINT64_MAX));
  ASSERT_TRUE(a.SetAttributeUInt16("u16", 65535));
  ASSERT_TRUE(a.SetAttributeUInt8("u8", 255));
  ASSERT_TRUE(a.SetAttributeInt32("zero", 0));
  EXPECT_EQ(doc.Xml(),
            "<a i32=\"-2147483648\" u32=\"4294967295\" i64=\"-9223372036854775808\" "
            "u64=\"18446744073709551615\" u16=\"65535\" u8=\"255\" zero=\"0\"/>");
  EXPECT_EQ(a.AttributeInt32("i32"), INT32_MIN);
  EXPECT_EQ(a.AttributeUInt32("u32"), UINT32_MAX);
  EXPECT_EQ(a.AttributeInt64("i64"), INT64_MIN);
  EXPECT_EQ(a.AttributeUInt64("u64"), UINT64_MAX);
  EXPECT_EQ(a.AttributeUInt16("u16"), 65535);
  EXPECT_EQ(a.AttributeUInt8("u8"), 255);

  // A typed write replaces in place, like SetAttribute.
  ASSERT_TRUE(a.SetAttributeInt32("i32", 5));
  EXPECT_EQ(a.Attributes().front().value, "5");
  // The building rules still apply.
  EXPECT_FALSE(a.SetAttributeInt32("1bad", 1));
  EXPECT_FALSE(Node().SetAttributeUInt64("x", 1));
  EXPECT_FALSE(doc.AsNode().SetAttributeFloat("x", 1.0f));
}

TEST(XmlTypedAttribute, FloatsAreWrittenAsTheirShortestText) {
  const struct {
    double value;
    bool asFloat;
    const char* text;
  } cases[] = {
      {0.1, true, "0.1"},
      {0.1, false, "0.1"},
      {1.0 / 3.0, true, "0.33333334"},
      {1.0 / 3.0, false, "0.3333333333333333"},
      {16777216.0, true, "16777216"},
      {-0.0, true, "-0"},
      {1e-45, true, "1e-45"},  // smallest subnormal float
      {FLT_MAX, true, "3.4028235e+38"},
      {DBL_MAX, false, "1.7976931348623157e+308"},
      {5e-324, false, "5e-324"},
  };
  for (const auto& c : cases) {
    Document doc;
    Node a = doc.AppendElement("a");
    ASSERT_TRUE(c.asFloat ? a.SetAttributeFloat("v", static_cast<float>(c.value))
                          : a.SetAttributeDouble("v", c.value));
    EXPECT_EQ(a.Attribute("v"), c.text);
  }
}

TEST(XmlTypedAttribute, NonFiniteValuesAreRefusedAndLeaveTheAttribute) {
  Document doc;
  Node a = doc.AppendElement("a");
  ASSERT_TRUE(a.SetAttributeFloat("f", 1.5f));
  ASSERT_TRUE(a.SetAttributeDouble("d", 2.5));
  for (const double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_FALSE(a.SetAttributeFloat("f", static_cast<float>(bad)));
    EXPECT_FALSE(a.SetAttributeDouble("d", bad));
    EXPECT_FALSE(a.SetAttributeDouble("new", bad));
  }
  EXPECT_EQ(doc.Xml(), "<a f=\"1.5\" d=\"2.5\"/>");
}

// Every finite float bit pattern along a stride through the whole range (all
// exponents, both signs, subnormals), plus the edges of each binade, comes
// back bit for bit through the writer and the reader.
TEST(XmlTypedAttribute, EveryFloatRoundTripsThroughItsShortestText) {
  Document doc;
  Node a = doc.AppendElement("a");
  uint64_t checked = 0;
  auto check = [&](uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value)) return;
    ASSERT_TRUE(a.SetAttributeFloat("v", value)) << bits;
    const std::optional<float> back = a.AttributeFloat("v");
    ASSERT_TRUE(back) << bits << " " << *a.Attribute("v");
    ASSERT_EQ(std::bit_cast<uint32_t>(*back), bits) << *a.Attribute("v");
    ++checked;
  };
  for (uint64_t bits = 0; bits <= UINT32_MAX; bits += 4093) check(static_cast<uint32_t>(bits));
  for (uint32_t sign = 0; sign < 2; ++sign) {
    for (uint32_t exponent = 0; exponent < 255; ++exponent) {
      const uint32_t base = sign << 31 | exponent << 23;
      for (uint32_t m : {0u, 1u, 2u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu}) check(base | m);
    }
  }
  EXPECT_GT(checked, 1000000u);
}

TEST(XmlTypedAttribute, RandomDoublesRoundTripThroughTheirShortestText) {
  Document doc;
  Node a = doc.AppendElement("a");
  std::mt19937_64 rng(1234);
  int checked = 0;
  while (checked < 200000) {
    const double value = std::bit_cast<double>(rng());
    if (!std::isfinite(value)) continue;
    ASSERT_TRUE(a.SetAttributeDouble("v", value));
    const std::optional<double> back = a.AttributeDouble("v");
    ASSERT_TRUE(back) << *a.Attribute("v");
    ASSERT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(value)) << *a.Attribute("v");
    ++checked;
  }
  for (const double edge : {DBL_MIN, -DBL_MIN, DBL_TRUE_MIN, DBL_MAX, -DBL_MAX, 0.0, -0.0, 0.1, 1e23}) {
    ASSERT_TRUE(a.SetAttributeDouble("v", edge));
    EXPECT_EQ(std::bit_cast<uint64_t>(a.AttributeDouble("v").value()), std::bit_cast<uint64_t>(edge)) << edge;
  }
}

TEST(XmlTypedAttribute, Utf16TextIsStoredAsUtf8AndReadsBack) {
  Document doc;
  Node a = doc.AppendElement("a");
  const std::u16string text = u"Proj\u00E9ctor \u6295\u5F71 \U0001F600 <&\">";
  ASSERT_TRUE(a.SetAttributeUtf16("name", text));
  EXPECT_EQ(a.Attribute("name"),
            "Proj\xC3\xA9"
            "ctor \xE6\x8A\x95\xE5\xBD\xB1 \xF0\x9F\x98\x80 <&\">");
  EXPECT_EQ(a.AttributeUtf16("name"), text);
  const Document again = Loaded(doc.Xml());
  EXPECT_EQ(again.Root().AttributeUtf16("name"), text);
  // An unpaired surrogate cannot be stored as UTF-8.
  ASSERT_TRUE(a.SetAttributeUtf16("lone", std::u16string(1, char16_t{0xD800})));
  EXPECT_EQ(a.AttributeUtf16("lone"), std::u16string(u"\uFFFD"));
  // NUL is refused like in every other text.
  EXPECT_FALSE(a.SetAttributeUtf16("nul", std::u16string_view(u"a\0b", 3)));
}

TEST(XmlTypedAttribute, CommaProcessLocaleChangesNeitherWritingNorReading) {
  NV_REQUIRE_COMMA_LOCALE();
  text::tests::ScopedCommaProcessLocale locale;
  ASSERT_TRUE(locale.active());
  Document doc;
  Node a = doc.AppendElement("a");
  ASSERT_TRUE(a.SetAttributeFloat("f", 1.5f));
  ASSERT_TRUE(a.SetAttributeDouble("d", -1234567.25));
  ASSERT_TRUE(a.SetAttributeInt64("i", -1234567));
  EXPECT_EQ(doc.Xml(), "<a f=\"1.5\" d=\"-1234567.25\" i=\"-1234567\"/>");
  EXPECT_EQ(a.AttributeFloat("f"), 1.5f);
  EXPECT_EQ(a.AttributeDouble("d"), -1234567.25);
  ASSERT_TRUE(a.SetAttribute("comma", "1,5"));
  EXPECT_EQ(a.AttributeDouble("comma"), std::nullopt);
}

}  // namespace
}  // namespace platform::xml
