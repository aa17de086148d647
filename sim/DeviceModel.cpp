#include "sim/DeviceModel.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kHalfPi = 1.57079632679489661923;

// Slope of the distorted radius over the undistorted one; the lens maps one to
// one while it stays positive.
double PinholeSlope(const Lens& l, double r) {
  const double r2 = r * r;
  return 1 + r2 * (3 * l.k1 + r2 * (5 * l.k2 + r2 * 7 * l.k3));
}

double FisheyeSlope(const Lens& l, double theta) {
  const double t2 = theta * theta;
  return 1 + t2 * (3 * l.k1 + t2 * (5 * l.k2 + t2 * (7 * l.k3 + t2 * 9 * l.k4)));
}

double FisheyeRadius(const Lens& l, double theta) {
  const double t2 = theta * theta;
  return theta * (1 + t2 * (l.k1 + t2 * (l.k2 + t2 * (l.k3 + t2 * l.k4))));
}

// First argument in (0, end] where the slope stops being positive, or `end`.
template <typename Slope>
double FirstFold(Slope slope, double end) {
  const int steps = 20000;
  double previous = 0;
  for (int i = 1; i <= steps; ++i) {
    const double x = end * i / steps;
    if (!(slope(x) > 0)) {
      double lo = previous;
      double hi = x;
      for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (slope(mid) > 0 ? lo : hi) = mid;
      }
      return lo;
    }
    previous = x;
  }
  return end;
}

}  // namespace

bool DeviceModel::ForProjector(const Projector& p, DeviceModel& out, std::string* error) {
  return out.SetUp(p.width, p.height, p.pose, p.intrinsics, Lens{}, p.falloff, "projector", error);
}

bool DeviceModel::ForCamera(const Camera& c, DeviceModel& out, std::string* error) {
  return out.SetUp(c.width, c.height, c.pose, c.intrinsics, c.lens, c.vignetting, "camera", error);
}

bool DeviceModel::SetUp(int32_t width, int32_t height, const Pose& pose, const Intrinsics& in,
                        const Lens& lens, double cornerRatio, const std::string& what, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error) *error = what + ": " + message;
    return false;
  };
  if (width <= 0 || height <= 0) {
    return fail("image size must be positive");
  }
  width_ = width;
  height_ = height;
  position_ = ToGlm(pose.position);
  if (!DeviceRotation(pose, rotation_)) {
    return fail("pose is singular (look-at target at the position, or up along the view direction)");
  }
  toDevice_ = glm::transpose(rotation_);
  if (in.focal) {
    fx_ = in.focal->x;
    fy_ = in.focal->y;
  } else if (in.throwRatio) {
    fx_ = fy_ = *in.throwRatio * width;
  } else {
    return fail("needs focal lengths or a throw ratio");
  }
  if (!(fx_ > 0) || !(fy_ > 0) || !std::isfinite(fx_) || !std::isfinite(fy_)) {
    return fail("focal length must be positive");
  }
  cx_ = (in.principalPoint ? in.principalPoint->x : (width - 1) / 2.0) - in.lensShift.x * width;
  cy_ = (in.principalPoint ? in.principalPoint->y : (height - 1) / 2.0) + in.lensShift.y * height;
  lens_ = lens;
  if (lens.model == LensModel::kPinhole) {
    distorted_ = lens.k1 != 0 || lens.k2 != 0 || lens.k3 != 0 || lens.p1 != 0 || lens.p2 != 0;
    limit_ = distorted_ ? FirstFold([&](double r) { return PinholeSlope(lens, r); }, 20.0) : 1e300;
  } else {
    distorted_ = true;
    // cv::fisheye measures the angle with atan(r): nothing at or beyond 90 degrees.
    limit_ = FirstFold([&](double t) { return FisheyeSlope(lens, t); }, kHalfPi * (1 - 1e-9));
  }
  double corner2 = 0;
  for (double u : {-0.5, width - 0.5}) {
    for (double v : {-0.5, height - 0.5}) {
      corner2 = std::max(corner2, (u - cx_) * (u - cx_) + (v - cy_) * (v - cy_));
    }
  }
  inverseCornerRadius2_ = corner2 > 0 ? 1 / corner2 : 0;
  shadeLog_ = std::log(cornerRatio);
  // Every pixel must have a ray: check the image border densely.
  const int samples = 64;
  for (int i = 0; i <= samples; ++i) {
    const double fu = -0.5 + width * double(i) / samples;
    const double fv = -0.5 + height * double(i) / samples;
    Ray ray;
    for (const dvec2& p :
         {dvec2(fu, -0.5), dvec2(fu, height - 0.5), dvec2(-0.5, fv), dvec2(width - 0.5, fv)}) {
      if (!PixelRay(p.x, p.y, ray)) {
        return fail("lens distortion folds over inside the image");
      }
    }
  }
  return true;
}

double DeviceModel::Shade(double u, double v) const {
  if (shadeLog_ == 0) {
    return 1;
  }
  const double r2 = (u - cx_) * (u - cx_) + (v - cy_) * (v - cy_);
  return std::exp(shadeLog_ * r2 * inverseCornerRadius2_);
}

