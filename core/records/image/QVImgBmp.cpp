// Bitmap headers and BMP files.
//
//   0   2   "BM"
//   2   4   file size
//   6   2   reserved word (a caller's tag), then 2 bytes of 0
//   10  4   offset of the pixel rows
//   14  40  BITMAPINFOHEADER
//   54  ... grey palette (1024 bytes, one-channel images) or the red, green
//           and blue masks (12 bytes, 16-bit bit-field images)
//
// All little-endian. Rows are stored as the frame holds them, padded to a
// multiple of 4 bytes; a positive biHeight means the bottom row comes first.

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "core/records/image/QVImgConvert.h"
#include "core/records/image/QVImgFiles.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileFacts.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPaletteSize = 256 * 4;
constexpr uint32_t kMasksSize = 12;
constexpr uint16_t kBmMagic = 0x4D42;  // "BM"
constexpr int32_t kPelsPerMeter = 5512;
static_assert(sizeof(platform::BITMAPINFOHEADER) == kInfoHeaderSize);

// The colour masks of the two packed 16-bit layouts, red, green, blue.
constexpr uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};

struct FileSink {
  FILE* file;
  bool Put(const void* data, size_t n) { return std::fwrite(data, 1, n, file) == n; }
};

struct AtomicSink {
  platform::fs::AtomicFileWriter& writer;
  bool Put(const void* data, size_t n) { return writer.Write(data, n).Ok(); }
};

// to8 of n float samples: trunc(255 x v) limited to 0..255, NaN 0, in 32-bit
// float arithmetic. The SSE max returns its second operand for NaN, which is
// the rule, and limiting before the conversion keeps it defined.
void FloatsToBytes(uint8_t* d, const uint8_t* s, uint32_t n, bool absolute) {
  uint32_t i = 0;
  const __m128 k255 = _mm_set1_ps(255.0f);
  const __m128 zero = _mm_setzero_ps();
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(absolute ? 0x7FFFFFFF : -1));
  auto to8 = [&](const uint8_t* p) {
    __m128 x = _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p)), magnitude);
    x = _mm_min_ps(_mm_max_ps(_mm_mul_ps(x, k255), zero), k255);
    return _mm_cvttps_epi32(x);
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_packs_epi32(to8(s + 4 * i), to8(s + 4 * i + 16));
    const __m128i b = _mm_packs_epi32(to8(s + 4 * i + 32), to8(s + 4 * i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(a, b));
  }
  for (; i < n; ++i) {
    float v;
    std::memcpy(&v, s + 4 * i, sizeof v);
    if (absolute) v = std::fabs(v);
    float p = 255.0f * v;
    p = p > 0.0f ? p : 0.0f;
    p = p < 255.0f ? p : 255.0f;
    d[i] = static_cast<uint8_t>(static_cast<int32_t>(p));
  }
}

// The same rule for double samples, in double arithmetic.
void DoublesToBytes(uint8_t* d, const uint8_t* s, uint32_t n, bool absolute) {
  for (uint32_t i = 0; i < n; ++i) {
    double v;
    std::memcpy(&v, s + 8 * i, sizeof v);
    if (absolute) v = std::fabs(v);
    double p = 255.0 * v;
    p = p > 0.0 ? p : 0.0;
    p = p < 255.0 ? p : 255.0;
    d[i] = static_cast<uint8_t>(static_cast<int32_t>(p));
  }
}

// Frees a header block from QVImgFormatToBitmapInfo.
struct BlockDeleter {
  void operator()(uint8_t* p) const noexcept { delete[] p; }
};
using HeaderBlock = std::unique_ptr<uint8_t[], BlockDeleter>;

