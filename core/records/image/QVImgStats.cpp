// Grey statistics, frame sums, masks, weights, overlays and the identity map.

#include "core/records/image/QVImgStats.h"

#include <algorithm>
#include <cstring>

#include "core/records/image/QVImgOpsShared.h"
#include "core/runtime/base/QVMem.h"

using namespace qv_imgops;

namespace {

// ---------------------------------------------------------------------------
// Statistics

// Running extremes with the number of pixels at each; a new extreme restarts
// its count.
template <typename T>
struct Extremes {
  T min;
  T max;
  int64_t atMin = 0;
  int64_t atMax = 0;

  explicit Extremes(T first) : min(first), max(first) {}
  void Add(T g) {
    if (g < min) {
      min = g;
      atMin = 0;
    }
    if (g > max) {
      max = g;
      atMax = 0;
    }
    atMin += g == min ? 1 : 0;
    atMax += g == max ? 1 : 0;
  }
};

int32_t Count32(int64_t n) { return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX)); }

// Running extremes, their counts and the sum of grey bytes, fed a row (or a
// part of one) at a time: each part's extremes and sum come in 16-byte
// steps, and the part is walked a second time, from the cache, only to count
// the pixels at an extreme it holds.
struct ByteSegments {
  uint8_t min;
  uint8_t max;
  int64_t atMin = 0;
  int64_t atMax = 0;
  uint64_t sum = 0;

  explicit ByteSegments(uint8_t first) : min(first), max(first) {}

  void Add(const uint8_t* row, uint32_t w) {
    uint32_t x = 0;
    uint8_t rMin = row[0];
    uint8_t rMax = row[0];
#if defined(__SSE2__)
    if (w >= 16) {
      __m128i vMin = _mm_set1_epi8(static_cast<char>(rMin));
      __m128i vMax = vMin;
      __m128i vSum = _mm_setzero_si128();
      const __m128i zero = _mm_setzero_si128();
      for (; x + 16 <= w; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        vMin = _mm_min_epu8(vMin, v);
        vMax = _mm_max_epu8(vMax, v);
        vSum = _mm_add_epi64(vSum, _mm_sad_epu8(v, zero));
      }
      alignas(16) uint8_t lanes[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), vMin);
      rMin = *std::min_element(lanes, lanes + 16);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), vMax);
      rMax = *std::max_element(lanes, lanes + 16);
      sum += static_cast<uint64_t>(_mm_cvtsi128_si64(vSum)) +
             static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(vSum, vSum)));
    }
#endif
    for (; x < w; ++x) {
      rMin = std::min(rMin, row[x]);
      rMax = std::max(rMax, row[x]);
      sum += row[x];
    }
    if (rMin < min) {
      min = rMin;
      atMin = 0;
    }
    if (rMax > max) {
      max = rMax;
      atMax = 0;
    }
    const bool countMin = rMin == min;
    const bool countMax = rMax == max;
    if (!countMin && !countMax) return;
    x = 0;
#if defined(__SSE2__)
    const __m128i mn = _mm_set1_epi8(static_cast<char>(min));
    const __m128i mx = _mm_set1_epi8(static_cast<char>(max));
    const __m128i zero = _mm_setzero_si128();
    while (x + 16 <= w) {
      // Byte counters take at most 255 steps before they are added up.
      __m128i cMin = zero;
      __m128i cMax = zero;
      const uint32_t end = std::min(w - 15, x + 255 * 16);
      for (; x < end; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        cMin = _mm_sub_epi8(cMin, _mm_cmpeq_epi8(v, mn));
        cMax = _mm_sub_epi8(cMax, _mm_cmpeq_epi8(v, mx));
      }
      const __m128i sMin = _mm_sad_epu8(cMin, zero);
      const __m128i sMax = _mm_sad_epu8(cMax, zero);
      if (countMin) atMin += _mm_cvtsi128_si64(sMin) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sMin, sMin));
      if (countMax) atMax += _mm_cvtsi128_si64(sMax) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sMax, sMax));
    }
