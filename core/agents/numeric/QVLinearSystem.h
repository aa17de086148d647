#pragma once
// Dense linear systems A x = b given as the augmented matrix [A | b] the way
// an image frame holds a matrix of 64-bit floats: a table of row pointers,
// qRows rows, qBytes bytes in all. A frame with n rows of (n + 1) doubles is
// an n x n system.

#include <cstdint>

// Gaussian elimination with partial pivoting, in place: the matrix is left in
// its reduced form. 1 with the n unknowns in solution; 0 for a malformed
// matrix (no rows, a null row or solution, qBytes other than
// n * (n + 1) * 8), a singular one (a pivot that vanishes against the
// largest coefficient) or one with values that are not finite.
int QVSolveLinearSystem(uint8_t* const* rows, uint32_t qRows, uint32_t qBytes, double* solution) noexcept;
