// The stored forms of the projector mask: the XML element, the byte stream
// and the raw file block. Every count read from stored data is bounded by
// the bytes actually there before anything is allocated.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/records/params/QVPrjMask.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileFacts.h"
#include "platform/text/Numbers.h"
#include "platform/xml/Node.h"

using platform::xml::Node;

namespace {

constexpr uint64_t kPlainBytes = sizeof(SQVPrjMaskPlain);
constexpr uint64_t kMaxUnits = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

SQVPrjMaskPlain& PlainOf(SQVPrjMask& mask) { return mask; }
const SQVPrjMaskPlain& PlainOf(const SQVPrjMask& mask) { return mask; }

// ---------------------------------------------------------------------------
// Raw file block: where it goes and where it comes from.

struct FileSink {
  FILE* file;
  bool Put(const void* data, uint64_t n) { return n == 0 || std::fwrite(data, 1, n, file) == n; }
};

struct AtomicSink {
  platform::fs::AtomicFileWriter& writer;
  bool Put(const void* data, uint64_t n) { return n == 0 || writer.Write(data, n).Ok(); }
};

template <typename Sink>
bool PutZeros(Sink& sink, uint64_t n) {
  static const uint8_t kZeros[4096] = {};
  while (n > 0) {
    const uint64_t chunk = std::min<uint64_t>(n, sizeof kZeros);
    if (!sink.Put(kZeros, chunk)) return false;
    n -= chunk;
  }
  return true;
}

template <typename Sink>
int WriteBlock(const SQVPrjMask& m, Sink& sink) {
  const SQVImgBuffer& bmp = m.MaskBmp;
  SQVImgFormat format = bmp.fmt;
  // The block has room for tDesired frames only: a one-frame format written
  // as tDesired 0 would lose its frame.
  if (format.tDesired == 0 && bmp.frames.count == 1 && format.IsValid() == 1) format.tDesired = 1;
  const uint64_t frames = format.tDesired > 0 ? static_cast<uint64_t>(format.tDesired) : 0;
  // The reader takes only a format whose frames it can walk.
  if (frames != 0 && format.IsConsistent() == 0) return -1;
  if (m.MaskDef.count > kMaxUnits) return -1;

  if (!sink.Put(&PlainOf(m), kPlainBytes) || !sink.Put(&format, sizeof format)) return -1;
  const uint64_t frameBytes = frames != 0 ? static_cast<uint64_t>(format.BytPerBm) : 0;
  for (uint64_t i = 0; i < frames; ++i) {
    const SQVImgFrame* frame = bmp.GetFrame(static_cast<int32_t>(i));
    // A missing frame is stored as zeros so that the block still reads back.
    const uint64_t have =
        frame != nullptr && frame->pData != nullptr ? std::min<uint64_t>(frame->qBytes, frameBytes) : 0;
    if ((have != 0 && !sink.Put(frame->pData, have)) || !PutZeros(sink, frameBytes - have)) return -1;
  }
  const auto count = static_cast<int32_t>(m.MaskDef.count);
  if (!sink.Put(&count, sizeof count) || !sink.Put(m.MaskDef.buffer, m.MaskDef.count * 2)) return -1;
  return 1;
}

// The bytes left in a regular file; unknown for pipes and other streams,
// whose memory then follows the bytes read.
struct FileSource {
  FILE* file;
  bool known = false;
  uint64_t remaining = 0;