template <typename Sink>
int WriteBmpTo(const SQVImgBuffer& b, Sink& sink, int32_t index, CQVArrayT<uint8_t>* scratch, int absolute,
               int bottomUp, uint16_t reserved, int swapRedBlue) {
  const SQVImgFrame* frame = b.GetFrame(index);
  if (frame == nullptr || frame->IsAllocated() == 0) return 0;
  const SQVImgFormat& f = b.fmt;
  // Rows are walked by the format's stride: it must be the stride of its
  // type, and the frame must hold every row.
  if (f.IsConsistent() == 0 || frame->qBytes < static_cast<uint32_t>(f.BytPerBm)) return -1;
  const bool flip = bottomUp != 0 && f.tOrientate != 1;
  const bool isFloat = f.tChannel == kQVChnF32 || f.tChannel == kQVChnF64;

  uint8_t* raw = nullptr;
  int32_t blockSize = 0;
  SQVImgFormat out = f;
  CQVArrayT<uint8_t> ownScratch;
  if (isFloat) {
    SQVImgFormat eight;
    if (eight.Init(f.Width, f.Height, QVImgTypeTo8BitType(f.tImage), nullptr, 1, 0, flip ? 1 : f.tOrientate, 0) !=
            1 ||
        eight.IsValid() == 0) {
      return -1;
    }
    out = eight;
  }
  if (QVImgFormatToBitmapInfo(&raw, &blockSize, out, 1) != 1) return -1;
  HeaderBlock block(raw);
  const uint32_t headerBytes = out.ChnPerPx == 1 ? kInfoHeaderSize + kPaletteSize : kInfoHeaderSize;
  if (flip && !isFloat) {
    CQVByteWriter at(block.get() + 8, 4);
    at.WriteI32(f.Height);
  }
  // Bit-field images carry their masks; other readers refuse them without.
  const uint32_t* masks = f.tImage == kQVImgRgb555 ? kMasks555 : f.tImage == kQVImgRgb565 ? kMasks565 : nullptr;
  const uint32_t maskBytes = masks != nullptr ? kMasksSize : 0;

  const uint32_t dataOffset = kFileHeaderSize + headerBytes + maskBytes;
  uint8_t head[kFileHeaderSize + kMasksSize];
  CQVByteWriter w(head, sizeof head);
  w.WriteU16(kBmMagic);
  w.WriteU32(dataOffset + static_cast<uint32_t>(out.BytPerBm));
  w.WriteU16(reserved);
  w.WriteU16(0);
  w.WriteU32(dataOffset);
  if (!sink.Put(head, kFileHeaderSize) || !sink.Put(block.get(), headerBytes)) return -1;
  if (masks != nullptr) {
    CQVByteWriter m(head, kMasksSize);
    for (int c = 0; c < 3; ++c) m.WriteU32(masks[c]);
    if (!sink.Put(head, kMasksSize)) return -1;
  }
  block.reset();

  const uint32_t rows = static_cast<uint32_t>(f.Height);
  const size_t srcLine = static_cast<size_t>(f.BytPerLn);
  if (!isFloat) {
    if (!flip) return sink.Put(frame->pData, static_cast<size_t>(f.BytPerBm)) ? 1 : -1;
    for (uint32_t r = rows; r-- > 0;) {
      if (!sink.Put(frame->pData + r * srcLine, srcLine)) return -1;
    }
    return 1;
  }

  CQVArrayT<uint8_t>& row = scratch != nullptr ? *scratch : ownScratch;
  row.count = 0;
  const uint32_t outLine = static_cast<uint32_t>(out.BytPerLn);
  if (row.Extend(outLine) != 1) return -1;
  std::memset(row.buffer, 0, outLine);
  const uint32_t channels = static_cast<uint32_t>(f.ChnPerPx);
  const uint32_t samples = channels * static_cast<uint32_t>(f.Width);
  const bool swap = swapRedBlue != 0 && channels > 2;
  for (uint32_t k = 0; k < rows; ++k) {
    const uint8_t* src = frame->pData + (flip ? rows - 1 - k : k) * srcLine;
    if (f.tChannel == kQVChnF32) {
      FloatsToBytes(row.buffer, src, samples, absolute != 0);
    } else {
      DoublesToBytes(row.buffer, src, samples, absolute != 0);
    }
    if (swap) {
      for (uint32_t i = 0; i < samples; i += channels) std::swap(row.buffer[i], row.buffer[i + 2]);
    }
    if (!sink.Put(row.buffer, outLine)) return -1;
  }
  return 1;
}

// The 16-bit layout that masks describe; 51 for masks of neither.
uint32_t TypeOfMasks(const uint32_t masks[3]) {
  if (std::equal(masks, masks + 3, kMasks555)) return kQVImgRgb555;
  if (std::equal(masks, masks + 3, kMasks565)) return kQVImgRgb565;
  return kQVImgTypeNone;
}

}  // namespace

