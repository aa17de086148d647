#pragma once
// The adjustment display set: what the manual multi-projector adjustment and
// the network calibration need to let the user move the corners or control
// points of every display of an installation on one common canvas. One
// common warp grid, and per display its grid in content space, its
// projector description, the core it comes from and the name shown; for
// partial-content displays also a copy of its calibration's grid and the
// point handles for dragging. The network calibration fills it from the
// calibration-set updates the cores send (one AddCalibration per update).
//
// The per-display collections are parallel: entry i of displayGrids,
// prjInfos, coreRefs and displayNames (and of sourceGrids and handleSets for
// partial-content displays) describe the same display.
//
// The set lives in a data set: changed under its exclusive lock, read under
// its shared lock.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVDeviceDesc.h"
#include "core/records/params/QVHandleSet.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"

struct SQVCalibSetUpdate;

// tKind of a core reference.
inline constexpr int32_t kQVCoreRefLocal = 47;
inline constexpr int32_t kQVCoreRefRemote = 25;

struct SQVCoreRef {
  // -1 for the local core, else the remote core's id.
  int32_t id = -1;
  int32_t tKind = kQVCoreRefLocal;
  // The core's name or address; empty for the local core.
  char name[72] = {};
};
static_assert(std::is_trivially_copyable_v<SQVCoreRef>);
static_assert(sizeof(SQVCoreRef) == 80);
static_assert(offsetof(SQVCoreRef, name) == 8);

// A display's name as shown, at most 71 bytes of UTF-8.
struct SQVDisplayName72 {
  char text[72] = {};
};
static_assert(std::is_trivially_copyable_v<SQVDisplayName72>);
static_assert(sizeof(SQVDisplayName72) == 72);

struct SQVAdjustDisplayPlain {
  // 1 once the first calibration was taken in.
  int32_t bInit = 0;
  // 1: partial-content displays placed by their corners; 0: each display
  // brings a full point map.
  int32_t bPartCnt = 0;
  // The first calibration's camera bitmap size.
  int32_t camW = 0;
  int32_t camH = 0;
};
static_assert(sizeof(SQVAdjustDisplayPlain) == 16);
static_assert(std::is_trivially_copyable_v<SQVAdjustDisplayPlain>);

struct SQVAdjustDisplaySet : SQVAdjustDisplayPlain {
  uint64_t qPlainSize = sizeof(SQVAdjustDisplayPlain);
  SQVWarpGrid commonGrid;
  SQVWarpGridList displayGrids;
  CQVArrayT<SQVDeviceDesc> prjInfos;
  SQVWarpGridList sourceGrids;
  SQVHandleSetList handleSets;
  CQVArrayT<SQVCoreRef> coreRefs;
  CQVArrayT<SQVDisplayName72> displayNames;

  // Init: plain part zeroed, empty grid, lists and arrays.
  SQVAdjustDisplaySet() noexcept = default;
  ~SQVAdjustDisplaySet() { Release(); }
  SQVAdjustDisplaySet(const SQVAdjustDisplaySet&) = delete;
  SQVAdjustDisplaySet& operator=(const SQVAdjustDisplaySet&) = delete;

  // Frees the arrays' memory, clears the lists and frees the common grid's
  // points; the plain part stays.
  void Release() noexcept;
  // The plain part, the common grid, both grid lists, the three arrays and
  // the handle sets. 1; 0 at the first part that cannot be copied.
  int CopyFrom(const SQVAdjustDisplaySet& source) noexcept;
  // Null: Reset and 1; otherwise CopyFrom.
  int Assign(const SQVAdjustDisplaySet* source) noexcept;
  // Common grid back to its defaults without points, lists cleared, arrays'
  // memory freed, plain part zeroed.
  void Reset() noexcept;
  // As Reset, but the common grid and the arrays keep their memory.
  void Clear() noexcept;

  // Adds the display of update, placed in a view of aspect ratio aspect,
  // coming from core. With bPartCnt its four corners from the entry's
  // partial-content position (which must be available), a copy of the
  // update's grid and its point handles; otherwise the point map in the
  // update's image2 (a valid point image, type 34, whose frame 0 holds
  // width x height points). 1; 0 for a null update; -1 on failure (the set
  // keeps what was added before the failing step).
  int AddCalibration(const SQVCalibSetUpdate* update, float aspect, const SQVCoreRef& core) noexcept;
};
