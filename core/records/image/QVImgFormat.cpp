#include "core/records/image/QVImgFormat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/runtime/base/QVByteCursor.h"
#include "platform/text/FixedText.h"

namespace {

using K = QVImgTypeKind;

constexpr const char kIrregular[] = "irregular format";
constexpr const char kUnknown[] = "unknown format";

constexpr SQVImgTypeInfo kTypes[kQVImgTypeMax + 1] = {
    {K::kStored, kQVChnU8, 3, 24, 3, "RGB"},
    {K::kStored, kQVChnU8, 4, 32, 4, "RGBA"},
    {K::kStored, kQVChnU8, 1, 8, 1, "GRAY"},
    {K::kStored, kQVChnF16, 3, 48, 6, "RGB  (half)"},
    {K::kStored, kQVChnF16, 4, 64, 8, "RGBA (half)"},
    {K::kStored, kQVChnF16, 1, 16, 2, "GRAY (half)"},
    {K::kStored, kQVChnF32, 3, 96, 12, "RGB  (float)"},
    {K::kStored, kQVChnF32, 4, 128, 16, "RGBA (float)"},
    {K::kStored, kQVChnF32, 1, 32, 4, "GRAY (float)"},
    {K::kUnusable, 0, 0, 0, 0, kIrregular},
    {K::kStored, kQVChnRgb555, 3, 16, 2, "RGB (555)"},
    {K::kStored, kQVChnRgb565, 3, 16, 2, "RGB (565)"},
    {K::kConverted, 0, 0, 0, 0, "AYUV (4:4:4)"},
    {K::kStored, kQVChnUYVY, 3, 16, 2, "UYVY (4:2:2)"},
    {K::kConverted, 0, 0, 0, 0, "Y411 (4:1:1)"},
    {K::kConverted, 0, 0, 0, 0, "Y41P (4:1:1)"},
    {K::kConverted, 0, 0, 0, 0, "Y211"},
    {K::kStored, kQVChnYUY2, 3, 16, 2, "YUY2 (4:2:2)"},
    {K::kConverted, 0, 0, 0, 0, "YVYU (4:2:2)"},
    {K::kConverted, 0, 0, 0, 0, "YUYV (4:2:2)"},
    {K::kConverted, 0, 0, 0, 0, "DVSL (12.5)"},
    {K::kConverted, 0, 0, 0, 0, "DVSD (25)"},
    {K::kConverted, 0, 0, 0, 0, "DVHD (50)"},
    {K::kConverted, 0, 0, 0, 0, "DV25 (25)"},
    {K::kConverted, 0, 0, 0, 0, "DV50 (25)"},
    {K::kConverted, 0, 0, 0, 0, "DVH1 (100)"},
    {K::kConverted, 0, 0, 0, 0, "1080i 30 (4:2:2)"},
    {K::kConverted, 0, 0, 0, 0, "1080i 29.97 (4:2:2)"},
    {K::kConverted, 0, 0, 0, 0, "1080i 25 (4:2:2)"},
    {K::kConverted, 0, 0, 0, 0, "720p 60 (4:2:2)"},
    {K::kConverted, 0, 0, 0, 0, "720p 59.94 (4:2:2)"},
    {K::kConverted, 0, 0, 0, 0, "720p 50 (4:2:2)"},
    {K::kUnusable, 0, 0, 0, 0, kIrregular},
    {K::kStored, kQVChnByte, 1, 8, 1, "generic"},
    {K::kStored, kQVChnVCPoint, 1, 416, 52, "QVPair3f"},
    {K::kStored, kQVChnTile, 1, 10912, 1364, "super compound tile"},
    {K::kUnusable, 0, 0, 0, 0, kIrregular},
    {K::kConverted, 0, 0, 0, 0, "MJPG"},
    {K::kUnusable, 0, 0, 0, 0, kIrregular},
    {K::kStored, kQVChnI16, 2, 32, 4, "RG (16I)"},
    {K::kStored, kQVChnI16, 3, 48, 6, "RGB (16I)"},
    {K::kStored, kQVChnI16, 4, 64, 8, "RGBA (16I)"},
    {K::kStored, kQVChnI16, 1, 16, 2, "GRAY (16I)"},
    {K::kStored, kQVChnI32, 2, 64, 8, "RG (32I)"},
    {K::kStored, kQVChnI32, 3, 96, 12, "RGB (32I)"},
    {K::kStored, kQVChnI32, 4, 128, 16, "RGBA (32I)"},
    {K::kStored, kQVChnI32, 1, 32, 4, "GRAY (32I)"},
    {K::kStored, kQVChnF64, 3, 192, 24, kUnknown},
    {K::kStored, kQVChnF64, 4, 256, 32, kUnknown},
    {K::kStored, kQVChnF64, 1, 64, 8, kUnknown},
    {K::kStored, kQVChnF32, 2, 64, 8, kUnknown},
};

constexpr bool CheckTable() {
  for (uint32_t t = 0; t <= kQVImgTypeMax; ++t) {
    const SQVImgTypeInfo& i = kTypes[t];
    if (i.kind == K::kStored && (i.BitPerPx != 8 * i.BytPerPx || i.tChannel > kQVChannelTypeMax)) return false;
  }
  return true;
}
static_assert(CheckTable(), "bits per pixel and row bytes per pixel must agree");

// The packed types that a conversion code turns into 8-bit BGR or BGRA.
bool IsConvertiblePacked(uint32_t t) {
  return t == kQVImgRgb555 || t == kQVImgRgb565 || t == kQVImgUYVY || t == kQVImgYUY2;
}

uint32_t ApplyConversion(uint32_t t, int32_t conversion) {
  if (IsConvertiblePacked(t)) {
    if (conversion == 1) return kQVImgBGR;
    if (conversion == 2) return kQVImgBGRA;
    return t;
  }
  if (kTypes[t].kind == K::kConverted) return conversion == 2 ? kQVImgBGRA : kQVImgBGR;
  return t;
}

// The FourCC codes of capture formats and the types they map to.
struct FourCcType {
  uint32_t code;
  uint32_t tImage;
};
constexpr FourCcType kFourCc[] = {
    {QVFourCC("AYUV"), 12}, {QVFourCC("UYVY"), 13}, {QVFourCC("Y411"), 14}, {QVFourCC("Y41P"), 15},
    {QVFourCC("Y211"), 16}, {QVFourCC("YUY2"), 17}, {QVFourCC("YVYU"), 18}, {QVFourCC("YUYV"), 19},
    {QVFourCC("dvsl"), 20}, {QVFourCC("dvsd"), 21}, {QVFourCC("dvhd"), 22}, {QVFourCC("dv25"), 23},
    {QVFourCC("dv50"), 24}, {QVFourCC("dvh1"), 25}, {QVFourCC("JSON"), 33}, {QVFourCC("MJPG"), 37},
};
constexpr uint32_t kHdyc = QVFourCC("HDYC");

bool Near(double rate, double target) { return std::fabs(rate - target) <= 0.01; }

}  // namespace

