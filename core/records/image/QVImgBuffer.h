#pragma once
// The container of every image in the core: one format and an ordered list of
// frames that share it, plus a current-frame index a producer cycles through.
// Each frame owns its pixel memory and a table of row pointers and carries a
// fill state, time stamps and the producer's frame number.
//
// Neither record locks: a buffer inside a data set is used under the data
// set's lock, an agent's private buffer by the agent's own thread. Frames
// move between buffers only by copying.

#include <cstdint>
#include <cstdio>

#include "core/records/image/QVImgFormat.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVByteCursor.h"

class SQVXmlBinaryWriter;
class SQVXmlBinaryBlockMap;

struct SQVImgFrame {
  // Size of the pixel memory; 0 when the frame holds nothing.
  uint32_t qBytes = 0;
  uint8_t* pData = nullptr;
  uint32_t qRows = 0;
  // Row i starts at pData + i * (qBytes / qRows).
  uint8_t** ppRows = nullptr;
  // 1 filled, 0 empty; negative: unusable (counts as not allocated, cannot be
  // filled).
  int32_t tFill = 0;
  // Tick count (ms, wraps after 49.7 days) when the frame was filled.
  uint32_t tmStamp = 0;
  // Milliseconds since the previous frame's stamp; 0 without one.
  uint32_t tmDelta = 0;
  // Performance counter when the frame was filled.
  int64_t qPerfCount = 0;
  int32_t iFrameNo = 0;

  // A new zeroed frame record from the heap; null when memory is short.
  static SQVImgFrame* New() noexcept;
  // Releases the frame and frees the record; null is ignored.
  static void Delete(SQVImgFrame* frame) noexcept;

  // (Re)allocates pixel memory of size bytes and a table of rows row
  // pointers, keeping memory and table that already fit. With clear the
  // pixels are zeroed and the frame is empty. Size 0 releases the frame.
  // 1, or 0 when memory could not be had (the frame is then released).
  int Alloc(uint32_t size, uint32_t rows, int clear) noexcept;
  // Frees pixels and row table and zeroes the record.
  void Release() noexcept;
  // Makes this frame a copy of source (pixels, fill state, stamps, number);
  // without a source the frame is released. 1, or 0 when memory was short.
  int CopyFrom(const SQVImgFrame* source) noexcept;
  // Zeroes pixels, fill state and stamps; the frame number stays.
  void Clear() noexcept;
  int IsAllocated() const noexcept;
  int IsFilled() const noexcept;
  // Copies min(size, qBytes) bytes of data to the start of the pixels, time
  // stamps the frame and marks it filled; without data it zeroes the frame.
  // With previousTick the delta to it is stamped and the new tick stored back.
  // The frame number is stored in both cases. 0 when the frame is unusable or
  // not allocated.
  int Fill(const void* data, uint32_t size, uint32_t* previousTick, int32_t frameNo) noexcept;
  // Stamps tick count and performance counter, and the delta to previousTick
  // (0 when that is 0). Returns the current tick.
  uint32_t StampTime(uint32_t previousTick) noexcept;
  // Copies the first bytes of row 0 to the start of every other row (at most
  // one row's worth). 0 when the frame has no rows.
  int ReplicateFirstRow(uint32_t bytes) noexcept;
};

// What data sets answer for an image buffer's state.
struct SQVImgBufferState {
  int32_t iReserved0 = 0;
  int32_t tDesired = 0;
  int32_t iReserved2 = 0;
  // 1 when the current frame exists and is filled.
  int32_t bCurrentFilled = 0;
};
static_assert(sizeof(SQVImgBufferState) == 16);

// Raw image block: the 128-byte format, the frame count, then the frames.
inline constexpr uint64_t kQVRawBlockHeadSize = sizeof(SQVImgFormat) + 4;

struct SQVImgBuffer {
  SQVImgFormat fmt;
  // The buffer owns its frames; a slot may be empty.
  CQVArrayT<SQVImgFrame*> frames;
  // Links of a list that holds the buffer: they belong to the record's place
  // and stay where they are on Swap.
  void* pLink1 = nullptr;
  void* pLink2 = nullptr;
  int32_t iCurrent = -1;

  SQVImgBuffer() noexcept { Construct(); }
  ~SQVImgBuffer() { Free(); }
  SQVImgBuffer(const SQVImgBuffer&) = delete;
  SQVImgBuffer& operator=(const SQVImgBuffer&) = delete;

  // The empty buffer: zero format, no frames, links null, no current frame.
  void Construct() noexcept;

