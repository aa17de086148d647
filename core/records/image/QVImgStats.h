#pragma once
// Pixel operations the calibration and map code share: grey statistics of a
// frame (whole or under a mask), the sum of two frames, masking and
// weighting, and the identity map of normalised coordinates. They work on
// pixel memory laid out as an SQVImgFormat says and keep no state.

#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"

// Grey statistics of a frame. The grey value of a pixel is the mean of its
// first three channels (blue, green, red), or the value of a one-channel
// pixel; 8-bit values are normalised by 255.
struct SQVImgStats {
  float min = 0;
  float max = 0;
  float mean = 0;
  // Pixels whose grey value equals the minimum, the maximum.
  int32_t qAtMin = 0;
  int32_t qAtMax = 0;
};
static_assert(sizeof(SQVImgStats) == 20);

// Statistics over every pixel of types 0, 1, 2, 6, 7 and 8. For 8-bit
// colour pixels the extremes use the grey value truncated to an integer, the
// mean the exact one. 1; 0 (stats zeroed) for an empty image or another type.
int QVGetImgFrameStats(SQVImgStats* stats, const void* pixels, const SQVImgFormat* format) noexcept;

// The statistics of the settle watch and other one-channel byte images:
// minimum, maximum and mean sample over 255 and the samples at the extremes
// of an 8-bit one-channel frame (type 2; rows padded as the format says).
// 1; 0 (stats zeroed) for an empty or another format.
using SQVImgStatistics = SQVImgStats;
int QVImgStatistics(SQVImgStatistics* stats, const void* pixels, const SQVImgFormat* format) noexcept;

// Statistics over the pixels whose byte in the grey mask (mask frame of the
// mask buffer, the image's size) is above 127; 8-bit grey values are
// integer means here. 1; 0 (stats zeroed) without such a pixel, for a mask
// of another size or type, or a channel type other than 8-bit and float.
int QVGetImgFrameStatsMasked(SQVImgStats* stats, const SQVImgFrame* frame, const SQVImgFormat* format,
                             const SQVImgFrame* maskFrame, const SQVImgBuffer* maskBuffer) noexcept;

// dst = first + second: floats unlimited, bytes limited to 255 (the padding
// of dst stays untouched). dst may be first or second. 1; 0 for channel
// types other than 8-bit and float.
int QVAddImgFrames(void* dst, const void* first, const void* second, const SQVImgFormat* format) noexcept;

// Zeroes the pixels that the mask does not fully cover, in place. Float
// images take one float per pixel and zero below 0.9999999; with weighting
// the other pixels are multiplied by the mask value and limited to 1. 8-bit
// images take a grey mask with rows padded to 4 bytes and zero every pixel
// whose mask byte is not 255. 1; 0 for other channel types.
int QVApplyImgMask(void* pixels, const void* mask, const SQVImgFormat* format, int32_t weighting) noexcept;

// Multiplies every byte of an 8-bit image by its pixel's weight (one float
// per pixel, the weight buffer's format a float grey image of the same
// size), limited to 0..255 and truncated. 1, or 0.
int QVWeightImgByMap(uint8_t* pixels, const SQVImgFormat* format, const float* weights,
                     const SQVImgBuffer* weightBuffer) noexcept;

// The part of the unit square an identity map covers: x from x0 to x1, y
// from y0 to y1.
struct SQVCoordRect {
  float x0 = 0;
  float y0 = 0;
  float x1 = 1;
  float y1 = 1;
};
static_assert(sizeof(SQVCoordRect) == 16);

// Fills a float BGR (or BGRA) image with the coordinates of its pixels,
// normalised to 0..1 (or spread over rect): (u, v, value) per pixel, and 0
// as the fourth float. 1; 0 without pixels, for an invalid format, another
// type, or a rectangle of width or height 1e-7 or less.
int QVFillNormalizedCoordMap(void* pixels, const SQVImgFormat* format, const SQVCoordRect* rect,
                             float value) noexcept;
