#pragma once
// The projector mask: a grey bitmap that says which parts of a projector's
// image stay dark (255 open, 0 closed, soft edges between), the mask
// definition the bitmap was drawn from, the size of the view the bitmap
// covers, and eight colour parameters that a flag word switches on.
//
// The mask travels in four forms: the XML element (PrjMask, PrjCalibMask),
// the byte stream of calibration records and network frames, the raw file
// block of the calibration-set files, and control data of type 31 for the
// front ends. All of them start with the 56-byte plain part below.
//
// The record does not lock: whoever holds it holds the lock of the data set
// it lives in. Results follow the core's convention (1 done, 0 nothing done,
// -1 failure).
//
// Field names: the stored attribute names "_ViewW", "_ViewH" and "_fKindOf"
// are the fields ViewW, ViewH and fKindOf.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

struct SQVUMA_GUICtrlData;
class SQVXmlBinaryBlockMap;
class SQVXmlBinaryWriter;
namespace platform::fs {
class AtomicFileWriter;
}
namespace platform::xml {
class Node;
}

// Bits of fKindOf. Bit 0x1 and the bits above 0x10 carry no meaning.
inline constexpr uint32_t kQVMaskApplyColor = 0x02;  // colour parameters when rendering
inline constexpr uint32_t kQVMaskInvert = 0x04;      // use the inversion values
inline constexpr uint32_t kQVMaskSaturate = 0x08;    // exponent as saturation factor, not gamma
inline constexpr uint32_t kQVMaskClip = 0x10;        // clip at 1.0 (before gamma, after saturation)
inline constexpr uint32_t kQVMaskKindBits = 0x1E;

// Bits of fMaskChanged.
inline constexpr uint32_t kQVMaskChangedBitmap = 0x01;
inline constexpr uint32_t kQVMaskChangedColor = 0x10;

// Blank bitmaps are this many rows high; their width follows the view's
// aspect ratio.
inline constexpr int32_t kQVMaskBitmapHeight = 128;

inline constexpr uint32_t kQVPrjMaskCtrlInitSize = 60;

// The plain part: copied and stored byte for byte, the head of every stored
// form and of control data of type 31.
struct SQVPrjMaskPlain {
  // 1 once a mask was applied to the record from control data or a
  // calibration; never stored in XML.
  int32_t bMaskSet = 0;
  // kQVMaskChanged* of the last application; never stored in XML.
  uint32_t fMaskChanged = 0;
  // The view the mask covers, in pixels.
  int32_t ViewW = 0;
  int32_t ViewH = 0;
  uint32_t fKindOf = 0;
  // Scales of colour bytes 0, 1 and 2, whatever the image's channel order.
  float paramScaleRed = 1.0f;
  float paramScaleGreen = 1.0f;
  float paramScaleBlue = 1.0f;
  // Added to every channel.
  float paramBlackPt = 0.0f;
  // Normalised exponent: 0 -> 0.001, 0.5 -> 1, 1 -> 5.
  float paramGamma = 0.5f;
  // Normalised inversion per channel: 0 black, 0.5 inverted, 1 white.
  float paramScaleInverseRed = 0.5f;
  float paramScaleInverseGreen = 0.5f;
  float paramScaleInverseBlue = 0.5f;
  uint32_t reserved = 0;
};
static_assert(std::is_standard_layout_v<SQVPrjMaskPlain>);
static_assert(std::is_trivially_copyable_v<SQVPrjMaskPlain>);
static_assert(sizeof(SQVPrjMaskPlain) == 56);
static_assert(offsetof(SQVPrjMaskPlain, fMaskChanged) == 4);
static_assert(offsetof(SQVPrjMaskPlain, ViewW) == 8);
static_assert(offsetof(SQVPrjMaskPlain, ViewH) == 12);
static_assert(offsetof(SQVPrjMaskPlain, fKindOf) == 16);
static_assert(offsetof(SQVPrjMaskPlain, paramScaleRed) == 20);
static_assert(offsetof(SQVPrjMaskPlain, paramScaleGreen) == 24);
static_assert(offsetof(SQVPrjMaskPlain, paramScaleBlue) == 28);
static_assert(offsetof(SQVPrjMaskPlain, paramBlackPt) == 32);
static_assert(offsetof(SQVPrjMaskPlain, paramGamma) == 36);
static_assert(offsetof(SQVPrjMaskPlain, paramScaleInverseRed) == 40);
static_assert(offsetof(SQVPrjMaskPlain, paramScaleInverseGreen) == 44);
static_assert(offsetof(SQVPrjMaskPlain, paramScaleInverseBlue) == 48);
static_assert(offsetof(SQVPrjMaskPlain, reserved) == 52);

