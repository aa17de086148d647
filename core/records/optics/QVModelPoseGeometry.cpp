// Geometry of one pose: its forms, axes, projection and render view.

#include <cmath>
#include <limits>

#include "core/records/optics/QVModelPoseParameter3D.h"
#include "core/records/optics/QVPoseMath.h"
#include "core/records/optics/QVRenderViewParam.h"

namespace {

constexpr double kTiny = 1e-7;

double Dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The view direction: look-at point minus eye in the look-at form, ViewDir
// in the direction form.
void ViewDirection(const SQVModelPoseParameter3D& pose, double v[3]) {
  v[0] = pose.ViewDir.X;
  v[1] = pose.ViewDir.Y;
  v[2] = pose.ViewDir.Z;
  if (pose.bFixLookAt != 0) {
    v[0] -= pose.EyePoint.X;
    v[1] -= pose.EyePoint.Y;
    v[2] -= pose.EyePoint.Z;
  }
}

// Normalises v when it is longer than 1e-7.
bool Unit(double v[3]) {
  const double length = std::sqrt(Dot3(v, v));
  if (!(length > kTiny)) return false;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
  return true;
}

// Where the line from the eye through (X, Y, Z) meets the image plane,
// relative to the window centre EyePoint + ViewDir; false for a point in the
// plane through the eye parallel to the image plane.
bool OnViewPlane(const SQVModelPoseParameter3D& pose, double X, double Y, double Z, double q[3]) {
  const double w[3] = {X - pose.EyePoint.X, Y - pose.EyePoint.Y, Z - pose.EyePoint.Z};
  const double d[3] = {pose.ViewDir.X, pose.ViewDir.Y, pose.ViewDir.Z};
  const double g = Dot3(d, w);
  if (!(std::fabs(g) > kTiny)) return false;
  const double s = Dot3(d, d) / g;
  for (int i = 0; i < 3; ++i) q[i] = s * w[i] - d[i];
  return true;
}

bool FitsInt32(double v) {
  return v > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 &&
         v < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0;
}

}  // namespace

int32_t SQVModelPoseParameter3D::MakeViewDirection() noexcept {
  if (IsValid() == 0) return 0;
  if (bFixLookAt == 0) return 1;
  double d[3];
  ViewDirection(*this, d);
  const double q = Dot3(d, d);
  if (q < kTiny) return 0;
  const SQVPoseVec4 lookAt = ViewDir;
  const double length = std::sqrt(q);
  ViewDir = {d[0] / length, d[1] / length, d[2] / length, 1.0};
  bFixLookAt = 0;
  if (FixUpVector(1) == 0) {
    ViewDir = lookAt;
    bFixLookAt = 1;
    return 0;
  }
  double x[3] = {DevX.X, DevX.Y, DevX.Z};
  QVNormalizeVec3(x);
  DevX = {x[0], x[1], x[2], 1.0};
  return 1;
}

int32_t SQVModelPoseParameter3D::FixUpVector(int32_t bRebuildRight) noexcept {
  if (IsValid() == 0) return 0;
  double v[3];
  ViewDirection(*this, v);
  const double vv = Dot3(v, v);
  if (vv < kTiny) return 0;
  const double y[3] = {DevY.X, DevY.Y, DevY.Z};
  const double k = Dot3(y, v) / vv;
  double u[3] = {y[0] - k * v[0], y[1] - k * v[1], y[2] - k * v[2]};
  if (Dot3(u, u) < kTiny) {
    // DevY lies along the view: any perpendicular will do, taken from the
    // components so that it is never zero.
    const double ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
    if (ay > ax) {
      if (az > ay) {
        u[0] = v[2], u[1] = 0.0, u[2] = -v[0];
      } else {
        u[0] = v[1], u[1] = -v[0], u[2] = 0.0;
      }
    } else if (az > ax) {
      u[0] = -v[2], u[1] = 0.0, u[2] = v[0];
    } else {
      u[0] = -v[1], u[1] = v[0], u[2] = 0.0;
    }
  }
  const double lu = std::sqrt(Dot3(u, u));
  DevY = {u[0] / lu, u[1] / lu, u[2] / lu, 1.0};
  if (bRebuildRight != 0) {
    const double lv = std::sqrt(vv);
    const double axis[3] = {v[0] / lv, v[1] / lv, v[2] / lv};
    const double origin[3] = {0.0, 0.0, 0.0};
    const double up[4] = {DevY.X, DevY.Y, DevY.Z, DevY.W};
    double right[4];
    // A quarter turn of the up axis about the view gives view x up.
    QVRotateAboutAxis(right, up, 1.0, 0.0, origin, axis);
    DevX = {right[0], right[1], right[2], right[3]};
  }
  return 1;
}

