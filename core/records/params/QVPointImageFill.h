#pragma once
// Point images: image buffers of type 34 whose pixels are SQVVCPoint control
// points in grid order. A point is valid when bit 0 of fUse is set; every
// point knows its Position (the grid place), only valid ones a trustworthy
// Texture (the measured coordinate). Row 0 and column 0 of a point image are
// not part of the grid: everything here works on rows 1 ... H-1 and columns
// 1 ... W-1 of a W x H point image.
//
// Homographies are fitted Position -> Texture by least squares over all
// points with a reprojection threshold of 3.0; an exception from OpenCV gives
// the operation's failure result.

#include <cstdint>
#include <type_traits>

#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"

struct SQVImgBuffer;
struct SQVImgFrame;
struct SQVImgFormat;

// Mask values of the hole filling: valid or filled, not yet tried, tried
// without success.
inline constexpr uint8_t kQVHoleValid = 255;
inline constexpr uint8_t kQVHoleOpen = 0;
inline constexpr uint8_t kQVHoleFailed = 100;

// Fills the Texture of invalid interior points from local homographies, pass
// after pass, so that holes close from their borders inwards. An invalid
// point is a candidate of a pass when one of its interior 4-neighbours was
// valid at the start of the pass. Its neighbours are searched in four
// quadrants (up-left, up-right, down-left, down-right), each in growing rings
// until it holds at least a valid points or cannot grow; with more than 3
// points in all, the homography they give moves the point's Position to its
// Texture (Z 0) and the point becomes valid. A point with at most 3, or one
// the homography sends to infinity or cannot be fitted for, is not tried
// again. Points filled in a pass count as neighbours from the next pass on.
// Passes run until one has no candidate, at most b + 1 of them.
//
// 1 done (also without holes); 0 fewer than 4 valid points (image
// unchanged); -1 bad input (not a valid point image with a frame that holds
// it, a < 0, b < 1) or a failure (memory, OpenCV). After a failure the points
// filled so far stay filled.
int QVFillPointImageHoles(SQVImgBuffer* pointImage, int32_t a, int32_t b) noexcept;

// A reusable fitter of one homography Position -> Texture over a control
// point array, keeping its memory between fits of the same size.
struct SQVPointHomography {
  // Points the matrices hold.
  uint32_t capacity = 0;
  // capacity (x, y) pairs each.
  float* src = nullptr;
  float* dst = nullptr;
  // The fitted homography, row-major 3 x 3; null until allocated.
  float* H = nullptr;
  // Sized with the matrices.
  CQVArrayT<SQVVCPoint> points;

  SQVPointHomography() noexcept = default;
  ~SQVPointHomography() { Release(); }
  SQVPointHomography(const SQVPointHomography&) = delete;
  SQVPointHomography& operator=(const SQVPointHomography&) = delete;

  // Releases the matrices, then makes room for n points (n = 0: nothing) and
  // sizes the point array to n. 1, or 0 with everything released.
  int Allocate(uint32_t n) noexcept;
  // Frees the three matrices; capacity 0.
  void ReleaseMatrices() noexcept;
  // ReleaseMatrices and the point array's memory.
  void Release() noexcept;
  // Fits Position X, Y -> Texture X, Y over every point of the array (use
  // flags are not looked at), reallocating when the count differs from the
  // capacity. 1 fitted into H; 0 for fewer than 4 points, short memory or
  // points that give no homography (H then all zero).
  int Fit(const CQVArrayT<SQVVCPoint>& controlPoints) noexcept;
};

// Empties out, then appends one control point per valid interior point of
// the point image frame, in row-major order: fUse and fPos 0, the point's
// Position and Texture, tangents (1, 0) and (1, 0). 1; 0 for a missing or
// unusable frame (negative fill state, no data or row table, fewer rows or
// bytes than the format needs), a format that is not a valid type-34 format,
// a height below 2, no valid point, or short memory.
int QVPointImageToControlPoints(CQVArrayT<SQVVCPoint>* out, const SQVImgFrame* frame,
                                const SQVImgFormat* format) noexcept;
