#include "core/records/params/QVVCRDef.h"
#include "core/records/params/QVDesktopDisplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

using platform::text::CopyText;
using platform::xml::Document;

namespace {

SQVVCRGroup MakeGroup(const char16_t* id, int32_t tEl, int32_t groupId, int32_t parent, int32_t left,
                      int32_t top, int32_t width, int32_t height) {
  SQVVCRGroup g;
  CopyText(g.el.hwID, std::u16string_view(id));
  g.el.tEl = tEl;
  g.id = groupId;
  g.el.idParent = parent;
  g.el.left = left;
  g.el.top = top;
  g.el.width = width;
  g.el.height = height;
  return g;
}

SQVVCRDisplay MakeDisplay(const char16_t* id, int32_t parent, int32_t left, int32_t top, int32_t width,
                          int32_t height) {
  SQVVCRDisplay d;
  CopyText(d.el.hwID, std::u16string_view(id));
  d.el.tEl = kQVVCRDisplay;
  d.el.idParent = parent;
  d.el.left = left;
  d.el.top = top;
  d.el.width = width;
  d.el.height = height;
  return d;
}

// Root 1000 x 500, a core group at (10, 20), a display group at (5, 5) in it
// and one display at (1, 2) in that.
void FillTree(SQVVCRDef& def) {
  def.iNextId = 2;
  def.fCntSpaceMode = 9;
  def.defRootW = 1000;
  def.defRootH = 500;
  def.shiftX = 3;
  SQVVCRGroup root = MakeGroup(u"Root", kQVVCRRoot, 0, 0, 0, 0, 1000, 500);
  SQVVCRGroup core = MakeGroup(u"core-1", kQVVCRCoreGroup, 1, 0, 10, 20, 800, 400);
  SQVVCRGroup desk = MakeGroup(u"\\\\.\\DISPLAY1", kQVVCRDisplayGroup, 2, 1, 5, 5, 400, 300);
  desk.qRow = 1;
  desk.qCol = 2;
  desk.el.fParam = 12;
  def.Group.Append(&root);
  def.Group.Append(&core);
  def.Group.Append(&desk);
  SQVVCRDisplay d = MakeDisplay(u"Proj\u00e9", 2, 1, 2, 100, 50);
  d.el.iCol = 1;
  d.leftO = -4;
  d.bottomPOS = 7;
  def.Display.Append(&d);
  SQVVCRRawData r;
  CopyText(r.hwID, std::u16string_view(u"raw-1"));
  r.desktW = 1920;
  r.desktH = 1080;
  r.cntL = 0.5f;
  r.cntR = 1.0f;
  r.gridR = 1;
  r.gridC = 2;
  CopyText(r.core, std::string_view("host-a"));
  def.RawData.Append(&r);
}

int32_t ReadFrom(SQVVCRDef& def, const std::string& xml) {
  Document doc;
  EXPECT_TRUE(doc.LoadXml(xml).Ok()) << xml;
  return def.ReadXml(doc.Root());
}

std::string Group(int32_t id, int32_t parent, int32_t tEl, const char* hw = "g") {
  return "<Group hwID='" + std::string(hw) + "' tEl='" + std::to_string(tEl) + "' id='" + std::to_string(id) +
         "' idParent='" + std::to_string(parent) + "'/>";
}

std::string Display(const char* hw, int32_t parent) {
  return "<Display hwID='" + std::string(hw) + "' tEl='254' idParent='" + std::to_string(parent) + "'/>";
}

}  // namespace

TEST(QVVCRDefTest, ElementIsWrittenOnlyWithDisplaysAndGroups) {
  SQVVCRDef def;
  EXPECT_FALSE(def.HasDisplaysAndGroups());
  SQVVCRDisplay d = MakeDisplay(u"d", 0, 0, 0, 1, 1);
  def.Display.Append(&d);
  EXPECT_FALSE(def.HasDisplaysAndGroups());
  SQVVCRGroup g = MakeGroup(u"r", 0, 0, 0, 0, 0, 1, 1);
  def.Group.Append(&g);
  EXPECT_TRUE(def.HasDisplaysAndGroups());
  def.Display.count = 0;
  EXPECT_FALSE(def.HasDisplaysAndGroups());
}

