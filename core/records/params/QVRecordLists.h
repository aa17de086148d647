#pragma once
// The record lists of the calibration data that hold no more than a record
// per node: warp grids and point-handle sets. Both are instances of the one
// list template (Clear, Assign reusing the target's nodes, Append); the
// mask-and-image list (QVMaskImageList.h) and the calibration-entry node
// list (QVCalibEntryList.h) are its other instances.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

// Per-display warp grids of the adjustment display set and of the manual
// adjustment. A node copy is SQVWarpGrid::CopyFrom.
using SQVWarpGridList = CQVListT<SQVWarpGrid, &SQVWarpGrid::next, &SQVWarpGrid::prev>;

// One point handle: the box around a control point and its centre, in the
// pixels of the handle set's size.
struct SQVPointHandle {
  int32_t boxLeft;
  int32_t boxTop;
  int32_t boxWidth;
  int32_t boxHeight;
  int32_t centreX;
  int32_t centreY;
  // 1 when the point is marked as selected.
  int32_t bSelected;
  int32_t reserved[3];
};
static_assert(std::is_trivially_copyable_v<SQVPointHandle>);
static_assert(sizeof(SQVPointHandle) == 40);
static_assert(offsetof(SQVPointHandle, centreX) == 16);
static_assert(offsetof(SQVPointHandle, bSelected) == 24);

// The point handles of one display.
struct SQVHandleSet {
  int32_t width = 0;
  int32_t height = 0;
  CQVArrayT<SQVPointHandle> handles;
  SQVHandleSet* next = nullptr;
  SQVHandleSet* prev = nullptr;

  SQVHandleSet() noexcept = default;
  SQVHandleSet(const SQVHandleSet&) = delete;
  SQVHandleSet& operator=(const SQVHandleSet&) = delete;

  // The handles, then width and height. 1; 0 when the handles could not be
  // copied (this set then has no handles and the size 0 x 0).
  int CopyFrom(const SQVHandleSet& source) noexcept;
};

using SQVHandleSetList = CQVListT<SQVHandleSet, &SQVHandleSet::next, &SQVHandleSet::prev>;
