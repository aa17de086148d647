#pragma once
// The warp grid of a projector (or of a content-space conversion): control
// points that tie a place of the output image (Position) to the content
// coordinate shown there (Texture), with tangents that shape the
// interpolation between neighbours, and the camera model under which the
// grid was measured.
//
// Coordinates. Position X runs from -0.5 (left edge) to 0.5 (right edge),
// Position Y from 0.5 (top) to -0.5 (bottom): an output place (u, v) in 0..1
// with v downwards is (u - 0.5, 0.5 - v). Texture X and Y run from 0 (left,
// top) to 1 (right, bottom). A regular grid is stored row by row from the top
// row, each row from left to right: point (r, c) is r * qPtCols + c.
//
// Results follow the core's convention: 1 done; 0 nothing done (bad or
// unsuitable input, the grid unchanged unless said); -1 failure (as a rule
// memory), the grid left as said.
//
// A grid owns only its point array; callers serialise access to a shared
// grid. The links next and prev belong to the list that holds the grid.
//
// Also known as: ReadXml / WriteXml of the element VCDef = ReadFromElement /
// WriteToElement (the calibration-record element); ReadBinary / WriteBinary =
// Unpack / Pack; InitAngleLimitParam = SQVICParam::Reset.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVICParam.h"
#include "core/records/params/QVRectF.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVByteCursor.h"

struct SQVImgFormat;
struct SQVImgFrame;
struct SQVImgBuffer;
struct SQVUMA_GUICtrlData;
class SQVXmlBinaryBlockMap;
class SQVXmlBinaryWriter;
namespace platform::xml {
class Node;
}

// Bits of fPos.
inline constexpr int32_t kQVVCBorderTop = 0x02;
inline constexpr int32_t kQVVCBorderLeft = 0x04;
inline constexpr int32_t kQVVCBorderRight = 0x08;
inline constexpr int32_t kQVVCBorderBottom = 0x10;
// Skipped by the bounds; the mesh builder refuses every cell with such a
// corner.
inline constexpr int32_t kQVVCExcluded = 0x40;
// Set by the trimming operations on points that are not valid.
inline constexpr int32_t kQVVCUnused = 0x80;
// The corners of a regular grid, by their exact fPos.
inline constexpr int32_t kQVVCTopLeft = kQVVCBorderTop | kQVVCBorderLeft;          // 6
inline constexpr int32_t kQVVCTopRight = kQVVCBorderTop | kQVVCBorderRight;        // 10
inline constexpr int32_t kQVVCBottomLeft = kQVVCBorderBottom | kQVVCBorderLeft;    // 20
inline constexpr int32_t kQVVCBottomRight = kQVVCBorderBottom | kQVVCBorderRight;  // 24
// Bit 0 of fUse: the point is valid for the trimming operations.
inline constexpr int32_t kQVVCValid = 0x01;

// tPtTopo. Front ends may send 0 to 6; 3 to 6 are stored and copied only.
inline constexpr int32_t kQVPtTopoCorners = 0;        // four corners, 4 points
inline constexpr int32_t kQVPtTopoCornersCentre = 1;  // four corners and the centre, 5 points
inline constexpr int32_t kQVPtTopoRegular = 2;        // qPtRows x qPtCols points
inline constexpr int32_t kQVPtTopoNone = 7;           // empty grid

// A point image (type 34) holds one SQVVCPoint per pixel, rows top to
// bottom; these content codes mark grids of interpolation 1 and 2.
inline constexpr int32_t kQVPointImageInterpolate1 = 16;
inline constexpr int32_t kQVPointImageInterpolate2 = 17;

inline constexpr uint32_t kQVVCPointSize = 52;
inline constexpr uint32_t kQVWarpGridHeaderBinarySize = 248;
// The most points the calibration-record element takes (519,999,948 bytes).
inline constexpr uint32_t kQVWarpGridElementMaxPoints = 9999999;

