#include "core/records/image/QVMatrix4.h"

#include <cmath>

namespace {

// The determinant of the 3 x 3 minor of m without row r and column c.
double Minor(const double* m, int r, int c) {
  int rows[3];
  int cols[3];
  for (int i = 0, k = 0; i < 4; ++i) {
    if (i != r) rows[k++] = i;
  }
  for (int i = 0, k = 0; i < 4; ++i) {
    if (i != c) cols[k++] = i;
  }
  auto at = [&](int i, int j) { return m[4 * rows[i] + cols[j]]; };
  return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
         at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
         at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

// Fills result with the inverse and returns the determinant. The adjugate is
// built aside, so a caller passing the same matrix twice still gets it right.
double Invert(double* result, const double* m) {
  double adjugate[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) adjugate[4 * c + r] = ((r + c) % 2 == 0 ? 1.0 : -1.0) * Minor(m, r, c);
  }
  // Cofactor (0, c) lies at adjugate[4c].
  double det = 0.0;
  for (int c = 0; c < 4; ++c) det += m[c] * adjugate[4 * c];
  const double scale = 1.0 / det;
  for (int i = 0; i < 16; ++i) result[i] = adjugate[i] * scale;
  return det;
}

}  // namespace

double* QVInvertMatrix4x4(double* result, const double* source) noexcept {
  if (result == nullptr || source == nullptr) return result;
  Invert(result, source);
  return result;
}

double* QVInvertMatrix4x4Checked(double* result, const double* source, int32_t* singular) noexcept {
  if (result == nullptr || source == nullptr) {
    if (singular != nullptr) *singular = 1;
    return result;
  }
  double bound = 1.0;
  for (int r = 0; r < 4; ++r) {
    const double* row = source + 4 * r;
    bound *= std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2] + row[3] * row[3]);
  }
  const double det = Invert(result, source);
  // Written so that a zero or NaN determinant counts as singular.
  const bool regular = std::isfinite(det) && std::fabs(det) > 1e-12 * bound;
  if (singular != nullptr) *singular = regular ? 0 : 1;
  return result;
}