#endif
    for (; x < w; ++x) {
      if (countMin) atMin += row[x] == min ? 1 : 0;
      if (countMax) atMax += row[x] == max ? 1 : 0;
    }
  }
};

#if defined(QV_IMGOPS_SSSE3)
// B + G + R of 16 BGRA pixels (64 bytes), alpha left out, as 16-bit sums.
__attribute__((target("ssse3"), always_inline)) inline void SumBgra16(const uint8_t* p, __m128i& lo, __m128i& hi) {
  const __m128i weights = _mm_setr_epi8(1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0);
  __m128i pairs[4];
  for (int k = 0; k < 4; ++k) {
    // (B + G, R) per pixel, then the two added.
    pairs[k] = _mm_maddubs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), weights);
  }
  lo = _mm_hadd_epi16(pairs[0], pairs[1]);
  hi = _mm_hadd_epi16(pairs[2], pairs[3]);
}

// The integer grey values (B + G + R) / 3 of whole groups of 16 pixels of a
// row part, and their sum of B + G + R; returns the pixels done.
template <uint32_t kPx>
__attribute__((target("ssse3"))) uint32_t GreyOfColour(uint8_t* grey, const uint8_t* s, uint32_t n,
                                                       uint64_t& sum3) {
  const __m128i ones = _mm_set1_epi16(1);
  // s / 3 = (s x 0xAAAB) >> 17 for every 16-bit s.
  const __m128i third = _mm_set1_epi16(static_cast<int16_t>(0xAAAB));
  __m128i acc = _mm_setzero_si128();
  uint32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    __m128i lo, hi;
    if constexpr (kPx == 3) {
      SumBgr16(s + 3 * x, lo, hi);
    } else {
      SumBgra16(s + 4 * x, lo, hi);
    }
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_add_epi16(lo, hi), ones));
    const __m128i gLo = _mm_srli_epi16(_mm_mulhi_epu16(lo, third), 1);
    const __m128i gHi = _mm_srli_epi16(_mm_mulhi_epu16(hi, third), 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + x), _mm_packus_epi16(gLo, gHi));
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  for (int32_t v : lanes) sum3 += static_cast<uint64_t>(v);
  return x;
}
#endif

// The integer grey values of 8-bit colour rows, fed to the extremes in parts
// of a fixed size (nothing is allocated); returns the sum of B + G + R.
template <uint32_t kPx>
uint64_t ColourGrey(ByteSegments& e, const uint8_t* p, uint64_t stride, uint32_t w, uint32_t h) {
  constexpr uint32_t kPart = 1024;
  uint8_t grey[kPart];
  uint64_t sum3 = 0;
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* row = p + r * stride;
    for (uint32_t x0 = 0; x0 < w; x0 += kPart) {
      const uint32_t n = std::min(kPart, w - x0);
      const uint8_t* s = row + static_cast<uint64_t>(x0) * kPx;
      uint32_t x = 0;
#if defined(QV_IMGOPS_SSSE3)
      if (HaveSsse3()) x = GreyOfColour<kPx>(grey, s, n, sum3);
#endif
      for (; x < n; ++x) {
        const uint8_t* q = s + static_cast<uint64_t>(x) * kPx;
        const uint32_t t = uint32_t{q[0]} + q[1] + q[2];
        grey[x] = static_cast<uint8_t>(t / 3);
        sum3 += t;
      }
      e.Add(grey, n);
    }
  }
  return sum3;
}