TEST(QVVCRDefTest, ElementTextHasTheFileLines) {
  SQVVCRDef def;
  FillTree(def);
  def.Group.count = 1;
  std::string text;
  ASSERT_EQ(def.WriteXml(text), 1);
  EXPECT_EQ(
      text,
      "    <VCR fCntSpaceMode=\"9\" defRootW=\"1000\" defRootH=\"500\" shiftX=\"3\" shiftY=\"0\">\n"
      "      <Display hwID=\"Proj\xC3\xA9\" tEl=\"254\" left=\"1\" top=\"2\" width=\"100\" height=\"50\" "
      "pureL=\"0\" pureT=\"0\" pureW=\"0\" pureH=\"0\" idParent=\"2\" fParam=\"0\" iRow=\"0\" iCol=\"1\" "
      "leftO=\"-4\" topO=\"0\" rightO=\"0\" bottomO=\"0\" leftPO=\"0\" topPO=\"0\" rightPO=\"0\" "
      "bottomPO=\"0\" leftPOS=\"0\" topPOS=\"0\" rightPOS=\"0\" bottomPOS=\"7\" />\n"
      "      <Group hwID=\"Root\" tEl=\"0\" left=\"0\" top=\"0\" width=\"1000\" height=\"500\" pureL=\"0\" "
      "pureT=\"0\" pureW=\"0\" pureH=\"0\" idParent=\"0\" fParam=\"0\" iRow=\"0\" iCol=\"0\" id=\"0\" "
      "qRow=\"0\" qCol=\"0\" />\n"
      "      <RawData hwID=\"raw-1\" parentHWID=\"\" desktX=\"0\" desktY=\"0\" desktW=\"1920\" "
      "desktH=\"1080\" cntL=\"1056964608\" cntT=\"0\" cntR=\"1065353216\" cntB=\"0\" gridR=\"1\" "
      "gridC=\"2\" core=\"host-a\" />\n"
      "    </VCR>\n");
}

TEST(QVVCRDefTest, WrittenElementReadsBackEqual) {
  SQVVCRDef def;
  FillTree(def);
  std::string text;
  ASSERT_EQ(def.WriteXml(text), 1);
  SQVVCRDef back;
  ASSERT_EQ(ReadFrom(back, text), 1);
  EXPECT_EQ(back.fCntSpaceMode, 9u);
  EXPECT_EQ(back.defRootW, 1000);
  EXPECT_EQ(back.shiftX, 3);
  EXPECT_EQ(back.iNextId, 2);
  ASSERT_EQ(back.Group.count, 3u);
  ASSERT_EQ(back.Display.count, 1u);
  ASSERT_EQ(back.RawData.count, 1u);
  EXPECT_EQ(std::memcmp(&back.Group[2], &def.Group[2], sizeof(SQVVCRGroup)), 0);
  EXPECT_EQ(std::memcmp(&back.Display[0], &def.Display[0], sizeof(SQVVCRDisplay)), 0);
  EXPECT_EQ(std::memcmp(&back.RawData[0], &def.RawData[0], sizeof(SQVVCRRawData)), 0);
}

TEST(QVVCRDefTest, FirstGroupMustBeTheRoot) {
  struct Case {
    const char* what;
    std::string root;
  } cases[] = {
      {"root id 1", Group(1, 0, 0)},
      {"root with a parent", Group(0, 3, 0)},
      {"root of kind 1", Group(0, 0, 1)},
  };
  for (const Case& c : cases) {
    SQVVCRDef def;
    EXPECT_EQ(ReadFrom(def, "<VCR defRootW='10'>" + c.root + Group(4, 0, 1) + Display("d", 0) + "</VCR>"), -1)
        << c.what;
    EXPECT_EQ(def.Group.count, 0u) << c.what;
    EXPECT_EQ(def.Display.count, 0u) << c.what;
    EXPECT_EQ(def.defRootW, 0) << c.what;
    EXPECT_EQ(def.iNextId, -1) << c.what;
  }
}

