#include "core/runtime/QVWarpGridCtrlStub.h"

#include <cstring>

#include "core/runtime/QVGUICtrlData.h"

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
