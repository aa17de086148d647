// The projector mask's record operations, its bitmap, its rendering and its
// control data. The stored forms (XML, byte stream, raw file) are in
// QVPrjMaskForms.cpp.

#include "core/records/params/QVPrjMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/records/image/QVImgConvert.h"
#include "core/records/image/QVImgFiles.h"
#include "core/records/image/QVImgFormat.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

// Work buffers stay below 2^31 bytes: the front ends take their sizes as int.
constexpr uint64_t kMaxWorkBytes = 0x7FFFFFFFu;

SQVPrjMaskPlain& PlainOf(SQVPrjMask& mask) { return mask; }
const SQVPrjMaskPlain& PlainOf(const SQVPrjMask& mask) { return mask; }

// A one-frame format of type 0 (first row at the top) of that size.
bool InitBgr(SQVImgFormat& format, int32_t width, int32_t height) {
  return format.Init(width, height, kQVImgBGR, nullptr, 1, 0, 0, 0) == 1;
}

// Frame 0 with pixels for every row the format describes, or null.
const SQVImgFrame* UsableFrame0(const SQVImgBuffer& image) {
  const SQVImgFrame* frame = image.GetFrame(0);
  if (frame == nullptr || frame->pData == nullptr) return nullptr;
  if (image.fmt.IsConsistent() == 0 || frame->qBytes < static_cast<uint32_t>(image.fmt.BytPerBm))
    return nullptr;
  return frame;
}

// ---------------------------------------------------------------------------
// Colour treatment

// The exponent of a normalised gamma: 0 -> 0.001, 0.5 -> 1, 1 -> 5.
float ExponentOf(float gamma) {
  if (gamma > 0.5f) return std::min(5.0f, (gamma - 0.5f) * 2.0f * 4.0f + 1.0f);
  return std::max(0.001f, 2.0f * gamma);
}

// trunc(255 x), below 0 (and NaN, as a negative base raised to a fraction
// gives) 0, above 255 255. Through the SSE minimum and maximum: written as
// comparisons the compiler branches on every sample, and on soft mask edges
// those branches go either way.
inline uint8_t ToByte(float x) {
  __m128 p = _mm_mul_ss(_mm_set_ss(x), _mm_set_ss(255.0f));
  // maxss gives its second operand for NaN.
  p = _mm_min_ss(_mm_max_ss(p, _mm_setzero_ps()), _mm_set_ss(255.0f));
  return static_cast<uint8_t>(_mm_cvttss_si32(p));
}

// x above 1 becomes 1; NaN stays NaN (minss gives its second operand).
inline float ClipAtOne(float x) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(1.0f), _mm_set_ss(x))); }

// One pixel in saturation mode: the prepared values of the three channels
// from their tables, pulled apart from their minimum by e, clipped at 1 with
// kClip.
template <bool kClip>
inline void SaturatePixel(const float (&table)[3][256], float e, uint8_t* px) {
  float x0 = table[0][px[0]];
  float x1 = table[1][px[1]];
  float x2 = table[2][px[2]];
  const float m = std::min(x0, std::min(x1, x2));
  x0 = (x0 - m) * e + m;
  x1 = (x1 - m) * e + m;
  x2 = (x2 - m) * e + m;
  if constexpr (kClip) {
    x0 = ClipAtOne(x0);
    x1 = ClipAtOne(x1);
    x2 = ClipAtOne(x2);
  }
  px[0] = ToByte(x0);
  px[1] = ToByte(x1);
  px[2] = ToByte(x2);
}