TEST(QVVCRDefTest, GroupsAreRenumberedAndParentsFollowTheirOldIds) {
  SQVVCRDef def;
  ASSERT_EQ(ReadFrom(def, "<VCR>" + Group(0, 0, 0) + Group(5, 0, 1) + Group(9, 5, 2) + Display("a", 5) +
                              Display("b", 9) + Display("c", 7) + "</VCR>"),
            1);
  ASSERT_EQ(def.Group.count, 3u);
  EXPECT_EQ(def.Group[1].id, 1);
  EXPECT_EQ(def.Group[2].id, 2);
  EXPECT_EQ(def.Group[2].el.idParent, 1);
  EXPECT_EQ(def.Display[0].el.idParent, 1);
  EXPECT_EQ(def.Display[1].el.idParent, 2);
  EXPECT_EQ(def.Display.count, 2u);  // "c" names no group: dropped
  EXPECT_EQ(def.iNextId, 2);

  // Swapped ids map once, through the ids as they stood.
  ASSERT_EQ(ReadFrom(def, "<VCR>" + Group(0, 0, 0) + Group(2, 0, 1) + Group(1, 0, 1) + Display("a", 2) +
                              Display("b", 1) + "</VCR>"),
            1);
  EXPECT_EQ(def.Display[0].el.idParent, 1);
  EXPECT_EQ(def.Display[1].el.idParent, 2);
}

TEST(QVVCRDefTest, ReadingRulesForAttributesAndEntries) {
  SQVVCRDef def;
  ASSERT_EQ(ReadFrom(def, "<VCR fCntSpaceMode='255' defRootW='0' defRootH='-3' shiftX='-1' shiftY='4'>" +
                              Group(0, 0, 0, "") + "<Display hwID='big' tEl='300' idParent='0'/>" +
                              "<Display tEl='254' idParent='0'/>" + Display("orphan", -1) +
                              "<Group hwID='x' tEl='1' idParent='0'/>" +
                              "<RawData hwID='r' cntL='1056964608' cntB='1065353216' core='" +
                              std::string(80, 'c') + "'/><RawData cntL='1'/><RawData hwID=''/>" + "</VCR>"),
            1);
  EXPECT_EQ(def.fCntSpaceMode, 31u);
  EXPECT_EQ(def.defRootW, 0);
  EXPECT_EQ(def.defRootH, 0);
  EXPECT_EQ(def.shiftX, 0);
  EXPECT_EQ(def.shiftY, 4);
  // A group without hwID stays; one without id (-1) does not.
  ASSERT_EQ(def.Group.count, 1u);
  // Only the display with an id and a parent stays; tEl 300 reads as 255.
  ASSERT_EQ(def.Display.count, 1u);
  EXPECT_EQ(def.Display[0].el.tEl, 255);
  ASSERT_EQ(def.RawData.count, 1u);
  EXPECT_EQ(def.RawData[0].cntL, 0.5f);
  EXPECT_EQ(def.RawData[0].cntB, 1.0f);
  EXPECT_EQ(std::strlen(def.RawData[0].core), 71u);

  EXPECT_EQ(def.ReadXml(platform::xml::Node()), 0);
  EXPECT_EQ(def.RawData.count, 0u);
}

TEST(QVVCRDefTest, OverlongHwIdIsLeftEmpty) {
  SQVVCRDef def;
  ASSERT_EQ(ReadFrom(def, "<VCR>" + Group(0, 0, 0, std::string(260, 'h').c_str()) +
                              Display(std::string(259, 'd').c_str(), 0) +
                              Display(std::string(260, 'e').c_str(), 0) + "</VCR>"),
            1);
  EXPECT_EQ(def.Group[0].el.hwID[0], u'\0');
  ASSERT_EQ(def.Display.count, 1u);  // the too-long display id reads empty and is dropped
  EXPECT_EQ(def.Display[0].el.hwID[258], u'd');
}