  explicit FileSource(FILE* f) : file(f) {
    const off_t at = ftello(f);
    const auto facts = platform::fs::GetOpenFileFacts(f);
    if (facts.Ok() && facts.value.IsRegular() && at >= 0) {
      const auto position = static_cast<uint64_t>(at);
      known = true;
      remaining = facts.value.size > position ? facts.value.size - position : 0;
    }
  }
  bool Fits(uint64_t n) const { return !known || n <= remaining; }
  bool Get(void* data, uint64_t n) {
    if (!Fits(n) || (n != 0 && std::fread(data, 1, n, file) != n)) return false;
    if (known) remaining -= n;
    return true;
  }
};

// Reads `units` definition units, growing the array chunk by chunk so that
// a stream of unknown length cannot make it allocate what is not there.
bool ReadUnits(CQVArrayT<uint16_t>& def, FileSource& source, uint64_t units) {
  constexpr uint64_t kChunk = 1u << 20;
  while (units > 0) {
    const uint64_t n = source.known ? units : std::min(units, kChunk);
    if (def.Extend(n) != 1 || !source.Get(def.buffer + def.count - n, n * 2)) return false;
    units -= n;
  }
  return true;
}

// ---------------------------------------------------------------------------
// XML

constexpr std::string_view kMaskBmp = "MaskBmp";
constexpr std::string_view kMaskDef = "MaskDef";
constexpr std::string_view kData = "data";

struct SQVColourKey {
  std::string_view name;
  float SQVPrjMaskPlain::*field;
};

constexpr SQVColourKey kColourKeys[] = {
    {"paramScaleRed", &SQVPrjMaskPlain::paramScaleRed},
    {"paramScaleGreen", &SQVPrjMaskPlain::paramScaleGreen},
    {"paramScaleBlue", &SQVPrjMaskPlain::paramScaleBlue},
    {"paramBlackPt", &SQVPrjMaskPlain::paramBlackPt},
    {"paramGamma", &SQVPrjMaskPlain::paramGamma},
    {"paramScaleInverseRed", &SQVPrjMaskPlain::paramScaleInverseRed},
    {"paramScaleInverseGreen", &SQVPrjMaskPlain::paramScaleInverseGreen},
    {"paramScaleInverseBlue", &SQVPrjMaskPlain::paramScaleInverseBlue},
};

std::optional<uint64_t> BlockNumber(Node data, std::string_view name) {
  const std::optional<std::string> text = data.Attribute(name);
  return text ? platform::text::ParseUInt64(*text) : std::nullopt;
}

// Whether the block that data names holds exactly `bytes` bytes, judged from
// the element and the table alone: a stored block must be that size in the
// table, a compressed one must claim that size raw and be present in full.
bool BlockHoldsExactly(Node data, const SQVXmlBinaryBlockMap& map, const int32_t* version, uint64_t bytes) {
  if (!data) return false;
  const std::optional<uint64_t> sizeRaw = BlockNumber(data, "binSizeRaw");
  const std::optional<uint64_t> offset = BlockNumber(data, "binOffset");
  if (!sizeRaw || *sizeRaw != bytes || !offset) return false;
  const std::vector<uint8_t>* block = map.Find(*offset);
  if (block == nullptr) return false;
  int32_t kind = data.HasAttribute("bCompressed") ? data.AttributeInt32("bCompressed").value_or(0) : 0;
  if (kind > 0 && QVUsesOldCompressionNumbering(version)) kind += 2;
  if (kind == 3 || kind == 4) {
    const std::optional<uint64_t> size = BlockNumber(data, "binSize");
    return size && *size != 0 && *size <= block->size();
  }
  return block->size() == bytes;
}

// The image block of a one-frame bitmap read into the frame that bitmap
// already has, when that frame has the block's size: a receiver of mask
// after mask of one view then copies pixels instead of making a frame for
// every mask. The outcome is the image block reader's own (format, frame
// count, pixels, fill state, number, no time stamps). True when the block
// was taken (cursor past it); false leaves cursor and bitmap untouched for
// the image block reader, which also handles every other block.
bool ReadFrameInPlace(SQVImgBuffer& bitmap, CQVByteReader& cursor) {
  if (bitmap.frames.count != 1 || bitmap.frames[0] == nullptr || bitmap.frames[0]->pData == nullptr)
    return false;
  SQVImgFrame* frame = bitmap.frames[0];
  CQVByteReader at = cursor;
  SQVImgFormat format;
  int32_t count = 0;
  int32_t present = 0;
  if (at.Read(&format, sizeof format) != 1 || at.ReadI32(count) != 1 || count != 1 ||
      at.ReadI32(present) != 1 || present != 1) {
    return false;
  }
  // Another tDesired is adjusted by the image block reader.
  if (format.IsConsistent() == 0 || (format.tDesired != 0 && format.tDesired != 1)) return false;
  const auto frameBytes = static_cast<uint32_t>(format.BytPerBm);
  if (frame->qBytes != frameBytes || frame->qRows != static_cast<uint32_t>(format.Height)) return false;
  const uint8_t* pixels = at.Take(frameBytes);
  int32_t fill = 0;
  int32_t number = 0;
  if (pixels == nullptr || at.ReadI32(fill) != 1 || at.ReadI32(number) != 1) return false;
  std::memcpy(frame->pData, pixels, frameBytes);
  frame->tFill = fill;
  frame->iFrameNo = number;
  frame->tmStamp = 0;
  frame->tmDelta = 0;
  frame->qPerfCount = 0;
  bitmap.fmt = format;
  bitmap.iCurrent = 0;
  cursor = at;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Byte stream

int SQVPrjMask::WriteBinary(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  if (MaskDef.count > kMaxUnits) return -1;
  if (cursor.Write(&PlainOf(*this), kPlainBytes) != 1) return -1;
  // The image block reports 0 for a cursor that has reached its end: here
  // that is a buffer too short.
  if (MaskBmp.WriteRawBlock(cursor) != 1) return -1;
  if (cursor.WriteI32(static_cast<int32_t>(MaskDef.count)) != 1) return -1;
  return cursor.Write(MaskDef.buffer, MaskDef.count * 2) == 1 ? 1 : -1;
}

int SQVPrjMask::ReadBinary(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  // The mask is reset, but its bitmap is held aside: a stream of a bitmap
  // of the same size is read into the same frame.
  SQVImgBuffer previous;
  previous.Swap(MaskBmp);
  Reset();
  if (cursor.Read(&PlainOf(*this), kPlainBytes) != 1) return -1;
  if (ReadFrameInPlace(previous, cursor)) {
    MaskBmp.Swap(previous);
  } else if (MaskBmp.ReadRawBlock(cursor) != 1) {
    // The image block checks its format against its size and type and
    // bounds its frames by the bytes left.
    return -1;
  }
  int32_t units = 0;
  if (cursor.ReadI32(units) != 1) return -1;
  if (units <= 0) return 1;
  const uint64_t bytes = static_cast<uint64_t>(units) * 2;
  if (bytes > cursor.Remaining() || MaskDef.Extend(static_cast<uint64_t>(units)) != 1) return -1;
  return cursor.Read(MaskDef.buffer, bytes) == 1 ? 1 : -1;
}

uint64_t SQVPrjMask::BinarySize() const noexcept {
  uint64_t size = kQVPrjMaskStreamFixedSize + MaskDef.count * 2;
  // Every slot counts, even for a format the writer stores without frames.
  for (const SQVImgFrame* frame : MaskBmp.frames) {
    size += frame != nullptr ? static_cast<uint64_t>(static_cast<uint32_t>(MaskBmp.fmt.BytPerBm)) + 12 : 4;
  }
  return size;
}

// ---------------------------------------------------------------------------
// Raw file block

int SQVPrjMask::WriteFile(FILE* file) const noexcept {
  if (file == nullptr) return 0;
  FileSink sink{file};
  return WriteBlock(*this, sink);
}

int SQVPrjMask::WriteFile(platform::fs::AtomicFileWriter& writer) const noexcept {
  if (!writer.IsOpen()) return 0;
  try {
    AtomicSink sink{writer};
    return WriteBlock(*this, sink);
  } catch (const std::exception&) {
    // Memory for the writer's buffer.
    return -1;
  }
}

int SQVPrjMask::ReadFile(FILE* file) noexcept {
  if (file == nullptr) return 0;
  Reset();
  FileSource source(file);
  SQVImgFormat format;
  if (!source.Get(&PlainOf(*this), kPlainBytes) || !source.Get(&format, sizeof format)) return -1;

  if (format.tDesired <= 0) {
    // No frames stored. A usable format is kept without frames; the zero
    // format of a mask without bitmap leaves the bitmap empty.
    format.tDesired = -1;
    if (format.IsConsistent() == 1) MaskBmp.Create(&format, 0);
  } else {
    // The stored format decides how many bytes are read and allocated: it
    // must be exactly what its size and type derive, and its frames must be
    // in the file before a single one is made.
    if (format.IsConsistent() == 0) return -1;
    const auto frames = static_cast<uint64_t>(format.tDesired);
    const auto frameBytes = static_cast<uint64_t>(format.BytPerBm);
    if (!source.Fits(frames * frameBytes)) return -1;
    // Frame after frame, each made once the one before has been read.
    SQVImgFormat first = format;
    first.tDesired = 1;
    if (MaskBmp.Create(&first, 0) != 1) return -1;
    for (uint64_t i = 0; i < frames; ++i) {
      if (i != 0 && MaskBmp.SetFrameCount(static_cast<int32_t>(i + 1)) != 1) return -1;
      SQVImgFrame* frame = MaskBmp.frames[i];
      if (!source.Get(frame->pData, frameBytes)) return -1;
      frame->tFill = 1;
    }
  }

  int32_t units = 0;
  if (!source.Get(&units, sizeof units)) return -1;
  if (units <= 0) return 1;
  const uint64_t count = static_cast<uint64_t>(units);
  if (!source.Fits(count * 2) || !ReadUnits(MaskDef, source, count)) return -1;
  return 1;
}

// ---------------------------------------------------------------------------
// XML

int SQVPrjMask::WriteXml(Node element, SQVXmlBinaryWriter* writer) const {
  if (!element.IsElement() || writer == nullptr) return 0;
  if (MaskDef.count > kMaxUnits) return -1;
  if (!element.SetAttributeInt32("_ViewW", ViewW) || !element.SetAttributeInt32("_ViewH", ViewH) ||
      !element.SetAttributeInt32("_fKindOf", static_cast<int32_t>(fKindOf))) {
    return -1;
  }
  for (const SQVColourKey& key : kColourKeys) {
    if (!element.SetAttributeFloat(key.name, this->*key.field)) return -1;
  }
  // A bitmap that could not be written would leave an element that reads
  // back as another mask: that is a failure, not a mask without bitmap.
  const Node bitmap = element.AppendElement(kMaskBmp);
  if (!bitmap || MaskBmp.WriteXml(bitmap, writer) != 1) return -1;
  Node definition = element.AppendElement(kMaskDef);
  if (!definition || !definition.SetAttributeInt32("qMaskDef", static_cast<int32_t>(MaskDef.count)))
    return -1;
  if (MaskDef.count == 0) return 1;
  // A reference to the definition's memory, resolved when the document is
  // written.
  return QVWriteXmlBinaryBlock(nullptr, definition, writer, MaskDef.buffer, MaskDef.count * 2) == 1 ? 1 : -1;
}

int SQVPrjMask::ReadXml(Node element, const SQVXmlBinaryBlockMap& map, const int32_t* fileVersion) {
  if (!element.IsElement()) return 0;
  Reset();
  ViewW = element.AttributeInt32("_ViewW").value_or(ViewW);
  ViewH = element.AttributeInt32("_ViewH").value_or(ViewH);
  if (const std::optional<int32_t> kind = element.AttributeInt32("_fKindOf")) {
    fKindOf = static_cast<uint32_t>(*kind);
  }
  fKindOf &= kQVMaskKindBits;
  for (const SQVColourKey& key : kColourKeys) {
    const std::optional<float> value = element.AttributeFloat(key.name);
    if (!value || std::isnan(*value)) continue;
    this->*key.field = std::clamp(*value, 0.0f, 1.0f);
  }

  if (const Node bitmap = element.FirstChildElement(kMaskBmp)) {
    // A damaged bitmap costs the bitmap only: the mask reads as open.
    if (MaskBmp.ReadXml(bitmap, map, fileVersion) != 1) {
      LogPrintf(0, 1, "Projector mask: its bitmap could not be read and is left empty.");
    }
  }

  if (const Node definition = element.FirstChildElement(kMaskDef)) {
    const std::optional<int32_t> units = definition.AttributeInt32("qMaskDef");
    if (units && *units > 0) {
      // The block must hold the whole definition before the definition is
      // grown for it: a count alone allocates nothing.
      const uint64_t bytes = static_cast<uint64_t>(*units) * 2;
      const Node data = definition.FirstChildElement(kData);
      uint64_t produced = 0;
      if (!BlockHoldsExactly(data, map, fileVersion, bytes) ||
          MaskDef.Extend(static_cast<uint64_t>(*units)) != 1 ||
          QVReadXmlBinaryBlock(&produced, MaskDef.buffer, bytes, map, data, fileVersion, nullptr) != 1 ||
          produced != bytes) {
        MaskDef.count = 0;
      }
    }
  }
  return 1;
}
