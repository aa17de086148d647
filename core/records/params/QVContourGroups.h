#pragma once
// Contour groups: 2D contours drawn over an image space of imgSpaceW x
// imgSpaceH pixels, kept as one shared point array and an array of groups,
// each group naming a run of consecutive points, its flags, colour and link.
// Calibration records keep one as their element OverlapContourSet and inside
// their binary streams; the black-level work edits them in place and
// rasterises them into 8-bit masks.
//
// Invariant: every group's points lie inside the point array (iFirstPt +
// qPts <= point count). Every reader checks it after reading and refuses a
// form that breaks it; the editing operations keep it.
//
// Results follow the core's convention: 1 done; 0 nothing done (no input, an
// operation that does not apply; the record unchanged); -1 failure (a reader
// leaves the record released, an editing operation leaves points and groups
// as they were).
//
// The record does not lock: its owner serialises access.
//
// Also known as: SQVContourSet (with ReadBinary / WriteBinary = ReadStream /
// WriteStream and Reset = Release, declared below); Construct = Init,
// ReadBlock / WriteBlock = ReadStream / WriteStream, RemoveDeadPoints =
// RemoveUnmarkedPoints, RenderContours = AccumulateIntoImage, RenderContour =
// RenderGroupToImage, RasteriseContour = RasteriseGroup, OffsetContour =
// OffsetGroup, AddRectContour = AddRectangle, InsertPoints = InsertMidpoints,
// DuplicateContours = DuplicateGroups, AddMarginContours = AddOffsetCopies.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVContourPoint.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVByteCursor.h"

namespace platform::xml {
class Node;
}

inline constexpr uint32_t kQVContourGroupSize = 40;
// The 16-byte head of the binary form: the plain part.
inline constexpr uint32_t kQVContourGroupsHeadSize = 16;

// Bits of fParam.
inline constexpr uint32_t kQVContourClosed = 0x1;
inline constexpr uint32_t kQVContourMain = 0x2;

// How far AddOffsetCopies moves its ring copies, in pixels.
inline constexpr int32_t kQVContourOffsetCopyDistance = 12;

// Its memory image is its 40-byte binary form. A fresh slot holds the
// defaults below.
struct SQVContourGroup {
  // After renumbering 0 .. n - 1 in array order; negative ids are left alone.
  int32_t id = -1;
  // The group whose area is cut out of this one when rasterised with
  // subtraction; -1 none.
  int32_t linkedID = -1;
  uint32_t iFirstPt = 0;
  uint32_t qPts = 0;
  uint32_t fParam = 0;
  float red = 1.0f;
  float green = 1.0f;
  float blue = 1.0f;
  float alpha = 1.0f;
  // Pixels OffsetGroup has moved the group by, in total.
  int32_t qResizeAll = 0;

  bool IsClosed() const noexcept { return (fParam & kQVContourClosed) != 0; }
  bool IsMain() const noexcept { return (fParam & kQVContourMain) != 0; }

  // The element Contour. The group takes its defaults first. The id comes
  // from the first of id, groupID, idxGroup that is present; iFirstPt and
  // qPts are required; linkedID, the colour and qResizeAll are optional.
  // fParam, when present, is masked to bits 0 and 1 and bClosedContour /
  // bMain are not read; otherwise each of those above 0 sets its bit. A
  // present attribute whose text does not convert counts with the value 0.
  // 1; 0 for a null element or a missing required attribute. Memory running
  // out in the XML layer raises std::bad_alloc.
  int ReadXml(platform::xml::Node element);
  // id, linkedID, iFirstPt, qPts, fParam, red, green, blue, alpha,
  // qResizeAll in this order. 1; 0 for a null element or when the XML layer
  // refuses an attribute (a colour that is not finite has no text).
  int WriteXml(platform::xml::Node element) const;
};

static_assert(std::is_standard_layout_v<SQVContourGroup>);
static_assert(std::is_trivially_copyable_v<SQVContourGroup>);
static_assert(sizeof(SQVContourGroup) == kQVContourGroupSize);
static_assert(offsetof(SQVContourGroup, linkedID) == 4);
static_assert(offsetof(SQVContourGroup, iFirstPt) == 8);
static_assert(offsetof(SQVContourGroup, qPts) == 12);
static_assert(offsetof(SQVContourGroup, fParam) == 16);
static_assert(offsetof(SQVContourGroup, red) == 20);
static_assert(offsetof(SQVContourGroup, alpha) == 32);
static_assert(offsetof(SQVContourGroup, qResizeAll) == 36);

