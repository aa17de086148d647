#pragma once
// What a display output shows: a content image of its own or a reference to
// an external frame, the warp grid and the projector mask that correct it,
// blend parameters and a block of display parameters. Display data sets
// publish it; presentation agents stream it to remote displays and read it
// back there.
//
// Byte stream (little-endian, no padding):
//   the 360-byte plain part as in memory, the external pointers and the
//   trailing word zeroed, kind 2 rewritten as 1 when its frame follows;
//   fState bit 0: kind 1 or 4 the content image block; kind 2 with a valid
//     external frame that frame as a one-frame image block;
//   fState bit 2: fParts & 6 the warp grid, fParts & 0x40 the mask,
//     fParts & 8 the content image block again.
//
// The record does not lock: its data set or agent serialises access. The
// external format and frame belong to whoever set them; nothing here follows
// them except the writer.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVBlendParam.h"
#include "core/records/params/QVPrjMask.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVByteCursor.h"

// fState bits.
inline constexpr uint32_t kQVContentPresent = 0x1;
inline constexpr uint32_t kQVContentCorrections = 0x4;
// fParts bits (only the low byte counts).
inline constexpr uint32_t kQVContentPartGrid = 0x6;
inline constexpr uint32_t kQVContentPartImageAgain = 0x8;
inline constexpr uint32_t kQVContentPartMask = 0x40;
// tKind values.
inline constexpr int32_t kQVContentOwnImage = 1;
inline constexpr int32_t kQVContentExternalFrame = 2;
inline constexpr int32_t kQVContentOwnImageAlt = 4;

inline constexpr int32_t kQVDisplayParamCount = 27;
inline constexpr uint64_t kQVDisplayContentPlainSize = 360;

struct SQVDisplayContentPlain {
  uint32_t fState = 7;
  int32_t tKind = 0;
  uint32_t reserved = 0;
  uint32_t fStateEx = 0;
  uint32_t fParts = 0;
  float vDisplayParam[kQVDisplayParamCount] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                               0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                               1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  // Display-agent state (the output display sets 1 and 0).
  int32_t iAgentState[2] = {0, 0};
  uint64_t qAgentWord = 0;
  uint32_t iAgentWord = 0;
  float fScale = 1.0f;
  uint8_t reservedBlock[24] = {};
  // Kind 2: the frame shown and its format; not owned, zero on the wire.
  const SQVImgFormat* pExtFormat = nullptr;
  const SQVImgFrame* pExtFrame = nullptr;
  uint64_t qWord = 0;
  uint32_t iWord = 0;
  float fFactor[2] = {1.0f, 1.0f};
  // Zeroed, then SQVBlendParam::SetDefaults.
  SQVBlendParam blendParam;
  // Zero on the wire.
  uint64_t qTrailing = 0;
};
static_assert(std::is_standard_layout_v<SQVDisplayContentPlain>);
static_assert(std::is_trivially_copyable_v<SQVDisplayContentPlain>);
static_assert(sizeof(SQVDisplayContentPlain) == kQVDisplayContentPlainSize);
static_assert(offsetof(SQVDisplayContentPlain, tKind) == 4);
static_assert(offsetof(SQVDisplayContentPlain, reserved) == 8);
static_assert(offsetof(SQVDisplayContentPlain, fStateEx) == 12);
static_assert(offsetof(SQVDisplayContentPlain, fParts) == 16);
static_assert(offsetof(SQVDisplayContentPlain, vDisplayParam) == 20);
static_assert(offsetof(SQVDisplayContentPlain, iAgentState) == 128);
static_assert(offsetof(SQVDisplayContentPlain, qAgentWord) == 136);
static_assert(offsetof(SQVDisplayContentPlain, iAgentWord) == 144);
static_assert(offsetof(SQVDisplayContentPlain, fScale) == 148);
static_assert(offsetof(SQVDisplayContentPlain, reservedBlock) == 152);
static_assert(offsetof(SQVDisplayContentPlain, pExtFormat) == 176);
static_assert(offsetof(SQVDisplayContentPlain, pExtFrame) == 184);
static_assert(offsetof(SQVDisplayContentPlain, qWord) == 192);
static_assert(offsetof(SQVDisplayContentPlain, iWord) == 200);
static_assert(offsetof(SQVDisplayContentPlain, fFactor) == 204);
static_assert(offsetof(SQVDisplayContentPlain, blendParam) == 212);
static_assert(offsetof(SQVDisplayContentPlain, qTrailing) == 352);

struct SQVDisplayContent : SQVDisplayContentPlain {
  uint64_t qPlainSize = kQVDisplayContentPlainSize;
  SQVImgBuffer image;
  SQVWarpGrid warpGrid;
  SQVPrjMask mask;
  SQVDisplayContent* next = nullptr;
  SQVDisplayContent* prev = nullptr;

  // Every part as Init leaves it.
  SQVDisplayContent() noexcept { SetDefaults(); }
  ~SQVDisplayContent() = default;
  // Copies go through CopyFrom, which can fail.
  SQVDisplayContent(const SQVDisplayContent&) = delete;
  SQVDisplayContent& operator=(const SQVDisplayContent&) = delete;

  // Empty image, grid and mask (their memory freed), plain defaults, links
  // null. The record.
  SQVDisplayContent* Init() noexcept;
  // The plain defaults only.
  void SetDefaults() noexcept;
  // Warp grid emptied (its buffer kept), the image's content code and the
  // mask's change flags zeroed, plain defaults. Image frames and the mask
  // bitmap stay allocated.
  void Clear() noexcept;
  // Image frames, grid points and mask data freed, every default restored.
  void Reset() noexcept;
  // Frees every owned buffer; the plain part stays.
  void Release() noexcept;
  // Image, grid and mask deep, then the plain part; the links stay. 1; 0
  // with this record reset when a part could not be copied.
  int32_t CopyFrom(const SQVDisplayContent& source) noexcept;
  // CopyFrom; a null source clears this record (1).
  int32_t CopyFromOrClear(const SQVDisplayContent* source) noexcept;

  // 1 written, the cursor past it; 0 for an unusable cursor; -1 when the
  // buffer is too short or a part fails (a kind-2 frame whose size is not
  // its format's frame size included).
  int32_t WriteBinary(CQVByteWriter& cursor) const noexcept;
  // Clears the record, then reads the stream; pointers are never taken from
  // it. 1; 0 for an unusable cursor; -1 for a short stream or a part that
  // does not read (the record is then reset; below 360 bytes it stays
  // cleared).
  int32_t ReadBinary(CQVByteReader& cursor) noexcept;
  // Bytes WriteBinary writes.
  uint64_t BinarySize() const noexcept;

 private:
  // The external frame that kind 2 streams, when it can be: both pointers
  // set and a valid format.
  bool HasExternalFrame() const noexcept;
};
