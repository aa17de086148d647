#include "core/records/optics/QVViewPoseCalibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "sim/Rig.h"

namespace {

using platform::testsupport::ReadBytes;

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 a) { return (1.0 / std::sqrt(Dot(a, a))) * a; }

// A pinhole camera in the OpenCV convention: x right, y down, z forward.
struct Camera {
  V3 eye, right, down, forward;
  double fx, fy, cx, cy;
  int32_t W, H;

  static Camera LookingAt(V3 eye, V3 target, V3 up, double f, double cx, double cy, int32_t W, int32_t H) {
    const V3 forward = Unit(target - eye);
    const V3 right = Unit(Cross(forward, up));
    const V3 down = Cross(forward, right);
    return {eye, right, down, forward, f, f, cx, cy, W, H};
  }
  void Project(V3 p, double uv[2]) const {
    const V3 q = p - eye;
    const double z = Dot(q, forward);
    uv[0] = fx * Dot(q, right) / z + cx;
    uv[1] = fy * Dot(q, down) / z + cy;
  }
  SQVIntrinsicParameter Intrinsics() const {
    SQVIntrinsicParameter k;
    k.width = W, k.height = H;
    k.FocalLengthX = static_cast<float>(fx), k.FocalLengthY = static_cast<float>(fy);
    k.PrincipalPointX = static_cast<float>(cx), k.PrincipalPointY = static_cast<float>(cy);
    return k;
  }
  // The same camera as a direction-form pose.
  SQVModelPoseParameter3D Pose() const {
    SQVModelPoseParameter3D p;
    p.bFilled = 1;
    p.width = W, p.height = H;
    p.EyePoint = {eye.x, eye.y, eye.z, 1};
    p.ViewDir = {forward.x, forward.y, forward.z, 1};
    p.DevX = {right.x, right.y, right.z, 1};
    p.DevY = {-down.x, -down.y, -down.z, 1};
    p.ViewSize = {W / fx, H / fy};
    p.Center = {cx / W, cy / H};
    return p;
  }
};

// A cloud of n world points around target, not in one plane.
std::vector<double> Cloud(V3 target, int n, double spread, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-spread, spread);
  std::vector<double> points;
  for (int i = 0; i < n; ++i) {
    const V3 p = target + V3{u(rng), u(rng), u(rng)};
    points.insert(points.end(), {p.x, p.y, p.z});
  }
  return points;
}

std::vector<double> Pixels(const Camera& c, const std::vector<double>& points, double noise = 0.0,
                           uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, noise > 0 ? noise : 1.0);
  std::vector<double> pixels;
  for (size_t i = 0; i < points.size(); i += 3) {
    double uv[2];
    c.Project({points[i], points[i + 1], points[i + 2]}, uv);
    if (noise > 0) uv[0] += g(rng), uv[1] += g(rng);
    pixels.insert(pixels.end(), {uv[0], uv[1]});
  }
  return pixels;
}

void ExpectVec(const SQVPoseVec4& v, V3 truth, double tol, const char* what) {
  EXPECT_NEAR(v.X, truth.x, tol) << what;
  EXPECT_NEAR(v.Y, truth.y, tol) << what;
  EXPECT_NEAR(v.Z, truth.z, tol) << what;
  EXPECT_EQ(v.W, 1.0) << what;
}

void ExpectCamera(const SQVModelPoseParameter3D& p, const Camera& c, double eyeTol, double axisTol) {
  ExpectVec(p.EyePoint, c.eye, eyeTol, "eye");
  ExpectVec(p.ViewDir, c.forward, axisTol, "view");
  ExpectVec(p.DevX, c.right, axisTol, "right");
  ExpectVec(p.DevY, -1.0 * c.down, axisTol, "up");
}

const Camera kCamera =
    Camera::LookingAt({1.0, 2.0, 9.0}, {0.3, 0.1, 0.0}, {0.1, 1.0, 0.0}, 1000, 960, 540, 1920, 1080);

