#pragma once
// The pixel-format descriptor of every image the core holds: size, one of 51
// image types with its channel layout, the row stride with its padding, the
// row order, a producer's content code, the number of frames a buffer built
// on it holds, a name and the time per frame. Its memory image (128 bytes) is
// also the head of the raw image block, so its layout is fixed.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVByteCursor.h"
#include "platform/wintypes/WinTypes.h"

namespace platform::xml {
class Node;
}

// Image types (tImage) that the core's operations name.
inline constexpr uint32_t kQVImgBGR = 0;
inline constexpr uint32_t kQVImgBGRA = 1;
inline constexpr uint32_t kQVImgGray = 2;
inline constexpr uint32_t kQVImgHalfBGR = 3;
inline constexpr uint32_t kQVImgHalfBGRA = 4;
inline constexpr uint32_t kQVImgHalfGray = 5;
inline constexpr uint32_t kQVImgFloatBGR = 6;
inline constexpr uint32_t kQVImgFloatBGRA = 7;
inline constexpr uint32_t kQVImgFloatGray = 8;
inline constexpr uint32_t kQVImgRgb555 = 10;
inline constexpr uint32_t kQVImgRgb565 = 11;
inline constexpr uint32_t kQVImgUYVY = 13;
inline constexpr uint32_t kQVImgYUY2 = 17;
inline constexpr uint32_t kQVImgGeneric = 33;
inline constexpr uint32_t kQVImgVCPoint = 34;
inline constexpr uint32_t kQVImgTile = 35;
inline constexpr uint32_t kQVImgI16RG = 39;
inline constexpr uint32_t kQVImgI16BGR = 40;
inline constexpr uint32_t kQVImgI16BGRA = 41;
inline constexpr uint32_t kQVImgI16Gray = 42;
inline constexpr uint32_t kQVImgI32RG = 43;
inline constexpr uint32_t kQVImgI32BGR = 44;
inline constexpr uint32_t kQVImgI32BGRA = 45;
inline constexpr uint32_t kQVImgI32Gray = 46;
inline constexpr uint32_t kQVImgDoubleBGR = 47;
inline constexpr uint32_t kQVImgDoubleBGRA = 48;
inline constexpr uint32_t kQVImgDoubleGray = 49;
inline constexpr uint32_t kQVImgFloatRG = 50;
// The highest image type, and the "no type" answer of the type mappings.
inline constexpr uint32_t kQVImgTypeMax = 50;
inline constexpr uint32_t kQVImgTypeNone = 51;

// Channel types (tChannel).
inline constexpr uint32_t kQVChnU8 = 0;
inline constexpr uint32_t kQVChnRgb555 = 1;
inline constexpr uint32_t kQVChnRgb565 = 2;
inline constexpr uint32_t kQVChnF32 = 3;
inline constexpr uint32_t kQVChnF16 = 4;
inline constexpr uint32_t kQVChnYUY2 = 5;
inline constexpr uint32_t kQVChnUYVY = 6;
inline constexpr uint32_t kQVChnVCPoint = 7;
inline constexpr uint32_t kQVChnTile = 8;
inline constexpr uint32_t kQVChnI16 = 9;
inline constexpr uint32_t kQVChnI32 = 10;
inline constexpr uint32_t kQVChnF64 = 11;
inline constexpr uint32_t kQVChnByte = 12;
inline constexpr uint32_t kQVChannelTypeMax = 12;

// The order in which a format's fields are written as XML attributes. Stored
// files hold both orders, so each writer keeps its own:
//   kFormat  "_Width" "_Height" "_ChnPerPx" "_BitPerPx" "_BytPerBm"
//            "_BytPerLn" "_PadPerLn" "_tChannel" "_tImage" "_tOrientate"
//            "_tContent" "_tDesired" "_TmPerBmHi" "_TmPerBmLo" "_Name"
//   kBuffer  the same with "_Name" before "_TmPerBmHi" (an image buffer's
//            element)
enum class QVImgXmlOrder : int32_t {
  kFormat,
  kBuffer,
};

// How an image type is held.
enum class QVImgTypeKind : int32_t {
  kStored,     // has its own layout
  kConverted,  // arrives from a device and is stored as type 0 (or 1)
  kUnusable,   // "irregular format": Init refuses it
};

struct SQVImgTypeInfo {
  QVImgTypeKind kind;
  uint32_t tChannel;
  int32_t ChnPerPx;
  int32_t BitPerPx;
  // Natural row size per pixel, before padding.
  int32_t BytPerPx;
  // The display name status texts show.
  const char* name;
};

// The table entry of an image type; null above kQVImgTypeMax.
const SQVImgTypeInfo* QVImgTypeInfo(uint32_t tImage) noexcept;
// "RGB", "GRAY (float)", ...; "irregular format" for the unusable types and
// "unknown format" for 47 to 50 and anything above 50.
const char* QVImgTypeName(uint32_t tImage) noexcept;

// The image type a capture device announces with its bitmap header and time
// per frame, before any conversion (HDYC by lines and rate); 51 for a bit
// count or compression without a type.
uint32_t QVImgTypeFromBitmapInfo(const platform::BITMAPINFOHEADER* header, int64_t tmPerBm) noexcept;