int QVImgTypeToFourCC(uint32_t* code, uint32_t tImage) noexcept {
  if (code == nullptr) return 0;
  uint32_t c = 0;
  switch (tImage) {
    case kQVImgBGR:
    case kQVImgBGRA:
    case kQVImgGray: c = platform::kBiRgb; break;
    case kQVImgRgb555:
    case kQVImgRgb565: c = platform::kBiBitFields; break;
    case 12: c = QVFourCC("AYUV"); break;
    case 13: c = QVFourCC("UYVY"); break;
    case 14: c = QVFourCC("Y411"); break;
    case 15: c = QVFourCC("Y41P"); break;
    case 16: c = QVFourCC("Y211"); break;
    case 17: c = QVFourCC("YUY2"); break;
    case 18: c = QVFourCC("YVYU"); break;
    case 19: c = QVFourCC("YUYV"); break;
    case 20: c = QVFourCC("dvsl"); break;
    case 21: c = QVFourCC("dvsd"); break;
    case 22: c = QVFourCC("dvhd"); break;
    case 23: c = QVFourCC("dv25"); break;
    case 24: c = QVFourCC("dv50"); break;
    case 25: c = QVFourCC("dvh1"); break;
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31: c = QVFourCC("HDYC"); break;
    case 33: c = QVFourCC("JSON"); break;
    case 37: c = QVFourCC("MJPG"); break;
    default: return 0;
  }
  *code = c;
  return 1;
}

int QVImgFormatToBitmapInfo(uint8_t** block, int32_t* blockSize, const SQVImgFormat& format, int palette) noexcept {
  if (block == nullptr || blockSize == nullptr) return 0;
  uint32_t compression = 0;
  if (format.IsValid() == 0 || QVImgTypeToFourCC(&compression, format.tImage) != 1) return 0;
  const bool withPalette = palette != 0 && format.ChnPerPx == 1;
  const int32_t needed = static_cast<int32_t>(withPalette ? kInfoHeaderSize + kPaletteSize : kInfoHeaderSize);
  if (*block != nullptr && *blockSize < needed) {
    delete[] *block;
    *block = nullptr;
    *blockSize = 0;
  }
  if (*block == nullptr) {
    *block = new (std::nothrow) uint8_t[static_cast<size_t>(needed)];
    if (*block == nullptr) return 0;
    *blockSize = needed;
  }
  CQVByteWriter w(*block, static_cast<size_t>(needed));
  w.WriteU32(kInfoHeaderSize);
  w.WriteI32(format.Width);
  w.WriteI32(format.tOrientate == 1 ? format.Height : -format.Height);
  w.WriteU16(1);
  w.WriteU16(static_cast<uint16_t>(format.BitPerPx));
  w.WriteU32(compression);
  w.WriteU32(static_cast<uint32_t>(format.BytPerBm));
  w.WriteI32(kPelsPerMeter);
  w.WriteI32(kPelsPerMeter);
  w.WriteU32(0);
  w.WriteU32(0);
  if (withPalette) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t v = static_cast<uint8_t>(i);
      const uint8_t entry[4] = {v, v, v, 0};
      w.Write(entry, sizeof entry);
    }
  }
  return 1;
}

int QVReadBitmapInfo(CQVByteReader& cursor, platform::BITMAPINFOHEADER* header, SQVImgFormat* format) noexcept {
  if (header == nullptr || format == nullptr) return 0;
  CQVByteReader r = cursor;
  platform::BITMAPINFOHEADER h{};
  if (r.ReadU32(h.biSize) != 1 || r.ReadI32(h.biWidth) != 1 || r.ReadI32(h.biHeight) != 1 ||
      r.ReadU16(h.biPlanes) != 1 || r.ReadU16(h.biBitCount) != 1 || r.ReadU32(h.biCompression) != 1 ||
      r.ReadU32(h.biSizeImage) != 1 || r.ReadI32(h.biXPelsPerMeter) != 1 || r.ReadI32(h.biYPelsPerMeter) != 1 ||
      r.ReadU32(h.biClrUsed) != 1 || r.ReadU32(h.biClrImportant) != 1) {
    return 0;
  }
  SQVImgFormat derived;
  if (derived.InitFromBitmapInfo(&h, 1, 0, 0) != 1) return 0;
  *header = h;
  *format = derived;
  cursor = r;
  return 1;
}

