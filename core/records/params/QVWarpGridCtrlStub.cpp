#include "core/records/params/QVWarpGridCtrlStub.h"

#include <cstring>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

int SQVWarpGrid::ToCtrlData(SQVUMA_GUICtrlData* record, const char* name) const noexcept {
  if (record == nullptr || record->initBuffer == nullptr || record->type != kQVGUICtrlWarpGrid ||
      record->initSize < kQVWarpGridHeaderSize) {
    return 0;
  }
  SQVWarpGridCtrlHeader header{};
  if (name != nullptr) std::strncpy(header.name, name, kQVWarpGridNameLength - 1);
  header.columns = columns;
  header.rows = rows;
  const bool withPoints = points.size() >= 4;
  header.pointCount = withPoints ? static_cast<int32_t>(points.size()) : 0;
  std::memcpy(record->initBuffer, &header, sizeof(header));
  if (!withPoints) return 1;
  const uint64_t need = points.size() * uint64_t{kQVWarpGridPointSize};
  if (need > 0x7FFFFFFFu) return 0;
  if (record->workBuffer == nullptr || record->workSize < need) {
    QVDestroyWorkBuffer(record);
    if (QVCreateWorkBuffer(record, static_cast<uint32_t>(need), nullptr) != 1) return 0;
  }
  std::memcpy(record->workBuffer, points.data(), need);
  return 1;
}

namespace {

constexpr uint64_t kMaxWorkSize = 0x7FFFFFFFu;

void StoreInt32(uint8_t* buffer, uint64_t offset, int32_t value) noexcept {
  std::memcpy(buffer + offset, &value, sizeof(value));
}

}  // namespace

int QVWarpGridSetToCtrlData(const SQVWarpGridSet* set, SQVUMA_GUICtrlData* record) noexcept {
  if (record == nullptr || record->initBuffer == nullptr || record->type != kQVGUICtrlWarpGridSet ||
      record->initSize < 20) {
    return 0;
  }
  std::memset(record->initBuffer, 0, record->initSize);
  if (set == nullptr || set->valid == 0 || set->mainGrid.points.empty()) {
    QVDestroyWorkBuffer(record);
    return 1;
  }
  const size_t further = set->furtherGrids.size();
  const auto gridAt = [&](size_t g) -> const SQVWarpGrid& {
    return g == 0 ? set->mainGrid : set->furtherGrids[g - 1];
  };
  uint64_t need = kQVWarpGridHeaderSize * (uint64_t{further} + 1);
  for (size_t g = 0; g <= further; ++g) need += kQVWarpGridPointSize * gridAt(g).points.size();
  if (need > kMaxWorkSize) return -1;
  if (QVCreateWorkBuffer(record, static_cast<uint32_t>(need), nullptr) != 1) return -1;
  // Space of a grid whose points are not written (fewer than four) stays zero.
  std::memset(record->workBuffer, 0, static_cast<size_t>(need));
  uint64_t at = 0;
  for (size_t g = 0; g <= further; ++g) {
    const SQVWarpGrid& grid = gridAt(g);
    const uint64_t pointBytes = kQVWarpGridPointSize * grid.points.size();
    // A type-7 record whose buffers lie inside ours and are exactly large
    // enough, so the grid writes in place.
    SQVUMA_GUICtrlData view{};
    view.type = kQVGUICtrlWarpGrid;
    view.initSize = kQVWarpGridHeaderSize;
    view.initBuffer = record->workBuffer + at;
    view.workSize = static_cast<uint32_t>(pointBytes);
    view.workBuffer = pointBytes != 0 ? record->workBuffer + at + kQVWarpGridHeaderSize : nullptr;
    const char* name = nullptr;
    if (g > 0 && g - 1 < set->furtherNames.size() && !set->furtherNames[g - 1].empty()) {
      name = set->furtherNames[g - 1].data();
    }
    uint8_t* const ownWork = view.workBuffer;
    if (grid.ToCtrlData(&view, name) != 1 || view.workBuffer != ownWork) {
      // A grid that replaced the buffer it was given has written elsewhere.
      if (view.workBuffer != ownWork) QVDestroyWorkBuffer(&view);
      QVDestroyWorkBuffer(record);
      return -1;
    }
    at += kQVWarpGridHeaderSize + pointBytes;
  }
  StoreInt32(record->initBuffer, 0, 1);
  for (int i = 0; i < 3; ++i) StoreInt32(record->initBuffer, 4 + 4 * static_cast<uint64_t>(i), set->values[i]);
  StoreInt32(record->initBuffer, 16, static_cast<int32_t>(further));
  return 1;
}
