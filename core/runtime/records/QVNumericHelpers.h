#pragma once
// Numeric and text helpers used all over the core: bilinear sampling of
// float maps under a validity mask, rounding, vector normalisation, and
// telling an IPv4 address from a host name.

#include <cstdint>

// Samples a float map of width x height pixels with channels interleaved
// values per pixel at (x, y) in pixels, pixel (i, j) holding its value at
// exactly (i, j). rows is the map's row-pointer table; maskRows, when given,
// the row-pointer table of an 8-bit mask of the same size in which a pixel is
// valid when its byte is above threshold.
//
// The base pixel is (floor(x), floor(y)); it must lie in the map and, with a
// mask, be valid. Its right, lower and diagonal neighbours take part only
// where they exist and are valid, so the value does not reach past the last
// column or row: at x = width - 0.5 it is the base pixel's. Without a valid
// lower neighbour a valid diagonal one supplies the lower contribution alone.
// Weights are computed in double and each value is rounded to float once.
//
// 1 with channels values written; 0, with every value 0, when the base
// pixel is outside the map or invalid (also for NaN positions and a missing
// map).
int QVSampleMapBilinear(float* values, const float* const* rows, const uint8_t* const* maskRows, double x,
                        double y, int32_t width, int32_t height, int32_t channels, uint8_t threshold);

// The nearest integer, halves away from zero: 2.5 gives 3, -2.5 gives -3,
// -0.4 gives 0. A result outside the int32 range, and NaN, give INT32_MIN
// (the processor's "integer indefinite", as a plain conversion would).
int32_t QVRound(double value);
// The same rounding under the name the grid and image code use.
inline int32_t QVRoundHalfAway(double value) { return QVRound(value); }

// Divides the three components by the vector's length when that is above
// the smallest normal float; a shorter vector, (0, 0, 0) included, stays as
// it is. Returns v (null stays null).
double* NormalizeVec3d(double* v);

// 1 when the text looks like a dotted IPv4 address: it starts with a decimal
// digit and the characters after the first hold exactly three dots; else 0
// (also for null). A test of the form only: "256.1.1.1" and "10.0.0.1x" give
// 1, and a caller that needs a usable address still has to parse it.
int IsDottedQuadString(const char* text);
