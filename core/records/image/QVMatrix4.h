#pragma once
// The inverse of a 4 x 4 matrix of doubles in row-major order (element (r, c)
// at index 4r + c), as transformations of imported camera poses need it.

#include <cstdint>

// result = the adjugate of source divided by its determinant (expanded along
// the first row); result may be source itself. A singular source gives
// non-finite or meaningless elements: callers that cannot rule one out use
// QVInvertMatrix4x4Checked. Returns result.
double* QVInvertMatrix4x4(double* result, const double* source) noexcept;

// As QVInvertMatrix4x4, and *singular (when given) receives 1 when the
// determinant's magnitude is not above 1e-12 times the product of the row
// lengths (by Hadamard's inequality its largest possible magnitude), or is
// not finite; else 0. The determinant never exceeds that product, so the
// test does not depend on the matrix's scale.
double* QVInvertMatrix4x4Checked(double* result, const double* source, int32_t* singular) noexcept;
