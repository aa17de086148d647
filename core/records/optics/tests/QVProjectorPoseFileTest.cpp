#include "core/records/optics/QVProjectorPoseFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/records/optics/QVPoseFrustum.h"
#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

using platform::testsupport::MatchesGolden;
using platform::testsupport::ReadBytes;
using platform::testsupport::SourcePath;
using platform::testsupport::WriteBytes;

// A 1920 x 1080 projector at (1, 2, 10), turned a little, with an axis off
// the centre.
SQVModelPoseParameter3D ProjectorPose() {
  SQVRenderViewParam view;
  view.EyePoint = {1, 2, 10, 1};
  view.Rotate = {-0.2f, 0.3f, 0.05f};
  view.fovX = 0.9f;
  view.ratio = 1920.0f / 1080.0f;
  view.Center = {0.5f, 0.8f};
  SQVModelPoseParameter3D pose;
  EXPECT_EQ(QVMakePoseFromRotation(&pose, &view, 1920, 1080), 1);
  return pose;
}

SQVIntrinsicParameter Lens(int32_t width, int32_t height) {
  SQVIntrinsicParameter k;
  k.width = width;
  k.height = height;
  k.FocalLengthX = 2000;
  k.FocalLengthY = 2100;
  k.PrincipalPointX = 1000;
  k.PrincipalPointY = 500;
  k.K1 = -0.125f;
  k.K2 = 0.0625f;
  k.K3 = 0.5f;
  k.P1 = 0.001f;
  k.P2 = -0.002f;
  return k;
}

class QVProjectorPoseFileTest : public platform::testsupport::TempFolderTest {
 protected:
  SQVProjectorPoseFileOptions Options(const char* name) {
    SQVPoseFileOptions settings;
    QVSetPoseFileOptionDefaults(&settings);
    SQVProjectorPoseFileOptions options;
    path_ = (Root() / name).string();
    EXPECT_EQ(QVFillProjectorPoseFileOptions(&options, settings, path_.c_str()), 1);
    return options;
  }
  std::string Path() const { return path_; }

  // The attribute of the element at path in the written file.
  std::string Attribute(const char* path, const char* name) {
    platform::xml::Document doc;
    EXPECT_TRUE(doc.Load(path_).Ok());
    const auto v = doc.Root().SelectSingleNode(path).Attribute(name);
    return v.value_or("<none>");
  }

 private:
  std::string path_;
};

TEST_F(QVProjectorPoseFileTest, SettingsFillTheOptions) {
  const SQVProjectorPoseFileOptions o = Options("a.cal");
  EXPECT_STREQ(o.fileName, Path().c_str());
  EXPECT_STREQ(o.rootName, "Qelvar");
  EXPECT_EQ(o.bWithIntrinsic, 1);
  EXPECT_EQ(o.bSymmetricFrustrum, 0);
  EXPECT_EQ(o.bClearedDistorsion, 0);
  EXPECT_EQ(o.bTransposed, 1);

  SQVPoseFileOptions settings;
  QVSetPoseFileOptionDefaults(&settings);
  SQVProjectorPoseFileOptions out;
  EXPECT_EQ(QVFillProjectorPoseFileOptions(&out, settings, ""), 0);
  const std::string tooLong(300, 'x');
  EXPECT_EQ(QVFillProjectorPoseFileOptions(&out, settings, tooLong.c_str()), 0);
  EXPECT_EQ(out.fileName[0], '\0');
}

TEST_F(QVProjectorPoseFileTest, GoldenFileOfOnePose) {
  SQVProjectorPoseFileOptions options = Options("View_[P1].cal");
  const SQVIntrinsicParameter lens = Lens(1920, 1080);
  ASSERT_EQ(QVWriteProjectorPoseXml(ProjectorPose(), options, &lens), 1);
  EXPECT_TRUE(MatchesGolden(ReadBytes(Path()), SourcePath("core/records/optics/tests/data/ProjectorPose.cal")));
}

TEST_F(QVProjectorPoseFileTest, RootNameFallsBackToQelvar) {
  struct Case {
    const char* root;
    const char* written;
  };
  const Case cases[] = {{"", "Qelvar"}, {"1st", "Qelvar"}, {"a b", "Qelvar"}, {"a<b", "Qelvar"},
                        {"ProjectorSet_2", "ProjectorSet_2"}};
  for (const Case& c : cases) {
    SQVProjectorPoseFileOptions options = Options("root.cal");
    platform::text::CopyText(options.rootName, c.root);
    ASSERT_EQ(QVWriteProjectorPoseXml(ProjectorPose(), options, nullptr), 1) << c.root;
    EXPECT_STREQ(options.rootName, c.written);
    platform::xml::Document doc;
    ASSERT_TRUE(doc.Load(Path()).Ok());
    EXPECT_EQ(doc.Root().Name(), c.written);
  }
}

