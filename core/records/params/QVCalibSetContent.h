#pragma once
// The working copy of one calibration set: what the correction agents edit
// while content is shown, what the presentation agent reads from their data
// sets to build calibration-set updates, and what the data sets of the
// calibration and presentation agents hold and hand out. fContent says which
// parts the user changed, with the bits of the update's fContent
// (kQVUpdate..., QVCalibSetUpdate.h), into which the presentation agent
// copies it.
//
// The record does not lock: the agent or data set that holds it does.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVAgentRecords.h"
#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVMaskImageList.h"
#include "core/records/params/QVPresentColorParam.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"

// The plain part: copied as bytes.
struct SQVCalibSetContentPlain {
  uint32_t fContent;
  SQVCalibSetEntry entry;
  SQVPresentColorParam colorState;
};
static_assert(std::is_trivially_copyable_v<SQVCalibSetContentPlain>);

struct SQVCalibSetContent : SQVCalibSetContentPlain {
  uint64_t qPlainSize = sizeof(SQVCalibSetContentPlain);
  SQVWarpGrid warpGrid;
  // Per-display resources (nodes with a projector mask and an image).
  SQVMaskImageList displayItems;
  // Projector masks; an update takes its projector mask from the first node.
  SQVMaskImageList maskItems;
  SQVImgBuffer image;
  // Named entries the presentation agent keeps.
  SQVNamedItemList namedItems;
  CQVArrayT<uint8_t> bytes;

  // Entry initialised, empty grid, lists, image and byte array, ResetPlain.
  SQVCalibSetContent() noexcept;
  ~SQVCalibSetContent() { Release(); }
  SQVCalibSetContent(const SQVCalibSetContent&) = delete;
  SQVCalibSetContent& operator=(const SQVCalibSetContent&) = delete;

  // fContent 0; the entry in its reset state (InitCalibSetEntry); the colour
  // state's defaults (SQVPresentColorParam::Init: iIndex -1, bKeepCntRatio
  // 1, the colour values 1 except level2 and the fifth and sixth further
  // values).
  void ResetPlain() noexcept;
  // Frees the byte array, the named items, the image, both mask lists and
  // the grid's points. The plain part stays.
  void Release() noexcept;
  // The plain part as bytes, then the grid, displayItems, maskItems (their
  // nodes reused), the image, namedItems and the byte array. 1 when every
  // step succeeded; 0 at the first failure, what was copied before staying.
  // A null source releases the record (QVReleaseCalibSetContent) and gives 1.
  int CopyFrom(const SQVCalibSetContent* source) noexcept;
  // The same copy from a record that exists, the image taken as its format's
  // bytes and then its frames.
  int CopyContentFrom(const SQVCalibSetContent& source) noexcept;
};

// Back to a fresh record: the grid's points released and its header at the
// defaults, both mask lists and the named items cleared, the image's frames
// released and its format zeroed (no current frame), the byte array freed,
// ResetPlain. Null is ignored.
void QVReleaseCalibSetContent(SQVCalibSetContent* content) noexcept;
