// The frame-operation dispatcher, averaging, gamma, clamping and the
// empty-pixel test.

#include "core/records/image/QVImgOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/records/image/QVImgConvert.h"
#include "core/records/image/QVImgOpsShared.h"
#include "core/records/image/QVImgStats.h"
#include "core/runtime/base/QVMem.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace qv_imgops;

namespace {

// ---------------------------------------------------------------------------
// Differences

void AbsDiffBytes(uint8_t* d, const uint8_t* a, const uint8_t* b, uint64_t n) {
  uint64_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)));
  }
#endif
  for (; i < n; ++i) d[i] = static_cast<uint8_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
}

void SubBytes(uint8_t* d, const uint8_t* a, const uint8_t* b, uint64_t n) {
  uint64_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_subs_epu8(x, y));
  }
#endif
  for (; i < n; ++i) d[i] = static_cast<uint8_t>(a[i] > b[i] ? a[i] - b[i] : 0);
}

void AbsDiffFloats(uint8_t* d, const uint8_t* a, const uint8_t* b, uint64_t n) {
  uint64_t i = 0;
#if defined(__SSE2__)
  const __m128 sign = _mm_set1_ps(-0.0f);
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(a + 4 * i));
    const __m128 y = _mm_loadu_ps(reinterpret_cast<const float*>(b + 4 * i));
    _mm_storeu_ps(reinterpret_cast<float*>(d + 4 * i), _mm_andnot_ps(sign, _mm_sub_ps(x, y)));
  }
#endif
  for (; i < n; ++i) StoreF(d + 4 * i, std::fabs(LoadF(a + 4 * i) - LoadF(b + 4 * i)));
}

// max(0, a - b): a NaN difference gives 0.
void SubFloats(uint8_t* d, const uint8_t* a, const uint8_t* b, uint64_t n) {
  uint64_t i = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(a + 4 * i));
    const __m128 y = _mm_loadu_ps(reinterpret_cast<const float*>(b + 4 * i));
    _mm_storeu_ps(reinterpret_cast<float*>(d + 4 * i), _mm_max_ps(_mm_sub_ps(x, y), zero));
  }
#endif
  for (; i < n; ++i) {
    const float v = LoadF(a + 4 * i) - LoadF(b + 4 * i);
    StoreF(d + 4 * i, v > 0.0f ? v : 0.0f);
  }
}

using Kernel = void (*)(uint8_t*, const uint8_t*, const uint8_t*, uint64_t);

// Operations 7 and 8: bytes row by row without the padding, floats as one
// run over the bitmap.
bool Difference(int32_t op, const SQVImgFormat& f, uint8_t* d, const uint8_t* a, const uint8_t* b) {
  if (f.tChannel == kQVChnF32) {
    (op == kQVImgOpAbsDiff ? AbsDiffFloats : SubFloats)(d, a, b, static_cast<uint64_t>(f.BytPerBm) / 4);
    return true;
  }
  if (f.tChannel != kQVChnU8) return false;
  const Kernel k = op == kQVImgOpAbsDiff ? AbsDiffBytes : SubBytes;
  if (f.PadPerLn == 0) {
    k(d, a, b, static_cast<uint64_t>(f.BytPerBm));
    return true;
  }
  const uint64_t stride = static_cast<uint64_t>(f.BytPerLn);
  const uint64_t rowBytes = static_cast<uint64_t>(f.Width) * static_cast<uint64_t>(f.ChnPerPx);
  for (int32_t r = 0; r < f.Height; ++r) {
    const uint64_t at = static_cast<uint64_t>(r) * stride;
    k(d + at, a + at, b + at, rowBytes);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Thresholds

// The level limited to 0..1; NaN counts as 0.
float LimitLevel(float level) { return level > 0.0f ? (level < 1.0f ? level : 1.0f) : 0.0f; }

// An 8-bit measure lowered by scale x r, truncated and never below 0. The
// lowered value is computed in 32-bit float; NaN gives 0, and values above
// every threshold are limited before the conversion.
inline int32_t Lowered(int32_t s, float scale, float r) {
  const float v = static_cast<float>(s) - scale * r;
  return v > 0.0f ? static_cast<int32_t>(v < 1.0e6f ? v : 1.0e6f) : 0;
}

// The output byte of measure s against the integer threshold t.
inline uint8_t ThresholdByte(bool ramp, int32_t s, int32_t t) {
  if (s >= t) return 255;
  if (!ramp) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(s * 255) / static_cast<float>(t)));
}

