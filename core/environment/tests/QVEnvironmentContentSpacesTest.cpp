#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/environment/QVEnvironment.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "core/records/params/QVContentSpaceList.h"
#include "platform/testsupport/Golden.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace {

using namespace qvenvtest;
using platform::text::CopyText;

constexpr uint32_t kWait = 5000;

SQVUMA_CustomContentSpaceCont Description(int32_t width, int32_t height, int32_t typ, const char* name,
                                          const char* modelFile = "") {
  SQVUMA_CustomContentSpaceCont d;
  std::memset(&d, 0, sizeof d);
  d.width = width;
  d.height = height;
  d.typ = typ;
  CopyText(d.Name, std::string_view(name));
  CopyText(d.modelFile, std::string_view(modelFile));
  d.left = -1000.0f;
  d.top = 1000.0f;
  d.right = 1000.0f;
  d.bottom = -1000.0f;
  return d;
}

void SetElement(SQVVCRElement& el, const char16_t* id, int32_t tEl, int32_t idParent, int32_t left, int32_t top,
                int32_t width, int32_t height) {
  CopyText(el.hwID, std::u16string_view(id));
  el.tEl = tEl;
  el.idParent = idParent;
  el.left = left;
  el.top = top;
  el.width = width;
  el.height = height;
  el.pureL = 0;
  el.pureT = 0;
  el.pureW = width;
  el.pureH = height;
}

// A wall of two displays side by side in one display group, which sits at
// (100, 50) inside a 3840 x 1200 root group.
void FillWall(SQVVCRDef& vcr) {
  vcr.fCntSpaceMode = kQVVCRNativeGrid;
  vcr.defRootW = 3840;
  vcr.defRootH = 1200;
  vcr.shiftX = 4;
  vcr.iNextId = 1;
  SQVVCRGroup* root = vcr.Group.Append();
  root->id = 0;
  SetElement(root->el, u"Root", kQVVCRRoot, 0, 0, 0, 3840, 1200);
  SQVVCRGroup* group = vcr.Group.Append();
  group->id = 1;
  group->qRow = 1;
  group->qCol = 2;
  SetElement(group->el, u"Wall-Group", kQVVCRDisplayGroup, 0, 100, 50, 3640, 1080);
  for (int32_t i = 0; i < 2; ++i) {
    SQVVCRDisplay* d = vcr.Display.Append();
    SetElement(d->el, i == 0 ? u"DISPLAY1" : u"DISPLAY2", kQVVCRDisplay, 1, i * 1820, 0, 1920, 1080);
    d->el.iCol = i;
    d->rightO = i == 0 ? 100 : 0;
    d->leftO = i == 1 ? 100 : 0;
    SQVVCRRawData* r = vcr.RawData.Append();
    CopyText(r->hwID, std::u16string_view(i == 0 ? u"DISPLAY1" : u"DISPLAY2"));
    CopyText(r->parentHWID, std::u16string_view(u"Wall-Group"));
    r->desktX = i * 1920;
    r->desktW = 1920;
    r->desktH = 1080;
    r->cntL = i == 0 ? 0.0f : 0.5f;
    r->cntR = i == 0 ? 0.5f : 1.0f;
    r->cntB = 1.0f;
    r->gridC = static_cast<uint32_t>(i);
    CopyText(r->core, std::string_view("render-1"));
  }
}

std::vector<std::string> ListNames(SQVEnvironment& env) {
  SQVCntSpaceInfoList info;
  std::vector<std::string> names;
  if (env.contentSpaces.GetCustomContentSpaceListInfo(&info, nullptr, kWait) != 1) return names;
  for (const SQVUMA_CustomCntSpaceInfo& e : info.entries) {
    names.push_back(std::string(platform::text::TextOf(e.Name)) + "/" + std::to_string(e.typ));
  }
  return names;
}

class ContentSpacesTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    base_ = Root() / "data";
    ini_ = Root() / "ini";
    ASSERT_EQ(env_.folders.SetBaseDataPath(base_.c_str(), nullptr, kWait), 1);
    ASSERT_EQ(env_.folders.SetIniPath(ini_.c_str(), nullptr, kWait), 1);
  }

  int Set(const SQVUMA_CustomContentSpaceCont& d, int32_t* error = nullptr) {
    return env_.contentSpaces.SetCustomContentSpace(&d, error, kWait);
  }
  int Save(const fs::path& file, int32_t* error = nullptr) {
    const std::u16string name = platform::text::Utf8ToUtf16(file.string());
    return env_.contentSpaces.SaveContentSpacesIni(name.c_str(), error, kWait);
  }
  int Load(const fs::path& file, int32_t* error = nullptr) {
    const std::u16string name = platform::text::Utf8ToUtf16(file.string());
    return env_.contentSpaces.LoadContentSpacesIni(name.c_str(), error, kWait);
  }
  // Saves to a scratch file and gives its elements, without the closing
  // comment (whose template shows every element).
  std::string SavedText() {
    const fs::path file = Root() / "scratch.ini";
    EXPECT_EQ(Save(file), 1);
    return Elements(ReadBytes(file));
  }
  static std::string Elements(const std::string& text) { return text.substr(0, text.find("</Qelvar>")); }

  // One space of each type, as the golden file holds them.
  void AddOneOfEachType(const std::string& modelFile) {
    SQVCustomContentSpace dome;
    dome.width = 2048;
    dome.height = 2048;
    dome.typ = kQVCntSpaceModelUV;
    CopyText(dome.Name, std::string_view("Dome"));
    dome.DefaultModel = SQVRectF{-1.5f, 1.0f, 1.5f, -1.0f};
    CopyText(dome.Model3D.Name, std::string_view(modelFile));
    dome.Model3D.tForceCullMode = 2;
    dome.Model3D.transform.fCreateMesh = 5;
    dome.Model3D.transform.PosScale = {2.0f, 2.0f, 1.0f};
    dome.Model3D.transform.BasePoint = {0.0f, -0.5f, 0.0f};
    dome.Model3D.transform.Rotation = {90.0f, 0.0f, 0.0f};
    SQVSubMeshSel* sel = dome.Model3D.subMeshes.Append();
    sel->index = 0;
    CopyText(sel->name, std::string_view("Screen"));
    ASSERT_EQ(env_.contentSpaces.AddCustomContentSpace(dome, nullptr, kWait), 1);

    ASSERT_EQ(Set(Description(1920, 1200, 2, "main")), 1);

    SQVCustomContentSpace wall;
    wall.width = 3840;
    wall.height = 1200;
    wall.typ = kQVCntSpaceVCR;
    CopyText(wall.Name, std::string_view("Wall"));
    FillWall(wall.VCR);
    ASSERT_EQ(env_.contentSpaces.AddCustomContentSpace(wall, nullptr, kWait), 1);
  }

  fs::path base_;
  fs::path ini_;
};

TEST_F(ContentSpacesTest, SavedFileMatchesGoldenWithCrLfLineEnds) {
  AddOneOfEachType("dome.obj");
  int32_t error = -1;
  const fs::path file = Root() / "out/QVContentSpaces.ini";
  fs::create_directories(file.parent_path());
  ASSERT_EQ(Save(file, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  const std::string bytes = ReadBytes(file);
  EXPECT_TRUE(platform::testsupport::MatchesGolden(
      bytes, platform::testsupport::SourcePath("core/environment/tests/data/QVContentSpaces.ini")));
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
    }
  }
}

TEST_F(ContentSpacesTest, SaveWithoutNameWritesDefaultFileInIniFolder) {
  ASSERT_EQ(Set(Description(1920, 1080, 2, "main")), 1);
  int32_t error = -1;
  ASSERT_EQ(env_.contentSpaces.SaveContentSpacesIni(nullptr, &error, kWait), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_NE(ReadBytes(ini_ / "QVContentSpaces.ini").find("Name=\"main\""), std::string::npos);
}

TEST_F(ContentSpacesTest, DefaultModelIsWrittenOnlyWithExtentInBothDirections) {
  struct Case {
    SQVRectF rect;
    bool written;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f, 0.0f}, false},
      {{1.0f, 0.0f, 1.0f, 5.0f}, false},  // left == right
      {{0.0f, 2.0f, 5.0f, 2.0f}, false},  // top == bottom
      {{-1.0f, 1.0f, 1.0f, -1.0f}, true},
      {{0.0f, 0.0f, 0.25f, 0.5f}, true},
  };
  for (const Case& c : cases) {
    SQVUMA_CustomContentSpaceCont d = Description(800, 600, 1, "plane");
    d.left = c.rect.left;
    d.top = c.rect.top;
    d.right = c.rect.right;
    d.bottom = c.rect.bottom;
    ASSERT_EQ(Set(d), 1);
    const std::string text = SavedText();
    EXPECT_EQ(text.find("<DefaultModel ") != std::string::npos, c.written)
        << c.rect.left << " " << c.rect.top << " " << c.rect.right << " " << c.rect.bottom;
  }
}

TEST_F(ContentSpacesTest, VcrWithDisplaysButNoGroupsIsNotWritten) {
  SQVCustomContentSpace wall;
  wall.width = 3840;
  wall.height = 1200;
  wall.typ = kQVCntSpaceVCR;
  CopyText(wall.Name, std::string_view("Wall"));
  FillWall(wall.VCR);
  wall.VCR.Group.Release();
  ASSERT_EQ(wall.VCR.Display.count, 2u);
  ASSERT_EQ(env_.contentSpaces.AddCustomContentSpace(wall, nullptr, kWait), 1);

  const std::string text = SavedText();
  EXPECT_NE(text.find("Name=\"Wall\""), std::string::npos);
  EXPECT_EQ(text.find("<VCR"), std::string::npos);
  EXPECT_EQ(text.find("<Display "), std::string::npos);
}

