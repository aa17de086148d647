// Geometry of the rig against independent oracles: plane homographies built
// from the poses, OpenCV's chessboard detector on rendered frames, analytic
// shapes against their tessellations, and occlusion against hand-written
// intersection tests.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "sim/Surface.h"
#include "sim/tests/TestScenes.h"

namespace sim {
namespace {

using test::kSecond;

constexpr double kPi = 3.14159265358979323846;

struct GeometryCase {
  const char* name;
  std::function<void(Scene&)> setUp;
};

const GeometryCase kCases[] = {
    {"PlaneHeadOn", [](Scene&) {}},
    {"PlaneAt30Degrees",
     [](Scene& s) {
       s.screen.pose.rotation = Rotation{30, 0, 0};
     }},
    {"ProjectorLensShift",
     [](Scene& s) {
       s.projectors[0] = test::SmallProjector({0, -0.35, 2}, {0, -0.35, 0});
       s.projectors[0].intrinsics.lensShift = {0, 0.5};
     }},
    {"CameraRadialDistortion",
     [](Scene& s) {
       s.camera.lens.k1 = -0.2;
       s.camera.lens.k2 = 0.05;
     }},
};

Scene CaseScene(const GeometryCase& c) {
  Scene s = test::PlaneScene();
  c.setUp(s);
  return s;
}

// Projector pixel -> undistorted camera pixel for a plane screen, composed from
// the poses and intrinsics without the rig's code.
cv::Matx33d PlaneHomography(const Scene& s) {
  const double yaw = s.screen.pose.rotation ? s.screen.pose.rotation->yaw * kPi / 180 : 0.0;
  const cv::Vec3d a(std::cos(yaw), 0, -std::sin(yaw));
  const cv::Vec3d b(0, 1, 0);
  const cv::Vec3d origin(s.screen.pose.position.x, s.screen.pose.position.y, s.screen.pose.position.z);
  auto toDevice = [&](const Pose& pose, const cv::Matx33d& k) {
    const cv::Matx33d r = test::WorldToDevice(pose.position, pose.lookAt->target, pose.lookAt->up);
    const cv::Vec3d c(pose.position.x, pose.position.y, pose.position.z);
    const cv::Vec3d ra = r * a;
    const cv::Vec3d rb = r * b;
    const cv::Vec3d rt = r * (origin - c);
    return k * cv::Matx33d(ra[0], rb[0], rt[0], ra[1], rb[1], rt[1], ra[2], rb[2], rt[2]);
  };
  const Projector& p = s.projectors[0];
  const double pf = *p.intrinsics.throwRatio * p.width;
  const cv::Matx33d kp = test::CameraMatrix(pf, pf, (p.width - 1) / 2.0 - p.intrinsics.lensShift.x * p.width,
                                            (p.height - 1) / 2.0 + p.intrinsics.lensShift.y * p.height);
  const Camera& c = s.camera;
  const cv::Matx33d kc = test::CameraMatrix(c.intrinsics.focal->x, c.intrinsics.focal->y, (c.width - 1) / 2.0,
                                            (c.height - 1) / 2.0);
  return toDevice(c.pose, kc) * toDevice(p.pose, kp).inv();
}

cv::Point2d Apply(const cv::Matx33d& h, const cv::Point2d& p) {
  const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1);
  return {q[0] / q[2], q[1] / q[2]};
}

std::vector<double> DistortionOf(const Lens& lens) { return {lens.k1, lens.k2, lens.p1, lens.p2, lens.k3}; }

std::vector<cv::Point2d> Undistort(const std::vector<cv::Point2d>& points, const CameraIntrinsics& in) {
  const cv::Matx33d k = test::CameraMatrix(in.fx, in.fy, in.cx, in.cy);
  std::vector<cv::Point2d> out;
  cv::undistortPoints(points, out, k, DistortionOf(in.lens), cv::noArray(), k,
                      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 200, 1e-14));
  return out;
}

class AnalyticGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(AnalyticGeometry, TrueProjectorToCameraMapIsThePlaneHomography) {
  const Scene scene = CaseScene(GetParam());
  auto rig = test::MakeRig(scene);
  const PairTruth truth = rig->GetPairTruth(0);
  const cv::Matx33d h = PlaneHomography(scene);
  std::vector<cv::Point2d> projector;
  std::vector<cv::Point2d> camera;
  for (int32_t y = 0; y < truth.projectorHeight; ++y) {
    for (int32_t x = 0; x < truth.projectorWidth; ++x) {
      const double* p = &truth.p2c[3 * (static_cast<size_t>(y) * truth.projectorWidth + x)];
      if (p[2] > 0.5) {
        projector.emplace_back(x, y);
        camera.emplace_back(p[0], p[1]);
      }
    }
  }
  // The camera sees the whole projected picture.
  ASSERT_EQ(projector.size(), size_t{320 * 200});
  const std::vector<cv::Point2d> undistorted = Undistort(camera, rig->GetCameraIntrinsics());
  double worst = 0;
  for (size_t i = 0; i < projector.size(); ++i) {
    worst = std::max(worst, cv::norm(Apply(h, projector[i]) - undistorted[i]));
  }
  EXPECT_LT(worst, 1e-4);
}

// Corners of a projected chessboard found in the rendered frame, undistorted
// with the published intrinsics, fit the analytic homography.
void ExpectChessboardFitsHomography(const Scene& scene, double tolerance) {
  auto rig = test::MakeRig(scene);
  cv::Point2d origin;
  const int cols = 7;
  const int rows = 4;
  const int square = 32;
  const Image board = test::Chessboard(320, 200, square, cols, rows, origin);
  const CameraFrame frame = test::ShowAndCapture(*rig, {board}, PixelFormat::kGREY8);
  cv::Mat grey = test::AsMat(frame.image).clone();
  std::vector<cv::Point2f> found;
  // Histogram normalisation is left off: on the noisy frame of the screen at
  // 30 degrees it merges squares for the detector.
  ASSERT_TRUE(cv::findChessboardCorners(grey, cv::Size(cols, rows), found, cv::CALIB_CB_ADAPTIVE_THRESH));
  cv::cornerSubPix(grey, found, cv::Size(5, 5), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-4));
  std::vector<cv::Point2d> detected(found.begin(), found.end());
  detected = Undistort(detected, rig->GetCameraIntrinsics());

  // Pair every detected corner with the projector corner predicted nearest,
  // so the detector's ordering does not matter.
  const cv::Matx33d h = PlaneHomography(scene);
  std::vector<cv::Point2d> projectorCorners;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      projectorCorners.emplace_back(origin.x + square * i, origin.y + square * j);
    }
  }
  std::vector<cv::Point2d> matched;
  for (const cv::Point2d& d : detected) {
    double best = 1e9;
    cv::Point2d bestCorner;
    for (const cv::Point2d& p : projectorCorners) {
      const double e = cv::norm(Apply(h, p) - d);
      if (e < best) {
        best = e;
        bestCorner = p;
      }
    }
    ASSERT_LT(best, 2.0) << "a detected corner far from every predicted one";
    matched.push_back(bestCorner);
  }
  const cv::Mat fitted = cv::findHomography(matched, detected, 0);
  ASSERT_FALSE(fitted.empty());
  const cv::Matx33d hf(fitted);
  double worst = 0;
  for (const cv::Point2d& p : projectorCorners) {
    worst = std::max(worst, cv::norm(Apply(hf, p) - Apply(h, p)));
  }
  EXPECT_LT(worst, tolerance);
}

TEST_P(AnalyticGeometry, RenderedChessboardFitsTheHomography) {
  ExpectChessboardFitsHomography(CaseScene(GetParam()), 0.15);
}

TEST_P(AnalyticGeometry, RenderedChessboardFitsTheHomographyWithNoiseAndBlur) {
  Scene scene = CaseScene(GetParam());
  scene.camera.readNoise = 2;
  scene.camera.blur = 0.7;
  ExpectChessboardFitsHomography(scene, 0.3);
}

