#include "core/records/optics/QVAutoDisplayPose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime/base/QVLogFile.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

constexpr double kDeg = 180.0 / 3.14159265358979323846;

// A map of g x h: frame 0 the mask, frame 1 the points, frame 2 an exclusion
// frame of ones.
void MakeMap(SQVImgBuffer& map, int32_t g, int32_t h, const std::function<bool(int32_t, int32_t)>& measured,
             const std::function<void(int32_t, int32_t, float*)>& point) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(g, h, kQVImgFloatBGR, nullptr, 3, 0, 0, 0), 1);
  ASSERT_EQ(map.Create(&f, 1), 1);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < g; ++c) {
      auto at = [&](int frame) {
        return reinterpret_cast<float*>(map.GetFrame(frame)->pData + static_cast<size_t>(r) * map.fmt.BytPerLn) +
               3 * c;
      };
      at(0)[2] = measured(c, r) ? 1.0f : 0.0f;
      point(c, r, at(1));
      at(2)[0] = at(2)[1] = at(2)[2] = 1.0f;
    }
  }
}

// The flat 4 x 2.25 screen centred in z = 0, corners exactly at the edges.
void FlatScreen(SQVImgBuffer& map, int32_t g, int32_t h, const std::function<bool(int32_t, int32_t)>& measured) {
  MakeMap(map, g, h, measured, [g, h](int32_t c, int32_t r, float* p) {
    p[0] = static_cast<float>(-2.0 + 4.0 * c / (g - 1));
    p[1] = static_cast<float>(1.125 - 2.25 * r / (h - 1));
    p[2] = 0.0f;
  });
}

bool All(int32_t, int32_t) { return true; }

void ExpectVec(const SQVPoseVec4& v, double x, double y, double z, double tol, const char* what) {
  EXPECT_NEAR(v.X, x, tol) << what;
  EXPECT_NEAR(v.Y, y, tol) << what;
  EXPECT_NEAR(v.Z, z, tol) << what;
  EXPECT_EQ(v.W, 1.0) << what;
}

// Right-handed and orthonormal.
void ExpectFrame(const SQVModelPoseParameter3D& p) {
  const double x[3] = {p.DevX.X, p.DevX.Y, p.DevX.Z}, y[3] = {p.DevY.X, p.DevY.Y, p.DevY.Z};
  const double z[3] = {p.ViewDir.X, p.ViewDir.Y, p.ViewDir.Z};
  const double zy[3] = {z[1] * y[2] - z[2] * y[1], z[2] * y[0] - z[0] * y[2], z[0] * y[1] - z[1] * y[0]};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(zy[i], x[i], 1e-6) << "DevX = ViewDir x DevY";
  EXPECT_NEAR(x[0] * y[0] + x[1] * y[1] + x[2] * y[2], 0.0, 1e-6);
}

class AutoDisplayPoseTest : public platform::testsupport::TempFolderTest {
 protected:
  static void SetUpTestSuite() {
    flat_ = new SQVImgBuffer;
    FlatScreen(*flat_, 1920, 1080, All);
  }
  static void TearDownTestSuite() {
    delete flat_;
    flat_ = nullptr;
  }
  void SetUp() override {
    TempFolderTest::SetUp();
    log_ = (Root() / "log.txt").string();
    ASSERT_EQ(QVGetLogFile().SetPath(log_.c_str(), 5000), 1);
    QVSetLogLevel(3);
  }
  void TearDown() override {
    QVSetLogLevel(0);
    EXPECT_EQ(QVGetLogFile().SetPath("", 5000), 1);
    TempFolderTest::TearDown();
  }
  // The messages logged so far, one per line.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::istringstream in(platform::testsupport::ReadBytes(log_));
    std::string line;
    const std::regex pattern(R"(^--- \([^)]*\) (INFO|WARNING|ERROR): ([\s\S]*?) ---\r?$)");
    std::string pending;
    while (std::getline(in, line)) {
      pending += line;
      std::smatch m;
      if (std::regex_match(pending, m, pattern)) {
        lines.push_back(m[1].str() + ": " + m[2].str());
        pending.clear();
      } else {
        pending += "\n";
      }
    }
    return lines;
  }

  static SQVImgBuffer* flat_;
  std::string log_;
};
SQVImgBuffer* AutoDisplayPoseTest::flat_ = nullptr;