#if defined(__SSE2__)
// The output bytes of 16 measures (16-bit, pixels 0-7 in lo, 8-15 in hi)
// against the threshold t, by the scalar rule: the ramp's s x 255 is exact
// in float, and the division is the same IEEE division.
template <bool kRamp>
__attribute__((always_inline)) inline __m128i ThresholdBytes16(__m128i lo, __m128i hi, int32_t t) {
  const __m128i below = _mm_set1_epi16(static_cast<int16_t>(t - 1));
  const __m128i pass = _mm_packs_epi16(_mm_cmpgt_epi16(lo, below), _mm_cmpgt_epi16(hi, below));
  if constexpr (!kRamp) {
    return pass;
  } else {
    const __m128i zero = _mm_setzero_si128();
    const __m128 k255 = _mm_set1_ps(255.0f);
    const __m128 ft = _mm_set1_ps(static_cast<float>(t));
    // Lanes that pass may divide by 0 or exceed 255: the pass mask replaces
    // them.
    auto ramp = [&](__m128i s) { return _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(s), k255), ft)); };
    const __m128i a = _mm_packs_epi32(ramp(_mm_unpacklo_epi16(lo, zero)), ramp(_mm_unpackhi_epi16(lo, zero)));
    const __m128i b = _mm_packs_epi32(ramp(_mm_unpacklo_epi16(hi, zero)), ramp(_mm_unpackhi_epi16(hi, zero)));
    return _mm_or_si128(pass, _mm_andnot_si128(pass, _mm_packus_epi16(a, b)));
  }
}

// Whole groups of 16 grey pixels; returns the pixels done.
template <bool kRamp>
uint32_t ThresholdGreyRow(uint8_t* d, const uint8_t* s, uint32_t w, int32_t t) {
  const __m128i zero = _mm_setzero_si128();
  uint32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    const __m128i out = ThresholdBytes16<kRamp>(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero), t);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), out);
  }
  return x;
}
#endif

#if defined(QV_IMGOPS_SSSE3)
// Whole groups of 16 BGR pixels; returns the pixels done.
template <bool kRamp>
__attribute__((target("ssse3"))) uint32_t ThresholdBgrRow(uint8_t* d, const uint8_t* s, uint32_t w, int32_t t) {
  uint32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    __m128i lo, hi;
    SumBgr16(s + 3 * x, lo, hi);
    StoreGreyBgr16(d + 3 * x, ThresholdBytes16<kRamp>(lo, hi, t));
  }
  return x;
}
#endif

// The pixels of a row done in vectors; the rest go through the table.
template <uint32_t kPx, uint32_t kChn>
uint32_t ThresholdVectorPart([[maybe_unused]] bool ramp, [[maybe_unused]] uint8_t* d,
                             [[maybe_unused]] const uint8_t* s, [[maybe_unused]] uint32_t w,
                             [[maybe_unused]] int32_t t) {
#if defined(QV_IMGOPS_SSSE3)
  if constexpr (kPx == 3 && kChn == 3) {
    if (HaveSsse3()) return ramp ? ThresholdBgrRow<true>(d, s, w, t) : ThresholdBgrRow<false>(d, s, w, t);
  }
#endif
#if defined(__SSE2__)
  if constexpr (kPx == 1) return ramp ? ThresholdGreyRow<true>(d, s, w, t) : ThresholdGreyRow<false>(d, s, w, t);
#endif
  return 0;
}

