#include "core/records/optics/QVVREDFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/records/optics/QVPoseFrustum.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/Utf.h"
#include "platform/text/tests/CommaLocale.h"

namespace {

using platform::testsupport::MatchesGolden;
using platform::testsupport::ReadBytes;
using platform::testsupport::SourcePath;
using platform::testsupport::WriteBytes;

constexpr double kPi = 3.14159265358979323846;

// A 1920 x 1080 view at (2, 1.5, 8) turned a little, centred, square pixels.
SQVModelPoseParameter3D ViewPose() {
  SQVRenderViewParam view;
  view.EyePoint = {2, 1.5, 8, 1};
  view.Rotate = {-0.1f, 0.25f, 0.02f};
  view.fovX = 1.0f;
  view.ratio = 1920.0f / 1080.0f;
  view.Center = {0.5f, 0.5f};
  SQVModelPoseParameter3D pose;
  EXPECT_EQ(QVMakePoseFromRotation(&pose, &view, 1920, 1080), 1);
  return pose;
}

// One camera element with the given parts.
std::string Camera(const std::string& type, const std::string& name, int w, int h, const std::string& extra = {},
                   bool withOffset = true) {
  std::string s = "  <camera type=\"" + type + "\" name=\"" + name + "\">\n";
  s += "    <from>0 0 10</from>\n    <at>0   0 0</at>\n    <up>0 1 0</up>\n";
  s += "    <fov>60.000000</fov>\n";
  s += "    <sensorWidth>" + std::to_string(w) + ".000000</sensorWidth>\n";
  s += "    <sensorHeight>" + std::to_string(h) + ".000000</sensorHeight>\n";
  if (withOffset) s += "    <principalPointOffset>16 -9</principalPointOffset>\n";
  s += extra.empty() ? "    <fovMode>0</fovMode>\n" : extra;
  s += "  </camera>\n";
  return s;
}

std::string File(const std::string& cameras, const std::string& head = "<!DOCTYPE VRED>\n") {
  return head + "<cameras>\n" + cameras + "</cameras>\n";
}

class QVVREDFileTest : public platform::testsupport::TempFolderTest {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    const auto path = (Root() / name).string();
    WriteBytes(path, bytes);
    return path;
  }

  // The names of the type-62 record, checking its layout on the way.
  std::vector<std::string> Names(const SQVUMA_GUICtrlData& r) {
    EXPECT_EQ(r.type, static_cast<uint32_t>(kQVGUICtrlNameList));
    EXPECT_EQ(r.initSize, 1028u);
    int32_t count = -1;
    std::memcpy(&count, r.initBuffer + kQVNameListCountOffset, sizeof count);
    for (uint32_t i = 0; i < kQVNameListCountOffset; ++i) EXPECT_EQ(r.initBuffer[i], 0) << i;
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
      const char* slot = reinterpret_cast<const char*>(r.workBuffer) + static_cast<size_t>(i) * kQVNameListSlot;
      names.emplace_back(slot, strnlen(slot, kQVNameListSlot));
    }
    return names;
  }
};

