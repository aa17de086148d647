#include "core/export/QVExportFileList.h"

#include <cstring>
#include <string_view>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/base/QVMem.h"
#include "platform/text/FixedText.h"

namespace {

// Work buffers stay below 2^31 bytes: the front ends take their sizes as int.
constexpr uint64_t kMaxWorkBytes = 0x7FFFFFFFu;

int32_t Bit(uint32_t word, unsigned bit) noexcept { return static_cast<int32_t>((word >> bit) & 1u); }

// The file name's part before its last dot; empty when the name has no dot.
std::string_view StemOf(std::string_view path) noexcept {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(0, dot);
}

void FillEntry(SQVExportFileListCtrlEntry& out, const SQVExportFileListEntry& in, int32_t index) noexcept {
  std::memset(&out, 0, sizeof(out));
  out.category = in.category;
  out.type = in.type;
  out.state = in.state;
  out.index = index;
  out.none = -1;
  // The list's path may fill its whole buffer without a terminator.
  const std::string_view path = platform::text::TextOf(in.path);
  platform::text::CopyText(out.path, path);
  platform::text::CopyText(out.stem, StemOf(path));
  std::memcpy(out.blocks, in.blocks, sizeof(out.blocks));
  std::memcpy(out.values, in.values, sizeof(out.values));
}

// Makes the record's work buffer at least bytes large without losing the old
// one when the new one cannot be had; a new buffer starts zeroed, since its
// bytes reach the front end whether an entry is written there or not.
bool EnsureWorkBuffer(SQVUMA_GUICtrlData& record, uint64_t bytes) noexcept {
  if (bytes == 0 || (record.workBuffer != nullptr && record.workSize >= bytes)) return true;
  uint8_t* fresh = QVAllocMem(static_cast<size_t>(bytes));
  if (fresh == nullptr) return false;
  std::memset(fresh, 0, static_cast<size_t>(bytes));
  QVDestroyWorkBuffer(&record);
  record.workBuffer = fresh;
  record.workSize = static_cast<uint32_t>(bytes);
  return true;
}

}  // namespace

int QVExportFileListToCtrlData(const SQVExportFileList* list, SQVUMA_GUICtrlData* record) noexcept {
  if (list == nullptr || record == nullptr || record->initBuffer == nullptr ||
      record->type != kQVGUICtrlExportFileList || record->initSize < sizeof(SQVExportFileListCtrlHeader)) {
    return 0;
  }
  if (list->kind != kQVExportFileListFull && list->kind != kQVExportFileListStates &&
      list->kind != kQVExportFileListHeader) {
    return 0;
  }
  const uint64_t count = list->entries.count;
  if (count > kMaxWorkBytes / sizeof(SQVExportFileListCtrlEntry)) return -1;
  if (!EnsureWorkBuffer(*record, count * sizeof(SQVExportFileListCtrlEntry))) return -1;

  // The header is read and written whole through a copy: the init buffer is
  // only byte-aligned as far as this code knows.
  SQVExportFileListCtrlHeader header;
  std::memcpy(&header, record->initBuffer, sizeof(header));
  header.kind = list->kind;
  header.count = static_cast<int32_t>(count);
  header.flag = Bit(list->flags, 0);
  header.options[0] = Bit(list->options, 0);
  header.options[1] = Bit(list->options, 1);
  header.options[2] = Bit(list->options, 2);
  header.options[3] = Bit(list->options, 4);
  header.options[4] = Bit(list->options, 3);
  header.zero = 0;
  header.values[0] = list->values[0];
  header.values[1] = list->values[1];
  std::memcpy(record->initBuffer, &header, sizeof(header));

  uint8_t* const entries = record->workBuffer;
  for (uint64_t i = 0; i < count && list->kind != kQVExportFileListHeader; ++i) {
    uint8_t* const at = entries + i * sizeof(SQVExportFileListCtrlEntry);
    if (list->kind == kQVExportFileListFull) {
      SQVExportFileListCtrlEntry entry;
      FillEntry(entry, list->entries[i], static_cast<int32_t>(i));
      std::memcpy(at, &entry, sizeof(entry));
    } else {
      const int32_t state = list->entries[i].state;
      std::memcpy(at + offsetof(SQVExportFileListCtrlEntry, state), &state, sizeof(state));
    }
  }
  return 1;
}
