#pragma once
// Which part of the content a display shows, measured from its warp map, and
// the summary of an installation combined from the per-display entries. The
// entries and the summary cross the library boundary as control data of
// type 64 (summary, display index and entry count in the init buffer, the
// entries in the work buffer), so both are laid out byte for byte.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

// The content information of one warp map; zeroed before every measurement.
// Positions are normalised content coordinates 0..1, rows and columns are
// projector pixels.
struct SQVContentInfo {
  int32_t bValid;
  float colMin;
  float rowMin;
  float colMax;
  float rowMax;
  // Content units per projector pixel along content x and y.
  float stepX;
  float stepY;
  float qPixels;
  // The covered content rectangle; the far edges lie one step beyond the
  // last covered position, at most 1.
  float uMin;
  float vMin;
  float uMax;
  float vMax;
  // Carried along for the producers; not measured.
  float auxValue;
  // The content region the display belongs to; set by the producers.
  float regionX;
  float regionY;
  float regionW;
  float regionH;
};
static_assert(std::is_trivially_copyable_v<SQVContentInfo>);
static_assert(sizeof(SQVContentInfo) == 68);
static_assert(offsetof(SQVContentInfo, colMin) == 4);
static_assert(offsetof(SQVContentInfo, regionH) == 64);

// The fields colMin .. regionH of SQVContentInfo, as entries carry them.
inline constexpr size_t kQVContentInfoValueCount = 16;

// One display's entry of type 64; 520 bytes, little-endian.
struct SQVDisplayContentInfo {
  int32_t bUsed;
  char16_t desc[128];
  char16_t name[72];
  int32_t reserved;
  // The leading eight bytes of the display's device description.
  uint64_t devId;
  int32_t splitRow;
  int32_t splitCol;
  int32_t splitRowQ;
  int32_t splitColQ;
  int32_t splitOrgDispW;
  int32_t splitOrgDispH;
  int32_t rectLeft;
  int32_t rectTop;
  int32_t rectRight;
  int32_t rectBottom;
  // colMin .. regionH of the display's SQVContentInfo, in that order.
  float content[kQVContentInfoValueCount];

  // The content information held here (bValid from bUsed), and back.
  void GetContentInfo(SQVContentInfo* info) const noexcept;
  void SetContentInfo(const SQVContentInfo& info) noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVDisplayContentInfo>);
static_assert(sizeof(SQVDisplayContentInfo) == kQVDisplayContentEntrySize);
static_assert(offsetof(SQVDisplayContentInfo, desc) == 4);
static_assert(offsetof(SQVDisplayContentInfo, name) == 260);
static_assert(offsetof(SQVDisplayContentInfo, reserved) == 404);
static_assert(offsetof(SQVDisplayContentInfo, devId) == 408);
static_assert(offsetof(SQVDisplayContentInfo, splitRow) == 416);
static_assert(offsetof(SQVDisplayContentInfo, splitOrgDispH) == 436);
static_assert(offsetof(SQVDisplayContentInfo, rectLeft) == 440);
static_assert(offsetof(SQVDisplayContentInfo, rectBottom) == 452);
static_assert(offsetof(SQVDisplayContentInfo, content) == 456);

// The summary of an installation; 96 bytes at the head of the init buffer
// of type 64.
struct SQVDisplayContentSummary {
  int32_t bValid;
  // Mean content units per pixel over the used entries.
  float stepX;
  float stepY;
  // Common content bounds.
  float uMin;
  float vMin;
  float uMax;
  float vMax;
  float auxValue;
  // Pixels across the common bounds and across the whole content at the
  // mean density.
  int32_t spanPxX;
  int32_t spanPxY;
  int32_t resPxX;
  int32_t resPxY;
  // 1 when every used entry has the same content region.
  int32_t bRegion;
  float regionX;
  float regionY;
  float regionW;
  float regionH;
  int32_t sumDisplayArea;
  int32_t sumPixels;
  int32_t sumCoveredArea;
  // 1 when every used entry belongs to one split device.
  int32_t bSplit;
  int32_t splitRowQ;
  int32_t splitColQ;
  int32_t qDisplays;
};
static_assert(std::is_trivially_copyable_v<SQVDisplayContentSummary>);
static_assert(sizeof(SQVDisplayContentSummary) == kQVDisplayContentSummarySize);
static_assert(offsetof(SQVDisplayContentSummary, spanPxX) == 32);
static_assert(offsetof(SQVDisplayContentSummary, bRegion) == 48);
static_assert(offsetof(SQVDisplayContentSummary, sumDisplayArea) == 68);
static_assert(offsetof(SQVDisplayContentSummary, bSplit) == 80);
static_assert(offsetof(SQVDisplayContentSummary, qDisplays) == 92);

// Work entry of one warp-map column: covered pixels, and the row and content
// position of the first and of the last of them.
struct SQVContentColumn {
  int32_t count;
  int32_t firstRow;
  float firstU;
  float firstV;
  int32_t lastRow;
  float lastU;
  float lastV;
};
static_assert(std::is_trivially_copyable_v<SQVContentColumn>);

// Measures the content information of a warp map of image type 6 (three
// float32 per pixel) or 7 (four): u, v and the coverage (above 0.5 counts).
// pitch is the row pitch in bytes; a pitch shorter than a row of pixels is
// refused. columns is an optional work array reused between calls (grown to
// width + 5 entries when short). 1 when bValid was set; 0 otherwise (no
// coverage, no step sample, bad arguments, no memory).
int QVAnalyseWarpContent(SQVContentInfo* info, int32_t imageType, int32_t width, int32_t height,
                         int32_t pitch, const void* pixels,
                         CQVArrayT<SQVContentColumn>* columns = nullptr) noexcept;

// Combines the entries whose bUsed is set into the summary (zeroed first).
// 1 when bValid was set; 0 otherwise, also for a missing summary or entries.
int QVCombineDisplayContentInfo(SQVDisplayContentSummary* summary, const SQVDisplayContentInfo* entries,
                                int32_t entryCount) noexcept;

// The same over the raw buffers of a type-64 record (96-byte summary, entries
// of 520 bytes); the form the GUI channel list calls.
int QVCombineDisplayContentBytes(uint8_t* summary, const uint8_t* entries, int32_t entryCount) noexcept;
