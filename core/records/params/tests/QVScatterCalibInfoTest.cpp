#include "core/records/params/QVScatterCalibInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

using Attributes = std::vector<std::pair<std::string, std::string>>;

constexpr int32_t kVersion30[4] = {3, 0, 0, 0};
constexpr int32_t kVersion31[4] = {3, 1, 0, 0};
constexpr int32_t kVersion5[4] = {5, 2, 1, 1234};

void SetText(char16_t* field, size_t size, std::u16string_view text) {
  std::memset(field, 0, size * sizeof(char16_t));
  std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
}

SQVDeviceDesc Device(std::u16string_view name, int32_t resID, int32_t width) {
  SQVDeviceDesc d;
  d.Reset();
  SetText(d.descStr, 128, name);
  SetText(d.orgDescStr, 128, name);
  SetText(d.uidStr, 260, u"UID-" + std::u16string(name));
  d.resID = resID;
  d.iSysEnum = resID - 1;
  d.tDevClass = 2;
  d.rDimX = 1920;
  d.rDimW = width;
  d.rDimH = 1080;
  return d;
}

SQVImgFormat Format(int32_t width, int32_t height, uint32_t type) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(width, height, type, "calib", 0, 0, 0, 0), 1);
  return f;
}

// A slot with every field set, its device descriptions holding only what
// their element carries.
SQVScatterCalibInfo Busy() {
  SQVScatterCalibInfo s;
  s.Clear();
  s.bSuitable = 1;
  s.uid = 0x1122334455667788ull;
  s.tScatterCorr = 1;
  s.measuredPrimColor = {0.9f, 0.8f, 0.7f, 1.0f};
  s.primColor = {0.5f, 0.25f, 0.125f, 0.75f};
  s.topLevelPrimColor = {0.3f, 0.2f, 0.1f, 0.6f};
  s.dstPrjInfo = Device(u"Projector left", 3, 1920);
  s.srcPrjInfo = Device(u"Projector right", 4, 1280);
  s.fDstPrjPos = 0x12;
  s.fSrcPrjPos = 0x21;
  s.calibBMPDef = Format(640, 480, 3);
  s.tileID = 4;
  s.extAdjust[0] = 0.45f;
  s.extAdjust[1] = -0.125f;
  s.extAdjust[2] = 0.3f;
  s.extAdjust[3] = 1.5f;
  s.szDynData = 4096;
  return s;
}

