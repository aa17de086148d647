#include "core/records/datasets/QVCalibSet.h"

#include <cstring>

void SQVCalibSet::Release() noexcept {
  pointGrid.Free();
  fExtCalib = 0;
  iCalibId = -1;
  iNetIndex = -1;
  iIndex = -1;
  std::memset(wszName, 0, sizeof(wszName));
}

int SQVCalibSet::CopyFrom(const SQVCalibSet& source) noexcept {
  if (&source == this) return 1;
  fExtCalib = source.fExtCalib;
  iCalibId = source.iCalibId;
  iNetIndex = source.iNetIndex;
  iIndex = source.iIndex;
  std::memcpy(wszName, source.wszName, sizeof(wszName));
  if (source.pointGrid.frames.count == 0 && source.pointGrid.fmt.Width == 0) {
    pointGrid.Reset();
  } else if (pointGrid.CopyFrom(source.pointGrid) != 1) {
    Release();
    return 0;
  }
  return 1;
}

int SQVCalibSet::Validate() const noexcept {
  if (wszName[259] != 0) return 0;
  const bool emptyGrid = pointGrid.frames.count == 0 && pointGrid.fmt.Width == 0;
  return emptyGrid || pointGrid.IsValid() != 0 ? 1 : 0;
}

void SQVCalibSet::FillEntry(SQVCalibSetEntry* entry) const noexcept {
  if (entry == nullptr) return;
  *entry = SQVCalibSetEntry{};
  entry->iIndex = iIndex;
  entry->fExtCalib = fExtCalib;
  entry->iCalibId = iCalibId;
  entry->iNetIndex = iNetIndex;
  std::memcpy(entry->wszName, wszName, sizeof(entry->wszName));
}
