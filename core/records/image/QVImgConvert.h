#pragma once
// Pixel-format conversion between the capture, 8-bit, float and double image
// types. Every conversion is a fixed rule for one (destination, source) pair;
// there is no generic path through an intermediate type, so a pair without a
// rule is refused.
//
// Float and double samples are intensities from 0 to 1; a float becomes a
// byte by truncating 255 x v in 32-bit arithmetic and limiting it to 0..255
// (NaN gives 0). These rules are bit-exact: the folder is compiled without
// floating-point contraction.
//
// Each rule has a scalar row converter, the reference, and vector ones for
// SSSE3 and AVX2 that give the same bytes; the widest the processor offers
// is used. Source and destination must not overlap.

#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"

// A colour key for QVConvertPixelRows: key values of channels 0, 1, 2 in the
// pixel's own order (blue, green, red) and the alpha a keyed pixel receives.
struct SQVColorKey {
  float key[3] = {0, 0, 0};
  float alpha = 0;
};
static_assert(sizeof(SQVColorKey) == 16);

// The alpha that 8-bit BGR and grey receive when QVConvertImgData turns them
// into BGRA. It is 0, not 255, unlike every other source: the process shaders
// read alpha 0 as "valid" in the images they are handed.
inline constexpr uint8_t kQVAlphaFromOpaque8Bit = 0;

// Converts one frame of srcFormat at src into dst, laid out as dstFormat. The
// source must be at least as wide and high as the destination; the
// destination receives the top-left part, upright when the orientations
// differ. Equal layouts (size, bits, channels, channel type, orientation) are
// copied as one block. 1 done (the frame is marked filled); 0 refused (frame
// untouched), also when a converted frame's rows overlap the source frame.
int QVConvertImgData(SQVImgFrame* dst, const SQVImgFormat* dstFormat, const void* src,
                     const SQVImgFormat* srcFormat) noexcept;

// Converts rows between two memory blocks with their own strides (bytes from
// one row to the next). key may be null. 1 done, 0 refused: null pointers,
// zero sizes, a stride shorter than width pixels of its type, a pair without
// a rule, or, for two different types, rows that overlap.
int QVConvertPixelRows(void* dst, uint32_t dstType, uint32_t dstStride, const void* src, uint32_t srcType,
                       uint32_t srcStride, uint32_t width, uint32_t rows, const SQVColorKey* key) noexcept;

// 0, 10, 11 -> 6; 1 -> 7; 2 -> 8; 6, 7, 8 -> themselves; else 51.
uint32_t QVImgTypeToFloatType(uint32_t tImage) noexcept;
// 0, 1, 2, 10, 11 -> themselves; 6, 47 -> 0; 7, 48 -> 1; 8, 49 -> 2; else 51.
uint32_t QVImgTypeTo8BitType(uint32_t tImage) noexcept;
// Bytes per pixel of the row-walking types (0 to 8, 10, 11, 13, 17) into
// *size and 1; 0 (and *size 0) for every other type.
int QVRowPixelSize(uint32_t tImage, uint32_t* size) noexcept;

// The instruction sets the row converters choose from.
enum class QVPixelPath : int32_t { kScalar = 0, kSsse3 = 1, kAvx2 = 2 };
// The widest path the processor offers; the converters start with it.
QVPixelPath QVPixelPathSupported() noexcept;
// Makes the converters use path, or the widest the processor offers when it
// offers less, and returns the path now in use. For tests and benchmarks,
// which compare each path with the scalar reference; not for use while
// other threads convert.
QVPixelPath QVSetPixelPath(QVPixelPath path) noexcept;
