#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/formats/tests/QVFramedXmlTestSupport.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The element's keys in the order the records hold them.
const char* const kExpectedKeys =
    "_bKeepRatio _bCWOrientate _bDummyVC _bAsGUIDefault _bPrjAlignedWS _bVolatileState _ViewRatio "
    "_PrjRatio _tPtTopo _tPtInterpolate _tPtExtrapolate _qPtRows _qPtCols "
    "bUseIC ICImgW ICImgH ICFocal0 ICFocal1 ICPrincipal0 ICPrincipal1 ICRadial0 ICRadial1 ICRadial2 "
    "ICTangential0 ICTangential1 ICPolarParam00 ICPolarParam01 ICPolarParam02 ICPolarParam03 "
    "ICPolarParam10 ICPolarParam11 ICPolarParam12 ICPolarParam13 ICPolarParam20 ICPolarParam21 "
    "ICPolarParam22 ICPolarParam23 ICPolarParam30 ICPolarParam31 ICPolarParam32 ICPolarParam33 "
    "ICPolarRadius ICPolarObserver0 ICPolarObserver1 ICPolarObserver2 ICEquiRectParam00 "
    "ICEquiRectParam01 ICEquiRectParam02 ICEquiRectParam03 ICEquiRectParam10 ICEquiRectParam11 "
    "ICEquiRectParam12 ICEquiRectParam13 ICEquiRectParam20 ICEquiRectParam21 ICEquiRectParam22 "
    "ICEquiRectParam23 ICROI_L ICROI_T ICROI_W ICROI_H qPoints";

std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

const SQVWarpGridPlain& Plain(const SQVWarpGrid& g) { return g; }

bool SamePlain(const SQVWarpGridPlain& a, const SQVWarpGridPlain& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Points with every word distinct, as raw bytes.
std::vector<uint8_t> PointBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count * kQVVCPointSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 131 + seed * 17) >> 1);
  return bytes;
}

std::vector<uint8_t> BytesOf(const SQVWarpGrid& g) {
  const auto* first = reinterpret_cast<const uint8_t*>(g.points.buffer);
  return std::vector<uint8_t>(first, first + g.points.count * kQVVCPointSize);
}

// A document after the trip through the framed form, with its blocks.
// A grid that differs from a cleared one everywhere it can.
void MakeBusy(SQVWarpGrid& g) {
  ASSERT_EQ(g.MakeDefault(1.5f, kQVPtTopoRegular, 1, 3, 3), 1);
  g.bKeepRatio = 1;
  g.icParam.ICFocal0 = 3.0f;
}

// ---------------------------------------------------------------------------
// Reading

struct ReadCase {
  const char* what;
  Attributes attributes;
  int64_t blockBytes;  // -1: no data child
  int result;
  uint64_t points;
  // Applied to a cleared grid's plain part: what the reader must give.
  std::function<void(SQVWarpGridPlain&)> expect;
};