// Grey float rows, the same way. A NaN sample is never a new extreme (the
// comparisons with it are false), as in a plain pixel walk.
void GreyFloats(const uint8_t* pixels, uint64_t stride, uint32_t w, uint32_t h, float& outMin, float& outMax,
                int64_t& atMin, int64_t& atMax, double& sum) {
  float gMin = LoadF(pixels);
  float gMax = gMin;
  atMin = 0;
  atMax = 0;
  sum = 0;
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* rowBytes = pixels + r * stride;
    float rMin = gMin;
    float rMax = gMax;
    double rSum = 0;
    uint32_t x = 0;
#if defined(__SSE2__)
    if (w >= 8) {
      // Lanes start at the running extremes, so they never hold a value
      // that is not a sample; min and max keep the lane when the sample is
      // NaN.
      __m128 vMin = _mm_set1_ps(rMin);
      __m128 vMax = _mm_set1_ps(rMax);
      __m128 vSumA = _mm_setzero_ps();
      __m128 vSumB = _mm_setzero_ps();
      for (; x + 8 <= w; x += 8) {
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(rowBytes + 4 * x));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(rowBytes + 4 * x + 16));
        vMin = _mm_min_ps(a, _mm_min_ps(b, vMin));
        vMax = _mm_max_ps(a, _mm_max_ps(b, vMax));
        vSumA = _mm_add_ps(vSumA, a);
        vSumB = _mm_add_ps(vSumB, b);
      }
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, vMin);
      for (float v : lanes) rMin = v < rMin ? v : rMin;
      _mm_store_ps(lanes, vMax);
      for (float v : lanes) rMax = v > rMax ? v : rMax;
      _mm_store_ps(lanes, _mm_add_ps(vSumA, vSumB));
      for (float v : lanes) rSum += v;
    }
#endif
    for (; x < w; ++x) {
      const float v = LoadF(rowBytes + 4 * x);
      rMin = v < rMin ? v : rMin;
      rMax = v > rMax ? v : rMax;
      rSum += v;
    }
    sum += rSum;
    if (rMin < gMin) {
      gMin = rMin;
      atMin = 0;
    }
    if (rMax > gMax) {
      gMax = rMax;
      atMax = 0;
    }
    int64_t nMin = 0;
    int64_t nMax = 0;
    x = 0;
#if defined(__SSE2__)
    {
      const __m128 mn = _mm_set1_ps(gMin);
      const __m128 mx = _mm_set1_ps(gMax);
      __m128i cMin = _mm_setzero_si128();
      __m128i cMax = _mm_setzero_si128();
      for (; x + 4 <= w; x += 4) {
        const __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(rowBytes + 4 * x));
        cMin = _mm_sub_epi32(cMin, _mm_castps_si128(_mm_cmpeq_ps(v, mn)));
        cMax = _mm_sub_epi32(cMax, _mm_castps_si128(_mm_cmpeq_ps(v, mx)));
      }
      alignas(16) int32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), cMin);
      for (int32_t v : lanes) nMin += v;
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), cMax);
      for (int32_t v : lanes) nMax += v;
    }
#endif
    for (; x < w; ++x) {
      const float v = LoadF(rowBytes + 4 * x);
      nMin += v == gMin ? 1 : 0;
      nMax += v == gMax ? 1 : 0;
    }
    atMin += nMin;
    atMax += nMax;
  }
  outMin = gMin;
  outMax = gMax;
}

// ---------------------------------------------------------------------------
// Sums

void AddBytes(uint8_t* d, const uint8_t* a, const uint8_t* b, uint64_t n) {
  uint64_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(x, y));
  }
#endif
  for (; i < n; ++i) d[i] = static_cast<uint8_t>(std::min(255, a[i] + b[i]));
}

void AddFloats(uint8_t* d, const uint8_t* a, const uint8_t* b, uint64_t n) {
  uint64_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(a + 4 * i));
    const __m128 y = _mm_loadu_ps(reinterpret_cast<const float*>(b + 4 * i));
    _mm_storeu_ps(reinterpret_cast<float*>(d + 4 * i), _mm_add_ps(x, y));
  }
#endif
  for (; i < n; ++i) StoreF(d + 4 * i, LoadF(a + 4 * i) + LoadF(b + 4 * i));
}