  // Takes the format and brings the frames in line with it: tDesired frames
  // (one for 0, none for -1) of BytPerBm bytes and Height rows. Frames that
  // already have that size keep their pixels unless clear is set. Without a
  // format the buffer is emptied. 1; 0 for an invalid format (buffer
  // untouched) or when memory was short (buffer emptied).
  int Create(const SQVImgFormat* format, int clear) noexcept;
  // Steps of Create on the buffer's own format; iCurrent stays. 1, or 0 with
  // the frames released.
  int AllocFrames(int clear) noexcept;
  // Makes the buffer hold at least count frames of the size and type,
  // rebuilding it when size or type differ or frames are missing.
  int Prepare(int32_t width, int32_t height, uint32_t tImage, int32_t count, int clear) noexcept;
  // Grows (cleared frames) or shrinks the frame list to n and sets tDesired.
  // 1; 0 for an invalid buffer or n below 1; -1 when growing failed (the
  // frames added so far stay and tDesired counts them).
  int SetFrameCount(int32_t n) noexcept;
  // Allocates frame index (in an empty slot too) and fills it with BytPerBm
  // bytes of data, or clears it without data. 1; 0 for an invalid buffer or
  // index; -1 when memory was short.
  int SetFrame(int32_t index, const void* data) noexcept;
  // Format and frames of source; iCurrent and links stay. 1 or 0.
  int CopyFrom(const SQVImgBuffer& source) noexcept;
  int CopyFramesFrom(const CQVArrayT<SQVImgFrame*>& source) noexcept;
  // Deletes every frame and frees the list; an empty list is left alone.
  void ReleaseFrames() noexcept;
  // Frames released, zero format, no current frame.
  void Reset() noexcept;
  // As Reset, and the list's memory is freed in every case.
  void Free() noexcept;

  SQVImgFrame* GetFrame(int32_t index) const noexcept;
  SQVImgFrame* CurrentFrame() noexcept;
  // Advances iCurrent; 1 while it names a frame, else 0 and iCurrent -1.
  int NextFrame() noexcept;
  // The first frame in list order with that number; -1 or null when none.
  int32_t FindFrameIndex(int32_t frameNo) const noexcept;
  SQVImgFrame* FindFrame(int32_t frameNo) const noexcept;
  void GetState(SQVImgBufferState* state) noexcept;
  // 1 when the format is valid and the list holds tDesired entries, or one
  // entry for tDesired 0.
  int IsValid() const noexcept;

  // XML element of a whole buffer: the format as attributes (the buffer's
  // order, see QVImgXmlOrder), then one "data" child per slot of the frame
  // list, in order. A frame with pixels refers to its qBytes bytes through
  // writer and carries "bFilled" (1 for fill state 1, else 0) and "tData"
  // (its number); an empty slot or a frame without pixels is a bare "data".
  // The pixels are not copied: the frames must stay alive and unchanged
  // until the document has been written with writer. 1 written; 0 (nothing
  // written) without an element or a writer; -1 when an attribute or a
  // child could not be written (what was written before stays). Memory
  // running out in the XML layer raises std::bad_alloc.
  int WriteXml(platform::xml::Node element, SQVXmlBinaryWriter* writer) const;
  // Reads such an element, its blocks from map (fileVersion: the document's
  // four version numbers, or null). The buffer is emptied first.
  // - When the element has as many "data" children as the format asks frames
  //   (one for tDesired 0), slot i is read from child i: a child whose block
  //   cannot be had (kQVErrGetData) leaves its slot empty; any other block must
  //   fill its frame exactly. The fill state is 0 for "bFilled" 0, else 1;
  //   the number is "tData" (0 when missing).
  // - Otherwise no frame is read (a child count other than the frame count
  //   is logged): a valid format gives a buffer without frames whose
  //   tDesired is 0 when the element's was 0 or more, -1 else; an invalid
  //   one gives the empty buffer.
  // The format must pass SQVImgFormat::IsConsistent before a buffer is made
  // from it. 1 read; -1 (buffer emptied) for a null element, a format that
  // fails that check (an invalid one too when the children match), a block
  // that does not fill its frame, or short memory. Memory running out in
  // the XML layer raises std::bad_alloc, the buffer emptied.
  int ReadXml(platform::xml::Node element, const SQVXmlBinaryBlockMap& map, const int32_t* fileVersion);

  // Copies the rectangle of every frame into destination (which is rebuilt).
  // 1; 0 with error 48 for a source that is not a valid buffer of a type with
  // a known pixel size, or error 13 for an empty rectangle; -1 with error 40
  // when the destination could not be created. On every error the
  // destination is emptied.
  int CopyRegion(SQVImgBuffer* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t* error) noexcept;
  // The same copy under the name the display records use.
  int CopyRect(SQVImgBuffer* destination, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t* error) noexcept {
    return CopyRegion(destination, x, y, width, height, error);
  }
  // Exchanges format, frames and iCurrent; the links stay. 1.
  int Swap(SQVImgBuffer& other) noexcept;