int32_t SQVModelPoseParameter3D::GetOpenAngleY(double* angle) const noexcept {
  if (angle == nullptr) return 0;
  if (IsValid() == 0) {
    *angle = 0.0;
    return 0;
  }
  const double radians = typ == kQVPoseFisheye
                             ? openAngle
                             : std::atan((1.0 - Center.Y) * ViewSize.Y) + std::atan(Center.Y * ViewSize.Y);
  *angle = radians * 57.29577951308232;
  return 1;
}

int32_t SQVModelPoseParameter3D::PixelToPlaneZ0(double point[3], double x, double y) const noexcept {
  if (point == nullptr || IsValid() == 0 || bFixLookAt != 0 || typ == kQVPoseFisheye) return 0;
  const double u = (x / width - Center.X) * ViewSize.X;
  const double v = (Center.Y - y / height) * ViewSize.Y;
  const double dx = ViewDir.X + u * DevX.X + v * DevY.X;
  const double dy = ViewDir.Y + u * DevX.Y + v * DevY.Y;
  const double dz = ViewDir.Z + u * DevX.Z + v * DevY.Z;
  if (!(std::fabs(dz) > kTiny)) return 0;
  const double t = -EyePoint.Z / dz;
  point[0] = EyePoint.X + t * dx;
  point[1] = EyePoint.Y + t * dy;
  point[2] = 0.0;
  return 1;
}

int32_t SQVModelPoseParameter3D::PointToPixel(double pixel[2], double X, double Y, double Z) const noexcept {
  if (pixel == nullptr || IsValid() == 0 || bFixLookAt != 0 || typ == kQVPoseFisheye) return 0;
  double q[3];
  if (!OnViewPlane(*this, X, Y, Z, q)) return 0;
  const double right[3] = {DevX.X, DevX.Y, DevX.Z};
  const double up[3] = {DevY.X, DevY.Y, DevY.Z};
  pixel[0] = (Dot3(q, right) / ViewSize.X + Center.X) * width;
  pixel[1] = (Center.Y - Dot3(q, up) / ViewSize.Y) * height;
  return 1;
}

int32_t SQVModelPoseParameter3D::PointToViewPlane(const SQVModelPoseParameter3D& pose, double out[2], double X,
                                                  double Y, double Z) noexcept {
  if (out == nullptr || pose.bFilled == 0 || pose.bFixLookAt != 0) return 0;
  double q[3];
  if (!OnViewPlane(pose, X, Y, Z, q)) return 0;
  const double right[3] = {pose.DevX.X, pose.DevX.Y, pose.DevX.Z};
  const double up[3] = {pose.DevY.X, pose.DevY.Y, pose.DevY.Z};
  out[0] = Dot3(q, right);
  out[1] = Dot3(q, up);
  return 1;
}

int32_t SQVModelPoseParameter3D::GetAxes(double right[3], double up[3], double back[3]) const noexcept {
  if (right == nullptr || up == nullptr || back == nullptr) return 0;
  right[0] = DevX.X, right[1] = DevX.Y, right[2] = DevX.Z;
  up[0] = DevY.X, up[1] = DevY.Y, up[2] = DevY.Z;
  ViewDirection(*this, back);
  back[0] = -back[0], back[1] = -back[1], back[2] = -back[2];
  return Unit(right) && Unit(up) && Unit(back) ? 1 : 0;
}

int32_t SQVModelPoseParameter3D::ToRenderView(SQVRenderViewParam* view, int32_t resolution[2]) const noexcept {
  if (view != nullptr) view->Init();
  if (resolution != nullptr) resolution[0] = resolution[1] = 0;
  if (view == nullptr || bFilled == 0) return 0;
  double right[3], up[3], back[3], angles[3];
  if (GetAxes(right, up, back) == 0 || QVAnglesFromUpBack(angles, up, back) == 0) return 0;
  if (typ != kQVPosePerspective && typ != kQVPoseFisheye) return 0;
  if (resolution != nullptr && (!FitsInt32(width) || !FitsInt32(height))) return 0;

  view->tPose = typ;
  view->EyePoint.X = static_cast<float>(EyePoint.X);
  view->EyePoint.Y = static_cast<float>(EyePoint.Y);
  view->EyePoint.Z = static_cast<float>(EyePoint.Z);
  view->Rotate = {static_cast<float>(angles[0]), static_cast<float>(angles[1]), static_cast<float>(angles[2])};
  view->near = 1.0f;
  view->Center = {static_cast<float>(Center.X), static_cast<float>(Center.Y)};
  if (typ == kQVPosePerspective) {
    // The field of view as for a centred principal point; Center carries
    // where the axis really meets the window.
    view->fovX = static_cast<float>(2.0 * std::atan(0.5 * ViewSize.X));
    view->ratio = static_cast<float>(ViewSize.X / ViewSize.Y);
  } else {
    view->openAngle = static_cast<float>(openAngle);
    view->borderPx = borderPx;
    view->ratio = static_cast<float>(width / height);
  }
  if (resolution != nullptr) {
    resolution[0] = static_cast<int32_t>(width);
    resolution[1] = static_cast<int32_t>(height);
  }
  return 1;
}