// An entry of the renumbering's table; a fresh slot is -1 in both halves.
struct SQVContourIdPair {
  int32_t oldID = -1;
  int32_t newID = -1;
};
static_assert(sizeof(SQVContourIdPair) == 8);
static_assert(std::is_trivially_copyable_v<SQVContourIdPair>);

// The unit direction of one edge of a group being offset; a fresh slot has
// the length -1.0 (not yet measured).
struct SQVContourEdge {
  double length = -1.0;
  double dirX = 0.0;
  double dirY = 0.0;
};
static_assert(sizeof(SQVContourEdge) == 24);
static_assert(std::is_trivially_copyable_v<SQVContourEdge>);

// The plain part: the head of the binary form.
struct SQVContourGroupsPlain {
  // 1 when set up for an image space, 0 for an empty record.
  int32_t bInit = 0;
  int32_t imgSpaceW = 0;
  int32_t imgSpaceH = 0;
  // The last group id handed out; -1 none.
  int32_t idLastGroup = -1;
};
static_assert(sizeof(SQVContourGroupsPlain) == kQVContourGroupsHeadSize);
static_assert(std::is_trivially_copyable_v<SQVContourGroupsPlain>);

// A rectangle of the image space: columns x0 .. x0 + w - 1, rows y0 .. y0 +
// h - 1; empty when w or h is 0.
struct SQVContourBox {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t w = 0;
  int32_t h = 0;
};

struct SQVContourGroups : SQVContourGroupsPlain {
  uint64_t qPlainSize = sizeof(SQVContourGroupsPlain);
  CQVArrayT<SQVContourPoint> points;
  CQVArrayT<SQVContourGroup> groups;
  // 8-bit masks of RasteriseGroup: frame 0 the result, frame 1 the outline,
  // frame 2 the group's own mask while its linked group is cut out. The
  // rendering into images does not use them: it rasterises each group over
  // its bounding box only, in scratch of that size.
  SQVImgBuffer mask;
  // Scratch and swap space of the editing operations.
  CQVArrayT<SQVContourPoint> workPoints;
  CQVArrayT<SQVContourGroup> workGroups;

  SQVContourGroups() noexcept { Init(); }
  ~SQVContourGroups() { Free(); }
  SQVContourGroups(const SQVContourGroups&) = delete;
  SQVContourGroups& operator=(const SQVContourGroups&) = delete;

  // ---------------------------------------------------------------------
  // Life cycle

  // Plain part zeroed, no last id, all arrays empty, the mask empty.
  void Init() noexcept;
  // Release, then the mask's frame list freed too.
  void Free() noexcept;
  // Points, groups and work arrays freed, the mask's frames released and its
  // format zeroed, plain part zeroed, no last id.
  void Release() noexcept;
  void Reset() noexcept { Release(); }
  // As Release, but every array keeps its memory.
  void Clear() noexcept;
  // Clear, then set up for width x height. 1; 0 when either is not positive
  // (record untouched).
  int Setup(int32_t width, int32_t height) noexcept;
  // Points, groups, the mask, both work arrays, then the plain part. 1; 0 at
  // the first copy that fails (the rest not copied).
  int CopyFrom(const SQVContourGroups& source) noexcept;
  // Points and groups, then the plain part; a mask of another size is reset.
  // 1; 0 when an array could not be copied (plain part not copied).
  int CopyContoursFrom(const SQVContourGroups& source) noexcept;
  // The next group id (the last one plus 1, after the largest int32 0),
  // stored as the last one handed out.
  int32_t NewGroupId() noexcept;
  // Gives the groups with a non-negative id the ids 0, 1, ... in array order
  // and maps every non-negative linkedID the same way (to the first group
  // that had that id). 1 (also without groups); 0 when a linkedID names no
  // group or memory failed (groups unchanged).
  int RenumberGroups() noexcept;
  // True when every group's points lie inside the point array.
  bool GroupRangesValid() const noexcept;

