#pragma once
// The bridge between image formats and OpenCV image headers. OpenCV's headers
// are heavy: include this only from .cpp files that hand frames to OpenCV.

#include <opencv2/core/mat.hpp>

#include "core/records/image/QVImgFormat.h"

// Makes header a cv::Mat over pixels (a frame's data, BytPerBm bytes) with
// the format's size, depth, channel count and row stride (BytPerLn). Rows
// stay in memory order: *bottomUp (when given) receives 1 for a format whose
// first row is the bottom row. 1 filled; 0 without pixels, for a format that
// fails IsValid or whose type is not 8-bit, float or double BGR, BGRA or grey
// (types 0, 1, 2, 6, 7, 8, 47, 48, 49).
int QVImgFormatToMat(cv::Mat& header, const SQVImgFormat& format, void* pixels, int32_t* bottomUp = nullptr);

// Fills format from an image's depth, channel count and size, with one frame
// and no frame time; bottomUp gives the orientation (a cv::Mat has none of
// its own). Depth and channels map to: 8-bit (signed or not) with 1, 3, 4
// channels -> 2, 0, 1; 16-bit with 1, 2, 3, 4 -> 42, 39, 40, 41; float with
// 1, 2, 3, 4 -> 8, 50, 6, 7; 32-bit integer with 1, 2, 3, 4 -> 46, 43, 44,
// 45; double with 1, 3, 4 -> 49, 47, 48. 1, or 0 (format untouched) for any
// other combination or an image that is not two-dimensional.
int QVImgFormatInitFromMat(SQVImgFormat& format, const cv::Mat& image, int32_t bottomUp = 0);

// The image type of an OpenCV depth (CV_8U ...) and channel count; 51 when
// there is none.
uint32_t QVImgTypeFromCvDepth(int depth, int channels);
