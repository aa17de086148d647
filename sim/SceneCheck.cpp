// The checks every scene passes before a rig is built from it: ranges, counts,
// mesh indices, poses, lenses, and that every device sees the screen.

#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "sim/DeviceModel.h"
#include "sim/Scene.h"
#include "sim/Surface.h"

namespace sim {

namespace {

std::string Number(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

class Checker {
 public:
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  void Fail(const std::string& path, const std::string& message) {
    if (error_.empty()) {
      error_ = path + ": " + message;
    }
  }
  // lo < value <= hi when `openLow`, else lo <= value <= hi.
  void Range(const std::string& path, double value, double lo, double hi, bool openLow = false) {
    const bool inside = std::isfinite(value) && (openLow ? value > lo : value >= lo) && value <= hi;
    if (!inside) {
      Fail(path, std::string("must be in ") + (openLow ? "(" : "[") + Number(lo) + ", " + Number(hi) +
                     "] (got " + Number(value) + ")");
    }
  }
  void Below(const std::string& path, double value, double lo, double hi) {
    if (!(std::isfinite(value) && value >= lo && value < hi)) {
      Fail(path, "must be in [" + Number(lo) + ", " + Number(hi) + ") (got " + Number(value) + ")");
    }
  }
  void Integer(const std::string& path, int64_t value, int64_t lo, int64_t hi) {
    if (value < lo || value > hi) {
      Fail(path, "must be an integer in " + std::to_string(lo) + ".." + std::to_string(hi) + " (got " +
                     std::to_string(value) + ")");
    }
  }
  void Point(const std::string& path, const Vec3& v) {
    Range(path + "[0]", v.x, -limits::kMaxCoordinate, limits::kMaxCoordinate);
    Range(path + "[1]", v.y, -limits::kMaxCoordinate, limits::kMaxCoordinate);
    Range(path + "[2]", v.z, -limits::kMaxCoordinate, limits::kMaxCoordinate);
  }
  void Rgb(const std::string& path, const std::array<double, 3>& v, double lo, double hi, bool openLow) {
    for (int i = 0; i < 3; ++i) {
      Range(path + "[" + std::to_string(i) + "]", v[i], lo, hi, openLow);
    }
  }
  void CheckPose(const std::string& path, const Pose& pose, bool device) {
    Point(path + ".position", pose.position);
    if (pose.rotation && pose.lookAt) {
      Fail(path, "give either rotation or lookAt, not both");
    }
    if (pose.rotation) {
      Range(path + ".rotation.yaw", pose.rotation->yaw, -360, 360);
      Range(path + ".rotation.pitch", pose.rotation->pitch, -360, 360);
      Range(path + ".rotation.roll", pose.rotation->roll, -360, 360);
    }
    if (pose.lookAt) {
      if (!device) {
        Fail(path + ".lookAt", "a screen is placed with a rotation");
      }
      Point(path + ".lookAt", pose.lookAt->target);
      Point(path + ".up", pose.lookAt->up);
    }
  }
  void Size(const std::string& path, int32_t width, int32_t height, int64_t maxPixels) {
    Integer(path + ".width", width, 1, limits::kMaxImageSide);
    Integer(path + ".height", height, 1, limits::kMaxImageSide);
    if (Ok() && int64_t{width} * height > maxPixels) {
      Fail(path, "more than " + std::to_string(maxPixels) + " pixels");
    }
  }
  void CheckIntrinsics(const std::string& path, const Intrinsics& in) {
    if (in.focal.has_value() == in.throwRatio.has_value()) {
      Fail(path, "give either focal or throwRatio");
    }
    if (in.focal) {
      Range(path + ".focal[0]", in.focal->x, 0, 1e6, true);
      Range(path + ".focal[1]", in.focal->y, 0, 1e6, true);
    }
    if (in.throwRatio) {
      Range(path + ".throwRatio", *in.throwRatio, 0, 100, true);
    }
    if (in.principalPoint) {
      Range(path + ".principalPoint[0]", in.principalPoint->x, -1e6, 1e6);
      Range(path + ".principalPoint[1]", in.principalPoint->y, -1e6, 1e6);
    }
    Range(path + ".lensShift[0]", in.lensShift.x, -10, 10);
    Range(path + ".lensShift[1]", in.lensShift.y, -10, 10);
  }

 private:
  std::string error_;
};

void CheckRanges(const Scene& s, Checker& c) {
  c.Integer("version", s.version, kSceneVersion, kSceneVersion);
  c.Integer("subsamples", s.subsamples, 1, limits::kMaxSubsamples);
  c.Range("ambient", s.ambient, 0, 1e6);

  const Screen& screen = s.screen;
  c.CheckPose("screen.pose", screen.pose, false);
  c.Range("screen.albedo", screen.albedo, 0, 1);
  switch (screen.kind) {
    case ScreenKind::kPlane:
      c.Range("screen.width", screen.plane.width, 0, limits::kMaxCoordinate, true);
      c.Range("screen.height", screen.plane.height, 0, limits::kMaxCoordinate, true);
      break;
    case ScreenKind::kCylinder:
      c.Range("screen.radius", screen.cylinder.radius, 0, limits::kMaxCoordinate, true);
      c.Range("screen.height", screen.cylinder.height, 0, limits::kMaxCoordinate, true);
      c.Range("screen.startAngle", screen.cylinder.startAngle, -360, 360);
      c.Range("screen.endAngle", screen.cylinder.endAngle, screen.cylinder.startAngle,
              screen.cylinder.startAngle + 360, true);
      break;
    case ScreenKind::kDome:
      c.Range("screen.radius", screen.dome.radius, 0, limits::kMaxCoordinate, true);
      c.Range("screen.tilt", screen.dome.tilt, -180, 180);
      c.Range("screen.cutAngle", screen.dome.cutAngle, 0, 180, true);
      break;
    case ScreenKind::kMesh: {
      const MeshShape& mesh = screen.mesh;
      const int64_t vertices = static_cast<int64_t>(mesh.vertices.size());
      c.Integer("screen.vertices", vertices, 3, limits::kMaxMeshVertices);
      c.Integer("screen.triangles", static_cast<int64_t>(mesh.triangles.size()), 1,
                limits::kMaxMeshTriangles);
      if (!c.Ok()) {
        break;
      }
      for (size_t i = 0; i < mesh.vertices.size() && c.Ok(); ++i) {
        c.Point("screen.vertices[" + std::to_string(i) + "]", mesh.vertices[i]);
      }
      for (size_t i = 0; i < mesh.triangles.size() && c.Ok(); ++i) {
        for (int k = 0; k < 3; ++k) {
          c.Integer("screen.triangles[" + std::to_string(i) + "][" + std::to_string(k) + "]",
                    mesh.triangles[i][k], 0, vertices - 1);
        }
      }
      break;
    }
  }

  c.Integer("projectors", static_cast<int64_t>(s.projectors.size()), 1, limits::kMaxProjectors);
  for (size_t i = 0; i < s.projectors.size() && c.Ok(); ++i) {
    const Projector& p = s.projectors[i];
    const std::string path = "projectors[" + std::to_string(i) + "]";
    c.Size(path, p.width, p.height, limits::kMaxProjectorPixels);
    c.Range(path + ".refreshRate", p.refreshRate, 0, 1000, true);
    c.CheckPose(path + ".pose", p.pose, true);
    c.CheckIntrinsics(path, p.intrinsics);
    c.Rgb(path + ".gamma", p.gamma, 0.1, 10, false);
    c.Below(path + ".blackLeak", p.blackLeak, 0, 1);
    c.Range(path + ".peak", p.peak, 0, 1e6, true);
    c.Rgb(path + ".whitePoint", p.whitePoint, 0, 10, false);
    c.Range(path + ".falloff", p.falloff, 0, 1, true);
  }

  const Camera& cam = s.camera;
  c.Size("camera", cam.width, cam.height, limits::kMaxCameraPixels);
  c.CheckPose("camera.pose", cam.pose, true);
  c.CheckIntrinsics("camera", cam.intrinsics);
  for (const auto& [name, value] : {std::pair{"k1", cam.lens.k1},
                                    {"k2", cam.lens.k2},
                                    {"k3", cam.lens.k3},
                                    {"k4", cam.lens.k4},
                                    {"p1", cam.lens.p1},
                                    {"p2", cam.lens.p2}}) {
    c.Range(std::string("camera.lens.") + name, value, -1000, 1000);
  }
  c.Range("camera.exposure", cam.exposure, 0, 1000, true);
  c.Range("camera.gain", cam.gain, 0, 100, true);
  c.Rgb("camera.whiteBalance", cam.whiteBalance, 0, 8, true);
  c.Range("camera.readNoise", cam.readNoise, 0, 255);
  c.Range("camera.shotNoise", cam.shotNoise, 0, 255);
  c.Range("camera.blur", cam.blur, 0, 20);
  c.Range("camera.vignetting", cam.vignetting, 0, 1, true);
  c.Range("camera.responseGamma", cam.responseGamma, 0.1, 10);
  c.Range("camera.frameRate", cam.frameRate, 0, 1000, true);
  c.Range("camera.latency", cam.latency, 0, 10000);
  c.Range("camera.jitter", cam.jitter, 0, 10000);

  c.Size("operatorMonitor", s.operatorMonitor.width, s.operatorMonitor.height, limits::kMaxCameraPixels);
  c.Range("operatorMonitor.refreshRate", s.operatorMonitor.refreshRate, 0, 1000, true);
}

// A device must see the front of the screen through at least one pixel of a
// coarse grid over its image; otherwise it looks away from it.
bool SeesScreen(const DeviceModel& device, const Surface& surface) {
  const int steps = 16;
  for (int j = 0; j <= steps; ++j) {
    for (int i = 0; i <= steps; ++i) {
      const double u = -0.5 + device.Width() * double(i) / steps;
      const double v = -0.5 + device.Height() * double(j) / steps;
      Ray ray;
      Hit hit;
      if (device.PixelRay(u, v, ray) && surface.FirstHit(ray, hit) && hit.front) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool CheckScene(const Scene& scene, std::string* error) {
  Checker c;
  CheckRanges(scene, c);
  if (!c.Ok()) {
    if (error) *error = c.Error();
    return false;
  }
  std::string message;
  const std::unique_ptr<Surface> surface = MakeSurface(scene.screen, &message);
  if (!surface) {
    if (error) *error = "screen: " + message;
    return false;
  }
  for (size_t i = 0; i <= scene.projectors.size(); ++i) {
    const bool isCamera = i == scene.projectors.size();
    const std::string path = isCamera ? "camera" : "projectors[" + std::to_string(i) + "]";
    DeviceModel model;
    const bool built = isCamera ? DeviceModel::ForCamera(scene.camera, model, &message)
                                : DeviceModel::ForProjector(scene.projectors[i], model, &message);
    if (!built) {
      // The model's message starts with the device kind; the path replaces it.
      const size_t colon = message.find(": ");
      if (error) *error = path + ": " + (colon == std::string::npos ? message : message.substr(colon + 2));
      return false;
    }
    if (!SeesScreen(model, *surface)) {
      if (error) *error = path + ".pose: looks away from the screen (no pixel sees its front)";
      return false;
    }
  }
  return true;
}

}  // namespace sim