// The init buffer of control data of type 31.
struct SQVPrjMaskCtrlInit {
  // 0 here; the data blocks of control type 18 carry apply flags in it.
  uint32_t fApply = 0;
  int32_t bMaskSet = 0;
  int32_t ViewW = 0;
  int32_t ViewH = 0;
  uint32_t fKindOf = 0;
  float paramScaleRed = 0.0f;
  float paramScaleGreen = 0.0f;
  float paramScaleBlue = 0.0f;
  float paramBlackPt = 0.0f;
  float paramGamma = 0.0f;
  float paramScaleInverseRed = 0.0f;
  float paramScaleInverseGreen = 0.0f;
  float paramScaleInverseBlue = 0.0f;
  // Bytes of the bitmap block at the start of the work buffer, 0 for none:
  // the 40-byte bitmap header, the grey palette of a one-channel bitmap
  // (1024 bytes), the pixels of frame 0.
  uint32_t qBitmapBytes = 0;
  // Bytes of the definition after it (2 x qMaskDef), 0 for none.
  uint32_t qMaskDefBytes = 0;
};
static_assert(std::is_trivially_copyable_v<SQVPrjMaskCtrlInit>);
static_assert(sizeof(SQVPrjMaskCtrlInit) == kQVPrjMaskCtrlInitSize);
static_assert(offsetof(SQVPrjMaskCtrlInit, bMaskSet) == 4);
static_assert(offsetof(SQVPrjMaskCtrlInit, ViewW) == 8);
static_assert(offsetof(SQVPrjMaskCtrlInit, ViewH) == 12);
static_assert(offsetof(SQVPrjMaskCtrlInit, fKindOf) == 16);
static_assert(offsetof(SQVPrjMaskCtrlInit, paramScaleRed) == 20);
static_assert(offsetof(SQVPrjMaskCtrlInit, paramScaleInverseBlue) == 48);
static_assert(offsetof(SQVPrjMaskCtrlInit, qBitmapBytes) == 52);
static_assert(offsetof(SQVPrjMaskCtrlInit, qMaskDefBytes) == 56);

// Fixed parts of the byte stream: plain part, bitmap format, frame count,
// definition count.
inline constexpr uint64_t kQVPrjMaskStreamFixedSize = sizeof(SQVPrjMaskPlain) + sizeof(SQVImgFormat) + 4 + 4;
static_assert(kQVPrjMaskStreamFixedSize == 192);

struct SQVPrjMask : SQVPrjMaskPlain {
  uint64_t qPlainSize = sizeof(SQVPrjMaskPlain);
  // At most one frame in use (frame 0). Blank bitmaps are grey (type 2),
  // bitmaps taken from an image 24-bit (type 0).
  SQVImgBuffer MaskBmp;
  // The mask editor's definition as opaque 2-byte units; its count is
  // qMaskDef. Nothing here reads it as text of any kind. Writers that fill it
  // from narrow text use SetMaskDefFromText.
  CQVArrayT<uint16_t> MaskDef;

  SQVPrjMask() noexcept = default;
  ~SQVPrjMask() = default;
  // Copies go through CopyFrom, which can fail.
  SQVPrjMask(const SQVPrjMask&) = delete;
  SQVPrjMask& operator=(const SQVPrjMask&) = delete;

  // Bitmap and definition freed, plain-part defaults.
  void Reset() noexcept;
  // As Reset, but the definition keeps its memory.
  void Clear() noexcept;
  // The plain part, the bitmap's format and frames, the definition. 1, or 0
  // when a frame or the definition could not be copied (partly copied).
  int CopyFrom(const SQVPrjMask& source) noexcept;
  // Null resets (1); otherwise CopyFrom.
  int Assign(const SQVPrjMask* source) noexcept;