TEST(QVCalibrateViewPoseTest, SyntheticTruthWithMatchingIntrinsics) {
  const auto obj = Cloud({0.3, 0.1, 0.0}, 40, 2.0, 3);
  const auto img = Pixels(kCamera, obj);
  SQVIntrinsicParameter k = kCamera.Intrinsics();
  SQVModelPoseParameter3D pose;
  int32_t error = -1;
  ASSERT_EQ(QVCalibrateViewPose(pose, obj.data(), img.data(), 40, 1920, 1080, nullptr, &k, nullptr, &error, 0), 1);
  EXPECT_EQ(error, kQVErrNone);
  ExpectCamera(pose, kCamera, 1e-7, 1e-9);
  EXPECT_LT(pose.Error.Max, 1e-6);
  EXPECT_LT(pose.Error.Avg, 1e-6);
  EXPECT_NEAR(pose.ViewSize.X, 1.92, 1e-12);
  EXPECT_NEAR(pose.ViewSize.Y, 1.08, 1e-12);
  EXPECT_NEAR(pose.Center.X, 0.5, 1e-12);
  EXPECT_NEAR(pose.Center.Y, 0.5, 1e-12);
  EXPECT_EQ(pose.width, 1920.0);
  EXPECT_EQ(pose.height, 1080.0);
  EXPECT_EQ(pose.bFilled, 1);
  EXPECT_EQ(pose.bFixLookAt, 0);
  EXPECT_EQ(pose.bAvailable, 1);
  EXPECT_EQ(pose.bRotationMatrix, 1);
  // The rotation matrix has the camera axes as rows; its inverse the columns.
  const V3 rows[3] = {kCamera.right, kCamera.down, kCamera.forward};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(pose.RotationMatrix[3 * i + 0], rows[i].x, 1e-9);
    EXPECT_NEAR(pose.RotationMatrix[3 * i + 1], rows[i].y, 1e-9);
    EXPECT_NEAR(pose.RotationMatrix[3 * i + 2], rows[i].z, 1e-9);
    EXPECT_NEAR(pose.RotationMatrixInv[3 * 0 + i], rows[i].x, 1e-9);
  }
  // Translation: the world origin in camera coordinates.
  EXPECT_NEAR(pose.Translation.Z, Dot(V3{0, 0, 0} - kCamera.eye, kCamera.forward), 1e-7);
  // The exported form carries it.
  SQVUMA_PerspViewProjectPoseParam out{};
  EXPECT_EQ(QVCameraPoseToApi(pose, &out), 1);
  EXPECT_EQ(out.bAvailable, 1);
}

TEST(QVCalibrateViewPoseTest, CalibrationRecoversIntrinsicsFromNoisyPoints) {
  const Camera truth =
      Camera::LookingAt({-2.0, 1.0, 12.0}, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 1500, 980, 530, 1920, 1080);
  const auto obj = Cloud({0.0, 0.0, 0.0}, 300, 3.0, 11);
  const auto img = Pixels(truth, obj, 0.25, 5);
  SQVIntrinsicParameter k = truth.Intrinsics();
  k.FocalLengthX = k.FocalLengthY = 1300;
  k.PrincipalPointX = 960, k.PrincipalPointY = 540;
  SQVModelPoseParameter3D pose;
  int32_t error = -1;
  ASSERT_EQ(QVCalibrateViewPose(pose, obj.data(), img.data(), 300, 1920, 1080, nullptr, &k, nullptr, &error, 1), 1);
  EXPECT_EQ(error, kQVErrNone);
  // 0.25 px of noise on 300 points: within half a percent and a few pixels.
  EXPECT_NEAR(k.FocalLengthX, 1500, 7.5);
  EXPECT_NEAR(k.FocalLengthY, 1500, 7.5);
  EXPECT_NEAR(k.PrincipalPointX, 980, 4);
  EXPECT_NEAR(k.PrincipalPointY, 530, 4);
  EXPECT_NEAR(k.K1, 0.0, 0.02);
  EXPECT_EQ(k.width, 1920);
  ExpectCamera(pose, truth, 0.1, 3e-3);
  EXPECT_NEAR(pose.ViewSize.X, 1920.0 / k.FocalLengthX, 1e-6);
  EXPECT_NEAR(pose.Center.Y, k.PrincipalPointY / 1080.0, 1e-6);
  // The residuals are the noise: Max a few sigma, Avg sqrt(n) sigma / n.
  EXPECT_LT(pose.Error.Max, 1.5);
  EXPECT_NEAR(pose.Error.Avg, std::sqrt(300.0 * 2 * 0.25 * 0.25) / 300, 0.005);
}