// Written transposed with intrinsics and read at the same size: the pose
// comes back up to float accuracy, in the direction form.
TEST_F(QVProjectorPoseFileTest, WriteThenReadGivesThePoseBack) {
  const SQVModelPoseParameter3D pose = ProjectorPose();
  SQVProjectorPoseFileOptions options = Options("pose.cal");
  ASSERT_EQ(QVWriteProjectorPoseXml(pose, options, nullptr), 1);
  SQVModelPoseParameter3D back;
  back.bFixLookAt = 1;
  ASSERT_EQ(QVReadProjectorPoseXml(back, Path().c_str(), 1920, 1080, nullptr), 1);
  EXPECT_EQ(back.bFilled, 1);
  EXPECT_EQ(back.bFixLookAt, 0);
  EXPECT_EQ(back.typ, 0);
  EXPECT_EQ(back.width, 1920.0);
  EXPECT_EQ(back.height, 1080.0);
  auto expectVec = [](const SQVPoseVec4& a, const SQVPoseVec4& b, double tol) {
    EXPECT_NEAR(a.X, b.X, tol);
    EXPECT_NEAR(a.Y, b.Y, tol);
    EXPECT_NEAR(a.Z, b.Z, tol);
    EXPECT_EQ(a.W, 1.0);
  };
  expectVec(back.EyePoint, pose.EyePoint, 1e-5);
  expectVec(back.ViewDir, pose.ViewDir, 1e-6);
  expectVec(back.DevX, pose.DevX, 1e-6);
  expectVec(back.DevY, pose.DevY, 1e-6);
  EXPECT_NEAR(back.ViewSize.X, pose.ViewSize.X, 1e-9);
  EXPECT_NEAR(back.ViewSize.Y, pose.ViewSize.Y, 1e-9);
  EXPECT_NEAR(back.Center.X, 0.5, 1e-9);
  EXPECT_NEAR(back.Center.Y, 0.8, 1e-7);
  // The rotation block and its inverse are kept with the translation.
  EXPECT_EQ(back.bRotationMatrix, 1);
  EXPECT_NEAR(back.RotationMatrix[0], pose.DevX.X, 1e-6);
  EXPECT_NEAR(back.RotationMatrix[4], pose.DevY.Y, 1e-6);
  EXPECT_NEAR(back.RotationMatrixInv[1], pose.DevY.X, 1e-6);
  EXPECT_EQ(back.bAvailable, 0);
}

TEST_F(QVProjectorPoseFileTest, SymmetricFrustumWidensTheImage) {
  SQVModelPoseParameter3D pose = ProjectorPose();
  pose.Center = {0.3, 0.5};
  SQVProjectorPoseFileOptions options = Options("sym.cal");
  options.bSymmetricFrustrum = 1;
  ASSERT_EQ(QVWriteProjectorPoseXml(pose, options, nullptr), 1);
  const int w = std::stoi(Attribute("Projector/Image", "Width"));
  const int h = std::stoi(Attribute("Projector/Image", "Height"));
  EXPECT_GT(w, 1920);
  EXPECT_EQ(h, 1080);
  EXPECT_EQ(w, static_cast<int>(1.4 * pose.ViewSize.X * (1080 / pose.ViewSize.Y)));
  EXPECT_DOUBLE_EQ(std::stod(Attribute("Projector/Intrinsics", "m13")), w * 0.5);
  EXPECT_DOUBLE_EQ(std::stod(Attribute("Projector/Intrinsics", "m23")), 540.0);
  EXPECT_EQ(Attribute("Projector/Intrinsics", "m11"), Attribute("Projector/Intrinsics", "m22"));
}

TEST_F(QVProjectorPoseFileTest, DistortionOnlyFromIntrinsicsOfTheSameSize) {
  struct Case {
    const char* what;
    bool lens;
    int32_t lensWidth;
    int32_t cleared;
    const char* a;
  };
  const Case cases[] = {
      {"same size", true, 1920, 0, "-0.125000000"},
      {"other size", true, 1280, 0, "0.0"},
      {"cleared", true, 1920, 1, "0.0"},
      {"none", false, 0, 0, "0.0"},
  };
  for (const Case& c : cases) {
    SQVProjectorPoseFileOptions options = Options("dist.cal");
    options.bClearedDistorsion = c.cleared;
    const SQVIntrinsicParameter lens = Lens(c.lensWidth, 1080);
    ASSERT_EQ(QVWriteProjectorPoseXml(ProjectorPose(), options, c.lens ? &lens : nullptr), 1) << c.what;
    EXPECT_EQ(Attribute("Projector/Distortion", "a"), c.a) << c.what;
  }
}

