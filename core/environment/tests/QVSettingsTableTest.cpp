#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/environment/QVSettingsFile.h"
#include "core/environment/QVSettingsTable.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "platform/xml/Document.h"

namespace {

using Form = EQVSettingForm;

struct TestRecord {
  int32_t flag;
  int32_t number;
  uint32_t unsignedNumber;
  uint16_t port;
  float real;
  double precise;
  char text[8];
  char16_t wideText[8];
  uint32_t letters;
  int32_t choice;
  int32_t extents[4];
  uint8_t byte;
};

constexpr SQVSettingChoice kVideoFormats[] = {{1, 11}, {2, 2}, {3, 13}};
constexpr SQVSettingLetter kLetters[] = {{'c', 0x01}, {'r', 0x02}, {'l', 0x04}, {'p', 0x08}, {'s', 0x80}};
constexpr SQVSettingChoice kPacked[] = {{0, 1}, {1, 2}};

struct ConvertCase {
  const char* label;
  SQVSettingKey key;
  const char* text;
  bool given;
  double held;
};

TEST(SettingValueTest, ConversionAndRuleTable) {
  const ConvertCase cases[] = {
      {"bool 2 is true", QVSettingKey("b", Form::kBool, QV_SETTING_FIELD(TestRecord, flag)), "2", true, 1},
      {"bool -1 is true", QVSettingKey("b", Form::kBool, QV_SETTING_FIELD(TestRecord, flag)), "-1", true, 1},
      {"bool 0", QVSettingKey("b", Form::kBool, QV_SETTING_FIELD(TestRecord, flag)), "0", true, 0},
      {"bool 0.4 rounds to 0", QVSettingKey("b", Form::kBool, QV_SETTING_FIELD(TestRecord, flag)), "0.4",
       true, 0},
      {"bool letters", QVSettingKey("b", Form::kBool, QV_SETTING_FIELD(TestRecord, flag)), "yes", false, 0},
      {"bool with a choice table",
       QVSettingKey("b", Form::kBool, QV_SETTING_FIELD(TestRecord, flag)).Choices(kPacked), "5", true, 2},
      {"int 30.5 to even", QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)), "30.5", true,
       30},
      {"int 31.5 to even", QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)), "31.5", true,
       32},
      {"int blanks", QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)), " -7 ", true, -7},
      {"int exponent", QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)), "1e3", true,
       1000},
      {"int out of range", QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)), "2147483648",
       false, 0},
      {"int decimal comma", QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)), "1,5", false,
       0},
      {"int letters", QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)), "abc", false, 0},
      {"int trailing letters", QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)), "12x",
       false, 0},
      {"uint max", QVSettingKey("u", Form::kUInt, QV_SETTING_FIELD(TestRecord, unsignedNumber)), "4294967295",
       true, 4294967295.0},
      {"uint negative", QVSettingKey("u", Form::kUInt, QV_SETTING_FIELD(TestRecord, unsignedNumber)), "-1",
       false, 0},
      {"port 65535", QVSettingKey("p", Form::kPort, QV_SETTING_FIELD(TestRecord, port)), "65535", true,
       65535},
      {"port 70000", QVSettingKey("p", Form::kPort, QV_SETTING_FIELD(TestRecord, port)), "70000", false, 0},
      {"port -1", QVSettingKey("p", Form::kPort, QV_SETTING_FIELD(TestRecord, port)), "-1", false, 0},
      {"real point", QVSettingKey("r", Form::kReal, QV_SETTING_FIELD(TestRecord, real)), "1.5", true, 1.5},
      {"real comma", QVSettingKey("r", Form::kReal, QV_SETTING_FIELD(TestRecord, real)), "1,5", false, 0},
      {"double", QVSettingKey("d", Form::kDouble, QV_SETTING_FIELD(TestRecord, precise)), "0.1", true, 0.1},
      {"letters rpx",
       QVSettingKey("l", Form::kLetters, QV_SETTING_FIELD(TestRecord, letters)).Letters(kLetters), "rpx",
       true, 0x0A},
      {"letters either case",
       QVSettingKey("l", Form::kLetters, QV_SETTING_FIELD(TestRecord, letters)).Letters(kLetters), "CrLpS",
       true, 0x8F},
      {"letters none known",
       QVSettingKey("l", Form::kLetters, QV_SETTING_FIELD(TestRecord, letters)).Letters(kLetters), "xyz",
       true, 0},
      {"choice listed",
       QVSettingKey("c", Form::kChoice, QV_SETTING_FIELD(TestRecord, choice))
           .Choices(kVideoFormats)
           .OtherChoice(1),
       "3", true, 13},
      {"choice other",
       QVSettingKey("c", Form::kChoice, QV_SETTING_FIELD(TestRecord, choice))
           .Choices(kVideoFormats)
           .OtherChoice(1),
       "7", true, 1},
      {"clamp and scale 90",
       QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)).Clamp(0, 60).Scale(1000), "90",
       true, 60000},
      {"clamp and scale -5",
       QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)).Clamp(0, 60).Scale(1000), "-5",
       true, 0},
      {"scale first then at least",
       QVSettingKey("r", Form::kReal, QV_SETTING_FIELD(TestRecord, real)).Scale(0.5, 0, true).AtLeast(1.0),
       "1", true, 1.0},
      {"scale first then at least, 5",
       QVSettingKey("r", Form::kReal, QV_SETTING_FIELD(TestRecord, real)).Scale(0.5, 0, true).AtLeast(1.0),
       "5", true, 2.5},
      {"gamma from percent",
       QVSettingKey("g", Form::kInt, QV_SETTING_FIELD(TestRecord, real)).Scale(1.0 / 200, 0.5), "100", true,
       1.0},
      {"below a bound gives a value",
       QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)).Below(0, -1), "-40", true, -1},
      {"mask", QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)).Mask(3), "7", true, 3},
      {"empty text is not given", QVSettingKey("i", Form::kInt, QV_SETTING_FIELD(TestRecord, number)), "",
       false, 0},
      {"empty letters are not given",
       QVSettingKey("l", Form::kLetters, QV_SETTING_FIELD(TestRecord, letters)).Letters(kLetters), "", false,
       0},
  };
  for (const ConvertCase& c : cases) {
    SQVSettingValue value;
    EXPECT_EQ(QVConvertSettingValue(c.key, c.text, &value), c.given) << c.label;
    if (c.given) {
      EXPECT_DOUBLE_EQ(value.number, c.held) << c.label;
    }
  }
}

