// The logicalDisplay element of the surface definition file, and the whole
// file written in its order and loaded back.

#include "core/records/params/QVSurfaceDef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/records/params/tests/QVSurfaceDefHarness.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

namespace pt = platform::text;
namespace ts = platform::testsupport;
using platform::xml::Document;
using surfacedef_harness::SurfaceFile;

// Reads the first logicalDisplay element of the text.
int32_t Read(SQVLogicalDisplay& d, const std::string& element) {
  Document doc;
  EXPECT_TRUE(doc.LoadXml("<Qelvar>" + element + "</Qelvar>").Ok()) << element;
  d.Init();
  return QVReadLogicalDisplayXml(&d, doc.Root().FirstChildElement("logicalDisplay"));
}

std::string Element(const std::string& attributes, const std::string& body) {
  return "<logicalDisplay " + attributes + " >" + body + "</logicalDisplay>";
}

const std::string kNamed = "name=\"Stage\" idString=\"ABSDEVICE\\DISPLAY\\{1}\\0000\"";
const std::string kTopology = "<topology rows=\"1\" cols=\"2\" />";
const std::string kMember = "<display iRow=\"0\" iCol=\"0\" sizeX=\"1920\" sizeY=\"1080\" core=\"10.0.0.5\" />";

SQVLogicalDisplayMember Member(int32_t row, int32_t col, const char* core, const char16_t* hwID, const char* info) {
  SQVLogicalDisplayMember m;
  m.iRow = row;
  m.iCol = col;
  m.posX = 1920 * col;
  m.posY = -40;
  m.sizeX = 1920;
  m.sizeY = 1080 + col;
  pt::CopyText(m.core, std::string_view(core));
  pt::CopyText(m.hwID, std::u16string_view(hwID));
  pt::CopyText(m.strInfo, std::string_view(info));
  return m;
}

SQVLogicalDisplay* AddDisplay(SQVLogicalDisplayList& list, const char* name, const char16_t* id,
                              std::vector<SQVLogicalDisplayMember> members, int32_t rows = 1, int32_t cols = 2) {
  auto* d = new SQVLogicalDisplay;
  d->Init();
  pt::CopyText(d->name, std::string_view(name));
  pt::CopyText(d->idString, std::u16string_view(id));
  d->rows = rows;
  d->cols = cols;
  d->bAvailable = 1;
  for (const SQVLogicalDisplayMember& m : members) d->members.Append(&m);
  list.PushBack(d);
  return d;
}

void ExpectSameMember(const SQVLogicalDisplayMember& a, const SQVLogicalDisplayMember& b) {
  EXPECT_EQ(a.iRow, b.iRow);
  EXPECT_EQ(a.iCol, b.iCol);
  EXPECT_EQ(a.posX, b.posX);
  EXPECT_EQ(a.posY, b.posY);
  EXPECT_EQ(a.sizeX, b.sizeX);
  EXPECT_EQ(a.sizeY, b.sizeY);
  EXPECT_EQ(pt::TextOf(a.hwID), pt::TextOf(b.hwID));
  EXPECT_EQ(pt::TextOf(a.core), pt::TextOf(b.core));
  EXPECT_EQ(pt::TextOf(a.strInfo), pt::TextOf(b.strInfo));
}

void ExpectSameDisplay(const SQVLogicalDisplay& a, const SQVLogicalDisplay& b) {
  EXPECT_EQ(a.bAvailable, b.bAvailable);
  EXPECT_EQ(pt::TextOf(a.name), pt::TextOf(b.name));
  EXPECT_EQ(pt::TextOf(a.idString), pt::TextOf(b.idString));
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.cols, b.cols);
  ASSERT_EQ(a.members.count, b.members.count);
  for (uint64_t i = 0; i < a.members.count; ++i) ExpectSameMember(a.members[i], b.members[i]);
}

// ---------------------------------------------------------------------------
// Reading

