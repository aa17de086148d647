#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/environment/QVEnvironment.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/Golden.h"
#include "platform/text/FixedText.h"

namespace {

using namespace qvenvtest;
using platform::text::CopyText;
using platform::text::TextOf;

constexpr uint32_t kWait = 5000;

SQVIntrinsicParameter Intrinsic(int32_t w, int32_t h, float f) {
  SQVIntrinsicParameter p;
  p.width = w;
  p.height = h;
  p.FocalLengthX = f;
  p.FocalLengthY = f * 1.01f;
  p.PrincipalPointX = static_cast<float>(w) / 2.0f + 0.25f;
  p.PrincipalPointY = static_cast<float>(h) / 2.0f - 0.5f;
  p.K1 = -0.125f;
  p.K2 = 0.0625f;
  p.K3 = 0.001f;
  p.P1 = 0.0002f;
  p.P2 = -0.0003f;
  return p;
}

// A filled pose; the lossless form carries values that decimal text with
// eight places would not keep.
SQVModelPoseParameter3D Pose(double w, double h, int32_t readable) {
  SQVModelPoseParameter3D p;
  p.bFilled = 1;
  p.width = w;
  p.height = h;
  p.EyePoint = {0.1, -250.0 / 3.0, 500.0 + 1.0 / 7.0, 1.0};
  p.ViewDir = {0.0, 0.0, -1.0, 1.0};
  p.DevX = {1.0, 0.0, 0.0, 1.0};
  p.DevY = {0.0, 1.0, 0.0, 1.0};
  p.ViewSize = {2.0, 1.25};
  p.Center = {0.5, 0.5};
  p.DefDist = {100.0, 500.0};
  p.bReadable = readable;
  return p;
}

SQVCamSpaceConvertParam Conversion(int32_t tConvert, const char* map) {
  SQVCamSpaceConvertParam c;
  c.tConvert = tConvert;
  c.width = 1920;
  c.height = 1200;
  c.dstWidth = 1024;
  c.dstHeight = 1024;
  CopyText(c.dstName, std::string_view("dome"));
  CopyText(c.mapFile, std::string_view(map));
  return c;
}

class DevicesTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    base_ = Root() / "data";
    ini_ = Root() / "ini";
    ASSERT_EQ(env_.folders.SetBaseDataPath(base_.c_str(), nullptr, kWait), 1);
    ASSERT_EQ(env_.folders.SetIniPath(ini_.c_str(), nullptr, kWait), 1);
  }

  SQVCameraIntrinsicsList& Cameras() { return env_.devices.Cameras(); }
  SQVDisplayDeviceParamList& Displays() { return env_.devices.Displays(); }

  // Two cameras (intrinsics, poses in both forms, conversions of which one
  // is written) and two displays (image centre, device position, external
  // files). Extern names are given by the caller: the golden file pins
  // fixed names, the round trip needs files that exist.
  void FillFixture(const std::string& poseFile, const std::string& dispX, const std::string& dispY) {
    int32_t error = -1;
    ASSERT_EQ(Cameras().PutIntrinsic(Intrinsic(1920, 1200, 1500.5f), "Cam A", &error), 1);
    ASSERT_EQ(Cameras().PutIntrinsic(Intrinsic(640, 480, 500.25f), "Cam A", &error), 1);
    ASSERT_EQ(Cameras().PutPose(Pose(1920, 1200, 1), "Cam A", &error), 1);
    ASSERT_EQ(Cameras().PutPose(Pose(640, 480, 0), "Cam A", &error), 1);
    SQVCameraIntrinsics* a = Cameras().FindByName("Cam A");
    CopyText(a->Desc, std::u16string_view(u"Left <wide> & \"cam\""));
    const SQVCamSpaceConvertParam written = Conversion(1, "/maps/dome.map");
    const SQVCamSpaceConvertParam dropped = Conversion(2, "/maps/other.map");
    ASSERT_NE(a->Conversions.Append(&written), nullptr);
    ASSERT_NE(a->Conversions.Append(&dropped), nullptr);
    ASSERT_EQ(Cameras().PutIntrinsic(Intrinsic(4096, 2160, 3000.0f), "Cam B", &error), 1);

    SQVIntrinsicParameter pi = Intrinsic(1920, 1080, 2200.0f);
    ASSERT_EQ(Displays().PutIntrinsic(pi, "PRJ1", "192.168.1.12", &error), 1);
    SQVDisplayDeviceParam* d1 = Displays().Find("PRJ1", "192.168.1.12");
    CopyText(d1->Desc, std::u16string_view(u"Projector 1"));
    d1->Extended.fParam = kQVExtParamImageCenter | kQVExtParamDevicePos;
    d1->Extended.ImageCenter = {0.5, 0.875};
    d1->Extended.DevicePos = {-1.25, 2.5, 350.125};
    CopyText(d1->Extern.PoseFile, std::string_view(poseFile));
    d1->Extern.fExtParam = 4;
    const SQVModelPoseParameter3D pose = Pose(1920, 1080, 0);
    ASSERT_NE(d1->Poses.Append(&pose), nullptr);
    ASSERT_EQ(Displays().PutIntrinsic(pi, "PRJ2", nullptr, &error), 1);
    SQVDisplayDeviceParam* d2 = Displays().Find("PRJ2", nullptr);
    d2->Extended.fParam = kQVExtParamDevicePos;
    d2->Extended.DevicePos = {0.0, 0.0, 275.5};
    CopyText(d2->Extern.DisplacementFileX, std::string_view(dispX));
    CopyText(d2->Extern.DisplacementFileY, std::string_view(dispY));
  }

  int Load(const fs::path& file, int32_t* error) {
    const std::u16string name = file.u16string();
    return env_.LoadDevicesIni(name.c_str(), error, kWait);
  }
  int Save(const fs::path& file, int32_t* error) {
    const std::u16string name = file.u16string();
    return env_.SaveDevicesIni(name.c_str(), error, kWait);
  }
  // Writes text as a device file with the usual frame around the body.
  fs::path Planted(const std::string& body, const char* name = "planted.ini") {
    const fs::path file = Root() / name;
    WriteBytes(file, "<?xml version=\"1.0\"?>\n<Qelvar><Nuvexa><File version=\"1.0.0\"/>" + body +
                         "</Nuvexa></Qelvar>");
    return file;
  }

  fs::path base_;
  fs::path ini_;
};

