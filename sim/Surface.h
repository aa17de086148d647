#pragma once
// Screen shapes as ray-cast surfaces (internal to the rig and its tests).
// Visibility everywhere is decided by casting the ray back: a screen point is
// lit by a projector, or seen by the camera, only when it is the first hit
// along that device's ray and faces it.

#include <memory>
#include <string>

#include "sim/Geometry.h"
#include "sim/Scene.h"

namespace sim {

struct Hit {
  double t = 0;  // distance along the ray
  dvec3 point{0};
  dvec3 normal{0};     // unit normal of the front side
  bool front = false;  // the ray arrived on the front side (always for two-sided surfaces)
};

class Surface {
 public:
  virtual ~Surface() = default;

  // First intersection beyond a small distance from the origin.
  virtual bool FirstHit(const Ray& ray, Hit& out) const = 0;
  // Front normal at a point of the surface (meshes: of the triangle holding it).
  virtual dvec3 NormalAt(const dvec3& point) const = 0;
  // True when no ray from `eye` meets the surface twice, so that from there no
  // part of the surface can hide another and the ray cast back can be skipped.
  virtual bool SingleHitFrom(const dvec3& eye) const = 0;
  virtual bool TwoSided() const = 0;

  double Albedo() const noexcept { return albedo_; }

 protected:
  explicit Surface(double albedo) : albedo_(albedo) {}

 private:
  double albedo_;
};

// Builds the surface of a screen record; the record must have passed the scene
// checks (a mesh's indices are checked again here).
std::unique_ptr<Surface> MakeSurface(const Screen& screen, std::string* error);

// Whether `point`, a point of the surface with front normal `normal`, is the
// first hit along the ray from `eye` and faces it.
bool VisibleFrom(const Surface& surface, bool singleHit, const dvec3& eye, const dvec3& point,
                 const dvec3& normal);

}  // namespace sim
