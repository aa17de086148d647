#pragma once
// The environment's list of custom content spaces, its holder with the name
// of the file it came from, and the list of summary entries handed to the
// front ends. Nothing here locks: the environment's area lock guards the list
// (look-ups shared; Put, removal and reload exclusive).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/records/params/QVCustomContentSpace.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/base/QVList.h"

// Heap records linked through next and prev, in list order; the list owns
// them (Remove and Clear delete, which frees each record's parts).
struct SQVContentSpaceList
    : CQVListT<SQVCustomContentSpace, &SQVCustomContentSpace::next, &SQVCustomContentSpace::prev> {
  // Stores a copy of space. With a non-empty Name the first element of equal
  // typ and Name is the target: space itself changes nothing, any other gets
  // the copy. Otherwise a new copy is appended. 1, or -1 when copying or
  // allocating failed (a failed append leaves the list unchanged).
  int32_t Put(const SQVCustomContentSpace& space) noexcept;

  // The first type-3 element whose Name equals name (converted to UTF-8, at
  // most 259 bytes; compared exactly). 1 and the element, or 0 and null (also
  // for a null, empty or too long name). out may be null.
  int32_t FindModelFileSpace(SQVCustomContentSpace** out, const char16_t* name) const noexcept;

  // The first element of that typ and Name (exact); null when none.
  SQVCustomContentSpace* Find(uint32_t typ, std::string_view name) const noexcept;
  // The first element of that Name, any typ; null when none.
  SQVCustomContentSpace* FindByName(std::string_view name) const noexcept;

  // Remove (unlink and delete one element) and Clear (every element) come
  // from CQVListT.
};

// The environment's holder of the list: loaded flag (1 when the last load
// read every entry), the name of the file in use, the length word of that
// plain prefix, then the list.
struct SQVContentSpaceFile {
  int32_t bLoaded = 0;
  char16_t fileName[260] = {};
  int32_t reserved = 0;
  uint64_t prefixSize = 528;
  SQVContentSpaceList list;

  // Frees every content space.
  void ClearList() noexcept { list.Clear(); }
  // ClearList, loaded flag 0, file name empty.
  void Clear() noexcept;
};
static_assert(offsetof(SQVContentSpaceFile, prefixSize) == 528);

struct SQVCntSpaceInfoList {
  // New slots start as the empty entry (the record's defaults).
  CQVArrayT<SQVUMA_CustomCntSpaceInfo> entries;

  SQVCntSpaceInfoList() noexcept = default;
  ~SQVCntSpaceInfoList() { Release(); }
  SQVCntSpaceInfoList(const SQVCntSpaceInfoList&) = delete;
  SQVCntSpaceInfoList& operator=(const SQVCntSpaceInfoList&) = delete;

  // Appends the summary of one space (GetListInfo: an invalid space gives
  // the empty entry). 1, or 0 when the array cannot grow.
  int32_t Add(const SQVCustomContentSpace& space) noexcept;

  // Writes the entry count into the first 4 bytes of the init buffer and the
  // entries into the work buffer (released for an empty list). 1; 0 without
  // control data or init buffer; -1 when the type is not 56 or the work
  // buffer cannot be made (the count is then 0).
  int32_t ToCtrlData(SQVUMA_GUICtrlData* data) const noexcept;

  // Frees the entries.
  void Release() noexcept { entries.Release(); }
};
