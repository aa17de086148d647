#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/params/QVBlacklevelAdjustSet.h"
#include "core/records/params/tests/QVBlacklevelSetTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/Utf.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/xml/Document.h"

namespace {

using platform::testsupport::ReadBytes;
using platform::testsupport::ScopedTempFolder;
using qv_blacklevel_set_test::CtrlData;
using qv_blacklevel_set_test::MakeCommand;
using qv_blacklevel_set_test::Populate;

int RunPath(SQVBlacklevelAdjustSet& set, int32_t code, int32_t viewId, const std::string& path, int32_t* flag) {
  CtrlData cmd;
  MakeCommand(cmd, code, viewId, 0, 0, path.c_str(), path.size() + 1);
  return set.ExecuteCommand(flag, &cmd.d);
}

// The file's text as UTF-8, read as UTF-16LE.
std::string FileText(const std::filesystem::path& file) {
  const std::string bytes = ReadBytes(file);
  std::u16string units(bytes.size() / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return platform::text::Utf16ToUtf8(units);
}

TEST(BlacklevelSettings, SavedFileIsUtf16WithoutMarkAndLoadsIntoMovedDisplays) {
  ScopedTempFolder tmp;
  const std::string path = (tmp.Path() / "blk.xml").string();
  SQVBlacklevelAdjustSet saved;
  Populate(saved, 2);
  saved.views.pLast->contourSet.adjustGain = 0.4f;
  saved.views.pLast->contourSet.contours.groups[0].green = 0.25f;
  saved.views.pLast->bShowMouse = 1;
  int32_t flag = 5;
  EXPECT_EQ(RunPath(saved, kQVBlkCmdSaveAll, -1, path, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(saved.tLastCommand, 0);
  const std::string bytes = ReadBytes(path);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x3C);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x00);
  const std::string text = FileText(path);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u) << text;
  EXPECT_NE(text.find("<settings version=\"6.2.2\" build=\"11064\"/>"), std::string::npos) << text;

  // The displays moved on the desktop: matched by identifier, size, core.
  SQVBlacklevelAdjustSet loaded;
  Populate(loaded, 2);
  for (SQVBlacklevelAdjust* r = loaded.views.pFirst; r != nullptr; r = r->pNext) r->dispX += 5000;
  loaded.views.pLast->contourSet.contours.groups.count = 0;
  flag = 1;
  EXPECT_EQ(RunPath(loaded, kQVBlkCmdLoadAll, -1, path, &flag), 1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(loaded.tLastCommand, kQVBlkCmdLoadAll);
  SQVBlacklevelAdjust& r = *loaded.views.pLast;
  ASSERT_EQ(r.contourSet.contours.groups.count, 1u);
  EXPECT_EQ(r.contourSet.contours.groups[0].green, 0.25f);
  EXPECT_EQ(r.contourSet.adjustGain, 0.0f);  // the common gain of the first record that took data
  EXPECT_EQ(r.bShowMouse, 1);
  EXPECT_EQ(r.fViewChanged[0], 31u);
  EXPECT_EQ(loaded.views.pFirst->fViewChanged[0], 15u);
  EXPECT_EQ(r.dispX, 5100);  // geometry and names stay
}

TEST(BlacklevelSettings, InstallationWithoutInitialisedSetsSavesOnlySettings) {
  ScopedTempFolder tmp;
  const std::string path = (tmp.Path() / "empty.xml").string();
  SQVBlacklevelAdjustSet set;
  Populate(set, 1);
  set.views.pFirst->contourSet.Reset();
  int32_t flag = 0;
  EXPECT_EQ(RunPath(set, kQVBlkCmdSaveAll, -1, path, &flag), 0);
  platform::xml::Document doc;
  ASSERT_TRUE(doc.LoadXml(FileText(path)).Ok());
  std::vector<std::string> children;
  for (platform::xml::Node e : doc.Root().ChildElements()) children.emplace_back(e.Name());
  EXPECT_EQ(children, std::vector<std::string>{"settings"});
  // Loading it takes nothing.
  flag = 1;
  EXPECT_EQ(RunPath(set, kQVBlkCmdLoadAll, -1, path, &flag), 0);
  EXPECT_EQ(flag, 1);
}

// A file of two records over 16 x 12 at the desktop positions 0 and 100
// with the identifiers MON-A and MON-B.
std::string SaveTwo(const std::filesystem::path& folder, int count = 2) {
  const std::string path = (folder / "two.xml").string();
  SQVBlacklevelAdjustSet set;
  Populate(set, count);
  for (SQVBlacklevelAdjust* r = set.views.pFirst; r != nullptr; r = r->pNext) r->contourSet.adjustGain = 0.5f;
  int32_t flag = 1;
  RunPath(set, kQVBlkCmdSaveAll, -1, path, &flag);
  return path;
}

TEST(BlacklevelSettings, LoadOneRules) {
  ScopedTempFolder tmp;
  struct Case {
    const char* name;
    int elements;
    int32_t width;  // of the installation's one display
    int result;
    int32_t flag;
  };
  const Case cases[] = {
      {"two unmatched elements", 2, 16, 0, 1},
      {"one unmatched element of the same size", 1, 16, 1, 0},
      {"one unmatched element of another size", 1, 20, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = SaveTwo(tmp.Path(), c.elements);
    SQVBlacklevelAdjustSet set;
    SQVDisplayCalib calib;
    qv_blacklevel_set_test::MakeCalib(calib, 7, c.width, 12, 0);
    ASSERT_EQ(set.AddFromDisplayCalib(&calib), 1);  // another identifier and position
    int32_t flag = 1;
    EXPECT_EQ(RunPath(set, kQVBlkCmdLoadOne, 0, path, &flag), c.result);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(set.views.pFirst->contourSet.contours.groups.count, c.result == 1 ? 1u : 0u);
    EXPECT_EQ(set.views.pFirst->contourSet.adjustGain, c.result == 1 ? 0.5f : 0.0f);
  }
  // An unknown record refuses before reading.
  SQVBlacklevelAdjustSet set;
  Populate(set, 1);
  int32_t flag = 0;
  EXPECT_EQ(RunPath(set, kQVBlkCmdLoadOne, 3, SaveTwo(tmp.Path()), &flag), 0);
  EXPECT_EQ(flag, 1);
}

TEST(BlacklevelSettings, BrokenRecordAbortsTheLoadUntouched) {
  ScopedTempFolder tmp;
  std::string text = FileText(SaveTwo(tmp.Path()));
  const size_t at = text.find("dispH=");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 5, "dispQ");
  const std::u16string units = platform::text::Utf8ToUtf16(text);
  const std::string path = (tmp.Path() / "broken.xml").string();
  ASSERT_EQ(QVSaveXmlTextFile(units.c_str(), path.c_str()), 1);
  SQVBlacklevelAdjustSet set;
  Populate(set, 2);
  set.views.pFirst->contourSet.contours.groups.count = 0;
  int32_t flag = 1;
  EXPECT_EQ(RunPath(set, kQVBlkCmdLoadAll, -1, path, &flag), -1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(set.views.pFirst->contourSet.contours.groups.count, 0u);
  // A file that does not parse changes nothing.
  const std::string junk = (tmp.Path() / "junk.xml").string();
  ASSERT_EQ(QVSaveXmlTextFile(u"<Qelvar><settings", junk.c_str()), 1);
  flag = 1;
  EXPECT_EQ(RunPath(set, kQVBlkCmdLoadAll, -1, junk, &flag), 0);
  EXPECT_EQ(flag, 1);
}

TEST(BlacklevelSettings, MapFileNames) {
  struct Case {
    const char* path;
    const char* map;
  };
  const Case cases[] = {
      {"/data/blk.xml", "/data/blk.png"},
      {"/data/blk", "/data/blk.png"},
      {"/data/v1.2/blk", "/data/v1.2/blk.png"},
      {"/data/v1.2/blk.set.xml", "/data/v1.2/blk.set.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(QVBlacklevelMapPath(c.path), c.map) << c.path;
}

TEST(BlacklevelSettings, OverlapShadeDecodesEveryLevel) {
  for (int q = 0; q < 8; ++q) {
    for (int n = 0; n < 8; ++n) {
      const float packed = 125.0f * q + 62.0f + (n + 0.5f) / 8.0f;
      EXPECT_FLOAT_EQ(QVBlacklevelOverlapShade(packed), n / 7.0f) << q << " " << n;
    }
  }
}

TEST(BlacklevelSettings, SaveOneExportsTheOverlapLevelMap) {
  ScopedTempFolder tmp;
  std::filesystem::create_directories(tmp.Path() / "v1.2");
  const std::string path = (tmp.Path() / "v1.2" / "one").string();
  SQVBlacklevelAdjustSet set;
  SQVDisplayCalib calib;
  qv_blacklevel_set_test::MakeCalib(calib, 0, 16, 12, 2);  // overlap level 2 everywhere
  ASSERT_EQ(set.AddFromDisplayCalib(&calib), 1);
  int32_t flag = 0;
  EXPECT_EQ(RunPath(set, kQVBlkCmdSaveOneAndMap, 0, path, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(std::filesystem::exists(path));
  const std::filesystem::path map = tmp.Path() / "v1.2" / "one.png";
  ASSERT_TRUE(std::filesystem::exists(map));
  SQVImgBuffer image;
  ASSERT_EQ(image.LoadImageFile(map.string().c_str()), 1);
  EXPECT_EQ(image.fmt.Width, 16);
  EXPECT_EQ(image.fmt.Height, 12);
  const uint8_t* px = image.GetFrame(0)->pData + 5 * image.fmt.BytPerLn + 3 * image.fmt.ChnPerPx;
  EXPECT_NEAR(px[0], 255.0 * 2.0 / 7.0, 1.0);
  EXPECT_EQ(px[2], px[0]);
}

TEST(BlacklevelSettings, UnsafeOrFailingSavesWriteNothing) {
  ScopedTempFolder tmp;
  SQVBlacklevelAdjustSet set;
  Populate(set, 1);
  struct Case {
    const char* name;
    std::string path;
    std::filesystem::path mustNotExist;
  };
  const Case cases[] = {
      {"relative path", "rel-blk.xml", std::filesystem::current_path() / "rel-blk.xml"},
      {"dot-dot component", (tmp.Path() / "sub" / ".." / "up.xml").string(), tmp.Path() / "up.xml"},
      {"missing folder", (tmp.Path() / "none" / "blk.xml").string(), tmp.Path() / "none" / "blk.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t code : {kQVBlkCmdSaveAll, kQVBlkCmdSaveOneAndMap}) {
      int32_t flag = 0;
      EXPECT_EQ(RunPath(set, code, 0, c.path, &flag), 0);
      EXPECT_EQ(flag, 1);
      EXPECT_FALSE(std::filesystem::exists(c.mustNotExist));
    }
  }
}

TEST(BlacklevelSettings, PathWithoutTerminatingZeroIsRefused) {
  ScopedTempFolder tmp;
  const std::string path = (tmp.Path() / "blk.xml").string();
  for (int32_t code : {kQVBlkCmdSaveAll, kQVBlkCmdLoadAll, kQVBlkCmdSaveOneAndMap, kQVBlkCmdLoadOne}) {
    SQVBlacklevelAdjustSet set;
    Populate(set, 1);
    CtrlData cmd;
    MakeCommand(cmd, code, 0, 0, 0, path.data(), path.size());  // no zero
    int32_t flag = 0;
    EXPECT_EQ(set.ExecuteCommand(&flag, &cmd.d), 0) << code;
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(set.tLastCommand, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(BlacklevelSettings, SettingsDocument) {
  platform::xml::Document doc;
  platform::xml::Node root;
  int32_t com = 7;
  ASSERT_EQ(QVCreateSettingsDocument(&root, &doc, &com), 1);
  EXPECT_EQ(com, 0);
  EXPECT_EQ(root.Name(), "Qelvar");
  EXPECT_EQ(doc.DeclaredEncoding(), "ISO-8859-1");
  int32_t version[4];
  platform::xml::Node settings = doc.SelectSingleNode("Qelvar/settings");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings.Attribute("version"), "6.2.2");
  settings.SetAttribute("version", "6.2");
  QVReadFileVersionElement(version, settings);
  EXPECT_EQ(version[0], 6);
  EXPECT_EQ(version[1], 2);
  EXPECT_EQ(version[2], 0);
  EXPECT_EQ(version[3], 11064);
  EXPECT_EQ(QVCreateSettingsDocument(&root, nullptr, &com), 0);
}

}  // namespace