TEST(QVCalibrateViewPoseTest, WithoutIntrinsicsTheLongerSideIsTheFocalLength) {
  const Camera truth = Camera::LookingAt({0.5, -1.0, 8.0}, {0, 0, 0}, {0, 1, 0}, 1280, 640, 360, 1280, 720);
  const auto obj = Cloud({0, 0, 0}, 30, 1.5, 2);
  const auto img = Pixels(truth, obj);
  SQVIntrinsicParameter other = truth.Intrinsics();
  other.width = 1920;  // another size: not used, not changed
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(QVCalibrateViewPose(pose, obj.data(), img.data(), 30, 1280, 720, nullptr, &other, nullptr, nullptr, 0), 1);
  ExpectCamera(pose, truth, 1e-7, 1e-9);
  EXPECT_LT(pose.Error.Max, 1e-6);
  EXPECT_EQ(pose.ViewSize.X, 1.0);
  EXPECT_EQ(pose.ViewSize.Y, 0.5625);
  EXPECT_EQ(pose.Center.X, 0.5);
  EXPECT_EQ(other.width, 1920);
}

TEST(QVCalibrateViewPoseTest, ImageCentreAndEyeMovedToHeight) {
  const Camera truth = Camera::LookingAt({1.0, -3.0, 7.0}, {0, 0, 0}, {0, 1, 0}, 1280, 0.4 * 1280, 360, 1280, 720);
  const auto obj = Cloud({0, 0, 0}, 30, 1.5, 4);
  const auto img = Pixels(truth, obj);
  SQVExtendedParameter options;
  options.fParam = kQVExtParamImageCenter;
  options.ImageCenter = {0.4, 0.5};
  options.DevicePos = {0, 0, 5};
  SQVModelPoseParameter3D solved, moved;
  ASSERT_EQ(QVCalibrateViewPose(solved, obj.data(), img.data(), 30, 1280, 720, &options, nullptr, nullptr, nullptr, 0),
            1);
  ExpectCamera(solved, truth, 1e-7, 1e-9);
  EXPECT_EQ(solved.Center.X, 0.4);

  options.fParam = kQVExtParamImageCenter | kQVExtParamDevicePos;
  ASSERT_EQ(QVCalibrateViewPose(moved, obj.data(), img.data(), 30, 1280, 720, &options, nullptr, nullptr, nullptr, 0),
            1);
  // On the solved view axis, at z = 5.
  const V3 e{moved.EyePoint.X, moved.EyePoint.Y, moved.EyePoint.Z};
  EXPECT_NEAR(e.z, 5.0, 1e-12);
  const V3 along = e - truth.eye;
  const V3 off = Cross(along, truth.forward);
  EXPECT_NEAR(std::sqrt(Dot(off, off)), 0.0, 1e-7);
  EXPECT_EQ(moved.Center.X, 0.4);
  EXPECT_EQ(moved.Center.Y, 0.5);
  ExpectVec(moved.ViewDir, truth.forward, 1e-9, "view kept");
  // ViewSize: the tangent span, seen from the new eye, of the points of
  // z = 0 that the solved camera saw at its corner pixels.
  auto ground = [&](double u, double v) {
    const V3 ray = truth.forward + ((u - truth.cx) / truth.fx) * truth.right + ((v - truth.cy) / truth.fy) * truth.down;
    return truth.eye + (-truth.eye.z / ray.z) * ray;
  };
  auto tangents = [&](V3 p, double t[2]) {
    const V3 q = p - e;
    t[0] = Dot(q, truth.right) / Dot(q, truth.forward);
    t[1] = -Dot(q, truth.down) / Dot(q, truth.forward);
  };
  double t0[2], t1[2];
  tangents(ground(0, 0), t0);
  tangents(ground(1280, 720), t1);
  EXPECT_NEAR(moved.ViewSize.X, t1[0] - t0[0], 1e-9);
  EXPECT_NEAR(moved.ViewSize.Y, t0[1] - t1[1], 1e-9);
}