// ---------------------------------------------------------------------------
// Identity map

#if defined(__SSE2__)
// Ors the row coordinate into the zeroed second float of every pixel of a
// row template.
void CoordRow3(uint8_t* dst, const float* tmpl, uint32_t w, float v) {
  const __m128 vv = _mm_set1_ps(v);
  const __m128 m0 = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0));
  const __m128 m1 = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, -1));
  const __m128 m2 = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, 0));
  const __m128 a = _mm_and_ps(vv, m0);
  const __m128 b = _mm_and_ps(vv, m1);
  const __m128 c = _mm_and_ps(vv, m2);
  auto* out = reinterpret_cast<float*>(dst);
  uint32_t x = 0;
  for (; x + 4 <= w; x += 4) {
    const float* t = tmpl + 3 * x;
    _mm_storeu_ps(out + 3 * x, _mm_or_ps(_mm_loadu_ps(t), a));
    _mm_storeu_ps(out + 3 * x + 4, _mm_or_ps(_mm_loadu_ps(t + 4), b));
    _mm_storeu_ps(out + 3 * x + 8, _mm_or_ps(_mm_loadu_ps(t + 8), c));
  }
  for (; x < w; ++x) {
    const float px[3] = {tmpl[3 * x], v, tmpl[3 * x + 2]};
    std::memcpy(dst + 12 * static_cast<uint64_t>(x), px, sizeof px);
  }
}
#endif

}  // namespace

int QVGetImgFrameStats(SQVImgStats* stats, const void* pixels, const SQVImgFormat* format) noexcept {
  if (stats == nullptr) return 0;
  *stats = SQVImgStats{};
  if (pixels == nullptr || format == nullptr) return 0;
  const SQVImgFormat& f = *format;
  if (int64_t{f.Width} * f.Height <= 0) return 0;
  const uint32_t t = f.tImage;
  if (t != kQVImgBGR && t != kQVImgBGRA && t != kQVImgGray && t != kQVImgFloatBGR && t != kQVImgFloatBGRA &&
      t != kQVImgFloatGray) {
    return 0;
  }
  if (!Walkable(&f)) return 0;
  const auto* p = static_cast<const uint8_t*>(pixels);
  const uint32_t w = static_cast<uint32_t>(f.Width);
  const uint32_t h = static_cast<uint32_t>(f.Height);
  const uint64_t stride = static_cast<uint64_t>(f.BytPerLn);
  const double n = static_cast<double>(w) * h;
  int64_t atMin = 0;
  int64_t atMax = 0;

  switch (t) {
    case kQVImgGray: {
      ByteSegments e(p[0]);
      for (uint32_t r = 0; r < h; ++r) e.Add(p + r * stride, w);
      stats->min = static_cast<float>(e.min) / 255.0f;
      stats->max = static_cast<float>(e.max) / 255.0f;
      stats->mean = static_cast<float>(static_cast<double>(e.sum) / (255.0 * n));
      atMin = e.atMin;
      atMax = e.atMax;
      break;
    }
    case kQVImgBGR:
    case kQVImgBGRA: {
      // Extremes of the integer grey values, the mean of the exact ones:
      // sum / 3 / (255 n).
      ByteSegments e(static_cast<uint8_t>((uint32_t{p[0]} + p[1] + p[2]) / 3));
      const uint64_t sum3 = t == kQVImgBGR ? ColourGrey<3>(e, p, stride, w, h) : ColourGrey<4>(e, p, stride, w, h);
      stats->min = static_cast<float>(e.min) / 255.0f;
      stats->max = static_cast<float>(e.max) / 255.0f;
      stats->mean = static_cast<float>(static_cast<double>(sum3) / (765.0 * n));
      atMin = e.atMin;
      atMax = e.atMax;
      break;
    }
    case kQVImgFloatGray: {
      float mn = 0, mx = 0;
      double sum = 0;
      GreyFloats(p, stride, w, h, mn, mx, atMin, atMax, sum);
      stats->min = mn;
      stats->max = mx;
      stats->mean = static_cast<float>(sum / n);
      break;
    }
    default: {
      const uint32_t px = t == kQVImgFloatBGR ? 12 : 16;
      auto grey = [](const uint8_t* q) { return (LoadF(q) + LoadF(q + 4) + LoadF(q + 8)) / 3.0f; };
      Extremes<float> e(grey(p));
      double sum = 0;
      for (uint32_t r = 0; r < h; ++r) {
        const uint8_t* row = p + r * stride;
        for (uint32_t x = 0; x < w; ++x) {
          const float g = grey(row + static_cast<uint64_t>(x) * px);
          e.Add(g);
          sum += g;
        }
      }
      stats->min = e.min;
      stats->max = e.max;
      stats->mean = static_cast<float>(sum / n);
      atMin = e.atMin;
      atMax = e.atMax;
      break;
    }
  }
  stats->qAtMin = Count32(atMin);
  stats->qAtMax = Count32(atMax);
  return 1;
}

