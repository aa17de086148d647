#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/parsers/QVSurfaceDefParser.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"

namespace {

namespace pt = platform::text;
using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;

constexpr char kNarrowPath[] = "\\\\.\\DISPLAY1 \xC3\xA9\xE6\xBC\xA2 & <\"x\">";

SQVDesktopDisplay* Display(const char16_t* name, const char* core, int32_t x, int32_t rows, int32_t cols,
                           int32_t api) {
  SQVDesktopDisplay* d = SQVDesktopDisplay::New();
  d->posX = x;
  d->posY = -1080;
  d->sizeX = 3840;
  d->sizeY = 1080;
  d->rows = static_cast<uint32_t>(rows);
  d->cols = static_cast<uint32_t>(cols);
  d->rotation = 90;
  pt::CopyText(d->core, std::string_view(core));
  d->gridIdent.tAPI = api;
  pt::CopyText(d->gridIdent.strOSDispID, std::string_view(kNarrowPath));
  EXPECT_EQ(d->MakeParts(), 1);
  d->SetNames(name);
  d->MakeIdent();
  return d;
}

// Two displays (one split in two parts), a logical display over the second
// part, an external device and two cores. Display names keep no '&', '<' or
// '"': the display reader makes names fit for file names.
void Fill(CQVSWS_SurfaceDef_FileParser& p) {
  p.desktopDisplays.Append(Display(u"Wall (left)", "10.0.0.2", -3840, 1, 2, kQVGridApiDwm));
  p.desktopDisplays.Append(Display(u"Dome \u00E9\u6F22", "", 0, 1, 1, kQVGridApiNv));
  auto* logical = new SQVLogicalDisplay();
  logical->Init();
  logical->bAvailable = 1;
  pt::CopyText(logical->name, std::string_view("Logical & \"one\" <1>"));
  pt::CopyText(logical->idString, std::u16string_view(u"ABSDEVICE\\DISPLAY\\{1}\\0000"));
  logical->rows = 1;
  logical->cols = 1;
  SQVLogicalDisplayMember m;
  m.iRow = 0;
  m.iCol = 0;
  m.sizeX = 1920;
  m.sizeY = 1080;
  std::memcpy(m.hwID, u"LOGICAL-HW", sizeof(u"LOGICAL-HW"));
  pt::CopyText(m.core, std::string_view("10.0.0.3"));
  logical->members.Append(&m);
  p.logicalDisplays.PushBack(logical);
  auto* extern_ = new SQVExternParam();
  extern_->Init();
  pt::CopyText(extern_->hwID, std::u16string_view(u"BOX-1"));
  pt::CopyText(extern_->ip, std::string_view("10.0.0.9"));
  pt::CopyText(extern_->dataIP, std::string_view("10.0.0.9"));
  p.externParams.list.PushBack(extern_);
  p.cores.Add("10.0.0.2");
  p.cores.Add("10.0.0.3");
}

std::string TextOf(CQVSWS_INI_FileParserBase& p) {
  CQVTextArray text;
  EXPECT_EQ(p.WriteText(&text), 1);
  return std::string(QVTextOf(text));
}

class SurfaceDefFile : public platform::testsupport::TempFolderTest {
 protected:
  std::string Path(const char* name = "QVSurDef.ini") const { return (Root() / name).string(); }
  std::string Put(const std::string& bytes) {
    WriteBytes(Path(), bytes);
    return Path();
  }
};

TEST_F(SurfaceDefFile, RoundTripThroughTheFileKeepsEverything) {
  CQVSWS_SurfaceDef_FileParser out;
  Fill(out);
  const std::string written = TextOf(out);
  int32_t error = -1;
  ASSERT_EQ(QVSaveParserFile(&out, Path().c_str(), true, &error), 1);
  EXPECT_EQ(ReadBytes(Path()).find("\n\n"), std::string::npos) << "CR LF on disk";

  CQVSWS_SurfaceDef_FileParser in;
  ASSERT_EQ(in.Load(Path().c_str(), &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_TRUE(in.IsLoaded());
  EXPECT_EQ(in.bLogicalDisplaysRead, 1);
  ASSERT_EQ(in.desktopDisplays.count, 2);
  EXPECT_EQ(in.desktopDisplays.first->Equal(out.desktopDisplays.first), 1);
  EXPECT_EQ(in.desktopDisplays.last->Equal(out.desktopDisplays.last), 1);
  EXPECT_EQ(pt::TextOf(in.desktopDisplays.first->gridIdent.strOSDispID), kNarrowPath) << "narrow bytes come back";
  EXPECT_EQ(in.desktopDisplays.first->posX, -3840);
  EXPECT_EQ(in.logicalDisplays.count, 1);
  EXPECT_EQ(in.externParams.list.count, 1);
  ASSERT_EQ(in.cores.items.count, 2u);
  EXPECT_EQ(TextOf(in), written);
}

TEST_F(SurfaceDefFile, WrittenLayout) {
  CQVSWS_SurfaceDef_FileParser p;
  Fill(p);
  const std::string text = TextOf(p);
  const std::string header =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"11064\"/>\n\n"
      "  <DesktopDisplay name=\"Wall (left)\" core=\"10.0.0.2\" posX=\"-3840\" posY=\"-1080\" "
      "sizeX=\"3840\" sizeY=\"1080\" rows=\"1\" cols=\"2\" rotation=\"90\" >\n"
      "    <GridIdent strOSDispID=\"\\\\.\\DISPLAY1 \xC3\xA9\xE6\xBC\xA2 &amp; &lt;&quot;x&quot;>\" "
      "gridDisplayID=\"4294967295\" tAPI=\"dwm\" rotateGrid=\"360\" rotateDisplay=\"360\" qRowConf=\"0\" "
      "qColConf=\"0\" dispW=\"0\" dispH=\"0\" />\n"
      "    <Part iRow=\"0\" iCol=\"0\" name=\"Wall (left)  [ 0,0 ]\" hwID=\"";
  EXPECT_EQ(text.substr(0, header.size()), header);
  // Blocks end with an empty line; the lists follow; Core lines close it.
  std::vector<size_t> blockEnds;
  for (size_t at = 0; (at = text.find("  </DesktopDisplay>\n\n", at)) != std::string::npos; ++at) blockEnds.push_back(at);
  EXPECT_EQ(blockEnds.size(), 2u);
  const size_t logical = text.find("  <logicalDisplay ");
  const size_t extern_ = text.find("  <ExternParam ");
  ASSERT_NE(logical, std::string::npos);
  ASSERT_NE(extern_, std::string::npos);
  EXPECT_LT(blockEnds.back(), logical);
  EXPECT_LT(logical, extern_);
  const std::string tail = "  <Core ip=\"10.0.0.2\" />\n  <Core ip=\"10.0.0.3\" />\n</Qelvar>\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_NE(text.find("tAPI=\"nv\""), std::string::npos);
  EXPECT_NE(text.find("name=\"Logical &amp; &quot;one&quot; &lt;1>\""), std::string::npos) << "no escape for '>'";
}

TEST_F(SurfaceDefFile, FrameOnlyLoadsEmptyWithTheLogicalDisplaysRead) {
  CQVSWS_SurfaceDef_FileParser p;
  int32_t error = -1;
  ASSERT_EQ(p.Load(Put("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"1.0.0\" "
                       "build=\"11064\"/>\n\n</Qelvar>\n")
                       .c_str(),
                   &error),
            1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(p.bLogicalDisplaysRead, 1);
  EXPECT_EQ(p.desktopDisplays.count, 0);
  EXPECT_EQ(p.cores.items.count, 0u);
  EXPECT_EQ(TextOf(p),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"11064\"/>\n\n"
            "</Qelvar>\n");
}

TEST_F(SurfaceDefFile, ElementsThatAreSkippedOrFailTheFile) {
  const std::string good =
      "<DesktopDisplay name=\"A\" core=\"\" posX=\"0\" posY=\"0\" sizeX=\"800\" sizeY=\"600\" rows=\"1\" cols=\"1\" "
      "rotation=\"0\" />";
  struct Case {
    std::string content;
    int result;
    int32_t error;
    int32_t displays;
    std::vector<std::string> cores;
  };
  const Case cases[] = {
      {"<Core ip=\"10.0.0.2\" /><Core ip=\"10.0.0.2\" /><Core ip=\"\" /><Core /><Core ip=\"" + std::string(72, '1') +
           "\" /><Core ip=\"10.0.0.4\" />",
       1, kQVErrNone, 0, {"10.0.0.2", "10.0.0.4"}},
      {good + "<DesktopDisplay name=\"no size\" sizeX=\"0\" sizeY=\"0\" />" + good, 1, kQVErrNone, 2, {}},
      {"<logicalDisplay name=\"\" />", 0, kQVErrLoadFromFile, 0, {}},
  };
  for (const Case& c : cases) {
    CQVSWS_SurfaceDef_FileParser p;
    int32_t error = -1;
    EXPECT_EQ(p.Load(Put("<Qelvar>" + c.content + "</Qelvar>").c_str(), &error), c.result) << c.content;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(p.desktopDisplays.count, c.displays);
    std::vector<std::string> cores;
    for (const SQVCoreName& core : p.cores.items) cores.emplace_back(pt::TextOf(core.name));
    EXPECT_EQ(cores, c.cores);
  }
  CQVSWS_SurfaceDef_FileParser p;
  int32_t error = -1;
  EXPECT_EQ(p.Load(Put("<Other>" + good + "</Other>").c_str(), &error), 0);
  EXPECT_EQ(error, kQVErrLoadFromFile);
  EXPECT_FALSE(p.IsLoaded());
}

TEST_F(SurfaceDefFile, WindowsStyleFileLoads) {
  // Written by the Windows product: the declared ISO-8859-1 holds cp1252
  // bytes (0xE9 for e acute) in a wide and a narrow field, CR LF line ends.
  const std::string file =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Qelvar>\r\n  <File version=\"1.0.0\" build=\"11064\"/>\r\n"
      "\r\n  <DesktopDisplay name=\"Caf\xE9\" core=\"\" posX=\"0\" posY=\"0\" sizeX=\"1920\" sizeY=\"1080\" "
      "rows=\"1\" cols=\"1\" rotation=\"-1\" >\r\n"
      "    <GridIdent strOSDispID=\"\\\\.\\DISPLAY\xE9\" gridDisplayID=\"1\" tAPI=\"ati\" rotateGrid=\"0\" "
      "rotateDisplay=\"0\" qRowConf=\"1\" qColConf=\"1\" dispW=\"1920\" dispH=\"1080\" />\r\n"
      "    <Part iRow=\"0\" iCol=\"0\" name=\"Caf\xE9\" hwID=\"HW1\"/>\r\n  </DesktopDisplay>\r\n\r\n"
      "  <Core ip=\"10.0.0.2\" />\r\n</Qelvar>\r\n";
  CQVSWS_SurfaceDef_FileParser p;
  int32_t error = -1;
  ASSERT_EQ(p.Load(Put(file).c_str(), &error), 1);
  ASSERT_EQ(p.desktopDisplays.count, 1);
  const SQVDesktopDisplay& d = *p.desktopDisplays.first;
  EXPECT_EQ(pt::TextOf(d.name), u"Caf\u00E9");
  EXPECT_EQ(pt::TextOf(d.gridIdent.strOSDispID), "\\\\.\\DISPLAY\xE9") << "narrow bytes are kept as they are";
  EXPECT_EQ(d.gridIdent.tAPI, kQVGridApiAti);
  ASSERT_EQ(d.parts.count, 1u);
  EXPECT_EQ(pt::TextOf(d.parts.buffer[0].name), u"Caf\u00E9");
}

TEST(SurfaceDefFind, LogicalDisplayThenDisplayThenPart) {
  CQVSWS_SurfaceDef_FileParser p;
  Fill(p);
  const SQVDesktopDisplay& wall = *p.desktopDisplays.first;
  const SQVDesktopDisplay& dome = *p.desktopDisplays.last;
  struct Case {
    std::u16string id;
    int result;
    std::u16string name;
    std::string core;
  };
  const Case cases[] = {
      {std::u16string(pt::TextOf(wall.parts.buffer[1].hwID)), 1, u"Wall (left)  [ 0,1 ]", "10.0.0.2"},
      {std::u16string(pt::TextOf(dome.strIdent)), 1, u"Dome \u00E9\u6F22", ""},
      {u"LOGICAL-HW", 1, u"Logical & \"one\" <1>", "10.0.0.3"},
      {u"nothing", 0, u"", ""},
      {u"", 0, u"", ""},
  };
  for (const Case& c : cases) {
    char16_t name[kQVDesktopNameChars] = {u'x'};
    char core[kQVDesktopCoreChars] = {'x'};
    EXPECT_EQ(p.FindDisplay(c.id.c_str(), name, core), c.result);
    EXPECT_EQ(pt::TextOf(name), c.name);
    EXPECT_EQ(pt::TextOf(core), c.core);
  }
}

}  // namespace
