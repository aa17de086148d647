#pragma once
// The matrix and vector maths of the Direct3D extension library that the
// system's formulas are written in: row vectors multiplied from the left
// (v' = v * M), translation in the fourth row, 32-bit floats throughout.
// Pose code relies on the exact composition order and float rounding of these
// functions, so they are kept apart from the column-vector maths of the GL
// engine.

namespace platform::gpu::d3dx {

struct Vec3 {
  float x;
  float y;
  float z;
};

// m[row][column].
struct Matrix {
  float m[4][4];
};

Matrix MatrixIdentity() noexcept;

// a * b: applying the result applies a first, then b.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b) noexcept;

// Rotations by the right-hand rule about the positive axis, in row form.
Matrix MatrixRotationX(float angle) noexcept;
Matrix MatrixRotationY(float angle) noexcept;
Matrix MatrixRotationZ(float angle) noexcept;

// Roll about Z first, then pitch about X, then yaw about Y:
// RotationZ(roll) * RotationX(pitch) * RotationY(yaw).
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) noexcept;

// (x, y, z, 1) * m, divided by the resulting w (left as is when that w is 0).
Vec3 Vec3TransformCoord(const Vec3& v, const Matrix& m) noexcept;

// The right-handed view matrix from eye to at with the given up vector: the
// camera looks down its -z axis. Axes that cannot be normalised (eye equal to
// at, up along the view) come out as zero vectors.
Matrix MatrixLookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up) noexcept;

// Rows become columns.
Matrix MatrixTranspose(const Matrix& m) noexcept;

// The right-handed off-centre perspective projection of the window left ..
// right, bottom .. top on the near plane at distance zn (the view looks down
// -z): x and y of the window map to -1 .. 1, depths zn .. zf to 0 .. 1.
Matrix MatrixPerspectiveOffCenterRH(float left, float right, float bottom, float top, float zn,
                                    float zf) noexcept;

}  // namespace platform::gpu::d3dx
