#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/environment/QVEnvironment.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVDisplayLayerAccess.h"
#include "platform/display/DisplayLayer.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace {

using namespace qvenvtest;
using platform::text::CopyText;

constexpr uint32_t kWait = 5000;

SQVDesktopDisplay* MakeDesktop(int32_t x, int32_t w, const char* core, const char16_t* ident, bool grid) {
  SQVDesktopDisplay* d = SQVDesktopDisplay::New();
  d->posX = x;
  d->posY = 0;
  d->sizeX = w;
  d->sizeY = 1080;
  d->rows = 1;
  d->cols = 1;
  d->rotation = 0;
  CopyText(d->core, std::string_view(core));
  CopyText(d->name, std::u16string_view(u"Display"));
  CopyText(d->strIdent, std::u16string_view(ident));
  if (grid) {
    d->gridIdent.gridDisplayID = 7;
    CopyText(d->gridIdent.strOSDispID, std::string_view("DISPLAY7"));
  }
  EXPECT_EQ(d->MakeParts(), 1);
  return d;
}

SQVLogicalDisplay* MakeLogical(const char* name, const char16_t* id, int32_t x, const char* core) {
  auto* l = new SQVLogicalDisplay();
  l->Init();
  CopyText(l->name, std::string_view(name));
  CopyText(l->idString, std::u16string_view(id));
  l->rows = 1;
  l->cols = 1;
  l->bAvailable = 1;
  SQVLogicalDisplayMember m;
  m.iRow = 0;
  m.iCol = 0;
  m.posX = x;
  m.sizeX = 1920;
  m.sizeY = 1080;
  CopyText(m.core, std::string_view(core));
  if (core[0] == '\0') CopyText(m.hwID, std::u16string_view(u"\\\\.\\DISPLAY1"));
  l->members.Append(&m);
  return l;
}

class DefinitionsTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    base_ = Slash(Root() / "data");
    ini_ = Slash(Root() / "ini");
    ASSERT_EQ(env_.folders.SetBaseDataPath(base_.c_str(), nullptr, kWait), 1);
    ASSERT_EQ(env_.folders.SetIniPath(ini_.c_str(), nullptr, kWait), 1);
  }

  // Two local desktop displays (one with grid identification), one of core
  // 10.0.0.2; two logical displays; two cores.
  void FillSurface() {
    CQVSWS_SurfaceDef_FileParser& s = defs().SurfaceDefinitions();
    s.desktopDisplays.Append(MakeDesktop(0, 1920, "", u"AAA", true));
    s.desktopDisplays.Append(MakeDesktop(1920, 1920, "", u"BBB", false));
    s.desktopDisplays.Append(MakeDesktop(0, 1280, "10.0.0.2", u"CCC", true));
    s.logicalDisplays.PushBack(MakeLogical("Left", u"ABSDEVICE\\DISPLAY\\{1}\\0000", 0, ""));
    s.logicalDisplays.PushBack(MakeLogical("Right", u"ABSDEVICE\\DISPLAY\\{2}\\0000", 1920, "10.0.0.2"));
    ASSERT_EQ(s.cores.Add("10.0.0.2"), 1);
    ASSERT_EQ(s.cores.Add("10.0.0.3"), 1);
  }

  CQVEnvironmentDefinitions& defs() { return env_.definitions; }
  std::string base_;
  std::string ini_;
};

// ---- Files ----