// Types 0, 1 and 2: the measure is the byte sum of the first kChn channels.
// Without a reference every output byte is a table entry of the measure.
template <uint32_t kPx, uint32_t kChn>
void ThresholdBytes(bool ramp, const SQVImgFormat& f, uint8_t* out, const uint8_t* in, const float* ref,
                    float level) {
  constexpr int32_t kTop = 255 * static_cast<int32_t>(kChn);
  const int32_t t = static_cast<int32_t>(static_cast<float>(kTop) * level);
  uint8_t table[kTop + 1];
  for (int32_t s = 0; s <= kTop; ++s) table[s] = ThresholdByte(ramp, s, t);
  const uint32_t w = static_cast<uint32_t>(f.Width);
  const uint64_t stride = static_cast<uint64_t>(f.BytPerLn);
  for (int32_t r = 0; r < f.Height; ++r) {
    const uint8_t* s = in + static_cast<uint64_t>(r) * stride;
    uint8_t* d = out + static_cast<uint64_t>(r) * stride;
    const float* rr = ref != nullptr ? ref + static_cast<uint64_t>(r) * w : nullptr;
    uint32_t x = rr == nullptr ? ThresholdVectorPart<kPx, kChn>(ramp, d, s, w, t) : 0;
    for (; x < w; ++x) {
      const uint8_t* p = s + x * kPx;
      int32_t sum = p[0];
      if constexpr (kChn == 3) sum += p[1] + p[2];
      uint8_t v;
      if (rr == nullptr) {
        v = table[sum];
      } else {
        v = ThresholdByte(ramp, Lowered(sum, static_cast<float>(kTop), rr[x]), t);
      }
      uint8_t* q = d + x * kPx;
      q[0] = v;
      if constexpr (kChn == 3) {
        q[1] = v;
        q[2] = v;
      }
    }
  }
}

inline float ThresholdFloat(bool ramp, float s, float t) {
  if (!ramp) return s < t ? 0.0f : 1.0f;
  return t > s ? s / t : 1.0f;
}

void ThresholdFloatBgr(bool ramp, const SQVImgFormat& f, uint8_t* out, const uint8_t* in, const float* ref,
                       float level) {
  const float t = 3.0f * level;
  const uint64_t n = static_cast<uint64_t>(f.Width) * static_cast<uint64_t>(f.Height);
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* p = in + 12 * i;
    float s = LoadF(p) + LoadF(p + 4) + LoadF(p + 8);
    if (ref != nullptr) {
      const float v = s - 3.0f * ref[i];
      s = v > 0.0f ? v : 0.0f;
    }
    const float o = ThresholdFloat(ramp, s, t);
    StoreF(out + 12 * i, o);
    StoreF(out + 12 * i + 4, o);
    StoreF(out + 12 * i + 8, o);
  }
}

template <bool kRamp, bool kRef>
void ThresholdFloatGrey(const SQVImgFormat& f, uint8_t* out, const uint8_t* in, const float* ref, float t) {
  const uint64_t n = static_cast<uint64_t>(f.Width) * static_cast<uint64_t>(f.Height);
  uint64_t i = 0;
#if defined(__SSE2__)
  const __m128 vt = _mm_set1_ps(t);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 zero = _mm_setzero_ps();
  for (; i + 4 <= n; i += 4) {
    __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(in + 4 * i));
    // max(v - r, 0) gives 0 for NaN, as the scalar rule does.
    if constexpr (kRef) v = _mm_max_ps(_mm_sub_ps(v, _mm_loadu_ps(ref + i)), zero);
    __m128 o;
    if constexpr (!kRamp) {
      o = _mm_andnot_ps(_mm_cmplt_ps(v, vt), one);
    } else {
      const __m128 below = _mm_cmpgt_ps(vt, v);
      o = _mm_or_ps(_mm_and_ps(below, _mm_div_ps(v, vt)), _mm_andnot_ps(below, one));
    }
    _mm_storeu_ps(reinterpret_cast<float*>(out + 4 * i), o);
  }
