#pragma once
// Records of the calibration and presentation agents, with their list
// instances and the control data they hand to front ends:
//   - named items (the presentation agent's named records);
//   - device-view entries: one device with its capture mode and warp grid,
//     kept by the 3D-model measurement and, as a list, by the 3D-model
//     calibration;
//   - the 3D-model treatment: items (one display each) in groups, and the
//     set that holds the groups with a flat table of its items (control
//     data 46);
//   - the export definition (the content of an export definition file);
//   - control data 39 (three values) and 42 (a camera pose).
// The 3D-model computation parameters' control data (43, 44) are members of
// SQVModelComputeParam (QVAgentParams.h).
//
// Node lists are instances of the one list template (QVList.h): Assign
// copies node by node through each node's CopyFrom. Nothing here locks: the
// agent or data set that holds a record serialises access.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/optics/QVImageDeviceMode.h"
#include "core/records/optics/QVModelPoseParameter3D.h"
#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVExportTaskDef.h"
#include "core/records/params/QVLensPanel.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

struct SQVUMA_GUICtrlData;

inline constexpr uint32_t kQVGUICtrlTriple = 39;
inline constexpr uint32_t kQVGUICtrlCameraPose = 42;
inline constexpr uint32_t kQVGUICtrlModelCompute = 43;
inline constexpr uint32_t kQVGUICtrlModelComputeOptions = 44;
inline constexpr uint32_t kQVGUICtrlModelTreatSet = 46;

// Kind of a new record; list entries use 0 to 4.
inline constexpr int32_t kQVRecordKindNew = 5;
inline constexpr int32_t kQVRecordKindMax = 4;

// ---------------------------------------------------------------------------
// Named items

// One 960-byte record of a named item; its content is the owner's.
struct SQVNamedItemRecord {
  uint8_t data[960];
};
static_assert(sizeof(SQVNamedItemRecord) == 960);

struct SQVNamedItemPlain {
  char name[72];
  // 47, -1, -1 when new.
  int32_t values[3];
  // 5 when new; the presentation agent sets 4.
  int32_t kind;
};
static_assert(sizeof(SQVNamedItemPlain) == 88);

struct SQVNamedItem : SQVNamedItemPlain {
  uint64_t plainSize;
  CQVArrayT<SQVNamedItemRecord> records;
  CQVArrayT<uint8_t> bytes;
  SQVNamedItem* next = nullptr;
  SQVNamedItem* prev = nullptr;

  SQVNamedItem() noexcept;
  SQVNamedItem(const SQVNamedItem&) = delete;
  SQVNamedItem& operator=(const SQVNamedItem&) = delete;
  // QVCopyNamedItem: the list template's node copy.
  int32_t CopyFrom(const SQVNamedItem& source) noexcept;
};

// The defaults: plain-size word, both arrays emptied and freed, name
// zeroed, values 47, -1, -1, kind 5. The links stay. Returns item (null
// stays null).
SQVNamedItem* QVInitNamedItem(SQVNamedItem* item) noexcept;
// The plain part as bytes, then the record array and the byte array. 1; 0
// when an array could not be copied (what was copied stays) or for a null
// argument.
int32_t QVCopyNamedItem(SQVNamedItem* target, const SQVNamedItem* source) noexcept;

using SQVNamedItemList = CQVListT<SQVNamedItem, &SQVNamedItem::next, &SQVNamedItem::prev>;

// ---------------------------------------------------------------------------
// Device-view entries

struct SQVDeviceViewPlain {
  // -1 when new.
  int32_t id;
  // 0 to 4 in lists; 5 when new.
  int32_t kind;
  uint8_t block[464];
  SQVImageDeviceModeDefinition mode;
  char name[72];
};
static_assert(std::is_trivially_copyable_v<SQVDeviceViewPlain>);
static_assert(offsetof(SQVDeviceViewPlain, block) == 8);
static_assert(offsetof(SQVDeviceViewPlain, mode) == 472);

struct SQVDeviceViewEntry : SQVDeviceViewPlain {
  uint64_t plainSize = sizeof(SQVDeviceViewPlain);
  SQVWarpGrid warpGrid;
  SQVDeviceViewEntry* next = nullptr;
  SQVDeviceViewEntry* prev = nullptr;

  SQVDeviceViewEntry() noexcept;
  SQVDeviceViewEntry(const SQVDeviceViewEntry&) = delete;
  SQVDeviceViewEntry& operator=(const SQVDeviceViewEntry&) = delete;

  // id -1, kind 5, block zero, capture-mode defaults, name zeroed.
  void ResetPlain() noexcept;
  // The warp grid released and reset to its defaults, then ResetPlain.
  void Reset() noexcept;
  void ReleaseGrid() noexcept { warpGrid.points.Release(); }
  // The plain part as bytes and the warp grid. 1; 0 when the grid's points
  // could not be copied.
  int32_t CopyFrom(const SQVDeviceViewEntry& source) noexcept;
};

struct SQVDeviceViewList
    : CQVListT<SQVDeviceViewEntry, &SQVDeviceViewEntry::next, &SQVDeviceViewEntry::prev> {
  // The entry with this id and kind; when found and name is given, the name
  // (at most 71 bytes) replaces the entry's. Otherwise a new entry with id,
  // kind and name is appended and *added set to 1. *added is 0 in every
  // other case. Null for an id below 0, a kind outside 0..4 or no memory.
  SQVDeviceViewEntry* FindOrAdd(int32_t* added, int32_t id, int32_t kind, const char* name) noexcept;
};

