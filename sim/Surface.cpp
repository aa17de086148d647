#include "sim/Surface.h"

#include <cmath>

#include "sim/MeshSurface.h"

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr double kMinT = 1e-9;

// Roots of a t^2 + b t + c = 0 in ascending order, computed without the
// cancellation of the school formula.
bool SolveQuadratic(double a, double b, double c, double& t0, double& t1) {
  if (!(std::abs(a) > 1e-300)) {
    return false;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) {
    return false;
  }
  const double root = std::sqrt(disc);
  const double q = b < 0 ? -0.5 * (b - root) : -0.5 * (b + root);
  if (q == 0) {
    t0 = t1 = 0;
    return true;
  }
  t0 = q / a;
  t1 = c / q;
  if (t0 > t1) {
    std::swap(t0, t1);
  }
  return true;
}

// Shapes defined in a local frame: rays are moved into it, hits moved back.
class LocalSurface : public Surface {
 protected:
  LocalSurface(const Screen& screen)
      : Surface(screen.albedo),
        origin_(ToGlm(screen.pose.position)),
        rotation_(ScreenRotation(screen.pose.rotation.value_or(Rotation{}))),
        inverse_(glm::transpose(rotation_)) {}

  Ray ToLocal(const Ray& ray) const { return {inverse_ * (ray.origin - origin_), inverse_ * ray.direction}; }
  dvec3 PointToLocal(const dvec3& p) const { return inverse_ * (p - origin_); }
  dvec3 PointToWorld(const dvec3& p) const { return rotation_ * p + origin_; }
  dvec3 VectorToWorld(const dvec3& v) const { return rotation_ * v; }

  bool Finish(const Ray& worldRay, double t, const dvec3& localNormal, Hit& out) const {
    out.t = t;
    out.point = worldRay.origin + t * worldRay.direction;
    out.normal = VectorToWorld(localNormal);
    out.front = glm::dot(out.normal, worldRay.direction) < 0;
    return true;
  }

 private:
  dvec3 origin_;
  dmat3 rotation_;
  dmat3 inverse_;
};

class PlaneSurface final : public LocalSurface {
 public:
  explicit PlaneSurface(const Screen& screen)
      : LocalSurface(screen), halfWidth_(screen.plane.width / 2), halfHeight_(screen.plane.height / 2) {}

  bool FirstHit(const Ray& ray, Hit& out) const override {
    const Ray local = ToLocal(ray);
    if (local.direction.z == 0) {
      return false;
    }
    const double t = -local.origin.z / local.direction.z;
    if (!(t > kMinT)) {
      return false;
    }
    const double x = local.origin.x + t * local.direction.x;
    const double y = local.origin.y + t * local.direction.y;
    if (std::abs(x) > halfWidth_ || std::abs(y) > halfHeight_) {
      return false;
    }
    return Finish(ray, t, {0, 0, 1}, out);
  }
  dvec3 NormalAt(const dvec3&) const override { return VectorToWorld({0, 0, 1}); }
  bool SingleHitFrom(const dvec3&) const override { return true; }
  bool TwoSided() const override { return false; }

 private:
  double halfWidth_;
  double halfHeight_;
};

class CylinderSurface final : public LocalSurface {
 public:
  explicit CylinderSurface(const Screen& screen)
      : LocalSurface(screen),
        radius_(screen.cylinder.radius),
        halfHeight_(screen.cylinder.height / 2),
        start_(screen.cylinder.startAngle * kDegree),
        end_(screen.cylinder.endAngle * kDegree) {}

