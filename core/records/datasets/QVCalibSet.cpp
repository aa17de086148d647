#include "core/records/datasets/QVCalibSet.h"

#include <cstring>

void SQVCalibSet::Release() noexcept {
  pointGrid.Free();
  MethDesc = SQVCalibOptions{};
  compoundID = -1;
  superCompoundID = -1;
  iListPos = -1;
  std::memset(strSrcW, 0, sizeof(strSrcW));
}

int SQVCalibSet::CopyFrom(const SQVCalibSet& source) noexcept {
  if (&source == this) return 1;
  MethDesc = source.MethDesc;
  compoundID = source.compoundID;
  superCompoundID = source.superCompoundID;
  iListPos = source.iListPos;
  std::memcpy(strSrcW, source.strSrcW, sizeof(strSrcW));
  if (source.pointGrid.frames.count == 0 && source.pointGrid.fmt.Width == 0) {
    pointGrid.Reset();
  } else if (pointGrid.CopyFrom(source.pointGrid) != 1) {
    Release();
    return 0;
  }
  return 1;
}

int SQVCalibSet::Validate() const noexcept {
  if (strSrcW[259] != 0) return 0;
  const bool emptyGrid = pointGrid.frames.count == 0 && pointGrid.fmt.Width == 0;
  return emptyGrid || pointGrid.IsValid() != 0 ? 1 : 0;
}

void SQVCalibSet::FillEntry(SQVCalibSetEntry* entry) const noexcept {
  if (entry == nullptr) return;
  InitCalibSetEntry(entry);
  entry->MethDesc = MethDesc;
  entry->compoundID = compoundID;
  entry->superCompoundID = superCompoundID;
  std::memcpy(entry->strSrcW, strSrcW, sizeof(entry->strSrcW));
  entry->strSrcW[259] = 0;
  entry->iWorkIndex = 0;
}