TEST(QVVCRDefTest, CopyIsDeep) {
  SQVVCRDef def;
  FillTree(def);
  SQVVCRDef copy;
  ASSERT_EQ(copy.CopyFrom(def), 1);
  def.Group[1].el.left = 999;
  def.Release();
  ASSERT_EQ(copy.Group.count, 3u);
  EXPECT_EQ(copy.Group[1].el.left, 10);
  EXPECT_EQ(copy.Display[0].leftO, -4);
  EXPECT_EQ(copy.RawData[0].cntL, 0.5f);
  EXPECT_EQ(copy.iNextId, 2);
  EXPECT_EQ(copy.fCntSpaceMode, 9u);
}

TEST(QVVCRDefTest, ElementRectIsInRootCoordinatesWithTheOuterGroupSize) {
  SQVVCRDef def;
  FillTree(def);
  const SQVVCRElement* display = def.FindElement(u"Proj\u00e9");
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display, &def.Display[0].el);
  int32_t x = 0, y = 0, w = 0, h = 0, ow = 0, oh = 0;
  const SQVVCRElement* outer = def.GetElementRect(*display, &x, &y, &w, &h, &ow, &oh);
  EXPECT_EQ(outer, &def.Group[0].el);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 27);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  EXPECT_EQ(ow, 1000);
  EXPECT_EQ(oh, 500);
  EXPECT_EQ(def.FindElement(u"core-1"), &def.Group[1].el);
  EXPECT_EQ(def.FindElement(u"proj\u00e9"), nullptr);
  EXPECT_EQ(def.FindElement(u""), nullptr);

  // A group that is its own parent does not hang the walk.
  def.Group[1].el.idParent = 1;
  def.GetElementRect(*display, &x, &y, &w, &h, &ow, &oh);
  EXPECT_EQ(ow, 800);
}

TEST(QVVCRDefTest, ParentChainsMustReachTheRoot) {
  struct Case {
    const char* what;
    std::string groups;
    int32_t result;
  } cases[] = {
      {"two groups naming each other", Group(0, 0, 0) + Group(1, 2, 1) + Group(2, 1, 2), -1},
      {"a group that is its own parent", Group(0, 0, 0) + Group(3, 3, 1), -1},
      {"a cycle below a good branch", Group(0, 0, 0) + Group(1, 0, 1) + Group(2, 4, 2) + Group(4, 2, 2), -1},
      {"a parent that names no group", Group(0, 0, 0) + Group(1, 0, 1) + Group(2, 8, 2), -1},
      {"groups stored after their children", Group(0, 0, 0) + Group(7, 5, 2) + Group(5, 3, 2) + Group(3, 0, 1),
       1},
  };
  for (const Case& c : cases) {
    SQVVCRDef def;
    EXPECT_EQ(ReadFrom(def, "<VCR defRootW='10'>" + c.groups + Display("d", 0) + "</VCR>"), c.result) << c.what;
    if (c.result < 0) {
      EXPECT_EQ(def.Group.count, 0u) << c.what;
      EXPECT_EQ(def.Display.count, 0u) << c.what;
      EXPECT_EQ(def.defRootW, 0) << c.what;
    }
  }
  // Children first: ids follow array order and parents follow their ids.
  SQVVCRDef def;
  ASSERT_EQ(ReadFrom(def, "<VCR>" + Group(0, 0, 0) + Group(7, 5, 2) + Group(5, 3, 2) + Group(3, 0, 1) +
                              Display("d", 7) + "</VCR>"),
            1);
  EXPECT_EQ(def.Group[1].el.idParent, 2);
  EXPECT_EQ(def.Group[2].el.idParent, 3);
  EXPECT_EQ(def.Group[3].el.idParent, 0);
  EXPECT_EQ(def.Display[0].el.idParent, 1);

  // Displays without any group are not kept.
  ASSERT_EQ(ReadFrom(def, "<VCR>" + Display("d", 0) + "</VCR>"), 1);
  EXPECT_EQ(def.Display.count, 0u);
}