// The same for four pixels at once, operation for operation, so that both
// give the same bytes.
template <bool kClip>
inline void SaturateFour(const float (&table)[3][256], __m128 e, uint8_t* px) {
  const auto column = [&](int i) {
    return _mm_setr_ps(table[i][px[i]], table[i][px[3 + i]], table[i][px[6 + i]], table[i][px[9 + i]]);
  };
  __m128 x[3] = {column(0), column(1), column(2)};
  const __m128 m = _mm_min_ps(_mm_min_ps(x[2], x[1]), x[0]);
  alignas(16) int32_t bytes[3][4];
  for (int i = 0; i < 3; ++i) {
    x[i] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x[i], m), e), m);
    if constexpr (kClip) x[i] = _mm_min_ps(_mm_set1_ps(1.0f), x[i]);
    __m128 p = _mm_mul_ps(x[i], _mm_set1_ps(255.0f));
    p = _mm_min_ps(_mm_max_ps(p, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes[i]), _mm_cvttps_epi32(p));
  }
  for (int n = 0; n < 4; ++n) {
    px[3 * n] = static_cast<uint8_t>(bytes[0][n]);
    px[3 * n + 1] = static_cast<uint8_t>(bytes[1][n]);
    px[3 * n + 2] = static_cast<uint8_t>(bytes[2][n]);
  }
}

template <bool kClip>
void SaturateRows(const float (&table)[3][256], float e, uint64_t width, uint64_t height, uint64_t stride,
                  uint8_t* pixels) {
  const __m128 e4 = _mm_set1_ps(e);
  for (uint64_t y = 0; y < height; ++y) {
    uint8_t* px = pixels + y * stride;
    uint64_t n = 0;
    for (; n + 4 <= width; n += 4, px += 12) SaturateFour<kClip>(table, e4, px);
    for (; n < width; ++n, px += 3) SaturatePixel<kClip>(table, e, px);
  }
}

struct SQVChannelTreatment {
  float scale;
  float inverse;
};

// Scale, inversion and black point of one channel value.
float Prepared(uint32_t c, const SQVChannelTreatment& t, bool invert, float blackPt) {
  float x = static_cast<float>(c) * t.scale / 255.0f;
  if (invert) {
    const float k = 2.0f * t.inverse;
    x = k <= 1.0f ? k * (1.0f - x) : (k - 1.0f) * x + (1.0f - x);
  }
  return x + blackPt;
}

// Every channel depends on its own byte alone except in saturation mode,
// which mixes the three through their minimum. So the gamma mode is a table
// of 256 output bytes per channel, and the saturation mode a table of the
// prepared values with the mixing done per pixel: the same arithmetic as
// per pixel, without an exponent per sample.
void ApplyColour(const SQVPrjMaskPlain& p, const SQVImgFormat& format, uint8_t* pixels) {
  const SQVChannelTreatment channels[3] = {{p.paramScaleRed, p.paramScaleInverseRed},
                                           {p.paramScaleGreen, p.paramScaleInverseGreen},
                                           {p.paramScaleBlue, p.paramScaleInverseBlue}};
  const bool invert = (p.fKindOf & kQVMaskInvert) != 0;
  const bool clip = (p.fKindOf & kQVMaskClip) != 0;
  const float e = ExponentOf(p.paramGamma);
  const auto width = static_cast<uint64_t>(format.Width);
  const auto height = static_cast<uint64_t>(format.Height);
  const auto stride = static_cast<uint64_t>(format.BytPerLn);

  if ((p.fKindOf & kQVMaskSaturate) == 0) {
    uint8_t table[3][256];
    for (int i = 0; i < 3; ++i) {
      for (uint32_t c = 0; c < 256; ++c) {
        float x = Prepared(c, channels[i], invert, p.paramBlackPt);
        if (clip && x > 1.0f) x = 1.0f;
        table[i][c] = ToByte(std::pow(x, e));
      }
    }
    for (uint64_t y = 0; y < height; ++y) {
      uint8_t* px = pixels + y * stride;
      for (uint64_t n = 0; n < width; ++n, px += 3) {
        px[0] = table[0][px[0]];
        px[1] = table[1][px[1]];
        px[2] = table[2][px[2]];
      }
    }
    return;
  }

  float table[3][256];
  for (int i = 0; i < 3; ++i) {
    for (uint32_t c = 0; c < 256; ++c) table[i][c] = Prepared(c, channels[i], invert, p.paramBlackPt);
  }
  if (clip) {
    SaturateRows<true>(table, e, width, height, stride, pixels);
  } else {
    SaturateRows<false>(table, e, width, height, stride, pixels);
  }
}