struct SQVVCVector {
  float X;
  float Y;
  float Z;
};

struct SQVVCTangent {
  float distance;
  float degree;
};

// One control point. Its memory image is its 52-byte binary form, the form
// of every stored point array and of the point images.
struct SQVVCPoint {
  int32_t fUse = 0;
  int32_t fPos = 0;
  SQVVCVector Position{0.0f, 0.0f, 0.0f};
  SQVVCVector Texture{0.0f, 0.0f, 0.0f};
  // Along the row, then along the column: length and angle in degrees.
  SQVVCTangent TangenteX{1.0f, 0.0f};
  SQVVCTangent TangenteY{1.0f, 0.0f};
  // Not interpreted; carried by the binary forms, not by the .vcc file.
  uint32_t reserved = 0;
};

static_assert(std::is_standard_layout_v<SQVVCPoint>);
static_assert(std::is_trivially_copyable_v<SQVVCPoint>);
static_assert(sizeof(SQVVCPoint) == kQVVCPointSize);
static_assert(offsetof(SQVVCPoint, fPos) == 4);
static_assert(offsetof(SQVVCPoint, Position) == 8);
static_assert(offsetof(SQVVCPoint, Texture) == 20);
static_assert(offsetof(SQVVCPoint, TangenteX) == 32);
static_assert(offsetof(SQVVCPoint, TangenteY) == 40);
static_assert(offsetof(SQVVCPoint, reserved) == 48);
// A new slot of a point array is a new point (tangent distances 1.0, all else
// 0), through the point's own defaults.
static_assert(QVArrayTraits<SQVVCPoint>::kNewSlots == QVNewSlots::kDefault);

// The plain part of a grid: copied as a whole, and (with the reserved word
// written as 0) the 248-byte header of the binary form.
struct SQVWarpGridPlain {
  int32_t bKeepRatio = 0;
  int32_t bCWOrientate = 0;
  // A made-up default rather than a measured grid.
  int32_t bDummyVC = 0;
  int32_t bAsGUIDefault = 0;
  int32_t bPrjAlignedWS = 0;
  int32_t bVolatileState = 0;
  // Aspect ratios of the view the grid shows and of the projector.
  float viewRatio = 1.0f;
  float prjRatio = 1.0f;
  int32_t tPtTopo = kQVPtTopoNone;
  // 0, 1 or 2; 2 on a 2 x 2 grid is the four-corner form.
  int32_t tPtInterpolate = 0;
  int32_t tPtExtrapolate = 0;
  uint32_t qPtRows = 0;
  uint32_t qPtCols = 0;
  SQVICParam icParam;
  // 0 in grids made here; taken over as found when unpacking.
  uint32_t reserved = 0;
};

static_assert(std::is_standard_layout_v<SQVWarpGridPlain>);
static_assert(std::is_trivially_copyable_v<SQVWarpGridPlain>);
static_assert(sizeof(SQVWarpGridPlain) == kQVWarpGridHeaderBinarySize);
static_assert(offsetof(SQVWarpGridPlain, viewRatio) == 24);
static_assert(offsetof(SQVWarpGridPlain, prjRatio) == 28);
static_assert(offsetof(SQVWarpGridPlain, tPtTopo) == 32);
static_assert(offsetof(SQVWarpGridPlain, tPtInterpolate) == 36);
static_assert(offsetof(SQVWarpGridPlain, tPtExtrapolate) == 40);
static_assert(offsetof(SQVWarpGridPlain, qPtRows) == 44);
static_assert(offsetof(SQVWarpGridPlain, qPtCols) == 48);
static_assert(offsetof(SQVWarpGridPlain, icParam) == 52);
static_assert(offsetof(SQVWarpGridPlain, reserved) == 244);

// The rectangle QVSetCornerPoints reads: a leading word that belongs to the
// caller, then left, top, width and height in normalised output coordinates
// (0..1, Y downwards).
struct SQVCornerRect {
  int32_t lead = 0;
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};
static_assert(sizeof(SQVCornerRect) == 20);