  bool FirstHit(const Ray& ray, Hit& out) const override {
    const Ray l = ToLocal(ray);
    const double a = l.direction.x * l.direction.x + l.direction.z * l.direction.z;
    const double b = 2 * (l.origin.x * l.direction.x + l.origin.z * l.direction.z);
    const double c = l.origin.x * l.origin.x + l.origin.z * l.origin.z - radius_ * radius_;
    double t[2];
    if (!SolveQuadratic(a, b, c, t[0], t[1])) {
      return false;
    }
    for (double ti : t) {
      if (!(ti > kMinT)) {
        continue;
      }
      const dvec3 p = l.origin + ti * l.direction;
      if (std::abs(p.y) > halfHeight_ || !InRange(std::atan2(p.x, -p.z))) {
        continue;
      }
      // The front side is the inside: its normal points at the axis.
      return Finish(ray, ti, dvec3(-p.x, 0, -p.z) / radius_, out);
    }
    return false;
  }
  dvec3 NormalAt(const dvec3& point) const override {
    const dvec3 p = PointToLocal(point);
    return VectorToWorld(glm::normalize(dvec3(-p.x, 0, -p.z)));
  }
  bool SingleHitFrom(const dvec3& eye) const override {
    const dvec3 p = PointToLocal(eye);
    return p.x * p.x + p.z * p.z < radius_ * radius_ * (1 - 1e-9);
  }
  bool TwoSided() const override { return false; }

 private:
  bool InRange(double angle) const {
    double a = std::fmod(angle - start_, 2 * kPi);
    if (a < 0) {
      a += 2 * kPi;
    }
    return start_ + a <= end_;
  }

  double radius_;
  double halfHeight_;
  double start_;
  double end_;
};

class DomeSurface final : public LocalSurface {
 public:
  explicit DomeSurface(const Screen& screen)
      : LocalSurface(screen),
        radius_(screen.dome.radius),
        pole_(0, std::cos(screen.dome.tilt * kDegree), -std::sin(screen.dome.tilt * kDegree)),
        cosCut_(std::cos(screen.dome.cutAngle * kDegree)) {}

  bool FirstHit(const Ray& ray, Hit& out) const override {
    const Ray l = ToLocal(ray);
    const double b = 2 * glm::dot(l.origin, l.direction);
    const double c = glm::dot(l.origin, l.origin) - radius_ * radius_;
    double t[2];
    if (!SolveQuadratic(glm::dot(l.direction, l.direction), b, c, t[0], t[1])) {
      return false;
    }
    for (double ti : t) {
      if (!(ti > kMinT)) {
        continue;
      }
      const dvec3 p = l.origin + ti * l.direction;
      if (glm::dot(p, pole_) < cosCut_ * radius_) {
        continue;
      }
      return Finish(ray, ti, -p / radius_, out);
    }
    return false;
  }
  dvec3 NormalAt(const dvec3& point) const override {
    return VectorToWorld(-glm::normalize(PointToLocal(point)));
  }
  bool SingleHitFrom(const dvec3& eye) const override {
    const dvec3 p = PointToLocal(eye);
    return glm::dot(p, p) < radius_ * radius_ * (1 - 1e-9);
  }
  bool TwoSided() const override { return false; }

 private:
  double radius_;
  dvec3 pole_;
  double cosCut_;
};

}  // namespace

std::unique_ptr<Surface> MakeSurface(const Screen& screen, std::string* error) {
  switch (screen.kind) {
    case ScreenKind::kPlane:
      return std::make_unique<PlaneSurface>(screen);
    case ScreenKind::kCylinder:
      return std::make_unique<CylinderSurface>(screen);
    case ScreenKind::kDome:
      return std::make_unique<DomeSurface>(screen);
    case ScreenKind::kMesh:
      return MeshSurface::Create(screen, error);
  }
  if (error) {
    *error = "unknown screen kind";
  }
  return nullptr;
}

bool VisibleFrom(const Surface& surface, bool singleHit, const dvec3& eye, const dvec3& point,
                 const dvec3& normal) {
  dvec3 direction = point - eye;
  const double distance = glm::length(direction);
  if (!(distance > 1e-9)) {
    return false;
  }
  direction /= distance;
  if (!surface.TwoSided() && glm::dot(direction, normal) >= 0) {
    return false;
  }
  if (singleHit) {
    return true;
  }
  Hit hit;
  // The point lies on the surface, so a miss can only be a ray slipping
  // through an edge by rounding: nothing lies in front of the point then.
  if (!surface.FirstHit({eye, direction}, hit)) {
    return true;
  }
  return hit.t >= distance - 1e-6 * (1 + distance);
}

}  // namespace sim