int QVImgStatistics(SQVImgStatistics* stats, const void* pixels, const SQVImgFormat* format) noexcept {
  if (stats == nullptr) return 0;
  *stats = SQVImgStatistics{};
  if (format == nullptr || format->tImage != kQVImgGray) return 0;
  return QVGetImgFrameStats(stats, pixels, format);
}

int QVGetImgFrameStatsMasked(SQVImgStats* stats, const SQVImgFrame* frame, const SQVImgFormat* format,
                             const SQVImgFrame* maskFrame, const SQVImgBuffer* maskBuffer) noexcept {
  if (stats == nullptr) return 0;
  *stats = SQVImgStats{};
  if (frame == nullptr || format == nullptr || maskFrame == nullptr || maskBuffer == nullptr) return 0;
  const SQVImgFormat& f = *format;
  if (int64_t{f.Width} * f.Height <= 0) return 0;
  const SQVImgFormat& mf = maskBuffer->fmt;
  if (mf.Width != f.Width || mf.Height != f.Height || mf.tImage != kQVImgGray) return 0;
  if (f.tChannel != kQVChnU8 && f.tChannel != kQVChnF32) return 0;
  // Rows come from the row tables: each must hold a row of the format.
  if (!Walkable(&f) || !Holds(frame, f) || !Holds(maskFrame, mf)) return 0;
  const uint32_t w = static_cast<uint32_t>(f.Width);
  const uint32_t h = static_cast<uint32_t>(f.Height);
  const uint32_t chn = static_cast<uint32_t>(std::min(f.ChnPerPx, 3));
  const uint32_t px = PixelBytes(f);
  const bool bytes = f.tChannel == kQVChnU8;

  auto greyByte = [chn](const uint8_t* q) {
    uint32_t s = 0;
    for (uint32_t c = 0; c < chn; ++c) s += q[c];
    return s / chn;
  };
  auto greyFloat = [chn](const uint8_t* q) {
    float s = 0;
    for (uint32_t c = 0; c < chn; ++c) s += LoadF(q + 4 * c);
    return s / static_cast<float>(chn);
  };

  // The first counted pixel starts the extremes.
  uint32_t r0 = 0, x0 = 0;
  bool found = false;
  for (; r0 < h && !found; ++r0) {
    const uint8_t* m = maskFrame->ppRows[r0];
    for (x0 = 0; x0 < w; ++x0) {
      if (m[x0] > 127) {
        found = true;
        break;
      }
    }
    if (found) break;
  }
  if (!found) return 0;

  int64_t count = 0;
  if (bytes) {
    Extremes<uint32_t> e(greyByte(frame->ppRows[r0] + static_cast<uint64_t>(x0) * px));
    uint64_t sum = 0;
    for (uint32_t r = r0; r < h; ++r) {
      const uint8_t* row = frame->ppRows[r];
      const uint8_t* m = maskFrame->ppRows[r];
      for (uint32_t x = 0; x < w; ++x) {
        if (m[x] <= 127) continue;
        const uint32_t g = greyByte(row + static_cast<uint64_t>(x) * px);
        e.Add(g);
        sum += g;
        ++count;
      }
    }
    stats->min = static_cast<float>(e.min) / 255.0f;
    stats->max = static_cast<float>(e.max) / 255.0f;
    stats->mean = static_cast<float>(static_cast<double>(sum) / (255.0 * static_cast<double>(count)));
    stats->qAtMin = Count32(e.atMin);
    stats->qAtMax = Count32(e.atMax);
  } else {
    Extremes<float> e(greyFloat(frame->ppRows[r0] + static_cast<uint64_t>(x0) * px));
    double sum = 0;
    for (uint32_t r = r0; r < h; ++r) {
      const uint8_t* row = frame->ppRows[r];
      const uint8_t* m = maskFrame->ppRows[r];
      for (uint32_t x = 0; x < w; ++x) {
        if (m[x] <= 127) continue;
        const float g = greyFloat(row + static_cast<uint64_t>(x) * px);
        e.Add(g);
        sum += g;
        ++count;
      }
    }
    stats->min = e.min;
    stats->max = e.max;
    stats->mean = static_cast<float>(sum / static_cast<double>(count));
    stats->qAtMin = Count32(e.atMin);
    stats->qAtMax = Count32(e.atMax);
  }
  return 1;
}