TEST_F(QVProjectorPoseFileTest, WithoutIntrinsicsOrTransposition) {
  SQVProjectorPoseFileOptions options = Options("bare.cal");
  options.bWithIntrinsic = 0;
  options.bTransposed = 0;
  ASSERT_EQ(QVWriteProjectorPoseXml(ProjectorPose(), options, nullptr), 1);
  const std::string text = ReadBytes(Path());
  EXPECT_EQ(text.find("Projector"), std::string::npos);
  // Row form: the translation sits in the fourth row, the fourth column is
  // (0, 0, 0, 1).
  EXPECT_EQ(Attribute("Pose/Matrix4x4", "m14"), "0.000000000");
  EXPECT_EQ(Attribute("Pose/Matrix4x4", "m44"), "1.000000000");
  EXPECT_NE(Attribute("Pose/Matrix4x4", "m41"), "0.000000000");
}

TEST_F(QVProjectorPoseFileTest, WriterRefusals) {
  SQVModelPoseParameter3D invalid = ProjectorPose();
  invalid.ViewSize.Y = 0;
  SQVProjectorPoseFileOptions options = Options("x.cal");
  EXPECT_EQ(QVWriteProjectorPoseXml(invalid, options, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(Path()));
  options.fileName[0] = '\0';
  EXPECT_EQ(QVWriteProjectorPoseXml(ProjectorPose(), options, nullptr), 0);
  SQVProjectorPoseFileOptions missingFolder = Options("no/such/folder/x.cal");
  EXPECT_EQ(QVWriteProjectorPoseXml(ProjectorPose(), missingFolder, nullptr), 0);
  // A symmetric image too large for the file's integers.
  SQVModelPoseParameter3D skewed = ProjectorPose();
  skewed.Center.X = 1e12;
  SQVProjectorPoseFileOptions sym = Options("sym.cal");
  sym.bSymmetricFrustrum = 1;
  EXPECT_EQ(QVWriteProjectorPoseXml(skewed, sym, nullptr), 0);
}

// The frustum of a read pose: given intrinsics of the size first, then the
// file's own when its image has the size, else a focal length of the longer
// side with the axis centred.
TEST_F(QVProjectorPoseFileTest, ReadFrustumSources) {
  SQVProjectorPoseFileOptions options = Options("f.cal");
  ASSERT_EQ(QVWriteProjectorPoseXml(ProjectorPose(), options, nullptr), 1);
  const SQVModelPoseParameter3D pose = ProjectorPose();
  const SQVIntrinsicParameter lens = Lens(1920, 1080);
  struct Case {
    const char* what;
    int32_t width, height;
    const SQVIntrinsicParameter* lens;
    double vx, vy, cx, cy;
  };
  const Case cases[] = {
      {"file intrinsics", 1920, 1080, nullptr, pose.ViewSize.X, pose.ViewSize.Y, 0.5, 0.8},
      {"file's own size", 0, 0, nullptr, pose.ViewSize.X, pose.ViewSize.Y, 0.5, 0.8},
      {"given intrinsics", 1920, 1080, &lens, 1920.0 / 2000, 1080.0 / 2100, 1000.0 / 1920, 500.0 / 1080},
      {"other size", 1280, 800, nullptr, 1, 0.625, 0.5, 0.5},
      {"other size, other lens", 1280, 800, &lens, 1, 0.625, 0.5, 0.5},
      {"portrait", 600, 800, nullptr, 0.75, 1, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    SQVModelPoseParameter3D back;
    ASSERT_EQ(QVReadProjectorPoseXml(back, Path().c_str(), c.width, c.height, c.lens), 1) << c.what;
    EXPECT_NEAR(back.ViewSize.X, c.vx, 1e-7) << c.what;
    EXPECT_NEAR(back.ViewSize.Y, c.vy, 1e-7) << c.what;
    EXPECT_NEAR(back.Center.X, c.cx, 1e-7) << c.what;
    EXPECT_NEAR(back.Center.Y, c.cy, 1e-7) << c.what;
  }
}

TEST_F(QVProjectorPoseFileTest, ReadsHandWrittenFiles) {
  const std::string file = (Root() / "hand.cal").string();
  // No Projector element, the matrix directly under the root, no typ.
  WriteBytes(file,
             "<?xml version=\"1.0\" ?>\n<Other>\n"
             "  <Matrix4x4 m11=\"1\" m12=\"0\" m13=\"0\" m14=\"-1\" m21=\"0\" m22=\"1\" m23=\"0\" m24=\"-2\"\n"
             "             m31=\"0\" m32=\"0\" m33=\"1\" m34=\"-3\" />\n</Other>\n");
  SQVModelPoseParameter3D p;
  ASSERT_EQ(QVReadProjectorPoseXml(p, file.c_str(), 0, 0, nullptr), 1);
  EXPECT_EQ(p.width, 1920.0);
  EXPECT_EQ(p.height, 1200.0);
  EXPECT_EQ(p.ViewSize.X, 1.0);
  EXPECT_EQ(p.ViewSize.Y, 0.625);
  EXPECT_EQ(p.Center.X, 0.5);
  EXPECT_EQ(p.EyePoint.X, 1.0);
  EXPECT_EQ(p.EyePoint.Y, 2.0);
  EXPECT_EQ(p.EyePoint.Z, 3.0);
  EXPECT_EQ(p.ViewDir.Z, -1.0);
  EXPECT_EQ(p.DevY.Y, 1.0);
  EXPECT_EQ(p.Translation.Z, -3.0);

  // typ 1: the camera convention, y down and the view along +z.
  WriteBytes(file,
             "<R><Pose><Matrix4x4 m11=\"1\" m12=\"0\" m13=\"0\" m14=\"0\" m21=\"0\" m22=\"1\" m23=\"0\" m24=\"0\" "
             "m31=\"0\" m32=\"0\" m33=\"1\" m34=\"0\" typ=\"1\"/></Pose></R>");
  ASSERT_EQ(QVReadProjectorPoseXml(p, file.c_str(), 640, 480, nullptr), 1);
  EXPECT_EQ(p.ViewDir.Z, 1.0);
  EXPECT_EQ(p.DevY.Y, -1.0);
  EXPECT_EQ(p.typ, 0);
}

TEST_F(QVProjectorPoseFileTest, ReaderRefusalsLeaveAClearedPose) {
  const std::string matrix =
      "m11=\"1\" m12=\"0\" m13=\"0\" m14=\"0\" m21=\"0\" m22=\"1\" m23=\"0\" m24=\"0\" "
      "m31=\"0\" m32=\"0\" m33=\"1\" m34=\"0\"";
  struct Case {
    const char* what;
    std::string text;
    int32_t size;
  };
  const Case cases[] = {
      {"all-zero rotation",
       "<R><Pose><Matrix4x4 m11=\"0\" m12=\"0\" m13=\"0\" m14=\"1\" m21=\"0\" m22=\"0\" m23=\"0\" m24=\"1\" "
       "m31=\"0\" m32=\"0\" m33=\"0\" m34=\"1\"/></Pose></R>",
       100},
      {"missing value", "<R><Pose><Matrix4x4 m11=\"1\"/></Pose></R>", 100},
      {"value not a number",
       "<R><Matrix4x4 " + matrix.substr(0, matrix.size() - 3) + "\"x\"/></R>", 100},
      {"no matrix", "<R><Pose/></R>", 100},
      {"not XML", "<R><Pose>", 100},
      {"image size 0 needed", "<R><Matrix4x4 " + matrix + "/><Projector><Image Width=\"0\" Height=\"5\"/></Projector></R>", 0},
      {"image size in a comma form", "<R><Matrix4x4 " + matrix + "/><Projector><Image Width=\"1,5\" Height=\"5\"/></Projector></R>", 0},
  };
  for (const Case& c : cases) {
    const std::string file = (Root() / "bad.cal").string();
    WriteBytes(file, c.text);
    SQVModelPoseParameter3D p = ProjectorPose();
    EXPECT_EQ(QVReadProjectorPoseXml(p, file.c_str(), c.size, c.size, nullptr), 0) << c.what;
    const SQVModelPoseParameter3D cleared;
    EXPECT_EQ(std::memcmp(&p, &cleared, sizeof p), 0) << c.what;
  }
  SQVModelPoseParameter3D p;
  EXPECT_EQ(QVReadProjectorPoseXml(p, "", 10, 10, nullptr), 0);
  EXPECT_EQ(QVReadProjectorPoseXml(p, nullptr, 10, 10, nullptr), 0);
  EXPECT_EQ(QVReadProjectorPoseXml(p, (Root() / "absent.cal").string().c_str(), 10, 10, nullptr), 0);
}

// Files are written and read with a period whatever the user's locale.
TEST_F(QVProjectorPoseFileTest, CommaLocaleChangesNothing) {
  NV_REQUIRE_COMMA_LOCALE();
  SQVProjectorPoseFileOptions options = Options("locale.cal");
  const SQVIntrinsicParameter lens = Lens(1920, 1080);
  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  ASSERT_EQ(QVWriteProjectorPoseXml(ProjectorPose(), options, &lens), 1);
  EXPECT_TRUE(MatchesGolden(ReadBytes(Path()), SourcePath("core/records/optics/tests/data/ProjectorPose.cal")));
  SQVModelPoseParameter3D back;
  ASSERT_EQ(QVReadProjectorPoseXml(back, Path().c_str(), 0, 0, nullptr), 1);
  EXPECT_NEAR(back.EyePoint.Z, 10.0, 1e-5);
  EXPECT_EQ(back.width, 1920.0);
}

}  // namespace
