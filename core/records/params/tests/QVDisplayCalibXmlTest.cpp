#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/records/params/QVDisplayCalib.h"
#include "core/records/params/tests/QVBlackLevelTestSupport.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/formats/tests/QVFramedXmlTestSupport.h"
#include "core/runtime/sync/QVClock.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

SQVScatterCalibInfo Summary() {
  SQVScatterCalibInfo s;
  s.Clear();
  s.bSuitable = 1;
  s.uid = 77;
  s.tScatterCorr = kQVScatterCorrDisplay;
  s.measuredPrimColor = {0.9f, 0.8f, 0.7f, 1.0f};
  s.primColor = {0.5f, 0.5f, 0.25f, 1.0f};
  s.topLevelPrimColor = {0.1f, 0.2f, 0.3f, 0.4f};
  s.dstPrjInfo.Reset();
  s.srcPrjInfo.Reset();
  s.dstPrjInfo.resID = 3;
  s.srcPrjInfo.resID = 4;
  s.srcPrjInfo.rDimX = 1920;
  platform::text::CopyText(s.srcPrjInfo.descStr, std::u16string_view(u"Left"));
  s.tileID = 12;
  s.extAdjust[0] = 0.25f;
  s.extAdjust[3] = 2.0f;
  return s;
}

void ExpectIdentityOf(const SQVDisplayCalib& c, const SQVScatterCalibInfo& s) {
  EXPECT_EQ(c.tScatterCorr, s.tScatterCorr);
  EXPECT_EQ(c.measuredPrimColor, s.measuredPrimColor);
  EXPECT_EQ(c.primColor, s.primColor);
  EXPECT_EQ(c.topLevelPrimColor, s.topLevelPrimColor);
  EXPECT_EQ(std::memcmp(&c.dstPrjInfo, &s.dstPrjInfo, sizeof(SQVDeviceDesc)), 0);
  EXPECT_EQ(std::memcmp(&c.srcPrjInfo, &s.srcPrjInfo, sizeof(SQVDeviceDesc)), 0);
  EXPECT_EQ(c.tileID, s.tileID);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.extAdjust[i], s.extAdjust[i]);
}

std::vector<std::string> ChildNames(Node element) {
  std::vector<std::string> names;
  for (Node child : element.ChildElements()) names.emplace_back(child.Name());
  return names;
}

// Reads the document text's root element with an empty block map.
int ReadText(SQVDisplayCalib& c, const std::string& xml, const SQVScatterCalibInfo& summary) {
  Document document;
  EXPECT_TRUE(static_cast<bool>(document.LoadXml(xml)));
  const SQVXmlBinaryBlockMap map;
  return c.ReadXml(document.Root(), summary, map, nullptr);
}

TEST(DisplayCalibXml, AnEmptyElementGivesTheSummarysIdentityAndDefaults) {
  const SQVScatterCalibInfo summary = Summary();
  SQVDisplayCalib c;
  const uint64_t before = QVGetTime100ns();
  ASSERT_EQ(ReadText(c, "<ScatterCalib/>", summary), 1);
  EXPECT_GE(c.uid, before);
  ExpectIdentityOf(c, summary);
  for (int k = 0; k < kQVPrjTopologyValues; ++k) EXPECT_EQ(c.topology.TP[k], k == 1 ? 1000.0f : 1.0f);
  EXPECT_EQ(c.topology.surfAreas.count, 0u);
  EXPECT_EQ(c.CalibBmp.frames.count, 0u);
  EXPECT_EQ(c.CalibBmp.fmt.Width, 0);
  EXPECT_EQ(c.OverlapContourSet.bInit, 0);
  EXPECT_EQ(c.BlacklevelContourSet.bInit, 0);
}

TEST(DisplayCalibXml, TopologyValuesThatDoNotConvertKeepTheirValue) {
  SQVDisplayCalib c;
  ASSERT_EQ(ReadText(c, R"(<ScatterCalib><_lPrjTopo TP0="2.5" TP3="abc" TP7="7.25" TP26="-3" nSurAreas="x"/>)"
                        R"(</ScatterCalib>)",
                     Summary()),
            1);
  EXPECT_EQ(c.topology.TP[0], 2.5f);
  EXPECT_EQ(c.topology.TP[1], 1000.0f) << "missing";
  EXPECT_EQ(c.topology.TP[3], 1.0f) << "not a number";
  EXPECT_EQ(c.topology.TP[7], 7.25f);
  EXPECT_EQ(c.topology.TP[26], -3.0f);
}

