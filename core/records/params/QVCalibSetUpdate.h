#pragma once
// A calibration-set update: a calibration set's summary with its warp grid,
// projector mask, per-display resources and two images, packed into bytes
// for other cores and merged there into the receiver's calibration sets.
// The content flags say which parts the receiver takes over. The
// presentation agent builds updates from the user's corrections; the network
// calibration and the core-to-core command link pack, unpack and apply them.
//
// Byte form (little-endian, no gaps): the 406,912-byte plain part (fContent,
// a reserved word written as 0, the entry's raw form, the 27 colour values,
// a reserved word written as 0), the warp grid's binary form, an int32 node
// count, per node its 408-byte plain part, its mask's byte stream and its
// image block, then the mask's byte stream and both image blocks.
//
// Updates arrive from peers that are not authenticated: Unpack bounds every
// count by the bytes left before it allocates, reads masks and images
// through their bounded readers and ends every received text inside its
// field.
//
// The record does not lock: callers hold the lock of the data set whose
// calibration sets they merge into.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVCalibSet.h"
#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVMaskImageList.h"
#include "core/records/params/QVPrjMask.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVByteCursor.h"

inline constexpr uint64_t kQVCalibSetUpdatePlainSize = 406'912;

// Bits of fContent: the parts a receiver takes over.
inline constexpr uint32_t kQVUpdateWarpGrid = 0x01;
inline constexpr uint32_t kQVUpdateRenderOptions = 0x02;  // fDefRenderFeature, bKeepCntRatio
inline constexpr uint32_t kQVUpdateColorValues = 0x04;
inline constexpr uint32_t kQVUpdateEdgeBlend = 0x08;
inline constexpr uint32_t kQVUpdateDisplayItems = 0x10;
inline constexpr uint32_t kQVUpdatePrjMask = 0x20;
inline constexpr uint32_t kQVUpdateKnownParts = 0x3F;

// Bits of a display node's fReceived that the merge reads.
inline constexpr uint32_t kQVUpdateNodeTopLevelColor = 0x01;
inline constexpr uint32_t kQVUpdateNodeMask = 0x04;
inline constexpr uint32_t kQVUpdateNodeExtAdjust = 0x40;

// The least a display node takes in the byte form: its plain part, the
// fixed parts of a mask stream and an image block's format and frame count.
inline constexpr uint64_t kQVUpdateNodeMinBytes = 408 + kQVPrjMaskStreamFixedSize + sizeof(SQVImgFormat) + 4;

struct SQVCalibSetUpdatePlain {
  uint32_t fContent = 0;
  uint32_t reserved0 = 0;
  SQVCalibSetEntry entry;
  // In the order of the presentation colour state: vChannel (3), level,
  // level2, vValue (22); the order of the calibration set's colour values.
  float colorValues[kQVColorAdjustCount] = {};
  uint32_t reserved1 = 0;
};
static_assert(std::is_standard_layout_v<SQVCalibSetUpdatePlain>);
static_assert(std::is_trivially_copyable_v<SQVCalibSetUpdatePlain>);
static_assert(sizeof(SQVCalibSetUpdatePlain) == kQVCalibSetUpdatePlainSize);
static_assert(offsetof(SQVCalibSetUpdatePlain, reserved0) == 4);
static_assert(offsetof(SQVCalibSetUpdatePlain, entry) == 8);
static_assert(offsetof(SQVCalibSetUpdatePlain, colorValues) == 406'800);
static_assert(offsetof(SQVCalibSetUpdatePlain, reserved1) == 406'908);

struct SQVCalibSetUpdate : SQVCalibSetUpdatePlain {
  uint64_t qPlainSize = sizeof(SQVCalibSetUpdatePlain);
  SQVWarpGrid warpGrid;
  SQVMaskImageList displayItems;
  SQVPrjMask prjMask;
  SQVImgBuffer image1;
  // The network calibration puts the warp grid here as a point image
  // (type 34).
  SQVImgBuffer image2;
  SQVCalibSetUpdate* next = nullptr;
  SQVCalibSetUpdate* prev = nullptr;

  // Empty parts, then ResetPlain. The record is large (about 400 KB): make
  // it on the heap.
  SQVCalibSetUpdate() noexcept { ResetPlain(); }
  SQVCalibSetUpdate(const SQVCalibSetUpdate&) = delete;
  SQVCalibSetUpdate& operator=(const SQVCalibSetUpdate&) = delete;

  // fContent 0; the entry all zero except the projector's and the camera's
  // resource ids and the three compound ids, which become -1 (the entry's
  // blend parameters are thus zero); the colour values' defaults.
  void ResetPlain() noexcept;
  // Grid points freed and its defaults, list cleared, mask reset, both
  // images' frames released and formats zeroed, then ResetPlain.
  void Reset() noexcept;
  // Frees both images, the mask's definition and bitmap, every node and the
  // grid's points; the plain part stays.
  void Release() noexcept;

  // Writes the byte form (both reserved words 0). 1; 0 for an unusable
  // cursor; -1 when the room runs out or a part cannot be written (the
  // cursor then stays after the last part written).
  int Pack(CQVByteWriter& cursor) const noexcept;
  // Resets the record and reads the byte form. 1; 0 for an unusable cursor;
  // -1 for a short or inconsistent form or short memory (a node that fails
  // is freed, the nodes before it stay).
  int Unpack(CQVByteReader& cursor) noexcept;
  // Bytes Pack needs; never less than it writes.
  uint64_t PackedSize() const noexcept;

  // Merges the update into set and the sets of its list (reached through
  // the backward links); name is the receiving core's, which display nodes
  // must carry to be taken (exact comparison). *failed (may be null) counts
  // the targets that were missing and the copies that failed. 1 when
  // anything was taken over; 0 otherwise, also for a null set or name or
  // without a known content bit.
  int ApplyTo(int32_t* failed, SQVCalibSet* set, const char* name) const noexcept;
};
