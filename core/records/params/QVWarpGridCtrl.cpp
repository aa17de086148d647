#include "core/records/params/QVWarpGridCtrl.h"

#include <cstring>
#include <string_view>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/text/FixedText.h"

namespace {

constexpr uint64_t kMaxWorkSize = 0x7FFFFFFFu;

void StoreInt32(uint8_t* buffer, uint64_t offset, int32_t value) noexcept {
  std::memcpy(buffer + offset, &value, sizeof(value));
}

}  // namespace

int SQVWarpGrid::ToCtrlData(SQVUMA_GUICtrlData* record, const char* name) const noexcept {
  if (record == nullptr || record->initBuffer == nullptr || record->type != kQVGUICtrlWarpGrid ||
      record->initSize < kQVWarpGridCtrlInitSize) {
    return 0;
  }
  const uint64_t entries = points.count >= 4 ? points.count : 0;
  const uint64_t need = entries * uint64_t{kQVWarpPointCtrlSize};
  if (need > kMaxWorkSize) return 0;
  if (entries != 0 && (record->workBuffer == nullptr || record->workSize < need)) {
    QVDestroyWorkBuffer(record);
    if (QVCreateWorkBuffer(record, static_cast<uint32_t>(need), nullptr) != 1) return 0;
  }
  for (uint64_t i = 0; i < entries; ++i) {
    const SQVVCPoint& p = points[i];
    const SQVWarpPointCtrl entry{p.Position, p.Texture, p.TangenteX, p.TangenteY, p.fUse, p.fPos};
    std::memcpy(record->workBuffer + i * kQVWarpPointCtrlSize, &entry, sizeof(entry));
  }
  SQVWarpGridCtrlInit init{};
  init.qEntries = static_cast<uint32_t>(entries);
  if (tPtTopo == kQVPtTopoRegular && entries != 0) {
    init.qPtRows = qPtRows;
    init.qPtCols = qPtCols;
  }
  if (name != nullptr) platform::text::CopyText(init.name, std::string_view(name));
  std::memcpy(record->initBuffer, &init, sizeof(init));
  return 1;
}

int QVWarpGridSetToCtrlData(const SQVWarpGridSet* set, SQVUMA_GUICtrlData* record) noexcept {
  if (record == nullptr || record->initBuffer == nullptr || record->type != kQVGUICtrlWarpGridSet ||
      record->initSize < 20) {
    return 0;
  }
  std::memset(record->initBuffer, 0, record->initSize);
  if (set == nullptr || set->valid == 0 || set->mainGrid.points.IsEmpty()) {
    QVDestroyWorkBuffer(record);
    return 1;
  }
  const size_t further = set->furtherGrids.size();
  const auto gridAt = [&](size_t g) -> const SQVWarpGrid& {
    return g == 0 ? set->mainGrid : set->furtherGrids[g - 1];
  };
  uint64_t need = kQVWarpGridCtrlInitSize * (uint64_t{further} + 1);
  for (size_t g = 0; g <= further; ++g) need += kQVWarpPointCtrlSize * gridAt(g).points.count;
  if (need > kMaxWorkSize) return -1;
  if (QVCreateWorkBuffer(record, static_cast<uint32_t>(need), nullptr) != 1) return -1;
  // Space of a grid whose points are not written (fewer than four) stays zero.
  std::memset(record->workBuffer, 0, static_cast<size_t>(need));
  uint64_t at = 0;
  for (size_t g = 0; g <= further; ++g) {
    const SQVWarpGrid& grid = gridAt(g);
    const uint64_t pointBytes = kQVWarpPointCtrlSize * grid.points.count;
    // A type-7 record whose buffers lie inside ours and are exactly large
    // enough, so the grid writes in place.
    SQVUMA_GUICtrlData view{};
    view.type = kQVGUICtrlWarpGrid;
    view.initSize = kQVWarpGridCtrlInitSize;
    view.initBuffer = record->workBuffer + at;
    view.workSize = static_cast<uint32_t>(pointBytes);
    view.workBuffer = pointBytes != 0 ? record->workBuffer + at + kQVWarpGridCtrlInitSize : nullptr;
    // A name without its NUL is taken up to the end of its vector.
    char nameText[kQVWarpGridCtrlNameSize] = {};
    const char* name = nullptr;
    if (g > 0 && g - 1 < set->furtherNames.size() && !set->furtherNames[g - 1].empty()) {
      const std::vector<char>& given = set->furtherNames[g - 1];
      platform::text::CopyText(nameText,
                               std::string_view(given.data(), platform::text::BoundedLength(given.data(), given.size())));
      name = nameText;
    }
    uint8_t* const ownWork = view.workBuffer;
    if (grid.ToCtrlData(&view, name) != 1 || view.workBuffer != ownWork) {
      // A grid that replaced the buffer it was given has written elsewhere.
      if (view.workBuffer != ownWork) QVDestroyWorkBuffer(&view);
      QVDestroyWorkBuffer(record);
      return -1;
    }
    at += kQVWarpGridCtrlInitSize + pointBytes;
  }
  StoreInt32(record->initBuffer, 0, 1);
  for (int i = 0; i < 3; ++i) StoreInt32(record->initBuffer, 4 + 4 * static_cast<uint64_t>(i), set->values[i]);
  StoreInt32(record->initBuffer, 16, static_cast<int32_t>(further));
  return 1;
}
