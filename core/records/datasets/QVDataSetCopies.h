#pragma once
// Copy rules shared by the calibration data sets' custom rows: arrays copy
// only between equal element sizes and leave the target as it was when the
// copy fails; a grid is copied whole into a fresh grid first, so a failed
// copy never leaves it half written. A null buffer written empties.

#include <utility>

#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"

namespace qv_dataset_copies {

template <typename T>
inline int CopyArrayOut(const CQVArrayT<T>& from, void* buffer, int refused) {
  return static_cast<CQVArrayT<T>*>(buffer)->CopyFrom(from) == 1 ? 1 : refused;
}

template <typename T>
inline int CopyArrayIn(CQVArrayT<T>& to, const void* buffer) {
  if (buffer == nullptr) {
    to.Release();
    return 1;
  }
  return to.CopyFrom(*static_cast<const CQVArrayT<T>*>(buffer)) == 1 ? 1 : -1;
}

inline int CopyGridOut(const SQVWarpGrid& grid, void* buffer) {
  return static_cast<SQVWarpGrid*>(buffer)->CopyFrom(grid) == 1 ? 1 : -1;
}

inline int CopyGridIn(SQVWarpGrid& grid, const void* buffer) {
  if (buffer == nullptr) {
    grid.Clear();
    return 1;
  }
  SQVWarpGrid copy;
  if (copy.CopyFrom(*static_cast<const SQVWarpGrid*>(buffer)) != 1) return -1;
  grid = std::move(copy);
  return 1;
}

}  // namespace qv_dataset_copies