TEST_F(AutoDisplayPoseTest, CornersExactAsymmetricFlatScreen) {
  const float eye[3] = {0, 0, 5};
  float lo[3], hi[3];
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(AutoDisplayPose2(pose, *flat_, 0, 1, 2, eye, false, false, 0.0f, lo, hi), 1);
  ExpectVec(pose.ViewDir, 0, 0, -1, 1e-12, "view");
  ExpectVec(pose.DevX, 1, 0, 0, 1e-12, "right");
  ExpectVec(pose.DevY, 0, 1, 0, 1e-12, "up");
  ExpectVec(pose.EyePoint, 0, 0, 5, 0, "eye");
  EXPECT_NEAR(pose.Center.X, 0.5, 1e-7);
  EXPECT_NEAR(pose.Center.Y, 0.5, 1e-7);
  EXPECT_NEAR(pose.ViewSize.X, 0.8, 1e-6);
  EXPECT_NEAR(pose.ViewSize.Y, 0.45, 1e-6);
  EXPECT_NEAR(pose.width, 1920, 0.01);
  EXPECT_NEAR(pose.height, 1080, 0.01);
  EXPECT_EQ(pose.openAngle, 5.0);
  EXPECT_EQ(pose.bFilled, 1);
  EXPECT_EQ(pose.bReadable, 1);
  EXPECT_EQ(pose.typ, 0);
  EXPECT_EQ(pose.bFixLookAt, 0);
  EXPECT_EQ(lo[0], -2.0f);
  EXPECT_EQ(hi[1], 1.125f);
  EXPECT_EQ(hi[2], 0.0f);
  const std::vector<std::string> expected = {
      "INFO: Calculating frustum for exact and asymmetric.",
      "INFO: AutoView mapping display corners (-2.0000,1.1250,0.0000)-(2.0000,-1.1250,0.0000).",
      "INFO: Direction vectors are X=[1.0000,0.0000,0.0000] and Y=[0.0000,1.0000,0.0000].",
      "INFO: Calculated direction angles x,y,z -0.000000 -0.000000 0.000000.",
  };
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 5u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log[i], expected[i]);
  EXPECT_EQ(log[4].rfind("INFO: Calculated fov angles -LR-BT -21.801409 21.801409 -12.680383 12.680383.", 0), 0u)
      << log[4];
}

TEST_F(AutoDisplayPoseTest, OffCentreEyeAndSymmetricWindow) {
  const float eye[3] = {1, 0, 5};
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(AutoDisplayPose2(pose, *flat_, 0, 1, -1, eye, false, false, 0.0f, nullptr, nullptr), 1);
  ExpectVec(pose.ViewDir, 0, 0, -1, 1e-12, "view");
  EXPECT_NEAR(pose.Center.X, 0.75, 1e-6);
  EXPECT_NEAR(pose.Center.Y, 0.5, 1e-6);
  EXPECT_NEAR(pose.ViewSize.X, 0.8, 1e-6);

  ASSERT_EQ(AutoDisplayPose2(pose, *flat_, 0, 1, -1, eye, true, false, 0.0f, nullptr, nullptr), 1);
  EXPECT_EQ(pose.Center.X, 0.5);
  EXPECT_EQ(pose.Center.Y, 0.5);
  // The axis turns towards the middle of the window: the screen's outer
  // columns now lie at equal angles on both sides.
  EXPECT_LT(pose.ViewDir.X, -0.05);
  ExpectFrame(pose);
  for (const double x : {-2.0, 2.0}) {
    double pt[2];
    ASSERT_EQ(SQVModelPoseParameter3D::PointToViewPlane(pose, pt, x, 0, 0), 1);
    EXPECT_NEAR(std::fabs(pt[0]), pose.ViewSize.X / 2, 1e-6);
  }
  const auto log = Log();
  bool symmetricLine = false;
  for (const auto& l : log) symmetricLine |= l.rfind("INFO: fov angles made symmetric -LR-BT ", 0) == 0;
  EXPECT_TRUE(symmetricLine);
}