TEST_F(QVVREDFileTest, WrittenViewPointReadsBackWithItsOwnSensorSize) {
  const SQVModelPoseParameter3D pose = ViewPose();
  const auto path = (Root() / "view.xml").string();
  int32_t error = -1;
  ASSERT_EQ(QVWriteVREDViewPose(pose, path.c_str(), "Main", &error), 1);
  EXPECT_EQ(error, kQVErrNone);

  SQVModelPoseParameter3D lookAt = pose;
  ASSERT_EQ(lookAt.MakeLookAt(1), 1);
  SQVModelPoseParameter3D back;
  ASSERT_EQ(QVReadVREDViewPose(back, path.c_str(), "Main", 1920, 1080, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(back.bFilled, 1);
  EXPECT_EQ(back.bFixLookAt, 1);
  EXPECT_EQ(back.typ, 0);
  EXPECT_EQ(back.width, 1920.0);
  EXPECT_EQ(back.height, 1080.0);
  const double tol = 1e-6;
  EXPECT_NEAR(back.EyePoint.X, 2.0, tol);
  EXPECT_NEAR(back.EyePoint.Y, 1.5, tol);
  EXPECT_NEAR(back.EyePoint.Z, 8.0, tol);
  EXPECT_NEAR(back.ViewDir.X, lookAt.ViewDir.X, tol);
  EXPECT_NEAR(back.ViewDir.Y, lookAt.ViewDir.Y, tol);
  EXPECT_NEAR(back.ViewDir.Z, lookAt.ViewDir.Z, tol);
  EXPECT_NEAR(back.DevY.X, pose.DevY.X, tol);
  EXPECT_NEAR(back.DevY.Y, pose.DevY.Y, tol);
  EXPECT_NEAR(back.DevY.Z, pose.DevY.Z, tol);
  // The right axis is rebuilt from the view axis and up.
  EXPECT_NEAR(back.DevX.X, pose.DevX.X, 1e-5);
  EXPECT_NEAR(back.DevX.Y, pose.DevX.Y, 1e-5);
  EXPECT_NEAR(back.DevX.Z, pose.DevX.Z, 1e-5);
  EXPECT_NEAR(back.ViewSize.X, pose.ViewSize.X, 1e-6);
  EXPECT_NEAR(back.ViewSize.Y, pose.ViewSize.Y, 1e-6);
  EXPECT_NEAR(back.Center.X, 0.5, 1e-9);
  EXPECT_NEAR(back.Center.Y, 0.5, 1e-9);
  for (const double w : {back.EyePoint.W, back.ViewDir.W, back.DevX.W, back.DevY.W}) EXPECT_EQ(w, 1.0);
}

TEST_F(QVVREDFileTest, WriterMatchesGoldenFileWhateverTheLocale) {
  SQVModelPoseParameter3D pose = ViewPose();
  pose.Center = {0.55, 0.45};
  const auto path = (Root() / "golden.xml").string();
  ASSERT_EQ(QVWriteVREDViewPose(pose, path.c_str(), nullptr, nullptr), 1);
  const auto golden = SourcePath("core/records/optics/tests/data/ViewPoint.vred.xml");
  EXPECT_TRUE(MatchesGolden(ReadBytes(path), golden));

  platform::text::tests::ScopedCommaProcessLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale installed";
  ASSERT_EQ(QVWriteVREDViewPose(pose, path.c_str(), "", nullptr), 1);
  EXPECT_TRUE(MatchesGolden(ReadBytes(path), golden));
  SQVModelPoseParameter3D back;
  ASSERT_EQ(QVReadVREDViewPose(back, path.c_str(), "Viewpoint", 0, 0, nullptr), 1);
  EXPECT_NEAR(back.Center.X, 0.55, 1e-6);
  EXPECT_NEAR(back.Center.Y, 0.45, 1e-6);
}

TEST_F(QVVREDFileTest, NameWithReservedCharactersSurvivesWriteAndRead) {
  const auto path = (Root() / "amp.xml").string();
  const char* name = "Front & \"Back\" <1>";
  ASSERT_EQ(QVWriteVREDViewPose(ViewPose(), path.c_str(), name, nullptr), 1);
  EXPECT_NE(ReadBytes(path).find("name=\"Front &amp; &quot;Back&quot; &lt;1&gt;\""), std::string::npos);

  SQVUMA_GUICtrlData list{};
  int32_t error = -1;
  ASSERT_EQ(QVReadVREDViewPointNames(list, path.c_str(), 0, 0, &error), 1);
  EXPECT_EQ(Names(list), std::vector<std::string>{name});
  SQVModelPoseParameter3D back;
  EXPECT_EQ(QVReadVREDViewPose(back, path.c_str(), name, 0, 0, &error), 1);
  QVDestroy(&list);
}

TEST_F(QVVREDFileTest, WriterRefusals) {
  SQVModelPoseParameter3D fisheye = ViewPose();
  fisheye.typ = kQVPoseFisheye;
  SQVModelPoseParameter3D flat = ViewPose();
  flat.ViewSize.Y = 1e-8;
  SQVModelPoseParameter3D unfilled = ViewPose();
  unfilled.bFilled = 0;
  const auto good = (Root() / "ok.xml").string();
  const auto noFolder = (Root() / "missing" / "x.xml").string();
  struct Case {
    const char* what;
    SQVModelPoseParameter3D pose;
    const char* path;
    int32_t error;
  } cases[] = {
      {"no path", ViewPose(), "", kQVErrParamMismatch},
      {"not valid", unfilled, good.c_str(), kQVErrSetData},
      {"view size", flat, good.c_str(), kQVErrSetData},
      {"fisheye", fisheye, good.c_str(), kQVErrSaveToFile},
      {"folder missing", ViewPose(), noFolder.c_str(), kQVErrSaveToFile},
  };
  for (const Case& c : cases) {
    int32_t error = -1;
    EXPECT_EQ(QVWriteVREDViewPose(c.pose, c.path, "v", &error), 0) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  EXPECT_EQ(ReadBytes(good), "");
  EXPECT_EQ(QVWriteVREDViewPose(ViewPose(), nullptr, "v", nullptr), 0);
}

TEST_F(QVVREDFileTest, ViewPointTypeIgnoresCaseAndOtherCamerasAreSkipped) {
  const auto path = Put("types.xml", File(Camera("camera", "A", 1920, 1080) + Camera("Viewpoint", "B", 1920, 1080) +
                                          Camera("VIEWPOINT", "C", 1920, 1080) + Camera("viewPoint", "A", 800, 600)));
  SQVUMA_GUICtrlData list{};
  int32_t error = -1;
  ASSERT_EQ(QVReadVREDViewPointNames(list, path.c_str(), 0, 0, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "C", "A"}));
  // The first camera named A is of type camera: the view point behind it is read.
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(QVReadVREDViewPose(pose, path.c_str(), "A", 0, 0, &error), 1);
  EXPECT_EQ(pose.width, 800.0);
  EXPECT_EQ(QVReadVREDViewPose(pose, path.c_str(), "a", 0, 0, &error), 0) << "names are case-sensitive";
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(pose.bFilled, 0);
  QVDestroy(&list);
}

TEST_F(QVVREDFileTest, SizeFilterPicksTheMatchingSensor) {
  const auto path = Put("sizes.xml", File(Camera("viewpoint", "V", 1280, 720) + Camera("viewpoint", "V", 1920, 1080) +
                                          Camera("viewpoint", "W", 1920, 1080)));
  SQVModelPoseParameter3D pose;
  int32_t error = -1;
  ASSERT_EQ(QVReadVREDViewPose(pose, path.c_str(), "V", 0, 0, &error), 1);
  EXPECT_EQ(pose.width, 1280.0);
  ASSERT_EQ(QVReadVREDViewPose(pose, path.c_str(), "V", 1920, 1080, &error), 1);
  EXPECT_EQ(pose.width, 1920.0);
  EXPECT_EQ(QVReadVREDViewPose(pose, path.c_str(), "V", 800, 600, &error), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);

  SQVUMA_GUICtrlData list{};
  ASSERT_EQ(QVReadVREDViewPointNames(list, path.c_str(), 1920, 1080, &error), 1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"V", "W"}));
  ASSERT_EQ(QVReadVREDViewPointNames(list, path.c_str(), 1280, 720, &error), 1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"V"}));
  ASSERT_EQ(QVReadVREDViewPointNames(list, path.c_str(), 1280, 0, &error), 1) << "one size below 1: no filter";
  EXPECT_EQ(Names(list).size(), 3u);
  QVDestroy(&list);
}