// C2P at the camera position P2C gives for a projector pixel leads back to it.
TEST_P(AnalyticGeometry, CameraToProjectorInvertsProjectorToCamera) {
  auto rig = test::MakeRig(CaseScene(GetParam()));
  const PairTruth t = rig->GetPairTruth(0);
  auto c2pAt = [&](int32_t x, int32_t y) { return &t.c2p[3 * (static_cast<size_t>(y) * t.cameraWidth + x)]; };
  double worst = 0;
  int checked = 0;
  for (int32_t y = 3; y < t.projectorHeight - 3; ++y) {
    for (int32_t x = 3; x < t.projectorWidth - 3; ++x) {
      const double* p = &t.p2c[3 * (static_cast<size_t>(y) * t.projectorWidth + x)];
      if (p[2] < 0.5) {
        continue;
      }
      const int32_t cx = static_cast<int32_t>(std::floor(p[0]));
      const int32_t cy = static_cast<int32_t>(std::floor(p[1]));
      const double fx = p[0] - cx;
      const double fy = p[1] - cy;
      const double* c00 = c2pAt(cx, cy);
      const double* c10 = c2pAt(cx + 1, cy);
      const double* c01 = c2pAt(cx, cy + 1);
      const double* c11 = c2pAt(cx + 1, cy + 1);
      if (c00[2] < 0.5 || c10[2] < 0.5 || c01[2] < 0.5 || c11[2] < 0.5) {
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        const double v =
            (1 - fy) * ((1 - fx) * c00[k] + fx * c10[k]) + fy * ((1 - fx) * c01[k] + fx * c11[k]);
        worst = std::max(worst, std::abs(v - (k == 0 ? x : y)));
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 50000);
  EXPECT_LT(worst, 0.01);
}

TEST_P(AnalyticGeometry, PixelCentreConventionsDifferByHalfAPixel) {
  auto rig = test::MakeRig(CaseScene(GetParam()));
  const PairTruth t = rig->GetPairTruth(0);
  struct Pair {
    Image index;
    Image half;
    int32_t targetWidth;
    int32_t targetHeight;
  };
  const Pair pairs[] = {
      {t.P2cMap(PixelCentre::kIndexOverSize), t.P2cMap(PixelCentre::kHalfOffset), t.cameraWidth,
       t.cameraHeight},
      {t.C2pMap(PixelCentre::kIndexOverSize), t.C2pMap(PixelCentre::kHalfOffset), t.projectorWidth,
       t.projectorHeight},
  };
  for (const Pair& pair : pairs) {
    ASSERT_EQ(pair.index.Format(), PixelFormat::kF32x3);
    int valid = 0;
    for (int32_t y = 0; y < pair.index.Height(); ++y) {
      const float* a = pair.index.FloatRow(y);
      const float* b = pair.half.FloatRow(y);
      for (int32_t x = 0; x < pair.index.Width(); ++x) {
        ASSERT_EQ(a[3 * x + 2], b[3 * x + 2]);
        if (a[3 * x + 2] == 1.0f) {
          ++valid;
          EXPECT_NEAR(b[3 * x + 0] - a[3 * x + 0], 0.5 / pair.targetWidth, 1e-6);
          EXPECT_NEAR(b[3 * x + 1] - a[3 * x + 1], 0.5 / pair.targetHeight, 1e-6);
        } else {
          // Invalid is (-1, -1, 0) in both: no NaN, and negative for fills
          // that test the first channels.
          ASSERT_EQ(a[3 * x + 2], 0.0f);
          EXPECT_EQ(a[3 * x + 0], -1.0f);
          EXPECT_EQ(b[3 * x + 1], -1.0f);
        }
      }
    }
    EXPECT_GT(valid, 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyticGeometry, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Differential shapes: a mesh of the same surface gives the same answers.

void ExpectSameTruth(Rig& a, Rig& b, double tolerance, double maxInvalidDifference) {
  const PairTruth ta = a.GetPairTruth(0);
  const PairTruth tb = b.GetPairTruth(0);
  for (const auto* maps : {&ta.p2c, &ta.c2p}) {
    const std::vector<double>& other = maps == &ta.p2c ? tb.p2c : tb.c2p;
    size_t mismatched = 0;
    size_t valid = 0;
    double worst = 0;
    for (size_t i = 0; i < maps->size(); i += 3) {
      const bool va = (*maps)[i + 2] > 0.5;
      const bool vb = other[i + 2] > 0.5;
      if (va != vb) {
        ++mismatched;
        continue;
      }
      if (va) {
        ++valid;
        worst = std::max({worst, std::abs((*maps)[i] - other[i]), std::abs((*maps)[i + 1] - other[i + 1])});
      }
    }
    EXPECT_GT(valid, 1000u);
    EXPECT_LE(mismatched, valid * maxInvalidDifference);
    EXPECT_LT(worst, tolerance);
  }
}

void ExpectSimilarFrames(Rig& a, Rig& b, double relative) {
  cv::Point2d origin;
  const Image board = test::Chessboard(320, 200, 20, 13, 7, origin);
  const CameraFrame fa = test::ShowAndCapture(a, {board});
  const CameraFrame fb = test::ShowAndCapture(b, {board});
  cv::Mat la = test::AsMat(fa.linear);
  cv::Mat lb = test::AsMat(fb.linear);
  const double difference = cv::norm(la, lb, cv::NORM_INF);
  double peak = 0;
  cv::minMaxLoc(la.reshape(1), nullptr, &peak);
  EXPECT_GT(peak, 0.5);
  EXPECT_LE(difference, relative * peak);
  const double levels = cv::norm(test::AsMat(fa.image), test::AsMat(fb.image), cv::NORM_INF);
  EXPECT_LE(levels, 1 + 255 * relative);
}

TEST(DifferentialShape, TwoTriangleMeshMatchesThePlane) {
  const Scene plane = test::PlaneScene();
  Scene mesh = plane;
  mesh.screen.kind = ScreenKind::kMesh;
  mesh.screen.mesh.vertices = {{-1, -0.625, 0}, {1, -0.625, 0}, {1, 0.625, 0}, {-1, 0.625, 0}};
  mesh.screen.mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
  auto a = test::MakeRig(plane);
  auto b = test::MakeRig(mesh);
  ExpectSameTruth(*a, *b, 1e-9, 0.0);
  ExpectSimilarFrames(*a, *b, 1e-5);
}

Scene CylinderScene() {
  Scene s = test::PlaneScene();
  s.screen.kind = ScreenKind::kCylinder;
  s.screen.cylinder = {3.0, 2.0, -60, 60};
  s.projectors[0] = test::SmallProjector({0, 0, 0.5}, {0, 0, -3});
  s.camera.pose.position = {0.3, 0.1, 0.8};
  s.camera.pose.lookAt = LookAt{{0, 0, -3}, {0, 1, 0}};
  s.camera.exposure = 64 * 3.5 * 3.5 / 4;
  return s;
}

TEST(DifferentialShape, TessellatedCylinderMatchesTheAnalyticCylinder) {
  // Two sub-samples suffice to compare the shapes and halve the mesh's ray casts.
  Scene analytic = CylinderScene();
  analytic.subsamples = 2;
  Scene mesh = analytic;
  const CylinderShape& c = analytic.screen.cylinder;
  const int segments = 1200;
  mesh.screen.kind = ScreenKind::kMesh;
  for (int i = 0; i <= segments; ++i) {
    const double a = (c.startAngle + (c.endAngle - c.startAngle) * i / segments) * kPi / 180;
    for (double y : {-c.height / 2, c.height / 2}) {
      mesh.screen.mesh.vertices.push_back({c.radius * std::sin(a), y, -c.radius * std::cos(a)});
    }
  }
  for (int i = 0; i < segments; ++i) {
    const int32_t v = 2 * i;
    mesh.screen.mesh.triangles.push_back({v, v + 2, v + 3});
    mesh.screen.mesh.triangles.push_back({v, v + 3, v + 1});
  }
  // Facets lie inside the circle by at most the sagitta; seen from about 3 m
  // with a 600-pixel focal length, at an incidence that at most triples it.
  const double step = (c.endAngle - c.startAngle) / segments * kPi / 180;
  const double sagitta = c.radius * (1 - std::cos(step / 2));
  const double tolerance = 3 * sagitta * 600 / 3.0 + 1e-6;
  auto a = test::MakeRig(analytic);
  auto b = test::MakeRig(mesh);
  ExpectSameTruth(*a, *b, tolerance, 1e-3);
  ExpectSimilarFrames(*a, *b, 2e-3);
}

// Every shape's normal at a hit point is the normal the hit reported.
TEST(DifferentialShape, NormalAtAHitMatchesTheHitNormal) {
  std::vector<Screen> screens;
  screens.push_back(test::PlaneScene().screen);
  screens.push_back(CylinderScene().screen);
  Screen dome;
  dome.kind = ScreenKind::kDome;
  dome.dome = {3, 20, 100};
  screens.push_back(dome);
  Screen mesh = screens[0];
  mesh.kind = ScreenKind::kMesh;
  mesh.mesh.vertices = {{-1, -1, 0}, {1, -1, 0}, {0, 1, -1}};
  mesh.mesh.triangles = {{0, 1, 2}};
  screens.push_back(mesh);
  for (const Screen& screen : screens) {
    std::string error;
    auto surface = MakeSurface(screen, &error);
    ASSERT_TRUE(surface) << error;
    int hits = 0;
    for (double dx = -0.4; dx <= 0.4; dx += 0.1) {
      for (double dy = -0.4; dy <= 0.4; dy += 0.1) {
        const Ray ray{{0.1, 0.05, 0.5}, glm::normalize(dvec3(dx, dy, -1))};
        Hit hit;
        if (!surface->FirstHit(ray, hit)) {
          continue;
        }
        ++hits;
        EXPECT_NEAR(glm::length(hit.point - (ray.origin + hit.t * ray.direction)), 0, 1e-12);
        EXPECT_NEAR(glm::length(surface->NormalAt(hit.point) - hit.normal), 0, 1e-9);
      }
    }
    EXPECT_GT(hits, 0);
  }
}

// ---------------------------------------------------------------------------
// Occlusion: hidden and off-screen pixels are invalid.

// A bowl: three quarters of a sphere opening towards the camera, which looks
// in from outside; the lip hides the wall just behind it.
Scene DomeRimScene() {
  Scene s = test::PlaneScene();
  s.screen.kind = ScreenKind::kDome;
  s.screen.dome = {3.0, 90, 135};
  s.projectors[0] = test::SmallProjector({0, 0, 0}, {1, 0, 0.8});
  s.projectors[0].intrinsics.throwRatio = 0.5;
  s.camera.pose.position = {0, 0, 6};
  s.camera.pose.lookAt = LookAt{{0, 0, 0}, {0, 1, 0}};
  s.camera.intrinsics.focal = Vec2{250, 250};
  return s;
}

TEST(Occlusion, DomeRimHidesTheWallBehindIt) {
  const Scene scene = DomeRimScene();
  auto rig = test::MakeRig(scene);
  const PairTruth t = rig->GetPairTruth(0);
  const cv::Vec3d cam(0, 0, 6);
  const cv::Matx33d r = test::WorldToDevice({0, 0, 6}, {0, 0, 0}, {0, 1, 0});
  const double radius = 3;
  const double cosCut = std::cos(135 * kPi / 180);
  // Cap membership with pole -z.
  auto inCap = [&](const cv::Vec3d& p) { return -p[2] / radius >= cosCut; };
  int occluded = 0;
  int visible = 0;
  int disagreements = 0;
  int offScreen = 0;
  for (size_t i = 0; i < t.screenPoints.size(); ++i) {
    if (!t.screenPointValid[i]) {
      EXPECT_EQ(t.p2c[3 * i + 2], 0.0);
      EXPECT_EQ(t.p2c[3 * i], -1.0);
      ++offScreen;
      continue;
    }
    const cv::Vec3d x(t.screenPoints[i].x, t.screenPoints[i].y, t.screenPoints[i].z);
    ASSERT_NEAR(cv::norm(x), radius, 1e-9);
    ASSERT_TRUE(inCap(x));
    // Seen when it faces the camera (inner side), lies on its image and no
    // earlier crossing of the segment with the sphere belongs to the cap.
    const cv::Vec3d d = x - cam;
    const double a = d.dot(d);
    const double b = 2 * cam.dot(d);
    const double c = cam.dot(cam) - radius * radius;
    const double disc = std::sqrt(std::max(0.0, b * b - 4 * a * c));
    bool hidden = false;
    for (double root : {(-b - disc) / (2 * a), (-b + disc) / (2 * a)}) {
      if (root > 1e-9 && root < 1 - 1e-7 && inCap(cam + root * d)) {
        hidden = true;
      }
    }
    const bool faces = (cam - x).dot(-x) > 0;
    const cv::Vec3d device = r * d;
    const double u = 250 * device[0] / device[2] + 239.5;
    const double v = 250 * device[1] / device[2] + 149.5;
    const bool onImage = device[2] > 0 && u >= -0.5 && u < 479.5 && v >= -0.5 && v < 299.5;
    const bool expected = onImage && faces && !hidden;
    if (onImage && faces && hidden) {
      ++occluded;
    }
    if (expected) {
      ++visible;
    }
    if (expected != (t.p2c[3 * i + 2] > 0.5)) {
      ++disagreements;
    }
  }
  EXPECT_GT(occluded, 1000);
  EXPECT_GT(visible, 1000);
  EXPECT_GT(offScreen, 100);
  // Only pixels grazing the rim may fall either way.
  EXPECT_LE(disagreements, 20);
}

// A wall that folds forward over itself: seen from the right, the forward
// panel hides part of the wall to its left.
TEST(Occlusion, MeshFoldHidesThePanelBehindIt) {
  Scene s = test::PlaneScene();
  s.screen.kind = ScreenKind::kMesh;
  // Cross-section A(-1, 0) -> B(0.6, 0) -> C(0, 0.5), extruded over y in +-0.6.
  const double xs[3] = {-1, 0.6, 0};
  const double zs[3] = {0, 0, 0.5};
  for (int k = 0; k < 3; ++k) {
    s.screen.mesh.vertices.push_back({xs[k], -0.6, zs[k]});
    s.screen.mesh.vertices.push_back({xs[k], 0.6, zs[k]});
  }
  s.screen.mesh.triangles = {{0, 2, 3}, {0, 3, 1}, {2, 4, 5}, {2, 5, 3}};
  s.projectors[0] = test::SmallProjector({0.1, 0, 2.5}, {0, 0, 0});
  s.camera.pose.position = {1.2, 0.1, 2.2};
  s.camera.pose.lookAt = LookAt{{0, 0, 0}, {0, 1, 0}};
  auto rig = test::MakeRig(s);
  const PairTruth t = rig->GetPairTruth(0);

  // 2D segment crossing in x-z, with the crossing's height inside the panels.
  auto crosses = [&](const cv::Vec3d& from, const cv::Vec3d& to) {
    for (int k = 0; k < 2; ++k) {
      const cv::Vec2d p(from[0], from[2]);
      const cv::Vec2d r(to[0] - from[0], to[2] - from[2]);
      const cv::Vec2d q(xs[k], zs[k]);
      const cv::Vec2d e(xs[k + 1] - xs[k], zs[k + 1] - zs[k]);
      const double denom = r[0] * e[1] - r[1] * e[0];
      if (std::abs(denom) < 1e-15) {
        continue;
      }
      const cv::Vec2d w = q - p;
      const double tt = (w[0] * e[1] - w[1] * e[0]) / denom;
      const double ss = (w[0] * r[1] - w[1] * r[0]) / denom;
      const double y = from[1] + tt * (to[1] - from[1]);
      if (tt > 1e-9 && tt < 1 - 1e-7 && ss >= 0 && ss <= 1 && std::abs(y) <= 0.6) {
        return true;
      }
    }
    return false;
  };
  const cv::Vec3d cam(1.2, 0.1, 2.2);
  const cv::Vec3d projector(0.1, 0, 2.5);
  const cv::Matx33d r = test::WorldToDevice({1.2, 0.1, 2.2}, {0, 0, 0}, {0, 1, 0});
  auto onImage = [&](const cv::Vec3d& x) {
    const cv::Vec3d d = r * (x - cam);
    const double u = 600 * d[0] / d[2] + 239.5;
    const double v = 600 * d[1] / d[2] + 149.5;
    return d[2] > 0 && u >= -0.5 && u < 479.5 && v >= -0.5 && v < 299.5;
  };
  int hidden = 0;
  int seen = 0;
  int disagreements = 0;
  for (size_t i = 0; i < t.screenPoints.size(); ++i) {
    if (!t.screenPointValid[i]) {
      continue;
    }
    const cv::Vec3d x(t.screenPoints[i].x, t.screenPoints[i].y, t.screenPoints[i].z);
    // The lit point is the projector's first hit.
    ASSERT_FALSE(crosses(projector, x));
    const bool camSees = onImage(x) && !crosses(cam, x);
    (camSees ? seen : hidden)++;
    if (camSees != (t.p2c[3 * i + 2] > 0.5)) {
      ++disagreements;
    }
  }
  EXPECT_GT(hidden, 1000);
  EXPECT_GT(seen, 1000);
  EXPECT_LE(disagreements, 20);
}

}  // namespace
}  // namespace sim