TEST(QVCalibrateViewPoseTest, ErrorAvgIsRootOfSumOverCount) {
  // A square seen head on, each corner moved 1 px in a pattern no pose can
  // follow (a symmetric shear): every residual stays 1.
  const Camera c = Camera::LookingAt({0, 0, -10}, {0, 0, 0}, {0, -1, 0}, 1000, 960, 540, 1920, 1080);
  const double obj[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  double img[8];
  const double k = 1.0 / std::sqrt(2.0);
  for (int i = 0; i < 4; ++i) {
    c.Project({obj[3 * i], obj[3 * i + 1], 0}, img + 2 * i);
    const double a = img[2 * i] > 960 ? 1 : -1, b = img[2 * i + 1] > 540 ? 1 : -1;
    img[2 * i] += k * b;
    img[2 * i + 1] += k * a;
  }
  SQVIntrinsicParameter K = c.Intrinsics();
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(QVCalibrateViewPose(pose, obj, img, 4, 1920, 1080, nullptr, &K, nullptr, nullptr, 0), 1);
  EXPECT_NEAR(pose.Error.Max, 1.0, 1e-6);
  EXPECT_NEAR(pose.Error.Avg, 0.5, 1e-6);
}

TEST(QVCalibrateViewPoseTest, RefusedInputIsReportedNotThrown) {
  const auto obj = Cloud({0, 0, 0}, 30, 1.5, 9);
  const auto img = Pixels(kCamera, obj);
  std::vector<double> nanObj = obj;
  nanObj[4] = std::numeric_limits<double>::quiet_NaN();
  SQVExtendedParameter outside;
  outside.fParam = kQVExtParamImageCenter;
  outside.ImageCenter = {1.5, 0.5};
  struct Case {
    const char* what;
    const double* obj;
    const double* img;
    int32_t n;
    double W;
    const SQVExtendedParameter* options;
    int32_t calibrate;
    int32_t error;
  } cases[] = {
      {"no object points", nullptr, img.data(), 30, 1920, nullptr, 0, kQVErrParamMissing},
      {"no image points", obj.data(), nullptr, 30, 1920, nullptr, 0, kQVErrParamMissing},
      {"no pairs", obj.data(), img.data(), 0, 1920, nullptr, 0, kQVErrParamMissing},
      {"width below 1", obj.data(), img.data(), 30, 0.5, nullptr, 0, kQVErrParamMissing},
      {"three pairs", obj.data(), img.data(), 3, 1920, nullptr, 0, kQVErrCalculation},
      {"three pairs, calibrating", obj.data(), img.data(), 3, 1920, nullptr, 1, kQVErrCalculation},
      {"a NaN point", nanObj.data(), img.data(), 30, 1920, nullptr, 0, kQVErrCalculation},
      {"principal point outside the image", obj.data(), img.data(), 30, 1920, &outside, 1, kQVErrCalculation},
  };
  for (const Case& c : cases) {
    SQVModelPoseParameter3D pose;
    pose.bFilled = 1;
    int32_t error = -1;
    std::string report = "kept";
    EXPECT_EQ(QVCalibrateViewPose(pose, c.obj, c.img, c.n, c.W, 1080, c.options, nullptr, &report, &error,
                                  c.calibrate),
              0)
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(pose.bFilled, 0) << c.what;
    EXPECT_EQ(report, "kept") << c.what;
  }
}

TEST(QVCalibrateViewPoseTest, ReportText) {
  const auto obj = Cloud({0, 0, 0}, 6, 1.5, 2);
  const auto img = Pixels(kCamera, obj);
  SQVIntrinsicParameter k = kCamera.Intrinsics();
  k.K1 = 0.125f;
  std::string report;
  SQVModelPoseParameter3D pose;
  ASSERT_EQ(QVCalibrateViewPose(pose, obj.data(), img.data(), 6, 1920, 1080, nullptr, &k, &report, nullptr, 0), 1);
  EXPECT_EQ(report.rfind("Resolution width=\"  1920.00000\" height=\"  1080.00000\"\n\nEyePoint X=\"", 0), 0u);
  EXPECT_NE(report.find("\nViewSize X=\"     1.92000\" Y=\"     1.08000\"\nCenter   X=\"     0.50000\" Y=\""),
            std::string::npos);
  EXPECT_NE(report.find("\"\n\n\n  <RadialDistorsion     K1=\"0.125000\" K2=\"0.000000\" K3=\"0.000000\" />\n"
                        "  <TangentialDistorsion P1=\"0.000000\" P2=\"0.000000\" />\n\n\n     0: ( "),
            std::string::npos);
  char line[160];
  std::snprintf(line, sizeof line, "     5: ( %12.5f , %12.5f ) => ( %12.5f , %12.5f , %12.5f )\n", img[10], img[11],
                obj[15], obj[16], obj[17]);
  EXPECT_TRUE(report.size() >= std::strlen(line) && report.ends_with(line)) << report;
}

// The rig's projectors are pinhole devices: their pixel-to-screen truth gives
// back their poses and focal lengths.
TEST(QVCalibrateViewPoseTest, RigProjectorsFromTheirScreenPoints) {
  for (const char* file : {"wall-2.json", "cylinder-4.json"}) {
    sim::Scene scene;
    std::string error;
    ASSERT_TRUE(sim::LoadScene(std::string(NV_SIM_SCENES_DIR) + "/" + file, scene, &error)) << error;
    scene.subsamples = 1;
    auto rig = sim::Rig::Create(scene, sim::RigOptions{4}, &error);
    ASSERT_NE(rig, nullptr) << error;
    for (int32_t p = 0; p < static_cast<int32_t>(scene.projectors.size()); ++p) {
      const sim::Projector& sp = scene.projectors[p];
      const sim::PairTruth t = rig->GetPairTruth(p);
      std::vector<double> obj, img;
      for (int32_t y = 0; y < t.projectorHeight; y += 25) {
        for (int32_t x = 0; x < t.projectorWidth; x += 25) {
          const size_t i = static_cast<size_t>(y) * t.projectorWidth + x;
          if (t.screenPointValid[i] == 0) continue;
          obj.insert(obj.end(), {t.screenPoints[i].x, t.screenPoints[i].y, t.screenPoints[i].z});
          img.insert(img.end(), {static_cast<double>(x), static_cast<double>(y)});
        }
      }
      const auto n = static_cast<int32_t>(img.size() / 2);
      ASSERT_GT(n, 100) << file << " " << p;
      const double f = *sp.intrinsics.throwRatio * sp.width;
      const sim::Vec3& at = sp.pose.lookAt->target;
      const Camera truth =
          Camera::LookingAt({sp.pose.position.x, sp.pose.position.y, sp.pose.position.z}, {at.x, at.y, at.z},
                            {sp.pose.lookAt->up.x, sp.pose.lookAt->up.y, sp.pose.lookAt->up.z}, f,
                            (sp.width - 1) / 2.0, (sp.height - 1) / 2.0, sp.width, sp.height);
      const bool planar = scene.screen.kind == sim::ScreenKind::kPlane;
      SQVIntrinsicParameter k = truth.Intrinsics();
      SQVModelPoseParameter3D pose;
      int32_t code = -1;
      if (planar) {
        // A flat screen seen head on cannot tell focal length from distance:
        // the pose is solved with the scene's intrinsics.
        ASSERT_EQ(QVCalibrateViewPose(pose, obj.data(), img.data(), n, sp.width, sp.height, nullptr, &k, nullptr,
                                      &code, 0),
                  1)
            << file << " " << p;
        ExpectCamera(pose, truth, 1e-6, 1e-8);
      } else {
        k.FocalLengthX = k.FocalLengthY = static_cast<float>(sp.width);
        ASSERT_EQ(QVCalibrateViewPose(pose, obj.data(), img.data(), n, sp.width, sp.height, nullptr, &k, nullptr,
                                      &code, 1),
                  1)
            << file << " " << p;
        EXPECT_NEAR(k.FocalLengthX, f, 1e-3 * f) << file << " " << p;
        EXPECT_NEAR(k.FocalLengthY, f, 1e-3 * f) << file << " " << p;
        EXPECT_NEAR(k.PrincipalPointX, truth.cx, 0.5) << file << " " << p;
        ExpectCamera(pose, truth, 2e-3, 1e-4);
      }
      EXPECT_LT(pose.Error.Max, 0.05) << file << " " << p;
    }
  }
}

// ---------------------------------------------------------------------------
// Measured maps

void MakeMap(SQVImgBuffer& map, int32_t w, int32_t h) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(w, h, kQVImgFloatBGR, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(map.Create(&f, 1), 1);
}

float* Cell(const SQVImgBuffer& m, int32_t x, int32_t y) {
  return reinterpret_cast<float*>(m.GetFrame(0)->pData + static_cast<size_t>(y) * m.fmt.BytPerLn) + 3 * x;
}

const Camera kReference =
    Camera::LookingAt({0.3, -0.2, 6.0}, {0, 0, 0}, {0, 1, 0}, 1400, 800, 600, 1600, 1200);
const Camera kDevice = Camera::LookingAt({-0.5, 0.3, 4.0}, {0.1, 0, 0}, {0, 1, 0}, 400, 170, 95, 320, 200);

class QVCalibrateViewPoseFromMapTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    QVSetFillAbsentDisplValues(0);
  }
  void TearDown() override {
    QVSetFillAbsentDisplValues(1);
    TempFolderTest::TearDown();
  }

  // Marks the device pixels for which measure(x, y) holds, with where the
  // reference sees the screen point each lights.
  template <typename F>
  void Measure(F measure) {
    MakeMap(measured_, kDevice.W, kDevice.H);
    MakeMap(displacement_, kDevice.W + 1, kDevice.H + 1);
    const SQVModelPoseParameter3D device = kDevice.Pose();
    const SQVModelPoseParameter3D reference = kReference.Pose();
    for (int32_t y = 0; y < kDevice.H; ++y) {
      for (int32_t x = 0; x < kDevice.W; ++x) {
        if (!measure(x, y)) continue;
        double p[3], px[2];
        ASSERT_EQ(device.PixelToPlaneZ0(p, x, y), 1);
        ASSERT_EQ(reference.PointToPixel(px, p[0], p[1], p[2]), 1);
        float* c = Cell(measured_, x, y);
        c[0] = static_cast<float>(px[0] / kReference.W);
        c[1] = static_cast<float>(px[1] / kReference.H);
        c[2] = 1.0f;
      }
    }
  }
  int32_t Run(const char* reportPath = nullptr) {
    SQVIntrinsicParameter k = kDevice.Intrinsics();
    return QVCalibrateViewPoseFromMap(pose_, displacement_, kReference.Pose(), measured_, 0, nullptr, &k, reportPath);
  }

  SQVImgBuffer measured_;
  SQVImgBuffer displacement_;
  SQVModelPoseParameter3D pose_;
};

