#include "core/records/parsers/QVParamCacheParser.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

namespace pt = platform::text;
using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"11064\" />\n";

std::string TextOf(CQVSWS_ParamCache_FileParser& p) {
  CQVTextArray text;
  EXPECT_EQ(p.WriteText(&text), 1);
  return std::string(QVTextOf(text));
}

bool Same(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

SQVDeviceRef Calibration(int32_t kind, const char16_t* name, const char* file) {
  SQVDeviceRef ref;
  ref.tDevice = kind;
  ref.iDeviceGroup = 2;
  pt::CopyText(ref.name, std::u16string_view(name));
  pt::CopyText(ref.ip, std::string_view("10.0.0.4"));
  pt::CopyText(ref.file, std::string_view(file));
  pt::CopyText(ref.extern_, std::string_view("$ext&1$"));
  ref.hParts = 2;
  ref.vParts = -1;
  return ref;
}

void FillTask(SQVExportTaskDef& t, int32_t request) {
  t.tRequest = request;
  t.tOrgRequest = request;
  t.fExtend = 0x301001 | kQVExtExactFileName;
  t.fCntSpaceMode = 0x06;
  t.tConvert = 9;
  t.fGammaCorr = 2.2f;
  t.tBlendFormat = -3;
  t.bFixParam = 1;
  pt::CopyText(t.strPath, std::string_view("/out/R&D <\"x\"> \xC3\xA9\xE6\xB0\xB4/"));
  pt::CopyText(t.strName, std::string_view("wall & floor"));
  pt::CopyText(t.strCustomCntSpace, std::string_view("custom<1>"));
  pt::CopyText(t.strBaseCntSpace, std::string_view("base"));
  pt::CopyText(t.strTemplateFile, std::string_view("/t/\"tpl\".ini"));
  pt::CopyText(t.strCollectDescW, std::u16string_view(u"Sammlung \u00E9 & \u6C34"));
  t.source.Set(kQVSourceNetwork, 3, "10.0.0.9&x");
  t.qGridDimX = 8;
  t.qGridDimY = 4;
  t.vEyePoint[0] = -1.5f;
  t.vEyePoint[2] = 1e-3f;
  t.vParam0[3] = 0.25f;
  t.vParam1[1] = -12345.5f;
  t.hMonitor = 0x1234567890ull;
  t.posX = -1920;
  t.posY = 0;
  t.width = 1920;
  t.height = 1200;
  pt::CopyText(t.displayID, std::u16string_view(u"\\\\?\\DISPLAY#\"a\"&<b>"));
  pt::CopyText(t.displayDesc, std::u16string_view(u"Beamer \u00E9"));
  pt::CopyText(t.core, std::string_view("core<2>"));
}

// Every part of the cache filled, every bit set.
void Fill(CQVSWS_ParamCache_FileParser& p) {
  p.fCacheContent = 0xFF;
  ASSERT_EQ(AddUniqueWideName(p.displayNames, u"Proj & <\"1\"> \u00E9\u6C34"), 1);
  ASSERT_EQ(AddUniqueWideName(p.displayNames, u"Proj 2"), 1);
  ASSERT_EQ(AddUniqueWideName(p.cameraNames, u"Cam \"A\""), 1);
  p.MethDesc.SetDefaults();
  // Reals are written with six decimals: 4/3 would not come back the same.
  p.MethDesc.defCntRatio = 1.75f;
  p.MethDesc.tCorrGeom = 5;
  p.MethDesc.qImgToB = 4000000000u;
  p.MethDesc.brightDlt = -0.5f;
  p.MethDesc.minCamCtrlDiff = 250;
  p.MethDesc.vPatternCrop[0] = -7;
  p.MethDesc.bCalibExist = 1;
  p.MethDesc.vAutoBlacklevelExtend[3] = 12;
  p.AddCalibParam.fParam = 7;
  pt::CopyText(p.AddCalibParam.strFile, std::string_view("cal&\"1\".qvs"));
  pt::CopyText(p.AddCalibParam.strFolder, std::string_view("/home/\xC3\xA9\xE6\xB0\xB4/<cal>"));
  pt::CopyText(p.AddCalibParam.strDesc, std::u16string_view(u"Beschreibung \u00E9"));
  FillTask(p.lastExport, kQVTaskExport);
  FillTask(p.lastConvert, kQVTaskConvert);
  p.lastConvert.tConvert = 35;
  const SQVDeviceRef a = Calibration(kQVDeviceRefSD, u"Proj & 1", "/cal/a&b.xml");
  const SQVDeviceRef b = Calibration(kQVDeviceRefFile, u"", "/cal/\xC3\xA9\xE6\xB0\xB4.qvs");
  ASSERT_NE(p.lastExportCalibs.Append(&a), nullptr);
  ASSERT_NE(p.lastExportCalibs.Append(&b), nullptr);
  ASSERT_NE(p.lastConvertCalibs.Append(&b), nullptr);
}

void ExpectEqual(const CQVSWS_ParamCache_FileParser& a, const CQVSWS_ParamCache_FileParser& b) {
  EXPECT_EQ(a.fCacheContent, b.fCacheContent);
  EXPECT_TRUE(Same(&a.MethDesc, &b.MethDesc, sizeof(SQVCalibOptions)));
  EXPECT_TRUE(Same(&a.AddCalibParam, &b.AddCalibParam, sizeof(SQVAddCalibParam)));
  ASSERT_EQ(a.displayNames.count, b.displayNames.count);
  for (uint64_t i = 0; i < a.displayNames.count; ++i) {
    EXPECT_TRUE(Same(&a.displayNames[i], &b.displayNames[i], sizeof(SQVCacheName))) << i;
  }
  ASSERT_EQ(a.cameraNames.count, b.cameraNames.count);
  for (uint64_t i = 0; i < a.cameraNames.count; ++i) {
    EXPECT_TRUE(Same(&a.cameraNames[i], &b.cameraNames[i], sizeof(SQVCacheName))) << i;
  }
  EXPECT_TRUE(Same(&a.lastExport, &b.lastExport, sizeof(SQVExportTaskDef)));
  EXPECT_TRUE(Same(&a.lastConvert, &b.lastConvert, sizeof(SQVExportTaskDef)));
  for (const auto& [x, y] : {std::pair(&a.lastExportCalibs, &b.lastExportCalibs),
                             std::pair(&a.lastConvertCalibs, &b.lastConvertCalibs)}) {
    ASSERT_EQ(x->count, y->count);
    for (uint64_t i = 0; i < x->count; ++i) EXPECT_TRUE(Same(&(*x)[i], &(*y)[i], sizeof(SQVDeviceRef))) << i;
  }
}

class ParamCacheTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    path_ = (Root() / "QVParamCache.ini").string();
  }
  int LoadText(CQVSWS_ParamCache_FileParser& p, std::string_view text) {
    WriteBytes(path_, text);
    error_ = -99;
    return p.Load(path_.c_str(), &error_);
  }
  // A file with the frame around the body.
  int LoadBody(CQVSWS_ParamCache_FileParser& p, std::string_view body) {
    return LoadText(p, std::string(kHeader) + std::string(body) + "</Qelvar>\n");
  }
  void RoundTrip(CQVSWS_ParamCache_FileParser& written, CQVSWS_ParamCache_FileParser& read) {
    int32_t error = -1;
    ASSERT_EQ(QVSaveParserFile(&written, path_.c_str(), true, &error), 1) << error;
    ASSERT_EQ(read.Load(path_.c_str(), &error), 1) << error;
    EXPECT_EQ(error, kQVErrNone);
    EXPECT_TRUE(read.IsLoaded());
  }

  std::string path_;
  int32_t error_ = 0;
};

