#include <gtest/gtest.h>

#include <string>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/records/params/QVDesktopDisplayList.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"
#include "platform/xml/Node.h"

namespace {

namespace pt = platform::text;
using platform::xml::Document;
using platform::xml::Node;

// The first DesktopDisplay of a document made of the given elements.
struct Loaded {
  Document doc;
  Node root;
  explicit Loaded(const std::string& elements) {
    EXPECT_TRUE(doc.LoadXml("<root>" + elements + "</root>").Ok()) << elements;
    root = doc.Root();
  }
  Node First() const { return root.FirstChildElement("DesktopDisplay"); }
};

// The display of the element's example: 3840 x 1080 at the origin, one row
// of two parts, no rotation.
void MakeWall(SQVDesktopDisplay& d) {
  d.Init();
  d.sizeX = 3840;
  d.sizeY = 1080;
  d.rows = 1;
  d.cols = 2;
  ASSERT_EQ(d.MakeParts(), 1);
  d.SetNames(u"Wall");
  d.MakeIdent();
}

TEST(DesktopDisplayXml, TextFormOfTheExample) {
  SQVDesktopDisplay d;
  MakeWall(d);
  std::string text;
  d.AppendText(text);
  const std::string golden =
      "  <DesktopDisplay name=\"Wall\" core=\"\" posX=\"0\" posY=\"0\" sizeX=\"3840\" sizeY=\"1080\" rows=\"1\" "
      "cols=\"2\" rotation=\"-1\" >\n"
      "    <GridIdent strOSDispID=\"\" gridDisplayID=\"4294967295\" tAPI=\"unspecific\" rotateGrid=\"360\" "
      "rotateDisplay=\"360\" qRowConf=\"0\" qColConf=\"0\" dispW=\"0\" dispH=\"0\" />\n"
      "    <Part iRow=\"0\" iCol=\"0\" name=\"Wall  [ 0,0 ]\" "
      "hwID=\"00000000000000000000000000000F00000004380000000000000000\"/>\n"
      "    <Part iRow=\"0\" iCol=\"1\" name=\"Wall  [ 0,1 ]\" "
      "hwID=\"00000000000000000000000000000F00000004380000000000000001\"/>\n"
      "  </DesktopDisplay>\n\n";
  EXPECT_EQ(text, golden);

  Loaded in(golden);
  SQVDesktopDisplay back;
  back.Init();
  ASSERT_EQ(back.ReadXml(in.First()), 1);
  EXPECT_EQ(back.sizeX, 3840);
  EXPECT_EQ(back.cols, 2u);
  EXPECT_EQ(back.rotation, -1);
  EXPECT_EQ(back.gridIdent.gridDisplayID, 0xFFFFFFFFu);
  EXPECT_EQ(pt::TextOf(back.parts[1].name), u"Wall  [ 0,1 ]");
  EXPECT_EQ(pt::TextOf(back.strIdent), pt::TextOf(d.strIdent));
}

TEST(DesktopDisplayXml, WriteThenReadIsEqual) {
  SQVDesktopDisplay d;
  MakeWall(d);
  pt::CopyText(d.core, std::string_view("10.0.0.7"));
  d.posX = -3840;
  d.rotation = 180;
  d.gridIdent.gridDisplayID = 2;
  pt::CopyText(d.gridIdent.strOSDispID, std::string_view("\\\\.\\DISPLAY2"));
  d.gridIdent.tAPI = kQVGridApiNv;
  d.gridIdent.rotateGrid = 90;
  d.gridIdent.qRowConf = 1;
  d.gridIdent.qColConf = 2;
  d.gridIdent.dispW = 1920;
  d.gridIdent.dispH = 1080;
  ASSERT_EQ(d.MakeParts(), 1);
  d.SetNames(u"Wall \u00e9");
  d.MakeIdent();
  pt::CopyText(d.parts[0].hwID, std::u16string_view(u"NV-GRID-0"));

  Document doc;
  Node parent = doc.AppendElement("DesktopDisplayParam");
  ASSERT_EQ(d.WriteXml(parent), 1);
  EXPECT_EQ(d.WriteXml(Node()), 0);
  SQVDesktopDisplay back;
  back.Init();
  ASSERT_EQ(back.ReadXml(parent.FirstChildElement("DesktopDisplay")), 1);
  EXPECT_EQ(back.Equal(&d), 1);

  // The text form reads back the same.
  std::string text;
  d.AppendText(text);
  Loaded in(text);
  SQVDesktopDisplay fromText;
  fromText.Init();
  ASSERT_EQ(fromText.ReadXml(in.First()), 1);
  EXPECT_EQ(fromText.Equal(&d), 1);
}

TEST(DesktopDisplayXml, MarkupInNamesIsEscaped) {
  SQVDesktopDisplay d;
  MakeWall(d);
  d.gridIdent.gridDisplayID = 1;
  pt::CopyText(d.parts[1].hwID, std::u16string_view(u"id\"<&>"));
  pt::CopyText(d.gridIdent.strOSDispID, std::string_view("os\"&"));
  std::string text;
  d.AppendText(text);
  EXPECT_NE(text.find("hwID=\"id&quot;&lt;&amp;&gt;\""), std::string::npos) << text;
  Loaded in(text);
  SQVDesktopDisplay back;
  back.Init();
  ASSERT_EQ(back.ReadXml(in.First()), 1);
  EXPECT_EQ(pt::TextOf(back.parts[1].hwID), u"id\"<&>");
  EXPECT_EQ(pt::TextOf(back.gridIdent.strOSDispID), "os\"&");
}

TEST(DesktopDisplayXml, ReaderDefaultsAndRefusals) {
  struct Case {
    const char* what;
    const char* element;
    int result;
    uint32_t rows;
    uint32_t cols;
    int32_t rotation;
  } cases[] = {
      {"complete", R"(<DesktopDisplay sizeX="10" sizeY="5" rows="2" cols="3" rotation="90"/>)", 1, 2, 3, 90},
      {"sizeX 0", R"(<DesktopDisplay sizeX="0" sizeY="5"/>)", 0, 0, 0, -1},
      {"sizeY missing", R"(<DesktopDisplay sizeX="10"/>)", 0, 0, 0, -1},
      {"sizeX no number", R"(<DesktopDisplay sizeX="wide" sizeY="5"/>)", 0, 0, 0, -1},
      {"rows 0", R"(<DesktopDisplay sizeX="10" sizeY="5" rows="0" cols="2"/>)", 1, 1, 2, -1},
      {"rows no number", R"(<DesktopDisplay sizeX="10" sizeY="5" rows="two"/>)", 1, 1, 1, -1},
      {"rows negative", R"(<DesktopDisplay sizeX="10" sizeY="5" rows="-2"/>)", 1, 1, 1, -1},
      {"rotation no number", R"(<DesktopDisplay sizeX="10" sizeY="5" rotation="left"/>)", 1, 1, 1, -1},
      {"grid too large", R"(<DesktopDisplay sizeX="10" sizeY="5" rows="100000" cols="100000"/>)", -1, 0, 0, -1},
  };
  for (const Case& c : cases) {
    Loaded in(c.element);
    SQVDesktopDisplay d;
    d.Init();
    d.posX = 77;
    EXPECT_EQ(d.ReadXml(in.First()), c.result) << c.what;
    EXPECT_EQ(d.rows, c.rows) << c.what;
    EXPECT_EQ(d.cols, c.cols) << c.what;
    EXPECT_EQ(d.rotation, c.rotation) << c.what;
    EXPECT_EQ(d.posX, 0) << c.what;
    EXPECT_EQ(d.parts.Count(), static_cast<uint64_t>(c.rows) * c.cols) << c.what;
  }
  SQVDesktopDisplay d;
  d.Init();
  EXPECT_EQ(d.ReadXml(Node()), 0);
}

TEST(DesktopDisplayXml, GridIdentAttributes) {
  struct Case {
    const char* grid;
    int32_t tAPI;
    uint32_t gridDisplayID;
  } cases[] = {
      {R"(<GridIdent tAPI="NV" gridDisplayID="3"/>)", 1, 3},
      {R"(<GridIdent tAPI="Dwm"/>)", 3, 0xFFFFFFFFu},
      {R"(<GridIdent tAPI="unknown"/>)", 0, 0xFFFFFFFFu},
      {R"(<GridIdent tAPI="ati" gridDisplayID="-1"/>)", 2, 0xFFFFFFFFu},
      {R"(<GridIdent gridDisplayID="4294967295"/>)", 0, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    Loaded in(std::string(R"(<DesktopDisplay sizeX="10" sizeY="5">)") + c.grid + "</DesktopDisplay>");
    SQVDesktopDisplay d;
    d.Init();
    ASSERT_EQ(d.ReadXml(in.First()), 1) << c.grid;
    EXPECT_EQ(d.gridIdent.tAPI, c.tAPI) << c.grid;
    EXPECT_EQ(d.gridIdent.gridDisplayID, c.gridDisplayID) << c.grid;
    EXPECT_EQ(d.gridIdent.rotateGrid, 360) << c.grid;
  }
}

TEST(DesktopDisplayXml, NamesAndParts) {
  Loaded in(
      "<DesktopDisplay name=\"A/B:C\" core=\"10.1.1.1\" sizeX=\"100\" sizeY=\"50\" cols=\"2\">"
      "<Part iRow=\"5\" iCol=\"0\" name=\"far\" hwID=\"X\"/>"
      "<Part iRow=\"0\" iCol=\"1\" name=\"P|1\" hwID=\"HW-1\"/>"
      "<Part iRow=\"0\" iCol=\"0\" name=\"caf\xE9\"/>"
      "</DesktopDisplay>");
  SQVDesktopDisplay d;
  d.Init();
  ASSERT_EQ(d.ReadXml(in.First()), 1);
  EXPECT_EQ(pt::TextOf(d.name), u"A_B_C");
  EXPECT_STREQ(d.core, "10.1.1.1");
  // The Part at row 5 is ignored; part names come only from Part elements.
  EXPECT_EQ(pt::TextOf(d.parts[0].name), u"caf\u00e9") << "a byte that is not UTF-8 reads as Latin-1";
  EXPECT_EQ(pt::TextOf(d.parts[0].hwID), u"0A010101000000000000000000000064000000320000000000000000");
  EXPECT_EQ(pt::TextOf(d.parts[1].name), u"P_1");
  EXPECT_EQ(pt::TextOf(d.parts[1].hwID), u"HW-1");
}

TEST(DesktopDisplayXml, OverlongTexts) {
  const std::string longName(200, 'n');
  const std::string longId(300, 'h');
  const std::string longCore(100, '1');
  Loaded in("<DesktopDisplay name=\"" + longName + "\" core=\"" + longCore +
            "\" sizeX=\"10\" sizeY=\"5\"><Part iRow=\"0\" iCol=\"0\" name=\"" + longName + "\" hwID=\"" + longId +
            "\"/></DesktopDisplay>");
  SQVDesktopDisplay d;
  d.Init();
  ASSERT_EQ(d.ReadXml(in.First()), 1);
  EXPECT_EQ(pt::TextOf(d.name).size(), 127u);
  EXPECT_EQ(std::string(d.core).size(), 71u);
  EXPECT_EQ(pt::TextOf(d.parts[0].name).size(), 127u);
  EXPECT_EQ(pt::TextOf(d.parts[0].hwID).substr(0, 8), u"00000000") << "an id that does not fit is not cut";
}

TEST(DesktopDisplayXml, ParamSkipsUnusableDisplays) {
  Loaded in(
      "<DesktopDisplayParam>"
      "<DesktopDisplay name=\"one\" sizeX=\"10\" sizeY=\"5\"/>"
      "<DesktopDisplay name=\"broken\" sizeX=\"0\" sizeY=\"5\"/>"
      "<DesktopDisplay name=\"two\" posX=\"10\" sizeX=\"10\" sizeY=\"5\"/>"
      "</DesktopDisplayParam>");
  SQVDesktopDisplayParam param;
  param.list.Append(SQVDesktopDisplay::New());
  ASSERT_EQ(param.ReadXml(in.root.FirstChildElement("DesktopDisplayParam")), 1);
  ASSERT_EQ(param.list.count, 2);
  EXPECT_EQ(pt::TextOf(param.list.first->name), u"one");
  EXPECT_EQ(pt::TextOf(param.list.last->name), u"two");
  EXPECT_EQ(param.ReadXml(Node()), 0);

  Loaded bad(
      "<DesktopDisplayParam><DesktopDisplay sizeX=\"10\" sizeY=\"5\"/>"
      "<DesktopDisplay sizeX=\"10\" sizeY=\"5\" rows=\"70000\" cols=\"70000\"/></DesktopDisplayParam>");
  EXPECT_EQ(param.ReadXml(bad.root.FirstChildElement("DesktopDisplayParam")), -1);
  EXPECT_EQ(param.list.count, 0);
}

}  // namespace
