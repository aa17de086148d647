#include "core/records/optics/QVAutoDisplayPose.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "core/records/optics/QVLineFit.h"
#include "core/records/optics/QVPoseMath.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/records/QVNumericHelpers.h"

namespace {

constexpr double kDeg = 57.29577951308232;
constexpr double kRad = 1.0 / kDeg;
constexpr int8_t kInfo = 0;
constexpr int8_t kWarning = 1;
constexpr int8_t kError = 2;

// Read access to the frames of an image type 6 map.
class PointMap {
 public:
  PointMap(const SQVImgBuffer& map) : map_(map) {}

  bool Usable() const {
    const SQVImgFormat& f = map_.fmt;
    return f.Width > 0 && f.Height > 0 && f.tImage == kQVImgFloatBGR && f.tChannel == kQVChnF32 &&
           f.ChnPerPx >= 3 && f.IsConsistent() == 1;
  }
  // The frame's pixels, or null when there is no such frame with its pixels.
  const uint8_t* Frame(int32_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= map_.frames.count) return nullptr;
    const SQVImgFrame* frame = map_.GetFrame(index);
    if (frame == nullptr || frame->IsAllocated() != 1 || frame->qBytes < static_cast<uint32_t>(map_.fmt.BytPerBm)) {
      return nullptr;
    }
    return frame->pData;
  }
  const float* At(const uint8_t* frame, int32_t c, int32_t r) const {
    return reinterpret_cast<const float*>(frame + static_cast<size_t>(r) * static_cast<size_t>(map_.fmt.BytPerLn)) +
           static_cast<size_t>(c) * static_cast<size_t>(map_.fmt.ChnPerPx);
  }
  int32_t Width() const { return map_.fmt.Width; }
  int32_t Height() const { return map_.fmt.Height; }

 private:
  const SQVImgBuffer& map_;
};

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool UnitIfLong(double v[3]) {
  const double length = std::sqrt(Dot(v, v));
  if (!(length > 1e-7)) return false;
  for (int i = 0; i < 3; ++i) v[i] /= length;
  return true;
}

SQVPoseVec4 Vec(const double v[3]) { return {v[0], v[1], v[2], 1.0}; }

bool PoseIsFinite(const SQVModelPoseParameter3D& p) {
  const double values[] = {p.width,     p.height,   p.EyePoint.X, p.EyePoint.Y, p.EyePoint.Z, p.ViewDir.X,
                           p.ViewDir.Y, p.ViewDir.Z, p.DevX.X,     p.DevX.Y,     p.DevX.Z,     p.DevY.X,
                           p.DevY.Y,    p.DevY.Z,    p.ViewSize.X, p.ViewSize.Y, p.Center.X,   p.Center.Y,
                           p.openAngle};
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Yaw, pitch and roll (radians) of a screen basis: rows right, up, normal.
void DirectionAngles(const double a[3][3], double* pitch, double* yaw, double* roll) {
  *yaw = -std::atan2(a[2][0], a[2][2]);
  *pitch = -std::atan2(a[2][1], std::sqrt(a[2][0] * a[2][0] + a[2][2] * a[2][2]));
  const double cy = std::cos(*yaw), sy = std::sin(*yaw);
  *roll = std::atan2(cy * a[1][0] + sy * a[1][2], cy * a[0][0] + sy * a[0][2]);
}

void LogAngles(const char* format, double pitch, double yaw, double roll) {
  LogPrintf(2, kInfo, format, pitch * kDeg, yaw * kDeg, roll * kDeg);
}

void LogDegenerate() {
  LogPrintf(1, kWarning, "AutoDisplayPose2 cannot build the screen axes: the corners of the screen are degenerate.");
}

struct F3 {
  float v[3];
};
F3 Load(const float* p) { return {{p[0], p[1], p[2]}}; }

}  // namespace