struct SQVWarpGrid : SQVWarpGridPlain {
  uint64_t qPlainSize = sizeof(SQVWarpGridPlain);
  CQVArrayT<SQVVCPoint> points;
  SQVWarpGrid* next = nullptr;
  SQVWarpGrid* prev = nullptr;

  // An empty grid: no points, every plain-part default.
  SQVWarpGrid() noexcept = default;
  ~SQVWarpGrid() = default;
  // Copies go through CopyFrom, which can fail.
  SQVWarpGrid(const SQVWarpGrid&) = delete;
  SQVWarpGrid& operator=(const SQVWarpGrid&) = delete;
  // Moves carry the plain part and the points; the links stay with their
  // place (null in a moved-to grid).
  SQVWarpGrid(SQVWarpGrid&& other) noexcept;
  SQVWarpGrid& operator=(SQVWarpGrid&& other) noexcept;

  // The plain part, then the points. 1, or 0 when the points could not be
  // copied (the plain part is then already copied).
  int CopyFrom(const SQVWarpGrid& source) noexcept;
  // Frees the points and restores every plain-part default.
  void Reset() noexcept;
  // As Reset, but keeps the point buffer for reuse.
  void Clear() noexcept;

  // A regular grid whose point count is qPtRows x qPtCols: the one check
  // every operation that indexes points by row and column makes first.
  bool IsRegularConsistent() const noexcept;

  // Rebuilds the grid as a made-up default (bDummyVC 1). Kind 2: a regular
  // grid of max(rows, 2) x max(cols, 2) points spanning the unit square, with
  // matching textures, interpolation i when it is 0 to 2 (else 0). Any other
  // kind: the four corners and the centre (tPtTopo 1). viewRatio takes x when
  // it is above 1e-7. 1, or 0 after a memory failure (the grid reset).
  int MakeDefault(float viewRatio, int32_t kind, uint32_t interpolation, uint32_t rows,
                  uint32_t cols) noexcept;
  // Takes the points of a point image (type 34, width and height at least 2,
  // a consistent format) as a regular grid of height rows and width columns;
  // content code 16 gives interpolation 1, 17 gives 2. Ratios not above 1e-7
  // become 1.0. 1; 0 for unsuitable input (grid unchanged); -1 when the
  // points cannot be allocated (grid cleared).
  int SetFromPointImage(const SQVImgFormat* format, const void* data, float viewRatio,
                        float prjRatio) noexcept;
  // factor x mean row length / mean column length of a regular grid, from
  // the first and last point of every row and column. out is first set to 0.
  // 1; 0 for fewer than 4 points, a factor not above 1e-7, a grid that is
  // not regular and consistent, or a degenerate grid.
  int EstimateAspect(float* out, float factor) const noexcept;
  // Position X /= sx and Y /= sy of every point. 0 without points or for a
  // divisor below 1e-7 in magnitude.
  int DividePoints(float sx, float sy) noexcept;
  // Position X += dx; Y becomes dy + Y, or dy - Y with flip. 0 without points.
  int OffsetPoints(float dx, float dy, int32_t flip) noexcept;

  // The binary form: the 248-byte header (reserved word 0), an int32 count n
  // and n 52-byte points. 1; 0 for an unusable cursor; -1 when a part does
  // not fit (the cursor stays after the last part written) or the grid holds
  // more points than an int32 counts.
  int Pack(CQVByteWriter& cursor) const noexcept;
  // Resets the grid, then reads the binary form. A count of 0 or less gives
  // 1 without points. A count whose points are not all in the buffer gives
  // -1 before anything is allocated, the header kept. 1; 0 for an unusable
  // cursor (grid untouched); -1 when the buffer ends early or memory fails.
  int Unpack(CQVByteReader& cursor) noexcept;
  // Bytes Pack writes.
  uint64_t PackedSize() const noexcept;

