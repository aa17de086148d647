#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/records/parsers/QVExportInfoParser.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"

namespace {

namespace pt = platform::text;
using platform::testsupport::WriteBytes;

std::string TextOf(CQVSWS_INI_FileParserBase& p) {
  CQVTextArray text;
  EXPECT_EQ(p.WriteText(&text), 1);
  return std::string(QVTextOf(text));
}

SQVExportInfoPart* Part(const char16_t* desc, const char* core, const char* path, const char16_t* hw) {
  auto* part = new SQVExportInfoPart();
  part->Init(desc, 2, core);
  part->tExport = 5;
  pt::CopyText(part->basePath, std::string_view("/exports/\xC3\xA9\xE6\xBC\xA2 & <x>/"));
  SQVExportFileDef def;
  EXPECT_EQ(QVMakeExportFileDef(&def, path, u"file & \"1\"", core), 1);
  pt::CopyText(def.hwID, std::u16string_view(hw));
  part->fileDefs.Append(&def);
  SQVExportDisplayId display{};
  pt::CopyText(display.hwID, std::u16string_view(hw));
  part->displays.Append(&display);
  return part;
}

SQVExportInfoSrc* Source(int32_t kind, int32_t id, const char* text) {
  auto* s = new SQVExportInfoSrc();
  SQVDataSource ref;
  ref.Set(kind, id, text);
  s->bValid = ref.bValid;
  s->tSrc = ref.tSource;
  std::memcpy(s->idString, ref.idString, sizeof s->idString);
  s->id = ref.id;
  return s;
}

class ExportInfoFile : public platform::testsupport::TempFolderTest {
 protected:
  std::string Path() const { return (Root() / "QVExportInfoCache.ini").string(); }
  std::string Put(const std::string& body) {
    WriteBytes(Path(), "<Qelvar>\n  <File version=\"1.0.0\" build=\"11064\"/>\n" + body + "</Qelvar>\n");
    return Path();
  }
};

const char kPart[] =
    "<CalibPart desc=\"d\" tCalib=\"1\" tExport=\"2\" core=\"local\" basePath=\"/b/\" >"
    "<FileDef fullPath=\"/b/f.vwf\" idString=\"f\" hwID=\"\" /></CalibPart>";

TEST_F(ExportInfoFile, RoundTripThroughTheFile) {
  CQVSWS_ExportInfoParser out;
  SQVExportInfoSrc* network = Source(kQVSourceNetwork, -7 + 10, "10.0.0.2 & \"peer\"");
  network->parts.PushBack(Part(u"Wall & <\"A\">", "10.0.0.2", "/exports/\xC3\xA9\xE6\xBC\xA2/w&1.vwf", u"HW\u00E9"));
  network->parts.PushBack(Part(u"Dome", "local", "/exports/dome.vwf", u"HW2"));
  out.AppendSource(network);
  SQVExportInfoSrc* gui = Source(kQVSourceGui, -1, nullptr);
  gui->parts.PushBack(Part(u"Gui", "local", "/exports/gui.mpcdata", u"HW3"));
  out.AppendSource(gui);
  out.AppendSource(Source(kQVSourceCore, 0, nullptr));  // no parts: not written
  out.bLoaded = 1;
  const std::string written = TextOf(out);
  EXPECT_EQ(written.find("  <ExportInfoSrc tSrc=\"0\""), std::string::npos);
  EXPECT_NE(written.find("  <ExportInfoSrc tSrc=\"2\" idString=\"10.0.0.2 &amp; &quot;peer&quot;\" id=\"3\" >\n"
                         "    <CalibPart desc=\"Wall &amp; &lt;&quot;A&quot;>\" tCalib=\"2\" tExport=\"5\" "
                         "core=\"10.0.0.2\" basePath=\"/exports/\xC3\xA9\xE6\xBC\xA2 &amp; &lt;x>/\" >\n"
                         "      <FileDef fullPath=\"/exports/\xC3\xA9\xE6\xBC\xA2/w&amp;1.vwf\" "
                         "idString=\"file &amp; &quot;1&quot;\" hwID=\"HW\xC3\xA9\" />\n"
                         "      <DesktopDisplay hwID=\"HW\xC3\xA9\" />\n    </CalibPart>\n"),
            std::string::npos)
      << written;
  int32_t error = -1;
  ASSERT_EQ(QVSaveParserFile(&out, Path().c_str(), true, &error), 1);
  CQVSWS_ExportInfoParser in;
  ASSERT_EQ(in.Load(Path().c_str(), &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(in.count, 2);
  EXPECT_STREQ(in.first->parts.first->basePath, "/exports/\xC3\xA9\xE6\xBC\xA2 & <x>/");
  EXPECT_EQ(TextOf(in), written);

  CQVSWS_ExportInfoParser notLoaded;
  notLoaded.AppendSource(Source(kQVSourceGui, 0, nullptr));
  notLoaded.first->parts.PushBack(Part(u"Gui", "local", "/exports/gui.mpcdata", u"HW3"));
  EXPECT_EQ(TextOf(notLoaded),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"11064\"/>\n\n"
            "</Qelvar>\n");
}

TEST_F(ExportInfoFile, SourcesThatFailOrAreDropped) {
  struct Case {
    std::string body;
    int result;
    int32_t sources;
  };
  const std::string part = kPart;
  const Case cases[] = {
      {"<ExportInfoSrc tSrc=\"1\" idString=\"\" id=\"0\" />", 1, 0},
      {"<ExportInfoSrc tSrc=\"1\" idString=\"\" id=\"0\" >" + part + "</ExportInfoSrc>", 1, 1},
      {"<ExportInfoSrc tSrc=\"5\" idString=\"\" id=\"0\" >" + part + "</ExportInfoSrc>", 0, 0},
      {"<ExportInfoSrc tSrc=\"0\" idString=\"\" id=\"-1\" >" + part + "</ExportInfoSrc>", 0, 0},
      {"<ExportInfoSrc tSrc=\"1\" id=\"0\" >" + part + "</ExportInfoSrc>", 0, 0},
      {"<ExportInfoSrc tSrc=\"1\" idString=\"" + std::string(72, 'i') + "\" id=\"0\" >" + part + "</ExportInfoSrc>",
       0, 0},
      {"<ExportInfoSrc tSrc=\"x\" idString=\"\" id=\"0\" >" + part + "</ExportInfoSrc>", 0, 0},
      {"<ExportInfoSrc tSrc=\"1\" idString=\"\" id=\"0\" ><CalibPart desc=\"d\" /></ExportInfoSrc>", 0, 0},
      {"<ExportInfoSrc tSrc=\"1\" idString=\"\" id=\"0\" ><CalibPart desc=\"d\" tCalib=\"1\" tExport=\"2\" "
       "core=\"\" /></ExportInfoSrc>",
       1, 0},
  };
  for (const Case& c : cases) {
    CQVSWS_ExportInfoParser p;
    int32_t error = -1;
    EXPECT_EQ(p.Load(Put(c.body).c_str(), &error), c.result) << c.body;
    EXPECT_EQ(error, kQVErrNone) << c.body;
    EXPECT_EQ(p.count, c.sources) << c.body;
    EXPECT_EQ(p.IsLoaded(), c.result == 1);
  }
}

TEST(ExportInfoSources, FindSourceRules) {
  CQVSWS_ExportInfoParser p;
  p.AppendSource(Source(kQVSourceCore, 1, nullptr));
  p.AppendSource(Source(kQVSourceGui, 4, "first gui"));
  p.AppendSource(Source(kQVSourceGui, 5, "second gui"));
  p.AppendSource(Source(kQVSourceNetwork, 2, "peer"));
  p.AppendSource(Source(kQVSourceProjectDesign, 3, "project"));
  struct Case {
    int32_t kind;
    int32_t id;
    const char* text;
    SQVExportInfoSrc* expected;
  };
  SQVExportInfoSrc* core = p.first;
  SQVExportInfoSrc* gui = core->next;
  SQVExportInfoSrc* network = gui->next->next;
  SQVExportInfoSrc* project = network->next;
  const Case cases[] = {
      {kQVSourceGui, 9, "other", gui},
      {kQVSourceCore, 1, nullptr, core},
      {kQVSourceCore, 2, nullptr, nullptr},
      {kQVSourceNetwork, 2, "peer", network},
      {kQVSourceNetwork, 2, "other", nullptr},
      {kQVSourceProjectDesign, 3, "project", project},
      {kQVSourceProjectDesign, 4, "project", nullptr},
      {kQVSourceProcess, 0, nullptr, nullptr},
      {kQVSourceUndef, 0, "x", nullptr},
  };
  for (const Case& c : cases) {
    SQVDataSource wanted;
    wanted.Set(c.kind, c.id, c.text);
    SQVExportInfoSrc* found = reinterpret_cast<SQVExportInfoSrc*>(&p);
    EXPECT_EQ(p.FindSource(wanted, &found), c.expected != nullptr ? 1 : 0) << c.kind << " " << c.id;
    EXPECT_EQ(found, c.expected);
  }
  EXPECT_FALSE(p.AppendSource(nullptr));
  p.FreeSources();
  EXPECT_EQ(p.count, 0);
  EXPECT_EQ(p.first, nullptr);
}

TEST(ExportInfoSources, PartListAssign) {
  SQVExportInfoPartList source;
  source.PushBack(Part(u"A", "local", "/a/a.vwf", u"H1"));
  source.PushBack(Part(u"B", "10.0.0.2", "/b/b.vwf", u"H2"));
  SQVExportInfoPartList target;
  for (int i = 0; i < 3; ++i) target.PushBack(Part(u"old", "local", "/o/o.vwf", u"H"));
  ASSERT_TRUE(target.Assign(source));
  ASSERT_EQ(target.count, 2);
  EXPECT_EQ(pt::TextOf(target.first->desc), u"A");
  EXPECT_EQ(pt::TextOf(target.last->core), "10.0.0.2");
  EXPECT_EQ(target.last->fileDefs.count, 1u);
  SQVExportInfoPartList shorter;
  shorter.PushBack(Part(u"only", "local", "/x/x.vwf", u"H"));
  ASSERT_TRUE(target.Assign(shorter));
  ASSERT_EQ(target.count, 1);
  EXPECT_EQ(pt::TextOf(target.first->desc), u"only");
  EXPECT_EQ(target.first, target.last);
  SQVExportInfoPartList grown;
  ASSERT_TRUE(grown.Assign(source));
  EXPECT_EQ(grown.count, 2);
  SQVExportInfoPartList empty;
  ASSERT_TRUE(target.Assign(empty));
  EXPECT_EQ(target.count, 0);
  EXPECT_EQ(target.first, nullptr);
}

// The last-file entry of the log record belongs to the process: each case
// sets it and puts the old one back.
class DefaultExportName : public ::testing::Test {
 protected:
  void SetUp() override {
    SQVLogFile& log = QVGetLogFile();
    oldFlag_ = log.lastFileFlag;
    std::memcpy(oldFile_, log.lastFile, sizeof oldFile_);
  }
  void TearDown() override {
    SQVLogFile& log = QVGetLogFile();
    log.lastFileFlag = oldFlag_;
    std::memcpy(log.lastFile, oldFile_, sizeof oldFile_);
  }
  static void SetLastFile(const char* path) {
    SQVLogFile& log = QVGetLogFile();
    log.lastFileFlag = path != nullptr ? 1 : 0;
    std::memset(log.lastFile, 0, sizeof log.lastFile);
    if (path != nullptr) std::strcpy(log.lastFile, path);
  }

 private:
  int32_t oldFlag_ = 0;
  char oldFile_[SQVLogFile::kPathChars] = {};
};

TEST_F(DefaultExportName, FromTheLastSetupFileOrTheClock) {
  std::tm clock{};
  clock.tm_year = 125;
  clock.tm_mon = 2;
  clock.tm_mday = 17;
  clock.tm_hour = 9;
  clock.tm_min = 45;
  clock.tm_sec = 12;
  struct Case {
    const char* lastFile;
    const char* name;
  };
  const Case cases[] = {
      {"/shows/2025/Hall.qvs", "Hall"},
      {"C:\\shows\\Hall.qvs", "Hall"},
      {"/shows/ab.c", "ab.c"},
      {"/shows/noext", "noext"},
      {nullptr, "QVExport_250317_094512"},
      {"/shows/", "QVExport_250317_094512"},
  };
  for (const Case& c : cases) {
    SetLastFile(c.lastFile);
    char buffer[260];
    std::memset(buffer, 'x', sizeof buffer);
    int32_t error = -1;
    EXPECT_EQ(CQVSWS_ExportInfoParser::GetDefaultExportFileName(buffer, &error, 1000, &clock), 1);
    EXPECT_EQ(error, kQVErrNone);
    EXPECT_STREQ(buffer, c.name);
  }
  int32_t error = 0;
  EXPECT_EQ(CQVSWS_ExportInfoParser::GetDefaultExportFileName(nullptr, &error, 1000, &clock), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
}

}  // namespace
