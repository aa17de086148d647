#include "core/records/parsers/QVExportDefinitionFile.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

namespace pt = platform::text;
using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;

std::string Framed(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"11064\" />\n" +
         std::string(body) + "</Qelvar>\n";
}

// A main task with the given attributes and children.
std::string MainTask(std::string_view attributes, std::string_view children = "") {
  return "  <CalibCommerceTask " + std::string(attributes) + ">\n" + std::string(children) +
         "  </CalibCommerceTask>\n";
}

class ExportDefinitionFileTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    logPath_ = Root() / "Nuvexa.log";
    ASSERT_EQ(QVGetLogFile().SetPath(logPath_.c_str(), 5000), 1);
    QVSetLogLevel(2);
    path_ = (Root() / "QVExtCalibCommOpDef.ini").string();
  }
  void TearDown() override {
    set_.Release();
    QVSetLogLevel(0);
    EXPECT_EQ(QVGetLogFile().SetPath("", 5000), 1);
    TempFolderTest::TearDown();
  }

  int LoadBytes(std::string_view bytes) {
    WriteBytes(path_, bytes);
    error_ = -99;
    return QVLoadExportDefinitionFile(&set_, path_.c_str(), &error_);
  }
  int Load(std::string_view body) { return LoadBytes(Framed(body)); }
  // Loads a main export task with these CommonParam, SpecialParam or
  // DisplayDef children and returns it.
  const SQVExportTaskDef& LoadMain(std::string_view children) {
    EXPECT_EQ(Load(MainTask("Typ=\"export\" Format=\"vwf\"", children)), 1) << error_;
    return set_.main;
  }
  std::string Log() const { return ReadBytes(logPath_); }

  void ExpectEmpty() const {
    EXPECT_EQ(set_.bLoaded, 0u);
    EXPECT_EQ(set_.strFileName[0], '\0');
    EXPECT_EQ(set_.entries.count, 0u);
    EXPECT_EQ(set_.transfers.count, 0u);
    EXPECT_EQ(std::memcmp(&set_.main, &kReset, sizeof(kReset)), 0);
  }

  const SQVExportTaskDef kReset{};
  std::filesystem::path logPath_;
  std::string path_;
  SQVExportDefinitionSet set_;
  int32_t error_ = 0;
};

TEST_F(ExportDefinitionFileTest, NamesCompareWithoutCase) {
  ASSERT_EQ(Load(MainTask("Typ=\"Export\" Format=\"VWF\"")), 1);
  EXPECT_EQ(error_, kQVErrNone);
  EXPECT_EQ(set_.bLoaded, 1u);
  EXPECT_EQ(pt::TextOf(set_.strFileName), path_);
  EXPECT_EQ(set_.main.tRequest, kQVTaskExport);
  EXPECT_EQ(set_.main.tOrgRequest, kQVTaskExport);
  EXPECT_EQ(set_.main.tConvert, kQVExportFormatVwf);
  // The request record is never filled from a file.
  EXPECT_EQ(std::memcmp(&set_.request, &kReset, sizeof(kReset)), 0);

  ASSERT_EQ(Load(MainTask("Typ=\"CONVERT\" Format=\"crop display geometry with projector mask\"")), 1);
  EXPECT_EQ(set_.main.tRequest, kQVTaskConvert);
  EXPECT_EQ(set_.main.tConvert, 42);
  ASSERT_EQ(Load(MainTask("Typ=\"import\" Format=\"Limit Mapping Conversion\"")), 1);
  EXPECT_EQ(set_.main.tRequest, kQVTaskImport);
  EXPECT_EQ(set_.main.tConvert, kQVExportFormatLastUsable);
}