int SQVImgBuffer::WriteBmp(FILE* file, int32_t index, CQVArrayT<uint8_t>* scratch, int absolute, int bottomUp,
                           uint16_t reserved, int swapRedBlue) const noexcept {
  if (file == nullptr) return 0;
  FileSink sink{file};
  return WriteBmpTo(*this, sink, index, scratch, absolute, bottomUp, reserved, swapRedBlue);
}

int SQVImgBuffer::SaveBmp(const char* path, int32_t index, int absolute, int bottomUp) const noexcept {
  if (path == nullptr || path[0] == '\0' || index < 0 || static_cast<uint64_t>(index) >= frames.count) return 0;
  try {
    platform::fs::AtomicFileWriter writer;
    if (!writer.Open(path).Ok()) return -1;
    AtomicSink sink{writer};
    const int rc = WriteBmpTo(*this, sink, index, nullptr, absolute, bottomUp, 0, 0);
    if (rc != 1) {
      writer.Discard();
      return rc;
    }
    return writer.Commit().Ok() ? 1 : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

int SQVImgBuffer::LoadBmp(const char* path) noexcept {
  if (path == nullptr || path[0] == '\0') return 0;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};

  // Every size the headers give is checked against the bytes the file holds.
  const auto facts = platform::fs::GetOpenFileFacts(file);
  if (!facts.Ok() || !facts.value.IsRegular()) return -1;
  const uint64_t fileSize = facts.value.size;
  uint8_t head[kFileHeaderSize + kInfoHeaderSize];
  if (fileSize < sizeof head || std::fread(head, 1, sizeof head, file) != sizeof head) return -1;

  CQVByteReader r(head, sizeof head);
  uint16_t magic = 0;
  uint32_t declaredSize = 0;
  uint32_t dataOffset = 0;
  r.ReadU16(magic);
  r.ReadU32(declaredSize);
  r.Skip(4);
  r.ReadU32(dataOffset);
  if (magic != kBmMagic || dataOffset < sizeof head || dataOffset >= declaredSize || dataOffset >= fileSize) {
    return -1;
  }
  platform::BITMAPINFOHEADER info{};
  SQVImgFormat format;
  if (QVReadBitmapInfo(r, &info, &format) != 1 || info.biSize != kInfoHeaderSize) return -1;
  const uint64_t available = fileSize - dataOffset;
  if (available < info.biSizeImage || available < static_cast<uint64_t>(format.BytPerBm)) return -1;

  // Between the headers and the rows: the palette (skipped: 8-bit files load
  // as grey) or the colour masks of a bit-field file.
  const uint32_t between = dataOffset - static_cast<uint32_t>(sizeof head);
  if (info.biCompression == platform::kBiBitFields && info.biBitCount == 16 && between >= kMasksSize) {
    uint8_t raw[kMasksSize];
    if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) return -1;
    CQVByteReader m(raw, sizeof raw);
    uint32_t masks[3] = {};
    for (uint32_t& mask : masks) m.ReadU32(mask);
    const uint32_t type = TypeOfMasks(masks);
    if (type == kQVImgTypeNone) return -1;
    if (type != format.tImage &&
        format.Init(format.Width, format.Height, type, nullptr, 1, 0, format.tOrientate, 0) != 1) {
      return -1;
    }
  }
  if (std::fseek(file, static_cast<long>(dataOffset), SEEK_SET) != 0) return -1;

  if (Create(&format, 0) != 1) return -1;
  SQVImgFrame* frame = frames[0];
  const size_t line = static_cast<size_t>(format.BytPerLn);
  bool ok = true;
  if (format.tOrientate == 1) {
    fmt.tOrientate = 0;
    for (uint32_t row = static_cast<uint32_t>(format.Height); ok && row-- > 0;) {
      ok = std::fread(frame->ppRows[row], 1, line, file) == line;
    }
  } else {
    ok = std::fread(frame->pData, 1, static_cast<size_t>(format.BytPerBm), file) ==
         static_cast<size_t>(format.BytPerBm);
  }
  if (!ok) {
    Reset();
    return -1;
  }
  frame->tFill = 1;
  return 1;
}