TEST(LogicalDisplayXml, ReaderResults) {
  struct Case {
    const char* what;
    std::string element;
    int32_t result;
  };
  const Case cases[] = {
      {"a complete element", Element(kNamed, kTopology + kMember), 1},
      {"no topology", Element(kNamed, kMember), -1},
      {"a topology without rows", Element(kNamed, "<topology cols=\"2\" />" + kMember), 0},
      {"no display", Element(kNamed, kTopology), -1},
      {"no name", Element("idString=\"X\"", kTopology + kMember), -1},
      {"an empty name", Element("name=\"\" idString=\"X\"", kTopology + kMember), -1},
      {"a name of 72 bytes", Element("name=\"" + std::string(72, 'n') + "\" idString=\"X\"", kTopology + kMember), -1},
      {"a name of 71 bytes", Element("name=\"" + std::string(71, 'n') + "\" idString=\"X\"", kTopology + kMember), 1},
      {"no idString", Element("name=\"A\"", kTopology + kMember), -1},
      {"an idString of 260 characters",
       Element("name=\"A\" idString=\"" + std::string(260, 'i') + "\"", kTopology + kMember), -1},
      {"a display without iRow", Element(kNamed, kTopology + kMember + "<display iCol=\"1\" sizeX=\"1\" sizeY=\"1\" core=\"c\" />"), -1},
      {"a display with an iRow that is no number",
       Element(kNamed, kTopology + "<display iRow=\"x\" iCol=\"1\" sizeX=\"1\" sizeY=\"1\" core=\"c\" />"), -1},
      {"a display with a hardware id and no core",
       Element(kNamed, kTopology + "<display iRow=\"0\" iCol=\"1\" sizeX=\"1\" sizeY=\"1\" hwID=\"HW\" core=\"\" />"), 1},
      {"a display with neither core nor hardware id",
       Element(kNamed, kTopology + "<display iRow=\"0\" iCol=\"1\" sizeX=\"1\" sizeY=\"1\" core=\"\" />"), -1},
      {"a display without a size", Element(kNamed, kTopology + "<display iRow=\"0\" iCol=\"1\" core=\"c\" />"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVLogicalDisplay d;
    EXPECT_EQ(Read(d, c.element), c.result);
    if (c.result == -1) {
      EXPECT_EQ(d.members.count, 0u) << "a refused element leaves the record reset";
      EXPECT_EQ(d.name[0], '\0');
      EXPECT_EQ(d.idCalib, -1);
      EXPECT_EQ(d.prevAvailable, -1);
    }
  }
  SQVLogicalDisplay d;
  d.Init();
  EXPECT_EQ(QVReadLogicalDisplayXml(&d, platform::xml::Node{}), 0);
}

TEST(LogicalDisplayXml, AvailabilityAndFieldsAsRead) {
  struct Case {
    const char* attribute;
    int32_t available;
  };
  const Case cases[] = {{"", 1}, {"bAvailable=\"0\"", 0}, {"bAvailable=\"-2\"", 0},
                        {"bAvailable=\"7\"", 1}, {"bAvailable=\"yes\"", 1}};
  for (const Case& c : cases) {
    SQVLogicalDisplay d;
    ASSERT_EQ(Read(d, Element(kNamed + " " + c.attribute, kTopology + kMember)), 1) << c.attribute;
    EXPECT_EQ(d.bAvailable, c.available) << c.attribute;
  }

  SQVLogicalDisplay d;
  const std::string longCore(90, '7');
  ASSERT_EQ(Read(d, Element(kNamed, "<topology rows=\"3\" cols=\"x\" />"
                                    "<display iRow=\"2\" iCol=\"9\" posX=\"-5\" posY=\"q\" sizeX=\"10\" sizeY=\"20\" "
                                    "hwID=\"" + std::string(300, 'h') + "\" core=\"" + longCore + "\" />")),
            0)
      << "no columns: read, but not valid";
  EXPECT_EQ(d.rows, 3);
  EXPECT_EQ(d.cols, 0);
  ASSERT_EQ(d.members.count, 1u);
  const SQVLogicalDisplayMember& m = d.members[0];
  EXPECT_EQ(m.iRow, 2) << "members are not checked against the grid";
  EXPECT_EQ(m.iCol, 9);
  EXPECT_EQ(m.posX, -5);
  EXPECT_EQ(m.posY, 0);
  EXPECT_EQ(std::string(pt::TextOf(m.core)), longCore.substr(0, 71)) << "the core is cut";
  EXPECT_EQ(m.hwID[0], u'\0') << "a hardware id that does not fit is not taken";
  EXPECT_EQ(m.fState, 0u);
  EXPECT_EQ(m.remoteDesc.iDisplayNo, -1);
  EXPECT_EQ(d.idCalib, -1);
  EXPECT_EQ(d.fState, 0u);
}

// ---------------------------------------------------------------------------
// Writing

TEST(LogicalDisplayXml, TheWrittenText) {
  SQVLogicalDisplayList list;
  AddDisplay(list, "Stage", u"ABSDEVICE\\DISPLAY\\{1}\\0000",
             {Member(0, 0, "", u"HW-0", ""), Member(0, 1, "10.0.0.5", u"", "<i a=\"1\"/>")});
  std::string text = "old";
  ASSERT_EQ(QVWriteLogicalDisplaysXml(list, text, false, false), 1);
  EXPECT_EQ(text,
            "old"
            "  <logicalDisplay bAvailable=\"1\" name=\"Stage\" idString=\"ABSDEVICE\\DISPLAY\\{1}\\0000\" >\n"
            "    <topology rows=\"1\" cols=\"2\" />\n"
            "    <display iRow=\"0\" iCol=\"0\" posX=\"0\" posY=\"-40\" sizeX=\"1920\" sizeY=\"1080\" hwID=\"HW-0\" "
            "core=\"\" />\n"
            "    <display iRow=\"0\" iCol=\"1\" posX=\"1920\" posY=\"-40\" sizeX=\"1920\" sizeY=\"1081\" "
            "core=\"10.0.0.5\" ><![CDATA[<i a=\"1\"/>]]></display>\n"
            "  </logicalDisplay>\n\n");
}

TEST(LogicalDisplayXml, HeaderAndClosingOnAnEmptyList) {
  SQVLogicalDisplayList list;
  std::string text = "stale";
  ASSERT_EQ(QVWriteLogicalDisplaysXml(list, text, true, true), 1);
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"11064\"/>\n\n"
            "</Qelvar>\n");
  text = "kept";
  ASSERT_EQ(QVWriteLogicalDisplaysXml(list, text, false, true), 1);
  EXPECT_EQ(text, "kept</Qelvar>\n");
}

TEST(LogicalDisplayXml, OnlyWritableDisplaysAndValidMembersAreWritten) {
  SQVLogicalDisplayList list;
  AddDisplay(list, "", u"ID-1", {Member(0, 0, "c", u"", "")});
  AddDisplay(list, "NoId", u"", {Member(0, 0, "c", u"", "")});
  AddDisplay(list, "NoGrid", u"ID-3", {Member(0, 0, "c", u"", "")}, 0, 1);
  AddDisplay(list, "NoMembers", u"ID-4", {});
  // Its only member is not valid: written, it would be refused on load and
  // take the whole file with it.
  AddDisplay(list, "InvalidOnly", u"ID-5", {Member(0, 0, "", u"", "")});
  AddDisplay(list, "Mixed", u"ID-6", {Member(0, 0, "", u"", ""), Member(0, 1, "c", u"", "")});
  std::string text;
  ASSERT_EQ(QVWriteLogicalDisplaysXml(list, text, true, true), 1);
  Document doc;
  ASSERT_TRUE(doc.LoadXml(text).Ok());
  std::vector<std::string> names;
  for (platform::xml::Node e : doc.Root().ChildElements("logicalDisplay")) names.push_back(*e.Attribute("name"));
  EXPECT_EQ(names, std::vector<std::string>{"Mixed"});
  SQVLogicalDisplay back;
  back.Init();
  ASSERT_EQ(QVReadLogicalDisplayXml(&back, doc.Root().FirstChildElement("logicalDisplay")), 1);
  ASSERT_EQ(back.members.count, 1u);
  EXPECT_EQ(back.members[0].iCol, 1);
}

TEST(LogicalDisplayXml, WriteThenReadGivesTheSameRecords) {
  struct Case {
    const char* what;
    const char* name;
    const char16_t* id;
    const char* core;
    const char16_t* hwID;
    std::string info;
  };
  const Case cases[] = {
      {"plain", "Stage", u"ABSDEVICE\\DISPLAY\\{2}\\0000", "10.0.0.5", u"", "<ident/>"},
      {"markup in every text", "A \"quoted\" & <bracketed> name", u"ID \"&<>\"", "core&\"<", u"HW \"1\" & <2>",
       "text & <b>\"</b>"},
      {"a CDATA end inside the text", "Stage", u"ID", "c", u"", "a]]>b]]>]]>c]]"},
      {"non-ASCII text", "Bühne", u"ID-\u00e9\u4e2d", "c", u"HW-\u00fc", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"a text of 4095 characters", "Stage", u"ID", "c", u"", std::string(3999, 'x') + std::string(95, ']') + ">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVLogicalDisplayList list;
    SQVLogicalDisplay* d = AddDisplay(list, c.name, c.id,
                                      {Member(0, 0, c.core, c.hwID, c.info.c_str()), Member(0, 1, "10.0.0.6", u"", "")});
    ASSERT_EQ(std::strlen(d->members[0].strInfo), c.info.size());
    d->bAvailable = 0;
    d->idCalib = 4;
    d->prevAvailable = 1;
    d->members[0].hDisplay = 99;
    d->members[0].fState = kQVMemberInfoGiven;
    std::string text;
    ASSERT_EQ(QVWriteLogicalDisplaysXml(list, text, true, true), 1);

    Document doc;
    ASSERT_TRUE(doc.LoadXml(text).Ok()) << text;
    SQVLogicalDisplay back;
    back.Init();
    ASSERT_EQ(QVReadLogicalDisplayXml(&back, doc.Root().FirstChildElement("logicalDisplay")), 1);
    ExpectSameDisplay(back, *d);
    EXPECT_EQ(back.idCalib, -1) << "not stored";
    EXPECT_EQ(back.prevAvailable, -1) << "not stored";
    EXPECT_EQ(back.members[0].hDisplay, 0u) << "not stored";
    EXPECT_EQ(back.members[0].fState, 0u) << "not set by the reader";
  }
}

class LogicalDisplayXmlLog : public ts::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    logPath_ = Root() / "Nuvexa.log";
    ASSERT_EQ(QVGetLogFile().SetPath(logPath_.c_str(), 5000), 1);
    QVSetLogLevel(1);
  }
  void TearDown() override {
    QVSetLogLevel(0);
    EXPECT_EQ(QVGetLogFile().SetPath("", 5000), 1);
    TempFolderTest::TearDown();
  }
  std::filesystem::path logPath_;
};