  // The WarpGrid text file (.vcc): CR LF line ends, no camera model. Written
  // through the atomic writer: 1; 0 for a null or empty name or when the
  // file could not be written (a previous file stays as it was).
  int WriteFile(const char* fileName) const noexcept;
  // 0 for a null or empty name; -1 when the file is missing or not
  // well-formed (grid unchanged); otherwise 1: without a WarpGrid root the
  // grid is unchanged, else it is cleared and takes the header, and the
  // points only when there are exactly width x height (both nonzero)
  // VCPoint elements. A value that does not convert keeps its default.
  int ReadFile(const char* fileName) noexcept;

  // The element of a calibration record (VCDef, TransVC): the thirteen
  // header fields as attributes _bKeepRatio ... _qPtCols, the 48 camera-model
  // fields under their own names, qPoints, and a child "data" whose binary
  // block holds the points in their 52-byte form.
  //
  // Clears the grid, then reads the attributes in that order; a missing key,
  // or a text that does not convert, leaves the cleared value. ICPolarRadius
  // is taken only above 1e-7, and only then the three ICPolarObserver keys.
  // A missing qPoints, 0, or one above kQVWarpGridElementMaxPoints gives 1
  // without points. Otherwise the first "data" child must name a block of
  // blockTable that holds exactly qPoints x 52 bytes (binSizeRaw, and for a
  // stored block its size in the table) before anything is allocated, and
  // must deliver that many. qPoints is not compared with rows x cols.
  // 1 read; 0 for a null element, or when the points cannot be read (the
  // grid cleared again, the attributes read dropped); -1 when memory runs
  // out while reading the attributes (the fields read so far stay).
  // fileVersion (four ints, may be null for the current numbering) goes to
  // QVReadXmlBinaryBlock.
  int ReadFromElement(platform::xml::Node element, const SQVXmlBinaryBlockMap& blockTable,
                      const int32_t* fileVersion) noexcept;
  // Sets the 62 attributes in that order (an attribute already there is
  // replaced in place, others stay) and appends a "data" child that refers
  // to the point memory through writer; without points the child has no
  // attributes. The points are not copied: the grid must stay alive, its
  // points unchanged, until the document has been written with writer.
  // 1; -1 for a null element, a value the element cannot take (an infinite
  // or NaN float) or when the child cannot be made: the attributes written
  // so far stay, and there is no "data" child.
  int WriteToElement(platform::xml::Node element, SQVXmlBinaryWriter* writer) const noexcept;