TEST_F(QVCalibrateViewPoseFromMapTest, DevicePoseAndDisplacements) {
  // Everything but a border and a hole.
  auto inside = [](int32_t x, int32_t y) {
    return x >= 10 && x < 300 && y >= 5 && y < 190 && !(x >= 100 && x < 110 && y >= 50 && y < 60);
  };
  Measure(inside);
  ASSERT_EQ(Run(), 1);
  ExpectCamera(pose_, kDevice, 2e-4, 2e-5);
  EXPECT_EQ(displacement_.GetFrame(0)->tFill, 1);
  double largest = 0.0;
  for (int32_t y = 0; y <= kDevice.H; ++y) {
    for (int32_t x = 0; x <= kDevice.W; ++x) {
      const float* c = Cell(displacement_, x, y);
      const bool measured = x < kDevice.W && y < kDevice.H && inside(x, y);
      ASSERT_EQ(c[2], measured ? 2.0f : 0.0f) << x << "," << y;
      if (!measured) {
        ASSERT_EQ(c[0], 0.0f);
        continue;
      }
      largest = std::max({largest, std::fabs(static_cast<double>(c[0])), std::fabs(static_cast<double>(c[1]))});
    }
  }
  // The screen points pass through floats: a small fraction of a pixel.
  EXPECT_LT(largest, 0.02);

  // With the fill on, the hole and the border are filled from their neighbours.
  QVSetFillAbsentDisplValues(1);
  Measure(inside);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(Cell(displacement_, 105, 55)[2], 2.0f);
  EXPECT_EQ(Cell(displacement_, 0, 0)[2], 2.0f);
  EXPECT_LT(std::fabs(Cell(displacement_, 105, 55)[0]), 0.02f);
}