int32_t AutoDisplayPose2(SQVModelPoseParameter3D& pose, const SQVImgBuffer& map, int32_t maskFrame,
                         int32_t pointFrame, int32_t exclusionFrame, const float eye[3], bool symmetric, bool nice,
                         float aspect, float* boxMin, float* boxMax) noexcept {
  pose = SQVModelPoseParameter3D{};
  LogPrintf(2, kInfo, "Calculating frustum for %s and %s.", nice ? "nice" : "exact",
            symmetric ? "symmetric" : "asymmetric");
  const PointMap m(map);
  if (eye == nullptr || !m.Usable()) return -1;
  const uint8_t* mask = m.Frame(maskFrame);
  const uint8_t* points = m.Frame(pointFrame);
  const uint8_t* exclusion = m.Frame(exclusionFrame);
  if (mask == nullptr || points == nullptr) return -1;
  const int32_t g = m.Width();
  const int32_t h = m.Height();
  auto usable = [&](int32_t c, int32_t r) {
    if (!(m.At(mask, c, r)[2] >= 0.5f)) return false;
    if (exclusion == nullptr) return true;
    const float* e = m.At(exclusion, c, r);
    return e[0] + e[1] + e[2] != 0.0f;
  };

  // Corners: the first usable pixel with the extreme sums and differences.
  bool any = false;
  int32_t sMin = 0, sMax = 0, dMin = 0, dMax = 0;
  F3 TL{}, TR{}, BL{}, BR{};
  F3 lo{}, hi{};
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < g; ++c) {
      if (!usable(c, r)) continue;
      const F3 p = Load(m.At(points, c, r));
      const int32_t s = c + r, d = c - r;
      if (!any) {
        any = true;
        sMin = sMax = s, dMin = dMax = d;
        TL = TR = BL = BR = p;
        lo = hi = p;
        continue;
      }
      if (s < sMin) sMin = s, TL = p;
      if (d > dMax) dMax = d, TR = p;
      if (d < dMin) dMin = d, BL = p;
      if (s > sMax) sMax = s, BR = p;
      for (int i = 0; i < 3; ++i) {
        lo.v[i] = std::min(lo.v[i], p.v[i]);
        hi.v[i] = std::max(hi.v[i], p.v[i]);
      }
    }
  }
  if (!any) {
    LogPrintf(1, kWarning, "WARINIG: AutoDisplayPose2 cannot find corners of screen.\n");
    return 0;
  }
  if (boxMin != nullptr && boxMax != nullptr) {
    for (int i = 0; i < 3; ++i) boxMin[i] = lo.v[i], boxMax[i] = hi.v[i];
  }

  LogPrintf(2, kInfo, "AutoView mapping display corners (%.4f,%.4f,%.4f)-(%.4f,%.4f,%.4f).", TL.v[0], TL.v[1],
            TL.v[2], BR.v[0], BR.v[1], BR.v[2]);
  float xf[3], yf[3];
  for (int i = 0; i < 3; ++i) {
    xf[i] = (BR.v[i] + TR.v[i]) - (TL.v[i] + BL.v[i]);
    yf[i] = (TL.v[i] + TR.v[i]) - (BL.v[i] + BR.v[i]);
  }
  for (float* v : {xf, yf}) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f) v[0] /= length, v[1] /= length, v[2] /= length;
  }
  LogPrintf(2, kInfo, "Direction vectors are X=[%0.4f,%0.4f,%0.4f] and Y=[%0.4f,%0.4f,%0.4f].", xf[0], xf[1], xf[2],
            yf[0], yf[1], yf[2]);
  const double X[3] = {xf[0], xf[1], xf[2]};
  const double Y[3] = {yf[0], yf[1], yf[2]};
  double A[3][3];
  if (QVMakeOrthoBasis(A, X, Y) == 0) {
    LogDegenerate();
    return 0;
  }

  // The mirror test: the corners' centre must lie in front of the eye.
  float centre[3];
  for (int i = 0; i < 3; ++i) centre[i] = (TL.v[i] + TR.v[i] + BL.v[i] + BR.v[i]) / 4.0f;
  const double toCentre[3] = {static_cast<double>(centre[0] - eye[0]), static_cast<double>(centre[1] - eye[1]),
                              static_cast<double>(centre[2] - eye[2])};
  double distance = -Dot(toCentre, A[2]);
  if (distance < 0.0) {
    LogPrintf(1, kInfo, "Mirrored Screen detected! Flipping view directon and X axis.");
    for (int i = 0; i < 3; ++i) A[0][i] = -A[0][i], A[2][i] = -A[2][i];
    distance = -distance;
  }
  double pitch = 0, yaw = 0, roll = 0;
  DirectionAngles(A, &pitch, &yaw, &roll);
  LogAngles("Calculated direction angles x,y,z %f %f %f.", pitch, yaw, roll);

  // Tangents of every usable point along the screen axes.
  bool front = false;
  double L = 0, R = 0, B = 0, T = 0;
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < g; ++c) {
      if (!usable(c, r)) continue;
      const float* p = m.At(points, c, r);
      const double v[3] = {static_cast<double>(p[0] - eye[0]), static_cast<double>(p[1] - eye[1]),
                           static_cast<double>(p[2] - eye[2])};
      const double depth = -Dot(v, A[2]);
      if (depth < static_cast<double>(FLT_MIN)) {
        LogPrintf(1, kWarning, "Screen point behind eye detected.");
        continue;
      }
      const double tx = Dot(v, A[0]) / depth;
      const double ty = Dot(v, A[1]) / depth;
      if (!front) {
        front = true;
        L = R = tx, B = T = ty;
        continue;
      }
      L = std::min(L, tx), R = std::max(R, tx);
      B = std::min(B, ty), T = std::max(T, ty);
    }
  }
  if (!front || !(R - L >= static_cast<double>(FLT_MIN)) || !(T - B >= static_cast<double>(FLT_MIN))) {
    LogPrintf(0, kError, "The viewport is too small.");
    return -1;
  }
  double left = std::atan(L), right = std::atan(R), bottom = std::atan(B), top = std::atan(T);
  LogPrintf(2, kInfo, "Calculated fov angles -LR-BT %f %f %f %f.", left * kDeg, right * kDeg, bottom * kDeg,
            top * kDeg);

  if (symmetric) {
    // Turn the view axis to the middle of the window.
    const double hc = std::tan((right + left) / 2.0);
    const double vc = std::tan((top + bottom) / 2.0);
    double ax[3], ay[3];
    for (int i = 0; i < 3; ++i) ax[i] = A[0][i] + hc * A[2][i], ay[i] = A[1][i] + vc * A[2][i];
    if (QVMakeOrthoBasis(A, ax, ay) == 0) {
      LogDegenerate();
      return 0;
    }
    right = (right - left) / 2.0, left = -right;
    top = (top - bottom) / 2.0, bottom = -top;
    LogPrintf(2, kInfo, "fov angles made symmetric -LR-BT %f %f %f %f.", left * kDeg, right * kDeg, bottom * kDeg,
              top * kDeg);
    DirectionAngles(A, &pitch, &yaw, &roll);
    LogAngles("direction angles after making fov symmetric x,y,z %f %f %f.", pitch, yaw, roll);
  }

  double devX[3], devY[3], viewDir[3];
  if (nice) {
    left = std::floor(2.0 * left * kDeg - 1.5) / 2.0 * kRad;
    bottom = std::floor(2.0 * bottom * kDeg - 1.5) / 2.0 * kRad;
    right = std::ceil(2.0 * right * kDeg + 1.5) / 2.0 * kRad;
    top = std::ceil(2.0 * top * kDeg + 1.5) / 2.0 * kRad;
    LogPrintf(2, kInfo, "fov angles made nice -LR-BT %f %f %f %f.", left * kDeg, right * kDeg, bottom * kDeg,
              top * kDeg);
    const auto half = [](double a) { return std::floor(2.0 * a * kDeg + 0.5) / 2.0 * kRad; };
    pitch = half(pitch), yaw = half(yaw), roll = half(roll);
    LogAngles("direction angles made nice x,y,z %f %f %f.", pitch, yaw, roll);
    const double sp = std::sin(pitch), cp = std::cos(pitch);
    const double sy = std::sin(yaw), cy = std::cos(yaw);
    const double sr = std::sin(roll), cr = std::cos(roll);
    const double x[3] = {sy * sp * sr + cr * cy, -sr * cp, cr * sy - cy * sp * sr};
    const double y[3] = {cy * sr - cr * sp * sy, cr * cp, sr * sy + sp * cr * cy};
    const double z[3] = {sy * cp, sp, -cy * cp};
    for (int i = 0; i < 3; ++i) devX[i] = x[i], devY[i] = y[i], viewDir[i] = z[i];
  } else {
    for (int i = 0; i < 3; ++i) devX[i] = A[0][i], devY[i] = A[1][i], viewDir[i] = -A[2][i];
  }

  SQVModelPoseParameter3D p;
  p.ViewSize = {std::tan(right) - std::tan(left), std::tan(top) - std::tan(bottom)};
  if (!(p.ViewSize.X >= 1e-7) || !(p.ViewSize.Y >= 1e-7)) {
    LogPrintf(0, kError, "The view plane is too small.");
    return 0;
  }
  p.Center = {-std::tan(left) / p.ViewSize.X, std::tan(top) / p.ViewSize.Y};
  double a = p.ViewSize.X / p.ViewSize.Y;
  if (aspect > 1e-7f) {
    if (aspect > a) {
      p.ViewSize.X = aspect * p.ViewSize.Y;
    } else {
      p.ViewSize.Y = p.ViewSize.X / aspect;
    }
    a = aspect;
  }
  if (static_cast<double>(g) / h > a) {
    p.width = a * h;
    p.height = h;
  } else {
    p.width = g;
    p.height = g / a;
  }
  if (symmetric) p.Center = {0.5, 0.5};
  const double e[3] = {eye[0], eye[1], eye[2]};
  p.EyePoint = Vec(e);
  p.ViewDir = Vec(viewDir);
  p.DevX = Vec(devX);
  p.DevY = Vec(devY);
  p.openAngle = distance;
  p.typ = kQVPosePerspective;
  p.bFixLookAt = 0;
  if (!PoseIsFinite(p)) {
    LogDegenerate();
    return 0;
  }
  p.bFilled = 1;
  p.bReadable = 1;
  pose = p;
  return 1;
}