TEST_F(QVVREDFileTest, FieldOfViewModesAndPrincipalPoint) {
  const std::string vertical = "    <fovMode>1</fovMode>\n";
  const auto path = Put("fov.xml", File(Camera("viewpoint", "H", 1600, 900) +
                                        Camera("viewpoint", "V", 1600, 900, vertical) +
                                        Camera("viewpoint", "E", 1600, 900, "    <fovMode><x/></fovMode>\n")));
  const double t = 2.0 * std::tan(30.0 * kPi / 180.0);
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(QVReadVREDViewPose(pose, path.c_str(), "V", 0, 0, nullptr), 1);
  EXPECT_NEAR(pose.ViewSize.Y, t, 1e-12);
  EXPECT_NEAR(pose.ViewSize.X, t * 16.0 / 9.0, 1e-12);
  ASSERT_EQ(QVReadVREDViewPose(pose, path.c_str(), "H", 0, 0, nullptr), 1);
  EXPECT_NEAR(pose.ViewSize.X, t, 1e-12);
  EXPECT_NEAR(pose.ViewSize.Y, t * 9.0 / 16.0, 1e-12);
  EXPECT_NEAR(pose.Center.X, 16.0 / 1600 + 0.5, 1e-12);
  EXPECT_NEAR(pose.Center.Y, -9.0 / 900 + 0.5, 1e-12);
  // Looking down -z with up +y gives +x as the right axis.
  EXPECT_NEAR(pose.DevX.X, 1.0, 1e-12);
  EXPECT_NEAR(pose.DevX.Y, 0.0, 1e-12);
  EXPECT_NEAR(pose.DevX.Z, 0.0, 1e-12);
  EXPECT_EQ(pose.ViewDir.Z, 0.0) << "the look-at point";
  ASSERT_EQ(QVReadVREDViewPose(pose, path.c_str(), "E", 0, 0, nullptr), 1) << "non-text fovMode counts as 0";
  EXPECT_NEAR(pose.ViewSize.X, t, 1e-12);
}