TEST_F(AutoDisplayPoseTest, NiceAnglesAreHalfDegreesAtLeastThreeQuartersOut) {
  const float eye[3] = {0.7f, -0.4f, 4.0f};
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(AutoDisplayPose2(pose, *flat_, 0, 1, -1, eye, false, true, 0.0f, nullptr, nullptr), 1);
  ExpectFrame(pose);
  std::vector<double> exact(4), nice(4);
  for (const auto& l : Log()) {
    std::sscanf(l.c_str(), "INFO: Calculated fov angles -LR-BT %lf %lf %lf %lf.", &exact[0], &exact[1], &exact[2],
                &exact[3]);
    std::sscanf(l.c_str(), "INFO: fov angles made nice -LR-BT %lf %lf %lf %lf.", &nice[0], &nice[1], &nice[2],
                &nice[3]);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::fmod(nice[i] * 2.0, 1.0), 0.0) << i;
    const double out = (i % 2 == 0) ? exact[i] - nice[i] : nice[i] - exact[i];
    EXPECT_GE(out, 0.75) << i;
    EXPECT_LT(out, 1.25 + 1e-9) << i;
  }
  // The window holds those angles exactly.
  EXPECT_NEAR(pose.ViewSize.X, std::tan(nice[1] / kDeg) - std::tan(nice[0] / kDeg), 1e-12);
  EXPECT_NEAR(pose.Center.Y * pose.ViewSize.Y, std::tan(nice[3] / kDeg), 1e-12);
}

TEST_F(AutoDisplayPoseTest, MirroredScreenAndEyeInItsPlane) {
  const float behind[3] = {0, 0, -5};
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(AutoDisplayPose2(pose, *flat_, 0, 1, -1, behind, false, false, 0.0f, nullptr, nullptr), 1);
  ExpectVec(pose.ViewDir, 0, 0, 1, 1e-12, "view at the screen");
  ExpectVec(pose.DevX, -1, 0, 0, 1e-12, "right");
  ExpectFrame(pose);
  EXPECT_EQ(pose.openAngle, 5.0);
  bool mirrored = false;
  for (const auto& l : Log()) mirrored |= l == "INFO: Mirrored Screen detected! Flipping view directon and X axis.";
  EXPECT_TRUE(mirrored);

  SQVImgBuffer small;
  FlatScreen(small, 16, 9, All);
  const float inPlane[3] = {5, 0, 0};
  EXPECT_EQ(AutoDisplayPose2(pose, small, 0, 1, -1, inPlane, false, false, 0.0f, nullptr, nullptr), -1);
  EXPECT_EQ(pose.bFilled, 0);
  int behindLines = 0;
  bool tooSmall = false;
  for (const auto& l : Log()) {
    behindLines += l == "WARNING: Screen point behind eye detected." ? 1 : 0;
    tooSmall |= l == "ERROR: The viewport is too small.";
  }
  EXPECT_EQ(behindLines, 16 * 9);
  EXPECT_TRUE(tooSmall);
}

TEST_F(AutoDisplayPoseTest, ForcedAspectWidensTheWindow) {
  const float eye[3] = {0, 0, 5};
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(AutoDisplayPose2(pose, *flat_, 0, 1, -1, eye, false, false, 2.0f, nullptr, nullptr), 1);
  EXPECT_NEAR(pose.ViewSize.X, 2.0 * pose.ViewSize.Y, 1e-12);
  EXPECT_NEAR(pose.ViewSize.Y, 0.45, 1e-6);
  EXPECT_EQ(pose.width, 1920.0);
  EXPECT_EQ(pose.height, 960.0);
}

