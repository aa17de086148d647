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

std::string number(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

class Checker {
 public:
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  void fail(const std::string& path, const std::string& message) {
    if (error_.empty()) {
      error_ = path + ": " + message;
    }
  }
  // lo < value <= hi when `openLow`, else lo <= value <= hi.
  void range(const std::string& path, double value, double lo, double hi, bool openLow = false) {
    const bool inside = std::isfinite(value) && (openLow ? value > lo : value >= lo) && value <= hi;
    if (!inside) {
      fail(path, std::string("must be in ") + (openLow ? "(" : "[") + number(lo) + ", " + number(hi) +
                     "] (got " + number(value) + ")");
    }
  }
  void below(const std::string& path, double value, double lo, double hi) {
    if (!(std::isfinite(value) && value >= lo && value < hi)) {
      fail(path, "must be in [" + number(lo) + ", " + number(hi) + ") (got " + number(value) + ")");
    }
  }
  void integer(const std::string& path, int64_t value, int64_t lo, int64_t hi) {
    if (value < lo || value > hi) {
      fail(path, "must be an integer in " + std::to_string(lo) + ".." + std::to_string(hi) + " (got " +
                     std::to_string(value) + ")");
    }
  }
  void point(const std::string& path, const Vec3& v) {
    range(path + "[0]", v.x, -limits::kMaxCoordinate, limits::kMaxCoordinate);
    range(path + "[1]", v.y, -limits::kMaxCoordinate, limits::kMaxCoordinate);
    range(path + "[2]", v.z, -limits::kMaxCoordinate, limits::kMaxCoordinate);
  }
  void rgb(const std::string& path, const std::array<double, 3>& v, double lo, double hi, bool openLow) {
    for (int i = 0; i < 3; ++i) {
      range(path + "[" + std::to_string(i) + "]", v[i], lo, hi, openLow);
    }
  }
  void pose(const std::string& path, const Pose& pose, bool device) {
    point(path + ".position", pose.position);
    if (pose.rotation && pose.lookAt) {
      fail(path, "give either rotation or lookAt, not both");
    }
    if (pose.rotation) {
      range(path + ".rotation.yaw", pose.rotation->yaw, -360, 360);
      range(path + ".rotation.pitch", pose.rotation->pitch, -360, 360);
      range(path + ".rotation.roll", pose.rotation->roll, -360, 360);
    }
    if (pose.lookAt) {
      if (!device) {
        fail(path + ".lookAt", "a screen is placed with a rotation");
      }
      point(path + ".lookAt", pose.lookAt->target);
      point(path + ".up", pose.lookAt->up);
    }
  }
  void size(const std::string& path, int32_t width, int32_t height, int64_t maxPixels) {
    integer(path + ".width", width, 1, limits::kMaxImageSide);
    integer(path + ".height", height, 1, limits::kMaxImageSide);
    if (ok() && int64_t{width} * height > maxPixels) {
      fail(path, "more than " + std::to_string(maxPixels) + " pixels");
    }
  }
  void intrinsics(const std::string& path, const Intrinsics& in) {
    if (in.focal.has_value() == in.throwRatio.has_value()) {
      fail(path, "give either focal or throwRatio");
    }
    if (in.focal) {
      range(path + ".focal[0]", in.focal->x, 0, 1e6, true);
      range(path + ".focal[1]", in.focal->y, 0, 1e6, true);
    }
    if (in.throwRatio) {
      range(path + ".throwRatio", *in.throwRatio, 0, 100, true);
    }
    if (in.principalPoint) {
      range(path + ".principalPoint[0]", in.principalPoint->x, -1e6, 1e6);
      range(path + ".principalPoint[1]", in.principalPoint->y, -1e6, 1e6);
    }
    range(path + ".lensShift[0]", in.lensShift.x, -10, 10);
    range(path + ".lensShift[1]", in.lensShift.y, -10, 10);
  }

 private:
  std::string error_;
};

void checkRanges(const Scene& s, Checker& c) {
  c.integer("version", s.version, kSceneVersion, kSceneVersion);
  c.integer("subsamples", s.subsamples, 1, limits::kMaxSubsamples);
  c.range("ambient", s.ambient, 0, 1e6);

  const Screen& screen = s.screen;
  c.pose("screen.pose", screen.pose, false);
  c.range("screen.albedo", screen.albedo, 0, 1);
  switch (screen.kind) {
    case ScreenKind::Plane:
      c.range("screen.width", screen.plane.width, 0, limits::kMaxCoordinate, true);
      c.range("screen.height", screen.plane.height, 0, limits::kMaxCoordinate, true);
      break;
    case ScreenKind::Cylinder:
      c.range("screen.radius", screen.cylinder.radius, 0, limits::kMaxCoordinate, true);
      c.range("screen.height", screen.cylinder.height, 0, limits::kMaxCoordinate, true);
      c.range("screen.startAngle", screen.cylinder.startAngle, -360, 360);
      c.range("screen.endAngle", screen.cylinder.endAngle, screen.cylinder.startAngle,
              screen.cylinder.startAngle + 360, true);
      break;
    case ScreenKind::Dome:
      c.range("screen.radius", screen.dome.radius, 0, limits::kMaxCoordinate, true);
      c.range("screen.tilt", screen.dome.tilt, -180, 180);
      c.range("screen.cutAngle", screen.dome.cutAngle, 0, 180, true);
      break;
    case ScreenKind::Mesh: {
      const MeshShape& mesh = screen.mesh;
      const int64_t vertices = static_cast<int64_t>(mesh.vertices.size());
      c.integer("screen.vertices", vertices, 3, limits::kMaxMeshVertices);
      c.integer("screen.triangles", static_cast<int64_t>(mesh.triangles.size()), 1,
                limits::kMaxMeshTriangles);
      if (!c.ok()) {
        break;
      }
      for (size_t i = 0; i < mesh.vertices.size() && c.ok(); ++i) {
        c.point("screen.vertices[" + std::to_string(i) + "]", mesh.vertices[i]);
      }
      for (size_t i = 0; i < mesh.triangles.size() && c.ok(); ++i) {
        for (int k = 0; k < 3; ++k) {
          c.integer("screen.triangles[" + std::to_string(i) + "][" + std::to_string(k) + "]",
                    mesh.triangles[i][k], 0, vertices - 1);
        }
      }
      break;
    }
  }

  c.integer("projectors", static_cast<int64_t>(s.projectors.size()), 1, limits::kMaxProjectors);
  for (size_t i = 0; i < s.projectors.size() && c.ok(); ++i) {
    const Projector& p = s.projectors[i];
    const std::string path = "projectors[" + std::to_string(i) + "]";
    c.size(path, p.width, p.height, limits::kMaxProjectorPixels);
    c.range(path + ".refreshRate", p.refreshRate, 0, 1000, true);
    c.pose(path + ".pose", p.pose, true);
    c.intrinsics(path, p.intrinsics);
    c.rgb(path + ".gamma", p.gamma, 0.1, 10, false);
    c.below(path + ".blackLeak", p.blackLeak, 0, 1);
    c.range(path + ".peak", p.peak, 0, 1e6, true);
    c.rgb(path + ".whitePoint", p.whitePoint, 0, 10, false);
    c.range(path + ".falloff", p.falloff, 0, 1, true);
  }

  const Camera& cam = s.camera;
  c.size("camera", cam.width, cam.height, limits::kMaxCameraPixels);
  c.pose("camera.pose", cam.pose, true);
  c.intrinsics("camera", cam.intrinsics);
  for (const auto& [name, value] : {std::pair{"k1", cam.lens.k1},
                                    {"k2", cam.lens.k2},
                                    {"k3", cam.lens.k3},
                                    {"k4", cam.lens.k4},
                                    {"p1", cam.lens.p1},
                                    {"p2", cam.lens.p2}}) {
    c.range(std::string("camera.lens.") + name, value, -1000, 1000);
  }
  c.range("camera.exposure", cam.exposure, 0, 1000, true);
  c.range("camera.gain", cam.gain, 0, 100, true);
  c.rgb("camera.whiteBalance", cam.whiteBalance, 0, 8, true);
  c.range("camera.readNoise", cam.readNoise, 0, 255);
  c.range("camera.shotNoise", cam.shotNoise, 0, 255);
  c.range("camera.blur", cam.blur, 0, 20);
  c.range("camera.vignetting", cam.vignetting, 0, 1, true);
  c.range("camera.responseGamma", cam.responseGamma, 0.1, 10);
  c.range("camera.frameRate", cam.frameRate, 0, 1000, true);
  c.range("camera.latency", cam.latency, 0, 10000);
  c.range("camera.jitter", cam.jitter, 0, 10000);

  c.size("operatorMonitor", s.operatorMonitor.width, s.operatorMonitor.height, limits::kMaxCameraPixels);
  c.range("operatorMonitor.refreshRate", s.operatorMonitor.refreshRate, 0, 1000, true);
}

// A device must see the front of the screen through at least one pixel of a
// coarse grid over its image; otherwise it looks away from it.
bool seesScreen(const DeviceModel& device, const Surface& surface) {
  const int steps = 16;
  for (int j = 0; j <= steps; ++j) {
    for (int i = 0; i <= steps; ++i) {
      const double u = -0.5 + device.width() * double(i) / steps;
      const double v = -0.5 + device.height() * double(j) / steps;
      Ray ray;
      Hit hit;
      if (device.pixelRay(u, v, ray) && surface.firstHit(ray, hit) && hit.front) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool checkScene(const Scene& scene, std::string* error) {
  Checker c;
  checkRanges(scene, c);
  if (!c.ok()) {
    if (error) *error = c.error();
    return false;
  }
  std::string message;
  const std::unique_ptr<Surface> surface = makeSurface(scene.screen, &message);
  if (!surface) {
    if (error) *error = "screen: " + message;
    return false;
  }
  for (size_t i = 0; i <= scene.projectors.size(); ++i) {
    const bool isCamera = i == scene.projectors.size();
    const std::string path = isCamera ? "camera" : "projectors[" + std::to_string(i) + "]";
    DeviceModel model;
    const bool built = isCamera ? DeviceModel::forCamera(scene.camera, model, &message)
                                : DeviceModel::forProjector(scene.projectors[i], model, &message);
    if (!built) {
      // The model's message starts with the device kind; the path replaces it.
      const size_t colon = message.find(": ");
      if (error) *error = path + ": " + (colon == std::string::npos ? message : message.substr(colon + 2));
      return false;
    }
    if (!seesScreen(model, *surface)) {
      if (error) *error = path + ".pose: looks away from the screen (no pixel sees its front)";
      return false;
    }
  }
  return true;
}

}  // namespace sim