TEST_F(DevicesTest, SavedFileMatchesGoldenLayout) {
  FillFixture("/srv/nuvexa/prj1-pose.xml", "/srv/nuvexa/dx.txt", "");
  int32_t error = -1;
  const fs::path file = Root() / "out/QVDevices.ini";
  fs::create_directories(file.parent_path());
  ASSERT_EQ(Save(file, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  const std::string bytes = ReadBytes(file);
  EXPECT_TRUE(platform::testsupport::MatchesGolden(
      bytes, platform::testsupport::SourcePath("core/environment/tests/data/QVDevices.ini")));
  ASSERT_GE(bytes.size(), 9u);
  EXPECT_EQ(bytes.substr(bytes.size() - 9), "</Qelvar>");
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
    }
  }
}

TEST_F(DevicesTest, RoundTripKeepsEveryValue) {
  const fs::path poseFile = Root() / "prj1-pose.xml";
  const fs::path dispX = Root() / "dx.txt";
  WriteBytes(poseFile, "x");
  WriteBytes(dispX, "x");
  FillFixture(poseFile.string(), dispX.string(), (Root() / "missing-dy.txt").string());
  const fs::path file = Root() / "QVDevices.ini";
  int32_t error = -1;
  ASSERT_EQ(Save(file, &error), 1);
  {
    CQVHold hold(env_.Lock(), true, kWait);
    env_.devices.ClearLocked();
  }
  ASSERT_EQ(Load(file, &error), 1);
  EXPECT_EQ(error, kQVErrNone);

  ASSERT_EQ(Cameras().Count(), 2);
  const SQVCameraIntrinsics* a = Cameras().first;
  EXPECT_EQ(TextOf(a->Name), "Cam A");
  EXPECT_EQ(TextOf(a->Desc), u"Left <wide> & \"cam\"");
  ASSERT_EQ(a->Intrinsics.count, 2u);
  const SQVIntrinsicParameter want = Intrinsic(640, 480, 500.25f);
  const SQVIntrinsicParameter* got = &a->Intrinsics[1];
  EXPECT_EQ(got->width, 640);
  EXPECT_NEAR(got->FocalLengthY, want.FocalLengthY, 1e-4);
  EXPECT_NEAR(got->P2, want.P2, 1e-6);
  ASSERT_EQ(a->Poses.count, 2u);
  const SQVModelPoseParameter3D readable = Pose(1920, 1200, 1);
  const SQVModelPoseParameter3D lossless = Pose(640, 480, 0);
  EXPECT_NEAR(a->Poses[0].EyePoint.Z, readable.EyePoint.Z, 1e-8);
  EXPECT_EQ(a->Poses[1].EyePoint.Y, lossless.EyePoint.Y);
  EXPECT_EQ(a->Poses[1].EyePoint.Z, lossless.EyePoint.Z);
  // Only the conversion through a map file is kept.
  ASSERT_EQ(a->Conversions.count, 1u);
  EXPECT_EQ(TextOf(a->Conversions[0].mapFile), "/maps/dome.map");
  EXPECT_EQ(a->Conversions[0].dstWidth, 1024);
  EXPECT_EQ(TextOf(Cameras().last->Name), "Cam B");

  ASSERT_EQ(Displays().Count(), 2);
  const SQVDisplayDeviceParam* d1 = Displays().Find("PRJ1", "192.168.1.12");
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(TextOf(d1->Desc), u"Projector 1");
  EXPECT_EQ(d1->Extended.fParam, 3);
  EXPECT_DOUBLE_EQ(d1->Extended.ImageCenter.Y, 0.875);
  EXPECT_DOUBLE_EQ(d1->Extended.DevicePos.X, -1.25);
  EXPECT_DOUBLE_EQ(d1->Extended.DevicePos.Y, 2.5);
  EXPECT_DOUBLE_EQ(d1->Extended.DevicePos.Z, 350.125);
  EXPECT_EQ(d1->Extern.fExtParam, 4);
  EXPECT_EQ(TextOf(d1->Extern.PoseFile), poseFile.string());
  ASSERT_EQ(d1->Poses.count, 1u);
  EXPECT_EQ(d1->Poses[0].EyePoint.X, 0.1);
  const SQVDisplayDeviceParam* d2 = Displays().Find("PRJ2", "");
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(d2->Extended.fParam, kQVExtParamDevicePos);
  EXPECT_DOUBLE_EQ(d2->Extended.DevicePos.Z, 275.5);
  EXPECT_EQ(TextOf(d2->Extern.DisplacementFileX), dispX.string());
  // A file that does not exist reads as no file.
  EXPECT_EQ(TextOf(d2->Extern.DisplacementFileY), "");
  ASSERT_EQ(d2->Intrinsics.count, 1u);
}