TEST(QVVCRDefTest, OwnerGroupOfDisplaysAndGroups) {
  SQVVCRDef def;
  FillTree(def);
  SQVVCRDisplay loose = MakeDisplay(u"loose", 0, 0, 0, 1, 1);
  loose.el.tEl = kQVVCRDisplayGroup;  // reached itself: no group id
  def.Display.Append(&loose);
  SQVVCRDisplay lost = MakeDisplay(u"lost", 42, 0, 0, 1, 1);
  def.Display.Append(&lost);

  struct Case {
    const char16_t* id;
    int32_t result;
    int32_t left, top, width, height, group;
  } cases[] = {
      {u"Proj\u00e9", 1, 5, 5, 400, 300, 2},  // a display: its display group
      {u"core-1", 1, 10, 20, 800, 400, 1},    // a group: itself
      {u"\\\\.\\DISPLAY1", 1, 5, 5, 400, 300, 2},
      {u"loose", 1, 0, 0, 1, 1, -1},
      {u"lost", 0, 0, 0, 0, 0, -1},
      {u"nobody", 0, 0, 0, 0, 0, -1},
      {u"", 0, 0, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    int32_t x = 7, y = 7, w = 7, h = 7, id = 7;
    EXPECT_EQ(def.FindOwnerGroup(c.id, &x, &y, &w, &h, &id), c.result);
    EXPECT_EQ(x, c.left);
    EXPECT_EQ(y, c.top);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(id, c.group);
  }
  // A display group whose parent chain loops ends as not found.
  def.Display[0].el.tEl = kQVVCRDisplay;
  def.Group[2].el.tEl = kQVVCRUndefined;
  def.Group[1].el.tEl = kQVVCRUndefined;
  def.Group[1].el.idParent = 2;
  int32_t id = 0;
  EXPECT_EQ(def.FindOwnerGroup(u"Proj\u00e9", nullptr, nullptr, nullptr, nullptr, &id), 0);
  EXPECT_EQ(id, -1);
}

namespace {

// A 2 x 3 display group (id 2) whose displays carry distinct overlaps.
void FillGrid(SQVVCRDef& def) {
  SQVVCRGroup root = MakeGroup(u"Root", kQVVCRRoot, 0, 0, 0, 0, 3000, 2000);
  SQVVCRGroup core = MakeGroup(u"", kQVVCRCoreGroup, 1, 0, 0, 0, 3000, 2000);
  SQVVCRGroup desk = MakeGroup(u"DESK", kQVVCRDisplayGroup, 2, 1, 0, 0, 3000, 2000);
  desk.qRow = 2;
  desk.qCol = 3;
  SQVVCRGroup single = MakeGroup(u"SINGLE", kQVVCRDisplayGroup, 3, 1, 0, 0, 100, 100);
  single.qRow = 1;
  single.qCol = 1;
  def.Group.Append(&root);
  def.Group.Append(&core);
  def.Group.Append(&desk);
  def.Group.Append(&single);
  for (int32_t r = 0; r < 2; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      std::u16string id = u"out-" + std::u16string(1, char16_t(u'0' + r)) + std::u16string(1, char16_t(u'0' + c));
      SQVVCRDisplay d = MakeDisplay(id.c_str(), 2, 0, 0, 1000, 1000);
      d.el.iRow = r;
      d.el.iCol = c;
      d.leftO = c == 0 ? 0 : 10 * c + r;  // the first display found per column wins
      d.topO = r == 0 ? 0 : 100 + c;
      def.Display.Append(&d);
    }
  }
  SQVVCRDisplay odd = MakeDisplay(u"odd", 2, 0, 0, 1, 1);
  odd.el.iCol = 9;  // outside the grid: ignored
  odd.el.iRow = -1;
  def.Display.Append(&odd);
  SQVVCRDisplay one = MakeDisplay(u"one", 3, 0, 0, 100, 100);
  def.Display.Append(&one);
}

}  // namespace

TEST(QVVCRDefTest, GridOverlapsPerColumnAndRow) {
  SQVVCRDef def;
  FillGrid(def);
  CQVArrayT<int32_t> out;
  ASSERT_EQ(def.GetGridOverlaps(2, 1, out), 1);
  ASSERT_EQ(out.count, 3u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 10);
  EXPECT_EQ(out[2], 20);
  ASSERT_EQ(def.GetGridOverlaps(2, 0, out), 1);
  ASSERT_EQ(out.count, 2u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 100);
  for (int32_t group : {3, 1, 0, -1, 17}) {  // 1 x 1, no grid, unknown
    EXPECT_EQ(def.GetGridOverlaps(group, 1, out), 0) << group;
    EXPECT_EQ(out.count, 0u) << group;
  }
}