// ---------------------------------------------------------------------------
// 3D-model treatment

struct SQVModelTreatItemPlain {
  // -1 when new.
  int32_t id;
  int32_t reserved0;
  // All zero when new (resource ids 0, not -1).
  SQVCalibSetEntry entry;
  char name[72];
  void* link;
  SQVModelPoseParameter3D pose;
  uint8_t block[200];
  SQVLensIntrinsics intrinsics;
  int32_t reserved1[3];
  // 1.0 when new.
  float scales[4];
  int32_t reserved2[4];
};
static_assert(std::is_trivially_copyable_v<SQVModelTreatItemPlain>);
static_assert(offsetof(SQVModelTreatItemPlain, entry) == 8);

struct SQVModelTreatItem : SQVModelTreatItemPlain {
  uint64_t plainSize = sizeof(SQVModelTreatItemPlain);
  SQVModelTreatItem* next = nullptr;
  SQVModelTreatItem* prev = nullptr;

  SQVModelTreatItem() noexcept;
  SQVModelTreatItem(const SQVModelTreatItem&) = delete;
  SQVModelTreatItem& operator=(const SQVModelTreatItem&) = delete;
  // The plain part as bytes; 1.
  int32_t CopyFrom(const SQVModelTreatItem& source) noexcept;
};

using SQVModelTreatItemList = CQVListT<SQVModelTreatItem, &SQVModelTreatItem::next, &SQVModelTreatItem::prev>;

struct SQVModelTreatGroupPlain {
  // -1 when new.
  int32_t id;
  // 5 when new.
  int32_t kind;
  int32_t values[2];
  SQVCalibSetEntry entry;
  char name[72];
};
static_assert(std::is_trivially_copyable_v<SQVModelTreatGroupPlain>);

struct SQVModelTreatGroup : SQVModelTreatGroupPlain {
  uint64_t plainSize = sizeof(SQVModelTreatGroupPlain);
  SQVModelTreatItemList items;
  SQVModelTreatGroup* next = nullptr;
  SQVModelTreatGroup* prev = nullptr;

  SQVModelTreatGroup() noexcept;
  SQVModelTreatGroup(const SQVModelTreatGroup&) = delete;
  SQVModelTreatGroup& operator=(const SQVModelTreatGroup&) = delete;
  // The plain part as bytes, then the items. 1; 0 when an item could not be
  // made (the group then has no items).
  int32_t CopyFrom(const SQVModelTreatGroup& source) noexcept;
};

using SQVModelTreatGroupList =
    CQVListT<SQVModelTreatGroup, &SQVModelTreatGroup::next, &SQVModelTreatGroup::prev>;

// Control data 46: one 716-byte entry per item in the work buffer.
inline constexpr size_t kQVTreatEntrySize = 716;
inline constexpr size_t kQVTreatEntryId = 4;
inline constexpr size_t kQVTreatEntryDesc = 8;
inline constexpr size_t kQVTreatEntryName = 264;
inline constexpr size_t kQVTreatEntryPanel = 336;
inline constexpr size_t kQVTreatEntryPose = 444;
static_assert(kQVTreatEntryDesc + 128 * sizeof(char16_t) == kQVTreatEntryName);
static_assert(kQVTreatEntryName + 72 == kQVTreatEntryPanel);
static_assert(kQVTreatEntryPanel + kQVLensPanelSize == kQVTreatEntryPose);
static_assert(kQVTreatEntryPose + sizeof(SQVUMA_PerspViewProjectPoseParam) == kQVTreatEntrySize);

struct SQVModelTreatSet {
  char text[256] = {};
  void* pointer = nullptr;
  uint64_t value = 0;
  SQVModelTreatGroupList groups;
  // The items of all groups in one table; the groups own them.
  CQVArrayT<SQVModelTreatItem*> items;

  SQVModelTreatSet() noexcept = default;
  SQVModelTreatSet(const SQVModelTreatSet&) = delete;
  SQVModelTreatSet& operator=(const SQVModelTreatSet&) = delete;

  // Frees the item table and clears the groups.
  void Release() noexcept;
  // Clears the groups, frees the item table, zeroes text, pointer and value.
  void Reset() noexcept;
  // The first item of the table with this id and exactly this name: 1 and
  // its index; else 0 and -1 (also for an id below 0 or a null name).
  int32_t FindItem(int32_t* index, int32_t id, const char* name) const noexcept;
  // Control data 46: the entry count in the init buffer, the entries in the
  // work buffer (freed when there is no item). 1; 0 for a missing record or
  // init buffer; -1 for another type or when the work buffer cannot be made.
  int32_t ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept;
};

// ---------------------------------------------------------------------------
// Control data of single records

// Control data 42: the 272-byte init buffer zeroed and filled with the pose
// in its exported form (an invalid or null pose stays zero); the work buffer
// is freed. 1; 0 for a missing record or init buffer; -1 for another type.
int32_t QVCameraPoseToCtrlData(SQVUMA_GUICtrlData* record, const SQVModelPoseParameter3D* pose) noexcept;
// Control data 39: the three values into the init buffer; the work buffer is
// freed. 1; 0 for a missing record, init buffer or values; -1 for another
// type.
int32_t QVTripleToCtrlData(SQVUMA_GUICtrlData* record, const int32_t* values) noexcept;