struct BitmapHeaderDeleter {
  void operator()(uint8_t* p) const noexcept { delete[] p; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Record

void SQVPrjMask::Reset() noexcept {
  MaskBmp.Reset();
  MaskDef.Release();
  PlainOf(*this) = SQVPrjMaskPlain{};
}

void SQVPrjMask::Clear() noexcept {
  MaskBmp.Reset();
  MaskDef.Clear();
  PlainOf(*this) = SQVPrjMaskPlain{};
}

int SQVPrjMask::CopyFrom(const SQVPrjMask& source) noexcept {
  if (&source == this) return 1;
  PlainOf(*this) = PlainOf(source);
  if (MaskBmp.CopyFrom(source.MaskBmp) != 1) return 0;
  return MaskDef.CopyFrom(source.MaskDef) == 1 ? 1 : 0;
}

int SQVPrjMask::Assign(const SQVPrjMask* source) noexcept {
  if (source == nullptr) {
    Reset();
    return 1;
  }
  return CopyFrom(*source);
}

int SQVPrjMask::SetMaskDefFromText(const char* bytes, size_t length) noexcept {
  MaskDef.Clear();
  if (bytes == nullptr) length = 0;
  // The bytes, a zero byte to make them whole units, one zero unit.
  const uint64_t units = (static_cast<uint64_t>(length) + 1) / 2 + 1;
  if (MaskDef.SetCount(units) != 1) {
    MaskDef.Clear();
    return 0;
  }
  std::memset(MaskDef.buffer, 0, units * 2);
  if (length != 0) std::memcpy(MaskDef.buffer, bytes, length);
  return 1;
}

// ---------------------------------------------------------------------------
// Bitmap

int SQVPrjMask::Create(int32_t w, int32_t h, int32_t makeBitmap) noexcept {
  Reset();
  if (makeBitmap != 0 && w > 0 && h > 0) {
    const float columns = static_cast<float>(w) / static_cast<float>(h) * 128.0f;
    // A view too narrow for one column, or so wide that the column count
    // leaves the int range, has no blank bitmap.
    SQVImgFormat format;
    if (!(columns >= 1.0f && columns < 2147483648.0f) ||
        format.Init(static_cast<int32_t>(columns), kQVMaskBitmapHeight, kQVImgGray, nullptr, 1, 0, 0, 0) !=
            1 ||
        MaskBmp.Create(&format, 0) != 1 || MaskBmp.FillFrameByte(0, 255) != 1) {
      Reset();
      return -1;
    }
  }
  ViewW = std::max(w, 0);
  ViewH = std::max(h, 0);
  return 1;
}

int SQVPrjMask::HasBitmap() const noexcept {
  return MaskBmp.frames.count >= 1 && MaskBmp.frames[0] != nullptr && MaskBmp.fmt.Width > 0 &&
                 MaskBmp.fmt.Height > 0
             ? 1
             : 0;
}

int SQVPrjMask::SetBitmapFromImage(const SQVImgBuffer& image) noexcept {
  if (&image == &MaskBmp) {
    // Taking the own bitmap: convert from a copy, as the bitmap is rebuilt.
    SQVImgBuffer copy;
    if (copy.CopyFrom(image) != 1) {
      Reset();
      return -1;
    }
    return SetBitmapFromImage(copy);
  }
  const SQVImgFrame* source = UsableFrame0(image);
  if (source == nullptr || image.fmt.Width <= 0 || image.fmt.Height <= 0) return 0;
  SQVImgFormat format;
  if (!InitBgr(format, image.fmt.Width, image.fmt.Height) || MaskBmp.Create(&format, 0) != 1 ||
      QVConvertImgData(MaskBmp.frames[0], &MaskBmp.fmt, source->pData, &image.fmt) != 1) {
    Reset();
    return -1;
  }
  if (ViewW <= 0 || ViewH <= 0) {
    ViewW = image.fmt.Width;
    ViewH = image.fmt.Height;
  }
  return 1;
}

int SQVPrjMask::RenderToImage(SQVImgBuffer* output) const noexcept {
  if (output == nullptr) return 0;
  if (output == &MaskBmp) return -1;
  if (HasBitmap() == 0) {
    output->Reset();
    return 0;
  }
  const SQVImgFrame* source = UsableFrame0(MaskBmp);
  SQVImgFormat format;
  if (source == nullptr || !InitBgr(format, MaskBmp.fmt.Width, MaskBmp.fmt.Height) ||
      output->Create(&format, 0) != 1 ||
      QVConvertImgData(output->frames[0], &output->fmt, source->pData, &MaskBmp.fmt) != 1) {
    output->Reset();
    return -1;
  }
  if ((fKindOf & kQVMaskApplyColor) != 0) ApplyColour(*this, output->fmt, output->frames[0]->pData);
  return 1;
}

// ---------------------------------------------------------------------------
// Control data

int SQVPrjMask::ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept {
  if (record == nullptr || record->initBuffer == nullptr || record->initSize < kQVPrjMaskCtrlInitSize ||
      record->type != kQVGUICtrlPrjMask) {
    return 0;
  }
  std::unique_ptr<uint8_t[], BitmapHeaderDeleter> header;
  uint64_t headerBytes = 0;
  const SQVImgFrame* frame = nullptr;
  if (HasBitmap() == 1) {
    uint8_t* raw = nullptr;
    int32_t rawSize = 0;
    if (QVImgFormatToBitmapInfo(&raw, &rawSize, MaskBmp.fmt, 1) != 1) return -1;
    header.reset(raw);
    headerBytes = static_cast<uint64_t>(rawSize);
    frame = MaskBmp.frames[0];
  }
  const uint64_t pixelBytes = frame != nullptr && frame->pData != nullptr ? frame->qBytes : 0;
  const uint64_t bitmapBytes = headerBytes + pixelBytes;
  const uint64_t defBytes = MaskDef.count * 2;
  const uint64_t total = bitmapBytes + defBytes;
  if (MaskDef.count > kMaxWorkBytes || total > kMaxWorkBytes) return -1;

  if (total == 0) {
    QVDestroyWorkBuffer(record);
  } else {
    if (QVCreateWorkBuffer(record, static_cast<size_t>(total), nullptr) != 1) return -1;
    uint8_t* at = record->workBuffer;
    if (headerBytes != 0) std::memcpy(at, header.get(), headerBytes);
    if (pixelBytes != 0) std::memcpy(at + headerBytes, frame->pData, pixelBytes);
    if (defBytes != 0) std::memcpy(at + bitmapBytes, MaskDef.buffer, defBytes);
  }

  SQVPrjMaskCtrlInit init;
  init.bMaskSet = bMaskSet;
  init.ViewW = ViewW;
  init.ViewH = ViewH;
  init.fKindOf = fKindOf;
  init.paramScaleRed = paramScaleRed;
  init.paramScaleGreen = paramScaleGreen;
  init.paramScaleBlue = paramScaleBlue;
  init.paramBlackPt = paramBlackPt;
  init.paramGamma = paramGamma;
  init.paramScaleInverseRed = paramScaleInverseRed;
  init.paramScaleInverseGreen = paramScaleInverseGreen;
  init.paramScaleInverseBlue = paramScaleInverseBlue;
  init.qBitmapBytes = static_cast<uint32_t>(bitmapBytes);
  init.qMaskDefBytes = static_cast<uint32_t>(defBytes);
  std::memset(record->initBuffer, 0, record->initSize);
  std::memcpy(record->initBuffer, &init, sizeof init);
  return 1;
}
