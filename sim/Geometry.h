#pragma once
// Vector maths shared by the rig's sources and tests (internal: not part of
// the interface the platform layers use).

#include <glm/glm.hpp>

#include "sim/Scene.h"

namespace sim {

using dvec2 = glm::dvec2;
using dvec3 = glm::dvec3;
using dmat3 = glm::dmat3;

inline dvec3 ToGlm(const Vec3& v) noexcept { return {v.x, v.y, v.z}; }
inline Vec3 FromGlm(const dvec3& v) noexcept { return {v.x, v.y, v.z}; }

struct Ray {
  dvec3 origin;
  dvec3 direction;  // unit length
};

// Rotation taking device axes (x right, y down, z forward) to world axes.
// Returns false for a singular look-at (target at the position, or an up
// vector along the view direction).
bool DeviceRotation(const Pose& pose, dmat3& out);
// Rotation taking a screen's local axes to world axes.
dmat3 ScreenRotation(const Rotation& rotation);

}  // namespace sim
