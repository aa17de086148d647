// The raw image block: an image buffer in binary form, in its own file, inside
// a larger binary file or inside the binary stream of a calibration record.
//
//   0    128  the format record as it lies in memory
//   128  4    frame count N (int32): the slot count for a valid format, else 0
//   132  ...  N entries: int32 presence flag (1 frame, 0 empty slot); for a
//             frame BytPerBm pixel bytes, int32 tFill, int32 iFrameNo
//
// All integers little-endian; time stamps are not stored.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFiles.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileFacts.h"

namespace {

constexpr int32_t kSlotEmpty = 0;
constexpr int32_t kSlotPresent = 1;
constexpr uint64_t kDibHeaderSize = 40;
constexpr uint64_t kDibPaletteSize = 256 * 4;
static_assert(sizeof(platform::BITMAPINFOHEADER) == kDibHeaderSize);

// ---------------------------------------------------------------------------
// Where a block goes. Put returns 1, or the writer's failure result.

struct FileSink {
  FILE* file;
  int Put(const void* data, uint64_t n) { return std::fwrite(data, 1, n, file) == n ? 1 : 0; }
};

struct AtomicSink {
  platform::fs::AtomicFileWriter& writer;
  int Put(const void* data, uint64_t n) { return writer.Write(data, n).Ok() ? 1 : 0; }
};

struct CursorSink {
  CQVByteWriter& cursor;
  int Put(const void* data, uint64_t n) { return cursor.Write(data, n); }
};

template <typename Sink>
int PutI32(Sink& sink, int32_t value) {
  return sink.Put(&value, sizeof value);
}

template <typename Sink>
int WriteBlock(const SQVImgBuffer& b, Sink& sink) {
  int rc = sink.Put(&b.fmt, sizeof b.fmt);
  if (rc != 1) return rc;
  const bool valid = b.fmt.IsValid() == 1;
  const int32_t count = valid ? static_cast<int32_t>(b.frames.count) : 0;
  if ((rc = PutI32(sink, count)) != 1) return rc;
  const uint64_t frameBytes = valid ? static_cast<uint64_t>(b.fmt.BytPerBm) : 0;
  for (int32_t i = 0; i < count; ++i) {
    const SQVImgFrame* frame = b.frames[i];
    if ((rc = PutI32(sink, frame != nullptr ? kSlotPresent : kSlotEmpty)) != 1) return rc;
    if (frame == nullptr) continue;
    // A frame always holds BytPerBm bytes; should one hold less, the entry
    // is completed with zeros so that the block still reads back.
    const uint64_t have = frame->pData != nullptr ? std::min<uint64_t>(frame->qBytes, frameBytes) : 0;
    if (have != 0 && (rc = sink.Put(frame->pData, have)) != 1) return rc;
    static const uint8_t kZeros[4096] = {};
    for (uint64_t left = frameBytes - have; left > 0;) {
      const uint64_t n = std::min<uint64_t>(left, sizeof kZeros);
      if ((rc = sink.Put(kZeros, n)) != 1) return rc;
      left -= n;
    }
    if ((rc = PutI32(sink, frame->tFill)) != 1) return rc;
    if ((rc = PutI32(sink, frame->iFrameNo)) != 1) return rc;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Where a block comes from. Get returns true when all n bytes were read;
// Remaining bounds every allocation by the bytes actually there.

struct FileSource {
  FILE* file;
  uint64_t remaining;

  explicit FileSource(FILE* f) : file(f), remaining(std::numeric_limits<uint64_t>::max()) {
    const off_t at = ftello(f);
    const auto facts = platform::fs::GetOpenFileFacts(f);
    if (facts.Ok() && facts.value.IsRegular() && at >= 0) {
      const uint64_t position = static_cast<uint64_t>(at);
      remaining = facts.value.size > position ? facts.value.size - position : 0;
    }
  }
  bool Get(void* data, uint64_t n) {
    if (n > remaining || std::fread(data, 1, n, file) != n) return false;
    if (remaining != std::numeric_limits<uint64_t>::max()) remaining -= n;
    return true;
  }
  uint64_t Remaining() const { return remaining; }
};

struct CursorSource {
  CQVByteReader& cursor;
  bool Get(void* data, uint64_t n) { return cursor.Read(data, n) == 1; }
  uint64_t Remaining() const { return cursor.Remaining(); }
};

// Reads one block into the emptied buffer. failure is the reader's result
// for a short or unusable block.
template <typename Source>
int ReadBlock(SQVImgBuffer& b, Source& source, int failure) {
  b.Reset();
  SQVImgFormat format;
  int32_t count = 0;
  if (!source.Get(&format, sizeof format) || !source.Get(&count, sizeof count)) return failure;
  // A writer stores no frames for a format that is not valid.
  if (format.IsValid() == 0) return 1;
  // The stored fields must be what the size and type derive, or the pixel
  // walks that trust them would run past the frames.
  if (format.IsConsistent() == 0) return failure;
  // Every entry takes at least its four-byte flag.
  if (count < 0 || static_cast<uint64_t>(count) * 4 > source.Remaining()) return failure;

  if (!(format.tDesired == count || (format.tDesired == 0 && count == 1) ||
        (format.tDesired == -1 && count == 0))) {
    format.tDesired = count;
  }
  b.fmt = format;
  b.iCurrent = format.tDesired == 0 || format.tDesired == 1 ? 0 : -1;
  if (format.tDesired < 0) return 1;

  const uint32_t frameBytes = static_cast<uint32_t>(format.BytPerBm);
  // Slots are added as their entries arrive and a frame is allocated only
  // once its entry is known to be complete, so memory follows the bytes
  // read: a stream of unknown length (a pipe) that claims a huge count
  // cannot make the reader allocate for it. On failure the frames read so
  // far stay.
  for (int32_t i = 0; i < count; ++i) {
    int32_t flag = 0;
    if (!source.Get(&flag, sizeof flag)) return failure;
    if (b.frames.count == b.frames.capacity &&
        b.frames.SetCapacity(std::min<uint64_t>(static_cast<uint64_t>(count),
                                                std::max<uint64_t>(16, b.frames.capacity * 2))) != 1) {
      return failure;
    }
    b.frames.Append(nullptr);
    if (flag == kSlotEmpty) continue;
    if (flag != kSlotPresent || source.Remaining() < uint64_t{frameBytes} + 8) return failure;
    SQVImgFrame* frame = SQVImgFrame::New();
    if (frame == nullptr || frame->Alloc(frameBytes, static_cast<uint32_t>(format.Height), 0) != 1) {
      SQVImgFrame::Delete(frame);
      return failure;
    }
    int32_t fill = 0;
    int32_t number = 0;
    if (!source.Get(frame->pData, frameBytes) || !source.Get(&fill, sizeof fill) ||
        !source.Get(&number, sizeof number)) {
      SQVImgFrame::Delete(frame);
      return failure;
    }
    frame->tFill = fill;
    frame->iFrameNo = number;
    b.frames[i] = frame;
  }
  // A format of one frame stored without entries still gets its frame.
  if (count == 0) {
    SQVImgFrame* frame = SQVImgFrame::New();
    if (frame == nullptr || frame->Alloc(frameBytes, static_cast<uint32_t>(format.Height), 1) != 1 ||
        b.frames.Append(frame) != 1) {
      SQVImgFrame::Delete(frame);
      return failure;
    }
  }
  return 1;
}

}  // namespace

uint64_t SQVImgBuffer::RawBlockSize() const noexcept {
  uint64_t size = kQVRawBlockHeadSize;
  if (fmt.IsValid() == 0) return size;
  for (const SQVImgFrame* frame : frames) size += frame != nullptr ? static_cast<uint64_t>(fmt.BytPerBm) + 12 : 4;
  return size;
}

int SQVImgBuffer::WriteRaw(FILE* file) const noexcept {
  if (file == nullptr) return 0;
  FileSink sink{file};
  return WriteBlock(*this, sink);
}

int SQVImgBuffer::SaveRaw(const char* path) const noexcept {
  if (path == nullptr || path[0] == '\0' || IsValid() == 0) return 0;
  try {
    platform::fs::AtomicFileWriter writer;
    if (!writer.Open(path).Ok()) return 0;
    AtomicSink sink{writer};
    if (WriteBlock(*this, sink) != 1) {
      writer.Discard();
      return 0;
    }
    return writer.Commit().Ok() ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int SQVImgBuffer::ReadRaw(FILE* file) noexcept {
  Reset();
  if (file == nullptr) return 0;
  FileSource source(file);
  return ReadBlock(*this, source, 0);
}

int SQVImgBuffer::LoadRaw(const char* path) noexcept {
  Reset();
  if (path == nullptr || path[0] == '\0') return 0;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  const int rc = ReadRaw(file);
  std::fclose(file);
  return rc;
}

int SQVImgBuffer::WriteRawBlock(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  CursorSink sink{cursor};
  return WriteBlock(*this, sink);
}

int SQVImgBuffer::ReadRawBlock(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  CursorSource source{cursor};
  return ReadBlock(*this, source, -1);
}

int SQVImgBuffer::ReadDibBlock(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable() || cursor.Remaining() < kDibHeaderSize) return 0;
  // The header is parsed as the BMP reader parses it; the cursor moves only
  // once the whole bitmap is known to be there.
  CQVByteReader at = cursor;
  platform::BITMAPINFOHEADER header;
  SQVImgFormat format;
  if (QVReadBitmapInfo(at, &header, &format) != 1) return 0;
  const uint64_t palette = format.ChnPerPx == 1 ? kDibPaletteSize : 0;
  const uint64_t taken = kDibHeaderSize + palette + static_cast<uint64_t>(format.BytPerBm);
  if (cursor.Remaining() < taken) return 0;
  if (Create(&format, 0) != 1) return -1;
  frames[0]->Fill(cursor.Cursor() + kDibHeaderSize + palette, static_cast<uint32_t>(format.BytPerBm), nullptr, 0);
  cursor.Skip(taken);
  return 1;
}