int QVAddImgFrames(void* dst, const void* first, const void* second, const SQVImgFormat* format) noexcept {
  if (dst == nullptr || first == nullptr || second == nullptr || !Walkable(format)) return 0;
  const SQVImgFormat& f = *format;
  auto* d = static_cast<uint8_t*>(dst);
  const auto* a = static_cast<const uint8_t*>(first);
  const auto* b = static_cast<const uint8_t*>(second);
  if (f.tChannel == kQVChnF32) {
    AddFloats(d, a, b, static_cast<uint64_t>(f.BytPerBm) / 4);
    return 1;
  }
  if (f.tChannel != kQVChnU8) return 0;
  if (f.PadPerLn == 0) {
    AddBytes(d, a, b, static_cast<uint64_t>(f.BytPerBm));
    return 1;
  }
  const uint64_t stride = static_cast<uint64_t>(f.BytPerLn);
  const uint64_t rowBytes = static_cast<uint64_t>(f.Width) * static_cast<uint64_t>(f.ChnPerPx);
  for (int32_t r = 0; r < f.Height; ++r) {
    const uint64_t at = static_cast<uint64_t>(r) * stride;
    AddBytes(d + at, a + at, b + at, rowBytes);
  }
  return 1;
}

int QVApplyImgMask(void* pixels, const void* mask, const SQVImgFormat* format, int32_t weighting) noexcept {
  if (pixels == nullptr || mask == nullptr || !Walkable(format)) return 0;
  const SQVImgFormat& f = *format;
  auto* p = static_cast<uint8_t*>(pixels);
  const auto* m = static_cast<const uint8_t*>(mask);
  const uint32_t w = static_cast<uint32_t>(f.Width);
  const uint32_t h = static_cast<uint32_t>(f.Height);
  const uint64_t stride = static_cast<uint64_t>(f.BytPerLn);
  const uint32_t px = PixelBytes(f);

  if (f.tChannel == kQVChnF32) {
    // The 32-bit float constant: a mask value of 0.99999 is below it.
    const float kFull = 0.9999999f;
    const uint32_t chn = static_cast<uint32_t>(f.ChnPerPx);
    for (uint32_t r = 0; r < h; ++r) {
      uint8_t* row = p + r * stride;
      const uint8_t* mrow = m + static_cast<uint64_t>(r) * w * 4;
      uint32_t x = 0;
#if defined(__SSE2__)
      if (chn == 1) {
        // Grey images: eight floats a step.
        const __m128 full = _mm_set1_ps(kFull);
        const __m128 one = _mm_set1_ps(1.0f);
        for (; x + 8 <= w; x += 8) {
          for (uint32_t k = 0; k < 8; k += 4) {
            float* q = reinterpret_cast<float*>(row + 4 * (x + k));
            const __m128 mv = _mm_loadu_ps(reinterpret_cast<const float*>(mrow + 4 * (x + k)));
            __m128 v = _mm_loadu_ps(q);
            // Kept where the mask is not below the constant (NaN included).
            const __m128 keep = _mm_cmpnlt_ps(mv, full);
            // min(one, x) keeps x when it is NaN, as the scalar rule does.
            if (weighting) v = _mm_min_ps(one, _mm_mul_ps(v, mv));
            _mm_storeu_ps(q, _mm_and_ps(v, keep));
          }
        }
      }
#endif
      for (; x < w; ++x) {
        uint8_t* q = row + static_cast<uint64_t>(x) * px;
        const float mv = LoadF(mrow + 4 * static_cast<uint64_t>(x));
        if (mv < kFull) {
          std::memset(q, 0, px);
        } else if (weighting) {
          for (uint32_t c = 0; c < chn; ++c) StoreF(q + 4 * c, std::min(LoadF(q + 4 * c) * mv, 1.0f));
        }
      }
    }
    return 1;
  }
  if (f.tChannel != kQVChnU8) return 0;
  const uint64_t maskStride = (static_cast<uint64_t>(w) + 3) / 4 * 4;
  for (uint32_t r = 0; r < h; ++r) {
    uint8_t* row = p + r * stride;
    const uint8_t* mrow = m + r * maskStride;
    for (uint32_t x = 0; x < w; ++x) {
      if (mrow[x] != 255) std::memset(row + static_cast<uint64_t>(x) * px, 0, px);
    }
  }
  return 1;
}

