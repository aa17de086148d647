#include "core/records/params/QVDisplayContent.h"

#include <cstring>

namespace {

constexpr int32_t kFramePresent = 1;

SQVDisplayContentPlain& PlainOf(SQVDisplayContent& c) noexcept { return c; }
const SQVDisplayContentPlain& PlainOf(const SQVDisplayContent& c) noexcept { return c; }

bool IsOwnImageKind(int32_t kind) noexcept {
  return kind == kQVContentOwnImage || kind == kQVContentOwnImageAlt;
}

// The mask's stream as its writer lays it out: plain part, image block,
// definition count and units.
uint64_t MaskStreamSize(const SQVPrjMask& mask) noexcept {
  return sizeof(SQVPrjMaskPlain) + mask.MaskBmp.RawBlockSize() + 4 + mask.MaskDef.count * 2;
}

}  // namespace

SQVDisplayContent* SQVDisplayContent::Init() noexcept {
  image.Free();
  warpGrid.Reset();
  mask.Reset();
  SetDefaults();
  qPlainSize = kQVDisplayContentPlainSize;
  next = nullptr;
  prev = nullptr;
  return this;
}

void SQVDisplayContent::SetDefaults() noexcept {
  PlainOf(*this) = SQVDisplayContentPlain{};
  blendParam.SetDefaults();
}

void SQVDisplayContent::Clear() noexcept {
  warpGrid.Clear();
  image.fmt.tContent = 0;
  mask.fMaskChanged = 0;
  SetDefaults();
}

void SQVDisplayContent::Reset() noexcept {
  image.Reset();
  warpGrid.Reset();
  mask.Reset();
  SetDefaults();
}

void SQVDisplayContent::Release() noexcept {
  image.Free();
  warpGrid.Reset();
  mask.Reset();
}

int32_t SQVDisplayContent::CopyFrom(const SQVDisplayContent& source) noexcept {
  if (&source == this) return 1;
  if (image.CopyFrom(source.image) != 1 || warpGrid.CopyFrom(source.warpGrid) != 1 ||
      mask.CopyFrom(source.mask) != 1) {
    Reset();
    return 0;
  }
  PlainOf(*this) = PlainOf(source);
  return 1;
}

int32_t SQVDisplayContent::CopyFromOrClear(const SQVDisplayContent* source) noexcept {
  if (source == nullptr) {
    Clear();
    return 1;
  }
  return CopyFrom(*source);
}

bool SQVDisplayContent::HasExternalFrame() const noexcept {
  return tKind == kQVContentExternalFrame && pExtFormat != nullptr && pExtFrame != nullptr &&
         pExtFormat->IsValid() == 1;
}

int32_t SQVDisplayContent::WriteBinary(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  if (cursor.Remaining() < kQVDisplayContentPlainSize) return -1;

  const bool content = (fState & kQVContentPresent) != 0;
  const bool external = content && HasExternalFrame();
  SQVDisplayContentPlain wire = PlainOf(*this);
  wire.pExtFormat = nullptr;
  wire.pExtFrame = nullptr;
  wire.qTrailing = 0;
  // The receiver reads the external frame as an ordinary one-frame image.
  if (external) wire.tKind = kQVContentOwnImage;
  cursor.Write(&wire, sizeof wire);

  if (content && IsOwnImageKind(tKind)) {
    // The image block reports 0 at the very end of the buffer: too short.
    if (image.WriteRawBlock(cursor) != 1) return -1;
  } else if (external) {
    const SQVImgFrame& frame = *pExtFrame;
    SQVImgFormat format = *pExtFormat;
    // The receiver checks the format against its size and type; a frame
    // that is not exactly one frame of it is refused here already.
    if (format.IsConsistent() != 1 || frame.pData == nullptr ||
        static_cast<int64_t>(frame.qBytes) != static_cast<int64_t>(format.BytPerBm) ||
        cursor.Remaining() < uint64_t{frame.qBytes} + 144) {
      return -1;
    }
    format.tDesired = 1;
    cursor.Write(&format, sizeof format);
    cursor.WriteI32(1);
    cursor.WriteI32(kFramePresent);
    cursor.Write(frame.pData, frame.qBytes);
    cursor.WriteI32(frame.tFill);
    cursor.WriteI32(frame.iFrameNo);
  }

  if ((fState & kQVContentCorrections) != 0) {
    const uint32_t parts = fParts & 0xFF;
    if ((parts & kQVContentPartGrid) != 0 && warpGrid.Pack(cursor) != 1) return -1;
    if ((parts & kQVContentPartMask) != 0 && mask.WriteBinary(cursor) != 1) return -1;
    if ((parts & kQVContentPartImageAgain) != 0 && image.WriteRawBlock(cursor) != 1) return -1;
  }
  return 1;
}

int32_t SQVDisplayContent::ReadBinary(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  Clear();
  next = nullptr;
  prev = nullptr;
  if (cursor.Read(static_cast<SQVDisplayContentPlain*>(this), kQVDisplayContentPlainSize) != 1) {
    SetDefaults();
    return -1;
  }
  // Addresses of another process mean nothing here and are never followed.
  pExtFormat = nullptr;
  pExtFrame = nullptr;
  qTrailing = 0;

  bool ok = true;
  if ((fState & kQVContentPresent) != 0 && IsOwnImageKind(tKind)) ok = image.ReadRawBlock(cursor) == 1;
  if (ok && (fState & kQVContentCorrections) != 0) {
    const uint32_t parts = fParts & 0xFF;
    if (ok && (parts & kQVContentPartGrid) != 0) ok = warpGrid.Unpack(cursor) == 1;
    if (ok && (parts & kQVContentPartMask) != 0) ok = mask.ReadBinary(cursor) == 1;
    if (ok && (parts & kQVContentPartImageAgain) != 0) ok = image.ReadRawBlock(cursor) == 1;
  }
  if (!ok) {
    Reset();
    return -1;
  }
  return 1;
}

uint64_t SQVDisplayContent::BinarySize() const noexcept {
  uint64_t size = kQVDisplayContentPlainSize;
  if ((fState & kQVContentPresent) != 0) {
    if (IsOwnImageKind(tKind)) {
      size += image.RawBlockSize();
    } else if (HasExternalFrame()) {
      size += uint64_t{pExtFrame->qBytes} + 144;
    }
  }
  if ((fState & kQVContentCorrections) != 0) {
    const uint32_t parts = fParts & 0xFF;
    if ((parts & kQVContentPartGrid) != 0) size += warpGrid.PackedSize();
    if ((parts & kQVContentPartMask) != 0) size += MaskStreamSize(mask);
    if ((parts & kQVContentPartImageAgain) != 0) size += image.RawBlockSize();
  }
  return size;
}