TEST(QVVCRDefTest, DisplayOutputTakesWhatIsNotSetYet) {
  SQVVCRDef def;
  FillGrid(def);
  SQVDesktopDisplay desktop;
  desktop.Init();
  desktop.sizeX = 3840;
  desktop.sizeY = 2160;
  CopyText(desktop.name, std::u16string_view(u"OTHER"));
  desktop.rows = 1;
  desktop.cols = 2;
  ASSERT_EQ(desktop.MakeParts(), 1);
  CopyText(desktop.parts[0].hwID, std::u16string_view(u"nobody"));
  CopyText(desktop.parts[1].hwID, std::u16string_view(u"out-12"));

  // By the output's own id.
  SQVWarpOutputDesc out;
  CopyText(out.hwID, std::u16string_view(u"DESK"));
  EXPECT_TRUE(QVApplyVCRToDisplayOutput(&out, &desktop, &def));
  EXPECT_EQ(out.flags, kQVOutputContentSizeSet | kQVOutputColOverlapsSet | kQVOutputRowOverlapsSet);
  EXPECT_EQ(out.cntW, 3000);
  EXPECT_EQ(out.cntH, 2000);
  ASSERT_EQ(out.qColOverlap, 3);
  EXPECT_EQ(out.colOverlap[2], 20);
  ASSERT_EQ(out.qRowOverlap, 2);
  EXPECT_EQ(out.rowOverlap[1], 100);
  EXPECT_FALSE(QVApplyVCRToDisplayOutput(&out, &desktop, &def));  // everything set already

  // Parts already set stay; the desktop display's parts find the owner group.
  SQVWarpOutputDesc partly;
  partly.flags = kQVOutputContentSizeSet | kQVOutputRowOverlapsSet;
  partly.cntW = 5;
  EXPECT_TRUE(QVApplyVCRToDisplayOutput(&partly, &desktop, &def));
  EXPECT_EQ(partly.cntW, 5);
  EXPECT_EQ(partly.qRowOverlap, 0);
  EXPECT_EQ(partly.qColOverlap, 3);

  // An output named differently from the desktop display, without a group of
  // its own: only the desktop size.
  SQVWarpOutputDesc foreign;
  CopyText(foreign.hwID, std::u16string_view(u"elsewhere"));
  EXPECT_TRUE(QVApplyVCRToDisplayOutput(&foreign, &desktop, &def));
  EXPECT_EQ(foreign.flags, kQVOutputContentSizeSet);
  EXPECT_EQ(foreign.cntW, 3840);
  EXPECT_EQ(foreign.cntH, 2160);

  // A 1 x 1 group gives its size but no overlaps; nothing at all without a
  // definition, a desktop display or a size.
  SQVWarpOutputDesc single;
  CopyText(single.hwID, std::u16string_view(u"SINGLE"));
  EXPECT_TRUE(QVApplyVCRToDisplayOutput(&single, nullptr, &def));
  EXPECT_EQ(single.flags, kQVOutputContentSizeSet);
  SQVWarpOutputDesc none;
  EXPECT_FALSE(QVApplyVCRToDisplayOutput(&none, nullptr, nullptr));
  EXPECT_FALSE(QVApplyVCRToDisplayOutput(&none, nullptr, &def));
  EXPECT_FALSE(QVApplyVCRToDisplayOutput(nullptr, &desktop, &def));
  desktop.Clear();
}

TEST(QVVCRDefTest, GridOverlapsRefuseGridsNoDisplayCanHave) {
  SQVVCRDef def;
  FillGrid(def);
  def.Group[2].qCol = 2147483647;
  CQVArrayT<int32_t> out;
  EXPECT_EQ(def.GetGridOverlaps(2, 1, out), 0);
  EXPECT_EQ(def.GetGridOverlaps(2, 0, out), 0);
  EXPECT_EQ(out.count, 0u);
}
