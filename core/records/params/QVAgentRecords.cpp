#include "core/records/params/QVAgentRecords.h"

#include <cstring>
#include <new>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

constexpr int32_t kNamedItemDefaults[3] = {47, -1, -1};

// Copies text into a field of N bytes: at most N - 1 bytes and the end
// mark, the rest of the field zero.
template <size_t N>
void CopyName(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::memcpy(field, text, strnlen(text, N - 1));
}

// 0 for a missing record or init buffer (or one shorter than the type's),
// -1 for another type, 1 to go on.
int32_t CheckRecord(const SQVUMA_GUICtrlData* record, uint32_t type, size_t initBytes) {
  if (record == nullptr || record->initBuffer == nullptr) return 0;
  if (record->type != type) return -1;
  return record->initSize < initBytes ? 0 : 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Named items

SQVNamedItem::SQVNamedItem() noexcept : SQVNamedItemPlain{} { QVInitNamedItem(this); }

int32_t SQVNamedItem::CopyFrom(const SQVNamedItem& source) noexcept { return QVCopyNamedItem(this, &source); }

SQVNamedItem* QVInitNamedItem(SQVNamedItem* item) noexcept {
  if (item == nullptr) return nullptr;
  item->plainSize = sizeof(SQVNamedItemPlain);
  item->records.Release();
  item->bytes.Release();
  std::memset(item->name, 0, sizeof(item->name));
  std::memcpy(item->values, kNamedItemDefaults, sizeof(kNamedItemDefaults));
  item->kind = kQVRecordKindNew;
  return item;
}

int32_t QVCopyNamedItem(SQVNamedItem* target, const SQVNamedItem* source) noexcept {
  if (target == nullptr || source == nullptr) return 0;
  if (target == source) return 1;
  static_cast<SQVNamedItemPlain&>(*target) = static_cast<const SQVNamedItemPlain&>(*source);
  if (target->records.CopyFrom(source->records) != 1) return 0;
  return target->bytes.CopyFrom(source->bytes) == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Device-view entries

SQVDeviceViewEntry::SQVDeviceViewEntry() noexcept : SQVDeviceViewPlain{} { ResetPlain(); }

void SQVDeviceViewEntry::ResetPlain() noexcept {
  id = -1;
  kind = kQVRecordKindNew;
  std::memset(block, 0, sizeof(block));
  mode.Init();
  std::memset(name, 0, sizeof(name));
}

void SQVDeviceViewEntry::Reset() noexcept {
  warpGrid.Reset();
  ResetPlain();
}

int32_t SQVDeviceViewEntry::CopyFrom(const SQVDeviceViewEntry& source) noexcept {
  if (&source == this) return 1;
  static_cast<SQVDeviceViewPlain&>(*this) = static_cast<const SQVDeviceViewPlain&>(source);
  return warpGrid.CopyFrom(source.warpGrid) == 1 ? 1 : 0;
}

SQVDeviceViewEntry* SQVDeviceViewList::FindOrAdd(int32_t* added, int32_t id, int32_t kind,
                                                 const char* name) noexcept {
  if (added != nullptr) *added = 0;
  if (id < 0 || kind < 0 || kind > kQVRecordKindMax) return nullptr;
  for (SQVDeviceViewEntry* e = first; e != nullptr; e = e->next) {
    if (e->id == id && e->kind == kind) {
      if (name != nullptr) CopyName(e->name, name);
      return e;
    }
  }
  auto* entry = new (std::nothrow) SQVDeviceViewEntry;
  if (entry == nullptr) return nullptr;
  entry->id = id;
  entry->kind = kind;
  if (name != nullptr) CopyName(entry->name, name);
  PushBack(entry);
  if (added != nullptr) *added = 1;
  return entry;
}

// ---------------------------------------------------------------------------
// 3D-model treatment

SQVModelTreatItem::SQVModelTreatItem() noexcept {
  // The whole plain part zero, the entry included: its device descriptions'
  // resource ids are 0 here, not their usual -1.
  std::memset(static_cast<void*>(static_cast<SQVModelTreatItemPlain*>(this)), 0,
              sizeof(SQVModelTreatItemPlain));
  id = -1;
  for (float& s : scales) s = 1.0f;
}

int32_t SQVModelTreatItem::CopyFrom(const SQVModelTreatItem& source) noexcept {
  if (&source != this) {
    std::memcpy(static_cast<void*>(static_cast<SQVModelTreatItemPlain*>(this)),
                static_cast<const SQVModelTreatItemPlain*>(&source), sizeof(SQVModelTreatItemPlain));
  }
  return 1;
}

SQVModelTreatGroup::SQVModelTreatGroup() noexcept {
  std::memset(static_cast<void*>(static_cast<SQVModelTreatGroupPlain*>(this)), 0,
              sizeof(SQVModelTreatGroupPlain));
  id = -1;
  kind = kQVRecordKindNew;
}

int32_t SQVModelTreatGroup::CopyFrom(const SQVModelTreatGroup& source) noexcept {
  if (&source == this) return 1;
  std::memcpy(static_cast<void*>(static_cast<SQVModelTreatGroupPlain*>(this)),
              static_cast<const SQVModelTreatGroupPlain*>(&source), sizeof(SQVModelTreatGroupPlain));
  return items.Assign(source.items) ? 1 : 0;
}

void SQVModelTreatSet::Release() noexcept {
  items.Release();
  groups.Clear();
}

void SQVModelTreatSet::Reset() noexcept {
  groups.Clear();
  items.Release();
  std::memset(text, 0, sizeof(text));
  pointer = nullptr;
  value = 0;
}

int32_t SQVModelTreatSet::FindItem(int32_t* index, int32_t id, const char* name) const noexcept {
  if (index != nullptr) *index = -1;
  if (id < 0 || name == nullptr) return 0;
  for (uint64_t i = 0; i < items.count; ++i) {
    const SQVModelTreatItem* item = items[i];
    if (item == nullptr || item->id != id) continue;
    // The stored name is compared up to its end mark or the field's end.
    const size_t length = strnlen(item->name, sizeof(item->name));
    if (std::strlen(name) != length || std::memcmp(item->name, name, length) != 0) continue;
    if (index != nullptr) *index = static_cast<int32_t>(i);
    return 1;
  }
  return 0;
}

int32_t SQVModelTreatSet::ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept {
  const int32_t check = CheckRecord(record, kQVGUICtrlModelTreatSet, sizeof(int32_t));
  if (check != 1) return check;
  int32_t written = 0;
  if (items.count == 0) {
    QVDestroyWorkBuffer(record);
  } else {
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(items.count, uint64_t{kQVTreatEntrySize}, &bytes) ||
        QVCreateWorkBuffer(record, static_cast<size_t>(bytes), nullptr) != 1 ||
        record->workBuffer == nullptr) {
      return -1;
    }
    uint8_t* out = record->workBuffer;
    for (uint64_t i = 0; i < items.count; ++i) {
      const SQVModelTreatItem* item = items[i];
      if (item == nullptr) continue;
      uint8_t* e = out + static_cast<size_t>(written) * kQVTreatEntrySize;
      std::memset(e, 0, kQVTreatEntrySize);
      std::memcpy(e + kQVTreatEntryId, &item->id, sizeof(item->id));
      std::memcpy(e + kQVTreatEntryDesc, item->entry.PrjInfo.descStr, sizeof(item->entry.PrjInfo.descStr));
      std::memcpy(e + kQVTreatEntryName, item->name, sizeof(item->name));
      QVLensPanelFromIntrinsics(&item->intrinsics, e + kQVTreatEntryPanel);
      SQVUMA_PerspViewProjectPoseParam pose;
      QVCameraPoseToApi(item->pose, &pose);
      std::memcpy(e + kQVTreatEntryPose, &pose, sizeof(pose));
      ++written;
    }
  }
  std::memset(record->initBuffer, 0, record->initSize);
  std::memcpy(record->initBuffer, &written, sizeof(written));
  return 1;
}

// ---------------------------------------------------------------------------
// Control data of single records

int32_t QVCameraPoseToCtrlData(SQVUMA_GUICtrlData* record, const SQVModelPoseParameter3D* pose) noexcept {
  const int32_t check = CheckRecord(record, kQVGUICtrlCameraPose, sizeof(SQVUMA_PerspViewProjectPoseParam));
  if (check != 1) return check;
  QVDestroyWorkBuffer(record);
  std::memset(record->initBuffer, 0, record->initSize);
  if (pose != nullptr) {
    SQVUMA_PerspViewProjectPoseParam out;
    QVCameraPoseToApi(*pose, &out);
    std::memcpy(record->initBuffer, &out, sizeof(out));
  }
  return 1;
}

int32_t QVTripleToCtrlData(SQVUMA_GUICtrlData* record, const int32_t* values) noexcept {
  if (values == nullptr) return 0;
  const int32_t check = CheckRecord(record, kQVGUICtrlTriple, 3 * sizeof(int32_t));
  if (check != 1) return check;
  QVDestroyWorkBuffer(record);
  std::memset(record->initBuffer, 0, record->initSize);
  std::memcpy(record->initBuffer, values, 3 * sizeof(int32_t));
  return 1;
}
