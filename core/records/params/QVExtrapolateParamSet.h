#pragma once
// The stored result of the bubble-mesh scan of one display: the bubbles
// (projected circular markers) the camera found, each with its place in the
// marker grid and its position and size in display and camera pixels, the
// display and camera sizes of the scan and the extrapolation parameters it
// was made with. The geometry estimation builds a set from its bubble grid,
// saves it as a scan data file and reuses it when the sizes still match; the
// display calibration record stores it in calibration files (element
// bubbleDetectI), the multi-calibration data set holds one per agent.
//
// Scan data file (little-endian):
//   0        32      header
//   32       4       n, i32: number of bubbles
//   36       44 n    the bubbles (absent for n <= 0)
//   36+44n   4       u32 size of the parameter block, 880 when written
//   40+44n   880     SQVExtrapolateParam
// Files of an older layout have no size word: a word below 10 there is the
// parameters' bFilled, followed by the 812 bytes of tExtrapolate to
// fExtParam.
//
// No lock of its own: the owner (a data set's lock, an agent's thread, the
// environment's lock around the display calibration record) serialises it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/records/QVExtrapolateParam.h"

namespace platform::xml {
class Node;
}
class SQVXmlBinaryWriter;
class SQVXmlBinaryBlockMap;
struct SQVImgBuffer;

// One detected bubble. Fresh array slots hold grid position -1, -1.
struct SQVSingleBubble {
  int32_t iGridRow = -1;
  int32_t iGridCol = -1;
  float dispCx = 0.0f;  // centre in display pixels
  float dispCy = 0.0f;
  float camCx = 0.0f;  // centre in camera pixels
  float camCy = 0.0f;
  float dispRadA = 0.0f;  // the two radii in display pixels
  float dispRadB = 0.0f;
  float camAxisW = 0.0f;  // full axes of the camera ellipse
  float camAxisH = 0.0f;
  float camAngle = 0.0f;  // degrees
};
static_assert(sizeof(SQVSingleBubble) == 44);
static_assert(offsetof(SQVSingleBubble, iGridRow) == 0);
static_assert(offsetof(SQVSingleBubble, iGridCol) == 4);
static_assert(offsetof(SQVSingleBubble, dispCx) == 8);
static_assert(offsetof(SQVSingleBubble, dispCy) == 12);
static_assert(offsetof(SQVSingleBubble, camCx) == 16);
static_assert(offsetof(SQVSingleBubble, camCy) == 20);
static_assert(offsetof(SQVSingleBubble, dispRadA) == 24);
static_assert(offsetof(SQVSingleBubble, dispRadB) == 28);
static_assert(offsetof(SQVSingleBubble, camAxisW) == 32);
static_assert(offsetof(SQVSingleBubble, camAxisH) == 36);
static_assert(offsetof(SQVSingleBubble, camAngle) == 40);
static_assert(std::is_trivially_copyable_v<SQVSingleBubble>);

// The set's header, the first 32 bytes of the scan data file. The bubble
// grid has qRow - 1 rows and qCol - 1 columns; its row 0 and column 0 are
// the border.
struct SQVExtrapolateParamSetHeader {
  int32_t bFilled = 0;  // 1 when the set holds a scan
  int32_t qRow = 0;
  int32_t qCol = 0;
  int32_t dispW = 0;
  int32_t dispH = 0;
  int32_t camW = 0;
  int32_t camH = 0;
  int32_t reserved = 0;
};
static_assert(sizeof(SQVExtrapolateParamSetHeader) == 32);
static_assert(offsetof(SQVExtrapolateParamSetHeader, bFilled) == 0);
static_assert(offsetof(SQVExtrapolateParamSetHeader, qRow) == 4);
static_assert(offsetof(SQVExtrapolateParamSetHeader, qCol) == 8);
static_assert(offsetof(SQVExtrapolateParamSetHeader, dispW) == 12);
static_assert(offsetof(SQVExtrapolateParamSetHeader, dispH) == 16);
static_assert(offsetof(SQVExtrapolateParamSetHeader, camW) == 20);
static_assert(offsetof(SQVExtrapolateParamSetHeader, camH) == 24);
static_assert(offsetof(SQVExtrapolateParamSetHeader, reserved) == 28);
static_assert(std::is_trivially_copyable_v<SQVExtrapolateParamSetHeader>);

// The parameter size word of the scan data file and the older layout's
// bound.
inline constexpr uint32_t kQVBubbleSetParamBytes = 880;
inline constexpr uint32_t kQVBubbleSetOldLayoutBelow = 10;
inline constexpr uint32_t kQVBubbleSetOldParamBytes = 812;

// The largest inspection image side: a stored set asking for more is
// refused.
inline constexpr int32_t kQVBubbleViewMaxSide = 16384;

// The label of a bubble in the inspection images: "%1.i,%1.i" of its grid
// row and column, so a 0 prints as one blank.
std::string QVBubbleLabel(int32_t row, int32_t col);

