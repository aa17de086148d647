#include "sim/Geometry.h"

#include <cmath>

namespace sim {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// glm matrices are built from columns; these take rows for readability.
dmat3 FromRows(const dvec3& r0, const dvec3& r1, const dvec3& r2) {
  return glm::transpose(dmat3(r0, r1, r2));
}

dmat3 RotationFromAngles(const Rotation& r) {
  const double y = r.yaw * kDegree;
  const double p = r.pitch * kDegree;
  const double q = r.roll * kDegree;
  const dmat3 ry = FromRows({std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)});
  const dmat3 rx = FromRows({1, 0, 0}, {0, std::cos(p), -std::sin(p)}, {0, std::sin(p), std::cos(p)});
  const dmat3 rz = FromRows({std::cos(q), -std::sin(q), 0}, {std::sin(q), std::cos(q), 0}, {0, 0, 1});
  return ry * rx * rz;
}

}  // namespace

bool DeviceRotation(const Pose& pose, dmat3& out) {
  if (pose.lookAt) {
    const dvec3 position = ToGlm(pose.position);
    const dvec3 toTarget = ToGlm(pose.lookAt->target) - position;
    const dvec3 up = ToGlm(pose.lookAt->up);
    const double distance = glm::length(toTarget);
    const double upLength = glm::length(up);
    if (!(distance > 1e-9) || !(upLength > 1e-12)) {
      return false;
    }
    const dvec3 forward = toTarget / distance;
    const dvec3 side = glm::cross(forward, up / upLength);
    // An up vector within about 0.06 degrees of the view direction leaves the
    // roll undefined.
    if (!(glm::length(side) > 1e-3)) {
      return false;
    }
    const dvec3 right = glm::normalize(side);
    const dvec3 down = glm::cross(forward, right);
    out = dmat3(right, down, forward);
    return true;
  }
  const Rotation rotation = pose.rotation.value_or(Rotation{});
  // A device at rest looks along -z with its image's down along -y.
  const dmat3 rest(dvec3(1, 0, 0), dvec3(0, -1, 0), dvec3(0, 0, -1));
  out = RotationFromAngles(rotation) * rest;
  return true;
}

dmat3 ScreenRotation(const Rotation& rotation) { return RotationFromAngles(rotation); }

}  // namespace sim
