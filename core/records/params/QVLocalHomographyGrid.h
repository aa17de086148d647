#pragma once
// The dense correction map of the geometry estimation, made from a measured
// point image (see QVPointImageFill.h) in two steps:
//
// 1. Build cuts the map into patches along the point image's grid lines and
//    fits, for every grid cell whose four corners are valid, a homography
//    Position -> Texture over the valid points around the cell. Several
//    neighbourhood sizes (hypotheses) can be tried; the one that best
//    reproduces the cell's own corners is kept. Optionally every patch gets
//    a surface normal, and patches whose normal deviates too much from their
//    neighbours' are dropped.
// 2. RenderMap fills every map pixel with the Gaussian-weighted mean of the
//    predictions of the valid patches around it.
//
// Positions are normalised map places (x to the right, y downwards, 0 ... 1);
// Textures are normalised texture coordinates. The map is an image of three
// floats (x, y, valid) or more per pixel.
//
// The grid is a working record of one thread; RenderMap may spread its rows
// over a band pool owned by that thread.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVProgressReport.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/records/QVGeomCorrParam.h"

struct SQVBandPool;

// tState of a patch whose normal statistics were computed.
inline constexpr int32_t kQVPatchNormalChecked = 255;

// One patch of the map; all zero while it has no homography.
struct SQVHomographyPatch {
  int32_t bValid;
  int32_t tState;
  // Position -> Texture, row-major 3 x 3.
  float H[9];
  // Distance from the cell centre to its top-left corner, in Position units.
  float radius;
  // Mean Position of the four corners.
  float cx;
  float cy;
  // Map pixels of the patch: columns x0 ... x1 - 1, rows y0 ... y1 - 1.
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
  int32_t iHypothesis;
  // Angles (radians) between the normal and the neighbours' normals.
  float angleMean;
  float angleMax;
  // Unit surface normal; (0, 0, 1) when it could not be estimated.
  float normal[3];
};
static_assert(std::is_trivially_copyable_v<SQVHomographyPatch>);
static_assert(std::is_trivially_default_constructible_v<SQVHomographyPatch>);

struct SQVLocalHomographyGrid {
  // 1 after a successful Build.
  int32_t bFilled = 0;
  // Patch columns and rows: the point image's width and height.
  int32_t qCols = 0;
  int32_t qRows = 0;
  int32_t qPatches = 0;
  // The map the patches cover.
  int32_t mapW = 0;
  int32_t mapH = 0;
  int32_t qHypotheses = 0;
  // qRows rows of qCols patches.
  SQVImgFrame patches;

  SQVLocalHomographyGrid() noexcept = default;
  ~SQVLocalHomographyGrid() { Release(); }
  SQVLocalHomographyGrid(const SQVLocalHomographyGrid&) = delete;
  SQVLocalHomographyGrid& operator=(const SQVLocalHomographyGrid&) = delete;

  // Builds the patches of a mapW x mapH map from frame 0 of pointImage (a
  // type-34 image of at least 2 x 2 points). Of param it reads
  // qHomoHypothesis (hypotheses per cell), qStagePerSector (rings of the
  // first hypothesis; hypothesis k takes k more), bEraseBadSector (normals
  // and the normal filter) and maxAngleDiff (degrees; negative: no filter).
  // scaleX and scaleY (both 1 when either is at most 1e-7) weigh x and y of
  // the Textures when hypotheses are compared. Reports progress once through
  // progress (may be null). 1 built; 0 bad input (the grid unchanged); -1
  // failure (memory, OpenCV; the grid cleared).
  int Build(const SQVImgBuffer* pointImage, int32_t mapWidth, int32_t mapHeight,
            const SQVGeomCorrParam& param, float scaleX, float scaleY, SQVProgressRecord* progress) noexcept;

  // Writes every pixel of frame 0 of map (mapW x mapH, float channels, at
  // least 3 per pixel): the weighted mean of the predictions of the valid
  // patches within a patches of the pixel's patch, weighted by a Gaussian of
  // the distance to each patch centre over the patch radius with factor s,
  // and 1; (0, 0, 0) where there is no prediction and, with clip set, where
  // the mean lies outside [0, 1) in x or y. Further channels are left alone.
  // With pool (started) the patch rows are spread over its threads; the
  // output is the same. Progress goes through progress after the rows (on
  // this thread). 1; 0 refused (not built, a < 1, a map of another size or
  // type, or a frame that does not hold it); -1 memory or a failed pool run.
  int RenderMap(SQVImgBuffer* map, int32_t a, float s, int32_t clip, SQVProgressRecord* progress,
                SQVBandPool* pool = nullptr) const noexcept;

  // Frees the patches and zeroes the header.
  void Clear() noexcept;
  void Release() noexcept { Clear(); }

  // Patch (row, col); null outside the grid or when not built.
  SQVHomographyPatch* Patch(int32_t row, int32_t col) const noexcept;
};

// Gathers into list the valid points (bit 0 of fUse) of a growing rectangle
// of a point image whose rows are rows. The rectangle starts as rows r0 ...
// r1, columns c0 ... c1 (all within 1 ... rowLimit, 1 ... colLimit). Every
// round collects, while its side can still move: the top row (left to
// right) and moves it up, the bottom row (left to right) and moves it down,
// the left column (top to bottom) and moves it left, the right column (top
// to bottom) and moves it right. Rows span the current columns; columns span
// the rows between those collected, so no point is taken twice. A side that
// reaches row 1, column 1 or a limit is collected once more and stops. The
// first round takes the rectangle's own rows. At most rings rounds, fewer
// when every side has stopped. 1; 0 for bad arguments or when the list
// could not grow.
int QVCollectRingPoints(CQVArrayT<const SQVVCPoint*>* list, int32_t rings, const SQVVCPoint* const* rows,
                        int32_t r0, int32_t r1, int32_t c0, int32_t c1, int32_t rowLimit,
                        int32_t colLimit) noexcept;

// The angles between the normal of patch (row, col) and those of its valid
// neighbours: up to three in the row above and the row below (columns col - 1
// ... col + 1 within 0 ... lastCol), and the left and right patch. 1 with
// their mean and maximum; 0 with both 0 when no neighbour is valid or an
// argument is missing.
int QVPatchNormalAngles(float* mean, float* max, int32_t col, int32_t row,
                        SQVHomographyPatch* const* patchRows, int32_t lastCol, int32_t lastRow) noexcept;

// The normal of a planar quad seen by a virtual camera. position holds the
// quad's corners in the map (u, v in 0 ... 1, v downwards), texture its true
// shape (x, y in texture units), both in the order top-left, top-right,
// bottom-left, bottom-right as (x, y) pairs. The camera sits at the origin
// looking along +z with the view angle of options (unnamed1, degrees) over
// the map's width; the map lies at the first distance (unnamed2) with aspect
// mapW / mapH; the texture is scaled by the second distance (unnamed3), y
// further divided by ratio. The corners' depths are those that give both 3-D
// diagonals the texture's lengths and cut them where the texture's
// diagonals cut each other. The normal is (BL - TL) x (TR - TL) normalised
// (x right, y up, z away from the camera; (0, 0, 1) for a quad facing the
// camera). 1 written; 0 degenerate (scales, sizes, quads without a
// diagonal crossing, a zero normal); -1 when the crossing lies outside the
// corner rays so that no depths exist.
int QVEstimatePatchNormal(float normal[3], const float position[8], const float texture[8], double aspect,
                          double ratio, const SQVGeomCorrParam& options) noexcept;