TEST_F(ExportDefinitionFileTest, FailuresAfterParsingLeaveTheSetEmpty) {
  struct Case {
    const char* what;
    std::string body;
    int32_t error;
    const char* logged;  // null: nothing logged
  };
  const Case cases[] = {
      {"no Typ", MainTask("Format=\"vwf\""), kQVErrGetData, nullptr},
      {"no Format", MainTask("Typ=\"export\""), kQVErrGetData, nullptr},
      {"Typ over 519 bytes", MainTask("Typ=\"" + std::string(520, 'e') + "\" Format=\"vwf\""), kQVErrGetData,
       nullptr},
      {"Typ transfer", MainTask("Typ=\"transfer\" Format=\"vwf\""), kQVErrSetMode,
       "Parsing export definition file. Task type \"transfer\" not found."},
      {"Typ none", MainTask("Typ=\"none\" Format=\"vwf\""), kQVErrSetMode,
       "Parsing export definition file. Task type \"none\" not found."},
      {"Format undefined", MainTask("Typ=\"export\" Format=\"undefined\""), kQVErrSetMode,
       "Parsing export definition file. Format type \"undefined\" not found."},
      {"no main task", "  <Task Typ=\"export\" Format=\"vwf\" />\n", kQVErrNothingToDo, nullptr},
      {"one bad pre-task",
       MainTask("Typ=\"export\" Format=\"vwf\"",
                "    <Task Typ=\"convert\" Format=\"apply vc\" Device=\"A\" />\n"
                "    <Task Typ=\"convert\" Format=\"no such conversion\" />\n"),
       kQVErrSetMode, "Parsing export definition file. Format type \"no such conversion\" not found."},
      {"one bad transfer",
       MainTask("Typ=\"export\" Format=\"vwf\"",
                "    <TransferTask><Destination FileName=\"/tmp/a.vwf\" /></TransferTask>\n"
                "    <TransferTask Category=\"5\"><Destination FileName=\"/tmp/a.vwf\" /></TransferTask>\n"),
       kQVErrGetData, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A loaded set first: every one of these failures empties it.
    ASSERT_EQ(Load(MainTask("Typ=\"export\" Format=\"mips\"",
                            "    <Task Typ=\"convert\" Format=\"apply vc\" />\n"
                            "    <TransferTask><Destination FileName=\"x\" /></TransferTask>\n")),
              1);
    ASSERT_EQ(set_.entries.count, 1u);
    const size_t logBefore = Log().size();
    EXPECT_EQ(Load(c.body), 0);
    EXPECT_EQ(error_, c.error);
    ExpectEmpty();
    const std::string logged = Log().substr(logBefore);
    if (c.logged == nullptr) {
      EXPECT_EQ(logged.find("Parsing export definition file."), std::string::npos) << logged;
    } else {
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
      EXPECT_NE(logged.find("ERROR"), std::string::npos) << logged;
    }
  }
}

TEST_F(ExportDefinitionFileTest, FailuresBeforeParsingKeepTheSet) {
  ASSERT_EQ(Load(MainTask("Typ=\"export\" Format=\"DISI\"")), 1);
  const size_t logBefore = Log().size();
  EXPECT_EQ(LoadBytes(Framed("  <CalibCommerceTask Typ=\"export\" Format=\"vwf\">\n")), 0);
  EXPECT_EQ(error_, kQVErrGetData);
  EXPECT_NE(Log().substr(logBefore).find("XML parser: "), std::string::npos) << Log();

  int32_t error = -1;
  EXPECT_EQ(QVLoadExportDefinitionFile(&set_, (Root() / "missing.ini").c_str(), &error), 0);
  EXPECT_EQ(error, kQVErrGetData);
  EXPECT_EQ(QVLoadExportDefinitionFile(&set_, "", &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(QVLoadExportDefinitionFile(&set_, nullptr, nullptr), 0);
  // A path that does not fit the set's file name is not taken.
  const std::string longPath = (Root() / std::string(255, 'p')).string();
  EXPECT_EQ(QVLoadExportDefinitionFile(&set_, longPath.c_str(), &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);

  EXPECT_EQ(set_.bLoaded, 1u);
  EXPECT_EQ(set_.main.tConvert, 12);
}

TEST_F(ExportDefinitionFileTest, MessagesNeedALogLevelAboveOne) {
  QVSetLogLevel(1);
  EXPECT_EQ(Load(MainTask("Typ=\"transfer\" Format=\"vwf\"")), 0);
  EXPECT_EQ(Log().find("Task type"), std::string::npos);
}

TEST_F(ExportDefinitionFileTest, OptionBitsFollowTheirRules) {
  struct Case {
    const char* commonParam;  // null: no CommonParam element
    uint32_t fExtend;
    uint32_t fMPCDI;
  };
  constexpr uint32_t kDefaults = 0x301001;
  const Case cases[] = {
      {nullptr, kDefaults, 0},
      {"", kDefaults, 0},
      {"bSilent=\"0\"", kDefaults & ~kQVExtSilent, 0},
      {"bSilent=\"-2\"", kDefaults, 0},
      {"bSilent=\"yes\"", kDefaults, 0},  // not a number: as if absent
      {"bNoVC=\"-1\"", kDefaults, 0},
      {"bNoVC=\"yes\"", kDefaults, 0},
      {"bNoVC=\"3\"", kDefaults | kQVExtNoVC, 0},
      {"bNiceFrustum=\"0\"", kDefaults & ~kQVExtNiceFrustum, 0},
      {"bSymmetricFrustum=\"-5\"", kDefaults & ~kQVExtSymmetricFrustum, 0},
      {"bSymmetricFrustum=\"yes\"", kDefaults, 0},
      {"bAllToMaster=\"0\" bNoBlacklevel=\"1\" bMergeRemote=\"1\"",
       (kDefaults & ~kQVExtAllToMaster) | kQVExtNoBlacklevel | kQVExtMergeRemote, 0},
      {"bNoGeomCorr=\"1\" bNoBlending=\"1\" bNoMask=\"1\" bSeparatedSplitDisp=\"1\" bNoVCRCalc=\"1\" "
       "bCntSpaceBlending=\"1\" bUse3D=\"1\" bVirtualContentRect=\"1\" bBlankUnusedSplitDispParts=\"1\" "
       "bPostProcess=\"1\" bAdaptiveTriangulation=\"1\" bMaskedBlack=\"1\"",
       kDefaults | kQVExtNoGeomCorr | kQVExtNoBlending | kQVExtNoMask | kQVExtSeparatedSplitDisp | kQVExtNoVCRCalc |
           kQVExtCntSpaceBlending | kQVExtUse3D | kQVExtVirtualContentRect | kQVExtBlankUnusedSplitDispParts |
           kQVExtPostProcess | kQVExtAdaptiveTriangulation | kQVExtMaskedBlack,
       0},
      {"bMPCDIForward=\"1\" bMPCDITopDown=\"0\" bMPCDISeparateFile=\"1\" bMPCDIRotate=\"2\" "
       "bMPCDIUseDisplaySize=\"-1\" bMPCDIUnpacked=\"1\" bMPCDINoSubDir=\"1\"",
       kDefaults, 0x6D},
      // The exact-name bit needs a usable FileName.
      {"bExactFileName=\"1\"", kDefaults, 0},
      {"bExactFileName=\"1\" FileName=\"\"", kDefaults, 0},
      {"bExactFileName=\"1\" FileName=\"out.vwf\"", kDefaults | kQVExtExactFileName, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commonParam == nullptr ? "(none)" : c.commonParam);
    const std::string child =
        c.commonParam == nullptr ? "" : "    <CommonParam " + std::string(c.commonParam) + " />\n";
    const SQVExportTaskDef& task = LoadMain(child);
    EXPECT_EQ(task.fExtend, c.fExtend) << std::hex << task.fExtend;
    EXPECT_EQ(task.fMPCDI, c.fMPCDI);
    EXPECT_EQ(task.fExtend & kQVExtFromDefinitionFile, 0u);
  }
}

TEST_F(ExportDefinitionFileTest, ContentSpaceModesAreNamePrefixes) {
  struct Case {
    const char* text;  // null: attribute absent
    uint32_t modes;
  };
  const Case cases[] = {
      {nullptr, 0},
      {"", 0},
      {"grid;display dim", 0x06},  // "grid" is the first name it begins
      {" fix , grid overlap ;", 0x09},
      {",;  GRID EVEN", 0x10},
      {"display  dim", 0},  // blanks inside an item stay
      {"display dimension", 0},
      {"something;fix", 0x01},
      {"f;d;g;grid o;grid e", 0x1F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(absent)" : c.text);
    const std::string attribute = c.text == nullptr ? "" : "fCntSpaceMode=\"" + std::string(c.text) + "\"";
    EXPECT_EQ(LoadMain("    <CommonParam " + attribute + " />\n").fCntSpaceMode, c.modes);
  }
}

TEST_F(ExportDefinitionFileTest, FileNameSplitsIntoFolderAndName) {
  struct Case {
    std::string attributes;
    std::string path;
    std::string name;
    bool exact;
  };
  const std::string folder300(300, 'f');
  const Case cases[] = {
      {"FileName=\"C:\\out\\_tmp.vwf\"", "C:\\out\\", "_tmp", false},
      {"FileName=\"C:\\out\\_tmp.vwf\" bExactFileName=\"1\"", "C:\\out\\", "_tmp.vwf", true},
      {"FileName=\"D:cal.VWF\"", "D:", "cal", false},
      {"FileName=\"plain.vwf\"", "", "plain", false},
      {"FileName=\"a.b.vwf\"", "", "a.b", false},
      {"FileName=\"a.vwfx\"", "", "a.vwfx", false},
      {"FileName=\"x:\\a:b\\c.mpcdi\"", "x:\\a:b\\", "c.mpcdi", false},
      // Narrow text keeps its bytes: é and a CJK character.
      {"FileName=\"\xC3\xA9\\\xE6\xB0\xB4.vwf\"", "\xC3\xA9\\", "\xE6\xB0\xB4", false},
      {"FileName=\"R&amp;D\\&lt;&quot;q&quot;&gt;.vwf\"", "R&D\\", "<\"q\">", false},
      // Too long for the text, or for the folder field: as if not given.
      {"FileName=\"" + std::string(520, 'n') + "\" bExactFileName=\"1\"", "", "", false},
      {"FileName=\"" + folder300 + "\\n.vwf\" bExactFileName=\"1\"", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const SQVExportTaskDef& task = LoadMain("    <CommonParam " + c.attributes + " />\n");
    EXPECT_EQ(pt::TextOf(task.strPath), c.path);
    EXPECT_EQ(pt::TextOf(task.strName), c.name);
    EXPECT_EQ((task.fExtend & kQVExtExactFileName) != 0, c.exact);
  }
}

TEST_F(ExportDefinitionFileTest, SpecialParamValues) {
  const SQVExportTaskDef& task = LoadMain(
      "    <CommonParam blendFormat=\"3\" />\n"
      "    <SpecialParam vParam0_X=\"1.5\" vParam0_W=\"-2.25\" vParam1_Y=\"2.5e-1\" vEyePoint_Z=\"-1E2\" "
      "vParam1_Z=\"abc\" customCntSpaceName=\"Dome &amp; floor\" baseCntSpaceName=\"\" "
      "templateFileName=\"/t/x.ini\" qGridDimX=\"0\" qGridDimY=\"8\" fGammaCorr=\"0\" "
      "collectName=\"Halle \xC3\xA9\xE6\xB0\xB4\" />\n");
  EXPECT_EQ(task.tBlendFormat, 3);
  EXPECT_FLOAT_EQ(task.vParam0[0], 1.5f);
  EXPECT_FLOAT_EQ(task.vParam0[3], -2.25f);
  EXPECT_FLOAT_EQ(task.vParam1[1], 0.25f);
  EXPECT_FLOAT_EQ(task.vEyePoint[2], -100.0f);
  EXPECT_EQ(task.vParam1[2], 0.0f) << "not a number: as if absent";
  EXPECT_EQ(pt::TextOf(task.strCustomCntSpace), "Dome & floor");
  EXPECT_EQ(pt::TextOf(task.strBaseCntSpace), "");
  EXPECT_EQ(pt::TextOf(task.strTemplateFile), "/t/x.ini");
  EXPECT_EQ(task.qGridDimX, 21) << "0 keeps the default";
  EXPECT_EQ(task.qGridDimY, 8);
  EXPECT_EQ(task.fGammaCorr, 0.0f) << "stored without a range check";
  EXPECT_EQ(pt::TextOf(task.strCollectDescW), u"Halle \u00E9\u6C34");

  // Texts that do not fit are not stored; negative grid sizes keep 21.
  const SQVExportTaskDef& again = LoadMain("    <SpecialParam customCntSpaceName=\"" + std::string(72, 'c') +
                                           "\" collectName=\"" + std::string(128, 'd') +
                                           "\" qGridDimX=\"-4\" fGammaCorr=\"2,2\" />\n");
  EXPECT_EQ(again.strCustomCntSpace[0], '\0');
  EXPECT_EQ(again.strCollectDescW[0], u'\0');
  EXPECT_EQ(again.qGridDimX, 21);
  EXPECT_EQ(again.fGammaCorr, 1.0f) << "a comma is not a decimal separator here";
}

TEST_F(ExportDefinitionFileTest, DisplayDefValues) {
  const SQVExportTaskDef& task = LoadMain(
      "    <DisplayDef hMonitor=\"0x10001\" width=\"-5\" height=\"1080\" posX=\"-1920\" posY=\"-3\" "
      "displayID=\"\\\\?\\DISPLAY#&quot;1&quot;\" displayDesc=\"Proj \xE6\xB0\xB4\" core=\"10.0.0.2\" />\n");
  EXPECT_EQ(task.hMonitor, 65537u);
  EXPECT_EQ(task.width, 0);
  EXPECT_EQ(task.height, 1080);
  EXPECT_EQ(task.posX, -1920);
  EXPECT_EQ(task.posY, -3);
  EXPECT_EQ(pt::TextOf(task.displayID), u"\\\\?\\DISPLAY#\"1\"");
  EXPECT_EQ(pt::TextOf(task.displayDesc), u"Proj \u6C34");
  EXPECT_EQ(pt::TextOf(task.core), "10.0.0.2");

  struct Case {
    const char* text;
    uint64_t handle;
  };
  const Case handles[] = {
      {"10001", 65537},     {"0XfFfF", 65535}, {" 0x1f ", 31}, {"FFFFFFFFFFFFFFFF", UINT64_MAX},
      {"1FFFFFFFFFFFFFFFF", 0}, {"0x", 0},       {"zz", 0},      {"-1", 0},
      {"12g", 0},           {"", 0},
  };
  for (const Case& c : handles) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LoadMain("    <DisplayDef hMonitor=\"" + std::string(c.text) + "\" />\n").hMonitor, c.handle);
  }
  // A display id of 260 characters does not fit and is left empty.
  EXPECT_EQ(LoadMain("    <DisplayDef displayID=\"" + std::string(260, 'i') + "\" />\n").displayID[0], u'\0');
}

TEST_F(ExportDefinitionFileTest, PreTasksKeepDeviceAndCore) {
  ASSERT_EQ(Load(MainTask("Typ=\"export\" Format=\"vwf\"",
                          "    <Task Typ=\"convert\" Format=\"merge calibration\" Device=\"Beamer \xC3\xA9\" "
                          "Core=\"core-2\">\n"
                          "      <SpecialParam qGridDimX=\"9\" />\n"
                          "    </Task>\n"
                          "    <Task Typ=\"convert\" Format=\"apply vc\" Device=\"" +
                              std::string(128, 'd') + "\" Core=\"\" />\n"
                          "    <Other><Task Typ=\"export\" Format=\"vwf\" /></Other>\n")),
            1);
  ASSERT_EQ(set_.entries.count, 2u) << "direct children only";
  const SQVExportTaskEntry& first = set_.entries[0];
  EXPECT_EQ(first.task.tConvert, 29);
  EXPECT_EQ(first.task.qGridDimX, 9);
  EXPECT_EQ(first.task.fExtend, 0x301001u);
  EXPECT_EQ(pt::TextOf(first.strDevice), u"Beamer \u00E9");
  EXPECT_EQ(pt::TextOf(first.strCore), "core-2");
  const SQVExportTaskEntry& second = set_.entries[1];
  EXPECT_EQ(second.task.tConvert, 32);
  EXPECT_EQ(second.strDevice[0], u'\0') << "too long";
  EXPECT_EQ(second.strCore[0], '\0');
  // The main task does not read Device and Core.
  EXPECT_EQ(set_.main.qGridDimX, 21);
}

TEST_F(ExportDefinitionFileTest, TransferTasks) {
  struct Case {
    const char* what;
    std::string element;
    int result;
    int32_t error;  // of the load
    uint32_t format;
  };
  const Case cases[] = {
      {"no Format", "<TransferTask><Destination FileName=\"/out/a.vwf\" /></TransferTask>", 1, kQVErrNone, 2},
      {"x-file", "<TransferTask Format=\"X-File\"><Destination FileName=\"a\" /></TransferTask>", 1, kQVErrNone, 4},
      {"DWM never", "<TransferTask Format=\"DWM\"><Destination FileName=\"a\" Core=\"c\" /></TransferTask>", 0,
       kQVErrGetData, 0},
      {"file format without file",
       "<TransferTask Format=\"vwf\" Device=\"d\"><Destination Core=\"c\" /></TransferTask>", 0, kQVErrGetData, 0},
      {"mips with core and device",
       "<TransferTask Format=\"mips\" Device=\"warp-1\"><Destination Core=\"10.0.0.9\" /></TransferTask>", 1,
       kQVErrNone, 6},
      {"Norxe with a file", "<TransferTask Format=\"norxe\"><Destination FileName=\"n\" /></TransferTask>", 1,
       kQVErrNone, 17},
      {"pulse with core only", "<TransferTask Format=\"pulse\"><Destination Core=\"c\" /></TransferTask>", 0,
       kQVErrGetData, 0},
      {"Warper4K with device only", "<TransferTask Format=\"Warper4K\" Device=\"w\"><Destination /></TransferTask>",
       0, kQVErrGetData, 0},
      {"Category", "<TransferTask Category=\"transfer\"><Destination FileName=\"a\" /></TransferTask>", 0,
       kQVErrGetData, 0},
      {"no Destination", "<TransferTask Format=\"vwf\" />", 0, kQVErrGetData, 0},
      {"conversion format", "<TransferTask Format=\"apply vc\"><Destination FileName=\"a\" /></TransferTask>", 0,
       kQVErrSetMode, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t logBefore = Log().size();
    EXPECT_EQ(Load(MainTask("Typ=\"export\" Format=\"vwf\"", "    " + c.element + "\n")), c.result);
    EXPECT_EQ(error_, c.error);
    const std::string logged = Log().substr(logBefore);
    if (c.result == 1) {
      ASSERT_EQ(set_.transfers.count, 1u);
      EXPECT_EQ(set_.transfers[0].tFormat, c.format);
      EXPECT_EQ(set_.transfers[0].tCategory, 5u);
    } else if (c.error == kQVErrSetMode) {
      EXPECT_NE(logged.find("Parsing export definition file. TransferTask format \"apply vc\" not found."),
                std::string::npos)
          << logged;
    } else if (std::string_view(c.what).find("Destination") == std::string_view::npos &&
               std::string_view(c.what) != "Category") {
      EXPECT_NE(logged.find("TransferTask not suitable. Missing destination or device identifier."),
                std::string::npos)
          << logged;
    } else {
      EXPECT_EQ(logged.find("TransferTask"), std::string::npos) << logged;
    }
  }
}

TEST_F(ExportDefinitionFileTest, TransferTaskFields) {
  ASSERT_EQ(Load(MainTask("Typ=\"export\" Format=\"vwf\"",
                          "    <TransferTask Device=\"Ger\xC3\xA4t\" Core=\"core-3\" vCntOffsetY=\"-7\" "
                          "vCntSizeX=\"x\" bUse3D=\"7\" customCntSpaceName=\"C&lt;1\" baseCntSpaceName=\"B\">\n"
                          "      <Destination FileName=\"/srv/\xE6\xB0\xB4.vwf\" Core=\"10.1.1.1\" />\n"
                          "    </TransferTask>\n"
                          "    <TransferTask><Destination FileName=\"b\" /></TransferTask>\n")),
            1);
  ASSERT_EQ(set_.transfers.count, 2u);
  const SQVTransferTaskDef& t = set_.transfers[0];
  EXPECT_EQ(pt::TextOf(t.strDevice), u"Ger\u00E4t");
  EXPECT_EQ(pt::TextOf(t.strCore), "core-3");
  EXPECT_EQ(t.strSourceFile[0], u'\0');
  EXPECT_EQ(t.vCntOffsetX, 0);
  EXPECT_EQ(t.vCntOffsetY, -7);
  EXPECT_EQ(t.vCntSizeX, 0);
  EXPECT_EQ(t.bRectGiven, 1);
  EXPECT_EQ(t.bUse3D, 7);
  EXPECT_EQ(pt::TextOf(t.strCustomCntSpace), "C<1");
  EXPECT_EQ(pt::TextOf(t.strBaseCntSpace), "B");
  EXPECT_EQ(pt::TextOf(t.strDestFileName), u"/srv/\u6C34.vwf");
  EXPECT_EQ(pt::TextOf(t.strDestCore), "10.1.1.1");
  EXPECT_EQ(set_.transfers[1].bRectGiven, 0);
  EXPECT_EQ(set_.transfers[1].bUse3D, 0);
}

TEST_F(ExportDefinitionFileTest, AnyVersionWindowsLineEndsAndNoFileElementLoad) {
  const std::string windows =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Qelvar>\r\n  <File version=\"9.9.9\" build=\"1\"/>\r\n"
      "  <CalibCommerceTask Typ=\"export\" Format=\"openwarp\">\r\n"
      "    <CommonParam FileName=\"C:\\Export\\wall.vwf\"/>\r\n  </CalibCommerceTask>\r\n</Qelvar>\r\n";
  ASSERT_EQ(LoadBytes(windows), 1) << error_;
  EXPECT_EQ(set_.main.tConvert, 5);
  EXPECT_EQ(pt::TextOf(set_.main.strName), "wall");
  ASSERT_EQ(LoadBytes("<Qelvar><CalibCommerceTask Typ=\"export\" Format=\"SGC\"/></Qelvar>"), 1);
  EXPECT_EQ(set_.main.tConvert, 10);
  // Another root: no main task.
  EXPECT_EQ(LoadBytes("<qelvar><CalibCommerceTask Typ=\"export\" Format=\"SGC\"/></qelvar>"), 0);
  EXPECT_EQ(error_, kQVErrNothingToDo);
}

TEST_F(ExportDefinitionFileTest, AWindowsCodePageFileKeepsItsLetters) {
  // Saved on Windows: ISO-8859-1 declared, cp1252 bytes, CR LF.
  const std::string windows =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Qelvar>\r\n"
      "  <CalibCommerceTask Typ=\"export\" Format=\"vwf\">\r\n"
      "    <CommonParam FileName=\"C:\\Gr\xFC\xDF" "e\\Halle \xE9.vwf\"/>\r\n"
      "    <DisplayDef displayDesc=\"Beamer \xE9\"/>\r\n"
      "  </CalibCommerceTask>\r\n</Qelvar>\r\n";
  ASSERT_EQ(LoadBytes(windows), 1) << error_;
  EXPECT_EQ(pt::TextOf(set_.main.strPath), "C:\\Gr\xC3\xBC\xC3\x9F" "e\\");
  EXPECT_EQ(pt::TextOf(set_.main.strName), "Halle \xC3\xA9");
  EXPECT_EQ(pt::TextOf(set_.main.displayDesc), u"Beamer \u00E9");
}

TEST_F(ExportDefinitionFileTest, ReadersTakeTheNodeHandle) {
  platform::xml::Document doc;
  ASSERT_TRUE(doc.LoadXml(std::string_view("<r><T Typ=\"export\" Format=\"vwf\"/></r>")));
  platform::xml::Node node = doc.Root().FirstChildElement();
  const platform::xml::Node kept = node;
  SQVExportTaskDef task;
  task.tRequest = 9;
  int32_t error = -1;
  EXPECT_EQ(QVReadExportTaskDef(&task, &node, &error), 1);
  EXPECT_TRUE(node.IsNull());
  EXPECT_EQ(kept.Name(), "T") << "the caller's own handle stays usable";
  EXPECT_EQ(task.tRequest, 1);

  task.tRequest = 9;
  EXPECT_EQ(QVReadExportTaskDef(&task, &node, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(task.tRequest, 0) << "reset before the check";
  SQVTransferTaskDef transfer;
  transfer.bUse3D = 4;
  EXPECT_EQ(QVReadTransferTaskDef(&transfer, nullptr, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(transfer.bUse3D, 0);
}

}  // namespace