bool Same(const SQVScatterCalibInfo& a, const SQVScatterCalibInfo& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

SQVScatterCalibInfo Cleared() {
  SQVScatterCalibInfo s;
  s.Clear();
  return s;
}

// An element with attributes and, per child name, the child's attributes.
struct ElementShape {
  Attributes attributes;
  std::vector<std::pair<std::string, Attributes>> children;
};

int Read(SQVScatterCalibInfo& slot, const ElementShape& shape, const int32_t* version) {
  Document doc;
  Node e = doc.AppendElement("ScatterCalibInfo");
  for (const auto& [name, value] : shape.attributes) e.SetAttribute(name, value);
  for (const auto& [childName, childAttributes] : shape.children) {
    Node child = e.AppendElement(childName);
    for (const auto& [name, value] : childAttributes) child.SetAttribute(name, value);
  }
  return slot.ReadXml(e, version);
}

Attributes Rgba(const char* r, const char* g, const char* b, const char* a) {
  return {{"red", r}, {"green", g}, {"blue", b}, {"alpha", a}};
}

// The attributes of a format element, as the format writes them.
Attributes FormatAttributes(const SQVImgFormat& f) {
  Document doc;
  Node e = doc.AppendElement("calibBMPDef");
  EXPECT_EQ(f.WriteXml(e), 1);
  Attributes out;
  for (const auto& a : e.Attributes()) out.emplace_back(a.name, a.value);
  return out;
}

TEST(QVScatterCalibInfoTest, RoundTripKeepsEverythingButTheKey) {
  const SQVScatterCalibInfo slot = Busy();
  Document doc;
  Node e = doc.AppendElement("ScatterCalibInfo");
  ASSERT_EQ(slot.WriteXml(e), 1);

  std::vector<std::string> names;
  for (const auto& a : e.Attributes()) names.push_back(a.name);
  const std::vector<std::string> expectedNames = {"bSuitable",  "tScatterCorr", "fDstPrjPos", "fSrcPrjPos",
                                                  "tileID",     "szDynData",    "extAdjust0", "extAdjust1",
                                                  "extAdjust2", "extAdjust3"};
  EXPECT_EQ(names, expectedNames);
  std::vector<std::string> children;
  for (Node child : e.ChildElements()) children.emplace_back(child.Name());
  const std::vector<std::string> expectedChildren = {"measuredPrimColor", "primColor",  "topLevelPrimColor",
                                                     "dstPrjInfo",        "srcPrjInfo", "calibBMPDef"};
  EXPECT_EQ(children, expectedChildren);
  EXPECT_EQ(*e.FirstChildElement("primColor").Attribute("blue"), "0.125");

  for (const int32_t* version : {kVersion31, kVersion5}) {
    SQVScatterCalibInfo back = Cleared();
    ASSERT_EQ(back.ReadXml(e, version), 1);
    SQVScatterCalibInfo expected = slot;
    expected.uid = 0;
    EXPECT_TRUE(Same(back, expected));
    EXPECT_EQ(back.srcPrjInfo.resID, 4);
    EXPECT_EQ(back.calibBMPDef.BytPerBm, slot.calibBMPDef.BytPerBm);
  }
}

TEST(QVScatterCalibInfoTest, ReadKeepsWhatTheElementDoesNotGive) {
  SQVScatterCalibInfo slot = Busy();
  ASSERT_EQ(
      Read(slot, {{{"tileID", "9"}, {"bSuitable", "yes"}, {"szDynData", "99999999999"}}, {}}, kVersion5), 1);
  EXPECT_EQ(slot.tileID, 9);
  EXPECT_EQ(slot.bSuitable, 1);
  EXPECT_EQ(slot.szDynData, 4096);
  EXPECT_EQ(slot.uid, Busy().uid);
  EXPECT_EQ(slot.fDstPrjPos, 0x12);
  const SQVScatterCalibInfo busy = Busy();
  EXPECT_TRUE(std::memcmp(&slot.dstPrjInfo, &busy.dstPrjInfo, sizeof slot.dstPrjInfo) == 0);
  EXPECT_TRUE(std::memcmp(&slot.calibBMPDef, &busy.calibBMPDef, sizeof slot.calibBMPDef) == 0);
}

TEST(QVScatterCalibInfoTest, ExtAdjustDefaultsGoByIndex) {
  const struct {
    const char* what;
    Attributes attributes;
    float expected[4];
  } cases[] = {
      {"none given", {}, {0.5f, 0, 0, 0}},
      {"without index 1",
       {{"extAdjust0", "0.7"}, {"extAdjust2", "0.2"}, {"extAdjust3", "0.3"}},
       {0.7f, 0, 0.2f, 0.3f}},
      {"without index 0",
       {{"extAdjust1", "0.1"}, {"extAdjust2", "0.2"}, {"extAdjust3", "0.3"}},
       {0.5f, 0.1f, 0.2f, 0.3f}},
      {"text that is no number", {{"extAdjust0", "x"}, {"extAdjust1", "0,5"}}, {0.5f, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SQVScatterCalibInfo slot = Busy();
    ASSERT_EQ(Read(slot, {c.attributes, {}}, kVersion5), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(slot.extAdjust[i], c.expected[i]) << i;
  }
}

TEST(QVScatterCalibInfoTest, PrimaryColours) {
  const SQVColorRGBA white{1, 1, 1, 1};
  const SQVColorRGBA child{0.25f, 0.5f, 0.75f, 1.0f};
  const struct {
    const char* what;
    ElementShape shape;
    SQVColorRGBA prim, measured, topLevel;
  } cases[] = {
      {"compBright above 1", {{{"compBright", "1.7"}}, {}}, white, white, white},
      {"compBright below 0", {{{"compBright", "-0.2"}}, {}}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {"compBright inside",
       {{{"compBright", "0.4"}}, {}},
       {0.4f, 0.4f, 0.4f, 1},
       {0.4f, 0.4f, 0.4f, 1},
       {0.4f, 0.4f, 0.4f, 1}},
      {"compBright over the child",
       {{{"compBright", "0.5"}}, {{"primColor", Rgba("0.25", "0.5", "0.75", "1")}}},
       {0.5f, 0.5f, 0.5f, 1},
       {0.5f, 0.5f, 0.5f, 1},
       {0.5f, 0.5f, 0.5f, 1}},
      {"empty compBright reads the child",
       {{{"compBright", ""}}, {{"primColor", Rgba("0.25", "0.5", "0.75", "1")}}},
       child,
       child,
       child},
      {"compBright that is no number reads the child",
       {{{"compBright", "bright"}}, {{"primColor", Rgba("0.25", "0.5", "0.75", "1")}}},
       child,
       child,
       child},
      {"copies of primColor only where children are missing",
       {{},
        {{"primColor", Rgba("0.25", "0.5", "0.75", "1")},
         {"topLevelPrimColor", Rgba("0.1", "0.2", "0.3", "0.4")}}},
       child,
       child,
       {0.1f, 0.2f, 0.3f, 0.4f}},
      {"no colour at all", {}, white, white, white},
      {"missing components keep the slot's",
       {{}, {{"primColor", {{"red", "0.0625"}}}, {"measuredPrimColor", {{"alpha", "0.5"}}}}},
       {0.0625f, 0.25f, 0.125f, 0.75f},
       {0.9f, 0.8f, 0.7f, 0.5f},
       {0.0625f, 0.25f, 0.125f, 0.75f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SQVScatterCalibInfo slot = Busy();
    ASSERT_EQ(Read(slot, c.shape, kVersion5), 1);
    EXPECT_EQ(slot.primColor, c.prim);
    EXPECT_EQ(slot.measuredPrimColor, c.measured);
    EXPECT_EQ(slot.topLevelPrimColor, c.topLevel);
  }
}

TEST(QVScatterCalibInfoTest, OlderDocumentsAreMigrated) {
  const Attributes old = {{"bytPerCalib", "4096"},
                          {"szDynData", "100"},
                          {"bSuitable", "0"},
                          {"tileID", "-1"},
                          {"tScatterCorr", "0"}};
  Attributes compound = old;
  compound.back().second = "2";
  const std::vector<std::pair<std::string, Attributes>> source = {{"srcPrjInfo", {{"resID", "7"}}}};
  constexpr int32_t kVersion29[4] = {2, 9, 9, 0};
  constexpr int32_t kVersion40[4] = {4, 0, 0, 0};
  const struct {
    const char* what;
    Attributes attributes;
    const int32_t* version;
    int32_t szDynData, bSuitable, tileID;
  } cases[] = {
      {"3.0", old, kVersion30, 4096, 1, 7},
      {"2.9", old, kVersion29, 4096, 1, 7},
      {"no version stated", old, nullptr, 4096, 1, 7},
      {"3.1", old, kVersion31, 100, 0, -1},
      {"4.0", old, kVersion40, 100, 0, -1},
      {"3.0 compound keeps its tile id", compound, kVersion30, 4096, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SQVScatterCalibInfo slot = Cleared();
    ASSERT_EQ(Read(slot, {c.attributes, source}, c.version), 1);
    EXPECT_EQ(slot.szDynData, c.szDynData);
    EXPECT_EQ(slot.bSuitable, c.bSuitable);
    EXPECT_EQ(slot.tileID, c.tileID);
    EXPECT_EQ(slot.srcPrjInfo.resID, 7);
  }
  // A 3.0 slot without data stays unsuitable.
  SQVScatterCalibInfo empty = Cleared();
  ASSERT_EQ(Read(empty, {{{"bSuitable", "0"}}, {}}, kVersion30), 1);
  EXPECT_EQ(empty.bSuitable, 0);
}

TEST(QVScatterCalibInfoTest, CalibrationBitmapFormatMustBeConsistent) {
  const SQVImgFormat good = Format(64, 48, 3);
  auto with = [&](const char* field, const char* value) {
    Attributes a = FormatAttributes(good);
    for (auto& [name, v] : a) {
      if (name == field) v = value;
    }
    return a;
  };
  SQVImgFormat none;
  none.SetZeroState();
  SQVImgFormat reset;
  reset.SetResetState();
  const struct {
    const char* what;
    Attributes format;
    int expected;
    SQVImgFormat stored;
  } cases[] = {
      {"consistent", FormatAttributes(good), 1, good},
      {"all zero: no bitmap", FormatAttributes(none), 1, none},
      {"reset state: no bitmap", FormatAttributes(reset), 1, reset},
      {"frame size larger than the rows", with("_BytPerBm", "2000000000"), -1, none},
      {"stride shorter than a row", with("_BytPerLn", "4"), -1, none},
      {"pixel size of another type", with("_BitPerPx", "7"), -1, none},
      {"frame count below -1", with("_tDesired", "-7"), -1, none},
      {"negative width", with("_Width", "-64"), -1, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SQVScatterCalibInfo slot = Cleared();
    slot.calibBMPDef = Format(8, 8, 3);
    const Attributes attributes = {{"bSuitable", "0"}, {"bytPerCalib", "512"}, {"tileID", "3"}};
    ASSERT_EQ(Read(slot, {attributes, {{"calibBMPDef", c.format}}}, kVersion30), c.expected);
    EXPECT_EQ(std::memcmp(&slot.calibBMPDef, &c.stored, sizeof c.stored), 0);
    // What comes before the format is stored either way; the migration only
    // follows a readable format.
    EXPECT_EQ(slot.tileID, 3);
    EXPECT_EQ(slot.primColor, (SQVColorRGBA{1, 1, 1, 1}));
    EXPECT_EQ(slot.bSuitable, c.expected == 1 ? 1 : 0);
  }
  // Without the child the format stays as it was.
  SQVScatterCalibInfo slot = Cleared();
  slot.calibBMPDef = good;
  ASSERT_EQ(Read(slot, {}, kVersion5), 1);
  EXPECT_EQ(std::memcmp(&slot.calibBMPDef, &good, sizeof good), 0);
}

TEST(QVScatterCalibInfoTest, NoElementAndNonFiniteValues) {
  SQVScatterCalibInfo slot = Busy();
  EXPECT_EQ(slot.ReadXml(Node(), kVersion5), 0);
  EXPECT_TRUE(Same(slot, Busy()));
  EXPECT_EQ(slot.WriteXml(Node()), 0);

  slot.primColor.green = std::numeric_limits<float>::infinity();
  Document doc;
  Node e = doc.AppendElement("ScatterCalibInfo");
  EXPECT_EQ(slot.WriteXml(e), -1);
  EXPECT_FALSE(e.FirstChildElement("primColor").HasAttribute("green"));
  EXPECT_TRUE(e.FirstChildElement("primColor").HasAttribute("blue"));
  EXPECT_TRUE(e.FirstChildElement("calibBMPDef").HasAttribute("_Width"));
}

TEST(QVScatterCalibInfoTest, CommaLocale) {
  NV_REQUIRE_COMMA_LOCALE();
  Document plain;
  Node reference = plain.AppendElement("ScatterCalibInfo");
  ASSERT_EQ(Busy().WriteXml(reference), 1);

  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  Document doc;
  Node e = doc.AppendElement("ScatterCalibInfo");
  ASSERT_EQ(Busy().WriteXml(e), 1);
  EXPECT_EQ(e.Xml(), reference.Xml());
  SQVScatterCalibInfo back = Cleared();
  ASSERT_EQ(back.ReadXml(reference, kVersion5), 1);
  EXPECT_EQ(back.extAdjust[1], -0.125f);
  EXPECT_EQ(back.measuredPrimColor, Busy().measuredPrimColor);
  SQVScatterCalibInfo bright = Cleared();
  ASSERT_EQ(Read(bright, {{{"compBright", "0.75"}}, {}}, kVersion5), 1);
  EXPECT_EQ(bright.primColor.red, 0.75f);
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

TEST(QVScatterCalibInfoTest, RawLayout) {
  SQVScatterCalibInfo slot = Busy();
  // Whatever the gaps hold in memory, the raw form has zeros there.
  slot.reserved0 = 0x7F7F7F7F;
  slot.reserved1 = -1;
  std::vector<uint8_t> bytes(kQVScatterCalibInfoBinarySize + 8, 0xEE);
  CQVByteWriter writer(bytes.data(), bytes.size());
  ASSERT_EQ(slot.Pack(writer), 1);
  EXPECT_EQ(writer.Remaining(), 8u);

  EXPECT_EQ(At<int32_t>(bytes, 0), 1);
  EXPECT_EQ(At<int32_t>(bytes, 4), 0);
  EXPECT_EQ(At<uint64_t>(bytes, 8), 0x1122334455667788ull);
  EXPECT_EQ(At<int32_t>(bytes, 16), 1);
  EXPECT_EQ(At<float>(bytes, 20), 0.9f);
  EXPECT_EQ(At<float>(bytes, 36 + 4), 0.25f);
  EXPECT_EQ(At<float>(bytes, 52 + 12), 0.6f);
  EXPECT_EQ(At<int32_t>(bytes, 68), 0);
  EXPECT_EQ(At<int32_t>(bytes, 72 + offsetof(SQVDeviceDesc, resID)), 3);
  EXPECT_EQ(At<char16_t>(bytes, 72 + 8), u'P');
  EXPECT_EQ(At<int32_t>(bytes, 1528 + offsetof(SQVDeviceDesc, resID)), 4);
  EXPECT_EQ(At<int32_t>(bytes, 1528 + offsetof(SQVDeviceDesc, rDimW)), 1280);
  EXPECT_EQ(At<int32_t>(bytes, 2984), 0x12);
  EXPECT_EQ(At<int32_t>(bytes, 2988), 0x21);
  EXPECT_EQ(At<int32_t>(bytes, 2992), 640);
  EXPECT_EQ(At<int32_t>(bytes, 2992 + 16), slot.calibBMPDef.BytPerBm);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 2992 + 48)), "calib");
  EXPECT_EQ(At<int32_t>(bytes, 3120), 4);
  EXPECT_EQ(At<float>(bytes, 3124), 0.45f);
  EXPECT_EQ(At<float>(bytes, 3136), 1.5f);
  EXPECT_EQ(At<int32_t>(bytes, 3140), 4096);
  EXPECT_EQ(bytes[3144], 0xEE);

  SQVScatterCalibInfo back = Cleared();
  CQVByteReader reader(bytes.data(), bytes.size());
  ASSERT_EQ(back.Unpack(reader), 1);
  EXPECT_EQ(reader.Remaining(), 8u);
  EXPECT_TRUE(Same(back, Busy()));
}

TEST(QVScatterCalibInfoTest, RawFormErrors) {
  const SQVScatterCalibInfo slot = Busy();
  std::vector<uint8_t> bytes(kQVScatterCalibInfoBinarySize - 1);
  CQVByteWriter shortWriter(bytes.data(), bytes.size());
  EXPECT_EQ(slot.Pack(shortWriter), -1);
  EXPECT_EQ(shortWriter.Remaining(), bytes.size());
  CQVByteWriter noWriter;
  EXPECT_EQ(slot.Pack(noWriter), 0);

  SQVScatterCalibInfo back = Busy();
  CQVByteReader shortReader(bytes.data(), bytes.size());
  EXPECT_EQ(back.Unpack(shortReader), -1);
  EXPECT_EQ(shortReader.Remaining(), bytes.size());
  EXPECT_TRUE(Same(back, Busy()));
  CQVByteReader noReader;
  EXPECT_EQ(back.Unpack(noReader), 0);

  // A stored format whose frame size is not its rows' is dropped.
  SQVScatterCalibInfo bad = Busy();
  bad.calibBMPDef.BytPerBm = 0x7FFFFFFF;
  std::vector<uint8_t> full(kQVScatterCalibInfoBinarySize);
  CQVByteWriter writer(full.data(), full.size());
  ASSERT_EQ(bad.Pack(writer), 1);
  CQVByteReader reader(full.data(), full.size());
  SQVScatterCalibInfo read = Cleared();
  EXPECT_EQ(read.Unpack(reader), -1);
  EXPECT_EQ(reader.Remaining(), 0u);
  SQVImgFormat none;
  none.SetZeroState();
  EXPECT_EQ(std::memcmp(&read.calibBMPDef, &none, sizeof none), 0);
  EXPECT_EQ(read.szDynData, 4096);
  EXPECT_EQ(read.srcPrjInfo.resID, 4);
}

}  // namespace