  // ---------------------------------------------------------------------
  // Binary form: the 16-byte plain part, uint32 N, N 40-byte points, uint32
  // M, M 40-byte groups; 24 + 40 (N + M) bytes, little-endian.
  //
  // Readers clear the record, read the form and renumber the groups when
  // bInit is set. N and M are checked against the bytes that are left
  // before the arrays grow. A record set up for an image space of 0 pixels
  // or less, a failed renumbering or a group whose points leave the point
  // array are refused like a short form: -1, the record released.
  // 1; 0 for a null file or an unusable cursor (record untouched); -1.
  int ReadStream(CQVByteReader& cursor) noexcept;
  int ReadFile(std::FILE* file) noexcept;
  // The point and group blocks are written only when not empty. 1; 0 for a
  // null file or unusable cursor; -1 as soon as the next part (head, a
  // count, a block) does not fit or a write comes short, the parts before
  // it written and the cursor behind them, or when a count exceeds 32 bits.
  int WriteStream(CQVByteWriter& cursor) const noexcept;
  int WriteFile(std::FILE* file) const noexcept;
  uint64_t BinarySize() const noexcept;
  int ReadBinary(CQVByteReader& cursor) noexcept { return ReadStream(cursor); }
  int WriteBinary(CQVByteWriter& cursor) const noexcept { return WriteStream(cursor); }

  // ---------------------------------------------------------------------
  // XML: attributes bInit, imgSpaceW, imgSpaceH; children Point (one per
  // point), then Contour (one per group).
  //
  // Clears the record. bInit missing or 0 gives 1 with an empty record.
  // Otherwise imgSpaceW and imgSpaceH must be above 0; the children are read
  // in order and the groups renumbered. 1; 0 for a null element; -1 (the
  // record released) for a bad size, a failing child, a failed renumbering,
  // a group whose points leave the point array, or memory.
  int ReadXml(platform::xml::Node element) noexcept;
  // bInit; when it is set also the sizes and the children. With bInit 0 only
  // that attribute, whatever the arrays hold. 1; 0 for a null element; -1
  // when an attribute or child could not be written (what was written
  // before stays).
  int WriteXml(platform::xml::Node element) const noexcept;

  // ---------------------------------------------------------------------
  // Editing. Index lists are sorted in place. -1 always means that memory
  // for a work copy or an output array could not be had; points and groups
  // (and the last group id) are then as they were.

  // Appends a rectangle of a quarter of the image space around its centre
  // as a new group; flags bits 0 and 1 become its fParam. 1; 0 when the
  // record is not set up; -1.
  int AddRectangle(uint32_t flags) noexcept;
  // Behind each listed point (sorted ascending) inserts a point half-way to
  // the next point of its group; behind the last point of a closed group
  // half-way back to its first point, behind that of an open group nothing.
  // Negative indices and those at or beyond the point count are skipped; an
  // index given twice inserts twice. The result is built aside and takes
  // the place of points and groups only when complete. 1 when points were
  // inserted; 0 when none were, or for no groups, no points, a null list or
  // length 0; -1.
  int InsertMidpoints(int32_t* indices, uint32_t length) noexcept;
  // Drops the points whose bMark is 0 and the groups left without points,
  // fixing iFirstPt and qPts. 1 when points were removed; 0 when none were,
  // or for no points or no groups; -1.
  int RemoveUnmarkedPoints() noexcept;
  // Inserts before each listed group (sorted descending) a copy with a new
  // id and its own copy of the points at the end of the point array. 1 when
  // at least one group was copied; 0 otherwise (also for no points, no
  // groups or an empty list); -1.
  int DuplicateGroups(int32_t* indices, uint32_t length) noexcept;
  // As DuplicateGroups for the listed main groups only; each copy is not
  // main, is linked to its source and is moved outwards by
  // kQVContourOffsetCopyDistance pixels, sticking to the image border. -1
  // also when a copy cannot be moved.
  int AddOffsetCopies(int32_t* indices, uint32_t length) noexcept;
  // Moves every point of closed group index by distance pixels
  // perpendicular to the bisector of its two edges, kept inside the image
  // space; with clamp a point on the left or right (top or bottom) border
  // stays on it. work selects the work arrays. 1 when a point moved (the
  // group's qResizeAll grows by distance); 0 when none moved or the call does
  // not apply (not set up, distance 0, no points, index out of range, an open
  // group); -1 when the edge list could not be had (nothing moved).
  int OffsetGroup(int32_t index, int32_t distance, int32_t clamp, int32_t work) noexcept;

  // ---------------------------------------------------------------------
  // Rasterisation