struct SQVExtrapolateParamSet {
  SQVExtrapolateParamSetHeader header;
  uint64_t qHeaderBytes = sizeof(SQVExtrapolateParamSetHeader);
  CQVArrayT<SQVSingleBubble> bubbles;
  SQVExtrapolateParam param;
  uint64_t qParamBytes = sizeof(SQVExtrapolateParam);
  uint64_t reserved[2] = {};

  // Empty: header zero, no bubbles, param at SQVExtrapolateParam::Init.
  SQVExtrapolateParamSet() noexcept;
  ~SQVExtrapolateParamSet() { Release(); }
  SQVExtrapolateParamSet(const SQVExtrapolateParamSet&) = delete;
  SQVExtrapolateParamSet& operator=(const SQVExtrapolateParamSet&) = delete;

  // Frees the bubble buffer, resets param and zeroes the header; the set
  // stays usable.
  void Release() noexcept;
  // No bubbles (buffer kept), param reset, header zero.
  void Clear() noexcept;
  // Bubbles, then parameters and header. 1; 0 when the bubbles cannot be
  // copied (another element size, no memory): the set is then cleared.
  int CopyFrom(const SQVExtrapolateParamSet& source) noexcept;

  // Bytes of the scan data file form.
  uint64_t BinarySize() const noexcept;
  // The scan data file form into an open file. 1 (error 0); 0 with error
  // kQVErrParamMissing without a file, kQVErrSaveToFile when a write fell
  // short (what was written stays). error may be null.
  int WriteBinary(std::FILE* file, int32_t* error) const noexcept;
  // Reads that form from the file's position; the file is left behind it.
  // Every count is checked against the bytes the file still holds before
  // anything grows. 1 read; 0 without a file, at a short or invalid form or
  // without memory, and the set is then cleared: a half-read scan is never
  // left behind.
  int ReadBinary(std::FILE* file) noexcept;
  // The same form in memory: 1; 0 the cursor is unusable; -1 the form does
  // not fit or is invalid (cursor unmoved; the set cleared in both cases).
  int WriteBinaryBlock(CQVByteWriter& cursor) const noexcept;
  int ReadBinaryBlock(CQVByteReader& cursor) noexcept;

  // Writes the set onto element (the caller names it): bFilled, qRow, qCol,
  // dispW, dispH, camW, camH and qSingleBubbleI whatever bFilled says, a
  // "data" child referring to the bubble bytes through writer when there
  // are bubbles (they must stay unchanged until the document is written),
  // and a BMMParam child with the parameters. 1; 0 no element; -1 a child
  // or attribute could not be made.
  int WriteXml(platform::xml::Node element, SQVXmlBinaryWriter* writer) const;
  // Reads such an element, the bubble bytes from map (fileVersion: the
  // document's four version numbers, or null). bFilled missing or 0 gives
  // an empty set. A filled set needs every size above 0, at least one
  // bubble and a data block that holds exactly qSingleBubbleI x 44 bytes,
  // checked before the array grows; a BMMParam child must read as 1 (none:
  // initial parameters). 1 read (empty too); 0 no element; -1 invalid (set
  // cleared). An exception of the XML layer leaves a cleared set.
  int ReadXml(platform::xml::Node element, const SQVXmlBinaryBlockMap& map, const int32_t* fileVersion);

  // Builds the set from a bubble grid (image type 34, at least 2 x 2 cells,
  // one 52-byte cell per pixel of frame 0, row by row): one bubble per cell
  // whose state bit 0 is set, in row-major order; qRow and qCol are the
  // grid's height and width plus 1; param is copied from the given
  // parameters (Init without). 1 built; 0 nothing usable (no grid or frame,
  // a grid under 2 x 2 or of another type, a size not above 0, no bubble);
  // -1 out of memory. The set is empty after every failure.
  int BuildFromBubbleGrid(const SQVImgBuffer* grid, int32_t dispW, int32_t dispH, int32_t camW, int32_t camH,
                          const SQVExtrapolateParam* parameters) noexcept;
  // Rebuilds the grid in grid (qCol - 1 by qRow - 1 cells, two equal
  // frames); bubbles on the border row or column, or outside the grid, are
  // dropped, a later bubble overwrites an earlier one at the same cell.
  // 1 rebuilt; 0 nothing placed (an empty set or one under 2 x 2 cells also
  // empties the buffer); -1 the buffer cannot be created (buffer emptied).
  int ToBubbleGrid(SQVImgBuffer* grid) const noexcept;
  // Inspection images in three 24-bit colour frames: frame 0 every bubble's
  // shape in light grey with a blue dot at its centre (number 10), frame 1
  // a copy (11), frame 2 the grid labels alone on black (12). The camera
  // view is camW x camH with the camera ellipses; the display view dispW x
  // dispH with circles of the smaller display radius. A bubble whose centre
  // or size is not a finite value within +-32767 pixels is left out of the
  // drawing. 1 drawn; 0 nothing to draw (buffer emptied); -1 the buffer
  // cannot be created, also for a side above kQVBubbleViewMaxSide, which is
  // logged (buffer emptied). Without a buffer: 0, nothing touched.
  int DrawCameraView(SQVImgBuffer* image) const noexcept;
  int DrawDisplayView(SQVImgBuffer* image) const noexcept;
};