TEST(SettingValueTest, StoringFollowsTheFieldType) {
  TestRecord record{};
  auto store = [&record](const SQVSettingKey& key, const char* text) {
    SQVSettingValue value;
    ASSERT_TRUE(QVConvertSettingValue(key, text, &value)) << text;
    QVStoreSettingValue(key, &record, value);
  };
  store(QVSettingKey("t", Form::kText, QV_SETTING_FIELD(TestRecord, text)), "abcdefghij");
  EXPECT_STREQ(record.text, "abcdefg");  // cut to the field
  SQVSettingValue refused;
  EXPECT_FALSE(QVConvertSettingValue(
      QVSettingKey("t", Form::kText, QV_SETTING_FIELD(TestRecord, text)).RefuseLongText(), "abcdefghij",
      &refused));
  store(QVSettingKey("w", Form::kText, QV_SETTING_FIELD(TestRecord, wideText)), "é1");
  EXPECT_EQ(std::u16string(record.wideText), u"é1");
  store(QVSettingKey("e", Form::kInt, QV_SETTING_FIELD(TestRecord, extents)).AtLeast(0), "9");
  for (int32_t extent : record.extents) EXPECT_EQ(extent, 9);
  store(QVSettingKey("y", Form::kInt, QV_SETTING_FIELD(TestRecord, byte)).Clamp(0, 255), "300");
  EXPECT_EQ(record.byte, 255);
  store(QVSettingKey("u", Form::kInt, QV_SETTING_FIELD(TestRecord, unsignedNumber)), "-2");
  EXPECT_EQ(record.unsignedNumber, 0xFFFFFFFEu);
  store(QVSettingKey("r", Form::kReal, QV_SETTING_FIELD(TestRecord, real)), "0.1");
  EXPECT_EQ(record.real, 0.1f);
}

