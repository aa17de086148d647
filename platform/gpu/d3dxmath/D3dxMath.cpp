#include "platform/gpu/d3dxmath/D3dxMath.h"

#include <cmath>

namespace platform::gpu::d3dx {

namespace {

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Normalize(const Vec3& v) {
  const float length = std::sqrt(Dot(v, v));
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

Matrix MatrixIdentity() noexcept {
  Matrix r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

Matrix MatrixMultiply(const Matrix& a, const Matrix& b) noexcept {
  Matrix r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

Matrix MatrixRotationX(float angle) noexcept {
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  Matrix r = MatrixIdentity();
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

Matrix MatrixRotationY(float angle) noexcept {
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  Matrix r = MatrixIdentity();
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

Matrix MatrixRotationZ(float angle) noexcept {
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  Matrix r = MatrixIdentity();
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) noexcept {
  return MatrixMultiply(MatrixMultiply(MatrixRotationZ(roll), MatrixRotationX(pitch)), MatrixRotationY(yaw));
}

Vec3 Vec3TransformCoord(const Vec3& v, const Matrix& m) noexcept {
  const float x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
  const float y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
  const float z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
  const float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
  if (w == 0.0f) return {x, y, z};
  return {x / w, y / w, z / w};
}

Matrix MatrixLookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up) noexcept {
  const Vec3 zaxis = Normalize({eye.x - at.x, eye.y - at.y, eye.z - at.z});
  const Vec3 xaxis = Normalize(Cross(up, zaxis));
  const Vec3 yaxis = Cross(zaxis, xaxis);
  Matrix r = MatrixIdentity();
  r.m[0][0] = xaxis.x;
  r.m[1][0] = xaxis.y;
  r.m[2][0] = xaxis.z;
  r.m[0][1] = yaxis.x;
  r.m[1][1] = yaxis.y;
  r.m[2][1] = yaxis.z;
  r.m[0][2] = zaxis.x;
  r.m[1][2] = zaxis.y;
  r.m[2][2] = zaxis.z;
  r.m[3][0] = -Dot(xaxis, eye);
  r.m[3][1] = -Dot(yaxis, eye);
  r.m[3][2] = -Dot(zaxis, eye);
  return r;
}

Matrix MatrixTranspose(const Matrix& m) noexcept {
  Matrix r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  }
  return r;
}

Matrix MatrixPerspectiveOffCenterRH(float left, float right, float bottom, float top, float zn,
                                    float zf) noexcept {
  Matrix r{};
  r.m[0][0] = 2.0f * zn / (right - left);
  r.m[1][1] = 2.0f * zn / (top - bottom);
  r.m[2][0] = (left + right) / (right - left);
  r.m[2][1] = (top + bottom) / (top - bottom);
  r.m[2][2] = zf / (zn - zf);
  r.m[2][3] = -1.0f;
  r.m[3][2] = zn * zf / (zn - zf);
  return r;
}

}  // namespace platform::gpu::d3dx