  // Shrinks every frame by the integer factor of QVThumbnailSize (limits of
  // 0 or less: 400 x 300), keeping fill states and empty slots. 1 reduced; 0
  // unchanged (nothing to reduce, a record type); -1 on failure (unchanged).
  int ReduceToThumbnail(int32_t maxWidth, int32_t maxHeight) noexcept;
  // Shrinks a calibration image for storing: the reduction of
  // ReduceToThumbnail with the minimum sizes (0 or less: 400 x 300), the
  // frames keeping their numbers as well as their fill states. 1 when
  // reduced or nothing to reduce (a factor below 2, a record type); 0 for a
  // buffer without a size; -1 when memory was short (buffer unchanged).
  int DownScale(int32_t minWidth, int32_t minHeight) noexcept;
  // Rotates every frame of a float BGR correction map (QVRotateMapFrame),
  // turning width and height for quarter turns. 1 rotated, or unchanged for
  // a mode other than 1 to 3; 0 for an invalid buffer, another type or a
  // flag other than 0 and 1; otherwise the failing frame's result (the
  // buffer unchanged).
  int RotateMap(int32_t mode, float xRange, float yRange, int32_t flag) noexcept;
  // Puts the frames with the listed frame numbers, in list order, into the
  // first slots. 1; 0 (unchanged) for an empty list, a list longer than the
  // buffer or a number no frame has.
  int ReorderFrames(const int32_t* frameNos, int32_t count) noexcept;

  // Averages the first count frames (0xFFFFFFFF: all) into frame 0 of
  // destination, rebuilt as the float form of this format with one frame
  // and tContent 1. unused is not read. 1; 0 when nothing was averaged (no
  // frame, a frame without data: destination untouched; a channel type
  // other than 8-bit and float: destination zeroed); -1 when the destination
  // could not be prepared.
  int AverageFrames(SQVImgBuffer* destination, int32_t unused, uint32_t count) const noexcept;
  // Raises every sample of frame index to exponent: floats directly, bytes
  // as 255 x (b / 255)^exponent truncated. 1, or 0.
  int ApplyGamma(int32_t index, float exponent) noexcept;

  // Fills. They write pixels only, except FillFrameFloat, which marks the
  // frame filled. 1 done; 0 refused (no usable frame, a type without a rule).
  // Every byte of the frame becomes the value's low byte (float frames: that
  // byte / 255).
  int FillFrameByte(int32_t index, uint32_t value) noexcept;
  // Every float (or double) becomes value; a frameNo other than 0 is stored.
  int FillFrameFloat(int32_t index, float value, int32_t frameNo) noexcept;
  // Frame 0 (the index is not read) becomes one colour: types 0, 1, 6, 7,
  // and 8 as (red + green + blue) / 765.
  int FillColor(int32_t unusedIndex, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) noexcept;
  // Paints the black pixels of frame 0 (mean at most 1/255) in the marker
  // colour red 200, green 20, blue 20 (grey floats: 80 / 255).
  int MarkBlackPixels() noexcept;
  // Frame 0 (the index is not read) from a profile: mode 0 copies a row
  // profile into every row (vertical stripes); any other mode gives row j
  // the pixel j of a column profile of 8-bit pixels (horizontal stripes).
  int FillFromProfile(int32_t unusedIndex, int32_t mode, const uint8_t* profile, int32_t length) noexcept;
  // Copies the source frame's pixels that have a non-zero byte over the
  // destination frame (8-bit types). 1, or 0.
  int OverlayFrame(int32_t destination, int32_t source) noexcept;

  // Converts frame i of source into frame i of this buffer for every frame
  // index of this buffer. 1, or 0 on a size mismatch, missing frames or the
  // first failed conversion.
  int ConvertFramesFrom(const SQVImgBuffer& source) noexcept;

