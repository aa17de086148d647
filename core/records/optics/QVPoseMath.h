#pragma once
// Small geometric routines the pose code shares: turning a point about an
// axis, normalising, a 3 x 3 linear solver, an orthonormal basis from two
// directions, and the output engine's pitch, yaw and roll of a frame. They
// work on plain double arrays so callers can hand in record fields directly.

#include <cstdint>

// Turns the homogeneous point (x, y, z, w) about the line through centre with
// the unit direction axis, by the angle whose sine and cosine are given
// (right-hand rule about axis), and writes it to out; w passes through.
// 0 when a pointer is null, else 1.
int32_t QVRotateAboutAxis(double out[4], const double point[4], double sine, double cosine,
                          const double centre[3], const double axis[3]) noexcept;

// Divides v by its length. 0 (v unchanged) for a null pointer or a length not
// above the double epsilon; else 1. Unlike NormalizeVec3d, whose bound is the
// smallest normal float.
int32_t QVNormalizeVec3(double v[3]) noexcept;

// Solves the three rows of a[i] = (coefficients of x, y, z | right-hand side)
// by Gaussian elimination with partial pivoting; the rows are changed in
// place. A pivot whose magnitude is not above tolerance stops it. 1 with x, y,
// z written; 0 (solution untouched) for a null solution or a too small pivot.
int32_t QVSolveLinear3x3(double solution[3], double a[3][4], double tolerance) noexcept;

// Three orthonormal, right-handed rows from two directions: row 0 along a,
// row 2 along a x b, row 1 the part of b orthogonal to a. 1 when built; 0
// (basis untouched) when a, a x b or the orthogonal part of b is at most
// 1e-12 long: zero or parallel directions have no basis, and NaN axes must
// not reach poses.
int32_t QVMakeOrthoBasis(double basis[3][3], const double a[3], const double b[3]) noexcept;

// Pitch, yaw and roll (radians, each in [0, 2 pi)) of a frame given by its up
// and backward vectors, written to angles in that order. They invert the
// yaw-pitch-roll rotation for pitches in (-pi/2, pi/2). 0 (angles zero) when
// either vector is at most 1e-7 long or a pointer is null; else 1.
int32_t QVAnglesFromUpBack(double angles[3], const double up[3], const double back[3]) noexcept;