TEST(DisplayCalibXml, SurfaceAreasComeFromTheElementsNotTheCount) {
  SQVDisplayCalib c;
  ASSERT_EQ(ReadText(c,
                     "<ScatterCalib><_lPrjTopo nSurAreas=\"5\"/>"
                     "<surfArea fSurfacePos=\"0\" vOrigin0=\"0\" vOrigin1=\"1000\" vOrigin2=\"0\" vDiagonal0=\"1000\" "
                     "vDiagonal1=\"-1000\" vDiagonal2=\"0\"/>"
                     "<surfArea fSurfacePos=\"4\" vOrigin1=\"1000\" vDiagonal1=\"-1000\" vDiagonal2=\"1000\"/>"
                     "<other/><surfArea vOrigin2=\"oops\" vDiagonal2=\"9\"/></ScatterCalib>",
                     Summary()),
            1);
  ASSERT_EQ(c.topology.surfAreas.count, 3u);
  EXPECT_EQ(c.topology.surfAreas[0], (SQVSurfaceArea{0, 0, 1000, 0, 1000, -1000, 0}));
  EXPECT_EQ(c.topology.surfAreas[1], (SQVSurfaceArea{4, 0, 1000, 0, 0, -1000, 1000})) << "missing attributes are 0";
  EXPECT_EQ(c.topology.surfAreas[2], (SQVSurfaceArea{0, 0, 0, 0, 0, 0, 9}));
}

// A record with every stored part filled.
void Fill(SQVDisplayCalib& c) {
  for (int k = 0; k < kQVPrjTopologyValues; ++k) c.topology.TP[k] = 0.5f + static_cast<float>(k) * 1.25f;
  const SQVSurfaceArea areas[] = {{0, 0, 1000, 0, 1000, -1000, 0}, {4, 0, 1000, 0, 0, -1000, 1000}};
  for (const SQVSurfaceArea& a : areas) ASSERT_NE(c.topology.surfAreas.Append(&a), nullptr);
  ASSERT_EQ(c.CalibBmp.Prepare(6, 4, kQVImgFloatBGR, 2, 1), 1);
  c.CalibBmp.FillFrameFloat(0, 0.25f, 3);
  c.CalibBmp.FillFrameFloat(1, 0.75f, 4);
  ASSERT_EQ(c.auxBmp.Prepare(3, 3, kQVImgFloatGray, 1, 1), 1);
  ASSERT_EQ(qv_blacklevel_test::SetWithFullContours(c.BlacklevelContourSet, 16, 12, 2, 1, kQVOverlapBorderStick), 1);
  c.BlacklevelContourSet.adjustGain = 0.375f;
  ASSERT_EQ(c.OverlapContourSet.CopyFrom(c.BlacklevelContourSet.contours), 1);
}

TEST(DisplayCalibXml, WriterAndReaderAgreeOnEveryStoredPart) {
  SQVDisplayCalib c;
  Fill(c);
  Document document;
  Node element = document.AppendElement("ScatterCalib");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(c.WriteXml(element, &writer), 1);
  EXPECT_EQ(ChildNames(element), (std::vector<std::string>{"_lPrjTopo", "surfArea", "surfArea", "_CalibBmp",
                                                            "OverlapContourSet", "BlacklevelContourSet"}));
  const Node topo = element.FirstChildElement("_lPrjTopo");
  EXPECT_EQ(topo.Attributes().size(), 28u);
  EXPECT_EQ(topo.Attribute("nSurAreas"), "2");
  EXPECT_EQ(topo.Attribute("TP26"), "33");

  Loaded loaded;
  FrameAndLoad(document, writer, loaded);
  const SQVScatterCalibInfo summary = Summary();
  SQVDisplayCalib back;
  ASSERT_EQ(back.ReadXml(loaded.document.Root(), summary, loaded.map, nullptr), 1);
  ExpectIdentityOf(back, summary);
  // All 27 values come back, not only the first six.
  for (int k = 0; k < kQVPrjTopologyValues; ++k) EXPECT_EQ(back.topology.TP[k], c.topology.TP[k]) << k;
  ASSERT_EQ(back.topology.surfAreas.count, 2u);
  EXPECT_EQ(back.topology.surfAreas[1], c.topology.surfAreas[1]);
  EXPECT_EQ(std::memcmp(&back.CalibBmp.fmt, &c.CalibBmp.fmt, sizeof(SQVImgFormat)), 0);
  ASSERT_EQ(back.CalibBmp.frames.count, 2u);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(std::memcmp(back.CalibBmp.GetFrame(i)->pData, c.CalibBmp.GetFrame(i)->pData,
                          c.CalibBmp.GetFrame(i)->qBytes),
              0);
    EXPECT_EQ(back.CalibBmp.GetFrame(i)->iFrameNo, c.CalibBmp.GetFrame(i)->iFrameNo);
  }
  EXPECT_EQ(back.auxBmp.frames.count, 0u) << "the working image is not stored";
  EXPECT_EQ(back.OverlapContourSet.groups.count, c.OverlapContourSet.groups.count);
  EXPECT_EQ(back.OverlapContourSet.points.count, c.OverlapContourSet.points.count);
  EXPECT_EQ(back.BlacklevelContourSet.contours.groups.count, 3u);
  EXPECT_EQ(back.BlacklevelContourSet.adjustGain, 0.375f);
  EXPECT_EQ(back.BinarySize(), c.BinarySize());
}

