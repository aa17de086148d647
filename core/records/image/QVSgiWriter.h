#pragma once
// One-channel 8-bit SGI images (".rgb") with run-length encoded scanlines, as
// some export targets take blend and black-level images: a 512-byte header,
// the table of scanline offsets, the table of scanline lengths, then the
// scanlines; every number big-endian.

#include <cstdint>

// Writes width x height pixels of three floats (float BGR, rows without
// padding) to path through the atomic writer. Each pixel becomes the byte
// trunc(85.33 x (c0 + c1 + c2)) in 32-bit float arithmetic, limited to
// 0..255 (NaN 0); input row i becomes scanline i. 1 written; 0 for a missing
// path or pixels, width or height 0, an image whose scanline offsets would
// not fit 32 bits, or a failed write (the previous file stays).
int QVWriteSgiGreyImage(const char* path, const float* pixels, uint16_t width, uint16_t height) noexcept;