TEST_F(ParamCacheTest, AnEmptyCacheIsTheFrameWithAnEmptyLastCalib) {
  CQVSWS_ParamCache_FileParser p;
  EXPECT_EQ(p.tKind, 12u);
  // Records hold data but no bit marks them: nothing of them is written.
  ASSERT_EQ(AddUniqueWideName(p.displayNames, u"D"), 1);
  p.lastExport.tRequest = 1;
  EXPECT_EQ(TextOf(p), std::string(kHeader) + "  <LastCalib>\n  </LastCalib>\n</Qelvar>\n");
  CQVSWS_ParamCache_FileParser back;
  ASSERT_EQ(LoadText(back, TextOf(p)), 1);
  EXPECT_EQ(back.fCacheContent, 0u);
}

TEST_F(ParamCacheTest, WrittenLayout) {
  CQVSWS_ParamCache_FileParser p;
  p.fCacheContent = kQVParamCacheDisplays | kQVParamCacheAddCalibParam | kQVParamCacheExportTask |
                    kQVParamCacheConvertCalibs;
  ASSERT_EQ(AddUniqueWideName(p.displayNames, u"A&<\"\u00E9\">"), 1);
  p.AddCalibParam.fParam = kQVAddCalibFolder;
  pt::CopyText(p.AddCalibParam.strFolder, std::string_view("/c"));
  p.lastExport.tRequest = 1;
  p.lastExport.fExtend = 0xFFFFFFFF;
  p.lastExport.hMonitor = 18446744073709551615ull;
  p.lastExport.source.tSource = 7;
  const SQVDeviceRef ref = Calibration(9, u"N", "/f");
  ASSERT_NE(p.lastConvertCalibs.Append(&ref), nullptr);
  EXPECT_EQ(TextOf(p), std::string(kHeader) +
                           "  <LastCalib>\n"
                           "    <Display name=\"A&amp;&lt;&quot;\xC3\xA9&quot;>\" />\n"
                           "    <AddCalibParam fAvailable=\"2\" defSavePath=\"/c\" />\n"
                           "  </LastCalib>\n"
                           "  <LastExport>\n"
                           "    <param tRequest=\"1\" tOrgRequest=\"0\" fExtend=\"-1\" fCntSpaceMode=\"0\" "
                           "tConvert=\"2\" fGammaCorr=\"1.000000\" tBlendFormat=\"0\" bFixParam=\"0\" strPath=\"\" "
                           "strName=\"\" strCustomCntSpace=\"\" strBaseCntSpace=\"\" strTemplateFile=\"\" "
                           "strCollectDescW=\"\" />\n"
                           "    <source tSource=\"undef\" id=\"-1\" idString=\"\" />\n"
                           "    <grid row=\"21\" col=\"21\" />\n"
                           "    <eyePoint X=\"0.000000\" Y=\"0.000000\" Z=\"0.000000\" />\n"
                           "    <param0 X=\"0.000000\" Y=\"0.000000\" Z=\"0.000000\" W=\"0.000000\" />\n"
                           "    <param1 X=\"0.000000\" Y=\"0.000000\" Z=\"0.000000\" W=\"0.000000\" />\n"
                           "    <customDispDef hMonitor=\"18446744073709551615\" x=\"0\" y=\"0\" w=\"0\" h=\"0\" "
                           "strDisplayID=\"\" strDesc=\"\" strCore=\"\" />\n"
                           "  </LastExport>\n"
                           "  <LastConvert>\n"
                           "    <calibration tDevice=\"undef\" iDeviceGroup=\"2\" name=\"N\" ip=\"10.0.0.4\" "
                           "file=\"/f\" extern=\"$ext&amp;1$\" >\n"
                           "      <split hParts=\"2\" vParts=\"-1\" />\n"
                           "    </calibration>\n"
                           "  </LastConvert>\n"
                           "</Qelvar>\n");
}