int QVWeightImgByMap(uint8_t* pixels, const SQVImgFormat* format, const float* weights,
                     const SQVImgBuffer* weightBuffer) noexcept {
  if (pixels == nullptr || weights == nullptr || weightBuffer == nullptr || !Walkable(format)) return 0;
  const SQVImgFormat& f = *format;
  const SQVImgFormat& wf = weightBuffer->fmt;
  if (wf.Width != f.Width || wf.Height != f.Height || wf.tImage != kQVImgFloatGray || f.tChannel != kQVChnU8) {
    return 0;
  }
  const uint32_t w = static_cast<uint32_t>(f.Width);
  const uint32_t px = PixelBytes(f);
  for (int32_t r = 0; r < f.Height; ++r) {
    uint8_t* row = pixels + static_cast<uint64_t>(r) * static_cast<uint64_t>(f.BytPerLn);
    const float* wrow = weights + static_cast<uint64_t>(r) * w;
    for (uint32_t x = 0; x < w; ++x) {
      const float k = wrow[x];
      uint8_t* q = row + static_cast<uint64_t>(x) * px;
      for (uint32_t c = 0; c < px; ++c) {
        // Limited in float first (NaN gives 0), then truncated.
        float v = static_cast<float>(q[c]) * k;
        v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
        q[c] = static_cast<uint8_t>(static_cast<int32_t>(v));
      }
    }
  }
  return 1;
}