TEST_F(ContentSpacesTest, SaveThenLoadGivesTheSameSpaces) {
  const fs::path model = Root() / "models/dome.obj";
  WriteBytes(model, "o dome\n");
  AddOneOfEachType(model.string());
  // A lossless pose beside the readable one, with a calibration result.
  SQVCustomContentSpace view;
  ASSERT_EQ(env_.contentSpaces.GetCustomContentSpace(&view, kQVCntSpacePerspView, "main", nullptr, kWait), 1);
  SQVModelPoseParameter3D exact = view.ModelPoseParameter3D[0];
  exact.width = 1280;
  exact.height = 800;
  exact.EyePoint.X = 0.1;
  exact.ViewSize.Y = 1.0 / 3.0;
  exact.bAvailable = 1;
  exact.Translation = {1.0, 2.0, 3.0};
  exact.Error = {0.25, 0.5};
  exact.bReadable = 0;
  ASSERT_NE(view.ModelPoseParameter3D.Append(&exact), nullptr);
  ASSERT_EQ(env_.contentSpaces.AddCustomContentSpace(view, nullptr, kWait), 1);

  const fs::path first = Root() / "first.ini";
  const fs::path second = Root() / "second.ini";
  ASSERT_EQ(Save(first), 1);
  int32_t error = -1;
  ASSERT_EQ(Load(first, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(env_.contentSpaces.ContentSpacesLoaded(), 1);
  EXPECT_EQ(ListNames(env_), (std::vector<std::string>{"Dome/1", "main/2", "Wall/3"}));
  ASSERT_EQ(Save(second), 1);
  EXPECT_EQ(ReadBytes(second), ReadBytes(first));

  SQVCustomContentSpace loaded;
  ASSERT_EQ(env_.contentSpaces.GetCustomContentSpace(&loaded, kQVCntSpacePerspView, "main", nullptr, kWait),
            1);
  ASSERT_EQ(loaded.ModelPoseParameter3D.count, 2u);
  EXPECT_EQ(loaded.ModelPoseParameter3D[1].EyePoint.X, 0.1);
  EXPECT_EQ(loaded.ModelPoseParameter3D[1].ViewSize.Y, 1.0 / 3.0);
  EXPECT_EQ(loaded.ModelPoseParameter3D[1].Translation.Z, 3.0);
  ASSERT_EQ(env_.contentSpaces.GetCustomContentSpace(&loaded, kQVCntSpaceModelUV, "Dome", nullptr, kWait), 1);
  EXPECT_EQ(std::string(loaded.Model3D.Name), model.string());
  EXPECT_EQ(loaded.Model3D.tForceCullMode, 2);
  EXPECT_EQ(loaded.Model3D.subMeshes.count, 1u);
  EXPECT_EQ(loaded.DefaultModel.left, -1.5f);
  ASSERT_EQ(env_.contentSpaces.GetCustomContentSpace(&loaded, kQVCntSpaceVCR, "Wall", nullptr, kWait), 1);
  EXPECT_EQ(loaded.VCR.Display.count, 2u);
  EXPECT_EQ(loaded.VCR.Group.count, 2u);
  EXPECT_EQ(loaded.VCR.RawData[1].cntL, 0.5f);
}

TEST_F(ContentSpacesTest, RejectedEntryIsDroppedAndLoadReportsIncomplete) {
  const fs::path file = Root() / "spaces.ini";
  auto spaceXml = [](const char* name, int typ) {
    return std::string("  <ContentSpace  Name=\"") + name + "\" >\r\n    <Common width=\"1920\" height=\"1080\" typ=\"" +
           std::to_string(typ) + "\" />\r\n  </ContentSpace>\r\n";
  };
  WriteBytes(file, "<?xml version=\"1.0\"?>\r\n<Qelvar>\r\n  <File version=\"1.0.0\" build=\"x\" />\r\n" +
                       spaceXml("A", 2) + spaceXml("B", 4) + spaceXml("C", 3) + "</Qelvar>\r\n");
  int32_t error = -1;
  EXPECT_EQ(Load(file, &error), -2);
  EXPECT_EQ(error, kQVErrAreaUnavailable);
  EXPECT_EQ(env_.contentSpaces.ContentSpacesLoaded(), 0);
  EXPECT_EQ(ListNames(env_), (std::vector<std::string>{"A/2", "C/3"}));

  // The same file without the bad entry loads completely.
  WriteBytes(file, "<?xml version=\"1.0\"?>\n<Qelvar>\n" + spaceXml("A", 2) + "</Qelvar>\n");
  EXPECT_EQ(Load(file, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(env_.contentSpaces.ContentSpacesLoaded(), 1);
  EXPECT_EQ(ListNames(env_), (std::vector<std::string>{"A/2"}));
}

TEST_F(ContentSpacesTest, UnreadableTextOrWrongRootKeepsTheListAsItWas) {
  ASSERT_EQ(Set(Description(1920, 1080, 2, "kept")), 1);
  const fs::path good = Root() / "good.ini";
  ASSERT_EQ(Save(good), 1);
  ASSERT_EQ(Load(good), 1);
  ASSERT_EQ(env_.contentSpaces.ContentSpacesLoaded(), 1);

  const char* texts[] = {
      "<?xml version=\"1.0\"?>\n<Qelvar>\n  <ContentSpace  Name=\"x\" >\n</Qelvar>\n",  // mismatched tags
      "not xml at all",
      "<?xml version=\"1.0\"?>\n<Other>\n  <ContentSpace  Name=\"x\" ><Common width=\"1\" height=\"1\" "
      "typ=\"2\" /></ContentSpace>\n</Other>\n",
  };
  const fs::path bad = Root() / "bad.ini";
  for (const char* text : texts) {
    WriteBytes(bad, text);
    int32_t error = -1;
    EXPECT_EQ(Load(bad, &error), -2) << text;
    EXPECT_EQ(error, kQVErrGetData) << text;
    EXPECT_EQ(ListNames(env_), (std::vector<std::string>{"kept/2"})) << text;
    EXPECT_EQ(env_.contentSpaces.ContentSpacesLoaded(), 1) << text;
  }
}

TEST_F(ContentSpacesTest, LoadFindsTheFileOrSaysWhyNot) {
  ASSERT_EQ(Set(Description(1920, 1080, 2, "main")), 1);
  ASSERT_EQ(Save(base_ / "Config/QVContentSpaces.ini"), 1);
  ASSERT_EQ(Save(base_ / "Config/other.ini"), 1);
  ASSERT_EQ(env_.contentSpaces.DeleteCustomContentSpace("main", nullptr, kWait), 1);

  struct Case {
    const char16_t* name;  // null: the default name
    int result;
    int32_t error;
  };
  const std::u16string missingAbsolute = platform::text::Utf8ToUtf16((Root() / "missing.ini").string());
  const Case cases[] = {
      {nullptr, 1, 0},
      {u"", 1, 0},
      {u"other.ini", 1, 0},
      {u"Config\\other.ini", 1, 0},
      {u"missing.ini", -2, 21},
      {missingAbsolute.c_str(), -2, 16},
  };
  for (const Case& c : cases) {
    int32_t error = -1;
    EXPECT_EQ(env_.contentSpaces.LoadContentSpacesIni(c.name, &error, kWait), c.result);
    EXPECT_EQ(error, c.error);
    if (c.result == 1) {
      EXPECT_EQ(ListNames(env_), (std::vector<std::string>{"main/2"}));
      ASSERT_EQ(env_.contentSpaces.DeleteCustomContentSpace("main", nullptr, kWait), 1);
    }
  }
}

TEST_F(ContentSpacesTest, ModelFilesAreLookedUpByLastNameComponent) {
  const fs::path absolute = Root() / "models/absolute.obj";
  WriteBytes(absolute, "o a\n");
  WriteBytes(base_ / "3DModel/dome.obj", "o d\n");
  auto space = [](const char* name, int typ, const std::string& model) {
    return std::string("  <ContentSpace  Name=\"") + name + "\" >\n    <Common width=\"100\" height=\"100\" typ=\"" +
           std::to_string(typ) + "\" />\n    <Model3D  Name=\"" + model +
           "\" tForceCullMode=\"0\" fCreateMesh=\"7\" >\n    </Model3D>\n  </ContentSpace>\n";
  };
  const fs::path file = Root() / "spaces.ini";
  WriteBytes(file, "<?xml version=\"1.0\"?>\n<Qelvar>\n" + space("Absolute", 1, absolute.string()) +
                       space("Windows", 1, "C:\\Models\\dome.obj") + space("Drive", 1, "D:dome.obj") +
                       space("Gone", 1, "C:\\Models\\gone.obj") + space("Dots", 1, "..") +
                       space("OldPlane", 1, " ") + space("View", 2, "gone.obj") + "</Qelvar>\n");
  int32_t error = -1;
  ASSERT_EQ(Load(file, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  // Type-1 spaces whose model is not found are not loaded; others lose the name.
  EXPECT_EQ(ListNames(env_),
            (std::vector<std::string>{"Absolute/1", "Windows/1", "Drive/1", "OldPlane/1", "View/2"}));

  struct Expected {
    uint32_t typ;
    const char* name;
    std::string model;
  };
  const std::string found = (base_ / "3DModel/dome.obj").string();
  const Expected expected[] = {
      {1, "Absolute", absolute.string()}, {1, "Windows", found}, {1, "Drive", found},
      {1, "OldPlane", ""},               {2, "View", ""},
  };
  for (const Expected& e : expected) {
    SQVCustomContentSpace s;
    ASSERT_EQ(env_.contentSpaces.GetCustomContentSpace(&s, e.typ, e.name, nullptr, kWait), 1) << e.name;
    EXPECT_EQ(std::string(s.Model3D.Name), e.model) << e.name;
  }
}

TEST_F(ContentSpacesTest, NewPerspectiveSpaceGetsTheDefaultPose) {
  struct Case {
    int32_t width;
    int32_t height;
    double viewSizeY;
  };
  const Case cases[] = {{1920, 1200, 1.25}, {1920, 1080, 1.125}, {1000, 1000, 2.0}};
  for (const Case& c : cases) {
    ASSERT_EQ(Set(Description(c.width, c.height, 2, "main")), 1);
    SQVCustomContentSpace s;
    ASSERT_EQ(env_.contentSpaces.GetCustomContentSpace(&s, kQVCntSpacePerspView, "main", nullptr, kWait), 1);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    ASSERT_EQ(s.ModelPoseParameter3D.count, 1u);
    const SQVModelPoseParameter3D& p = s.ModelPoseParameter3D[0];
    EXPECT_EQ(p.ViewSize.X, 2.0);
    EXPECT_EQ(p.ViewSize.Y, c.viewSizeY);
    EXPECT_EQ(p.bFilled, 1);
    EXPECT_EQ(p.typ, kQVPosePerspective);
    EXPECT_EQ(p.bFixLookAt, 1);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.EyePoint.Z, 500.0);
    EXPECT_EQ(p.EyePoint.X, 0.0);
    EXPECT_EQ(p.EyePoint.W, 1.0);
    EXPECT_EQ(p.ViewDir.X, 0.0);
    EXPECT_EQ(p.ViewDir.Z, 0.0);
    EXPECT_EQ(p.ViewDir.W, 1.0);
    EXPECT_EQ(p.DevX.X, 1.0);
    EXPECT_EQ(p.DevY.Y, 1.0);
    EXPECT_EQ(p.DevY.W, 1.0);
    EXPECT_EQ(p.Center.X, 0.5);
    EXPECT_EQ(p.Center.Y, 0.5);
    EXPECT_EQ(p.DefDist.min, 100.0);
    EXPECT_EQ(p.DefDist.def, 500.0);
    EXPECT_DOUBLE_EQ(p.openAngle, 3.14159265358979323846);
    EXPECT_EQ(p.borderPx, 0);
    EXPECT_EQ(p.bAvailable, 0);
    EXPECT_EQ(p.bReadable, 1);
    EXPECT_EQ(p.IsValid(), 1);
  }
  // Replaced, not added.
  EXPECT_EQ(ListNames(env_), (std::vector<std::string>{"main/2"}));
}

TEST_F(ContentSpacesTest, SetRefusesIncompleteDescriptions) {
  struct Case {
    SQVUMA_CustomContentSpaceCont d;
    const char* what;
  };
  const Case cases[] = {
      {Description(0, 1080, 2, "a"), "width 0"},  {Description(1920, -1, 2, "a"), "negative height"},
      {Description(1920, 1080, 0, "a"), "typ 0"}, {Description(1920, 1080, 4, "a"), "typ 4"},
      {Description(1920, 1080, 2, ""), "no name"},
  };
  for (const Case& c : cases) {
    int32_t error = -1;
    EXPECT_EQ(Set(c.d, &error), -2) << c.what;
    EXPECT_EQ(error, kQVErrParamMismatch) << c.what;
  }
  int32_t error = -1;
  EXPECT_EQ(env_.contentSpaces.SetCustomContentSpace(nullptr, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrParamMissing);
  EXPECT_TRUE(ListNames(env_).empty());
}

TEST_F(ContentSpacesTest, ModelSpaceWithoutModelFileSurvivesSaveAndLoad) {
  SQVUMA_CustomContentSpaceCont d = Description(1024, 768, 1, "plane");
  d.left = -2.0f;
  d.top = 1.5f;
  d.right = 2.0f;
  d.bottom = -1.5f;
  ASSERT_EQ(Set(d), 1);
  SQVCustomContentSpace s;
  ASSERT_EQ(env_.contentSpaces.GetCustomContentSpace(&s, kQVCntSpaceModelUV, "plane", nullptr, kWait), 1);
  EXPECT_FALSE(s.HasModelFile());

  const fs::path file = Root() / "spaces.ini";
  ASSERT_EQ(Save(file), 1);
  EXPECT_EQ(Elements(ReadBytes(file)).find("<Model3D"), std::string::npos);
  int32_t error = -1;
  ASSERT_EQ(Load(file, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(env_.contentSpaces.GetCustomContentSpace(&s, kQVCntSpaceModelUV, "plane", nullptr, kWait), 1);
  EXPECT_FALSE(s.HasModelFile());
  EXPECT_EQ(s.width, 1024);
  EXPECT_EQ(s.DefaultModel.left, -2.0f);
  EXPECT_EQ(s.DefaultModel.bottom, -1.5f);
}

TEST_F(ContentSpacesTest, DeleteByNameRemovesOnlyTheFirstOfThatName) {
  ASSERT_EQ(Set(Description(100, 100, 1, "X")), 1);
  ASSERT_EQ(Set(Description(100, 100, 2, "X")), 1);
  ASSERT_EQ(Set(Description(100, 100, 3, "X")), 1);
  ASSERT_EQ(Set(Description(100, 100, 2, "Y")), 1);
  int32_t error = -1;
  EXPECT_EQ(env_.contentSpaces.DeleteCustomContentSpace("X", &error, kWait), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(ListNames(env_), (std::vector<std::string>{"X/2", "X/3", "Y/2"}));

  EXPECT_EQ(env_.contentSpaces.DeleteCustomContentSpace("Z", &error, kWait), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(env_.contentSpaces.DeleteCustomContentSpace("", &error, kWait), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(env_.contentSpaces.DeleteCustomContentSpace(nullptr, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(ListNames(env_).size(), 3u);
}

TEST_F(ContentSpacesTest, DeleteByTypeRemovesEveryOneAndSavesOnRequest) {
  ASSERT_EQ(Set(Description(100, 100, 2, "A")), 1);
  ASSERT_EQ(Set(Description(100, 100, 1, "B")), 1);
  ASSERT_EQ(Set(Description(100, 100, 2, "C")), 1);
  const fs::path file = ini_ / "QVContentSpaces.ini";

  int32_t error = -1;
  EXPECT_EQ(env_.contentSpaces.DeleteCustomContentSpaces(kQVCntSpaceVCR, 1, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_FALSE(fs::exists(file));

  EXPECT_EQ(env_.contentSpaces.DeleteCustomContentSpaces(kQVCntSpacePerspView, 1, &error, kWait), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(ListNames(env_), (std::vector<std::string>{"B/1"}));
  const std::string text = ReadBytes(file);
  EXPECT_NE(text.find("Name=\"B\""), std::string::npos);
  EXPECT_EQ(text.find("Name=\"A\""), std::string::npos);

  // Without the save flag the file stays as it is.
  EXPECT_EQ(env_.contentSpaces.DeleteCustomContentSpaces(kQVCntSpaceModelUV, 0, &error, kWait), 1);
  EXPECT_TRUE(ListNames(env_).empty());
  EXPECT_EQ(ReadBytes(file), text);
}

TEST_F(ContentSpacesTest, ListInfoSummarisesEverySpaceInOrder) {
  SQVCntSpaceInfoList info;
  int32_t error = -1;
  EXPECT_EQ(env_.contentSpaces.GetCustomContentSpaceListInfo(&info, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrEmptyList);

  AddOneOfEachType("dome.obj");
  ASSERT_EQ(env_.contentSpaces.GetCustomContentSpaceListInfo(&info, &error, kWait), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(info.entries.count, 3u);
  struct Expected {
    const char* name;
    uint32_t typ;
    int32_t bModel, bPose, bVCR;
  };
  const Expected expected[] = {{"Dome", 1, 1, 0, 0}, {"main", 2, 0, 1, 0}, {"Wall", 3, 0, 0, 1}};
  for (size_t i = 0; i < 3; ++i) {
    const SQVUMA_CustomCntSpaceInfo& e = info.entries[i];
    EXPECT_EQ(std::string(e.Name), expected[i].name);
    EXPECT_EQ(e.typ, expected[i].typ);
    EXPECT_EQ(e.bModel, expected[i].bModel) << i;
    EXPECT_EQ(e.bPose, expected[i].bPose) << i;
    EXPECT_EQ(e.bVCR, expected[i].bVCR) << i;
  }
  EXPECT_EQ(std::string(info.entries[0].modelFile), "dome.obj");
}

TEST_F(ContentSpacesTest, PerspViewPoseIsTheConvertedFirstPose) {
  SQVUMA_PerspViewProjectPoseParam pose;
  int32_t error = -1;
  EXPECT_EQ(env_.contentSpaces.GetContentSpacePerspViewPose(&pose, nullptr, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);

  ASSERT_EQ(Set(Description(1920, 1200, 1, "model")), 1);
  std::memset(&pose, 0xFF, sizeof pose);
  EXPECT_EQ(env_.contentSpaces.GetContentSpacePerspViewPose(&pose, "model", &error, kWait), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);  // a space of that name, but not of type 2
  const std::vector<unsigned char> zero(sizeof pose, 0);
  EXPECT_EQ(std::memcmp(&pose, zero.data(), sizeof pose), 0);

  // A type-2 space whose first pose is not valid has no view pose.
  SQVCustomContentSpace empty;
  empty.width = 100;
  empty.height = 100;
  empty.typ = kQVCntSpacePerspView;
  CopyText(empty.Name, std::string_view("unfilled"));
  const SQVModelPoseParameter3D unfilled{};
  ASSERT_NE(empty.ModelPoseParameter3D.Append(&unfilled), nullptr);
  ASSERT_EQ(env_.contentSpaces.AddCustomContentSpace(empty, nullptr, kWait), 1);
  EXPECT_EQ(env_.contentSpaces.GetContentSpacePerspViewPose(&pose, "unfilled", &error, kWait), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);

  ASSERT_EQ(Set(Description(1920, 1200, 2, "main")), 1);
  ASSERT_EQ(env_.contentSpaces.GetContentSpacePerspViewPose(&pose, "main", &error, kWait), 1);
  EXPECT_EQ(error, kQVErrNone);
  SQVCustomContentSpace s;
  ASSERT_EQ(env_.contentSpaces.GetCustomContentSpace(&s, kQVCntSpacePerspView, "main", nullptr, kWait), 1);
  SQVUMA_PerspViewProjectPoseParam expected;
  ASSERT_TRUE(ConvertPoseToPerspView(s.ModelPoseParameter3D[0], &expected));
  EXPECT_EQ(std::memcmp(&pose, &expected, sizeof pose), 0);
  // The record is packed: its doubles are read by value, never bound.
  const int32_t filled = pose.bFilled;
  const double width = pose.width;
  const double eyeZ = pose.EyePoint.Z;
  const double viewSizeY = pose.ViewSize.Y;
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(width, 1920.0);
  EXPECT_EQ(eyeZ, 500.0);
  EXPECT_EQ(viewSizeY, 1.25);
}

TEST_F(ContentSpacesTest, GetCopiesOnlyTheSpaceOfThatTypeAndName) {
  AddOneOfEachType("dome.obj");
  SQVCustomContentSpace s;
  int32_t error = -1;
  ASSERT_EQ(env_.contentSpaces.GetCustomContentSpace(&s, kQVCntSpaceVCR, "Wall", &error, kWait), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(s.VCR.Display.count, 2u);
  EXPECT_EQ(s.VCR.RawData.count, 2u);

  struct Case {
    uint32_t typ;
    const char* name;
    int32_t error;
  };
  const Case cases[] = {
      {kQVCntSpaceModelUV, "Wall", 21}, {kQVCntSpaceVCR, "wall", 21}, {0, "Wall", 21},
      {4, "Wall", 13},                  {kQVCntSpaceVCR, "", 13},     {kQVCntSpaceVCR, nullptr, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env_.contentSpaces.GetCustomContentSpace(&s, c.typ, c.name, &error, kWait), -2);
    EXPECT_EQ(error, c.error) << c.typ << " " << (c.name ? c.name : "(null)");
  }
}

TEST_F(ContentSpacesTest, ElementOfDisplayContentRectanglesIsFoundByHardwareId) {
  SQVCustomContentSpace wall;
  wall.width = 3840;
  wall.height = 1200;
  wall.typ = kQVCntSpaceVCR;
  CopyText(wall.Name, std::string_view("wall.obj"));
  FillWall(wall.VCR);
  ASSERT_EQ(env_.contentSpaces.AddCustomContentSpace(wall, nullptr, kWait), 1);

  SQVContentSpaceElementRect rect;
  SQVVCRElement element;
  ASSERT_EQ(env_.contentSpaces.FindContentSpaceElement(&rect, &element, u"wall.obj", u"DISPLAY2", kWait), 1);
  // The display at 1820 inside the group at (100, 50), in the root of 3840 x 1200.
  EXPECT_EQ(rect.left, 1920);
  EXPECT_EQ(rect.top, 50);
  EXPECT_EQ(rect.width, 1920);
  EXPECT_EQ(rect.height, 1080);
  EXPECT_EQ(rect.outerWidth, 3840);
  EXPECT_EQ(rect.outerHeight, 1200);
  EXPECT_EQ(element.tEl, kQVVCRDisplay);
  EXPECT_EQ(element.iCol, 1);

  ASSERT_EQ(env_.contentSpaces.FindContentSpaceElement(&rect, &element, u"wall.obj", u"Wall-Group", kWait),
            1);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(element.tEl, kQVVCRDisplayGroup);

  struct Case {
    const char16_t* space;
    const char16_t* id;
  };
  const Case misses[] = {{u"wall.obj", u"display2"}, {u"other.obj", u"DISPLAY2"}, {u"", u"DISPLAY2"},
                         {nullptr, u"DISPLAY2"},    {u"wall.obj", u""},          {u"wall.obj", nullptr}};
  for (const Case& c : misses) {
    std::memset(&rect, 0x7F, sizeof rect);
    EXPECT_EQ(env_.contentSpaces.FindContentSpaceElement(&rect, &element, c.space, c.id, kWait), -2);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.outerWidth, 0);
    EXPECT_EQ(element.hwID[0], u'\0');
  }
  EXPECT_EQ(env_.contentSpaces.FindContentSpaceElement(nullptr, &element, u"wall.obj", u"DISPLAY2", kWait),
            -2);
}

TEST_F(ContentSpacesTest, FailedSaveLeavesTheOldFileIntact) {
  ASSERT_EQ(Set(Description(1920, 1080, 2, "old")), 1);
  const fs::path file = Root() / "keep/QVContentSpaces.ini";
  fs::create_directories(file.parent_path());
  ASSERT_EQ(Save(file), 1);
  const std::string old = ReadBytes(file);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Set(Description(1920, 1080, 2, ("new" + std::to_string(i)).c_str())), 1);

  // A file-size limit below the new text makes the write fail half-way, the
  // moment an in-place rewrite would leave a shortened file.
  int32_t error = -1;
  int result = 0;
  {
    const platform::testsupport::ScopedFileSizeLimit limit(2048);
    result = Save(file, &error);
  }

  EXPECT_EQ(result, -2);
  EXPECT_EQ(error, kQVErrAreaUnavailable);
  EXPECT_EQ(ReadBytes(file), old);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

TEST_F(ContentSpacesTest, SaveIntoUnwritableFolderFailsAndKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
  ASSERT_EQ(Set(Description(1920, 1080, 2, "old")), 1);
  const fs::path folder = Root() / "locked";
  const fs::path file = folder / "QVContentSpaces.ini";
  fs::create_directories(folder);
  ASSERT_EQ(Save(file), 1);
  const std::string old = ReadBytes(file);
  ASSERT_EQ(Set(Description(1920, 1080, 2, "new")), 1);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  int32_t error = -1;
  const int result = Save(file, &error);
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(result, -2);
  EXPECT_EQ(error, kQVErrAreaUnavailable);
  EXPECT_EQ(ReadBytes(file), old);
}

TEST_F(ContentSpacesTest, LockNotObtainedGives17AndTheLocksResult) {
  ASSERT_EQ(Set(Description(1920, 1080, 2, "main")), 1);
  ASSERT_EQ(env_.Lock().Lock(1, kWait), 1);
  int result[4] = {};
  int32_t errors[4] = {-1, -1, -1, -1};
  // Another thread, so that the waits are plain time-outs.
  std::thread other([&] {
    SQVCustomContentSpace s;
    result[0] = env_.contentSpaces.GetCustomContentSpace(&s, kQVCntSpacePerspView, "main", &errors[0], 20);
    const SQVUMA_CustomContentSpaceCont d = Description(10, 10, 2, "x");
    result[1] = env_.contentSpaces.SetCustomContentSpace(&d, &errors[1], 20);
    result[2] = env_.contentSpaces.SaveContentSpacesIni(nullptr, &errors[2], 20);
    result[3] = env_.contentSpaces.LoadContentSpacesIni(nullptr, &errors[3], 20);
  });
  other.join();
  env_.Lock().Unlock();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(result[i], 0) << i;
    EXPECT_EQ(errors[i], kQVErrAreaUnavailable) << i;
  }
  EXPECT_EQ(ListNames(env_), (std::vector<std::string>{"main/2"}));
}

TEST(ContentSpacesNotReadyTest, EveryOperationRefusesWith12) {
  SQVEnvironment env;  // not set up
  SQVCustomContentSpace s;
  s.width = 10;
  s.height = 10;
  s.typ = kQVCntSpacePerspView;
  CopyText(s.Name, std::string_view("a"));
  const SQVUMA_CustomContentSpaceCont d = Description(10, 10, 2, "a");
  SQVCntSpaceInfoList info;
  SQVUMA_PerspViewProjectPoseParam pose;
  int32_t errors[9];
  std::fill(std::begin(errors), std::end(errors), -1);
  EXPECT_EQ(env.contentSpaces.GetCustomContentSpace(&s, 2, "a", &errors[0], kWait), -2);
  EXPECT_EQ(env.contentSpaces.AddCustomContentSpace(s, &errors[1], kWait), -2);
  EXPECT_EQ(env.contentSpaces.SetCustomContentSpace(&d, &errors[2], kWait), -2);
  EXPECT_EQ(env.contentSpaces.DeleteCustomContentSpaces(2, 1, &errors[3], kWait), -2);
  EXPECT_EQ(env.contentSpaces.DeleteCustomContentSpace("a", &errors[4], kWait), -2);
  EXPECT_EQ(env.contentSpaces.GetCustomContentSpaceListInfo(&info, &errors[5], kWait), -2);
  EXPECT_EQ(env.contentSpaces.GetContentSpacePerspViewPose(&pose, "a", &errors[6], kWait), -2);
  EXPECT_EQ(env.contentSpaces.LoadContentSpacesIni(nullptr, &errors[7], kWait), -2);
  EXPECT_EQ(env.contentSpaces.SaveContentSpacesIni(nullptr, &errors[8], kWait), -2);
  for (int32_t e : errors) EXPECT_EQ(e, 12);
  SQVContentSpaceElementRect rect;
  SQVVCRElement element;
  EXPECT_EQ(env.contentSpaces.FindContentSpaceElement(&rect, &element, u"a", u"b", kWait), -2);
}

}  // namespace