// A 32-bit value held in a 64-bit field keeps its sign and its rule.
TEST(SettingValueTest, SixtyFourBitField) {
  struct WideRecord {
    int32_t before;
    int64_t wide;
    int32_t after;
  };
  const SQVSettingKey key =
      QVSettingKey("w", Form::kInt, QV_SETTING_FIELD(WideRecord, wide), 256000).Below(1, 10240);
  struct Case {
    const char* text;
    int64_t held;
  } const cases[] = {{"2147483647", 2147483647}, {"1", 1}, {"0", 10240}, {"-2147483648", 10240}};
  for (const Case& c : cases) {
    WideRecord record{-1, -1, -1};
    SQVSettingValue value;
    ASSERT_TRUE(QVConvertSettingValue(key, c.text, &value)) << c.text;
    QVStoreSettingValue(key, &record, value);
    EXPECT_EQ(record.wide, c.held) << c.text;
    EXPECT_EQ(record.before, -1);
    EXPECT_EQ(record.after, -1);
  }
  WideRecord record{-1, -1, -1};
  QVStoreSettingDefault(QVSettingKey("w", Form::kInt, QV_SETTING_FIELD(WideRecord, wide), -5), &record);
  EXPECT_EQ(record.wide, -5);
}

class SettingKeyTest : public qvenvtest::EnvironmentTest {};

TEST_F(SettingKeyTest, MissingRulesTable) {
  platform::xml::Document document;
  ASSERT_TRUE(document.LoadXml("<s present=\"5\" empty=\"\" letters=\"ab\"/>").Ok());
  const platform::xml::Node section = document.Root();
  struct Case {
    const char* label;
    EQVSettingMissing missing;
    const char* attribute;
    bool sectionPresent;
    int32_t expected;
  } const cases[] = {
      {"given", EQVSettingMissing::kKeep, "present", true, 5},
      {"default: key missing", EQVSettingMissing::kDefault, "absent", true, 42},
      {"default: section missing", EQVSettingMissing::kDefault, "present", false, 42},
      {"default: empty value", EQVSettingMissing::kDefault, "empty", true, 42},
      {"default: not a number", EQVSettingMissing::kDefault, "letters", true, 42},
      {"keep without section: key missing", EQVSettingMissing::kKeepWithoutSection, "absent", true, 42},
      {"keep without section: section missing", EQVSettingMissing::kKeepWithoutSection, "present", false, -9},
      {"keep: key missing", EQVSettingMissing::kKeep, "absent", true, -9},
      {"keep: section missing", EQVSettingMissing::kKeep, "present", false, -9},
  };
  SQVSettingsRecords records;
  SQVSettingsRecords::Init(records);
  SQVSettingsContext context{env_, records, -1, {}};
  for (const Case& c : cases) {
    TestRecord record{};
    record.number = -9;
    SQVSettingKey key = QVSettingKey(c.attribute, Form::kInt, QV_SETTING_FIELD(TestRecord, number), 42);
    key.missing = c.missing;
    QVReadSettingKey(context, key, &record, c.sectionPresent ? section : platform::xml::Node());
    EXPECT_EQ(record.number, c.expected) << c.label;
  }
}

TEST(SettingSectionsTest, TablesAreWellFormed) {
  for (const SQVSettingsSection& section : QVSettingsSections()) {
    ASSERT_NE(section.path, nullptr);
    ASSERT_NE(section.record, nullptr) << section.path;
    EXPECT_FALSE(section.keys.empty()) << section.path;
    for (const SQVSettingKey& key : section.keys) {
      ASSERT_NE(key.name, nullptr) << section.path;
      EXPECT_NE(*key.name, '\0') << section.path;
    }
  }
  EXPECT_EQ(QVClientClearFlagsFromLetters("rpx"), 0x0Au);
  EXPECT_EQ(QVClientClearFlagsFromLetters(""), 0u);
}

}  // namespace
