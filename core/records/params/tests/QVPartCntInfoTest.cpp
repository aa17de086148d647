#include "core/records/params/QVPartCntInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

// What one load does to a fractional position.
float Loaded(float v) { return static_cast<float>(static_cast<double>(v) + 1e-7); }

SQVPartCntInfo Info(int32_t available, float l, float t, float r, float b) {
  SQVPartCntInfo info;
  info.bAvailable = available;
  info.vRelPartCntPos[0] = l;
  info.vRelPartCntPos[1] = t;
  info.vRelPartCntPos[2] = r;
  info.vRelPartCntPos[3] = b;
  return info;
}

SQVPartCntInfo WriteAndRead(const SQVPartCntInfo& info) {
  Document doc;
  Node e = doc.AppendElement("PartCntInfo");
  EXPECT_EQ(info.WriteXml(e), 1);
  SQVPartCntInfo back;
  EXPECT_EQ(back.ReadXml(e), 1);
  return back;
}

TEST(QVPartCntInfoTest, NewAndWholeContent) {
  SQVPartCntInfo info;
  const SQVPartCntInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
  for (const float v : info.vRelPartCntPos) EXPECT_EQ(v, 0.0f);
  info.bAvailable = 1;
  info.SetWholeContent();
  EXPECT_EQ(info.bAvailable, 0);
  EXPECT_EQ(info.vRelPartCntPos[2], 1.0f);
  EXPECT_EQ(info.vRelPartCntPos[3], 1.0f);
}

TEST(QVPartCntInfoTest, EachLoadAddsTheDriftToFractions) {
  Document doc;
  Node e = doc.AppendElement("PartCntInfo");
  e.SetAttribute("bAvailable", "1");
  e.SetAttribute("vRelPartCntPos0", "0.25");
  e.SetAttribute("vRelPartCntPos1", "0");
  e.SetAttribute("vRelPartCntPos2", "1");
  e.SetAttribute("vRelPartCntPos3", "-0.5");
  SQVPartCntInfo info;
  ASSERT_EQ(info.ReadXml(e), 1);
  EXPECT_EQ(info.bAvailable, 1);
  EXPECT_EQ(info.vRelPartCntPos[0], Loaded(0.25f));
  EXPECT_NEAR(info.vRelPartCntPos[0], 0.2500001, 2e-8);
  EXPECT_EQ(info.vRelPartCntPos[1], 0.0f);
  EXPECT_EQ(info.vRelPartCntPos[2], 1.0f);
  EXPECT_EQ(info.vRelPartCntPos[3], Loaded(-0.5f));
  EXPECT_NEAR(info.vRelPartCntPos[3], -0.4999999, 2e-8);

  // Saved and loaded again: another 1e-7.
  const SQVPartCntInfo again = WriteAndRead(info);
  EXPECT_EQ(again.vRelPartCntPos[0], Loaded(Loaded(0.25f)));
  EXPECT_NEAR(again.vRelPartCntPos[0], 0.2500002, 3e-8);
  EXPECT_EQ(again.vRelPartCntPos[1], 0.0f);
  EXPECT_EQ(again.vRelPartCntPos[2], 1.0f);
  EXPECT_EQ(again.bAvailable, 1);
}

TEST(QVPartCntInfoTest, MissingOrUnreadableAttributesKeepTheFieldsButStillDrift) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> attributes;
  } cases[] = {
      {"no attributes", {}},
      {"text that is no number",
       {{"bAvailable", "yes"}, {"vRelPartCntPos0", "0,75"}, {"vRelPartCntPos1", ""}}},
      {"out of range", {{"bAvailable", "2147483648"}, {"vRelPartCntPos2", "1e39"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc;
    Node e = doc.AppendElement("PartCntInfo");
    for (const auto& [name, value] : c.attributes) e.SetAttribute(name, value);
    SQVPartCntInfo info = Info(7, 0.5f, 0.0f, 1.0f, 0.75f);
    ASSERT_EQ(info.ReadXml(e), 1);
    EXPECT_EQ(info.bAvailable, 7);
    EXPECT_EQ(info.vRelPartCntPos[0], Loaded(0.5f));
    EXPECT_EQ(info.vRelPartCntPos[1], 0.0f);
    EXPECT_EQ(info.vRelPartCntPos[2], 1.0f);
    EXPECT_EQ(info.vRelPartCntPos[3], Loaded(0.75f));
  }
}

TEST(QVPartCntInfoTest, WrittenAttributes) {
  Document doc;
  Node e = doc.AppendElement("PartCntInfo");
  ASSERT_EQ(Info(1, 0.25f, 0.5f, 0.75f, 1.0f).WriteXml(e), 1);
  const std::vector<platform::xml::AttributeEntry> expected = {{"bAvailable", "1"},
                                                               {"vRelPartCntPos0", "0.25"},
                                                               {"vRelPartCntPos1", "0.5"},
                                                               {"vRelPartCntPos2", "0.75"},
                                                               {"vRelPartCntPos3", "1"}};
  EXPECT_EQ(e.Attributes(), expected);
}

TEST(QVPartCntInfoTest, CommaLocale) {
  NV_REQUIRE_COMMA_LOCALE();
  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  Document doc;
  Node e = doc.AppendElement("PartCntInfo");
  ASSERT_EQ(Info(1, 0.25f, 0.5f, 0.75f, 1.0f).WriteXml(e), 1);
  EXPECT_EQ(*e.Attribute("vRelPartCntPos2"), "0.75");
  SQVPartCntInfo back;
  ASSERT_EQ(back.ReadXml(e), 1);
  EXPECT_EQ(back.vRelPartCntPos[2], Loaded(0.75f));
}

TEST(QVPartCntInfoTest, NoElementOrNonFiniteValue) {
  SQVPartCntInfo info = Info(1, 0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_EQ(info.ReadXml(Node()), 0);
  EXPECT_EQ(info.vRelPartCntPos[0], 0.25f);
  EXPECT_EQ(info.WriteXml(Node()), 0);

  info.vRelPartCntPos[1] = std::numeric_limits<float>::quiet_NaN();
  Document doc;
  Node e = doc.AppendElement("PartCntInfo");
  EXPECT_EQ(info.WriteXml(e), -1);
  EXPECT_FALSE(e.HasAttribute("vRelPartCntPos1"));
  EXPECT_TRUE(e.HasAttribute("vRelPartCntPos3"));
}

}  // namespace