TEST_F(AutoDisplayPoseTest, CornerFailures) {
  const float eye[3] = {0, 0, 5};
  SQVImgBuffer oneRow, onePixel, none, odd;
  FlatScreen(oneRow, 40, 20, [](int32_t, int32_t r) { return r == 7; });
  FlatScreen(onePixel, 40, 20, [](int32_t c, int32_t r) { return c == 3 && r == 4; });
  FlatScreen(none, 40, 20, [](int32_t, int32_t) { return false; });
  FlatScreen(odd, 41, 21, All);
  struct Case {
    const char* what;
    const SQVImgBuffer* map;
    int32_t mask, points;
    const float* eye;
    int32_t result;
    const char* line;
  } cases[] = {
      {"one row: parallel edges", &oneRow, 0, 1, eye, 0,
       "WARNING: AutoDisplayPose2 cannot build the screen axes: the corners of the screen are degenerate."},
      {"one pixel: zero edges", &onePixel, 0, 1, eye, 0, nullptr},
      {"nothing measured", &none, 0, 1, eye, 0, "WARNING: WARINIG: AutoDisplayPose2 cannot find corners of screen.\n"},
      {"no eye", flat_, 0, 1, nullptr, -1, nullptr},
      {"no mask frame", flat_, 5, 1, eye, -1, nullptr},
      {"no point frame", flat_, 0, -1, eye, -1, nullptr},
      {"odd width", &odd, 0, 1, eye, 1, nullptr},
  };
  for (const Case& c : cases) {
    SQVModelPoseParameter3D pose;
    EXPECT_EQ(AutoDisplayPose2(pose, *c.map, c.mask, c.points, -1, c.eye, false, false, 0.0f, nullptr, nullptr),
              c.result)
        << c.what;
    EXPECT_EQ(pose.bFilled, c.result == 1 ? 1 : 0) << c.what;
    if (c.line != nullptr) {
      const auto log = Log();
      EXPECT_TRUE(!log.empty() && log.back() == c.line) << c.what << ": " << (log.empty() ? "" : log.back());
    }
  }
  // The exclusion frame: an all-zero frame excludes every pixel.
  SQVImgBuffer excluded;
  FlatScreen(excluded, 40, 20, All);
  excluded.FillFrameFloat(2, 0.0f, 0);
  SQVModelPoseParameter3D pose;
  EXPECT_EQ(AutoDisplayPose2(pose, excluded, 0, 1, 2, eye, false, false, 0.0f, nullptr, nullptr), 0);
  EXPECT_EQ(AutoDisplayPose2(pose, excluded, 0, 1, 7, eye, false, false, 0.0f, nullptr, nullptr), 1)
      << "an exclusion index outside the frames means none";
}

// ---------------------------------------------------------------------------
// From the bounding box

TEST_F(AutoDisplayPoseTest, BoundingBoxFlatScreenTakesTheRowRoll) {
  const float eye[3] = {0, 0, 5};
  float lo[3] = {9, 9, 9}, hi[3] = {9, 9, 9};
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(AutoDisplayPose(pose, *flat_, 0, 1, eye, 0.0f, lo, hi), 1);
  ExpectVec(pose.ViewDir, 0, 0, -1, 1e-12, "view");
  ExpectVec(pose.DevX, 1, 0, 0, 1e-9, "right");
  ExpectVec(pose.DevY, 0, 1, 0, 1e-9, "up");
  const double t23 = std::tan(23.0 / kDeg), t14 = std::tan(14.0 / kDeg);
  EXPECT_NEAR(pose.ViewSize.X, 2 * t23, 1e-12);
  EXPECT_NEAR(pose.ViewSize.Y, 2 * t14, 1e-12);
  EXPECT_NEAR(t23 / t14, 1.7025, 1e-4);
  EXPECT_EQ(pose.width, 1920.0);
  EXPECT_EQ(pose.height, 1128.0);
  EXPECT_EQ(pose.Center.X, 0.5);
  EXPECT_EQ(pose.Center.Y, 0.5);
  EXPECT_EQ(pose.bReadable, 1);
  EXPECT_EQ(lo[0], -2.0f);
  EXPECT_EQ(hi[1], 1.125f);

  ASSERT_EQ(AutoDisplayPose(pose, *flat_, 0, 1, eye, 16.0f / 9.0f, nullptr, nullptr), 1);
  EXPECT_NEAR(pose.ViewSize.X, 2 * t23, 1e-12);
  EXPECT_NEAR(pose.ViewSize.Y, 2 * t23 * 9.0 / 16.0, 1e-6);
  EXPECT_EQ(pose.width, 1920.0);
  EXPECT_EQ(pose.height, 1080.0);
}

