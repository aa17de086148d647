#pragma once
// The description of a simulated rig: one screen, its projectors, one camera
// and the room's ambient light. Scenes are read from and written to JSON
// scene files (keys documented in sim/README.md). Units are metres, degrees
// and milliseconds.
//
// World frame: right-handed, y up; an audience looks along -z. Device frame:
// x right, y down, z along the optical axis (the OpenCV convention). Pixel
// coordinates put the centre of pixel (i, j) at (i, j).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Bounds checked before anything is allocated from a scene file.
namespace limits {
inline constexpr int32_t kMaxImageSide = 8192;
// Projector pixel indices share a 32-bit word with the projector number.
inline constexpr int64_t kMaxProjectorPixels = int64_t{1} << 26;
inline constexpr int64_t kMaxCameraPixels = int64_t{1} << 25;
inline constexpr int32_t kMaxProjectors = 64;
inline constexpr int32_t kMaxSubsamples = 8;
inline constexpr int64_t kMaxMeshVertices = 4'000'000;
inline constexpr int64_t kMaxMeshTriangles = 8'000'000;
inline constexpr int64_t kMaxSceneFileBytes = int64_t{256} << 20;
inline constexpr int64_t kMaxObjFileBytes = int64_t{1} << 30;
inline constexpr double kMaxCoordinate = 1e4;  // metres
}  // namespace limits

inline constexpr int32_t kSceneVersion = 1;

