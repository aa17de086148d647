#include "core/runtime/formats/QVXmlValues.h"

#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

Document Loaded(std::string_view text) {
  Document doc;
  const auto status = doc.LoadXml(text);
  EXPECT_TRUE(status) << status.reason;
  return doc;
}

bool SameRect(const platform::RECT& a, const platform::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---------------------------------------------------------------------------
// Integer rectangle and size

TEST(QVXmlValues, RoiIsWrittenAsTheLastChildAndReadsBack) {
  Document doc;
  Node screen = doc.AppendElement("Screen");
  ASSERT_TRUE(screen.AppendElement("first"));
  const platform::RECT roi{-1920, 0, 3840, 2160};
  const Node element = QVWriteXmlROI(screen, roi);
  ASSERT_TRUE(element);
  EXPECT_EQ(screen.LastChild(), element);
  EXPECT_EQ(doc.Xml(),
            "<Screen><first/><rROI left=\"-1920\" top=\"0\" right=\"3840\" bottom=\"2160\"/></Screen>");

  platform::RECT back{};
  EXPECT_EQ(QVReadXmlROI(Loaded(doc.Xml()).Root(), &back), 1);
  EXPECT_TRUE(SameRect(back, roi));
}

TEST(QVXmlValues, RoiReadReplacesOnlyTheFieldsThatConvert) {
  const struct {
    const char* xml;
    int result;
    platform::RECT expected;
  } cases[] = {
      // Only left and right: top and bottom keep their values.
      {"<p><rROI left=\"5\" right=\"6\"/></p>", 1, {5, 2, 6, 4}},
      {"<p><rROI left=\"x\" top=\" 7 \" right=\"2.5\" bottom=\"3000000000\"/></p>", 1, {1, 7, 2, 4}},
      {"<p><rROI/></p>", 1, {1, 2, 3, 4}},
      // The first rROI child counts, never a deeper one.
      {"<p><a><rROI left=\"9\"/></a><rROI top=\"8\"/><rROI top=\"0\"/></p>", 1, {1, 8, 3, 4}},
      {"<p><roi left=\"9\"/></p>", 0, {1, 2, 3, 4}},
      {"<p/>", 0, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    const Document doc = Loaded(c.xml);
    platform::RECT roi{1, 2, 3, 4};
    EXPECT_EQ(QVReadXmlROI(doc.Root(), &roi), c.result) << c.xml;
    EXPECT_TRUE(SameRect(roi, c.expected)) << c.xml;
  }
  platform::RECT roi{1, 2, 3, 4};
  EXPECT_EQ(QVReadXmlROI(Node(), &roi), 0);
  EXPECT_EQ(QVReadXmlROI(Loaded("<p><rROI/></p>").Root(), nullptr), 0);
  EXPECT_TRUE(SameRect(roi, {1, 2, 3, 4}));
}

TEST(QVXmlValues, SizeElementIsNamedByTheCaller) {
  Document doc;
  Node screen = doc.AppendElement("Screen");
  ASSERT_TRUE(QVWriteXmlSize(screen, "szOverlapDisplay", platform::SIZE{128, -3}));
  EXPECT_EQ(doc.Xml(), "<Screen><szOverlapDisplay width=\"128\" height=\"-3\"/></Screen>");

  platform::SIZE size{1, 2};
  EXPECT_EQ(QVReadXmlSize(screen, "szOverlapDisplay", &size), 1);
  EXPECT_EQ(size.cx, 128);
  EXPECT_EQ(size.cy, -3);

  // A parent without the element leaves the size as it was.
  size = {1, 2};
  EXPECT_EQ(QVReadXmlSize(screen, "szOther", &size), 0);
  EXPECT_EQ(QVReadXmlSize(screen, "", &size), 0);
  EXPECT_EQ(QVReadXmlSize(Node(), "szOverlapDisplay", &size), 0);
  EXPECT_EQ(size.cx, 1);
  EXPECT_EQ(size.cy, 2);

  // Nothing is made for a null parent or a name that is no XML name.
  EXPECT_FALSE(QVWriteXmlSize(Node(), "sz", platform::SIZE{}));
  EXPECT_FALSE(QVWriteXmlSize(screen, "1sz", platform::SIZE{}));
  EXPECT_FALSE(QVWriteXmlSize(screen, "", platform::SIZE{}));
  EXPECT_FALSE(QVWriteXmlROI(Node(), platform::RECT{}));
  EXPECT_EQ(doc.Xml(), "<Screen><szOverlapDisplay width=\"128\" height=\"-3\"/></Screen>");
}

// ---------------------------------------------------------------------------
// Float rectangle

struct SRectF {
  float left = 9.0f;
  float top = 9.0f;
  float right = 9.0f;
  float bottom = 9.0f;
};

TEST(QVXmlValues, FloatRectangleStoresZeroForEachMissingValueAndCountsIt) {
  const struct {
    const char* attributes;
    float left, top, right, bottom;
    int32_t missing;
  } cases[] = {
      {"", 0, 0, 0, 0, 4},
      {"left=\"2.5\"", 2.5f, 0, 0, 0, 3},
      {"left=\"-1\" top=\" 0.25 \" right=\"1e2\" bottom=\"0.1\"", -1, 0.25f, 100, 0.1f, 0},
      {"left=\"1,5\" top=\"abc\" right=\"\" bottom=\"3.\"", 0, 0, 0, 3, 3},
      // Beyond the float range a value is as unusable as a missing one.
      {"left=\"1e300\" top=\"-1e39\" right=\"3.4028235e38\" bottom=\"1e-50\"", 0, 0, 3.4028235e38f, 0, 2},
  };
  for (const auto& c : cases) {
    const Document doc = Loaded(std::string("<e ") + c.attributes + "/>");
    SRectF rect;
    int32_t missing = -1;
    EXPECT_EQ(QVReadXmlRectF(doc.Root(), &rect, &missing), 1) << c.attributes;
    EXPECT_EQ(rect.left, c.left) << c.attributes;
    EXPECT_EQ(rect.top, c.top) << c.attributes;
    EXPECT_EQ(rect.right, c.right) << c.attributes;
    EXPECT_EQ(rect.bottom, c.bottom) << c.attributes;
    EXPECT_EQ(missing, c.missing) << c.attributes;
  }

  // The value is read as a double and then narrowed: just above the midpoint
  // between 1 and the next float, the double is the midpoint itself, which
  // narrows to the even neighbour 1.
  float values[4] = {};
  EXPECT_EQ(QVReadXmlRectF(Loaded("<e top=\"1.00000005960464477539063\"/>").Root(), values, nullptr), 1);
  EXPECT_EQ(values[1], 1.0f);

  SRectF rect;
  int32_t missing = -1;
  EXPECT_EQ(QVReadXmlRectF(Node(), &rect, &missing), 0);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(rect.left, 9.0f);
  missing = -1;
  EXPECT_EQ(QVReadXmlRectF(Loaded("<e/>").Root(), static_cast<SRectF*>(nullptr), &missing), 0);
  EXPECT_EQ(missing, 0);
}

// ---------------------------------------------------------------------------
// Source reference

TEST(QVXmlValues, SourceReferenceReadsKindIdAndIdentifier) {
  const std::string limit(71, 'n');
  const std::string over(72, 'n');
  std::string twoByte;
  for (int i = 0; i < 36; ++i) twoByte += "\xC3\xA9";  // 72 bytes of 36 characters
  const std::string beyondRoom(260, 'n');
  const struct {
    std::string attributes;
    int32_t tSource, id, bValid;
    std::string idString;
  } cases[] = {
      {"tSource=\"NETWORK\" id=\"2\"", 2, 2, 0, ""},
      {"tSource=\"GUI\"", 1, -1, 1, ""},
      {"tSource=\"somewhere\" id=\"1\" idString=\"x\"", 5, 1, 0, "x"},
      {"tSource=\"core\" id=\"two\"", 0, -1, 0, ""},
      {"tSource=\"Core\" id=\"0\"", 0, 0, 1, ""},
      {"tSource=\"network\" id=\"0\" idString=\"10.0.0.7\"", 2, 0, 1, "10.0.0.7"},
      {"tSource=\"ProjectDesign\" idString=\"Dome\"", 4, -1, 1, "Dome"},
      {"tSource=\"ProjectDesign\" idString=\"\"", 4, -1, 0, ""},
      {"tSource=\"process\" id=\"-9\"", 3, -1, 1, ""},
      {"tSource=\"undef\" id=\"4\"", 5, 4, 0, ""},
      {"id=\"4\"", 5, 4, 0, ""},
      {"tSource=\" gui\"", 5, -1, 0, ""},
      {"tSource=\"core\" id=\"2.5\"", 0, 2, 1, ""},
      {"tSource=\"ProjectDesign\" idString=\"" + limit + "\"", 4, -1, 1, limit},
      // Too long for the field: no identifier, never a cut text.
      {"tSource=\"ProjectDesign\" idString=\"" + over + "\"", 4, -1, 0, ""},
      {"tSource=\"network\" id=\"1\" idString=\"" + twoByte + "\"", 2, 1, 0, ""},
      {"tSource=\"network\" id=\"1\" idString=\"" + twoByte.substr(2) + "\"", 2, 1, 1, twoByte.substr(2)},
      {"tSource=\"ProjectDesign\" idString=\"" + beyondRoom + "\"", 4, -1, 0, ""},
  };
  for (const auto& c : cases) {
    const Document doc = Loaded("<source " + c.attributes + "/>");
    SQVSourceRef ref;
    ref.Set(kQVSourceGui, 7, "stale text");
    EXPECT_EQ(QVReadXmlSourceRef(&ref, doc.Root()), c.bValid) << c.attributes;
    EXPECT_EQ(ref.bValid, c.bValid) << c.attributes;
    EXPECT_EQ(ref.tSource, c.tSource) << c.attributes;
    EXPECT_EQ(ref.id, c.id) << c.attributes;
    EXPECT_EQ(std::string(ref.idString), c.idString) << c.attributes;
    // The field's tail is zeroed: no stale bytes of an earlier text.
    for (size_t i = c.idString.size(); i < sizeof ref.idString; ++i) ASSERT_EQ(ref.idString[i], 0) << i;
  }

  // A null element still resets the reference.
  SQVSourceRef ref;
  ref.Set(kQVSourceGui, 7, "x");
  EXPECT_EQ(QVReadXmlSourceRef(&ref, Node()), 0);
  EXPECT_EQ(ref.bValid, 0);
  EXPECT_EQ(ref.tSource, kQVSourceUndef);
  EXPECT_EQ(ref.id, -1);
  EXPECT_EQ(ref.idString[0], '\0');
  EXPECT_EQ(QVReadXmlSourceRef(nullptr, Loaded("<source tSource=\"gui\"/>").Root()), 0);
}

TEST(QVXmlValues, SetClampsKindAndIdAndJudgesValidityByTheKindGiven) {
  const struct {
    int32_t kind, id;
    const char* identifier;
    int32_t tSource, storedId, bValid;
  } cases[] = {
      {-1, 3, nullptr, 0, 3, 0},  // stored as core, but the kind given is no kind
      {0, 3, nullptr, 0, 3, 1},     {0, -1, nullptr, 0, -1, 0},
      {0, -7, nullptr, 0, -1, 0},   {1, -7, nullptr, 1, -1, 1},
      {2, 0, "", 2, 0, 0},          {2, 0, "host", 2, 0, 1},
      {2, -1, "host", 2, -1, 0},    {3, INT32_MIN, nullptr, 3, -1, 1},
      {4, -1, "p", 4, -1, 1},       {4, 5, nullptr, 4, 5, 0},
      {5, 1, "x", 5, 1, 0},         {6, 1, "x", 5, 1, 0},
      {7, 2, nullptr, 5, 2, 0},
      {INT32_MAX, 1, "x", 5, 1, 0},
  };
  for (const auto& c : cases) {
    SQVDataSource source;  // the same record under its other name
    EXPECT_EQ(source.Set(c.kind, c.id, c.identifier), c.bValid) << c.kind << " " << c.id;
    EXPECT_EQ(source.tSource, c.tSource) << c.kind;
    EXPECT_EQ(source.id, c.storedId) << c.kind;
    EXPECT_EQ(source.bValid, c.bValid) << c.kind;
    EXPECT_STREQ(source.idString, c.identifier != nullptr ? c.identifier : "");
  }

  // A default record is the reset value.
  const SQVSourceRef fresh;
  EXPECT_EQ(fresh.bValid, 0);
  EXPECT_EQ(fresh.tSource, 5);
  EXPECT_EQ(fresh.id, -1);
  EXPECT_EQ(fresh.idString[0], '\0');
}

TEST(QVXmlValues, SourceKindTextsAreTheTableInOrder) {
  const char* texts[] = {"core", "gui", "network", "process", "projectdesign", "undef"};
  for (int32_t kind = 0; kind < 6; ++kind) {
    EXPECT_STREQ(QVSourceKindText(kind), texts[kind]);
    EXPECT_EQ(QVSourceKindFromText(texts[kind]), kind);
  }
  EXPECT_STREQ(QVSourceKindText(-1), "undef");
  EXPECT_STREQ(QVSourceKindText(6), "undef");
  EXPECT_EQ(QVSourceKindFromText("PROJECTDESIGN"), 4);
  EXPECT_EQ(QVSourceKindFromText("projectdesig"), 5);
  EXPECT_EQ(QVSourceKindFromText(""), 5);
}

}  // namespace