#endif
  for (; i < n; ++i) {
    float v = LoadF(in + 4 * i);
    if constexpr (kRef) {
      const float d = v - ref[i];
      v = d > 0.0f ? d : 0.0f;
    }
    StoreF(out + 4 * i, ThresholdFloat(kRamp, v, t));
  }
}

bool Threshold(int32_t op, const SQVImgFormat& f, uint8_t* out, const uint8_t* in, const float* ref, float level) {
  const bool ramp = op == kQVImgOpRamp;
  const float l = LimitLevel(level);
  switch (f.tImage) {
    case kQVImgBGR: ThresholdBytes<3, 3>(ramp, f, out, in, ref, l); return true;
    case kQVImgBGRA: ThresholdBytes<4, 3>(ramp, f, out, in, ref, l); return true;
    case kQVImgGray: ThresholdBytes<1, 1>(ramp, f, out, in, ref, l); return true;
    case kQVImgFloatBGR: ThresholdFloatBgr(ramp, f, out, in, ref, l); return true;
    case kQVImgFloatGray:
      if (ref != nullptr) {
        (ramp ? ThresholdFloatGrey<true, true> : ThresholdFloatGrey<false, true>)(f, out, in, ref, l);
      } else {
        (ramp ? ThresholdFloatGrey<true, false> : ThresholdFloatGrey<false, false>)(f, out, in, ref, l);
      }
      return true;
  }
  return false;
}

bool ThresholdType(uint32_t t) {
  return t == kQVImgBGR || t == kQVImgBGRA || t == kQVImgGray || t == kQVImgFloatBGR || t == kQVImgFloatGray;
}

// ---------------------------------------------------------------------------
// Averaging