namespace {

// 3 x 3 rows.
struct M3 {
  double m[3][3];
  void Apply(const double in[3], double out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
  }
  void ApplyTransposed(const double in[3], double out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = m[0][i] * in[0] + m[1][i] * in[1] + m[2][i] * in[2];
  }
};

constexpr M3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The view frame: +z the view direction, turned about y (when the view is
// not vertical), then about x, then rolled about z.
struct ViewFrame {
  double eye[3];
  M3 Yr = kIdentity;
  M3 Xr = kIdentity;
  M3 K = kIdentity;

  void ToFrame(const float* P, double q[3]) const {
    const double d[3] = {P[0] - eye[0], P[1] - eye[1], P[2] - eye[2]};
    double a[3], b[3];
    Yr.Apply(d, a);
    Xr.Apply(a, b);
    K.Apply(b, q);
  }
  bool Project(const float* P, double xy[2]) const {
    double q[3];
    ToFrame(P, q);
    if (!(std::fabs(q[2]) >= 1e-7)) return false;
    xy[0] = q[0] / q[2];
    xy[1] = q[1] / q[2];
    return true;
  }
  // From the frame back to the world: Yr^T Xr^T K^T.
  void ToWorld(const double v[3], double out[3]) const {
    double a[3], b[3];
    K.ApplyTransposed(v, a);
    Xr.ApplyTransposed(a, b);
    Yr.ApplyTransposed(b, out);
  }
};

// Half window tangent for a tangent extent: the angle rounded up to whole
// degrees with one degree of margin, kept below 90 degrees.
double HalfTangent(double extent) {
  const double degrees = std::min(std::ceil(std::atan(extent) * kDeg + 1.0), 89.0);
  return std::tan(degrees * kRad);
}

int32_t BoundingBoxPose(SQVModelPoseParameter3D& pose, const PointMap& m, const uint8_t* mask,
                        const uint8_t* points, const float eye[3], float aspect, float* boxMin, float* boxMax) {
  const int32_t g = m.Width();
  const int32_t h = m.Height();
  std::vector<int32_t> rowCount(static_cast<size_t>(h), 0);
  std::vector<int32_t> colCount(static_cast<size_t>(g), 0);
  bool any = false;
  float lo[3] = {}, hi[3] = {};
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < g; ++c) {
      if (!(m.At(mask, c, r)[2] > 0.5f)) continue;
      const float* p = m.At(points, c, r);
      const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
      if (!(dx * dx + dy * dy + dz * dz >= 1e-7f)) continue;
      ++rowCount[r];
      ++colCount[c];
      for (int i = 0; i < 3; ++i) {
        lo[i] = any ? std::min(lo[i], p[i]) : p[i];
        hi[i] = any ? std::max(hi[i], p[i]) : p[i];
      }
      any = true;
    }
  }
  if (!any) return 0;
  for (int i = 0; i < 3; ++i) {
    if (boxMin != nullptr) boxMin[i] = lo[i];
    if (boxMax != nullptr) boxMax[i] = hi[i];
  }
  const auto fullestRow = std::max_element(rowCount.begin(), rowCount.end());
  const auto fullestCol = std::max_element(colCount.begin(), colCount.end());
  const int32_t w = *fullestRow;
  const int32_t v = *fullestCol;