TEST_F(DefinitionsTest, SurfaceDefinitionsSaveWholeWithCrLfAndLoadBack) {
  FillSurface();
  int32_t error = -1;
  ASSERT_EQ(defs().SaveSurDefIni(nullptr, &error, kWait), 1);
  EXPECT_EQ(error, kQVErrNone);
  const std::string file = ini_ + "QVSurDef.ini";
  const std::string bytes = ReadBytes(file);
  EXPECT_NE(bytes.find("<DesktopDisplay"), std::string::npos);
  EXPECT_NE(bytes.find("<Core ip=\"10.0.0.3\" />\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("\n"), bytes.find("\r\n") + 1);

  defs().SurfaceDefinitions().Clear();
  ASSERT_EQ(defs().LoadSurDefIni(nullptr, &error, kWait), 1);
  EXPECT_EQ(defs().SurfaceDefinitions().desktopDisplays.count, 3);
  EXPECT_EQ(defs().SurfaceDefinitions().logicalDisplays.Count(), 2u);
  EXPECT_EQ(defs().SurfaceDefinitions().cores.items.count, 2u);
}

TEST_F(DefinitionsTest, LoadErrors) {
  int32_t error = 0;
  const std::string missing = (Root() / "nowhere.ini").string();
  EXPECT_EQ(defs().LoadSurDefIni(missing.c_str(), &error, kWait), -2);
  EXPECT_EQ(error, kQVErrFileNotAccessible);
  EXPECT_EQ(defs().LoadSurDefIni("NotThere.ini", &error, kWait), -2);
  EXPECT_EQ(error, kQVErrGetData);
  EXPECT_EQ(defs().LoadParamCache(nullptr, &error), -2);
  EXPECT_EQ(error, kQVErrGetData);
  EXPECT_EQ(defs().Load3DMarkerDef(u"NotThere.ini", &error), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
}

TEST_F(DefinitionsTest, RelativeCacheNameIsWrittenWhereItIsRead) {
  defs().ParamCache().fCacheContent = kQVParamCacheDisplays;
  ASSERT_EQ(AddUniqueWideName(defs().ParamCache().displayNames, u"Projector A"), 1);
  int32_t error = -1;
  ASSERT_EQ(defs().SaveParamCache(u"Mine.ini", &error, kWait), 1);
  EXPECT_TRUE(fs::exists(base_ + "Config/Mine.ini"));
  ASSERT_EQ(defs().SaveParamCache(nullptr, &error, kWait), 1);
  EXPECT_TRUE(fs::exists(base_ + "Config/QVParamCache.ini"));

  defs().ParamCache().Clear();
  ASSERT_EQ(defs().LoadParamCache(u"Mine.ini", &error), 1);
  ASSERT_EQ(defs().ParamCache().displayNames.count, 1u);
  EXPECT_EQ(platform::text::TextOf(defs().ParamCache().displayNames.buffer[0].name), u"Projector A");

  EXPECT_EQ(defs().SaveParamCache(u"../Escape.ini", &error, kWait), -2);
  EXPECT_EQ(error, kQVErrAreaUnavailable);
  EXPECT_FALSE(fs::exists(base_ + "Escape.ini"));
}

TEST_F(DefinitionsTest, EveryCacheRoundTripsUnderItsDefaultName) {
  int32_t error = -1;
  ASSERT_EQ(defs().SaveDevParamCache(nullptr, &error, kWait), 1);
  ASSERT_EQ(defs().SaveExportInfoCache(nullptr, &error, kWait), 1);
  ASSERT_EQ(defs().SaveParamCache(nullptr, &error, kWait), 1);
  EXPECT_EQ(defs().LoadDevParamCache(nullptr, &error), 1);
  EXPECT_EQ(defs().LoadExportInfoCache(nullptr, &error), 1);
  EXPECT_EQ(defs().LoadParamCache(nullptr, &error), 1);
  EXPECT_EQ(ReadBytes(base_ + "Config/QVDevParamCache.ini").find('\n'),
            ReadBytes(base_ + "Config/QVDevParamCache.ini").find("\r\n") + 1);
}

TEST_F(DefinitionsTest, MarkerFileThatIsNoXmlIsLoggedAndKeepsTheList) {
  WriteBytes(ini_ + "QV3DMarkerDef.ini",
             "<?xml version=\"1.0\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"1\" />\n"
             "  <MarkerSet name=\"Wall\" />\n  <MarkerSet name=\"Floor\" />\n</Qelvar>\n");
  int32_t error = -1;
  ASSERT_EQ(defs().Load3DMarkerDef(nullptr, &error), 1);
  ASSERT_EQ(defs().Markers().setNames, (std::vector<std::string>{"Wall", "Floor"}));

  const std::string log = (Root() / "core.log").string();
  ASSERT_EQ(QVGetLogFile().SetPath(log.c_str(), kWait), 1);
  QVSetLogLevel(2);
  WriteBytes(ini_ + "Broken.ini", "this is <not xml");
  EXPECT_EQ(defs().Load3DMarkerDef(u"Broken.ini", &error), -2);
  QVSetLogLevel(0);
  QVGetLogFile().SetPath("", kWait);
  EXPECT_EQ(error, kQVErrGetData);
  EXPECT_NE(ReadBytes(log).find("XML parser: "), std::string::npos);
  EXPECT_EQ(defs().Markers().setNames.size(), 2u);

  WriteBytes(ini_ + "Other.ini", "<Other/>");
  EXPECT_EQ(defs().Load3DMarkerDef(u"Other.ini", &error), -2);
  EXPECT_EQ(error, kQVErrGetData);
}

// ---- Look-ups ----

TEST_F(DefinitionsTest, LogicalDisplayLookups) {
  FillSurface();
  SQVLogicalDisplayMember member;
  EXPECT_EQ(defs().GetSurfaceDisplay(&member, u"ABSDEVICE\\DISPLAY\\{2}\\0000", 0, kWait), 1);
  EXPECT_EQ(member.posX, 1920);
  EXPECT_STREQ(member.core, "10.0.0.2");
  EXPECT_EQ(defs().GetSurfaceDisplay(&member, u"ABSDEVICE\\DISPLAY\\{9}\\0000", 0, kWait), -2);
  EXPECT_EQ(member.sizeX, 0);
  EXPECT_EQ(defs().GetSurfaceDisplay(&member, u"", 0, kWait), -2);

  SQVLogicalDisplay logical;
  logical.Init();
  int32_t error = -1;
  EXPECT_EQ(defs().GetLogicalDisplayByPath(&logical, u"ABSDEVICE\\DISPLAY\\{1}\\0000", &error, kWait), 1);
  EXPECT_STREQ(logical.name, "Left");
  EXPECT_EQ(logical.members.count, 1u);
  EXPECT_EQ(defs().GetLogicalDisplayByPath(&logical, nullptr, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_EQ(defs().GetLogicalDisplayByPath(&logical, u"X", &error, kWait), -2);
  EXPECT_EQ(error, kQVErrGetData);
  logical.Release();
}

TEST_F(DefinitionsTest, FindDesktopDisplaysByCore) {
  FillSurface();
  SQVDesktopDisplayList out;
  int32_t error = -1;
  ASSERT_EQ(defs().FindDesktopDisplays(&out, "", &error, kWait), 1);
  EXPECT_EQ(out.count, 2);
  ASSERT_EQ(defs().FindDesktopDisplays(&out, nullptr, &error, kWait), 1);
  EXPECT_EQ(out.count, 2);
  ASSERT_EQ(defs().FindDesktopDisplays(&out, "10.0.0.2", &error, kWait), 1);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(out.first->sizeX, 1280);
  EXPECT_EQ(defs().FindDesktopDisplays(&out, "10.0.0.9", &error, kWait), -2);
  EXPECT_EQ(error, kQVErrEmptyList);
  EXPECT_EQ(out.count, 0);
}

TEST_F(DefinitionsTest, DisplayPlacementsCountUnknownIdentifiers) {
  FillSurface();
  std::vector<SQVDisplayPlacement> out;
  int32_t unknown = -1;
  int32_t error = -1;
  ASSERT_EQ(defs().GetDisplayPlacements(&out, &unknown, {u"AAA", u"ZZZ", u"BBB"}, &error, kWait), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(unknown, 2);
  EXPECT_EQ(out[0].gridDisplayID, 7u);
  EXPECT_STREQ(out[0].strOSDispID, "DISPLAY7");
  EXPECT_EQ(platform::text::TextOf(out[0].identifier), u"AAA");
  EXPECT_EQ(defs().GetDisplayPlacements(&out, &unknown, {u"", u"BBB"}, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(unknown, 2);
}

TEST_F(DefinitionsTest, CoreKeysGiveAllFlagsForListedAndUnknownCores) {
  FillSurface();
  SQVObserverKey key;
  key.valid = 1;
  key.matchMode = 0;
  key.observerId = 4;
  std::vector<SQVCoreKeyEntry> entries(3);
  CopyText(entries[0].core, std::u16string_view(u"10.0.0.2"));
  CopyText(entries[1].core, std::u16string_view(u"10.9.9.9"));
  int32_t error = -1;
  ASSERT_EQ(defs().MatchCoreKeys(&entries, 1, key, &error, kWait), 1);
  for (const SQVCoreKeyEntry& e : entries) EXPECT_EQ(e.flags, 7u);
  EXPECT_EQ(defs().MatchCoreKeys(&entries, 0, key, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  key.valid = 0;
  EXPECT_EQ(defs().MatchCoreKeys(&entries, 1, key, &error, kWait), -2);
}

struct FakeLayout {
  std::vector<SQVDisplayLayoutItem> items;
  static int Get(std::vector<SQVDisplayLayoutItem>* out, void* self) {
    *out = static_cast<FakeLayout*>(self)->items;
    return 1;
  }
};

TEST_F(DefinitionsTest, DesktopDisplaysFromTheCurrentLayout) {
  FillSurface();
  FakeLayout layout;
  SQVDisplayLayoutItem a;
  a.x = 0;
  a.width = 1920;
  a.height = 1080;
  a.gridIdent.gridDisplayID = 11;
  SQVDisplayLayoutItem b = a;
  b.x = 1920;
  b.gridIdent = SQVGridIdent{};
  layout.items = {a, b};
  defs().SetLayoutSource(&FakeLayout::Get, &layout);

  SQVDesktopDisplayList out;
  ASSERT_EQ(defs().GetDesktopDisplays(&out, 1, 1, kWait), 1);
  ASSERT_EQ(out.count, 3);
  EXPECT_EQ(out.first->gridIdent.gridDisplayID, 11u);

  SQVDisplayLayoutItem c = a;
  c.x = 3840;
  c.y = -10;
  c.name = u"New one";
  layout.items.push_back(c);
  ASSERT_EQ(defs().GetDesktopDisplays(&out, 0, 1, kWait), 1);
  ASSERT_EQ(out.count, 4);
  EXPECT_EQ(out.last->posX, 3840);
  EXPECT_EQ(out.last->posY, 0);
  EXPECT_EQ(platform::text::TextOf(out.last->strIdent).size(), 56u);
  EXPECT_EQ(platform::text::TextOf(out.last->name), u"New one");

  defs().SetLayoutSource(nullptr, nullptr);
  EXPECT_EQ(defs().GetDesktopDisplays(&out, 1, 0, kWait), -2);
  EXPECT_EQ(out.count, 3);
  EXPECT_EQ(defs().GetDesktopDisplays(&out, 0, 0, kWait), 1);
}

TEST_F(DefinitionsTest, SetDesktopDisplaysReplacesAndSaves) {
  FillSurface();
  SQVDesktopDisplayList list;
  list.Append(MakeDesktop(0, 800, "", u"ONE", true));
  list.Append(MakeDesktop(0, 640, "10.0.0.5", u"TWO", true));
  int32_t error = -1;
  ASSERT_EQ(defs().SetDesktopDisplays(&list, 1, 1, &error, kWait), 1);
  EXPECT_EQ(list.first->gridIdent.gridDisplayID, 0xFFFFFFFFu);
  EXPECT_EQ(list.last->gridIdent.gridDisplayID, 7u);
  ASSERT_EQ(defs().SurfaceDefinitions().desktopDisplays.count, 2);
  EXPECT_EQ(defs().SurfaceDefinitions().desktopDisplays.first->sizeX, 800);
  const std::string bytes = ReadBytes(ini_ + "QVSurDef.ini");
  EXPECT_NE(bytes.find("core=\"10.0.0.5\""), std::string::npos);
  EXPECT_NE(bytes.find("logicalDisplay"), std::string::npos);
}

// ---- Per-device files ----

TEST_F(DefinitionsTest, DeviceParamDataIsWrittenAndNoted) {
  std::vector<uint8_t> block(kQVDeviceParamDataBytes);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(defs().StoreDeviceParamData(block.data(), u"Proj:1"), 1);
  const std::string file = base_ + "Config/Proj_1.dat";
  EXPECT_EQ(ReadBytes(file), std::string(block.begin(), block.end()));
  EXPECT_EQ(defs().DeviceFiles()["Proj:1"].flags, 1u);
  EXPECT_EQ(defs().DeviceFiles()["Proj:1"].dataFile, file);
  EXPECT_NE(ReadBytes(base_ + "Config/QVDevParamCache.ini").find("name=\"Proj:1\""), std::string::npos);
}

TEST_F(DefinitionsTest, DeviceNamesThatLeaveTheFolderAreRefused) {
  std::vector<uint8_t> block(kQVDeviceParamDataBytes);
  for (const char16_t* name : {u"../x", u"..", u"a\\..\\b", u"", u"."}) {
    EXPECT_EQ(defs().StoreDeviceParamData(block.data(), name), -2) << platform::text::Utf16ToUtf8(name);
  }
  EXPECT_EQ(defs().StoreDeviceParamData(block.data(), nullptr), -2);
  EXPECT_EQ(defs().StoreDeviceParamData(block.data(), std::u16string(300, u'a').c_str()), -2);
  EXPECT_FALSE(fs::exists(base_ + "x.dat"));
  EXPECT_EQ(defs().StoreDeviceParamData(block.data(), u"a/b"), 1);
  EXPECT_TRUE(fs::exists(base_ + "Config/a_b.dat"));
}

TEST_F(DefinitionsTest, DeviceParamImageIsWrittenAsBmp) {
  SQVImgBuffer image;
  ASSERT_EQ(image.Prepare(8, 4, 1, 1, 1), 1);
  ASSERT_EQ(defs().StoreDeviceParamImage(&image, u"Cam"), 1);
  const std::string bytes = ReadBytes(base_ + "Config/Cam.bmp");
  ASSERT_GT(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(defs().DeviceFiles()["Cam"].flags, 2u);
  SQVImgBuffer empty;
  EXPECT_EQ(defs().StoreDeviceParamImage(&empty, u"Cam"), 1);
  EXPECT_EQ(defs().DeviceFiles()["Cam"].flags, 0u);
  EXPECT_EQ(defs().StoreDeviceParamImage(&image, u"../Cam"), -2);
}

}  // namespace

namespace {

// The loaders on truncated and mutated copies of files the savers wrote: a
// clean result, never a crash or a read past a buffer (run under ASan).
TEST_F(DefinitionsTest, LoadersSurviveTruncatedAndMutatedFiles) {
  FillSurface();
  defs().ParamCache().fCacheContent = kQVParamCacheDisplays;
  ASSERT_EQ(AddUniqueWideName(defs().ParamCache().displayNames, u"Projector A"), 1);
  SQVDisplayCacheEntry* entry = nullptr;
  ASSERT_EQ(defs().DeviceParamCache().FindOrAddDisplay(&entry, "Projector A"), 1);
  ASSERT_EQ(defs().SaveSurDefIni(nullptr, nullptr, kWait), 1);
  ASSERT_EQ(defs().SaveDevParamCache(nullptr, nullptr, kWait), 1);
  ASSERT_EQ(defs().SaveParamCache(nullptr, nullptr, kWait), 1);
  ASSERT_EQ(defs().SaveExportInfoCache(nullptr, nullptr, kWait), 1);
  WriteBytes(ini_ + "QV3DMarkerDef.ini",
             "<?xml version=\"1.0\"?>\r\n<Qelvar>\r\n  <MarkerSet name=\"Wall\" />\r\n</Qelvar>\r\n");

  struct Subject {
    std::string file;
    int (*load)(CQVEnvironmentDefinitions&, const std::string&);
  };
  const std::vector<Subject> subjects = {
      {ini_ + "QVSurDef.ini",
       [](CQVEnvironmentDefinitions& d, const std::string& p) { return d.LoadSurDefIni(p.c_str(), nullptr, kWait); }},
      {ini_ + "QV3DMarkerDef.ini",
       [](CQVEnvironmentDefinitions& d, const std::string& p) {
         return d.Load3DMarkerDef(platform::text::Utf8ToUtf16(p).c_str(), nullptr);
       }},
      {base_ + "Config/QVDevParamCache.ini",
       [](CQVEnvironmentDefinitions& d, const std::string& p) {
         return d.LoadDevParamCache(platform::text::Utf8ToUtf16(p).c_str(), nullptr);
       }},
      {base_ + "Config/QVParamCache.ini",
       [](CQVEnvironmentDefinitions& d, const std::string& p) {
         return d.LoadParamCache(platform::text::Utf8ToUtf16(p).c_str(), nullptr);
       }},
      {base_ + "Config/QVExportInfoCache.ini",
       [](CQVEnvironmentDefinitions& d, const std::string& p) {
         return d.LoadExportInfoCache(platform::text::Utf8ToUtf16(p).c_str(), nullptr);
       }},
  };
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const std::string mutated = (Root() / "mutated.ini").string();
  for (const Subject& s : subjects) {
    SCOPED_TRACE(s.file);
    const std::string original = ReadBytes(s.file);
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(s.load(defs(), s.file), 1);
    for (int round = 0; round < 60; ++round) {
      std::string bytes = original;
      if (round % 3 == 0) {
        bytes.resize(next() % bytes.size());
      } else {
        for (int k = 0, n = 1 + static_cast<int>(next() % 8); k < n; ++k) {
          bytes[next() % bytes.size()] = static_cast<char>(next());
        }
      }
      WriteBytes(mutated, bytes);
      const int result = s.load(defs(), mutated);
      EXPECT_TRUE(result == 1 || result == -2) << result;
    }
  }
}

}  // namespace

namespace {

TEST_F(DefinitionsTest, DesktopDisplaysFromTheInstalledDisplayLayer) {
  SQVDesktopDisplayList out;
  EXPECT_EQ(defs().GetDesktopDisplays(&out, 0, 1, kWait), -2) << "no display layer installed";

  const fs::path file = Root() / "displays.json";
  WriteBytes(file, R"({"version": 1, "outputs": [
    {"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
    {"connector": "DP-2", "gdiNumber": 2, "position": [1920, 0], "modes": [{"width": 1280, "height": 1024, "refresh": 60}]}]})");
  platform::display::DisplayPlatform record;
  record.kind = platform::display::DisplayBackendKind::kFixture;
  record.fixtureFile = file;
  std::string why;
  std::shared_ptr<platform::display::DisplayLayer> layer = platform::display::DisplayLayer::Open(record, &why);
  ASSERT_NE(layer, nullptr) << why;
  QVInstallDisplayLayer(layer);
  const int result = defs().GetDesktopDisplays(&out, 1, 1, kWait);
  QVInstallDisplayLayer(nullptr);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.last->posX, 1920);
  EXPECT_EQ(out.last->sizeY, 1024);
  EXPECT_EQ(platform::text::TextOf(out.last->strDeviceID), u"\\\\.\\DISPLAY2");
}

}  // namespace