TEST_F(AutoDisplayPoseTest, BoundingBoxClampsAndRolls) {
  // A wide strip close to the eye: 84.3 degrees off the axis, clamped to 80.
  SQVImgBuffer wide;
  MakeMap(wide, 64, 8, All, [](int32_t c, int32_t r, float* p) {
    p[0] = static_cast<float>(-10.0 + 20.0 * c / 63);
    p[1] = static_cast<float>(0.1 - 0.2 * r / 7);
    p[2] = 0.0f;
  });
  const float near[3] = {0, 0, 1};
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(AutoDisplayPose(pose, wide, 0, 1, near, 0.0f, nullptr, nullptr), 1);
  EXPECT_NEAR(pose.ViewSize.X, 2 * std::tan(82.0 / kDeg), 1e-9);
  // A forced aspect lets the half angle grow, but never to 90 degrees.
  ASSERT_EQ(AutoDisplayPose(pose, wide, 0, 1, near, 1.0f, nullptr, nullptr), 1);
  EXPECT_NEAR(pose.ViewSize.X, 2 * std::tan(86.0 / kDeg), 1e-9);
  SQVImgBuffer wider;
  MakeMap(wider, 64, 8, All, [](int32_t c, int32_t r, float* p) {
    p[0] = static_cast<float>(-1000.0 + 2000.0 * c / 63);
    p[1] = static_cast<float>(0.1 - 0.2 * r / 7);
    p[2] = 0.0f;
  });
  ASSERT_EQ(AutoDisplayPose(pose, wider, 0, 1, near, 1.0f, nullptr, nullptr), 1);
  EXPECT_NEAR(pose.ViewSize.X, 2 * std::tan(89.0 / kDeg), 1e-9);
  EXPECT_GT(pose.ViewSize.Y, 0.0);

  // Columns fuller than rows: the column roll, still right-handed.
  SQVImgBuffer portrait;
  MakeMap(portrait, 90, 160, All, [](int32_t c, int32_t r, float* p) {
    p[0] = static_cast<float>(-0.9 + 1.8 * c / 89);
    p[1] = static_cast<float>(1.6 - 3.2 * r / 159);
    p[2] = 0.0f;
  });
  const float eye[3] = {0, 0, 5};
  ASSERT_EQ(AutoDisplayPose(pose, portrait, 0, 1, eye, 0.0f, nullptr, nullptr), 1);
  ExpectVec(pose.DevY, 0, 1, 0, 1e-9, "up after a column roll");
  ExpectVec(pose.DevX, 1, 0, 0, 1e-9, "right after a column roll");
  EXPECT_LT(pose.width, pose.height);
  EXPECT_EQ(pose.height, 160.0);

  // One pixel per row and column: no roll, the frame's down is DevY.
  SQVImgBuffer diagonal;
  FlatScreen(diagonal, 40, 40, [](int32_t c, int32_t r) { return c == r; });
  ASSERT_EQ(AutoDisplayPose(pose, diagonal, 0, 1, eye, 0.0f, nullptr, nullptr), 1);
  ExpectVec(pose.DevY, 0, -1, 0, 1e-9, "no roll");
  ExpectFrame(pose);
}

TEST_F(AutoDisplayPoseTest, BoundingBoxRefusals) {
  const float eye[3] = {0, 0, 5};
  SQVImgBuffer none, atEye, atCentre;
  FlatScreen(none, 20, 10, [](int32_t, int32_t) { return false; });
  MakeMap(atEye, 20, 10, All, [](int32_t, int32_t, float* p) { p[0] = 0, p[1] = 0, p[2] = 5; });
  MakeMap(atCentre, 20, 10, All, [](int32_t c, int32_t, float* p) { p[0] = c < 10 ? -1.0f : 1.0f, p[1] = 0, p[2] = 5; });
  float lo[3] = {9, 9, 9};
  struct Case {
    const char* what;
    const SQVImgBuffer* map;
    int32_t mask;
    const float* eye;
  } cases[] = {
      {"nothing measured", &none, 0, eye},
      {"every point at the eye", &atEye, 0, eye},
      {"eye at the box centre", &atCentre, 0, eye},
      {"no eye", flat_, 0, nullptr},
      {"no mask frame", flat_, 3, eye},
  };
  for (const Case& c : cases) {
    SQVModelPoseParameter3D pose;
    EXPECT_EQ(AutoDisplayPose(pose, *c.map, c.mask, 1, c.eye, 0.0f, lo, nullptr), 0) << c.what;
    EXPECT_EQ(pose.bFilled, 0) << c.what;
  }
  EXPECT_EQ(lo[0], 0.0f) << "the box is zeroed at the start";
}

}  // namespace