const SQVImgTypeInfo* QVImgTypeInfo(uint32_t tImage) noexcept {
  return tImage <= kQVImgTypeMax ? &kTypes[tImage] : nullptr;
}

const char* QVImgTypeName(uint32_t tImage) noexcept {
  return tImage <= kQVImgTypeMax ? kTypes[tImage].name : kUnknown;
}

void SQVImgFormat::SetZeroState() noexcept { *this = SQVImgFormat{}; }

void SQVImgFormat::SetResetState() noexcept {
  *this = SQVImgFormat{};
  tDesired = -1;
}

int SQVImgFormat::Init(int32_t width, int32_t height, uint32_t type, const char* name, int32_t desired,
                       int64_t tmPerBm, uint32_t orientate, int32_t conversion) noexcept {
  if (type > kQVImgTypeMax || width <= 0 || height <= 0 || desired < -1) return 0;
  if (kTypes[type].kind == K::kUnusable) {
    SetResetState();
    return 0;
  }
  const uint32_t stored = ApplyConversion(type, conversion);
  const SQVImgTypeInfo& info = kTypes[stored];

  // Row and frame sizes in 64 bits: wide tile lists and big double maps
  // exceed what the record's int32 fields hold, and such a format is refused.
  const int64_t natural = int64_t{width} * info.BytPerPx;
  const int64_t line = stored == kQVImgGeneric ? natural : (natural + 3) / 4 * 4;
  // The row is checked first: with both factors up to 2^31 the product
  // itself would overflow.
  if (line > INT32_MAX) return 0;
  const int64_t frame = line * height;
  if (frame > INT32_MAX) return 0;

  Width = width;
  Height = height;
  tImage = stored;
  if (name != nullptr) platform::text::CopyText(Name, std::string_view(name));
  TmPerBm = tmPerBm;
  tDesired = desired;
  tOrientate = orientate <= 1 ? orientate : 0;
  tContent = 0;
  tChannel = info.tChannel;
  ChnPerPx = info.ChnPerPx;
  BitPerPx = info.BitPerPx;
  BytPerLn = static_cast<int32_t>(line);
  PadPerLn = static_cast<int32_t>(line - natural);
  BytPerBm = static_cast<int32_t>(frame);
  return 1;
}

int SQVImgFormat::IsValid() const noexcept {
  return Width > 0 && Height > 0 && ChnPerPx > 0 && BitPerPx > 0 && BytPerBm > 0 && BytPerLn > 0 &&
                 PadPerLn >= 0 && tImage <= kQVImgTypeMax && tOrientate <= 1 && tChannel <= kQVChannelTypeMax
             ? 1
             : 0;
}