TEST_F(ParamCacheTest, EveryPartSurvivesTheFileWithCrLfOnDisk) {
  CQVSWS_ParamCache_FileParser written;
  Fill(written);
  CQVSWS_ParamCache_FileParser read;
  RoundTrip(written, read);
  ExpectEqual(written, read);
  const std::string bytes = ReadBytes(path_);
  EXPECT_NE(bytes.find("</LastCalib>\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find_first_of('\n'), bytes.find("\r\n") + 1);
  // Narrow texts come back byte for byte.
  EXPECT_EQ(pt::TextOf(read.AddCalibParam.strFolder), "/home/\xC3\xA9\xE6\xB0\xB4/<cal>");
  EXPECT_EQ(pt::TextOf(read.lastExport.strPath), "/out/R&D <\"x\"> \xC3\xA9\xE6\xB0\xB4/");
  EXPECT_FLOAT_EQ(read.lastExport.fGammaCorr, 2.2f);
}

TEST_F(ParamCacheTest, RealsIgnoreACommaLocale) {
  platform::text::tests::ScopedCommaProcessLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  CQVSWS_ParamCache_FileParser written;
  written.fCacheContent = kQVParamCacheExportTask | kQVParamCacheMethDesc;
  written.lastExport.tRequest = 1;
  written.lastExport.fGammaCorr = 1.5f;
  written.lastExport.vParam0[0] = -2.25f;
  written.MethDesc.SetDefaults();
  const std::string text = TextOf(written);
  EXPECT_NE(text.find("fGammaCorr=\"1.500000\""), std::string::npos);
  EXPECT_NE(text.find("defCntRatio=\"1.333333\""), std::string::npos);
  CQVSWS_ParamCache_FileParser read;
  ASSERT_EQ(LoadText(read, text), 1);
  EXPECT_EQ(read.lastExport.fGammaCorr, 1.5f);
  EXPECT_EQ(read.lastExport.vParam0[0], -2.25f);
  EXPECT_EQ(read.fCacheContent, written.fCacheContent);
  // 2.2 written by hand with a point reads as 2.2.
  ASSERT_EQ(LoadBody(read, "  <LastExport><param tRequest=\"1\" fGammaCorr=\"2.2\" /></LastExport>\n"), 1);
  EXPECT_EQ(read.lastExport.fGammaCorr, 2.2f);
}

TEST_F(ParamCacheTest, TaskValuesRead) {
  struct Case {
    const char* what;
    const char* elements;
    void (*check)(const SQVExportTaskDef&);
  };
  const Case cases[] = {
      {"no children",
       "",
       [](const SQVExportTaskDef& t) {
         const SQVExportTaskDef reset;
         EXPECT_TRUE(Same(&t, &reset, sizeof(t)));
         EXPECT_EQ(t.tConvert, 2);
         EXPECT_EQ(t.source.tSource, 5);
         EXPECT_EQ(t.source.id, -1);
       }},
      {"gamma 0 keeps 1.0",
       "<param fGammaCorr=\"0\" />", [](const SQVExportTaskDef& t) { EXPECT_EQ(t.fGammaCorr, 1.0f); }},
      {"gamma in exponent form", "<param fGammaCorr=\"2.5E0\" />",
       [](const SQVExportTaskDef& t) { EXPECT_EQ(t.fGammaCorr, 2.5f); }},
      {"masks",
       "<param fExtend=\"-1\" fCntSpaceMode=\"255\" />",
       [](const SQVExportTaskDef& t) {
         EXPECT_EQ(t.fExtend, 0x7FFFFFFu);
         EXPECT_EQ(t.fCntSpaceMode, 31u);
       }},
      {"not a number is not given",
       "<param tConvert=\"vwf\" tRequest=\"1.5e1\" /><grid row=\"-1\" col=\"x\" />",
       [](const SQVExportTaskDef& t) {
         EXPECT_EQ(t.tConvert, 2);
         EXPECT_EQ(t.tRequest, 15);
         EXPECT_EQ(t.qGridDimX, 21);
         EXPECT_EQ(t.qGridDimY, 21);
       }},
      {"grid 8 by 4", "<grid row=\"8\" col=\"4\" />",
       [](const SQVExportTaskDef& t) {
         EXPECT_EQ(t.qGridDimX, 8);
         EXPECT_EQ(t.qGridDimY, 4);
       }},
      {"grid row 0", "<grid row=\"0\" />", [](const SQVExportTaskDef& t) { EXPECT_EQ(t.qGridDimX, 0); }},
      {"hMonitor 0 is kept", "<customDispDef hMonitor=\"0\" x=\"-4\" />",
       [](const SQVExportTaskDef& t) {
         EXPECT_EQ(t.hMonitor, 0u);
         EXPECT_EQ(t.posX, -4);
       }},
      {"long texts",
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    if (c.elements == nullptr) continue;
    SCOPED_TRACE(c.what);
    CQVSWS_ParamCache_FileParser p;
    ASSERT_EQ(LoadBody(p, "  <LastExport>" + std::string(c.elements) + "</LastExport>\n"), 1);
    c.check(p.lastExport);
  }

  // Narrow texts are cut between whole characters; wide ones that do not
  // fit are left empty.
  CQVSWS_ParamCache_FileParser p;
  std::string name;
  for (int i = 0; i < 100; ++i) name += "\xE6\xB0\xB4";  // 300 bytes
  ASSERT_EQ(LoadBody(p, "  <LastExport><param strName=\"" + name + "\" strCollectDescW=\"" + std::string(128, 'w') +
                            "\" /><customDispDef strDesc=\"" + std::string(127, 'd') + "\" /></LastExport>\n"),
            1);
  EXPECT_EQ(pt::TextOf(p.lastExport.strName), name.substr(0, 258));
  EXPECT_EQ(p.lastExport.strCollectDescW[0], u'\0');
  EXPECT_EQ(pt::TextOf(p.lastExport.displayDesc).size(), 127u);
}

TEST_F(ParamCacheTest, SourceAndDeviceKindsOutsideTheirNamesAreUndef) {
  CQVSWS_ParamCache_FileParser written;
  written.fCacheContent = kQVParamCacheExportTask | kQVParamCacheExportCalibs;
  written.lastExport.tRequest = 1;
  written.lastExport.source.tSource = 7;
  written.lastExport.source.id = 4;
  const SQVDeviceRef nine = Calibration(9, u"N", "/f");
  ASSERT_NE(written.lastExportCalibs.Append(&nine), nullptr);
  const std::string text = TextOf(written);
  EXPECT_NE(text.find("<source tSource=\"undef\" id=\"4\""), std::string::npos);
  EXPECT_NE(text.find("<calibration tDevice=\"undef\""), std::string::npos);
  CQVSWS_ParamCache_FileParser read;
  ASSERT_EQ(LoadText(read, text), 1);
  EXPECT_EQ(read.lastExport.source.tSource, 5);
  EXPECT_EQ(read.lastExport.source.id, 4);
  // An undef device without a group is not a usable calibration.
  EXPECT_EQ(read.lastExportCalibs.count, 1u);
  EXPECT_EQ(read.lastExportCalibs[0].tDevice, kQVDeviceRefNone);
}

TEST_F(ParamCacheTest, TaskAndCalibrationBitsFollowWhatWasRead) {
  CQVSWS_ParamCache_FileParser p;
  // A LastExport whose task is a conversion keeps its calibrations only.
  ASSERT_EQ(LoadBody(p,
                     "  <LastExport>\n"
                     "    <param tRequest=\"3\" />\n"
                     "    <calibration tDevice=\"file\" file=\"/a.xml\" />\n"
                     "    <calibration tDevice=\"sd\" iDeviceGroup=\"0\" />\n"
                     "    <calibration tDevice=\"dc\" name=\"C\" />\n"
                     "  </LastExport>\n"
                     "  <LastConvert><param tRequest=\"3\" /></LastConvert>\n"),
            1);
  EXPECT_EQ(p.fCacheContent, kQVParamCacheExportCalibs | kQVParamCacheConvertTask);
  ASSERT_EQ(p.lastExportCalibs.count, 2u) << "the sd without name or group is left out";
  EXPECT_EQ(p.lastExportCalibs[1].tDevice, kQVDeviceRefDC);
  EXPECT_EQ(p.lastExport.tRequest, 3);
  // Written back, LastExport holds only its calibrations.
  const std::string text = TextOf(p);
  const size_t at = text.find("  <LastExport>\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(at, 32), "  <LastExport>\n    <calibration ");
  EXPECT_NE(text.find("  <LastConvert>\n    <param tRequest=\"3\""), std::string::npos);
}

TEST_F(ParamCacheTest, LastCalibParts) {
  CQVSWS_ParamCache_FileParser p;
  ASSERT_EQ(LoadBody(p,
                     "  <LastCalib>\n"
                     "    <Display name=\"D&amp;1\" />\n"
                     "    <Display name=\"D&amp;1\" />\n"
                     "    <Display name=\"\" />\n"
                     "    <Display />\n"
                     "    <Display name=\"" +
                         std::string(128, 'n') +
                         "\" />\n"
                         "    <Display name=\"d&amp;1\" />\n"
                         "    <Camera name=\"\" />\n"
                         "    <AddCalibParam fAvailable=\"3\" defSaveFileName=\"a.qvs\" />\n"
                         "  </LastCalib>\n"),
            1);
  ASSERT_EQ(p.displayNames.count, 2u) << "one of equal names, compared with case";
  EXPECT_EQ(pt::TextOf(p.displayNames[0].name), u"D&1");
  EXPECT_EQ(pt::TextOf(p.displayNames[1].name), u"d&1");
  EXPECT_EQ(p.cameraNames.count, 0u);
  EXPECT_EQ(p.AddCalibParam.fParam, kQVAddCalibFile);
  EXPECT_EQ(pt::TextOf(p.AddCalibParam.strFile), "a.qvs");
  EXPECT_EQ(p.fCacheContent, kQVParamCacheDisplays | kQVParamCacheAddCalibParam);

  struct Case {
    const char* element;
    int32_t available;
    uint32_t content;
  };
  const Case cases[] = {
      {"<AddCalibParam defSaveFileName=\"a\" />", 0, 0},
      {"<AddCalibParam fAvailable=\"x\" defSaveFileName=\"a\" />", 0, 0},
      {"<AddCalibParam fAvailable=\"0\" />", 0, kQVParamCacheAddCalibParam},
      {"<AddCalibParam fAvailable=\"12\" strDescW=\"W\" />", 12, kQVParamCacheAddCalibParam},
      {"<AddCalibParam fAvailable=\"6\" />", 0, kQVParamCacheAddCalibParam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    CQVSWS_ParamCache_FileParser q;
    ASSERT_EQ(LoadBody(q, "  <LastCalib>" + std::string(c.element) + "</LastCalib>\n"), 1);
    EXPECT_EQ(q.AddCalibParam.fParam, c.available);
    EXPECT_EQ(q.fCacheContent, c.content);
    if (c.content == 0) {
      const SQVAddCalibParam zero{};
      EXPECT_TRUE(Same(&q.AddCalibParam, &zero, sizeof(zero)));
    }
  }
  // A path that does not fit its field clears its bit.
  CQVSWS_ParamCache_FileParser q;
  ASSERT_EQ(LoadBody(q, "  <LastCalib><AddCalibParam fAvailable=\"2\" defSavePath=\"" + std::string(260, 'p') +
                            "\" /></LastCalib>\n"),
            1);
  EXPECT_EQ(q.AddCalibParam.fParam, 0);
}

TEST_F(ParamCacheTest, MethodDescriptionNeedsEveryAttribute) {
  CQVSWS_ParamCache_FileParser written;
  written.fCacheContent = kQVParamCacheMethDesc;
  written.MethDesc.SetDefaults();
  written.MethDesc.vAutoBlacklevelExtend[3] = -5;
  const std::string text = TextOf(written);
  CQVSWS_ParamCache_FileParser read;
  ASSERT_EQ(LoadText(read, text), 1);
  EXPECT_EQ(read.fCacheContent, kQVParamCacheMethDesc);
  EXPECT_EQ(read.MethDesc.vAutoBlacklevelExtend[3], 0) << "a negative side is taken as 0";
  EXPECT_EQ(read.MethDesc.tTexMapping, 1);

  std::string missing = text;
  const size_t at = missing.find(" fCamKell=");
  missing.erase(at, missing.find('"', missing.find('"', at) + 1) + 1 - at);
  ASSERT_EQ(LoadText(read, missing), 1);
  EXPECT_EQ(read.fCacheContent, 0u);
  EXPECT_EQ(read.MethDesc.tTexMapping, 1) << "values before the missing one stay";
  EXPECT_EQ(read.MethDesc.fPrjKell, 0.0f);
}

TEST_F(ParamCacheTest, FailedLoadsLeaveAnEmptyCache) {
  struct Case {
    const char* what;
    const char* text;  // null: no file
    int32_t error;
  };
  const Case cases[] = {
      {"missing file", nullptr, kQVErrGetData},
      {"not well-formed", "<Qelvar><LastCalib></Qelvar>", kQVErrGetData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQVSWS_ParamCache_FileParser p;
    Fill(p);
    p.bLoaded = 1;
    std::filesystem::remove(path_);
    if (c.text != nullptr) WriteBytes(path_, c.text);
    int32_t error = -1;
    EXPECT_EQ(p.Load(path_.c_str(), &error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(p.IsLoaded());
    EXPECT_EQ(p.fCacheContent, 0u);
    EXPECT_EQ(p.displayNames.count, 0u);
    EXPECT_EQ(p.lastExportCalibs.count, 0u);
    EXPECT_EQ(p.lastExport.tRequest, 0);
  }
  CQVSWS_ParamCache_FileParser p;
  int32_t error = -1;
  EXPECT_EQ(p.Load("", &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  // Another version, no File element or another root: loads, finds nothing
  // in the last case.
  ASSERT_EQ(LoadText(p, "<Qelvar><File version=\"9.9.9\"/><LastExport><param tRequest=\"1\"/></LastExport></Qelvar>"), 1);
  EXPECT_EQ(p.fCacheContent, kQVParamCacheExportTask);
  ASSERT_EQ(LoadText(p, "<qelvar><LastExport><param tRequest=\"1\"/></LastExport></qelvar>"), 1);
  EXPECT_EQ(p.fCacheContent, 0u);
}

TEST_F(ParamCacheTest, AWindowsStyleFileLoads) {
  // ISO-8859-1 declared, cp1252 é in a wide and a narrow field, CR LF.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Qelvar>\r\n"
      "  <File version=\"1.0.0\" build=\"11064\" />\r\n  <LastCalib>\r\n"
      "    <Display name=\"Proj\xE9\" />\r\n"
      "    <AddCalibParam fAvailable=\"1\" defSaveFileName=\"C:\\Kal\xE9.qvs\" />\r\n"
      "  </LastCalib>\r\n</Qelvar>\r\n";
  CQVSWS_ParamCache_FileParser p;
  ASSERT_EQ(LoadText(p, text), 1) << error_;
  ASSERT_EQ(p.displayNames.count, 1u);
  EXPECT_EQ(pt::TextOf(p.displayNames[0].name), u"Proj\u00E9");
  EXPECT_EQ(pt::TextOf(p.AddCalibParam.strFile), "C:\\Kal\xE9.qvs") << "narrow keeps its bytes";
}

TEST_F(ParamCacheTest, ClearReleaseAndPlaceholders) {
  CQVSWS_ParamCache_FileParser p;
  Fill(p);
  p.Clear();
  EXPECT_EQ(p.fCacheContent, 0u);
  EXPECT_EQ(p.displayNames.count, 0u);
  EXPECT_NE(p.displayNames.buffer, nullptr) << "Clear keeps the memory";
  EXPECT_EQ(p.lastConvert.tConvert, 2);
  Fill(p);
  p.Release();
  EXPECT_EQ(p.displayNames.buffer, nullptr);
  EXPECT_EQ(p.lastExportCalibs.buffer, nullptr);
  EXPECT_EQ(p.AddCalibParam.fParam, 0);
  const void* value = &p;
  EXPECT_EQ(p.ResolvePlaceholder(&value, "$name$", 6), 0);
  EXPECT_EQ(value, nullptr);
}

TEST(AddUniqueWideName, Cases) {
  CQVArrayT<SQVCacheName> list;
  const std::u16string max(127, u'm');
  const std::u16string over(128, u'o');
  EXPECT_EQ(AddUniqueWideName(list, nullptr), 0);
  EXPECT_EQ(AddUniqueWideName(list, u""), 0);
  EXPECT_EQ(AddUniqueWideName(list, u"A"), 1);
  EXPECT_EQ(AddUniqueWideName(list, u"A"), 0);
  EXPECT_EQ(AddUniqueWideName(list, u"a"), 1);
  EXPECT_EQ(AddUniqueWideName(list, max.c_str()), 1);
  EXPECT_EQ(AddUniqueWideName(list, over.c_str()), 0);
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(pt::TextOf(list[2].name), max);
  EXPECT_EQ(list[2].name[127], u'\0');
}

// Random contents survive write and read.
TEST_F(ParamCacheTest, RandomContentsSurviveTheFile) {
  std::mt19937 rng(20261218);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string fragments[] = {"a", "&", "<", "\"", ">", " ", "\xC3\xA9", "\xE6\xB0\xB4", "\\", "'", "Z9"};
  auto narrow = [&](size_t maxBytes) {
    std::string s;
    const int n = pick(12);
    for (int i = 0; i < n; ++i) {
      const std::string& fragment = fragments[pick(static_cast<int>(std::size(fragments)))];
      if (s.size() + fragment.size() >= maxBytes) break;
      s += fragment;
    }
    return s;
  };
  auto real = [&] { return static_cast<float>(pick(200001) - 100000) / 64.0f; };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    CQVSWS_ParamCache_FileParser written;
    written.fCacheContent = 0xFF;
    for (int i = pick(4); i > 0; --i) {
      const std::u16string name = pt::Utf8ToUtf16(narrow(60)) + u"x";
      AddUniqueWideName(written.displayNames, name.c_str());
    }
    const std::u16string cam = pt::Utf8ToUtf16(narrow(60)) + u"c";
    AddUniqueWideName(written.cameraNames, cam.c_str());
    written.MethDesc.SetDefaults();
    written.MethDesc.defCntRatio = 1.5f;
    written.MethDesc.brightDlt = real();
    written.MethDesc.tCorrColor = pick(7) - 3;
    written.AddCalibParam.fParam = 7;
    pt::CopyText(written.AddCalibParam.strFile, std::string_view(narrow(259) + "f"));
    pt::CopyText(written.AddCalibParam.strFolder, std::string_view(narrow(259) + "p"));
    pt::CopyText(written.AddCalibParam.strDesc, std::u16string_view(pt::Utf8ToUtf16(narrow(100) + "d")));
    for (SQVExportTaskDef* t : {&written.lastExport, &written.lastConvert}) {
      t->tRequest = t == &written.lastExport ? 1 : 3;
      t->tOrgRequest = pick(4);
      t->fExtend = static_cast<uint32_t>(rng()) & 0x7FFFFFF;
      t->fCntSpaceMode = static_cast<uint32_t>(pick(32));
      t->tConvert = pick(53);
      t->fGammaCorr = static_cast<float>(pick(400) + 1) / 100.0f;
      t->tBlendFormat = pick(9) - 4;
      pt::CopyText(t->strPath, std::string_view(narrow(259)));
      pt::CopyText(t->strName, std::string_view(narrow(259)));
      pt::CopyText(t->strCustomCntSpace, std::string_view(narrow(71)));
      pt::CopyText(t->core, std::string_view(narrow(71)));
      pt::CopyText(t->displayDesc, std::u16string_view(pt::Utf8ToUtf16(narrow(100))));
      t->source.Set(pick(6), pick(10) - 1, narrow(71).c_str());
      t->qGridDimX = pick(100);
      t->qGridDimY = pick(100);
      for (float& v : t->vParam1) v = real();
      for (float& v : t->vEyePoint) v = real();
      t->hMonitor = (static_cast<uint64_t>(rng()) << 32) | rng() | 1;
      t->posX = static_cast<int32_t>(rng());
      t->height = pick(5000);
    }
    for (int i = pick(3); i > 0; --i) {
      const std::u16string name = pt::Utf8ToUtf16(narrow(60)) + u"n";
      // A calibration's file is kept with '/' separators.
      std::string file = narrow(200) + "f";
      std::replace(file.begin(), file.end(), '\\', '/');
      SQVDeviceRef ref = Calibration(pick(5), name.c_str(), file.c_str());
      ASSERT_NE(written.lastExportCalibs.Append(&ref), nullptr);
      ASSERT_NE(written.lastConvertCalibs.Append(&ref), nullptr);
    }
    // A bit for an empty list reads back clear.
    if (written.displayNames.count == 0) written.fCacheContent &= ~kQVParamCacheDisplays;
    if (written.lastExportCalibs.count == 0) written.fCacheContent &= ~0xA0u;
    CQVSWS_ParamCache_FileParser read;
    RoundTrip(written, read);
    ExpectEqual(written, read);
  }
}

}  // namespace