TEST_F(DevicesTest, SmallFilesReadAsTheRulesSay) {
  struct Case {
    const char* what;
    std::string body;
    int32_t cameras;
    int32_t displays;
  };
  const std::vector<Case> cases = {
      {"empty input, no output", "<InputDevices></InputDevices>", 0, 0},
      {"same camera twice",
       "<InputDevices><Camera Name=\"C\" Desc=\"first\"/><Camera Name=\"C\" Desc=\"second\"/></InputDevices>", 1,
       0},
      {"device position missing",
       "<OutputDevices><Display Name=\"D\"><ExtendedParameter fParam=\"3\"><ImageCenter X=\"0.5\" Y=\"0.25\"/>"
       "</ExtendedParameter></Display></OutputDevices>",
       0, 1},
      {"extern file missing",
       "<OutputDevices><Display Name=\"\" Core=\"10.0.0.2\"><ExternParameter fExtParam=\"1\">"
       "<PoseFile name=\"C:\\nowhere\\pose.xml\"/></ExternParameter></Display></OutputDevices>",
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t error = -1;
    ASSERT_EQ(Load(Planted(c.body), &error), 1);
    EXPECT_EQ(error, kQVErrNone);
    EXPECT_EQ(Cameras().Count(), c.cameras);
    EXPECT_EQ(Displays().Count(), c.displays);
  }
  // The last two cases in detail: the second camera's content, the bits
  // cleared, the file name emptied.
  ASSERT_EQ(Load(Planted(cases[1].body), nullptr), 1);
  EXPECT_EQ(TextOf(Cameras().first->Desc), u"second");
  ASSERT_EQ(Load(Planted(cases[2].body), nullptr), 1);
  EXPECT_EQ(Displays().first->Extended.fParam, kQVExtParamImageCenter);
  EXPECT_DOUBLE_EQ(Displays().first->Extended.ImageCenter.Y, 0.25);
  ASSERT_EQ(Load(Planted(cases[3].body), nullptr), 1);
  EXPECT_EQ(TextOf(Displays().first->Core), "10.0.0.2");
  EXPECT_EQ(TextOf(Displays().first->Extern.PoseFile), "");
  EXPECT_EQ(Displays().first->Extern.fExtParam, 1);
}

TEST_F(DevicesTest, BadDeviceKeepsTheHeldListsAndTheNextSaveKeepsTheDisplays) {
  FillFixture("", "", "");
  int32_t error = -1;
  const std::vector<std::string> bodies = {
      "<InputDevices><Camera Desc=\"no name\"/></InputDevices>"
      "<OutputDevices><Display Name=\"New\"/></OutputDevices>",
      "<InputDevices><Camera Name=\"\"/></InputDevices>",
      "<OutputDevices><Display Name=\"D\"><ExtendedParameter/></Display></OutputDevices>",
      "<OutputDevices><Display Core=\"x\"/></OutputDevices>",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_EQ(Load(Planted(body), &error), -2);
    EXPECT_EQ(error, kQVErrGetData);
    EXPECT_EQ(Cameras().Count(), 2);
    EXPECT_EQ(Displays().Count(), 2);
  }
  const fs::path file = Root() / "after.ini";
  ASSERT_EQ(Save(file, &error), 1);
  const std::string text = ReadBytes(file);
  EXPECT_NE(text.find("<Display   Name=\"PRJ1\""), std::string::npos);
  EXPECT_NE(text.find("<Display   Name=\"PRJ2\""), std::string::npos);
}

TEST_F(DevicesTest, RefusalsAndTheirErrors) {
  int32_t error = -1;
  const fs::path notXml = Root() / "not-xml.ini";
  WriteBytes(notXml, "<Qelvar><Nuvexa>");
  const fs::path otherRoot = Root() / "other.ini";
  WriteBytes(otherRoot, "<Other><Nuvexa/></Other>");
  const std::u16string relativeMissing = u"NoSuchDevices.ini";
  struct Case {
    const char* what;
    std::u16string name;
    int32_t error;
  };
  const std::vector<Case> cases = {
      {"absolute, missing", (Root() / "nothing.ini").u16string(), kQVErrFileNotAccessible},
      {"relative, not found", relativeMissing, kQVErrObjectNotFound},
      {"default, not found", u"", kQVErrObjectNotFound},
      {"not well-formed", notXml.u16string(), kQVErrGetData},
      {"another root", otherRoot.u16string(), kQVErrGetData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(env_.LoadDevicesIni(c.name.c_str(), &error, kWait), -2);
    EXPECT_EQ(error, c.error);
  }
  SQVEnvironment notReady;
  EXPECT_EQ(notReady.LoadDevicesIni(nullptr, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  EXPECT_EQ(notReady.SaveDevicesIni(nullptr, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  EXPECT_EQ(notReady.SaveDevicesIniDom(kWait), -2);
  // A folder where the file should be cannot be written.
  fs::create_directories(Root() / "dir.ini");
  EXPECT_EQ(Save(Root() / "dir.ini", &error), -2);
  EXPECT_EQ(error, kQVErrAreaUnavailable);
}

TEST_F(DevicesTest, DefaultNameIsWrittenToTheIniFolderAndFoundThere) {
  FillFixture("", "", "");
  int32_t error = -1;
  ASSERT_EQ(env_.SaveDevicesIni(nullptr, &error, kWait), 1);
  ASSERT_TRUE(fs::exists(ini_ / "QVDevices.ini"));
  {
    CQVHold hold(env_.Lock(), true, kWait);
    env_.devices.ClearLocked();
  }
  ASSERT_EQ(env_.LoadDevicesIni(nullptr, &error, kWait), 1);
  EXPECT_EQ(Cameras().Count(), 2);
  EXPECT_EQ(Displays().Count(), 2);
}

TEST_F(DevicesTest, Latin1FileLoadsAndWideDescriptionsReadBack) {
  // "Caméra" and "Écran" in ISO-8859-1 bytes, as older files have them.
  int32_t error = -1;
  ASSERT_EQ(Load(Planted("<InputDevices><Camera Name=\"Cam\xE9ra\" Desc=\"\xC9\x63ran\"/></InputDevices>"), &error),
            1);
  ASSERT_EQ(Cameras().Count(), 1);
  EXPECT_EQ(TextOf(Cameras().first->Name), "Cam\xC3\xA9ra");
  EXPECT_EQ(TextOf(Cameras().first->Desc), u"\u00C9cran");

  CopyText(Cameras().first->Desc, std::u16string_view(u"\u6295\u5F71 \u2192 \U0001F3A5"));
  const fs::path file = Root() / "wide.ini";
  ASSERT_EQ(Save(file, &error), 1);
  ASSERT_EQ(Load(file, &error), 1);
  EXPECT_EQ(TextOf(Cameras().first->Name), "Cam\xC3\xA9ra");
  EXPECT_EQ(TextOf(Cameras().first->Desc), u"\u6295\u5F71 \u2192 \U0001F3A5");
}

TEST_F(DevicesTest, LongTextsAreCutAndTheFileReadsBack) {
  const std::string longName(100, 'n');
  // 80 two-byte characters: a cut must fall between them.
  std::string longDesc;
  for (int i = 0; i < 80; ++i) longDesc += "\xC3\xA9";
  int32_t error = -1;
  ASSERT_EQ(Load(Planted("<InputDevices><Camera Name=\"" + longName + "\" Desc=\"" + longDesc +
                         "\"/></InputDevices><OutputDevices><Display Name=\"" + longDesc + "\"/></OutputDevices>"),
                 &error),
            1);
  ASSERT_EQ(Cameras().Count(), 1);
  EXPECT_EQ(TextOf(Cameras().first->Name), std::string(71, 'n'));
  EXPECT_EQ(TextOf(Cameras().first->Desc).size(), 71u);
  EXPECT_EQ(TextOf(Displays().first->Name).size(), 70u);
  const fs::path file = Root() / "cut.ini";
  ASSERT_EQ(Save(file, &error), 1);
  ASSERT_EQ(Load(file, &error), 1);
  EXPECT_EQ(TextOf(Cameras().first->Name), std::string(71, 'n'));
}

TEST_F(DevicesTest, DomWriterGivesTheSameDevices) {
  FillFixture("", "", "");
  ASSERT_EQ(env_.SaveDevicesIniDom(kWait), 1);
  {
    CQVHold hold(env_.Lock(), true, kWait);
    env_.devices.ClearLocked();
  }
  int32_t error = -1;
  ASSERT_EQ(Load(ini_ / "QVDevices.ini", &error), 1);
  ASSERT_EQ(Cameras().Count(), 2);
  EXPECT_EQ(Cameras().first->Intrinsics.count, 2u);
  EXPECT_EQ(Cameras().first->Poses.count, 2u);
  EXPECT_EQ(Cameras().first->Conversions.count, 1u);
  const SQVDisplayDeviceParam* d1 = Displays().Find("PRJ1", "192.168.1.12");
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d1->Extended.fParam, 3);
  EXPECT_DOUBLE_EQ(d1->Extended.DevicePos.Z, 350.125);
  EXPECT_EQ(d1->Poses[0].EyePoint.X, 0.1);
}

// Truncated and mutated copies of a full file: every load ends with 1, or
// with -2 and an error, and a failed one leaves the held lists whole.
TEST_F(DevicesTest, MutatedFilesLoadOrFailCleanly) {
  FillFixture("", "", "");
  const fs::path good = Root() / "good.ini";
  ASSERT_EQ(Save(good, nullptr), 1);
  const std::string bytes = ReadBytes(good);
  std::mt19937 random(3517);
  const fs::path file = Root() / "mutated.ini";
  for (int round = 0; round < 400; ++round) {
    std::string copy = bytes;
    if (round % 4 == 0) {
      copy.resize(random() % copy.size());
    } else {
      const int edits = 1 + static_cast<int>(random() % 8);
      for (int e = 0; e < edits; ++e) {
        const size_t at = random() % copy.size();
        switch (random() % 3) {
          case 0:
            copy[at] = static_cast<char>(random() % 256);
            break;
          case 1:
            copy.erase(at, 1 + random() % 16);
            break;
          default:
            copy.insert(at, std::string(1 + random() % 4, "<>\"&=/ \xE9"[random() % 8]));
            break;
        }
        if (copy.empty()) copy = "<";
      }
    }
    WriteBytes(file, copy);
    const int32_t camerasBefore = Cameras().Count();
    const int32_t displaysBefore = Displays().Count();
    int32_t error = -1;
    const int result = Load(file, &error);
    if (result == 1) {
      EXPECT_EQ(error, kQVErrNone);
    } else {
      ASSERT_EQ(result, -2) << "round " << round;
      EXPECT_NE(error, kQVErrNone);
      EXPECT_EQ(Cameras().Count(), camerasBefore);
      EXPECT_EQ(Displays().Count(), displaysBefore);
    }
  }
}

// ---------------------------------------------------------------------------
// Device stores

class DeviceStoresTest : public DevicesTest {
 protected:
  // One camera with one element of each kind, one display bound to a core.
  void FillOneOfEach() {
    int32_t error = -1;
    ASSERT_EQ(env_.PutDeviceIntrinsic(Intrinsic(1920, 1200, 1500.5f), "Cam A", kQVDevicesCameras, nullptr, &error,
                                      kWait),
              1);
    ASSERT_EQ(env_.PutDevicePose(Pose(1920, 1200, 1), kQVDevicesCameras, "Cam A", nullptr, &error, kWait), 1);
    const SQVCamSpaceConvertParam conversion = Conversion(1, "/maps/dome.map");
    ASSERT_EQ(Cameras().PutConversion(conversion, "Cam A"), 1);
    CopyText(Cameras().first->Desc, std::u16string_view(u"Left"));
    ASSERT_EQ(env_.PutDeviceIntrinsic(Intrinsic(1920, 1080, 2200.0f), "PRJ1", kQVDevicesOutput, "10.0.0.12",
                                      &error, kWait),
              1);
    ASSERT_EQ(env_.PutDevicePose(Pose(1920, 1080, 0), kQVDevicesOutput, "PRJ1", "10.0.0.12", &error, kWait), 1);
    SQVDisplayDeviceParam* d = Displays().first;
    d->Extended.fParam = 3;
    d->Extended.DevicePos = {1.0, 2.0, 3.0};
    CopyText(d->Extern.PoseFile, std::string_view("/srv/pose.xml"));
    d->Extern.fExtParam = 7;
  }

  static int32_t I32At(const CQVArrayT<uint8_t>& bytes, uint64_t at) {
    int32_t v = 0;
    std::memcpy(&v, bytes.buffer + at, 4);
    return v;
  }
};

TEST_F(DeviceStoresTest, PackedListsHaveTheExchangedLayout) {
  FillOneOfEach();
  CQVArrayT<uint8_t> bytes;
  const uint8_t prefix[3] = {0xAA, 0xBB, 0xCC};
  for (const uint8_t b : prefix) ASSERT_NE(bytes.Append(&b), nullptr);

  ASSERT_EQ(env_.SerializeDeviceLists(bytes, kQVDevicesCameras, 0, kWait), 1);
  constexpr uint64_t kCameras = 4 + 72 + 144 + 4 + 44 + 4 + 464 + 4 + 352;
  ASSERT_EQ(bytes.count, 3 + kCameras);
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(I32At(bytes, 3), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.buffer + 7)), "Cam A");
  EXPECT_EQ(I32At(bytes, 3 + 4 + 216), 1);                      // intrinsics
  EXPECT_EQ(I32At(bytes, 3 + 4 + 216 + 4), 1920);               // first intrinsic's width
  EXPECT_EQ(I32At(bytes, 3 + 4 + 216 + 48), 1);                 // poses
  EXPECT_EQ(I32At(bytes, 3 + 4 + 216 + 48 + 468), 1);           // conversions
  EXPECT_EQ(I32At(bytes, 3 + 4 + 216 + 48 + 468 + 4), 1);       // tConvert

  ASSERT_EQ(env_.SerializeDeviceLists(bytes, kQVDevicesOutput, 0, kWait), 1);
  constexpr uint64_t kDisplays = 4 + 1384 + 4 + 44 + 4 + 464;
  ASSERT_EQ(bytes.count, 3 + kCameras + kDisplays);
  const uint64_t d = 3 + kCameras;
  EXPECT_EQ(I32At(bytes, d), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.buffer + d + 4 + 72)), "10.0.0.12");
  EXPECT_EQ(I32At(bytes, d + 4 + 288), 3);     // fParam
  EXPECT_EQ(I32At(bytes, d + 4 + 292), 0);     // its padding
  EXPECT_EQ(I32At(bytes, d + 4 + 1376), 7);    // fExtParam
  EXPECT_EQ(I32At(bytes, d + 4 + 1380), 0);    // the closing padding
  EXPECT_EQ(I32At(bytes, d + 4 + 1384), 1);    // intrinsics

  EXPECT_TRUE(platform::testsupport::MatchesGolden(
      std::string_view(reinterpret_cast<const char*>(bytes.buffer), bytes.count),
      platform::testsupport::SourcePath("core/environment/tests/data/DeviceLists.bin")));
}

TEST_F(DeviceStoresTest, PackedListRefusalsAndTheCoreFilter) {
  FillOneOfEach();
  int32_t error = -1;
  const SQVIntrinsicParameter p = Intrinsic(1280, 800, 900.0f);
  ASSERT_EQ(env_.PutDeviceIntrinsic(p, "Unbound", kQVDevicesOutput, nullptr, &error, kWait), 1);
  CQVArrayT<uint8_t> bytes;
  EXPECT_EQ(env_.SerializeDeviceLists(bytes, 1, 0, kWait), -2);
  EXPECT_EQ(bytes.count, 0u);
  ASSERT_EQ(env_.SerializeDeviceLists(bytes, kQVDevicesOutput, 1, kWait), 1);
  EXPECT_EQ(I32At(bytes, 0), 1);
  EXPECT_EQ(bytes.count, 4u + 1384 + 4 + 44 + 4 + 464);
  bytes.count = 0;
  ASSERT_EQ(env_.SerializeDeviceLists(bytes, kQVDevicesOutput, 0, kWait), 1);
  EXPECT_EQ(I32At(bytes, 0), 2);
  SQVEnvironment notReady;
  CQVArrayT<uint8_t> none;
  EXPECT_EQ(notReady.SerializeDeviceLists(none, kQVDevicesCameras, 0, kWait), -2);
  EXPECT_EQ(none.count, 0u);
}

TEST_F(DeviceStoresTest, PosesAreKeptPerDeviceAndSize) {
  int32_t error = -1;
  ASSERT_EQ(env_.PutDevicePose(Pose(1920, 1080, 1), kQVDevicesOutput, "D1", "10.0.0.5", &error, kWait), 1);
  // Without a core address the entry bound to a core is not the one meant.
  SQVModelPoseParameter3D other = Pose(1920.4, 1080.7, 1);
  other.EyePoint.X = 42.0;
  ASSERT_EQ(env_.PutDevicePose(other, kQVDevicesOutput, "D1", nullptr, &error, kWait), 1);
  ASSERT_EQ(Displays().Count(), 2);
  EXPECT_EQ(Displays().Find("D1", "10.0.0.5")->Poses[0].EyePoint.X, 0.1);
  EXPECT_EQ(TextOf(Displays().last->Core), "");
  // The same truncated size replaces the pose.
  ASSERT_EQ(env_.PutDevicePose(Pose(1920, 1080, 1), kQVDevicesOutput, "D1", nullptr, &error, kWait), 1);
  EXPECT_EQ(Displays().last->Poses.count, 1u);

  SQVModelPoseParameter3D got;
  ASSERT_EQ(env_.GetDevicePose(&got, kQVDevicesOutput, 1920, 1080, "D1", "10.0.0.5", &error, kWait), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(got.EyePoint.X, 0.1);
  got.bFilled = 7;
  EXPECT_EQ(env_.GetDevicePose(&got, kQVDevicesOutput, 1920, 1200, "D1", "10.0.0.5", &error, kWait), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(got.bFilled, 0);

  struct Case {
    const char* what;
    int32_t mode;
    double width;
    const char* name;
  };
  for (const Case& c : {Case{"size", kQVDevicesOutput, 0.0, "D1"}, Case{"name", kQVDevicesOutput, 1920, ""},
                        Case{"mode", 1, 1920, "D1"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(env_.GetDevicePose(&got, c.mode, c.width, 1080, c.name, nullptr, &error, kWait), -2);
    EXPECT_EQ(error, kQVErrParamMismatch);
    EXPECT_EQ(env_.PutDevicePose(Pose(c.width, 1080, 1), c.mode, c.name, nullptr, &error, kWait), -2);
    EXPECT_EQ(error, kQVErrParamMismatch);
  }
  EXPECT_EQ(env_.PutDevicePose(SQVModelPoseParameter3D{}, kQVDevicesCameras, "C", nullptr, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(Cameras().Count(), 0);
}

TEST_F(DeviceStoresTest, FailedAppendRemovesOnlyTheEntryItMade) {
  int32_t error = -1;
  ASSERT_EQ(env_.PutDevicePose(Pose(640, 480, 1), kQVDevicesCameras, "Held", nullptr, &error, kWait), 1);
  env_.devices.SetAppendCheckForTest([] { return false; });
  for (const int32_t mode : {kQVDevicesCameras, kQVDevicesOutput}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(env_.PutDevicePose(Pose(1920, 1080, 1), mode, "New", nullptr, &error, kWait), -2);
    EXPECT_EQ(error, kQVErrCreateDynamicList);
    EXPECT_EQ(env_.PutDeviceIntrinsic(Intrinsic(1920, 1080, 900.0f), "New", mode, nullptr, &error, kWait), -2);
    EXPECT_EQ(error, kQVErrCreateDynamicList);
  }
  EXPECT_EQ(env_.PutDevicePose(Pose(1920, 1080, 1), kQVDevicesCameras, "Held", nullptr, &error, kWait), -2);
  EXPECT_EQ(Cameras().Count(), 1);
  EXPECT_EQ(Cameras().first->Poses.count, 1u);
  EXPECT_EQ(Displays().Count(), 0);
}

TEST_F(DeviceStoresTest, IntrinsicsAreCheckedAndReplacedBySize) {
  int32_t error = -1;
  SQVIntrinsicParameter bad = Intrinsic(1920, 1080, 900.0f);
  bad.FocalLengthY = 0.0f;
  EXPECT_EQ(env_.PutDeviceIntrinsic(bad, "C", kQVDevicesCameras, nullptr, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  ASSERT_EQ(env_.PutDeviceIntrinsic(Intrinsic(1920, 1080, 900.0f), "C", kQVDevicesCameras, nullptr, &error, kWait),
            1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(env_.PutDeviceIntrinsic(Intrinsic(1920, 1080, 950.0f), "C", kQVDevicesCameras, nullptr, &error, kWait),
            1);
  ASSERT_EQ(Cameras().Count(), 1);
  ASSERT_EQ(Cameras().first->Intrinsics.count, 1u);
  EXPECT_EQ(Cameras().first->Intrinsics[0].FocalLengthX, 950.0f);
}

TEST_F(DeviceStoresTest, CopyTakesCamerasWithIntrinsicsOnly) {
  FillOneOfEach();
  int32_t error = -1;
  ASSERT_EQ(env_.PutDevicePose(Pose(640, 480, 1), kQVDevicesCameras, "Pose only", nullptr, &error, kWait), 1);
  SQVCameraIntrinsicsCopy copy;
  ASSERT_EQ(env_.CopyCameraIntrinsics(&copy, &error, kWait), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(copy.list.Count(), 1);
  EXPECT_EQ(TextOf(copy.list.first->Name), "Cam A");
  EXPECT_EQ(copy.list.first->Poses.count, 1u);
  EXPECT_EQ(copy.list.first->Conversions.count, 1u);
  // A second copy starts from an empty target; a failed one leaves it empty.
  ASSERT_EQ(env_.CopyCameraIntrinsics(&copy, &error, kWait), 1);
  EXPECT_EQ(copy.list.Count(), 1);
  env_.devices.SetAppendCheckForTest([] { return false; });
  EXPECT_EQ(env_.CopyCameraIntrinsics(&copy, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrCreateDynamicList);
  EXPECT_EQ(copy.list.Count(), 0);
}

}  // namespace
