#pragma once
// Copy rules shared by the calibration data sets' custom rows: arrays copy
// only between equal element sizes and leave the target as it was when the
// copy fails; a grid is copied whole into a fresh grid first, so a failed
// copy never leaves it half written. A null buffer written empties.

#include <utility>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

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

// Rows with these rules, for fields that are not plain bytes (chain
// OwnerWrite() and the marks as for any row).
namespace qv_dataset_copies {

template <auto Member>
auto& FieldRef(CQVItemDataSet& ds) {
  using T = typename qv_items::MemberOf<decltype(Member)>::Type;
  return *static_cast<T*>(qv_items::FieldOf<Member>(ds));
}

template <auto Member, int Refused>
int ReadArrayRow(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  return CopyArrayOut(FieldRef<Member>(ds), buffer, Refused);
}
template <auto Member>
int WriteArrayRow(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  return CopyArrayIn(FieldRef<Member>(ds), buffer);
}

constexpr SQVDataSetItem CopyRow(uint32_t code, QVItemHandlerFn read, QVItemHandlerFn write) {
  SQVDataSetItem r;
  r.code = code;
  r.dir = kQVItemReadWrite;
  r.shape = EQVItemShape::kCustom;
  r.read = read;
  r.write = write;
  return r;
}

}  // namespace qv_dataset_copies

// A CQVArrayT copied out (a failed copy answers readFailure) and in (a
// failed copy -1, the array kept; null empties).
template <auto Member, int ReadFailure = -1>
constexpr SQVDataSetItem QVItemArrayCopy(uint32_t code) {
  return qv_dataset_copies::CopyRow(code, &qv_dataset_copies::ReadArrayRow<Member, ReadFailure>,
                                    &qv_dataset_copies::WriteArrayRow<Member>);
}

