// The overlap contour set: life cycle, forms, editing images and the
// black-level map.

#include "core/records/params/QVOverlapContourSet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/records/image/QVImgConvert.h"
#include "core/runtime/pools/QVBandPool.h"
#include "platform/xml/Node.h"

namespace {

constexpr const char* kContoursElement = "OverlapContourSet";

float Clamp01(float v) noexcept { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Pixel access of a frame laid out by fmt, in floats.
struct FloatLayout {
  int64_t rowFloats = 0;
  int32_t pixelFloats = 0;
};

FloatLayout LayoutOf(const SQVImgFormat& fmt) noexcept {
  return {fmt.BytPerLn / 4, fmt.BitPerPx / 32};
}

// One delta into a pixel's first k channels. The excess that leaves the
// packed range is spread over the channels that still have room, in up to
// k passes, so that the pixel keeps its total as far as it can.
void ApplyDelta(float* px, int32_t k, float d) noexcept {
  for (int32_t c = 0; c < k; ++c) px[c] += d;
  for (int32_t pass = 0; pass < k; ++pass) {
    double s = 0.0;
    int32_t j = 0;
    for (int32_t c = 0; c < k; ++c) {
      if (d < 0 && px[c] < kQVBlackLevelPackedMin) {
        s += static_cast<double>(px[c]) - kQVBlackLevelPackedMin;
        px[c] = kQVBlackLevelPackedMin;
      } else if (d > 0 && px[c] > kQVBlackLevelPackedMax) {
        s += static_cast<double>(px[c]) - kQVBlackLevelPackedMax;
        px[c] = kQVBlackLevelPackedMax;
      } else {
        ++j;
      }
    }
    if (j == 0 || j == k) break;
    const float share = static_cast<float>(s / j);
    for (int32_t c = 0; c < k; ++c) {
      if (d < 0 ? px[c] > kQVBlackLevelPackedMin : px[c] < kQVBlackLevelPackedMax) px[c] += share;
    }
  }
}

// Packs rows of summed overlap values in place, the fraction first, then
// the margin level from the secondary sums m (pixels of mPixelFloats);
// channels from k on become 0.
void PackRows(float* px, int64_t rowFloats, int32_t pixelFloats, const float* m, int64_t mRowFloats,
              int32_t mPixelFloats, int32_t width, int32_t rows, int32_t channels, int32_t k) noexcept {
  for (int32_t y = 0; y < rows; ++y, px += rowFloats, m += mRowFloats) {
    float* p = px;
    const float* q = m;
    for (int32_t x = 0; x < width; ++x, p += pixelFloats, q += mPixelFloats) {
      for (int32_t c = 0; c < k; ++c) {
        const float overlap = std::min(0.9375f, 0.125f * (p[c] + 0.5f));
        p[c] = std::trunc(std::min(937.5f, 125.0f * (q[c] + 0.5f))) + overlap;
      }
      for (int32_t c = k; c < channels; ++c) p[c] = 0.0f;
    }
  }
}

// The two parts of a packed sample, over n floats each: m becomes the
// margin level's integer part trunc(min(937.5, 125 (m + 0.5))), o the
// overlap level's fraction min(0.9375, 0.125 (o + 0.5)). Four at a time
// where the machine has the instructions, with the same results (the
// minimum keeps the bound for not-a-number, as std::min does; trunc keeps
// the sign of zero and values without a fraction).
void MarginParts(float* m, size_t n) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 half = _mm_set1_ps(0.5f), scale = _mm_set1_ps(125.0f), top = _mm_set1_ps(937.5f);
  const __m128 sign = _mm_set1_ps(-0.0f), whole = _mm_set1_ps(8388608.0f);
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_min_ps(_mm_mul_ps(scale, _mm_add_ps(_mm_loadu_ps(m + i), half)), top);
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, v), whole);
    const __m128 t = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(v)), _mm_and_ps(v, sign));
    _mm_storeu_ps(m + i, _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, v)));
  }
#endif
  for (; i < n; ++i) m[i] = std::trunc(std::min(937.5f, 125.0f * (m[i] + 0.5f)));
}

