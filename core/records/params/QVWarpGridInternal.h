#pragma once
// Steps the warp grid's operations share; not for other records.

#include <cstdint>

#include "core/records/params/QVWarpGrid.h"

namespace qv_grid {

// The binary forms count points in an int32.
inline constexpr uint64_t kMaxPoints = 0x7FFFFFFF;

// Raises the point count by n. 1, or 0 when n is beyond what a grid can
// count or memory fails (count unchanged).
inline int GrowPoints(SQVWarpGrid& grid, uint64_t n) noexcept {
  if (n > kMaxPoints || grid.points.count > kMaxPoints - n) return 0;
  return grid.points.Extend(n);
}

// The border bits of point (r, c) of a full rows x cols lattice.
inline int32_t LatticeBorder(uint64_t r, uint64_t c, uint64_t rows, uint64_t cols) noexcept {
  int32_t fPos = 0;
  if (r == 0) fPos |= kQVVCBorderTop;
  if (r + 1 == rows) fPos |= kQVVCBorderBottom;
  if (c == 0) fPos |= kQVVCBorderLeft;
  if (c + 1 == cols) fPos |= kQVVCBorderRight;
  return fPos;
}

// Fills the grid's qPtRows x qPtCols points as the default lattice: positions
// spanning the unit square, textures 0..1, border bits, tangents 1.0.
void FillLattice(SQVWarpGrid& grid) noexcept;

}  // namespace qv_grid