  // Raw image block. Writers store the frame count only for a valid format.
  // Readers accept a stored format only when it passes IsConsistent; a
  // format that fails IsValid reads as an empty buffer with result 1.
  uint64_t RawBlockSize() const noexcept;
  // 1, or 0 without a file or on a failed write.
  int WriteRaw(FILE* file) const noexcept;
  // Writes the block to path through the atomic writer. 1; 0 for an empty
  // path, an invalid buffer or a failed write (the old file stays).
  int SaveRaw(const char* path) const noexcept;
  // 1; 0 without a file, on a short read, an inconsistent format or when
  // memory was short (frames read so far stay).
  int ReadRaw(FILE* file) noexcept;
  int LoadRaw(const char* path) noexcept;
  // 1 written; 0 when the cursor is unusable; -1 when the block does not fit
  // (what was written stays, the cursor behind it).
  int WriteRawBlock(CQVByteWriter& cursor) const noexcept;
  // 1; 0 when the cursor is unusable (buffer untouched); -1 for a short
  // block, an inconsistent format or short memory (frames read so far stay).
  int ReadRawBlock(CQVByteReader& cursor) noexcept;
  // The raw block under the names of the calibration streams: the file form
  // and the buffer form of an image part, and its size.
  int WriteFile(FILE* file) const noexcept { return WriteRaw(file); }
  int ReadFile(FILE* file) noexcept { return ReadRaw(file); }
  int WriteBinary(CQVByteWriter& cursor) const noexcept { return WriteRawBlock(cursor); }
  int ReadBinary(CQVByteReader& cursor) noexcept { return ReadRawBlock(cursor); }
  uint64_t BinarySize() const noexcept { return RawBlockSize(); }
  // A device-independent bitmap in memory (header, palette for one channel,
  // pixels) into a one-frame buffer. 1 (the cursor moved past the bitmap);
  // 0 for too few bytes or an unknown header; -1 when memory was short.
  int ReadDibBlock(CQVByteReader& cursor) noexcept;
  // ReadDibBlock under the name the mask-and-image lists use.
  int ReadBitmapBlock(CQVByteReader& cursor) noexcept { return ReadDibBlock(cursor); }

  // Image files. Files written by path go through the atomic writer: on any
  // failure the previous file stays as it was.
  //
  // Writes frame index as a BMP file into the open file: 14-byte file
  // header, bitmap information header (with the grey palette for one
  // channel; with the three colour masks for RGB 5-5-5 and 5-6-5), rows as
  // stored. Float and double frames are written as 8-bit images (trunc(255 x
  // v) limited to 0..255; |v| with absolute; with swapRedBlue bytes 0 and 2
  // of every pixel exchanged), row by row through scratch (null: one of the
  // call's own). bottomUp writes a top-down frame bottom row first.
  // reserved goes to the file header's first reserved word. 1; 0 without a
  // file or frame; -1 for a type BMP cannot hold or a failed write.
  int WriteBmp(FILE* file, int32_t index, CQVArrayT<uint8_t>* scratch, int absolute, int bottomUp,
               uint16_t reserved, int swapRedBlue) const noexcept;
  // WriteBmp to path. 0 for an empty path or an index outside the frames; -1
  // when the file cannot be written.
  int SaveBmp(const char* path, int32_t index, int absolute, int bottomUp) const noexcept;
  // Reads a one-frame BMP file: 8-bit as grey (the palette is skipped),
  // 16-bit as RGB 5-5-5 or 5-6-5 by its colour masks (5-6-5 without masks),
  // 24- and 32-bit as BGR and BGRA, and the capture FourCC types. Rows come
  // out top-down. 1; 0 for an empty path; -1 for a file that cannot be read,
  // is no BMP, or whose sizes do not fit the file (the buffer is unchanged
  // when refused before it was rebuilt, else empty).
  int LoadBmp(const char* path) noexcept;
  // Reads any image file OpenCV decodes, without applying an EXIF rotation:
  // colour as BGR, grey as one channel, 16-bit samples kept. 1; 0 for an
  // empty path; -1 when the file does not decode or has no image type.
  int LoadImageFile(const char* path) noexcept;
  // Resamples the one frame to width x height with area interpolation,
  // keeping the type and the row order; the name and frame time are
  // dropped. 1 (also for the current size); 0 for a size of 0 or less, an
  // invalid buffer, a buffer of more than one frame or a failed resampling
  // (buffer unchanged).
  int Resize(int32_t width, int32_t height) noexcept;
  // Saves frame index of a float BGR map as an 8- or 16-bit image file in the
  // format of the path's extension. rotation: 0 none, 1 a quarter turn
  // counter-clockwise, 2 a half turn, 3 and above a quarter turn clockwise
  // (below 0: none). Samples are multiplied by scale (0 or less: full scale,
  // 255 or 65535). Channel 0 becomes the file's red channel; one channel is
  // the grey mixture of the three. 1; 0 refused (index, frame, path, type,
  // channels other than 1 or 3, depth other than 8 or 16); -1 when encoding
  // or writing fails.
  int SaveMapImage(const char* path, int32_t index, int32_t channels, int32_t depth, int32_t rotation,
                   int32_t scale) const noexcept;
  // Saves frame 0 of a float BGR buffer as a PFM file: "PF", size, -1, then
  // the samples in memory order (first row first). 1; 0 refused (no frame 0,
  // empty path, other types); -1 when the file cannot be written.
  int SavePfm(const char* path) const noexcept;
};