TEST_F(QVCalibrateViewPoseFromMapTest, ThreeMeasuredPixelsGiveACleanFailure) {
  Measure([](int32_t x, int32_t y) { return y == 100 && (x == 50 || x == 150 || x == 250); });
  ASSERT_EQ(displacement_.FillFrameFloat(0, 9.0f, 0), 1);
  ASSERT_EQ(displacement_.GetFrame(0)->tFill, 1);
  pose_.bFilled = 1;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(pose_.bFilled, 0);
  EXPECT_EQ(displacement_.GetFrame(0)->tFill, 0);
  for (int32_t y = 0; y <= kDevice.H; ++y) {
    for (int32_t x = 0; x <= kDevice.W; ++x) ASSERT_EQ(Cell(displacement_, x, y)[2], 0.0f);
  }
}

TEST_F(QVCalibrateViewPoseFromMapTest, NarrowRegionIsSampledOverTenCells) {
  Measure([](int32_t x, int32_t) { return x >= 150 && x <= 155; });
  const std::string path =
      QVViewPoseReportPath(Root().string() + "/", "Display/1", u"Cam: ..\\front");
  EXPECT_EQ(path, Root().string() + "/Viewport [Display_1] with Camera [Cam_ .._front].txt");
  ASSERT_EQ(Run(path.c_str()), 1);
  const std::string report = ReadBytes(path);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1) << "CR LF lines";
  EXPECT_NE(report.find("\r\n\r\nDisplacement min/max differences (in pixel): X=( "), std::string::npos);
  // The pairs: the six measured columns of the ten around them, on ten rows
  // spread between 20 and 179.
  std::set<int> cols, rows;
  std::istringstream lines(report);
  std::string line;
  int pairs = 0;
  while (std::getline(lines, line)) {
    int index = 0;
    double u = 0, v = 0;
    if (std::sscanf(line.c_str(), "%d: ( %lf , %lf )", &index, &u, &v) == 3 && line.find("=>") != std::string::npos) {
      cols.insert(static_cast<int>(u));
      rows.insert(static_cast<int>(v));
      ++pairs;
    }
  }
  EXPECT_EQ(pairs, 60);
  EXPECT_EQ(cols, (std::set<int>{150, 151, 152, 153, 154, 155}));
  std::set<int> expected;
  for (int k = 0; k < 10; ++k) expected.insert(20 + static_cast<int>(static_cast<float>(k) * (159.0f / 9.0f)));
  EXPECT_EQ(rows, expected);
}