TEST(QVWarpGridElementTest, ReadsTheCasesOfTheElement) {
  const auto nothing = [](SQVWarpGridPlain&) {};
  const std::vector<ReadCase> cases = {
      {"no attributes, no children", {}, -1, 1, 0, nothing},
      {"header and camera fields",
       {{"_bKeepRatio", "1"}, {"_bVolatileState", "-2"}, {"_ViewRatio", "1.7777778"}, {"_PrjRatio", "0.75"},
        {"_tPtTopo", "2"}, {"_tPtInterpolate", "1"}, {"_qPtRows", "4294967295"}, {"_qPtCols", "3"},
        {"bUseIC", "1"}, {"ICImgW", "1920"}, {"ICFocal1", "812.5"}, {"ICROI_H", "0.25"}},
       -1, 1, 0,
       [](SQVWarpGridPlain& p) {
         p.bKeepRatio = 1;
         p.bVolatileState = -2;
         p.viewRatio = 1.7777778f;
         p.prjRatio = 0.75f;
         p.tPtTopo = 2;
         p.tPtInterpolate = 1;
         p.qPtRows = 4294967295u;
         p.qPtCols = 3;
         p.icParam.bUseIC = 1;
         p.icParam.ICImgW = 1920;
         p.icParam.ICFocal1 = 812.5f;
         p.icParam.ICROI_H = 0.25f;
       }},
      {"texts that do not convert keep the cleared values",
       {{"_ViewRatio", "wide"}, {"_tPtTopo", "two"}, {"_qPtRows", "-3"}, {"ICImgW", "1e99"}, {"ICFocal0", ""},
        {"_bDummyVC", "1,5"}},
       -1, 1, 0, nothing},
      {"radius 0 does not open the observer", {{"ICPolarRadius", "0"}, {"ICPolarObserver0", "3"}}, -1, 1, 0,
       nothing},
      {"missing radius does not open the observer", {{"ICPolarObserver0", "3"}}, -1, 1, 0, nothing},
      {"radius 1e-7 is no radius", {{"ICPolarRadius", "1e-7"}, {"ICPolarObserver2", "4"}}, -1, 1, 0, nothing},
      {"radius 0.5 opens the observer", {{"ICPolarRadius", "0.5"}, {"ICPolarObserver1", "2"}}, -1, 1, 0,
       [](SQVWarpGridPlain& p) {
         p.icParam.ICPolarRadius = 0.5f;
         p.icParam.ICPolarObserver1 = 2.0f;
       }},
      {"qPoints 0 with a block", {{"_qPtRows", "2"}, {"qPoints", "0"}}, 52, 1, 0,
       [](SQVWarpGridPlain& p) { p.qPtRows = 2; }},
      {"qPoints 10000000", {{"_qPtCols", "2"}, {"qPoints", "10000000"}}, 52, 1, 0,
       [](SQVWarpGridPlain& p) { p.qPtCols = 2; }},
      {"qPoints that is no count", {{"qPoints", "-1"}}, 52, 1, 0, nothing},
      {"4 points in a 200-byte block", {{"_bKeepRatio", "1"}, {"ICImgW", "640"}, {"qPoints", "4"}}, 200, 0, 0,
       nothing},
      {"4 points without a data child", {{"_bKeepRatio", "1"}, {"qPoints", "4"}}, -1, 0, 0, nothing},
      {"6 points on a 2 x 2 header are kept as read",
       {{"_tPtTopo", "2"}, {"_qPtRows", "2"}, {"_qPtCols", "2"}, {"qPoints", "6"}}, 312, 1, 6,
       [](SQVWarpGridPlain& p) {
         p.tPtTopo = 2;
         p.qPtRows = 2;
         p.qPtCols = 2;
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    Document document;
    Node element = document.AppendElement("Qelvar").AppendElement("VCDef");
    for (const auto& [name, value] : c.attributes) ASSERT_TRUE(element.SetAttribute(name, value));
    SQVXmlBinaryWriter writer;
    const std::vector<uint8_t> block = PointBytes(c.blockBytes < 0 ? 0 : (c.blockBytes + 51) / 52, 3);
    if (c.blockBytes >= 0) {
      ASSERT_EQ(QVWriteXmlBinaryBlock(nullptr, element, &writer, block.data(), static_cast<uint64_t>(c.blockBytes)),
                1);
    }
    Loaded loaded;
    FrameAndLoad(document, writer, loaded);

    SQVWarpGrid g;
    MakeBusy(g);
    ASSERT_EQ(g.ReadFromElement(loaded.document.SelectSingleNode("Qelvar/VCDef"), loaded.map, nullptr), c.result);
    SQVWarpGridPlain want;
    c.expect(want);
    EXPECT_TRUE(SamePlain(Plain(g), want));
    ASSERT_EQ(g.points.count, c.points);
    if (c.points != 0) {
      EXPECT_EQ(BytesOf(g), std::vector<uint8_t>(block.begin(), block.begin() + c.points * 52));
    }
  }
}

TEST(QVWarpGridElementTest, NoElementGivesZeroAndAClearedGrid) {
  SQVXmlBinaryBlockMap map;
  SQVWarpGrid g;
  MakeBusy(g);
  EXPECT_EQ(g.ReadFromElement(Node(), map, nullptr), 0);
  EXPECT_TRUE(SamePlain(Plain(g), SQVWarpGridPlain{}));
  EXPECT_EQ(g.points.count, 0u);
}

// A data element with the numbers given, over a block table filled by hand:
// the count of the element is checked against the block before a single
// point is allocated.
struct BlockCase {
  const char* what;
  const char* qPoints;
  Attributes data;  // attributes of the data element
  uint64_t tableBytes;
};

TEST(QVWarpGridElementTest, RefusesBlocksThatDoNotHoldExactlyThePointsBeforeAllocating) {
  const std::vector<BlockCase> cases = {
      {"9,999,999 points claimed over one point of bytes",
       "9999999",
       {{"binOffset", "0"}, {"binSize", "519999948"}, {"binSizeRaw", "519999948"}, {"bCompressed", "0"}},
       52},
      {"the table holds less than both sizes say",
       "4",
       {{"binOffset", "0"}, {"binSize", "208"}, {"binSizeRaw", "208"}, {"bCompressed", "0"}},
       200},
      {"the table holds more than the points",
       "4",
       {{"binOffset", "0"}, {"binSize", "260"}, {"binSizeRaw", "208"}, {"bCompressed", "0"}},
       260},
      {"binSizeRaw is not the points' size",
       "4",
       {{"binOffset", "0"}, {"binSize", "208"}, {"binSizeRaw", "200"}, {"bCompressed", "0"}},
       208},
      {"binSizeRaw is missing", "4", {{"binOffset", "0"}, {"binSize", "208"}, {"bCompressed", "0"}}, 208},
      {"binSizeRaw is no number",
       "4",
       {{"binOffset", "0"}, {"binSize", "208"}, {"binSizeRaw", "208 bytes"}, {"bCompressed", "0"}},
       208},
      {"binOffset names no block",
       "4",
       {{"binOffset", "208"}, {"binSize", "208"}, {"binSizeRaw", "208"}, {"bCompressed", "0"}},
       208},
      {"a compressed block shorter than its binSize",
       "4",
       {{"binOffset", "0"}, {"binSize", "100"}, {"binSizeRaw", "208"}, {"bCompressed", "3"}},
       60},
      {"a compressed block claiming another raw size",
       "9999999",
       {{"binOffset", "0"}, {"binSize", "60"}, {"binSizeRaw", "208"}, {"bCompressed", "3"}},
       60},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    Document document;
    Node element = document.AppendElement("VCDef");
    ASSERT_TRUE(element.SetAttribute("_bKeepRatio", "1"));
    ASSERT_TRUE(element.SetAttribute("qPoints", c.qPoints));
    Node data = element.AppendElement("data");
    for (const auto& [name, value] : c.data) ASSERT_TRUE(data.SetAttribute(name, value));
    SQVXmlBinaryBlockMap map;
    const std::vector<uint8_t> bytes = PointBytes(c.tableBytes / 52 + 1, 5);
    ASSERT_TRUE(map.Put(0, bytes.data(), c.tableBytes));

    SQVWarpGrid g;
    EXPECT_EQ(g.ReadFromElement(element, map, nullptr), 0);
    EXPECT_TRUE(SamePlain(Plain(g), SQVWarpGridPlain{}));
    EXPECT_EQ(g.points.count, 0u);
    EXPECT_EQ(g.points.capacity, 0u);  // nothing was allocated
  }
}

// Compressed blocks (as the setup files may store them) read through the
// block reader; files of version 6.0.0 and older count the kinds from 1.
TEST(QVWarpGridElementTest, ReadsCompressedBlocks) {
  const int32_t oldVersion[4] = {5, 2, 0, 0};
  const struct {
    const char* kindText;  // null: as AddBlock wrote it
    const int32_t* version;
    int result;
  } cases[] = {{nullptr, nullptr, 1}, {"1", oldVersion, 1}, {"1", nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kindText ? c.kindText : "3");
    SQVWarpGrid source;
    ASSERT_EQ(source.MakeDefault(1.0f, kQVPtTopoRegular, 0, 20, 20), 1);
    Document document;
    Node element = document.AppendElement("Qelvar").AppendElement("VCDef");
    ASSERT_TRUE(element.SetAttribute("qPoints", "400"));
    SQVXmlBinaryWriter writer;
    int32_t error = -1;
    ASSERT_EQ(writer.AddBlock(element, source.points.buffer, 400 * 52, 3, 6, &error), 1);
    Node data = element.FirstChildElement("data");
    ASSERT_EQ(data.Attribute("bCompressed"), "3");  // really compressed
    if (c.kindText != nullptr) {
      ASSERT_TRUE(data.SetAttribute("bCompressed", c.kindText));
    }
    Loaded loaded;
    FrameAndLoad(document, writer, loaded);

    SQVWarpGrid g;
    ASSERT_EQ(g.ReadFromElement(loaded.document.SelectSingleNode("Qelvar/VCDef"), loaded.map, c.version),
              c.result);
    if (c.result == 1) {
      EXPECT_EQ(BytesOf(g), BytesOf(source));
    } else {
      EXPECT_EQ(g.points.count, 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// Writing

TEST(QVWarpGridElementTest, WritesTheKeysInOrderAsTypedTexts) {
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(4.0f / 3.0f, kQVPtTopoRegular, 2, 2, 3), 1);
  g.bKeepRatio = -1;
  g.qPtCols = 4294967295u;
  g.prjRatio = 0.1f;
  g.icParam.ICImgW = 1920;
  g.icParam.ICRadial2 = -1.25e-6f;
  Document document;
  Node element = document.AppendElement("VCDef");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(g.WriteToElement(element, &writer), 1);

  std::vector<std::string> names;
  for (const auto& a : element.Attributes()) names.push_back(a.name);
  EXPECT_EQ(names, Words(kExpectedKeys));
  EXPECT_EQ(element.Attribute("_bKeepRatio"), "-1");
  EXPECT_EQ(element.Attribute("_bDummyVC"), "1");
  EXPECT_EQ(element.Attribute("_ViewRatio"), "1.3333334");
  EXPECT_EQ(element.Attribute("_PrjRatio"), "0.1");
  EXPECT_EQ(element.Attribute("_tPtInterpolate"), "2");
  EXPECT_EQ(element.Attribute("_qPtRows"), "2");
  EXPECT_EQ(element.Attribute("_qPtCols"), "4294967295");
  EXPECT_EQ(element.Attribute("ICImgW"), "1920");
  EXPECT_EQ(element.Attribute("ICPolarRadius"), "1");
  EXPECT_EQ(element.Attribute("ICRadial2"), "-1.25e-06");
  EXPECT_EQ(element.Attribute("qPoints"), "6");

  // One data child referring to the points, nothing copied yet.
  const Node data = element.FirstChildElement();
  ASSERT_EQ(data.Name(), "data");
  EXPECT_TRUE(data.NextSiblingElement().IsNull());
  EXPECT_EQ(data.Attribute("binSizeRaw"), "00000000000000000312");
  EXPECT_EQ(data.Attribute("bCompressed"), "0");
  EXPECT_GE(std::stoull(data.Attribute("binOffset").value_or("0")), kQVXmlBlockIdBase);
  EXPECT_TRUE(writer.Section().empty());
}

TEST(QVWarpGridElementTest, OverwritesItsKeysInPlaceAndKeepsOtherAttributes) {
  Document document;
  Node element = document.AppendElement("VCDef");
  ASSERT_TRUE(element.SetAttribute("note", "kept"));
  ASSERT_TRUE(element.SetAttribute("_tPtTopo", "99"));
  ASSERT_TRUE(element.SetAttribute("qPoints", "12345"));
  SQVWarpGrid g;
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(g.WriteToElement(element, &writer), 1);
  const auto attributes = element.Attributes();
  ASSERT_EQ(attributes.size(), 1u + 62u);
  EXPECT_EQ(attributes[0], (platform::xml::AttributeEntry{"note", "kept"}));
  EXPECT_EQ(attributes[1], (platform::xml::AttributeEntry{"_tPtTopo", "7"}));
  EXPECT_EQ(attributes[2], (platform::xml::AttributeEntry{"qPoints", "0"}));
}

TEST(QVWarpGridElementTest, GridWithoutPointsWritesAnEmptyDataChildAndReadsBackEmpty) {
  SQVWarpGrid g;
  g.viewRatio = 2.0f;
  g.tPtTopo = kQVPtTopoRegular;
  Document document;
  Node element = document.AppendElement("Qelvar").AppendElement("TransVC");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(g.WriteToElement(element, &writer), 1);
  EXPECT_EQ(element.Attribute("qPoints"), "0");
  const Node data = element.FirstChildElement("data");
  ASSERT_FALSE(data.IsNull());
  EXPECT_TRUE(data.Attributes().empty());

  Loaded loaded;
  FrameAndLoad(document, writer, loaded);
  SQVWarpGrid back;
  MakeBusy(back);
  ASSERT_EQ(back.ReadFromElement(loaded.document.SelectSingleNode("Qelvar/TransVC"), loaded.map, nullptr), 1);
  EXPECT_TRUE(SamePlain(Plain(back), Plain(g)));
  EXPECT_EQ(back.points.count, 0u);
}

TEST(QVWarpGridElementTest, WriterFailuresGiveMinusOneWithoutDataChild) {
  SQVXmlBinaryWriter writer;
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(1.0f, kQVPtTopoRegular, 0, 2, 2), 1);

  EXPECT_EQ(g.WriteToElement(Node(), &writer), -1);
  Document document;
  Node root = document.AppendElement("Qelvar");
  EXPECT_EQ(g.WriteToElement(root.AppendText("t"), &writer), -1);
  EXPECT_EQ(g.WriteToElement(document.AsNode(), &writer), -1);

  // A float without a text that reads back stops the writer where it is.
  SQVWarpGrid bad;
  bad.prjRatio = std::numeric_limits<float>::quiet_NaN();
  Node stopped = root.AppendElement("VCDef");
  EXPECT_EQ(bad.WriteToElement(stopped, &writer), -1);
  EXPECT_EQ(stopped.Attributes().size(), 7u);  // up to _ViewRatio
  EXPECT_TRUE(stopped.FirstChildElement().IsNull());

  // Without a writer the attributes stay written, but no data child is made.
  Node noWriter = root.AppendElement("VCDef");
  EXPECT_EQ(g.WriteToElement(noWriter, nullptr), -1);
  EXPECT_EQ(noWriter.Attributes().size(), 62u);
  EXPECT_TRUE(noWriter.FirstChildElement().IsNull());
}

// ---------------------------------------------------------------------------
// Round trip through the framed form

void Randomise(SQVWarpGrid& g, std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> word(std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max());
  std::uniform_int_distribution<uint32_t> side(1, 40);
  std::uniform_real_distribution<float> real(-1e4f, 1e4f);
  const auto value = [&] {
    // Now and then a value whose text is delicate.
    switch (rng() % 8) {
      case 0:
        return -0.0f;
      case 1:
        return std::numeric_limits<float>::denorm_min();
      case 2:
        return std::numeric_limits<float>::max();
      case 3:
        return std::bit_cast<float>(static_cast<uint32_t>(rng() & 0x807FFFFFu) | 0x3F000000u);
      default:
        return real(rng);
    }
  };
  const uint32_t rows = side(rng);
  const uint32_t cols = side(rng);
  ASSERT_EQ(g.MakeDefault(1.0f, kQVPtTopoRegular, 0, rows, cols), 1);
  int32_t* words = &g.bKeepRatio;
  for (int i = 0; i < 6; ++i) words[i] = word(rng);
  g.viewRatio = value();
  g.prjRatio = value();
  g.tPtTopo = word(rng);
  g.tPtInterpolate = word(rng);
  g.tPtExtrapolate = word(rng);
  g.qPtRows = static_cast<uint32_t>(word(rng));
  g.qPtCols = static_cast<uint32_t>(word(rng));
  g.icParam.bUseIC = word(rng);
  g.icParam.ICImgW = word(rng);
  g.icParam.ICImgH = word(rng);
  for (float* f = &g.icParam.ICFocal0; f <= &g.icParam.ICROI_H; ++f) *f = value();
  // Only a radius above 1e-7 carries the observer.
  g.icParam.ICPolarRadius = std::uniform_real_distribution<float>(0.5f, 2.0f)(rng);
  for (SQVVCPoint& p : g.points) {
    p.fUse = word(rng);
    p.fPos = word(rng);
    p.Position = {value(), value(), value()};
    p.Texture = {value(), value(), value()};
    p.TangenteX = {value(), value()};
    p.TangenteY = {value(), value()};
    p.reserved = static_cast<uint32_t>(word(rng));
  }
}

TEST(QVWarpGridElementTest, RoundTripsThroughTheFramedForm) {
  std::mt19937 rng(11);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // Two grids in one document, as a record with a grid and a conversion
    // holds them: their blocks are laid out in document order.
    SQVWarpGrid first;
    SQVWarpGrid second;
    Randomise(first, rng);
    Randomise(second, rng);
    Document document;
    Node root = document.AppendElement("Qelvar");
    SQVXmlBinaryWriter writer;
    ASSERT_EQ(first.WriteToElement(root.AppendElement("VCDef"), &writer), 1);
    ASSERT_EQ(second.WriteToElement(root.AppendElement("CntSpace").AppendElement("TransVC"), &writer), 1);
    Loaded loaded;
    FrameAndLoad(document, writer, loaded);

    SQVWarpGrid back;
    ASSERT_EQ(back.ReadFromElement(loaded.document.SelectSingleNode("Qelvar/VCDef"), loaded.map, nullptr), 1);
    EXPECT_TRUE(SamePlain(Plain(back), Plain(first)));
    EXPECT_EQ(BytesOf(back), BytesOf(first));
    ASSERT_EQ(
        back.ReadFromElement(loaded.document.SelectSingleNode("Qelvar/CntSpace/TransVC"), loaded.map, nullptr), 1);
    EXPECT_TRUE(SamePlain(Plain(back), Plain(second)));
    EXPECT_EQ(BytesOf(back), BytesOf(second));
  }
}

TEST(QVWarpGridElementTest, RadiusAtOrBelowTheLimitReadsBackAsTheDefaultPolarModel) {
  for (const float radius : {1e-7f, 0.0f, -2.0f}) {
    SCOPED_TRACE(radius);
    SQVWarpGrid g;
    g.icParam.ICPolarRadius = radius;
    g.icParam.ICPolarObserver0 = 1.0f;
    g.icParam.ICPolarObserver1 = 2.0f;
    g.icParam.ICPolarObserver2 = 3.0f;
    Document document;
    Node element = document.AppendElement("VCDef");
    SQVXmlBinaryWriter writer;
    ASSERT_EQ(g.WriteToElement(element, &writer), 1);
    SQVWarpGrid back;
    ASSERT_EQ(back.ReadFromElement(element, SQVXmlBinaryBlockMap{}, nullptr), 1);
    EXPECT_TRUE(SamePlain(Plain(back), SQVWarpGridPlain{}));
  }
}

}  // namespace