TEST(DisplayCalibXml, NoSurfaceAreasWriteACountOfZeroAndNoElements) {
  SQVDisplayCalib c;
  Document document;
  Node element = document.AppendElement("ScatterCalib");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(c.WriteXml(element, &writer), 1);
  EXPECT_EQ(element.FirstChildElement("_lPrjTopo").Attribute("nSurAreas"), "0");
  EXPECT_FALSE(element.FirstChildElement("surfArea"));
  EXPECT_EQ(c.WriteXml(Node{}, &writer), 0);
  EXPECT_EQ(c.WriteXml(element, nullptr), 0);
}

TEST(DisplayCalibXml, APresentPartThatCannotBeReadIsReported) {
  struct Case {
    const char* name;
    const char* xml;
  };
  const Case cases[] = {
      {"bitmap with an inconsistent format",
       "<ScatterCalib><_CalibBmp _Width=\"4\" _Height=\"4\" _ChnPerPx=\"3\" _BitPerPx=\"96\" _BytPerBm=\"1\" "
       "_BytPerLn=\"48\" _PadPerLn=\"0\" _tChannel=\"3\" _tImage=\"6\" _tOrientate=\"0\" _tContent=\"0\" "
       "_tDesired=\"0\"><data/></_CalibBmp></ScatterCalib>"},
      {"overlap contours with a bad size", "<ScatterCalib><OverlapContourSet bInit=\"1\" imgSpaceW=\"0\"/></ScatterCalib>"},
      {"black-level set without its contours", "<ScatterCalib><BlacklevelContourSet bInit=\"1\"/></ScatterCalib>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVDisplayCalib record;
    EXPECT_EQ(ReadText(record, c.xml, Summary()), -1);
  }
  SQVDisplayCalib record;
  const SQVXmlBinaryBlockMap map;
  EXPECT_EQ(record.ReadXml(Node{}, Summary(), map, nullptr), 0);
  EXPECT_EQ(record.uid, 0u) << "untouched";
}

TEST(DisplayCalibBinarySize, CountsTopologyFramesAndContours) {
  {
    SQVDisplayCalib c;
    const SQVSurfaceArea area{};
    c.topology.surfAreas.Append(&area);
    c.topology.surfAreas.Append(&area);
    EXPECT_EQ(c.BinarySize(), 324u);
  }
  {
    SQVDisplayCalib c;
    EXPECT_EQ(c.BinarySize(), 268u);
    ASSERT_EQ(c.CalibBmp.Prepare(6, 4, kQVImgFloatBGR, 2, 1), 1);
    EXPECT_EQ(c.BinarySize(), 268u + 2u * 6u * 4u * 12u);
    c.CalibBmp.fmt.tDesired = -1;
    EXPECT_EQ(c.BinarySize(), 268u);
    ASSERT_EQ(qv_blacklevel_test::SetWithFullContours(c.BlacklevelContourSet, 16, 12, 2, 0, kQVOverlapBorderStick), 1);
    const uint64_t points = c.BlacklevelContourSet.contours.points.count;
    EXPECT_EQ(c.BinarySize(), 268u + 40u * points + 40u * 2u);
  }
}

}  // namespace
