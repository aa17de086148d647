#include "core/records/optics/QVPoseMath.h"

#include <cmath>
#include <numbers>

namespace {

// 3 x 3 rotation applied to the column (x, y, z) in place.
void Apply(const double m[3][3], double p[3]) {
  const double x = m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2];
  const double y = m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2];
  const double z = m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2];
  p[0] = x;
  p[1] = y;
  p[2] = z;
}

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double WrapPositive(double angle) { return angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle; }

}  // namespace

int32_t QVRotateAboutAxis(double out[4], const double point[4], double sine, double cosine,
                          const double centre[3], const double axis[3]) noexcept {
  if (out == nullptr || point == nullptr || centre == nullptr || axis == nullptr) return 0;
  double p[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
  const double ay = axis[1];
  const double e = std::sqrt(axis[0] * axis[0] + axis[2] * axis[2]);
  // An axis along y is already in the y-z plane; b and c would be 0/0.
  const bool aboutY = e >= 1e-7;
  const double b = aboutY ? axis[0] / e : 0.0;
  const double c = aboutY ? axis[2] / e : 1.0;
  const double toYZ[3][3] = {{c, 0, -b}, {0, 1, 0}, {b, 0, c}};
  const double toZ[3][3] = {{1, 0, 0}, {0, e, -ay}, {0, ay, e}};
  const double turn[3][3] = {{cosine, -sine, 0}, {sine, cosine, 0}, {0, 0, 1}};
  const double fromZ[3][3] = {{1, 0, 0}, {0, e, ay}, {0, -ay, e}};
  const double fromYZ[3][3] = {{c, 0, b}, {0, 1, 0}, {-b, 0, c}};
  if (aboutY) Apply(toYZ, p);
  Apply(toZ, p);
  Apply(turn, p);
  Apply(fromZ, p);
  if (aboutY) Apply(fromYZ, p);
  out[0] = p[0] + centre[0];
  out[1] = p[1] + centre[1];
  out[2] = p[2] + centre[2];
  out[3] = point[3];
  return 1;
}

int32_t QVNormalizeVec3(double v[3]) noexcept {
  if (v == nullptr) return 0;
  const double length = Length(v);
  if (!(length > 2.220446049250313e-16)) return 0;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
  return 1;
}

int32_t QVSolveLinear3x3(double solution[3], double a[3][4], double tolerance) noexcept {
  if (solution == nullptr || a == nullptr) return 0;
  for (int i = 0; i < 2; ++i) {
    int pivot = i;
    double largest = std::fabs(a[i][i]);
    for (int j = i + 1; j < 3; ++j) {
      if (std::fabs(a[j][i]) > largest) {
        largest = std::fabs(a[j][i]);
        pivot = j;
      }
    }
    if (pivot != i) {
      for (int l = 0; l < 4; ++l) {
        const double t = a[i][l];
        a[i][l] = a[pivot][l];
        a[pivot][l] = t;
      }
    }
    if (!(std::fabs(a[i][i]) > tolerance)) return 0;
    for (int k = i + 1; k < 3; ++k) {
      const double f = a[k][i] / a[i][i];
      for (int l = i; l < 4; ++l) a[k][l] -= f * a[i][l];
    }
  }
  if (!(std::fabs(a[2][2]) > tolerance)) return 0;
  const double z = a[2][3] / a[2][2];
  const double y = (a[1][3] - a[1][2] * z) / a[1][1];
  const double x = (a[0][3] - (a[0][1] * y + a[0][2] * z)) / a[0][0];
  solution[0] = x;
  solution[1] = y;
  solution[2] = z;
  return 1;
}

int32_t QVMakeOrthoBasis(double basis[3][3], const double a[3], const double b[3]) noexcept {
  if (basis == nullptr || a == nullptr || b == nullptr) return 0;
  constexpr double kShortest = 1e-12;
  double n[3];
  Cross(a, b, n);
  double o[3];
  Cross(n, a, o);
  const double la = Length(a);
  const double ln = Length(n);
  const double lo = Length(o);
  if (!(la > kShortest) || !(ln > kShortest) || !(lo > kShortest)) return 0;
  for (int i = 0; i < 3; ++i) {
    basis[0][i] = a[i] / la;
    basis[1][i] = o[i] / lo;
    basis[2][i] = n[i] / ln;
  }
  return 1;
}

int32_t QVAnglesFromUpBack(double angles[3], const double up[3], const double back[3]) noexcept {
  if (angles == nullptr) return 0;
  angles[0] = angles[1] = angles[2] = 0.0;
  if (up == nullptr || back == nullptr) return 0;
  const double lu = Length(up);
  const double lb = Length(back);
  if (!(lu > 1e-7) || !(lb > 1e-7)) return 0;
  const double a = up[0] / lu, b = up[1] / lu, c = up[2] / lu;
  const double d = back[0] / lb, e = back[1] / lb, f = back[2] / lb;
  const double r = std::sqrt(d * d + f * f);
  double yaw = 0.0;
  double ar = a;  // up in the horizontal frame of back: right component
  double cb = c;  // and backward component
  if (r > 1e-7) {
    yaw = std::atan2(d, f);
    ar = (f * a - d * c) / r;
    cb = (d * a + f * c) / r;
  }
  const double pitch = -std::atan2(e, r);
  const double roll = -std::atan2(ar, r * b - e * cb);
  angles[0] = WrapPositive(pitch);
  angles[1] = WrapPositive(yaw);
  angles[2] = WrapPositive(roll);
  return 1;
}