int SQVImgFormat::IsConsistent() const noexcept {
  if (IsValid() == 0) return 0;
  if (std::memchr(Name, 0, sizeof Name) == nullptr) return 0;
  SQVImgFormat derived;
  if (derived.Init(Width, Height, tImage, nullptr, -1, 0, tOrientate, 0) != 1) return 0;
  return derived.tImage == tImage && derived.tChannel == tChannel && derived.ChnPerPx == ChnPerPx &&
                 derived.BitPerPx == BitPerPx && derived.BytPerLn == BytPerLn && derived.PadPerLn == PadPerLn &&
                 derived.BytPerBm == BytPerBm
             ? 1
             : 0;
}

uint32_t QVImgTypeFromBitmapInfo(const platform::BITMAPINFOHEADER* header, int64_t tmPerBm) noexcept {
  if (header == nullptr) return kQVImgTypeNone;
  const uint32_t compression = header->biCompression;
  if (compression == platform::kBiRgb || compression == platform::kBiBitFields) {
    switch (header->biBitCount) {
      case 8: return kQVImgGray;
      case 16: return kQVImgRgb565;
      case 24: return kQVImgBGR;
      case 32: return kQVImgBGRA;
    }
    return kQVImgTypeNone;
  }
  if (compression == kHdyc) {
    // Only the 16-bit 1080- and 720-line forms have types of their own; any
    // other HDYC format is an unknown layout and is refused.
    if (header->biBitCount != 16) return kQVImgTypeNone;
    const double rate = tmPerBm > 0 ? 10'000'000.0 / static_cast<double>(tmPerBm) : 0.0;
    const int64_t lines = header->biHeight < 0 ? -int64_t{header->biHeight} : header->biHeight;
    if (lines == 1080) return Near(rate, 30.0) ? 26 : Near(rate, 29.97) ? 27 : 28;
    if (lines == 720) return Near(rate, 60.0) ? 29 : Near(rate, 59.94) ? 30 : 31;
    return kQVImgTypeNone;
  }
  for (const FourCcType& f : kFourCc) {
    if (f.code == compression) return f.tImage;
  }
  return kQVImgTypeNone;
}

int SQVImgFormat::InitFromBitmapInfo(const platform::BITMAPINFOHEADER* header, int32_t desired,
                                     int64_t tmPerBm, int32_t conversion) noexcept {
  if (header == nullptr || header->biSize == 0) return 0;
  if (header->biHeight == INT32_MIN) return 0;
  uint32_t type = QVImgTypeFromBitmapInfo(header, tmPerBm);
  if (type == kQVImgTypeNone) return 0;
  if ((conversion == 1 || conversion == 2) && ((type >= 10 && type <= 31) || type == 37)) {
    type = conversion == 1 ? kQVImgBGR : kQVImgBGRA;
  }
  const int32_t height = std::abs(header->biHeight);
  const uint32_t orientate = header->biHeight > 0 ? 1 : 0;
  return Init(header->biWidth, height, type, nullptr, desired, tmPerBm, orientate, conversion);
}

int QVWriteImgFormatRaw(CQVByteWriter& cursor, const SQVImgFormat& f) noexcept {
  const int32_t words[12] = {f.Width,
                             f.Height,
                             f.ChnPerPx,
                             f.BitPerPx,
                             f.BytPerBm,
                             f.BytPerLn,
                             f.PadPerLn,
                             static_cast<int32_t>(f.tChannel),
                             static_cast<int32_t>(f.tImage),
                             static_cast<int32_t>(f.tOrientate),
                             f.tContent,
                             f.tDesired};
  for (const int32_t w : words) cursor.WriteI32(w);
  cursor.Write(f.Name, sizeof f.Name);
  return cursor.WriteI64(f.TmPerBm);
}

void QVReadImgFormatRaw(CQVByteReader& cursor, SQVImgFormat& f) noexcept {
  int32_t words[12] = {};
  for (int32_t& w : words) cursor.ReadI32(w);
  f.Width = words[0];
  f.Height = words[1];
  f.ChnPerPx = words[2];
  f.BitPerPx = words[3];
  f.BytPerBm = words[4];
  f.BytPerLn = words[5];
  f.PadPerLn = words[6];
  f.tChannel = static_cast<uint32_t>(words[7]);
  f.tImage = static_cast<uint32_t>(words[8]);
  f.tOrientate = static_cast<uint32_t>(words[9]);
  f.tContent = words[10];
  f.tDesired = words[11];
  cursor.Read(f.Name, sizeof f.Name);
  cursor.ReadI64(f.TmPerBm);
}

bool QVImgFormatIsNone(const SQVImgFormat& format) noexcept {
  SQVImgFormat none;
  none.SetZeroState();
  if (std::memcmp(&format, &none, sizeof none) == 0) return true;
  none.SetResetState();
  return std::memcmp(&format, &none, sizeof none) == 0;
}

bool QVImgFormatIsUsable(const SQVImgFormat& format) noexcept {
  return QVImgFormatIsNone(format) || (format.IsConsistent() == 1 && format.tDesired >= -1);
}