  // Reshaping of regular grids (tPtTopo 2, at least four points).
  //
  // A new rows x cols grid (each at least 2) whose textures form a regular
  // lattice between the textures of the corners 6 and 24, placed through the
  // homography that maps the textures of the four corner points onto their
  // output places. The ratios stay; the flags and the camera model return to
  // their defaults. 1; 0 unless there are exactly four corner-like points
  // (fPos with a top or bottom and a left or right bit) including 6 and 24
  // (grid unchanged); -1 when no homography fits (grid unchanged) or, after
  // the fit, without memory or for a point at infinity (grid reset).
  int ResampleByTexture(uint32_t rows, uint32_t cols) noexcept;
  // As ResampleByTexture, but the output places are spread bilinearly
  // between the corners 6, 10, 20 and 24 (all four needed) and the textures
  // follow the homography from places to textures.
  int ResampleByPosition(uint32_t rows, uint32_t cols) noexcept;
  // The four corners (fPos exactly 6, 10, 20, 24; a missing one becomes a
  // new point) as a 2 x 2 grid of interpolation 2; ratios stay, flags and
  // camera model return to their defaults. 1; 0 for a grid that is not
  // regular with four points or more; -1 when the four points cannot be
  // held (grid cleared).
  int ReduceToCorners() noexcept;
  // Removes columns and rows at the four sides (negative counts as 0), then
  // recomputes every point's border bits from the valid marks; points that
  // are not valid become unused points. 1 (also when nothing is cut, then
  // nothing changes); 0 for a grid that is not regular and consistent with
  // four points or more, or when fewer than two rows or columns would remain;
  // -1 without memory (grid unchanged).
  int Crop(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept;
  // Marks as valid the points whose Texture Z is above 0.5 and whose texture
  // lands on a mask pixel above 0.5 (mask of type 8, one float per pixel),
  // recomputes the border bits as Crop does and clears every fUse: the
  // border bits and 0x80 carry the result. 1; 0 for fewer than four points,
  // a missing or unsuitable mask, or a grid that is not regular and
  // consistent.
  int MaskPoints(const SQVImgFormat* maskFormat, const SQVImgFrame* maskFrame) noexcept;
  // An int32 image (type 46) of qPtCols x qPtRows pixels holding each point's
  // step distance (4-neighbourhood) to the nearest valid point: 0 on valid
  // points, rows x cols where none is reached. 1; 0 for a grid that is not
  // regular and consistent with at least 2 x 2 points; -1 when the image
  // cannot be created.
  int MakeStepDistanceImage(SQVImgBuffer* image) const noexcept;

  // Control data of type 7 (QVWarpGridCtrl.h). Writes the init record: the
  // six flags, viewRatio, request kind 0, topology, interpolation,
  // extrapolation, the entry count n (the point count when at least 4, else
  // 0), rows and columns (only for a regular grid with entries), the camera
  // model and the name (72 bytes with its NUL, cut between whole
  // characters); bytes 28 to 39 stay as they are. Then one 48-byte entry per
  // point into the work buffer; a work buffer smaller than n entries is
  // replaced, a larger one (or any one when n is 0) stays. 1; 0 when the
  // record is missing, has no 384-byte init buffer or is not of type 7; -1
  // when the work buffer cannot be had.
  int ToCtrlData(SQVUMA_GUICtrlData* record, const char* name) const noexcept;
  // Takes a front end's request (the init record's request kind, written to
  // *requestKind when given; 7 for a record that is refused outright) into
  // the grid. *unchanged (when given) is 1 unless a structural request
  // (kinds 3 to 6) was done. Kinds 0 to 2 need exactly one entry per point
  // in the work buffer; kind 3 resizes through the interpolation mesh
  // (QVWarpGridMesh.h), raising the record's rows and columns to 2 and
  // writing them back; kind 4 changes the interpolation (2: resampled by a
  // 16-byte SQVWarpResampleCtrl, or reduced to the four corners); kind 5
  // replaces the grid by the entries and the record; kind 6 takes the camera
  // model. Every request done takes the record's six flags. A regular grid or
  // record whose point count is not rows x columns is refused by the kinds
  // that work on rows and columns (3, 4, and 5 for the record).
  // 1 done; 0 refused (grid and record unchanged): a missing, short or other
  // record, a topology or kind above 6, a work buffer that does not hold the
  // entries; -1 failed: the grid is reset to an empty grid (kind 5 leaves it
  // cleared when its points cannot be had).
  int FromCtrlData(int32_t* unchanged, SQVUMA_GUICtrlData* record, uint32_t* requestKind) noexcept;
};

// Bounds of the points that are not excluded (fPos 0x40), in output-image
// coordinates with Y downwards. 1; 0 with (0, 0, 1, 1) when there are no
// points or all are excluded.
int QVGetWarpPointBounds(SQVRectF* out, const SQVVCPoint* points, uint64_t count) noexcept;
// The four points of a 2 x 2 grid (top-left, top-right, bottom-left,
// bottom-right) covering the rectangle, textures at the unit square's
// corners. 0 when a pointer is null, else 1.
int QVSetCornerPoints(SQVVCPoint* out, const SQVCornerRect* rect) noexcept;
