#pragma once
// The mask-and-image list of a calibration run or a correction agent: named
// images (masks, bitmaps) that travel with a calibration. Only what the data
// sets that hold one need is here: a list of entries that can be made equal
// to another list and emptied; the entries' own operations come with the
// calibration-set records.

#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/runtime/base/QVList.h"

struct SQVMaskImageEntry {
  int32_t tEntry = 0;
  int32_t iIndex = -1;
  char16_t name[128] = {};
  SQVImgBuffer image;
  SQVMaskImageEntry* next = nullptr;
  SQVMaskImageEntry* previous = nullptr;
};

struct SQVMaskImageList {
  CQVListT<SQVMaskImageEntry> list;

  SQVMaskImageList() noexcept = default;
  SQVMaskImageList(const SQVMaskImageList&) = delete;
  SQVMaskImageList& operator=(const SQVMaskImageList&) = delete;

  // Makes this list an entry-by-entry copy of other. True on success; false
  // when memory ran out (this list is then empty).
  bool Assign(const SQVMaskImageList& other) noexcept;
  // Deletes every entry.
  void Clear() noexcept { list.Clear(); }
};