TEST_F(LogicalDisplayXmlLog, ARefusedElementIsLoggedWithItsReason) {
  SQVLogicalDisplay d;
  EXPECT_EQ(Read(d, Element(kNamed, kTopology + kMember + "<display iCol=\"1\" sizeX=\"1\" sizeY=\"1\" core=\"c\" />")),
            -1);
  EXPECT_EQ(Read(d, Element("name=\"Side\"", kTopology + kMember)), -1);
  const std::string log = ts::ReadBytes(logPath_);
  EXPECT_NE(log.find("logicalDisplay element \"Stage\" refused: its display element 1 is not a valid member"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("logicalDisplay element \"Side\" refused: it has no idString"), std::string::npos) << log;
}

// ---------------------------------------------------------------------------
// The surface definition record

TEST(SurfaceDef, AssignAndRelease) {
  SQVSurfaceDef source;
  AddDisplay(source.list, "A", u"ID-A", {Member(0, 0, "c", u"", "")});
  AddDisplay(source.list, "B", u"ID-B", {Member(0, 0, "c", u"", "")});
  source.bLoaded = 1;
  SQVSurfaceDef target;
  AddDisplay(target.list, "Old", u"ID-O", {});
  ASSERT_EQ(target.Assign(source), 1);
  EXPECT_EQ(target.bLoaded, 1);
  ASSERT_EQ(target.list.count, 2);
  ExpectSameDisplay(*target.list.last, *source.list.last);
  target.Release();
  EXPECT_EQ(target.bLoaded, 0);
  EXPECT_EQ(target.list.count, 0);
  EXPECT_EQ(target.qPlainSize, 8u);
}

// ---------------------------------------------------------------------------
// The whole file

class SurfaceDefFile : public ts::TempFolderTest {
 protected:
  std::filesystem::path Save(const std::string& text) {
    const std::filesystem::path path = Root() / "QVSurDef.ini";
    ts::WriteBytes(path, text);
    return path;
  }

  // One desktop display, one logical display of two members, one external
  // warp device and two cores.
  static void Fill(SurfaceFile& file) {
    SQVDesktopDisplay* desktop = SQVDesktopDisplay::New();
    desktop->sizeX = 3840;
    desktop->sizeY = 1080;
    desktop->rows = 1;
    desktop->cols = 2;
    ASSERT_EQ(desktop->MakeParts(), 1);
    desktop->SetNames(u"Wall");
    desktop->MakeIdent();
    file.desktop.list.Append(desktop);

    SQVLogicalDisplayMember left = Member(0, 0, "", desktop->parts[0].hwID, "");
    left.posX = 0;
    left.posY = 0;
    SQVLogicalDisplayMember right = Member(0, 1, "10.0.0.5", u"", "<ident vendor=\"ACME\"/>");
    right.posX = 0;
    right.posY = 0;
    right.sizeY = 1200;
    AddDisplay(file.surface.list, "Stage", u"ABSDEVICE\\DISPLAY\\{6F9619FF-8B86-D011-B42D-00C04FC964FF}\\0000",
               {left, right});

    auto* warp = new SQVExternParam;
    warp->Init();
    pt::CopyText(warp->hwID, std::u16string_view(u"WARP-1"));
    pt::CopyText(warp->ip, std::string_view("10.0.0.9"));
    pt::CopyText(warp->dataIP, std::string_view("10.0.0.9"));
    warp->tWarp = 1;
    warp->tBlend = 1;
    SQVSourceRef ref;
    ref.Set(kQVSourceCore, 0, nullptr);
    warp->warpSources.Append(&ref);
    file.externs.list.PushBack(warp);

    file.cores = {"10.0.0.5", "", "10.0.0.9"};
  }
};

TEST_F(SurfaceDefFile, TheGoldenFileIsWrittenAndReadBack) {
  SurfaceFile file;
  Fill(file);
  const std::string text = surfacedef_harness::WriteText(file);
  EXPECT_TRUE(ts::MatchesGolden(text, ts::SourcePath("core/records/params/tests/data/QVSurDef.ini")));

  SurfaceFile back;
  int32_t error = -1;
  ASSERT_EQ(surfacedef_harness::Load(back, Save(text), &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(back.surface.bLoaded, 1);
  ASSERT_EQ(back.desktop.list.count, 1);
  EXPECT_EQ(back.desktop.list.first->Equal(file.desktop.list.first), 1);
  ASSERT_EQ(back.surface.list.count, 1);
  ExpectSameDisplay(*back.surface.list.first, *file.surface.list.first);
  ASSERT_EQ(back.externs.list.count, 1);
  EXPECT_EQ(pt::TextOf(back.externs.list.first->hwID), u"WARP-1");
  EXPECT_EQ(back.cores, (std::vector<std::string>{"10.0.0.5", "10.0.0.9"}));

  // Byte for byte again from what was read.
  EXPECT_EQ(surfacedef_harness::WriteText(back), text);

  // The topology of the loaded wall is built when it is used.
  SQVLogicalDisplay& stage = *back.surface.list.first;
  ASSERT_EQ(stage.BuildTopology(nullptr), 1);
  EXPECT_EQ(stage.topology.totalW, 3840);
  EXPECT_EQ(stage.topology.totalH, 1200);
}

TEST_F(SurfaceDefFile, OneRefusedLogicalDisplayFailsTheWholeLoad) {
  SurfaceFile file;
  Fill(file);
  std::string text = surfacedef_harness::WriteText(file);
  // A second logical display whose member has no row.
  const std::string bad = "  <logicalDisplay name=\"Bad\" idString=\"ID\" >\n    <topology rows=\"1\" cols=\"1\" />\n"
                          "    <display iCol=\"0\" sizeX=\"1\" sizeY=\"1\" core=\"c\" />\n  </logicalDisplay>\n\n";
  text.insert(text.find("  <ExternParam"), bad);
  SurfaceFile back;
  int32_t error = 0;
  EXPECT_EQ(surfacedef_harness::Load(back, Save(text), &error), 0);
  EXPECT_EQ(error, kQVErrLoadFromFile);
  EXPECT_EQ(back.surface.list.count, 0) << "the logical displays read before it are dropped too";
  EXPECT_EQ(back.surface.bLoaded, 0);
}

TEST_F(SurfaceDefFile, ANameInLatin1LoadsAsLatin1) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"11064\"/>\n\n"
      "  <logicalDisplay bAvailable=\"1\" name=\"B\xFChne\" idString=\"ABSDEVICE\\DISPLAY\\{\xE9}\\0000\" >\n"
      "    <topology rows=\"1\" cols=\"1\" />\n"
      "    <display iRow=\"0\" iCol=\"0\" posX=\"0\" posY=\"0\" sizeX=\"1920\" sizeY=\"1080\" hwID=\"M\xD6N\" "
      "core=\"\" ><![CDATA[Gr\xF6\xDF" "e]]></display>\n"
      "  </logicalDisplay>\n\n</Qelvar>\n";
  SurfaceFile back;
  int32_t error = 0;
  ASSERT_EQ(surfacedef_harness::Load(back, Save(text), &error), 1);
  ASSERT_EQ(back.surface.list.count, 1);
  const SQVLogicalDisplay& d = *back.surface.list.first;
  EXPECT_STREQ(d.name, "B\xC3\xBChne");
  EXPECT_EQ(pt::TextOf(d.idString), u"ABSDEVICE\\DISPLAY\\{\u00e9}\\0000");
  EXPECT_EQ(pt::TextOf(d.members[0].hwID), u"M\u00d6N");
  EXPECT_STREQ(d.members[0].strInfo, "Gr\xC3\xB6\xC3\x9F" "e");
}

}  // namespace