int SQVImgBuffer::OverlayFrame(int32_t destination, int32_t source) noexcept {
  SQVImgFrame* d = GetFrame(destination);
  const SQVImgFrame* s = GetFrame(source);
  if (d == nullptr || s == nullptr || fmt.Width <= 0 || fmt.Height <= 0 || fmt.tChannel != kQVChnU8) return 0;
  if (!Walkable(&fmt) || !Holds(d, fmt) || !Holds(s, fmt)) return 0;
  if (d == s) return 1;
  const uint32_t px = PixelBytes(fmt);
  const uint64_t w = static_cast<uint64_t>(fmt.Width);
  for (int32_t r = 0; r < fmt.Height; ++r) {
    uint8_t* drow = d->ppRows[r];
    const uint8_t* srow = s->ppRows[r];
    for (uint64_t x = 0; x < w; ++x) {
      const uint8_t* q = srow + x * px;
      bool any = false;
      for (uint32_t c = 0; c < px; ++c) any |= q[c] != 0;
      if (any) std::memcpy(drow + x * px, q, px);
    }
  }
  return 1;
}

int QVFillNormalizedCoordMap(void* pixels, const SQVImgFormat* format, const SQVCoordRect* rect,
                             float value) noexcept {
  if (pixels == nullptr || format == nullptr || format->IsValid() == 0 || !Walkable(format)) return 0;
  const SQVImgFormat& f = *format;
  if (f.tImage != kQVImgFloatBGR && f.tImage != kQVImgFloatBGRA) return 0;
  const uint32_t w = static_cast<uint32_t>(f.Width);
  const uint32_t h = static_cast<uint32_t>(f.Height);
  const float fw = static_cast<float>(f.Width);
  const float fh = static_cast<float>(f.Height);
  float x0 = 0, y0 = 0, ex = 1, ey = 1;
  if (rect != nullptr) {
    ex = std::min(1.0f, rect->x1 - rect->x0);
    ey = std::min(1.0f, rect->y1 - rect->y0);
    if (!(ex > 1e-7f) || !(ey > 1e-7f)) return 0;
    x0 = rect->x0;
    y0 = rect->y0;
  }
  auto u = [&](uint32_t j) {
    return rect != nullptr ? x0 + static_cast<float>(j) * ex / fw : static_cast<float>(j) / fw;
  };
  auto v = [&](uint32_t i) {
    return rect != nullptr ? y0 + static_cast<float>(i) * ey / fh : static_cast<float>(i) / fh;
  };

  // One row with the column coordinate and the value in place and the row
  // coordinate zero: every row is that row with its own coordinate ored in.
  const uint32_t chn = f.tImage == kQVImgFloatBGR ? 3 : 4;
  float* tmpl = reinterpret_cast<float*>(QVAllocMem(static_cast<size_t>(w) * chn * sizeof(float)));
  if (tmpl == nullptr) return 0;
  for (uint32_t j = 0; j < w; ++j) {
    float* t = tmpl + static_cast<uint64_t>(j) * chn;
    t[0] = u(j);
    t[1] = 0.0f;
    t[2] = value;
    if (chn == 4) t[3] = 0.0f;
  }
  auto* p = static_cast<uint8_t*>(pixels);
  const uint64_t stride = static_cast<uint64_t>(f.BytPerLn);
  for (uint32_t i = 0; i < h; ++i) {
    uint8_t* row = p + i * stride;
    const float vi = v(i);
#if defined(__SSE2__)
    if (chn == 3) {
      CoordRow3(row, tmpl, w, vi);
      continue;
    }
    const __m128 add = _mm_and_ps(_mm_set1_ps(vi), _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0)));
    for (uint32_t j = 0; j < w; ++j) {
      _mm_storeu_ps(reinterpret_cast<float*>(row) + 4 * j, _mm_or_ps(_mm_loadu_ps(tmpl + 4 * j), add));
    }
#else
    for (uint32_t j = 0; j < w; ++j) {
      float q[4];
      std::memcpy(q, tmpl + static_cast<uint64_t>(j) * chn, chn * sizeof(float));
      q[1] = vi;
      std::memcpy(row + static_cast<uint64_t>(j) * chn * 4, q, chn * sizeof(float));
    }
#endif
  }
  QVFreeMem(tmpl);
  return 1;
}