// Adds the bytes of rows of n frames into 32-bit sums. Byte sums of up to
// 257 frames fit 16 bits, so frames are added in groups of that many.
void SumByteRows(uint32_t* sums, const uint8_t* const* rows, uint64_t n, uint64_t len, uint16_t* part) {
  std::fill(sums, sums + len, 0u);
  for (uint64_t f0 = 0; f0 < n; f0 += 257) {
    const uint64_t f1 = std::min(n, f0 + 257);
    std::fill(part, part + len, uint16_t{0});
    for (uint64_t k = f0; k < f1; ++k) {
      const uint8_t* s = rows[k];
      uint64_t i = 0;
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128();
      for (; i + 16 <= len; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i* p = reinterpret_cast<__m128i*>(part + i);
        _mm_storeu_si128(p, _mm_add_epi16(_mm_loadu_si128(p), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(p + 1, _mm_add_epi16(_mm_loadu_si128(p + 1), _mm_unpackhi_epi8(v, zero)));
      }
#endif
      for (; i < len; ++i) part[i] = static_cast<uint16_t>(part[i] + s[i]);
    }
    for (uint64_t i = 0; i < len; ++i) sums[i] += part[i];
  }
}

// out = sum / divisor, sum converted exactly to float (sums of bytes stay
// far below 2^24, so this equals adding the bytes as floats).
void DivideSums(uint8_t* out, const uint32_t* sums, uint64_t len, float divisor) {
  uint64_t i = 0;
#if defined(__SSE2__)
  const __m128 dv = _mm_set1_ps(divisor);
  for (; i + 4 <= len; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
    _mm_storeu_ps(reinterpret_cast<float*>(out + 4 * i), _mm_div_ps(_mm_cvtepi32_ps(v), dv));
  }
#endif
  for (; i < len; ++i) StoreF(out + 4 * i, static_cast<float>(sums[i]) / divisor);
}

}  // namespace

uint32_t QVImgFrameOperation(SQVImgFrame** output, int32_t operation, const SQVImgFormat* format,
                             const SQVImgFrame* a, const SQVImgFrame* b, float level, int32_t /*unused*/) noexcept {
  if (output == nullptr) return 0;
  bool created = false;
  if (*output == nullptr) {
    *output = SQVImgFrame::New();
    if (*output == nullptr) return 0;
    created = true;
  }
  // A failure deletes only the record made here.
  auto fail = [&]() -> uint32_t {
    if (created) {
      SQVImgFrame::Delete(*output);
      *output = nullptr;
    }
    return 0;
  };
  if (format == nullptr || a == nullptr || format->IsValid() == 0 || a->IsAllocated() == 0) return fail();
  const SQVImgFormat& f = *format;
  if (a->qBytes != static_cast<uint32_t>(f.BytPerBm) || a->qRows != static_cast<uint32_t>(f.Height)) return fail();
  if (!Walkable(&f)) return fail();

  // Every argument is checked before the output is touched, so that a
  // refused operation leaves a caller's frame as it was.
  const float* ref = nullptr;
  switch (operation) {
    case kQVImgOpSum:
    case kQVImgOpAbsDiff:
    case kQVImgOpDiffClamped:
      if (b == nullptr || b->pData == nullptr || b->qBytes != a->qBytes || b->qRows != a->qRows) return fail();
      if (f.tChannel != kQVChnU8 && f.tChannel != kQVChnF32) return fail();
      break;
    case kQVImgOpMask:
      if ((*output)->IsAllocated() == 0 || (*output)->qBytes < static_cast<uint32_t>(f.BytPerBm)) return fail();
      if (f.tChannel != kQVChnU8 && f.tChannel != kQVChnF32) return fail();
      break;
    case kQVImgOpThreshold:
    case kQVImgOpRamp:
      if (!ThresholdType(f.tImage)) return fail();
      if (b != nullptr) {
        // The reference gives one float per pixel; a shorter one would be
        // read past its end.
        const uint64_t need = 4 * static_cast<uint64_t>(f.Width) * static_cast<uint64_t>(f.Height);
        if (b->pData == nullptr || b->qBytes < need) return fail();
        ref = reinterpret_cast<const float*>(b->pData);
      }
      break;
    default: return fail();
  }

  SQVImgFrame* out = *output;
  if (operation != kQVImgOpMask) {
    if (out->IsAllocated() == 1 && (out->qBytes != a->qBytes || out->qRows != a->qRows)) out->Release();
    if (out->IsAllocated() == 0 && out->Alloc(a->qBytes, a->qRows, 0) != 1) return fail();
    // A frame with its own memory but an unusable fill state keeps it.
    if (out->qBytes != a->qBytes || out->qRows != a->qRows) return fail();
  }

  switch (operation) {
    case kQVImgOpSum:
      if (QVAddImgFrames(out->pData, a->pData, b->pData, &f) != 1) return fail();
      break;
    case kQVImgOpAbsDiff:
    case kQVImgOpDiffClamped:
      if (!Difference(operation, f, out->pData, a->pData, b->pData)) return fail();
      break;
    case kQVImgOpMask:
      if (QVApplyImgMask(out->pData, a->pData, &f, level > 1e-7f ? 1 : 0) != 1) return fail();
      break;
    default:
      if (!Threshold(operation, f, out->pData, a->pData, ref, level)) return fail();
      break;
  }
  return 1;
}

int SQVImgBuffer::AverageFrames(SQVImgBuffer* destination, int32_t /*unused*/, uint32_t count) const noexcept {
  if (destination == nullptr || destination == this) return 0;
  const uint64_t n = std::min<uint64_t>(count, frames.count);
  if (n == 0 || !Walkable(&fmt)) return 0;
  // Every averaged frame is read whole: one without data refuses the call
  // before the destination is touched.
  for (uint64_t i = 0; i < n; ++i) {
    const SQVImgFrame* frame = frames[i];
    if (frame == nullptr || frame->pData == nullptr || frame->qBytes < static_cast<uint32_t>(fmt.BytPerBm)) return 0;
  }
  SQVImgFormat ff;
  if (ff.Init(fmt.Width, fmt.Height, QVImgTypeToFloatType(fmt.tImage), nullptr, 1, fmt.TmPerBm, fmt.tOrientate,
              0) != 1) {
    return 0;
  }
  const SQVImgFormat& d = destination->fmt;
  const SQVImgFrame* first = destination->frames.count > 0 ? destination->frames[0] : nullptr;
  const bool fits = destination->IsValid() == 1 && d.Width == ff.Width && d.Height == ff.Height &&
                    d.BitPerPx == ff.BitPerPx && d.ChnPerPx == ff.ChnPerPx && d.tChannel == ff.tChannel &&
                    d.tOrientate == ff.tOrientate && d.tDesired == ff.tDesired && d.tImage == ff.tImage &&
                    first != nullptr && first->pData != nullptr &&
                    first->qBytes == static_cast<uint32_t>(ff.BytPerBm) &&
                    first->qRows == static_cast<uint32_t>(ff.Height);
  if (!fits && destination->Create(&ff, 0) != 1) return -1;
  for (SQVImgFrame* frame : destination->frames) {
    if (frame != nullptr && frame->pData != nullptr) std::memset(frame->pData, 0, frame->qBytes);
  }
  destination->fmt.tContent = 1;
  SQVImgFrame* out = destination->frames[0];
  out->tFill = 1;

  const uint64_t w = static_cast<uint64_t>(fmt.Width);
  const uint64_t len = w * static_cast<uint64_t>(fmt.ChnPerPx);
  const uint64_t srcLn = static_cast<uint64_t>(fmt.BytPerLn);
  const uint64_t dstLn = static_cast<uint64_t>(destination->fmt.BytPerLn);
  if (fmt.tChannel == kQVChnF32) {
    // Per float: the sum of the frames in frame order, then / n.
    const float fn = static_cast<float>(n);
    for (int32_t r = 0; r < fmt.Height; ++r) {
      uint8_t* o = out->pData + static_cast<uint64_t>(r) * dstLn;
      const uint64_t at = static_cast<uint64_t>(r) * srcLn;
      std::memcpy(o, frames[0]->pData + at, len * 4);
      for (uint64_t k = 1; k < n; ++k) {
        const uint8_t* s = frames[k]->pData + at;
        for (uint64_t i = 0; i < len; ++i) StoreF(o + 4 * i, LoadF(o + 4 * i) + LoadF(s + 4 * i));
      }
      for (uint64_t i = 0; i < len; ++i) StoreF(o + 4 * i, LoadF(o + 4 * i) / fn);
    }
    return 1;
  }
  if (fmt.tChannel != kQVChnU8) return 0;
  // Row sums of all frames at once: every source row is read once and every
  // destination row written once.
  auto* sums = reinterpret_cast<uint32_t*>(QVAllocMem(len * sizeof(uint32_t)));
  auto* part = reinterpret_cast<uint16_t*>(QVAllocMem(len * sizeof(uint16_t)));
  auto* rows = reinterpret_cast<const uint8_t**>(QVAllocMem(n * sizeof(const uint8_t*)));
  int result = 1;
  if (sums == nullptr || part == nullptr || rows == nullptr) {
    result = -1;
  } else {
    const float divisor = 255.0f * static_cast<float>(n);
    for (int32_t r = 0; r < fmt.Height; ++r) {
      const uint64_t at = static_cast<uint64_t>(r) * srcLn;
      for (uint64_t k = 0; k < n; ++k) rows[k] = frames[k]->pData + at;
      SumByteRows(sums, rows, n, len, part);
      DivideSums(out->pData + static_cast<uint64_t>(r) * dstLn, sums, len, divisor);
    }
  }
  QVFreeMem(sums);
  QVFreeMem(part);
  QVFreeMem(rows);
  return result;
}

int SQVImgBuffer::ApplyGamma(int32_t index, float exponent) noexcept {
  SQVImgFrame* frame = GetFrame(index);
  // A NaN exponent is refused with the negative ones: it would reach the
  // byte conversion.
  if (frame == nullptr || !(exponent >= 0.0f) || frame->IsAllocated() == 0) return 0;
  if (fmt.tChannel == kQVChnF32) {
    const uint64_t n = frame->qBytes / 4;
    for (uint64_t i = 0; i < n; ++i) StoreF(frame->pData + 4 * i, std::pow(LoadF(frame->pData + 4 * i), exponent));
    return 1;
  }
  if (fmt.tChannel != kQVChnU8 || !Walkable(&fmt) || !Holds(frame, fmt)) return 0;
  uint8_t table[256];
  for (int b = 0; b < 256; ++b) {
    float v = 255.0f * std::pow(static_cast<float>(b) / 255.0f, exponent);
    v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
    table[b] = static_cast<uint8_t>(static_cast<int32_t>(v));
  }
  const uint64_t len = static_cast<uint64_t>(fmt.Width) * static_cast<uint64_t>(fmt.ChnPerPx);
  for (int32_t r = 0; r < fmt.Height; ++r) {
    uint8_t* row = frame->pData + static_cast<uint64_t>(r) * static_cast<uint64_t>(fmt.BytPerLn);
    for (uint64_t i = 0; i < len; ++i) row[i] = table[row[i]];
  }
  return 1;
}

int QVClampImgFrame(SQVImgFrame* frame, const SQVImgFormat* format) noexcept {
  if (frame == nullptr || format == nullptr || frame->IsAllocated() == 0 || format->IsValid() == 0) return 0;
  if (frame->qBytes != static_cast<uint32_t>(format->BytPerBm) || frame->qRows != static_cast<uint32_t>(format->Height)) {
    return 0;
  }
  if (format->tChannel != kQVChnF32) return 1;
  const uint64_t n = frame->qBytes / 4;
  uint8_t* p = frame->pData;
  uint64_t i = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  for (; i + 4 <= n; i += 4) {
    float* q = reinterpret_cast<float*>(p + 4 * i);
    const __m128 v = _mm_loadu_ps(q);
    // Comparisons with NaN are false: NaN stays.
    const __m128 low = _mm_cmplt_ps(v, zero);
    const __m128 high = _mm_cmpgt_ps(v, one);
    const __m128 kept = _mm_andnot_ps(_mm_or_ps(low, high), v);
    _mm_storeu_ps(q, _mm_or_ps(kept, _mm_and_ps(high, one)));
  }
#endif
  for (; i < n; ++i) {
    const float v = LoadF(p + 4 * i);
    if (v < 0.0f) StoreF(p + 4 * i, 0.0f);
    if (v > 1.0f) StoreF(p + 4 * i, 1.0f);
  }
  return 1;
}

int QVImgRectHasEmpty(const SQVImgFrame* frame, const SQVImgFormat* format, int32_t left, int32_t top,
                      int32_t width, int32_t height) noexcept {
  if (frame == nullptr || format == nullptr || frame->pData == nullptr) return 0;
  const SQVImgFormat& f = *format;
  if (f.Width <= 0 || f.Height <= 0 || f.ChnPerPx > 1 || width <= 0 || height <= 0) return 0;
  const int64_t r0 = std::max<int64_t>(0, top);
  const int64_t r1 = std::min<int64_t>(f.Height, int64_t{top} + height);
  const int64_t c0 = std::max<int64_t>(0, left);
  const int64_t c1 = std::min<int64_t>(f.Width, int64_t{left} + width);
  if (r0 >= r1 || c0 >= c1) return 0;
  uint32_t sample = 0;
  if (f.tChannel == kQVChnU8) sample = 1;
  if (f.tChannel == kQVChnF32) sample = 4;
  if (sample == 0) return 0;
  // Rows come from the row table: it must reach every row of the image.
  if (frame->ppRows == nullptr || frame->qRows < static_cast<uint32_t>(f.Height) ||
      frame->qBytes / frame->qRows < static_cast<uint64_t>(f.Width) * sample) {
    return 0;
  }
  for (int64_t r = r0; r < r1; ++r) {
    const uint8_t* row = frame->ppRows[r];
    for (int64_t c = c0; c < c1; ++c) {
      if (sample == 1 ? row[c] == 0 : LoadF(row + 4 * c) <= 1e-7f) return 1;
    }
  }
  return 0;
}