struct Vec2 {
  double x = 0;
  double y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// Turns applied in the order roll, pitch, yaw (all about world axes). With all
// three at zero a device looks along -z with the image's up along +y, and a
// screen keeps its local axes equal to the world axes. Yaw turns about +y
// (positive turns the view left), pitch about +x (positive turns it up), roll
// about +z.
struct Rotation {
  double yaw = 0;
  double pitch = 0;
  double roll = 0;
  friend bool operator==(const Rotation&, const Rotation&) = default;
};

struct LookAt {
  Vec3 target;
  Vec3 up{0, 1, 0};
  friend bool operator==(const LookAt&, const LookAt&) = default;
};

// Position plus exactly one of rotation or look-at (screens: rotation only).
struct Pose {
  Vec3 position;
  std::optional<Rotation> rotation;
  std::optional<LookAt> lookAt;
  friend bool operator==(const Pose&, const Pose&) = default;
};

// Focal lengths in pixels, or a throw ratio (distance / image width, which
// gives fx = fy = ratio x width). The principal point defaults to the image
// centre ((w - 1) / 2, (h - 1) / 2); a lens shift moves the picture by a
// fraction of its size: +x to the right, +y up.
struct Intrinsics {
  std::optional<Vec2> focal;
  std::optional<double> throwRatio;
  std::optional<Vec2> principalPoint;
  Vec2 lensShift;
  friend bool operator==(const Intrinsics&, const Intrinsics&) = default;
};

enum class ScreenKind : int32_t { kPlane = 0, kCylinder = 1, kDome = 2, kMesh = 3 };

// A rectangle in the local x-y plane, centred on the pose, front facing +z.
struct PlaneShape {
  double width = 0;
  double height = 0;
  friend bool operator==(const PlaneShape&, const PlaneShape&) = default;
};

// Axis along local y through the pose; the arc at angle a lies at
// (r sin a, y, -r cos a), so angle 0 is straight ahead of an audience at the
// axis. Seen from inside.
struct CylinderShape {
  double radius = 0;
  double height = 0;
  double startAngle = 0;
  double endAngle = 0;
  friend bool operator==(const CylinderShape&, const CylinderShape&) = default;
};

// A sphere cap around the pose, seen from inside. Its pole is local +y turned
// by `tilt` degrees towards -z; it holds the points within `cutAngle` degrees
// of the pole (90 is a hemisphere).
struct DomeShape {
  double radius = 0;
  double tilt = 0;
  double cutAngle = 0;
  friend bool operator==(const DomeShape&, const DomeShape&) = default;
};

// Triangles in the local frame, given inline or read from a Wavefront OBJ file
// (relative to the scene file). Lit and seen from both sides.
struct MeshShape {
  std::string objFile;  // empty: the mesh is inline
  std::vector<Vec3> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
  friend bool operator==(const MeshShape&, const MeshShape&) = default;
};

struct Screen {
  ScreenKind kind = ScreenKind::kPlane;
  Pose pose;
  double albedo = 1.0;  // Lambertian reflectance
  PlaneShape plane;
  CylinderShape cylinder;
  DomeShape dome;
  MeshShape mesh;
  // Compares the shape of the screen's kind only: the others are not part of it.
  friend bool operator==(const Screen& a, const Screen& b) {
    if (a.kind != b.kind || !(a.pose == b.pose) || a.albedo != b.albedo) {
      return false;
    }
    switch (a.kind) {
      case ScreenKind::kPlane:
        return a.plane == b.plane;
      case ScreenKind::kCylinder:
        return a.cylinder == b.cylinder;
      case ScreenKind::kDome:
        return a.dome == b.dome;
      case ScreenKind::kMesh:
        return a.mesh == b.mesh;
    }
    return false;
  }
};

// Per-channel values are in the order red, green, blue.
struct Projector {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  double refreshRate = 60;  // Hz
  Pose pose;
  Intrinsics intrinsics;
  std::array<double, 3> gamma{2.2, 2.2, 2.2};
  double blackLeak = 0.001;  // fraction of white shown for level 0
  // Irradiance of full white on a surface 1 m away, head on, in camera
  // full-scale units per second of exposure.
  double peak = 50;
  std::array<double, 3> whitePoint{1, 1, 1};
  // Brightness at the image corner farthest from the lens centre relative to
  // the centre (1: no hot spot).
  double falloff = 1;
  friend bool operator==(const Projector&, const Projector&) = default;
};

enum class LensModel : int32_t { kPinhole = 0, kFisheye = 1 };

// Pinhole: k1, k2, k3 radial and p1, p2 tangential (OpenCV's order). Fisheye:
// the equidistant model with k1..k4 (cv::fisheye's).
struct Lens {
  LensModel model = LensModel::kPinhole;
  double k1 = 0;
  double k2 = 0;
  double k3 = 0;
  double k4 = 0;
  double p1 = 0;
  double p2 = 0;
  friend bool operator==(const Lens&, const Lens&) = default;
};

struct Camera {
  std::string name = "Simulated camera";
  int32_t width = 0;
  int32_t height = 0;
  Pose pose;
  Intrinsics intrinsics;
  Lens lens;
  double exposure = 20;  // ms
  double gain = 1;       // linear
  std::array<double, 3> whiteBalance{1, 1, 1};
  double readNoise = 0;      // standard deviation in 8-bit levels
  double shotNoise = 0;      // variance in 8-bit levels per level of signal
  double blur = 0;           // Gaussian point spread, sigma in pixels
  double vignetting = 1;     // corner / centre ratio
  double responseGamma = 1;  // output = full scale x linear^(1 / gamma)
  double frameRate = 30;     // Hz
  double latency = 100;      // ms from the end of exposure to delivery
  double jitter = 0;         // ms, added to the latency: uniform in [0, jitter]
  bool mixFrames = true;     // an exposure straddling a present mixes both images
  friend bool operator==(const Camera&, const Camera&) = default;
};

// The monitor the operator works on: listed as an output, never lit by a
// projector and never seen by the camera.
struct OperatorMonitor {
  int32_t width = 1920;
  int32_t height = 1080;
  double refreshRate = 60;
  friend bool operator==(const OperatorMonitor&, const OperatorMonitor&) = default;
};

struct Scene {
  int32_t version = kSceneVersion;
  uint64_t seed = 1;
  int32_t subsamples = 3;  // S x S stratified samples per camera pixel
  double ambient = 0;      // irradiance in the units of Projector::peak
  Screen screen;
  std::vector<Projector> projectors;
  Camera camera;
  OperatorMonitor operatorMonitor;
  friend bool operator==(const Scene&, const Scene&) = default;
};

// Reads a scene from JSON text. OBJ files are looked up relative to `baseDir`.
// Refuses unknown keys, missing required keys, values out of range, meshes with
// bad indices and impossible geometry (a device that does not look at the
// screen, a singular pose, a lens that folds over); the message names the JSON
// path. Returns false with `*error` set on refusal.
bool ParseScene(std::string_view json, const std::filesystem::path& baseDir, Scene& out, std::string* error);
bool LoadScene(const std::filesystem::path& file, Scene& out, std::string* error);

// The JSON text of a scene; reading it back gives an equal scene.
std::string FormatScene(const Scene& scene);
bool SaveScene(const std::filesystem::path& file, const Scene& scene, std::string* error);

// The checks ParseScene runs after reading the keys, for scenes built in code:
// ranges, mesh indices, poses, lenses and that every device sees the screen.
bool CheckScene(const Scene& scene, std::string* error);

}  // namespace sim
