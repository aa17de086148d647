#pragma once
// Operations on whole frames: the dispatcher through which the calibration
// steps add, subtract, mask and threshold captured frames, clamping of float
// frames, the empty-pixel test of masks, and the small helpers of thumbnails,
// map rotation and preview rectangles.
//
// 8-bit samples are limited to 0..255; float samples are intensities from 0
// to 1. Rows are walked by BytPerLn and the padding at their ends is never
// written. These rules are bit-exact: the folder is compiled without
// floating-point contraction.

#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"

// Operation codes of QVImgFrameOperation.
inline constexpr int32_t kQVImgOpSum = 5;
inline constexpr int32_t kQVImgOpAbsDiff = 7;
inline constexpr int32_t kQVImgOpDiffClamped = 8;
inline constexpr int32_t kQVImgOpMask = 9;
inline constexpr int32_t kQVImgOpThreshold = 10;
inline constexpr int32_t kQVImgOpRamp = 11;

// Combines frame a (and b) into *output, every frame laid out as format.
// When *output holds no frame, one is created there and deleted again if the
// operation fails; a caller's frame is never deleted, and its fill state,
// stamps and number stay as they are.
//   5, 7, 8: sum, absolute difference, difference clamped at 0 of a and b
//            (8-bit results limited to 0..255); b must match a.
//   9:       masks *output (already allocated) in place with a as the mask;
//            for float frames a level above 1e-7 also weights by the mask.
//   10, 11:  binary and ramp threshold of a at level (limited to 0..1) for
//            types 0, 1, 2, 6, 8; b, when given, holds one float per pixel
//            that lowers each pixel's measure first.
// unused is not read. 1 done; 0 failed.
uint32_t QVImgFrameOperation(SQVImgFrame** output, int32_t operation, const SQVImgFormat* format,
                             const SQVImgFrame* a, const SQVImgFrame* b, float level, int32_t unused) noexcept;

// Limits every float of a float frame to 0..1 (NaN stays); other channel
// types are left alone. 1; 0 for an unusable frame or a frame that does not
// match the format.
int QVClampImgFrame(SQVImgFrame* frame, const SQVImgFormat* format) noexcept;

// 1 when the rectangle (clipped to the image) of a one-channel mask holds an
// empty pixel: a byte 0, or a float at most 1e-7. Else 0.
int QVImgRectHasEmpty(const SQVImgFrame* frame, const SQVImgFormat* format, int32_t left, int32_t top,
                      int32_t width, int32_t height) noexcept;

// The thumbnail size of an image: both sides divided by the integer factor
// that brings the height under maxHeight (the width under maxWidth for
// portrait images). Limits of 0 or less mean 400 x 300. 1; 0 for a width or
// height of 0 or less.
int QVThumbnailSize(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height, int32_t maxWidth,
                    int32_t maxHeight) noexcept;

// Samples every f-th pixel of every f-th row of source into dst, f being the
// integer factor between the two sizes (the same for both sides). With f 1
// the frame is copied or converted. 1; 0 for missing pointers, different
// orientations, unequal factors, a pair of types without a rule, or a
// destination smaller than the result.
int QVSubsampleImgData(void* dst, const SQVImgFormat* dstFormat, const SQVImgFormat* srcFormat,
                       const SQVImgFrame* source) noexcept;

// Rotates a correction map frame (three floats per pixel: x, y, validity)
// into dst, whose pixels follow each other without gaps. mode 1 a quarter
// turn counter-clockwise, 2 a half turn, 3 a quarter turn clockwise; the
// stored coordinates turn with the picture (flag 0) or, for quarter turns,
// the opposite way (flag 1) within the ranges xRange and yRange. 1 (also for
// a mode or flag without a rule: nothing written); 0 for unusable frames or
// a destination smaller than the source.
int QVRotateMapFrame(SQVImgFrame* dst, const SQVImgFrame* src, int32_t mode, float xRange, float yRange,
                     int32_t flag) noexcept;

// A rectangle of whole pixels.
struct SQVImgRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};
static_assert(sizeof(SQVImgRect) == 16);

// Shrinks the rectangle to the largest one of the aspect numerator /
// denominator, centred. 1; 0 for a missing or empty rectangle or an aspect
// part of 0 or less.
int QVFitAspectRect(SQVImgRect* rect, int32_t numerator, int32_t denominator) noexcept;

// x rounded to four decimals, halves away from zero.
double QVRound4(double x) noexcept;