  ViewFrame f;
  for (int i = 0; i < 3; ++i) f.eye[i] = eye[i];
  double dir[3];
  for (int i = 0; i < 3; ++i) dir[i] = (static_cast<double>(lo[i]) + hi[i]) / 2.0 - eye[i];
  const double length = std::sqrt(Dot(dir, dir));
  if (!(length > 1e-7)) return 0;
  for (double& d : dir) d /= length;
  const double J = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
  if (J >= 1e-7) {
    const double s = dir[0] / J, c = dir[2] / J;
    f.Yr = M3{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
  }
  f.Xr = M3{{{1, 0, 0}, {0, J, -dir[1]}, {0, dir[1], J}}};

  // Roll from the line of one row or column.
  bool columnRoll = false;
  if (std::max(w, v) >= 2) {
    const bool rowCase = w >= v;
    std::vector<double> xs, ys;
    if (rowCase) {
      const int32_t middle = h / 2;
      const int32_t row = rowCount[middle] > static_cast<int32_t>(0.1 * g)
                              ? middle
                              : static_cast<int32_t>(fullestRow - rowCount.begin());
      for (int32_t c = 0; c < g; ++c) {
        double xy[2];
        if (m.At(mask, c, row)[2] > 0.5f && f.Project(m.At(points, c, row), xy)) {
          xs.push_back(xy[0]);
          ys.push_back(xy[1]);
        }
      }
    } else {
      const int32_t middle = g / 2;
      const int32_t col = colCount[middle] > static_cast<int32_t>(0.1 * h)
                              ? middle
                              : static_cast<int32_t>(fullestCol - colCount.begin());
      for (int32_t r = 0; r < h; ++r) {
        if (!(m.At(mask, col, r)[2] > 0.5f)) continue;
        double xy[2];
        if (!f.Project(m.At(points, col, r), xy)) break;
        xs.push_back(xy[0]);
        ys.push_back(xy[1]);
      }
    }
    const auto count = static_cast<uint32_t>(xs.size());
    if (count >= 2) {
      SQVLineFit fit;
      for (uint32_t i = 0; i < count; ++i) fit.Add(xs[i], ys[i]);
      fit.Fit(count);
      double u[2] = {fit.dirX, fit.dirY};
      const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1]);
      if (ul > 1e-7) {
        u[0] /= ul, u[1] /= ul;
        const uint32_t k = count / 3;
        const uint32_t first = k >= 2 ? k : 0;
        const uint32_t second = k >= 2 ? count - k : count - 1;
        const double run[2] = {xs[second] - xs[first], ys[second] - ys[first]};
        const double along = u[0] * run[0] + u[1] * run[1];
        if (rowCase ? along < 0.0 : -along < 0.0) u[0] = -u[0], u[1] = -u[1];
        if (rowCase) {
          f.K = M3{{{u[0], u[1], 0}, {-u[1], u[0], 0}, {0, 0, 1}}};
        } else {
          f.K = M3{{{u[1], -u[0], 0}, {u[0], u[1], 0}, {0, 0, 1}}};
          columnRoll = true;
        }
      }
    }
  }

  // Extents of every measured pixel in the final frame.
  bool projected = false;
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < g; ++c) {
      double xy[2];
      if (!(m.At(mask, c, r)[2] > 0.5f) || !f.Project(m.At(points, c, r), xy)) continue;
      if (!projected) {
        projected = true;
        xMin = xMax = xy[0], yMin = yMax = xy[1];
        continue;
      }
      xMin = std::min(xMin, xy[0]), xMax = std::max(xMax, xy[0]);
      yMin = std::min(yMin, xy[1]), yMax = std::max(yMax, xy[1]);
    }
  }
  if (!projected) return 0;
  double U = std::max(std::fabs(xMin), std::fabs(xMax));
  double V = std::max(std::fabs(yMin), std::fabs(yMax));

  SQVModelPoseParameter3D p;
  double ratio = 0.0;
  if (aspect > 1e-7f) {
    U = std::min(U, 230.0), V = std::min(V, 230.0);
    if (!(U > 1e-7) || !(V > 1e-7)) return 0;
    if (aspect > U / V) U = aspect * V;
    const double t = HalfTangent(U);
    p.ViewSize = {2.0 * t, 2.0 * t / aspect};
    ratio = aspect;
  } else {
    U = std::min(U, 5.6713), V = std::min(V, 5.6713);
    p.ViewSize = {2.0 * HalfTangent(U), 2.0 * HalfTangent(V)};
    if (!(p.ViewSize.X >= 1e-7) || !(p.ViewSize.Y >= 1e-7)) return 0;
    ratio = static_cast<float>(p.ViewSize.X / p.ViewSize.Y);
  }
  if (ratio >= 1.0) {
    p.width = g;
    p.height = QVRound(g / ratio);
  } else {
    p.height = h;
    p.width = QVRound(h * ratio);
  }
  p.Center = {0.5, 0.5};
  const double e[3] = {eye[0], eye[1], eye[2]};
  p.EyePoint = Vec(e);
  p.ViewDir = Vec(dir);
  const double upInFrame[3] = {0.0, columnRoll ? 1.0 : -1.0, 0.0};
  double up[3], right[3];
  f.ToWorld(upInFrame, up);
  UnitIfLong(up);
  Cross(dir, up, right);
  UnitIfLong(right);
  p.DevY = Vec(up);
  p.DevX = Vec(right);
  p.typ = kQVPosePerspective;
  p.bFixLookAt = 0;
  if (!PoseIsFinite(p)) return 0;
  p.bFilled = 1;
  p.bReadable = 1;
  pose = p;
  return 1;
}

}  // namespace

int32_t AutoDisplayPose(SQVModelPoseParameter3D& pose, const SQVImgBuffer& map, int32_t maskFrame,
                        int32_t pointFrame, const float eye[3], float aspect, float* boxMin, float* boxMax) noexcept {
  pose = SQVModelPoseParameter3D{};
  for (float* box : {boxMin, boxMax}) {
    if (box != nullptr) box[0] = box[1] = box[2] = 0.0f;
  }
  const PointMap m(map);
  if (eye == nullptr || !m.Usable()) return 0;
  const uint8_t* mask = m.Frame(maskFrame);
  const uint8_t* points = m.Frame(pointFrame);
  if (mask == nullptr || points == nullptr) return 0;
  try {
    return BoundingBoxPose(pose, m, mask, points, eye, aspect, boxMin, boxMax);
  } catch (const std::bad_alloc&) {
    pose = SQVModelPoseParameter3D{};
    return 0;
  }
}