TEST_F(QVVREDFileTest, DocumentTypeAndMissingValues) {
  const std::string good = Camera("viewpoint", "V", 1920, 1080);
  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
    int32_t error;
  } cases[] = {
      {"no DOCTYPE", File(good, ""), 1, kQVErrNone},
      {"declaration before DOCTYPE", File(good, "<?xml version=\"1.0\"?>\n<!DOCTYPE   vRed-file>\n"), 1, kQVErrNone},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF" + File(good), 1, kQVErrNone},
      {"other DOCTYPE", File(good, "<!DOCTYPE html>\n"), 0, kQVErrLoadFromFile},
      {"DOCTYPE at the end", "<cameras/>       <!DOCTYPE", 0, kQVErrLoadFromFile},
      {"too short", "<a/>", 0, kQVErrLoadFromFile},
      {"not XML", File(good) + "<cameras>", 0, kQVErrLoadFromFile},
      {"no principalPointOffset", File(Camera("viewpoint", "V", 1920, 1080, {}, false)), 0, kQVErrGetData},
      {"two numbers in from",
       File("<camera type=\"viewpoint\" name=\"V\"><from>1 2</from><at>0 0 0</at><up>0 1 0</up><fov>60</fov>"
            "<sensorWidth>19</sensorWidth><sensorHeight>10</sensorHeight><fovMode>0</fovMode>"
            "<principalPointOffset>0 0</principalPointOffset></camera>"),
       0, kQVErrGetData},
      {"zero fov",
       File("<camera type=\"viewpoint\" name=\"V\"><from>1 2 3</from><at>0 0 0</at><up>0 1 0</up><fov>0</fov>"
            "<sensorWidth>19</sensorWidth><sensorHeight>10</sensorHeight><fovMode>0</fovMode>"
            "<principalPointOffset>0 0</principalPointOffset></camera>"),
       0, kQVErrGetData},
      {"no fovMode",
       File("<camera type=\"viewpoint\" name=\"V\"><from>1 2 3</from><at>0 0 0</at><up>0 1 0</up><fov>9</fov>"
            "<sensorWidth>19</sensorWidth><sensorHeight>10</sensorHeight>"
            "<principalPointOffset>0 0</principalPointOffset></camera>"),
       0, kQVErrGetData},
      {"sensor not positive", File(Camera("viewpoint", "V", 0, 1080)), 0, kQVErrObjectNotFound},
  };
  for (const Case& c : cases) {
    const auto path = Put("case.xml", c.bytes);
    SQVModelPoseParameter3D pose;
    pose.bFilled = 1;
    int32_t error = -1;
    EXPECT_EQ(QVReadVREDViewPose(pose, path.c_str(), "V", 0, 0, &error), c.result) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(pose.bFilled, c.result) << c.what;
  }
  int32_t error = -1;
  SQVModelPoseParameter3D pose;
  EXPECT_EQ(QVReadVREDViewPose(pose, (Root() / "none.xml").c_str(), "V", 0, 0, &error), 0);
  EXPECT_EQ(error, kQVErrLoadFromFile);
  EXPECT_EQ(QVReadVREDViewPose(pose, "", "V", 0, 0, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(QVReadVREDViewPose(pose, "x", "", 0, 0, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
}

TEST_F(QVVREDFileTest, Utf16FileWithByteOrderMarkIsRead) {
  const std::string text = File(Camera("viewpoint", "Vue \xC3\xA9t\xC3\xA9", 1920, 1080));
  const std::u16string wide = platform::text::Utf8ToUtf16(text);
  std::string bytes = "\xFF\xFE";
  for (const char16_t c : wide) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  const auto path = Put("wide.xml", bytes);
  SQVUMA_GUICtrlData list{};
  ASSERT_EQ(QVReadVREDViewPointNames(list, path.c_str(), 0, 0, nullptr), 1);
  EXPECT_EQ(Names(list), std::vector<std::string>{"Vue \xC3\xA9t\xC3\xA9"});
  QVDestroy(&list);
}

TEST_F(QVVREDFileTest, NameListRecord) {
  const std::string longName(72, 'n');
  const auto path = Put("names.xml", File(Camera("viewpoint", "One", 1920, 1080) +
                                          Camera("viewpoint", longName, 1920, 1080) +
                                          Camera("viewpoint", std::string(71, 'm'), 1920, 1080) +
                                          Camera("viewpoint", "", 1920, 1080)));
  SQVUMA_GUICtrlData list{};
  // An init buffer of another type's size is replaced.
  ASSERT_EQ(list.CreateInitBuffer(kQVGUICtrlCalibInfo, "abcdefgh", 8), 1);
  int32_t error = -1;
  ASSERT_EQ(QVReadVREDViewPointNames(list, path.c_str(), 0, 0, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"One", std::string(71, 'm')}));
  EXPECT_GE(list.workSize, 4u * kQVNameListSlot);
  EXPECT_EQ(list.workBuffer[kQVNameListSlot + 71], 0);

  const auto empty = Put("empty.xml", File(""));
  EXPECT_EQ(QVReadVREDViewPointNames(list, empty.c_str(), 0, 0, &error), 0);
  EXPECT_EQ(error, kQVErrNothingToDo);
  EXPECT_TRUE(Names(list).empty());
  EXPECT_EQ(QVReadVREDViewPointNames(list, (Root() / "none").c_str(), 0, 0, &error), 0);
  EXPECT_EQ(error, kQVErrLoadFromFile);
  EXPECT_EQ(QVReadVREDViewPointNames(list, nullptr, 0, 0, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  QVDestroy(&list);
}

}  // namespace