TEST_F(QVCalibrateViewPoseFromMapTest, UnusableInput) {
  Measure([](int32_t, int32_t) { return true; });
  SQVIntrinsicParameter k = kDevice.Intrinsics();
  SQVModelPoseParameter3D notValid = kReference.Pose();
  notValid.bFilled = 0;
  EXPECT_EQ(QVCalibrateViewPoseFromMap(pose_, displacement_, notValid, measured_, 0, nullptr, &k, nullptr), 0);
  EXPECT_EQ(QVCalibrateViewPoseFromMap(pose_, displacement_, kReference.Pose(), measured_, 1, nullptr, &k, nullptr), 0)
      << "no frame 1";
  SQVImgBuffer sameSize;
  MakeMap(sameSize, kDevice.W, kDevice.H);
  EXPECT_EQ(QVCalibrateViewPoseFromMap(pose_, sameSize, kReference.Pose(), measured_, 0, nullptr, &k, nullptr), 0);
  // A look-at reference cannot cut rays with the plane: the map is cleared.
  SQVModelPoseParameter3D lookAt = kReference.Pose();
  ASSERT_EQ(lookAt.MakeLookAt(0), 1);
  EXPECT_EQ(QVCalibrateViewPoseFromMap(pose_, displacement_, lookAt, measured_, 0, nullptr, &k, nullptr), 0);
  EXPECT_EQ(displacement_.GetFrame(0)->tFill, 0);
  EXPECT_EQ(Cell(displacement_, 0, 0)[2], 0.0f);
}

}  // namespace