struct SQVImgFormat {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t ChnPerPx = 0;
  int32_t BitPerPx = 0;
  // Height x BytPerLn.
  int32_t BytPerBm = 0;
  // Padding included.
  int32_t BytPerLn = 0;
  // 0 to 3 bytes at the end of every row.
  int32_t PadPerLn = 0;
  uint32_t tChannel = 0;
  uint32_t tImage = 0;
  // 0: the first stored row is the top row; 1: it is the bottom row.
  uint32_t tOrientate = 0;
  // Chosen by the image's producer; 0 after Init.
  int32_t tContent = 0;
  // Frames of a buffer built on the format: -1 none, 0 one, n > 0 n.
  int32_t tDesired = 0;
  // Zero-terminated UTF-8, at most 71 bytes.
  char Name[72] = {};
  // Time per frame in 100-ns units; 0 unknown.
  int64_t TmPerBm = 0;

  // Fills the record from a size and a type. name may be null (Name keeps its
  // content); tDesired is -1 or more; tOrientate other than 0 or 1 is stored
  // as 0; conversion 0 keeps the type, 1 delivers converted and packed types
  // as type 0, 2 as type 1. 1 on success. 0 leaves the record untouched for
  // a bad argument or a frame larger than 2^31 - 1 bytes, and leaves the
  // reset state for an unusable type.
  int Init(int32_t width, int32_t height, uint32_t tImage, const char* name, int32_t tDesired,
           int64_t tmPerBm, uint32_t tOrientate, int32_t conversion) noexcept;

  // 1 when every size field is positive, PadPerLn not negative and the type,
  // orientation and channel codes are in range. Says nothing about whether
  // the fields agree with each other.
  int IsValid() const noexcept;

  // 1 when the record is valid, its name is terminated and Init, given its
  // size, type and orientation, derives exactly its channel, size and stride
  // fields. Every format read from a file or a memory block must pass this
  // before any pixel is touched: a stride that does not match the type would
  // let row walks run past the frame.
  int IsConsistent() const noexcept;

  // Fills the record from the bitmap header a capture device announces and
  // the device's time per frame. 1, or 0 with the record untouched (unknown
  // compression or bit count) or as Init leaves it.
  int InitFromBitmapInfo(const platform::BITMAPINFOHEADER* header, int32_t tDesired, int64_t tmPerBm,
                         int32_t conversion) noexcept;

  // Writes the fields as attributes of element, in the given order, each as
  // decimal text: the twelve numbers signed 32-bit, "_TmPerBmHi" the upper
  // half of TmPerBm signed, "_TmPerBmLo" the lower half unsigned, "_Name" the
  // name as text (bytes that are not UTF-8 become U+FFFD). An attribute of
  // the same name is replaced in place. 1 written; 0 when element is not an
  // element (nothing written); -1 when the XML layer refused an attribute
  // (those before it stay). Memory running out in the XML layer raises
  // std::bad_alloc.
  int WriteXml(platform::xml::Node element, QVImgXmlOrder order = QVImgXmlOrder::kFormat) const;

  // Reset state first, then every attribute that element has and whose text
  // converts (signed 32-bit for the fields, unsigned 32-bit for the two
  // halves of TmPerBm, a missing half counting 0); the name is cut to 71
  // bytes between whole characters. Nothing is validated here: whoever uses
  // the format checks it. fileVersion (the document's four version numbers,
  // or null) is not used by this form. 1 read; 0 without an element.
  int ReadXml(platform::xml::Node element, const int32_t* fileVersion = nullptr);

  // Every field 0 (so tDesired 0): a new or reset buffer's format.
  void SetZeroState() noexcept;
  // Every field 0 except tDesired -1: what Init leaves after an unusable type.
  void SetResetState() noexcept;
};

// A format stored raw in a record (twelve int32, the name, the 64-bit time
// per bitmap: the record's 128 bytes without padding).
// The cursor's result of the last write.
int QVWriteImgFormatRaw(CQVByteWriter& cursor, const SQVImgFormat& format) noexcept;
// Reads the fields as stored; nothing is checked (see QVImgFormatIsUsable).
void QVReadImgFormatRaw(CQVByteReader& cursor, SQVImgFormat& format) noexcept;
// No format at all: every field 0, or the reset state.
bool QVImgFormatIsNone(const SQVImgFormat& format) noexcept;
// A format read from a file or a peer drives allocations later: usable is
// what Init derives from its size, type and orientation, with a frame count
// Init accepts, or no format at all.
bool QVImgFormatIsUsable(const SQVImgFormat& format) noexcept;

static_assert(std::is_standard_layout_v<SQVImgFormat>);
static_assert(std::is_trivially_copyable_v<SQVImgFormat>);
static_assert(sizeof(SQVImgFormat) == 128);
static_assert(offsetof(SQVImgFormat, BytPerBm) == 16);
static_assert(offsetof(SQVImgFormat, tChannel) == 28);
static_assert(offsetof(SQVImgFormat, tImage) == 32);
static_assert(offsetof(SQVImgFormat, tDesired) == 44);
static_assert(offsetof(SQVImgFormat, Name) == 48);
static_assert(offsetof(SQVImgFormat, TmPerBm) == 120);