  // Resets the mask; with makeBitmap and a positive size a blank bitmap
  // (type 2, 128 rows, (int)(w / h x 128) columns in 32-bit floats, every
  // byte 255, padding included); then ViewW = max(w, 0), ViewH = max(h, 0).
  // 1; -1 when the bitmap could not be made (the mask stays reset and the
  // view size is not stored).
  int Create(int32_t w, int32_t h, int32_t makeBitmap) noexcept;
  // 1 when frame 0 exists and the format's width and height are positive.
  int HasBitmap() const noexcept;
  // Frame 0 of image, converted to a 24-bit bitmap (type 0, first row at
  // the top); a view size that is not positive becomes the image's size.
  // 1; 0 when image has no frame 0 with pixels, a size that is not positive
  // or a format whose rows do not fit its frame (mask unchanged); -1 when
  // the bitmap could not be made or converted (the mask is reset).
  int SetBitmapFromImage(const SQVImgBuffer& image) noexcept;
  // Renders the bitmap into output as a one-frame 24-bit image (type 0),
  // with the colour treatment when fKindOf has kQVMaskApplyColor. 1; 0
  // without a bitmap or output; -1 when the output could not be made or
  // filled. On 0 and -1 the output is emptied (frames released, format
  // zeroed), except that the mask's own bitmap as output is refused with -1
  // and left alone.
  int RenderToImage(SQVImgBuffer* output) const noexcept;

  // Control data of type 31: the init buffer (SQVPrjMaskCtrlInit) and a work
  // buffer holding the bitmap block and the definition's bytes. Without
  // either the work buffer is released. 1; 0 for a missing record, init
  // buffer shorter than 60 bytes or another type; -1 when the work buffer
  // could not be made or the bitmap has no bitmap header (the init buffer
  // is then untouched).
  int ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept;

  // The element: attributes _ViewW, _ViewH, _fKindOf (32-bit integers) and
  // the eight colour parameters (reals), a child MaskBmp with the bitmap,
  // a child MaskDef with qMaskDef and, for a non-empty definition, a "data"
  // child referring to the definition's bytes through writer. The bitmap
  // and the definition must stay alive and unchanged until the document has
  // been written with writer. 1; 0 without an element or writer (nothing
  // written); -1 when an attribute, the bitmap or the definition block could
  // not be written (what was written stays). Memory running out in the XML
  // layer raises std::bad_alloc.
  int WriteXml(platform::xml::Node element, SQVXmlBinaryWriter* writer) const;
  // Resets the mask and reads such an element. A missing or non-numeric
  // attribute keeps its default; reals are clamped to 0..1; fKindOf is
  // masked with kQVMaskKindBits. A bitmap that cannot be read is logged and
  // left empty. A definition is read only when its "data" block holds
  // exactly 2 x qMaskDef bytes; otherwise it stays empty. 1; 0 without an
  // element (mask untouched).
  int ReadXml(platform::xml::Node element, const SQVXmlBinaryBlockMap& map, const int32_t* fileVersion);

  // The byte stream: plain part, the bitmap's raw image block (format,
  // frame count, frames), int32 qMaskDef and 2 x qMaskDef bytes. 1; 0 for an
  // unusable cursor; -1 when the buffer is too short (the cursor stays
  // after the last part written) or the definition is too long to count.
  int WriteBinary(CQVByteWriter& cursor) const noexcept;
  // Resets the mask, then reads the stream. The bitmap's format must be the
  // one its size and type derive, and every count is bounded by the bytes
  // left before anything is allocated. 1; 0 for an unusable cursor (mask
  // untouched); -1 for a short or inconsistent stream or short memory (the
  // mask keeps what was read).
  int ReadBinary(CQVByteReader& cursor) noexcept;
  // Bytes WriteBinary needs at most: 192 + 2 x qMaskDef + per frame slot
  // BytPerBm + 12 (4 for an empty slot).
  uint64_t BinarySize() const noexcept;

  // The raw file block at the file's position: plain part, the bitmap's
  // format, tDesired frames of BytPerBm bytes without headers, int32
  // qMaskDef and the definition's bytes. A one-frame format of tDesired 0 is
  // stored as tDesired 1 so that its frame is kept; a missing frame is
  // stored as zeros. 1; 0 without a file; -1 when a write fails or the
  // format's frames cannot be stored (tDesired above 0 with a format that
  // is not consistent).
  int WriteFile(FILE* file) const noexcept;
  // The same through the atomic writer (the caller commits).
  int WriteFile(platform::fs::AtomicFileWriter& writer) const noexcept;
  // Resets the mask and reads such a block. A stored tDesired of 0 or less
  // gives no frames. Otherwise the format must be consistent and, in a
  // regular file, tDesired x BytPerBm and 2 x qMaskDef must fit in the bytes
  // left before anything is allocated; from a stream of unknown length
  // memory follows the bytes read. 1; 0 without a file; -1 when a read
  // fails, the format or a count is refused or memory is short.
  int ReadFile(FILE* file) noexcept;

  // Fills the definition from narrow text: the bytes, a zero byte when
  // their count is odd, one terminating zero unit. 1, or 0 without memory
  // (definition empty).
  int SetMaskDefFromText(const char* bytes, size_t length) noexcept;
};