  // Fills frame 0 of the mask (imgSpaceW x imgSpaceH, 8-bit) with the closed
  // group index: 0 outside, 1 (2 with fillTwo) inside and on the outline.
  // With subtractLinked the area of the first group whose id is the group's
  // linkedID is cut out when that group can be rasterised. 1; 0 when the
  // record is not set up, the index is out of range, the group has fewer
  // than 3 points or is open, or the mask cannot be prepared.
  int RasteriseGroup(int32_t index, int32_t subtractLinked, int32_t fillTwo) noexcept;
  // Clears the target's frame 0 (fill state 0), then writes the mask of
  // group index (linked area cut out; 2 inside for a main group when
  // mainFill is set) into it: one 8-bit or float channel gets the mask
  // value, the first channel of a two-channel float image too; two or three
  // used float channels get (v - 1) + red, green, blue where the mask is v >
  // 0; used 8-bit channels get v. The target must have the image space's
  // size and 8-bit or float channels. 1 written (fill state 1); 0 otherwise.
  int RenderGroupToImage(SQVImgBuffer* target, int32_t index, int32_t mainFill) noexcept;
  // Clears frame frameIndex of the target (fill state 1) and adds into it,
  // as RenderGroupToImage writes, the mask of every group but excluded that
  // selection chooses: bit 0 main groups (2 inside with fillTwoMain), bit 1
  // the others. 8-bit sums wrap modulo 256. 1; 0 when the call does not
  // apply (nothing touched); -1 when a chosen group cannot be rasterised
  // (the frame partly accumulated).
  int AccumulateIntoImage(SQVImgBuffer* target, int32_t frameIndex, int32_t excluded, uint32_t selection,
                          int32_t fillTwoMain) noexcept;
  // Adds what AccumulateIntoImage adds to image rows [row0, row0 + rowCount)
  // only, into rows of pixels laid out by fmt (an image of the image space)
  // that start with row row0, rowBytes apart; nothing is cleared. Callers
  // that render a large image in bands of rows use it. 1; 0 when the call
  // does not apply (not set up, rows outside the image, a format that cannot
  // take masks: nothing touched); -1 when a chosen group cannot be
  // rasterised or scratch memory is short (the rows partly accumulated).
  int AccumulateRows(uint8_t* rows, int64_t rowBytes, const SQVImgFormat& fmt, int32_t row0, int32_t rowCount,
                     int32_t excluded, uint32_t selection, int32_t fillTwoMain) noexcept;

 private:
  // Set up for an image space of at least one pixel.
  bool IsSetUp() const noexcept { return bInit != 0 && imgSpaceW > 0 && imgSpaceH > 0; }
  // Steps of the readers on the cleared record; -1 refuses.
  int FinishRead() noexcept;
  int CopyGroupsAside(const int32_t* indices, uint32_t length, bool offsetCopies) noexcept;
  // The rendering's form of RasteriseGroup with the linked area cut out,
  // for image rows [row0, row0 + rows) only: the mask over box, the part of
  // those rows of the group's bounding box clamped to the image space
  // (outside it every mask pixel is 0; it may be empty), in rasterScratch
  // with row r at *pixels + r * box->w. Same results as RasteriseGroup, and
  // 0 also when scratch memory is short; the mask member is not touched.
  int RasteriseRows(int32_t index, int32_t fillTwo, int32_t row0, int32_t rows, SQVContourBox* box,
                    const uint8_t** pixels) noexcept;

  // Box-sized masks and outline of RasteriseRows, kept between calls.
  CQVArrayT<uint8_t> rasterScratch;
};

// The contour set of a display calibration is this record.
using SQVContourSet = SQVContourGroups;

// Sets the pixels of the line from (x0, y0) to (x1, y1), inclusive, in an
// 8-bit image given by its row pointers: a pixel that is 0 becomes
// emptyValue, any other setValue. Pixels outside width x height are skipped;
// the walk covers only the part of the major axis inside the image and sets
// exactly the pixels the whole walk would. Returns the number of pixels set.
int QVDrawMaskLine(uint8_t* const* rows, int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1, uint8_t emptyValue, uint8_t setValue) noexcept;

// Sorts the list descending in place (selection of the largest remaining
// entry, its first occurrence, swapped to the front). 1; 0 for a null list
// or length 0.
int QVSortIndicesDescending(int32_t* indices, uint32_t length) noexcept;
