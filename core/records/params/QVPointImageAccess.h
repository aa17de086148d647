#pragma once
// Inside the point-image computations: reaching the points of a type-34
// image buffer safely, and the one homography fit they share.

#include <cstddef>
#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVWarpGrid.h"

// The points of one frame of a point image, checked once: the format is a
// valid control-point format and the frame holds every row of it.
struct SQVPointImageView {
  uint8_t* data = nullptr;
  int32_t bytesPerLine = 0;
  int32_t width = 0;
  int32_t height = 0;

  // False (view unusable) unless format and frame agree as said.
  bool Open(const SQVImgFormat& format, const SQVImgFrame* frame) noexcept;

  SQVVCPoint* Row(int32_t row) const noexcept {
    return reinterpret_cast<SQVVCPoint*>(data + static_cast<ptrdiff_t>(row) * bytesPerLine);
  }
  SQVVCPoint& At(int32_t row, int32_t col) const noexcept { return Row(row)[col]; }
};

inline bool QVIsValidPoint(const SQVVCPoint& p) noexcept { return (p.fUse & kQVVCValid) != 0; }

// Fits the homography src -> dst over n points given as (x, y) pairs, by
// least squares over all of them, into h (row-major 3 x 3, h[8] scaled to 1
// as OpenCV gives it). 1 fitted; 0 when the points give no finite
// homography (h untouched); -1 when OpenCV threw (memory, bad input).
int QVFitPointHomography(const float* src, const float* dst, int32_t n, double h[9]) noexcept;
