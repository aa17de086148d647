#include "core/agents/numeric/QVLinearSystem.h"

#include <cmath>
#include <cstring>

namespace {

// Rows of a frame need not be aligned for double: read and write through
// memcpy.
double At(uint8_t* const* rows, uint32_t r, uint32_t c) noexcept {
  double v;
  std::memcpy(&v, rows[r] + sizeof(double) * c, sizeof(double));
  return v;
}

void Set(uint8_t* const* rows, uint32_t r, uint32_t c, double v) noexcept {
  std::memcpy(rows[r] + sizeof(double) * c, &v, sizeof(double));
}

// A pivot this much smaller than the largest coefficient counts as zero.
constexpr double kSingular = 1e-12;

}  // namespace

int QVSolveLinearSystem(uint8_t* const* rows, uint32_t qRows, uint32_t qBytes, double* solution) noexcept {
  if (rows == nullptr || solution == nullptr || qRows == 0) return 0;
  const uint64_t n = qRows;
  if (uint64_t{qBytes} != n * (n + 1) * sizeof(double)) return 0;
  for (uint32_t r = 0; r < qRows; ++r) {
    if (rows[r] == nullptr) return 0;
  }

  double scale = 0.0;
  for (uint32_t r = 0; r < qRows; ++r) {
    for (uint32_t c = 0; c <= qRows; ++c) {
      const double v = At(rows, r, c);
      if (!std::isfinite(v)) return 0;
      if (c < qRows) scale = std::fmax(scale, std::fabs(v));
    }
  }
  if (scale == 0.0) return 0;

  // The row table is the frame's own: pivoting swaps row contents, not
  // pointers, so the frame stays in row order.
  for (uint32_t k = 0; k < qRows; ++k) {
    uint32_t pivot = k;
    double best = std::fabs(At(rows, k, k));
    for (uint32_t r = k + 1; r < qRows; ++r) {
      const double v = std::fabs(At(rows, r, k));
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    if (best <= kSingular * scale) return 0;
    if (pivot != k) {
      for (uint32_t c = k; c <= qRows; ++c) {
        const double a = At(rows, k, c);
        Set(rows, k, c, At(rows, pivot, c));
        Set(rows, pivot, c, a);
      }
    }
    const double p = At(rows, k, k);
    for (uint32_t r = k + 1; r < qRows; ++r) {
      const double f = At(rows, r, k) / p;
      if (f == 0.0) continue;
      Set(rows, r, k, 0.0);
      for (uint32_t c = k + 1; c <= qRows; ++c) Set(rows, r, c, At(rows, r, c) - f * At(rows, k, c));
    }
  }

  for (uint32_t k = qRows; k-- > 0;) {
    double v = At(rows, k, qRows);
    for (uint32_t c = k + 1; c < qRows; ++c) v -= At(rows, k, c) * solution[c];
    v /= At(rows, k, k);
    if (!std::isfinite(v)) return 0;
    solution[k] = v;
  }
  return 1;
}