bool DeviceModel::Distort(double x, double y, double& xd, double& yd) const {
  const Lens& l = lens_;
  if (l.model == LensModel::kFisheye) {
    const double r = std::sqrt(x * x + y * y);
    const double theta = std::atan(r);
    if (!(theta < limit_)) {
      return false;
    }
    const double scale = r > 1e-15 ? FisheyeRadius(l, theta) / r : 1.0;
    xd = x * scale;
    yd = y * scale;
    return true;
  }
  const double r2 = x * x + y * y;
  if (!(r2 <= limit_ * limit_)) {
    return false;
  }
  const double radial = 1 + r2 * (l.k1 + r2 * (l.k2 + r2 * l.k3));
  xd = x * radial + 2 * l.p1 * x * y + l.p2 * (r2 + 2 * x * x);
  yd = y * radial + l.p1 * (r2 + 2 * y * y) + 2 * l.p2 * x * y;
  return true;
}

bool DeviceModel::Undistort(double xd, double yd, dvec3& direction) const {
  const Lens& l = lens_;
  if (l.model == LensModel::kFisheye) {
    const double thetaD = std::sqrt(xd * xd + yd * yd);
    if (thetaD < 1e-15) {
      direction = glm::normalize(dvec3(xd, yd, 1));
      return true;
    }
    if (!(thetaD < FisheyeRadius(l, limit_))) {
      return false;
    }
    // Newton on a monotonic function, kept inside [0, limit].
    double theta = std::min(thetaD, limit_);
    for (int i = 0; i < 50; ++i) {
      const double f = FisheyeRadius(l, theta) - thetaD;
      const double step = f / FisheyeSlope(l, theta);
      theta = std::clamp(theta - step, 0.0, limit_);
      if (std::abs(step) < 1e-16) {
        break;
      }
    }
    if (!(std::abs(FisheyeRadius(l, theta) - thetaD) < 1e-12)) {
      return false;
    }
    const double s = std::sin(theta) / thetaD;
    direction = dvec3(xd * s, yd * s, std::cos(theta));
    return true;
  }
  double x = xd;
  double y = yd;
  for (int i = 0; i < 100; ++i) {
    const double r2 = x * x + y * y;
    const double radial = 1 + r2 * (l.k1 + r2 * (l.k2 + r2 * l.k3));
    const double dRadial =
        2 * (l.k1 + r2 * (2 * l.k2 + r2 * 3 * l.k3));  // d radial / d (x or y), over x or y
    const double fxv = x * radial + 2 * l.p1 * x * y + l.p2 * (r2 + 2 * x * x) - xd;
    const double fyv = y * radial + l.p1 * (r2 + 2 * y * y) + 2 * l.p2 * x * y - yd;
    const double j00 = radial + x * x * dRadial + 2 * l.p1 * y + 6 * l.p2 * x;
    const double j01 = x * y * dRadial + 2 * l.p1 * x + 2 * l.p2 * y;
    const double j10 = x * y * dRadial + 2 * l.p1 * x + 2 * l.p2 * y;
    const double j11 = radial + y * y * dRadial + 6 * l.p1 * y + 2 * l.p2 * x;
    const double det = j00 * j11 - j01 * j10;
    if (!(std::abs(det) > 1e-300)) {
      return false;
    }
    const double dx = (j11 * fxv - j01 * fyv) / det;
    const double dy = (j00 * fyv - j10 * fxv) / det;
    x -= dx;
    y -= dy;
    if (!std::isfinite(x) || !std::isfinite(y) || x * x + y * y > limit_ * limit_ * 1.01) {
      return false;
    }
    if (std::abs(dx) + std::abs(dy) < 1e-16 * (1 + std::abs(x) + std::abs(y))) {
      break;
    }
  }
  double cx = 0;
  double cy = 0;
  if (!Distort(x, y, cx, cy) ||
      std::abs(cx - xd) + std::abs(cy - yd) > 1e-12 * (1 + std::abs(xd) + std::abs(yd))) {
    return false;
  }
  direction = glm::normalize(dvec3(x, y, 1));
  return true;
}

bool DeviceModel::Project(const dvec3& world, dvec2& pixel) const {
  const dvec3 d = toDevice_ * (world - position_);
  if (!(d.z > 1e-12 * (std::abs(d.x) + std::abs(d.y)))) {
    return false;
  }
  double x = d.x / d.z;
  double y = d.y / d.z;
  if (distorted_) {
    double xd = 0;
    double yd = 0;
    if (!Distort(x, y, xd, yd)) {
      return false;
    }
    x = xd;
    y = yd;
  }
  pixel = dvec2(fx_ * x + cx_, fy_ * y + cy_);
  return true;
}

bool DeviceModel::PixelRay(double u, double v, Ray& out) const {
  const double xd = (u - cx_) / fx_;
  const double yd = (v - cy_) / fy_;
  dvec3 direction;
  if (distorted_) {
    if (!Undistort(xd, yd, direction)) {
      return false;
    }
  } else {
    direction = glm::normalize(dvec3(xd, yd, 1));
  }
  out.origin = position_;
  out.direction = rotation_ * direction;
  return true;
}

}  // namespace sim