void OverlapParts(float* o, size_t n) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 half = _mm_set1_ps(0.5f), scale = _mm_set1_ps(0.125f), top = _mm_set1_ps(0.9375f);
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_ps(o + i, _mm_min_ps(_mm_mul_ps(scale, _mm_add_ps(_mm_loadu_ps(o + i), half)), top));
  }
#endif
  for (; i < n; ++i) o[i] = std::min(0.9375f, 0.125f * (o[i] + 0.5f));
}

// Rows of the map and of the secondary frame are summed and packed in bands
// this high, which stay in a core's cache, and then written out once.
constexpr int32_t kBandRows = 8;

// Copies n bytes, past the cache where the machine allows: the frames are
// written once and not read back soon.
void StreamOut(uint8_t* dst, const uint8_t* src, size_t n) noexcept {
#if defined(__SSE2__)
  const size_t head = std::min(n, (16 - reinterpret_cast<uintptr_t>(dst) % 16) % 16);
  std::memcpy(dst, src, head);
  dst += head;
  src += head;
  n -= head;
  for (; n >= 16; n -= 16, dst += 16, src += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
  }
#endif
  std::memcpy(dst, src, n);
}

void StreamOutDone() noexcept {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// The state a frame has after it was cleared and filled.
void MarkFilled(SQVImgFrame& frame) noexcept {
  frame.tFill = 1;
  frame.tmStamp = 0;
  frame.tmDelta = 0;
  frame.qPerfCount = 0;
}

// The render and the packing of the map done band by band: what the plain
// way (both frames cleared, summed over the whole image, then packed) leaves
// in the map frame and in the secondary frame, with each byte written once.
// False when a step does not go through (a contour that cannot be
// rasterised, memory): the caller then takes the plain way, which writes
// every byte of both frames again.
bool RenderPackedInBands(SQVContourGroups& contours, SQVImgFrame& target, const SQVImgFormat& fmt,
                         SQVImgBuffer& others, bool combined) noexcept {
  const int32_t width = fmt.Width;
  const int32_t height = fmt.Height;
  SQVImgFrame* second = others.frames.count > 1 ? others.frames[1] : nullptr;
  const int64_t rowBytes = fmt.BytPerLn;
  const int64_t secondRowBytes = others.fmt.BytPerLn;
  if (rowBytes <= 0 || rowBytes % 4 != 0 || secondRowBytes <= 0 || secondRowBytes % 4 != 0 ||
      fmt.BitPerPx % 32 != 0 || second == nullptr || second->pData == nullptr || target.pData == nullptr ||
      uint64_t{target.qBytes} < static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height) ||
      uint64_t{second->qBytes} < static_cast<uint64_t>(secondRowBytes) * static_cast<uint64_t>(height) ||
      others.fmt.BitPerPx != 128) {
    return false;
  }
  const int32_t band = std::min(kBandRows, height);
  CQVArrayT<float> block;
  if (block.SetCount(static_cast<uint64_t>(rowBytes + secondRowBytes) / 4 * static_cast<uint64_t>(band)) != 1) {
    return false;
  }
  float* sums = block.buffer;
  float* seconds = sums + rowBytes / 4 * band;
  const int32_t k = fmt.tImage == kQVImgFloatRG ? 1 : std::min(fmt.ChnPerPx, 3);
  const int32_t pixelFloats = fmt.BitPerPx / 32;
  const uint32_t selection = combined ? 3u : 1u;
  for (int32_t row0 = 0; row0 < height; row0 += band) {
    const int32_t rows = std::min(band, height - row0);
    const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(rows);
    const size_t secondBytes = static_cast<size_t>(secondRowBytes) * static_cast<size_t>(rows);
    std::memset(sums, 0, bytes);
    std::memset(seconds, 0, secondBytes);
    if (contours.AccumulateRows(reinterpret_cast<uint8_t*>(sums), rowBytes, fmt, row0, rows, -1, selection,
                                combined ? 1 : 0) != 1 ||
        (!combined && contours.AccumulateRows(reinterpret_cast<uint8_t*>(seconds), secondRowBytes, others.fmt,
                                              row0, rows, -1, 2u, 0) != 1)) {
      StreamOutDone();
      return false;
    }
    if (!combined) StreamOut(second->pData + row0 * secondRowBytes, reinterpret_cast<uint8_t*>(seconds), secondBytes);
    // Packing: both parts of every sample, then their sum in the first k
    // channels and 0 in the others of each pixel (the row padding stays 0).
    for (int32_t y = 0; y < rows; ++y) {
      float* p = sums + y * (rowBytes / 4);
      float* m = seconds + y * (secondRowBytes / 4);
      MarginParts(m, static_cast<size_t>(width) * 4);
      OverlapParts(p, static_cast<size_t>(width) * static_cast<size_t>(pixelFloats));
      if (k == 3 && pixelFloats == 3) {
        for (int32_t x = 0; x < width; ++x, p += 3, m += 4) {
          p[0] = m[0] + p[0];
          p[1] = m[1] + p[1];
          p[2] = m[2] + p[2];
        }
      } else {
        for (int32_t x = 0; x < width; ++x, p += pixelFloats, m += 4) {
          for (int32_t c = 0; c < k; ++c) p[c] = m[c] + p[c];
          for (int32_t c = k; c < pixelFloats; ++c) p[c] = 0.0f;
        }
      }
    }
    StreamOut(target.pData + row0 * rowBytes, reinterpret_cast<uint8_t*>(sums), bytes);
  }
  StreamOutDone();
  const uint64_t used = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
  std::memset(target.pData + used, 0, target.qBytes - used);
  MarkFilled(target);
  if (combined) {
    second->Clear();
  } else {
    const uint64_t secondUsed = static_cast<uint64_t>(secondRowBytes) * static_cast<uint64_t>(height);
    std::memset(second->pData + secondUsed, 0, second->qBytes - secondUsed);
    MarkFilled(*second);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Random source

CQVMixRandom CQVMixRandom::FromClock() noexcept {
  return CQVMixRandom(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

uint32_t CQVMixRandom::Next() noexcept {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

// ---------------------------------------------------------------------------
// Life cycle

void SQVOverlapContourSet::Reset() noexcept {
  contours.Release();
  imgCurrent.ReleaseFrames();
  imgOthers.ReleaseFrames();
  static_cast<SQVOverlapContourSetPlain&>(*this) = SQVOverlapContourSetPlain{};
}

void SQVOverlapContourSet::Clear() noexcept {
  contours.Clear();
  imgCurrent.ReleaseFrames();
  imgOthers.ReleaseFrames();
  static_cast<SQVOverlapContourSetPlain&>(*this) = SQVOverlapContourSetPlain{};
}

int SQVOverlapContourSet::CopyFrom(const SQVOverlapContourSet& source) noexcept {
  if (&source == this) return 1;
  if (contours.CopyFrom(source.contours) != 1) return 0;
  if (imgCurrent.CopyFrom(source.imgCurrent) != 1) return 0;
  if (imgOthers.CopyFrom(source.imgOthers) != 1) return 0;
  static_cast<SQVOverlapContourSetPlain&>(*this) = source;
  return 1;
}

int SQVOverlapContourSet::CopyWithoutImages(const SQVOverlapContourSet& source) noexcept {
  if (&source == this) return 1;
  if (contours.CopyContoursFrom(source.contours) != 1) return 0;
  static_cast<SQVOverlapContourSetPlain&>(*this) = source;
  fImgValid = 0;
  return 1;
}

int SQVOverlapContourSet::SetContours(const SQVContourGroups& source, int32_t keep) noexcept {
  if (source.bInit == 0) return 0;
  const bool remember = bInit != 0 && keep != 0;
  const float gain = adjustGain;
  const float power = powerValue;
  const int32_t param = fParam;
  Clear();
  if (contours.CopyFrom(source) != 1) {
    Reset();
    return -1;
  }
  bInit = 1;
  Validate();
  if (remember) {
    adjustGain = gain;
    powerValue = power;
    fParam = param;
  }
  return 1;
}

int SQVOverlapContourSet::Validate() noexcept {
  if (!HasContours()) {
    iCurrContour = -1;
  } else {
    iCurrContour = std::clamp<int64_t>(iCurrContour, 0, static_cast<int64_t>(contours.groups.count) - 1);
  }
  adjustGain = Clamp01(adjustGain);
  powerValue = Clamp01(powerValue);
  for (float& g : gains) g = Clamp01(g);
  if (postProcFilterSz < 0) postProcFilterSz = 0;
  if (postProcMixDist < 1) postProcMixDist = 1;
  if (tPostProc < kQVPostProcBox || tPostProc > kQVPostProcSoftenBoth) tPostProc = kQVPostProcBox;
  return 1;
}

// ---------------------------------------------------------------------------
// XML

int SQVOverlapContourSet::ReadXml(platform::xml::Node element, const int32_t* /*fileVersion*/) {
  if (!element) return 0;
  Clear();
  const int32_t init = element.AttributeInt32("bInit").value_or(0);
  if (init == 0) return 1;
  iCurrContour = std::max(element.AttributeInt32("iCurrContour").value_or(-1), -1);
  adjustGain = element.AttributeFloat("adjustGain").value_or(0.0f);
  powerValue = element.AttributeFloat("powerValue").value_or(0.5f);
  for (int32_t i = 0; i < kQVOverlapGainCount; ++i) {
    gains[i] = element.AttributeFloat("gain" + std::to_string(i)).value_or(1.0f);
  }
  postProcFilterSz = element.AttributeInt32("postProcFilterSz").value_or(0);
  postProcMixDist = element.AttributeInt32("postProcMixDist").value_or(1);
  tPostProc = element.AttributeInt32("tPostProc").value_or(kQVPostProcBox);
  fParam = element.AttributeInt32("fParam").value_or(kQVOverlapBorderStick) & kQVOverlapParamMask;
  bInit = 1;
  const platform::xml::Node child = element.FirstChildElement(kContoursElement);
  if (!child || contours.ReadXml(child) != 1) {
    Reset();
    return -1;
  }
  Validate();
  return 1;
}

int SQVOverlapContourSet::WriteXml(platform::xml::Node element) const {
  if (!element) return 0;
  if (!element.SetAttributeInt32("bInit", bInit)) return -1;
  if (bInit == 0) return 1;
  bool ok = element.SetAttributeInt32("iCurrContour", iCurrContour) &&
            element.SetAttributeFloat("adjustGain", adjustGain) &&
            element.SetAttributeFloat("powerValue", powerValue);
  for (int32_t i = 0; ok && i < kQVOverlapGainCount; ++i) {
    ok = element.SetAttributeFloat("gain" + std::to_string(i), gains[i]);
  }
  ok = ok && element.SetAttributeInt32("postProcFilterSz", postProcFilterSz) &&
       element.SetAttributeInt32("postProcMixDist", postProcMixDist) &&
       element.SetAttributeInt32("tPostProc", tPostProc) && element.SetAttributeInt32("fParam", fParam);
  if (!ok) return -1;
  platform::xml::Node child = element.AppendElement(kContoursElement);
  if (!child) return -1;
  return contours.WriteXml(child) == 1 ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Binary

int SQVOverlapContourSet::ReadFile(std::FILE* file) noexcept {
  if (file == nullptr) return 0;
  Clear();
  SQVOverlapContourSetPlain plain;
  if (std::fread(&plain, sizeof plain, 1, file) != 1 || contours.ReadFile(file) != 1) {
    Reset();
    return -1;
  }
  static_cast<SQVOverlapContourSetPlain&>(*this) = plain;
  if (bInit != 0) Validate();
  return 1;
}

int SQVOverlapContourSet::ReadBlock(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  Clear();
  SQVOverlapContourSetPlain plain;
  if (cursor.Read(&plain, sizeof plain) != 1 || contours.ReadStream(cursor) != 1) {
    Reset();
    return -1;
  }
  static_cast<SQVOverlapContourSetPlain&>(*this) = plain;
  if (bInit != 0) Validate();
  return 1;
}

int SQVOverlapContourSet::WriteBlock(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  const SQVOverlapContourSetPlain& plain = *this;
  if (cursor.Write(&plain, sizeof plain) != 1) return -1;
  return contours.WriteStream(cursor) == 1 ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Editing images

int SQVOverlapContourSet::PrepareImages() noexcept {
  const int32_t w = contours.imgSpaceW;
  const int32_t h = contours.imgSpaceH;
  if (w <= 0 || h <= 0) return 0;
  if (imgOthers.fmt.Width != w || imgOthers.fmt.Height != h || imgOthers.fmt.tImage != kQVImgFloatBGRA ||
      imgOthers.frames.count < 2 || imgOthers.frames[0] == nullptr || imgOthers.frames[1] == nullptr) {
    fImgValid &= ~(kQVImgValidMain | kQVImgValidSecond);
    if (imgOthers.Prepare(w, h, kQVImgFloatBGRA, 2, 1) != 1) return -1;
  }
  if (imgCurrent.fmt.Width == w && imgCurrent.fmt.Height == h && imgCurrent.fmt.tImage == kQVImgGray &&
      imgCurrent.frames.count >= 1 && imgCurrent.frames[0] != nullptr) {
    return 1;
  }
  fImgValid &= ~kQVImgValidCurrent;
  return imgCurrent.Prepare(w, h, kQVImgGray, 1, 1) == 1 ? 1 : -1;
}

int SQVOverlapContourSet::UpdateImages() noexcept {
  if (PrepareImages() != 1) return -1;
  const bool combined = (fParam & kQVOverlapCombined) != 0;
  if ((fImgValid & kQVImgValidCurrent) == 0) {
    if (iCurrContour >= 0) {
      const int r = contours.RenderGroupToImage(&imgCurrent, iCurrContour, combined ? 1 : 0);
      if (r != 1) return r;
    } else {
      imgCurrent.frames[0]->Clear();
      imgCurrent.frames[0]->tFill = 1;
    }
    fImgValid |= kQVImgValidCurrent;
  }
  if ((fImgValid & kQVImgValidMain) == 0) {
    const int r =
        contours.AccumulateIntoImage(&imgOthers, 0, iCurrContour, combined ? 3u : 1u, combined ? 1 : 0);
    if (r != 1) return r;
    fImgValid |= kQVImgValidMain;
  }
  if ((fImgValid & kQVImgValidSecond) == 0) {
    if (combined) {
      imgOthers.frames[1]->Clear();
    } else {
      const int r = contours.AccumulateIntoImage(&imgOthers, 1, iCurrContour, 2u, 0);
      if (r != 1) return r;
    }
    fImgValid |= kQVImgValidSecond;
  }
  return 1;
}

int SQVOverlapContourSet::GetImage(void* dst, uint32_t dstType, int32_t dstStride, int32_t width,
                                   int32_t height, int32_t bMain) noexcept {
  if (bInit == 0) return 0;
  if (UpdateImages() != 1) return -1;
  if (dst == nullptr || dstStride <= 0 || width != contours.imgSpaceW || height != contours.imgSpaceH) return 0;
  const SQVImgFrame* frame = imgOthers.frames[bMain != 0 ? 0 : 1];
  return QVConvertPixelRows(dst, dstType, static_cast<uint32_t>(dstStride), frame->pData, imgOthers.fmt.tImage,
                            static_cast<uint32_t>(imgOthers.fmt.BytPerLn), static_cast<uint32_t>(width),
                            static_cast<uint32_t>(height), nullptr) == 1
             ? 1
             : -1;
}

// ---------------------------------------------------------------------------
// Post-processing passes

int QVBlackLevelBoxFilter(const float* src, float* dst, int32_t width, int32_t height, int32_t channels,
                          int64_t stride, int32_t b) noexcept {
  if (src == nullptr || dst == nullptr || width <= 0 || height <= 0 || channels <= 0 || b < 0) return 0;
  const int64_t rowSamples = int64_t{width} * channels;
  // Column sums over the rows of the window, then a sliding sum along the row.
  CQVArrayT<double> columns;
  if (columns.SetCount(static_cast<uint64_t>(rowSamples)) != 1) return 0;
  double* col = columns.buffer;
  std::fill(col, col + rowSamples, 0.0);
  for (int32_t r = 0; r <= std::min(b, height - 1); ++r) {
    const float* row = src + r * stride;
    for (int64_t s = 0; s < rowSamples; ++s) col[s] += row[s];
  }
  for (int32_t i = 0; i < height; ++i) {
    if (i > 0) {
      if (i + b < height) {
        const float* in = src + int64_t{i + b} * stride;
        for (int64_t s = 0; s < rowSamples; ++s) col[s] += in[s];
      }
      if (i - b - 1 >= 0) {
        const float* out = src + int64_t{i - b - 1} * stride;
        for (int64_t s = 0; s < rowSamples; ++s) col[s] -= out[s];
      }
    }
    const int32_t rowsIn = std::min(height - 1, i + b) - std::max(0, i - b) + 1;
    float* out = dst + i * stride;
    for (int32_t c = 0; c < channels; ++c) {
      double sum = 0.0;
      for (int32_t j = 0; j <= std::min(b, width - 1); ++j) sum += col[int64_t{j} * channels + c];
      for (int32_t j = 0; j < width; ++j) {
        const int32_t colsIn = std::min(width - 1, j + b) - std::max(0, j - b) + 1;
        out[int64_t{j} * channels + c] = static_cast<float>(sum / (double{1.0} * rowsIn * colsIn));
        if (j + b + 1 < width) sum += col[int64_t{j + b + 1} * channels + c];
        if (j - b >= 0) sum -= col[int64_t{j - b} * channels + c];
      }
    }
  }
  return 1;
}

void QVBlackLevelSoftenRows(const float* grey, float* delta, int32_t width, int32_t height, int64_t stride,
                            int32_t b, int32_t kind, int32_t row0, int32_t rows) noexcept {
  const double peak = 2.0 * b * b + 1.0;
  const double reach = static_cast<double>(b) + 1.0;
  for (int32_t i = row0; i < row0 + rows; ++i) {
    const int32_t r0 = std::max(0, i - b);
    const int32_t r1 = std::min(height - 1, i + b);
    for (int32_t j = 0; j < width; ++j) {
      const float w = grey[i * stride + j];
      const int32_t c0 = std::max(0, j - b);
      const int32_t c1 = std::min(width - 1, j + b);
      double weights = 0.0;
      double sum = 0.0;
      int32_t nearest = INT32_MAX;
      int32_t t = 0;
      for (int32_t r = r0; r <= r1; ++r) {
        const float* row = grey + r * stride;
        const int32_t dr = r - i;
        for (int32_t c = c0; c <= c1; ++c) {
          const float a = row[c];
          const bool counts = kind == kQVPostProcSoftenDown ? a < w : kind == kQVPostProcSoftenUp ? a > w : a != w;
          if (!counts) continue;
          const int32_t dc = c - j;
          const int32_t d2 = dr * dr + dc * dc;
          const double weight = peak - d2;
          weights += weight;
          sum += weight * a;
          if (d2 < nearest) {
            nearest = d2;
            t = std::max(std::abs(dr), std::abs(dc));
          }
        }
      }
      float d = 0.0f;
      if (nearest != INT32_MAX) {
        const double mean = sum / weights;
        const double f = t / reach;
        d = static_cast<float>(mean + (w - mean) * f * f) - w;
      }
      delta[i * stride + j] = d;
    }
  }
}

// ---------------------------------------------------------------------------
// The black-level map

int SQVOverlapContourSet::ApplyToImage(SQVImgBuffer* image, int32_t frame, IQVMixRandom* random,
                                       SQVBandPool* bandPool) noexcept {
  if (bInit == 0 || image == nullptr || frame < 0 || static_cast<uint64_t>(frame) >= image->frames.count) return 0;
  SQVImgFrame* target = image->frames[frame];
  const SQVImgFormat& fmt = image->fmt;
  if (target == nullptr || target->pData == nullptr || fmt.Width != contours.imgSpaceW ||
      fmt.Height != contours.imgSpaceH || fmt.tChannel != kQVChnF32 || fmt.ChnPerPx <= 0) {
    return 0;
  }
  if (PrepareImages() != 1) return 0;

  const bool combined = (fParam & kQVOverlapCombined) != 0;
  const int32_t width = fmt.Width;
  const int32_t height = fmt.Height;
  const FloatLayout lay = LayoutOf(fmt);
  const int32_t channels = fmt.ChnPerPx;
  float* pixels = reinterpret_cast<float*>(target->pData);
  if (!RenderPackedInBands(contours, *target, fmt, imgOthers, combined)) {
    // The plain way: both frames rendered whole, then packed.
    int r = contours.AccumulateIntoImage(image, frame, -1, combined ? 3u : 1u, combined ? 1 : 0);
    if (r != 1) return r;
    if (combined) {
      imgOthers.frames[1]->Clear();
    } else {
      r = contours.AccumulateIntoImage(&imgOthers, 1, -1, 2u, 0);
      if (r != 1) return r;
    }
    const FloatLayout second = LayoutOf(imgOthers.fmt);
    const int32_t k = fmt.tImage == kQVImgFloatRG ? 1 : std::min(channels, 3);
    PackRows(pixels, lay.rowFloats, lay.pixelFloats, reinterpret_cast<const float*>(imgOthers.frames[1]->pData),
             second.rowFloats, second.pixelFloats, width, height, channels, k);
  }
  fImgValid &= ~kQVImgValidSecond;
  target->tFill = 1;

  const int32_t b = postProcFilterSz;
  if (b < 1 || !combined) return 1;
  // Working memory that cannot be had leaves the packed map.
  const uint64_t samples = static_cast<uint64_t>(height) * static_cast<uint64_t>(lay.rowFloats);
  CQVArrayT<float> work;
  if (work.SetCount(samples) != 1) return 1;

  if (tPostProc == kQVPostProcBox) {
    if (QVBlackLevelBoxFilter(pixels, work.buffer, width, height, lay.pixelFloats, lay.rowFloats, b) != 1) return 1;
  } else {
    SQVImgBuffer grey;
    if (grey.Prepare(width, height, kQVImgFloatGray, 2, 1) != 1) return 1;
    if (QVConvertImgData(grey.frames[1], &grey.fmt, target->pData, &fmt) != 1) return 1;
    const int64_t greyStride = grey.fmt.BytPerLn / 4;
    const float* g = reinterpret_cast<const float*>(grey.frames[1]->pData);
    float* delta = reinterpret_cast<float*>(grey.frames[0]->pData);
    const int32_t kind = tPostProc;
    bool done = false;
    if (bandPool != nullptr && bandPool->started != 0) {
      int32_t sum = 0;
      const QVBandCallable band = [&](int32_t, int32_t y, int32_t, int32_t rows) {
        QVBlackLevelSoftenRows(g, delta, width, height, greyStride, b, kind, y, rows);
        return 0;
      };
      done = bandPool->Run(&sum, band, SQVBandRect{0, 0, width, height}) == 1;
    }
    if (!done) QVBlackLevelSoftenRows(g, delta, width, height, greyStride, b, kind, 0, height);
    std::memcpy(work.buffer, pixels, samples * sizeof(float));
    const int32_t kd = std::min(channels, 3);
    for (int32_t y = 0; y < height; ++y) {
      float* px = work.buffer + y * lay.rowFloats;
      const float* dl = delta + y * greyStride;
      for (int32_t x = 0; x < width; ++x, px += lay.pixelFloats) {
        if (dl[x] != 0.0f) ApplyDelta(px, kd, dl[x]);
      }
    }
  }

  // Mixing: each pixel taken from the work frame with probability 1 / dist.
  const int32_t dist = postProcMixDist;
  if (dist < 2) {
    std::memcpy(pixels, work.buffer, samples * sizeof(float));
  } else {
    CQVMixRandom clockSeeded = CQVMixRandom::FromClock();
    IQVMixRandom& source = random != nullptr ? *random : clockSeeded;
    const size_t pixelBytes = static_cast<size_t>(lay.pixelFloats) * sizeof(float);
    for (int32_t y = 0; y < height; ++y) {
      float* px = pixels + y * lay.rowFloats;
      const float* wk = work.buffer + y * lay.rowFloats;
      for (int32_t x = 0; x < width; ++x, px += lay.pixelFloats, wk += lay.pixelFloats) {
        if (source.Next() % static_cast<uint32_t>(dist) == 0) std::memcpy(px, wk, pixelBytes);
      }
    }
  }
  target->tFill = 1;
  return 1;
}
