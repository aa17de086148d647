#pragma once
// What the image buffer's files need besides the buffer itself: the BMP
// compression codes and bitmap headers of formats (also handed to preview
// windows and media types), the OpenCV image-header record of a format, and
// resizing one frame into another format. The buffer's file operations (BMP,
// any image file OpenCV reads, map images, PFM) are members of SQVImgBuffer.
// No OpenCV header here: QVImgOpenCV.h is the one that includes them.

#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/runtime/base/QVByteCursor.h"
#include "platform/wintypes/WinTypes.h"

// BMP compression code of an image type: 0 (uncompressed) for 0, 1, 2; 3 (bit
// fields) for 10, 11; the FourCC of the capture types (12 to 31, 33, 37). 1
// with *code stored; 0 for a type without a code (*code untouched).
int QVImgTypeToFourCC(uint32_t* code, uint32_t tImage) noexcept;

// Builds the bitmap information header of format in *block: 40 bytes, or 1064
// with the grey palette (entry i: i, i, i, 0) when palette is set and the
// format has one channel. biHeight is Height for a bottom-up format and
// -Height for a top-down one. The block comes from new[] and belongs to the
// caller (delete[]); a block whose *blockSize is large enough is reused and
// keeps its recorded size, a smaller one is replaced. 1; 0 for a format that
// fails IsValid, a type without a code or missing arguments.
int QVImgFormatToBitmapInfo(uint8_t** block, int32_t* blockSize, const SQVImgFormat& format,
                            int palette) noexcept;

// Reads a 40-byte bitmap information header at the cursor and derives the
// format of a one-frame buffer from it (no frame time, no conversion). 1 with
// the cursor past the header; 0, cursor unchanged, for fewer than 40 bytes or
// a header without a format.
int QVReadBitmapInfo(CQVByteReader& cursor, platform::BITMAPINFOHEADER* header, SQVImgFormat* format) noexcept;

// The fields of an OpenCV image header as a format describes them. Depth in
// bits: 8 (unsigned bytes), 32 (float), 64 (double). The pixels are not part
// of it; a cv::Mat over a frame comes from QVImgFormatToMat.
struct SQVIplHeader {
  int32_t nChannels = 0;
  int32_t depth = 0;
  // Four characters, not terminated when all four are used ("RGBA").
  char colorModel[4] = {};
  char channelSeq[4] = {};
  // 0: channels interleaved.
  int32_t dataOrder = 0;
  // 0: first row at the top; 1: first row at the bottom.
  int32_t origin = 0;
  int32_t align = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t imageSize = 0;
  int32_t widthStep = 0;
  // Null; the caller points them at the pixels.
  uint8_t* imageData = nullptr;
  uint8_t* imageDataOrigin = nullptr;
};

// Fills header from format: channels, depth, colour model and channel order
// ("RGB"/"BGR", "RGBA"/"BGRA", "GRAY"/"GRAY"), origin from tOrientate, align
// 4, size, image size BytPerBm and row step BytPerLn. 1; 0 (header untouched)
// for a format that fails IsValid or whose type is not 8-bit, float or double
// BGR, BGRA or grey (0, 1, 2, 6, 7, 8, 47, 48, 49).
int QVImgFormatToIplImage(SQVIplHeader* header, const SQVImgFormat& format) noexcept;

// Converts and resizes one frame of srcFormat at src into dst, laid out as
// dstFormat. Equal sizes convert only (QVConvertImgData); other sizes are
// resampled with area interpolation, after a conversion into the
// destination's type at the source's size when the types or row orders
// differ. Rows are resampled in memory order. 1 (dst filled); 0 for missing
// arguments, sizes of 0 or less, a destination frame that does not hold
// exactly BytPerBm bytes, or types OpenCV cannot resample.
int QVConvertResizeImgData(SQVImgFrame* dst, const SQVImgFormat* dstFormat, const void* src,
                           const SQVImgFormat* srcFormat) noexcept;
