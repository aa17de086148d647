#include "core/records/image/QVImgConvert.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_HAVE_AVX2_PATH 1
#endif

namespace {

// ---------------------------------------------------------------------------
// Sample rules

inline float LoadF(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreF(uint8_t* p, float v) { std::memcpy(p, &v, sizeof v); }
inline void StoreD(uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }
inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// 255 x v truncated toward zero and limited to 0..255; NaN gives 0. Limiting
// in float first gives the same bytes and keeps the conversion to int
// defined for every input. The SSE max and min return their second operand
// when the first is NaN, which is the rule; plain comparisons would compile
// to branches that random pixels mispredict.
inline uint8_t To8(float v) {
#if defined(__SSE2__)
  __m128 p = _mm_mul_ss(_mm_set_ss(v), _mm_set_ss(255.0f));
  p = _mm_min_ss(_mm_max_ss(p, _mm_setzero_ps()), _mm_set_ss(255.0f));
  return static_cast<uint8_t>(_mm_cvttss_si32(p));
#else
  float p = 255.0f * v;
  p = p > 0.0f ? p : 0.0f;
  p = p < 255.0f ? p : 255.0f;
  return static_cast<uint8_t>(static_cast<int32_t>(p));
#endif
}

// A YUV result limited to 0..255 and truncated. The results are finite and
// far inside the int range, so truncating first and limiting the integer
// gives the same byte without a branch.
inline uint8_t Clamp8(float v) {
  const int32_t i = static_cast<int32_t>(v);
  return static_cast<uint8_t>(std::clamp(i, 0, 255));
}

// Tables of exact results: each entry is the very float operation the rule
// names, done once.
struct Tables {
  float byteToF[256];    // b / 255 (float)
  double byteToD[256];   // b / 255 (double)
  float sumToF[766];     // (B + G + R) / 765 (float)
  double sumToD[766];    // (B + G + R) / 765 (double)
  uint8_t sumToGrey[766];  // (B + G + R) / 3.0 in float, truncated
  // The YUV rule's products.
  float yScaled[256];  // 1.164 (Y - 16)
  float uToB[256];     // 2.018 (U - 128)
  float vToG[256];     // 0.813 (V - 128)
  float uToG[256];     // 0.391 (U - 128)
  float vToR[256];     // 1.596 (V - 128)
};

Tables MakeTables() {
  Tables t{};
  for (int i = 0; i < 256; ++i) {
    t.byteToF[i] = static_cast<float>(i) / 255.0f;
    t.byteToD[i] = static_cast<double>(i) / 255.0;
    t.yScaled[i] = 1.164f * static_cast<float>(i - 16);
    t.uToB[i] = 2.018f * static_cast<float>(i - 128);
    t.vToG[i] = 0.813f * static_cast<float>(i - 128);
    t.uToG[i] = 0.391f * static_cast<float>(i - 128);
    t.vToR[i] = 1.596f * static_cast<float>(i - 128);
  }
  for (int i = 0; i < 766; ++i) {
    t.sumToF[i] = static_cast<float>(i) / 765.0f;
    t.sumToD[i] = static_cast<double>(i) / 765.0;
    t.sumToGrey[i] = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(i) / 3.0f));
  }
  return t;
}

const Tables& T() {
  static const Tables tables = MakeTables();
  return tables;
}

void BytesToFloats(uint8_t* d, const uint8_t* s, uint32_t n);
void FloatsToBytes(uint8_t* d, const uint8_t* s, uint32_t n);

// One pixel pair of 4:2:2 YUV into two BGR(A) pixels.
template <int kDstPx>
inline void YuvPair(uint8_t* d, uint8_t y0, uint8_t u, uint8_t y1, uint8_t v, const Tables& t) {
  const float ub = t.uToB[u];
  const float vg = t.vToG[v];
  const float ug = t.uToG[u];
  const float vr = t.vToR[v];
  const float p0 = t.yScaled[y0];
  const float p1 = t.yScaled[y1];
  d[0] = Clamp8(p0 + ub);
  d[1] = Clamp8(p0 - vg - ug);
  d[2] = Clamp8(p0 + vr);
  d[kDstPx + 0] = Clamp8(p1 + ub);
  d[kDstPx + 1] = Clamp8(p1 - vg - ug);
  d[kDstPx + 2] = Clamp8(p1 + vr);
  if constexpr (kDstPx == 4) {
    d[3] = 255;
    d[7] = 255;
  }
}

// ---------------------------------------------------------------------------
// Row converters: w destination pixels from one source row.

struct KeyCtx {
  uint8_t b8, g8, r8, a8;
  uint32_t bits[3];
  float alpha;
};

using RowFn = void (*)(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx* key);

template <int kSrcPx>
void Bgr_FromBgrX(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  uint32_t i = 0;
  if constexpr (kSrcPx == 4) {
    // Four pixels into three words.
    for (; i + 4 <= w; i += 4) {
      const uint32_t p0 = LoadU32(s + 4 * i), p1 = LoadU32(s + 4 * i + 4), p2 = LoadU32(s + 4 * i + 8),
                     p3 = LoadU32(s + 4 * i + 12);
      StoreU32(d + 3 * i, (p0 & 0x00FFFFFFu) | (p1 << 24));
      StoreU32(d + 3 * i + 4, ((p1 >> 8) & 0xFFFFu) | (p2 << 16));
      StoreU32(d + 3 * i + 8, ((p2 >> 16) & 0xFFu) | (p3 << 8));
    }
  }
  for (; i < w; ++i) {
    d[3 * i + 0] = s[kSrcPx * i + 0];
    d[3 * i + 1] = s[kSrcPx * i + 1];
    d[3 * i + 2] = s[kSrcPx * i + 2];
  }
}
void Bgr_FromGray(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = s[i];
}
template <int kSrcCh>
void Bgr_FromFloatX(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  if constexpr (kSrcCh == 3) {
    FloatsToBytes(d, s, 3 * w);
    return;
  }
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t* p = s + 4 * kSrcCh * i;
    d[3 * i + 0] = To8(LoadF(p));
    d[3 * i + 1] = To8(LoadF(p + 4));
    d[3 * i + 2] = To8(LoadF(p + 8));
  }
}
template <int kDstPx>
void BgrX_FromFloatGray(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t g = To8(LoadF(s + 4 * i));
    d[kDstPx * i] = d[kDstPx * i + 1] = d[kDstPx * i + 2] = g;
    if constexpr (kDstPx == 4) d[4 * i + 3] = 255;
  }
}
template <int kDstPx, bool k565>
void BgrX_FromPacked(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint16_t p = LoadU16(s + 2 * i);
    d[kDstPx * i + 0] = static_cast<uint8_t>((p & 0x1F) << 3);
    if constexpr (k565) {
      d[kDstPx * i + 1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
      d[kDstPx * i + 2] = static_cast<uint8_t>(((p >> 11) & 0x1F) << 3);
    } else {
      d[kDstPx * i + 1] = static_cast<uint8_t>(((p >> 5) & 0x1F) << 3);
      d[kDstPx * i + 2] = static_cast<uint8_t>(((p >> 10) & 0x1F) << 3);
    }
    if constexpr (kDstPx == 4) d[4 * i + 3] = 255;
  }
}
#if defined(__SSE2__)
// Four pixel pairs (16 source bytes) into eight BGR(A) pixels. Every float
// operation is the scalar rule's, lane by lane, in the same order.
template <int kDstPx, bool kUyvy>
inline void YuvQuad(uint8_t* d, const uint8_t* s) {
  const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128i c0 = _mm_and_si128(words, byte);
  const __m128i c1 = _mm_and_si128(_mm_srli_epi32(words, 8), byte);
  const __m128i c2 = _mm_and_si128(_mm_srli_epi32(words, 16), byte);
  const __m128i c3 = _mm_srli_epi32(words, 24);
  const __m128i y0 = kUyvy ? c1 : c0;
  const __m128i u = kUyvy ? c0 : c1;
  const __m128i y1 = kUyvy ? c3 : c2;
  const __m128i v = kUyvy ? c2 : c3;
  const __m128i k16 = _mm_set1_epi32(16);
  const __m128i k128 = _mm_set1_epi32(128);
  const __m128 uf = _mm_cvtepi32_ps(_mm_sub_epi32(u, k128));
  const __m128 vf = _mm_cvtepi32_ps(_mm_sub_epi32(v, k128));
  const __m128 ub = _mm_mul_ps(_mm_set1_ps(2.018f), uf);
  const __m128 vg = _mm_mul_ps(_mm_set1_ps(0.813f), vf);
  const __m128 ug = _mm_mul_ps(_mm_set1_ps(0.391f), uf);
  const __m128 vr = _mm_mul_ps(_mm_set1_ps(1.596f), vf);
  const __m128 p0 = _mm_mul_ps(_mm_set1_ps(1.164f), _mm_cvtepi32_ps(_mm_sub_epi32(y0, k16)));
  const __m128 p1 = _mm_mul_ps(_mm_set1_ps(1.164f), _mm_cvtepi32_ps(_mm_sub_epi32(y1, k16)));
  // Truncate, then saturate to 0..255 through the packs.
  auto bytes = [](__m128 b, __m128 g, __m128 r) {
    const __m128i bg = _mm_packs_epi32(_mm_cvttps_epi32(b), _mm_cvttps_epi32(g));
    const __m128i r0 = _mm_packs_epi32(_mm_cvttps_epi32(r), _mm_setzero_si128());
    return _mm_packus_epi16(bg, r0);  // b0..b3 g0..g3 r0..r3 0 0 0 0
  };
  const __m128i first = bytes(_mm_add_ps(p0, ub), _mm_sub_ps(_mm_sub_ps(p0, vg), ug), _mm_add_ps(p0, vr));
  const __m128i second = bytes(_mm_add_ps(p1, ub), _mm_sub_ps(_mm_sub_ps(p1, vg), ug), _mm_add_ps(p1, vr));
  // Pixel words B | G << 8 | R << 16 (| A << 24), first pixels and second
  // pixels of the pairs.
  const __m128i zero = _mm_setzero_si128();
  auto words32 = [&](__m128i x) {
    const __m128i lo = _mm_unpacklo_epi8(x, zero);  // b0..b3 g0..g3 as 16-bit
    const __m128i hi = _mm_unpackhi_epi8(x, zero);  // r0..r3 0..0
    const __m128i b = _mm_unpacklo_epi16(lo, zero);
    const __m128i g = _mm_unpackhi_epi16(lo, zero);
    const __m128i r = _mm_unpacklo_epi16(hi, zero);
    return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)), _mm_slli_epi32(r, 16));
  };
  const __m128i w0 = words32(first);
  const __m128i w1 = words32(second);
  const __m128i pairs01 = _mm_unpacklo_epi32(w0, w1);  // pair 0: px0 px1, pair 1: px0 px1
  const __m128i pairs23 = _mm_unpackhi_epi32(w0, w1);
  if constexpr (kDstPx == 4) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(pairs01, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(pairs23, alpha));
  } else {
    // Each 64-bit lane p0 | p1 << 32 becomes the six bytes p0 | p1 << 24.
    const __m128i low24 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    auto pack6 = [&](__m128i x) {
      return _mm_or_si128(_mm_and_si128(x, low24), _mm_slli_epi64(_mm_srli_epi64(x, 32), 24));
    };
    const __m128i a = pack6(pairs01);
    const __m128i b = pack6(pairs23);
    // Eight-byte stores six bytes apart: each one's last two bytes are
    // overwritten by the next, the fourth's by the caller's next quad.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), a);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 6), _mm_srli_si128(a, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 12), b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 18), _mm_srli_si128(b, 8));
  }
}
#endif

#if defined(QV_HAVE_AVX2_PATH)
// Eight pixel pairs (32 source bytes) into sixteen BGR(A) pixels: the same
// lane-by-lane float rule on 256-bit vectors, for processors that have them.
// No FMA is enabled here, so nothing is fused.
// Truncates, saturates to 0..255 through the packs and builds the pixel
// words B | G << 8 | R << 16 (per 128-bit lane).
__attribute__((target("avx2"), always_inline)) inline __m256i Avx2PixelWords(__m256 b, __m256 g, __m256 r) {
  const __m256i bg = _mm256_packs_epi32(_mm256_cvttps_epi32(b), _mm256_cvttps_epi32(g));
  const __m256i r0 = _mm256_packs_epi32(_mm256_cvttps_epi32(r), _mm256_setzero_si256());
  // Per lane: b0 b1 b2 b3 g0 g1 g2 g3 r0 r1 r2 r3 0 0 0 0.
  const __m256i x = _mm256_packus_epi16(bg, r0);
  const __m256i toWords = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm256_shuffle_epi8(x, toWords);
}

// Eight pixel pairs (32 source bytes) into sixteen BGR(A) pixels: the same
// lane-by-lane float rule on 256-bit vectors, for processors that have them.
// No FMA is enabled here, so nothing is fused.
template <int kDstPx, bool kUyvy>
__attribute__((target("avx2"), always_inline)) inline void YuvOctAvx2(uint8_t* d, const uint8_t* s) {
  const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i c0 = _mm256_and_si256(words, byte);
  const __m256i c1 = _mm256_and_si256(_mm256_srli_epi32(words, 8), byte);
  const __m256i c2 = _mm256_and_si256(_mm256_srli_epi32(words, 16), byte);
  const __m256i c3 = _mm256_srli_epi32(words, 24);
  const __m256i y0 = kUyvy ? c1 : c0;
  const __m256i u = kUyvy ? c0 : c1;
  const __m256i y1 = kUyvy ? c3 : c2;
  const __m256i v = kUyvy ? c2 : c3;
  const __m256i k16 = _mm256_set1_epi32(16);
  const __m256i k128 = _mm256_set1_epi32(128);
  const __m256 uf = _mm256_cvtepi32_ps(_mm256_sub_epi32(u, k128));
  const __m256 vf = _mm256_cvtepi32_ps(_mm256_sub_epi32(v, k128));
  const __m256 ub = _mm256_mul_ps(_mm256_set1_ps(2.018f), uf);
  const __m256 vg = _mm256_mul_ps(_mm256_set1_ps(0.813f), vf);
  const __m256 ug = _mm256_mul_ps(_mm256_set1_ps(0.391f), uf);
  const __m256 vr = _mm256_mul_ps(_mm256_set1_ps(1.596f), vf);
  const __m256 p0 = _mm256_mul_ps(_mm256_set1_ps(1.164f), _mm256_cvtepi32_ps(_mm256_sub_epi32(y0, k16)));
  const __m256 p1 = _mm256_mul_ps(_mm256_set1_ps(1.164f), _mm256_cvtepi32_ps(_mm256_sub_epi32(y1, k16)));
  const __m256i w0 = Avx2PixelWords(_mm256_add_ps(p0, ub), _mm256_sub_ps(_mm256_sub_ps(p0, vg), ug),
                                    _mm256_add_ps(p0, vr));
  const __m256i w1 = Avx2PixelWords(_mm256_add_ps(p1, ub), _mm256_sub_ps(_mm256_sub_ps(p1, vg), ug),
                                    _mm256_add_ps(p1, vr));
  // Lane 0 holds pairs 0-3, lane 1 pairs 4-7.
  const __m256i lo = _mm256_unpacklo_epi32(w0, w1);  // pairs 0, 1 | 4, 5
  const __m256i hi = _mm256_unpackhi_epi32(w0, w1);  // pairs 2, 3 | 6, 7
  if constexpr (kDstPx == 4) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_or_si256(_mm256_permute2x128_si256(lo, hi, 0x20), alpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32),
                        _mm256_or_si256(_mm256_permute2x128_si256(lo, hi, 0x31), alpha));
  } else {
    // Four pixels of four bytes into twelve bytes per lane; each 16-byte
    // store's last four bytes are overwritten by the next, the last one's
    // by the caller's next group.
    const __m256i to3 = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i a = _mm256_shuffle_epi8(lo, to3);
    const __m256i b = _mm256_shuffle_epi8(hi, to3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm256_castsi256_si128(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(a, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 36), _mm256_extracti128_si256(b, 1));
  }
}

// Whole groups of eight pairs; returns the pairs done.
template <int kDstPx, bool kUyvy>
__attribute__((target("avx2"))) uint32_t YuvRowAvx2(uint8_t* d, const uint8_t* s, uint32_t pairs) {
  uint32_t i = 0;
  for (; i + 8 <= pairs; i += 8) YuvOctAvx2<kDstPx, kUyvy>(d + 2 * kDstPx * i, s + 4 * i);
  return i;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

// Pixel pairs; with an odd width the last destination pixel is left alone.
template <int kDstPx, bool kUyvy>
void BgrX_FromYuv(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  const Tables& t = T();
  const uint32_t pairs = w / 2;
  uint32_t i = 0;
  // BGR groups write two bytes beyond their pixels: the last pairs of the row
  // are left to the scalar loop.
  const uint32_t vectorPairs = kDstPx == 4 ? pairs : (pairs > 8 ? pairs - 8 : 0);
#if defined(QV_HAVE_AVX2_PATH)
  if (HaveAvx2()) i = YuvRowAvx2<kDstPx, kUyvy>(d, s, vectorPairs);
#endif
#if defined(__SSE2__)
  for (; i + 4 <= vectorPairs; i += 4) YuvQuad<kDstPx, kUyvy>(d + 2 * kDstPx * i, s + 4 * i);
#endif
  for (; i < pairs; ++i) {
    const uint8_t* q = s + 4 * i;
    if constexpr (kUyvy) {
      YuvPair<kDstPx>(d + 2 * kDstPx * i, q[1], q[0], q[3], q[2], t);
    } else {
      YuvPair<kDstPx>(d + 2 * kDstPx * i, q[0], q[1], q[2], q[3], t);
    }
  }
}

// Element-wise byte -> float (b / 255) over n samples: grey, and the channel
// stream of BGR and BGRA alike.
void BytesToFloats(uint8_t* d, const uint8_t* s, uint32_t n) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 k255 = _mm_set1_ps(255.0f);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i lo = _mm_unpacklo_epi8(x, zero);
    const __m128i hi = _mm_unpackhi_epi8(x, zero);
    const __m128i q[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero),
                          _mm_unpackhi_epi16(hi, zero)};
    for (int k = 0; k < 4; ++k) {
      _mm_storeu_ps(reinterpret_cast<float*>(d + 4 * (i + 4 * k)), _mm_div_ps(_mm_cvtepi32_ps(q[k]), k255));
    }
  }
#endif
  const float* lut = T().byteToF;
  for (; i < n; ++i) StoreF(d + 4 * i, lut[s[i]]);
}

// Element-wise to8 over n float samples.
void FloatsToBytes(uint8_t* d, const uint8_t* s, uint32_t n) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 k255 = _mm_set1_ps(255.0f);
  const __m128 zero = _mm_setzero_ps();
  auto to8 = [&](const uint8_t* p) {
    __m128 x = _mm_mul_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p)), k255);
    x = _mm_min_ps(_mm_max_ps(x, zero), k255);
    return _mm_cvttps_epi32(x);
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_packs_epi32(to8(s + 4 * i), to8(s + 4 * i + 16));
    const __m128i b = _mm_packs_epi32(to8(s + 4 * i + 32), to8(s + 4 * i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < n; ++i) d[i] = To8(LoadF(s + 4 * i));
}

template <uint8_t kAlpha>
void Bgra_FromBgr(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  // Four pixels from three words.
  constexpr uint32_t a = uint32_t{kAlpha} << 24;
  uint32_t i = 0;
  for (; i + 4 <= w; i += 4) {
    const uint32_t x = LoadU32(s + 3 * i), y = LoadU32(s + 3 * i + 4), z = LoadU32(s + 3 * i + 8);
    StoreU32(d + 4 * i, (x & 0x00FFFFFFu) | a);
    StoreU32(d + 4 * i + 4, (x >> 24) | ((y & 0xFFFFu) << 8) | a);
    StoreU32(d + 4 * i + 8, (y >> 16) | ((z & 0xFFu) << 16) | a);
    StoreU32(d + 4 * i + 12, (z >> 8) | a);
  }
  for (; i < w; ++i) {
    d[4 * i + 0] = s[3 * i + 0];
    d[4 * i + 1] = s[3 * i + 1];
    d[4 * i + 2] = s[3 * i + 2];
    d[4 * i + 3] = kAlpha;
  }
}
void Bgra_FromGray(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    d[4 * i] = d[4 * i + 1] = d[4 * i + 2] = s[i];
    d[4 * i + 3] = kQVAlphaFromOpaque8Bit;
  }
}
// Without a key the fourth byte is not an alpha: it keeps what it held.
void Bgra_FromBgrNoKey(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    d[4 * i + 0] = s[3 * i + 0];
    d[4 * i + 1] = s[3 * i + 1];
    d[4 * i + 2] = s[3 * i + 2];
  }
}
void Bgra_FromBgrKeyed(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx* k) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t b = s[3 * i], g = s[3 * i + 1], r = s[3 * i + 2];
    d[4 * i + 0] = b;
    d[4 * i + 1] = g;
    d[4 * i + 2] = r;
    d[4 * i + 3] = (b == k->b8 && g == k->g8 && r == k->r8) ? k->a8 : 255;
  }
}
template <bool kKeyed>
void Bgra_FromFloatBgr(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx* k) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t* p = s + 12 * i;
    d[4 * i + 0] = To8(LoadF(p));
    d[4 * i + 1] = To8(LoadF(p + 4));
    d[4 * i + 2] = To8(LoadF(p + 8));
    if constexpr (kKeyed) {
      uint32_t bits[3];
      std::memcpy(bits, p, sizeof bits);
      d[4 * i + 3] = (bits[0] == k->bits[0] && bits[1] == k->bits[1] && bits[2] == k->bits[2]) ? k->a8 : 255;
    }
  }
}
template <int kSrcPx>
void Gray_FromBgrX(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  const uint8_t* lut = T().sumToGrey;
  for (uint32_t i = 0; i < w; ++i) d[i] = lut[s[kSrcPx * i] + s[kSrcPx * i + 1] + s[kSrcPx * i + 2]];
}
void Gray_FromFloatGray(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) { FloatsToBytes(d, s, w); }
template <int kSrcPx>
void FloatBgr_FromBgrX(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  if constexpr (kSrcPx == 3) {
    BytesToFloats(d, s, 3 * w);
    return;
  }
  const float* lut = T().byteToF;
  for (uint32_t i = 0; i < w; ++i) {
    StoreF(d + 12 * i, lut[s[kSrcPx * i]]);
    StoreF(d + 12 * i + 4, lut[s[kSrcPx * i + 1]]);
    StoreF(d + 12 * i + 8, lut[s[kSrcPx * i + 2]]);
  }
}
void FloatBgr_FromGray(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  const float* lut = T().byteToF;
  for (uint32_t i = 0; i < w; ++i) {
    const float v = lut[s[i]];
    StoreF(d + 12 * i, v);
    StoreF(d + 12 * i + 4, v);
    StoreF(d + 12 * i + 8, v);
  }
}
void FloatBgr_FromFloatBgra(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) std::memcpy(d + 12 * i, s + 16 * i, 12);
}
void FloatBgr_FromFloatGray(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const float v = LoadF(s + 4 * i);
    StoreF(d + 12 * i, v);
    StoreF(d + 12 * i + 4, v);
    StoreF(d + 12 * i + 8, v);
  }
}
template <bool kKeyed>
void FloatBgra_FromBgr(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx* k) {
  const float* lut = T().byteToF;
  for (uint32_t i = 0; i < w; ++i) {
    const float b = lut[s[3 * i]], g = lut[s[3 * i + 1]], r = lut[s[3 * i + 2]];
    StoreF(d + 16 * i, b);
    StoreF(d + 16 * i + 4, g);
    StoreF(d + 16 * i + 8, r);
    float a = 1.0f;
    if constexpr (kKeyed) {
      if (std::bit_cast<uint32_t>(b) == k->bits[0] && std::bit_cast<uint32_t>(g) == k->bits[1] &&
          std::bit_cast<uint32_t>(r) == k->bits[2]) {
        a = k->alpha;
      }
    }
    StoreF(d + 16 * i + 12, a);
  }
}
void FloatBgra_FromBgra(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) { BytesToFloats(d, s, 4 * w); }
template <bool kKeyed>
void FloatBgra_FromFloatBgr(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx* k) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t* p = s + 12 * i;
    std::memcpy(d + 16 * i, p, 12);
    float a = 1.0f;
    if constexpr (kKeyed) {
      uint32_t bits[3];
      std::memcpy(bits, p, sizeof bits);
      if (bits[0] == k->bits[0] && bits[1] == k->bits[1] && bits[2] == k->bits[2]) a = k->alpha;
    }
    StoreF(d + 16 * i + 12, a);
  }
}
template <int kSrcPx>
void FloatGray_FromBgrX(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  const float* lut = T().sumToF;
  for (uint32_t i = 0; i < w; ++i) StoreF(d + 4 * i, lut[s[kSrcPx * i] + s[kSrcPx * i + 1] + s[kSrcPx * i + 2]]);
}
void FloatGray_FromGray(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) { BytesToFloats(d, s, w); }
template <int kSrcCh>
void FloatGray_FromFloatX(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t* p = s + 4 * kSrcCh * i;
    StoreF(d + 4 * i, (LoadF(p) + LoadF(p + 4) + LoadF(p + 8)) / 3.0f);
  }
}
template <int kSrcPx>
void DoubleGray_FromBgrX(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  const double* lut = T().sumToD;
  for (uint32_t i = 0; i < w; ++i) StoreD(d + 8 * i, lut[s[kSrcPx * i] + s[kSrcPx * i + 1] + s[kSrcPx * i + 2]]);
}
void DoubleGray_FromGray(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  const double* lut = T().byteToD;
  for (uint32_t i = 0; i < w; ++i) StoreD(d + 8 * i, lut[s[i]]);
}
void DoubleGray_FromFloatBgr(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t* p = s + 12 * i;
    const float sum = LoadF(p) + LoadF(p + 4) + LoadF(p + 8);
    StoreD(d + 8 * i, static_cast<double>(sum) / 3.0);
  }
}
void DoubleGray_FromFloatGray(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) StoreD(d + 8 * i, static_cast<double>(LoadF(s + 4 * i)));
}
template <bool k565>
void Packed_FromBgr(uint8_t* d, const uint8_t* s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const unsigned b = s[3 * i], g = s[3 * i + 1], r = s[3 * i + 2];
    const unsigned p = k565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3) : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    StoreU16(d + 2 * i, static_cast<uint16_t>(p));
  }
}

// A row copy rather than a converter.
constexpr RowFn kRowCopy = nullptr;

struct Rule {
  bool found;
  RowFn fn;
};

// The frame converter's table.
Rule FrameRule(uint32_t dst, uint32_t src) {
  switch (dst) {
    case kQVImgBGR:
      switch (src) {
        case kQVImgBGR: return {true, kRowCopy};
        case kQVImgBGRA: return {true, Bgr_FromBgrX<4>};
        case kQVImgGray: return {true, Bgr_FromGray};
        case kQVImgFloatBGR: return {true, Bgr_FromFloatX<3>};
        case kQVImgFloatBGRA: return {true, Bgr_FromFloatX<4>};
        case kQVImgFloatGray: return {true, BgrX_FromFloatGray<3>};
        case kQVImgRgb555: return {true, BgrX_FromPacked<3, false>};
        case kQVImgRgb565: return {true, BgrX_FromPacked<3, true>};
        case kQVImgUYVY: return {true, BgrX_FromYuv<3, true>};
        case kQVImgYUY2: return {true, BgrX_FromYuv<3, false>};
      }
      break;
    case kQVImgBGRA:
      switch (src) {
        case kQVImgBGR: return {true, Bgra_FromBgr<kQVAlphaFromOpaque8Bit>};
        case kQVImgBGRA: return {true, kRowCopy};
        case kQVImgGray: return {true, Bgra_FromGray};
        case kQVImgFloatGray: return {true, BgrX_FromFloatGray<4>};
        case kQVImgRgb555: return {true, BgrX_FromPacked<4, false>};
        case kQVImgRgb565: return {true, BgrX_FromPacked<4, true>};
        case kQVImgUYVY: return {true, BgrX_FromYuv<4, true>};
        case kQVImgYUY2: return {true, BgrX_FromYuv<4, false>};
      }
      break;
    case kQVImgGray:
      switch (src) {
        case kQVImgBGR: return {true, Gray_FromBgrX<3>};
        case kQVImgBGRA: return {true, Gray_FromBgrX<4>};
        case kQVImgGray: return {true, kRowCopy};
        case kQVImgFloatGray: return {true, Gray_FromFloatGray};
      }
      break;
    case kQVImgFloatBGR:
      switch (src) {
        case kQVImgBGR: return {true, FloatBgr_FromBgrX<3>};
        case kQVImgBGRA: return {true, FloatBgr_FromBgrX<4>};
        case kQVImgGray: return {true, FloatBgr_FromGray};
        case kQVImgFloatBGR: return {true, kRowCopy};
        case kQVImgFloatBGRA: return {true, FloatBgr_FromFloatBgra};
        case kQVImgFloatGray: return {true, FloatBgr_FromFloatGray};
      }
      break;
    case kQVImgFloatGray:
      switch (src) {
        case kQVImgBGR: return {true, FloatGray_FromBgrX<3>};
        case kQVImgBGRA: return {true, FloatGray_FromBgrX<4>};
        case kQVImgGray: return {true, FloatGray_FromGray};
        case kQVImgFloatBGR: return {true, FloatGray_FromFloatX<3>};
        case kQVImgFloatBGRA: return {true, FloatGray_FromFloatX<4>};
        case kQVImgFloatGray: return {true, kRowCopy};
      }
      break;
    case kQVImgDoubleGray:
      switch (src) {
        case kQVImgBGR: return {true, DoubleGray_FromBgrX<3>};
        case kQVImgBGRA: return {true, DoubleGray_FromBgrX<4>};
        case kQVImgGray: return {true, DoubleGray_FromGray};
        case kQVImgFloatBGR: return {true, DoubleGray_FromFloatBgr};
        case kQVImgFloatGray: return {true, DoubleGray_FromFloatGray};
      }
      break;
  }
  return {false, nullptr};
}

// The row converter's table for two different types.
Rule RowsRule(uint32_t dst, uint32_t src, bool keyed) {
  switch (dst) {
    case kQVImgBGR:
      if (src == kQVImgFloatBGR) return {true, Bgr_FromFloatX<3>};
      if (src == kQVImgUYVY) return {true, BgrX_FromYuv<3, true>};
      break;
    case kQVImgBGRA:
      if (src == kQVImgBGR) return {true, keyed ? Bgra_FromBgrKeyed : Bgra_FromBgrNoKey};
      if (src == kQVImgFloatBGR) return {true, keyed ? Bgra_FromFloatBgr<true> : Bgra_FromFloatBgr<false>};
      if (src == kQVImgRgb555) return {true, BgrX_FromPacked<4, false>};
      if (src == kQVImgRgb565) return {true, BgrX_FromPacked<4, true>};
      break;
    case kQVImgGray:
      if (src == kQVImgBGR) return {true, Gray_FromBgrX<3>};
      if (src == kQVImgFloatGray) return {true, Gray_FromFloatGray};
      break;
    case kQVImgFloatBGR:
      if (src == kQVImgFloatBGRA) return {true, FloatBgr_FromFloatBgra};
      break;
    case kQVImgFloatBGRA:
      if (src == kQVImgBGR) return {true, keyed ? FloatBgra_FromBgr<true> : FloatBgra_FromBgr<false>};
      if (src == kQVImgBGRA) return {true, FloatBgra_FromBgra};
      if (src == kQVImgFloatBGR) return {true, keyed ? FloatBgra_FromFloatBgr<true> : FloatBgra_FromFloatBgr<false>};
      break;
    case kQVImgFloatGray:
      if (src == kQVImgFloatBGR) return {true, FloatGray_FromFloatX<3>};
      if (src == kQVImgFloatBGRA) return {true, FloatGray_FromFloatX<4>};
      break;
    case kQVImgRgb555:
      if (src == kQVImgBGR) return {true, Packed_FromBgr<false>};
      break;
    case kQVImgRgb565:
      if (src == kQVImgBGR) return {true, Packed_FromBgr<true>};
      break;
  }
  return {false, nullptr};
}

// Bytes per pixel of every type with a stored layout (49 included).
uint32_t PixelBytes(uint32_t type) {
  const SQVImgTypeInfo* info = QVImgTypeInfo(type);
  return info != nullptr && info->kind == QVImgTypeKind::kStored ? static_cast<uint32_t>(info->BytPerPx) : 0;
}

bool SameLayout(const SQVImgFormat& a, const SQVImgFormat& b) {
  return a.Width == b.Width && a.Height == b.Height && a.BitPerPx == b.BitPerPx && a.ChnPerPx == b.ChnPerPx &&
         a.tChannel == b.tChannel && a.tOrientate == b.tOrientate;
}

KeyCtx MakeKey(const SQVColorKey& key) {
  KeyCtx k{};
  k.b8 = To8(key.key[0]);
  k.g8 = To8(key.key[1]);
  k.r8 = To8(key.key[2]);
  k.a8 = To8(key.alpha);
  for (int c = 0; c < 3; ++c) k.bits[c] = std::bit_cast<uint32_t>(key.key[c]);
  k.alpha = key.alpha;
  return k;
}

}  // namespace

uint32_t QVImgTypeToFloatType(uint32_t t) noexcept {
  switch (t) {
    case kQVImgBGR:
    case kQVImgRgb555:
    case kQVImgRgb565: return kQVImgFloatBGR;
    case kQVImgBGRA: return kQVImgFloatBGRA;
    case kQVImgGray: return kQVImgFloatGray;
    case kQVImgFloatBGR:
    case kQVImgFloatBGRA:
    case kQVImgFloatGray: return t;
  }
  return kQVImgTypeNone;
}

uint32_t QVImgTypeTo8BitType(uint32_t t) noexcept {
  switch (t) {
    case kQVImgBGR:
    case kQVImgBGRA:
    case kQVImgGray:
    case kQVImgRgb555:
    case kQVImgRgb565: return t;
    case kQVImgFloatBGR:
    case kQVImgDoubleBGR: return kQVImgBGR;
    case kQVImgFloatBGRA:
    case kQVImgDoubleBGRA: return kQVImgBGRA;
    case kQVImgFloatGray:
    case kQVImgDoubleGray: return kQVImgGray;
  }
  return kQVImgTypeNone;
}

int QVRowPixelSize(uint32_t t, uint32_t* size) noexcept {
  uint32_t n = 0;
  switch (t) {
    case 0: n = 3; break;
    case 1: n = 4; break;
    case 2: n = 1; break;
    case 3: n = 6; break;
    case 4: n = 8; break;
    case 5:
    case 10:
    case 11:
    case 13:
    case 17: n = 2; break;
    case 6: n = 12; break;
    case 7: n = 16; break;
    case 8: n = 4; break;
  }
  if (size != nullptr) *size = n;
  return n != 0 ? 1 : 0;
}

int QVConvertImgData(SQVImgFrame* dst, const SQVImgFormat* dstFormat, const void* srcPixels,
                     const SQVImgFormat* srcFormat) noexcept {
  if (dst == nullptr || dstFormat == nullptr || srcPixels == nullptr || srcFormat == nullptr) return 0;
  if (dst->pData == nullptr || dst->qBytes == 0) return 0;
  const SQVImgFormat& D = *dstFormat;
  const SQVImgFormat& S = *srcFormat;
  if (D.Width <= 0 || D.Height <= 0 || S.Width < D.Width || S.Height < D.Height) return 0;
  // Both descriptions must be usable, and the frame must hold what its
  // format says.
  if (D.IsValid() == 0 || S.IsValid() == 0 || dst->qBytes < static_cast<uint32_t>(D.BytPerBm)) return 0;
  const auto* src = static_cast<const uint8_t*>(srcPixels);

  if (SameLayout(D, S)) {
    // Never more than either side holds.
    std::memcpy(dst->pData, src, static_cast<size_t>(std::min(S.BytPerBm, D.BytPerBm)));
    dst->tFill = 1;
    return 1;
  }

  const Rule rule = FrameRule(D.tImage, S.tImage);
  if (!rule.found) return 0;
  const uint64_t dstPx = PixelBytes(D.tImage);
  const uint64_t srcPx = PixelBytes(S.tImage);
  const uint64_t dstLn = static_cast<uint64_t>(D.BytPerLn);
  const uint64_t srcLn = static_cast<uint64_t>(S.BytPerLn);
  const uint64_t rows = static_cast<uint64_t>(D.Height);
  // Every row walked must lie inside its frame: the formats may come from a
  // file or a producer that set the fields by hand.
  if (dstPx == 0 || srcPx == 0 || dstLn < D.Width * dstPx || srcLn < D.Width * srcPx ||
      rows * dstLn > dst->qBytes || rows * srcLn > static_cast<uint64_t>(S.BytPerBm)) {
    return 0;
  }

  const bool flip = D.tOrientate != S.tOrientate;
  const uint8_t* srcRow = flip ? src + (S.BytPerBm - S.BytPerLn) : src;
  const int64_t srcStep = flip ? -static_cast<int64_t>(srcLn) : static_cast<int64_t>(srcLn);
  uint8_t* dstRow = dst->pData;
  const uint64_t copyBytes = std::min(dstLn, srcLn);
  for (uint64_t r = 0; r < rows; ++r) {
    if (rule.fn == kRowCopy) {
      std::memcpy(dstRow, srcRow, copyBytes);
    } else {
      rule.fn(dstRow, srcRow, static_cast<uint32_t>(D.Width), nullptr);
    }
    dstRow += dstLn;
    srcRow += srcStep;
  }
  dst->tFill = 1;
  return 1;
}

int QVConvertPixelRows(void* dstPixels, uint32_t dstType, uint32_t dstStride, const void* srcPixels,
                       uint32_t srcType, uint32_t srcStride, uint32_t width, uint32_t rows,
                       const SQVColorKey* key) noexcept {
  if (dstPixels == nullptr || srcPixels == nullptr || dstStride == 0 || srcStride == 0 || width == 0 ||
      rows == 0) {
    return 0;
  }
  auto* d = static_cast<uint8_t*>(dstPixels);
  const auto* s = static_cast<const uint8_t*>(srcPixels);

  if (dstType == srcType) {
    uint32_t px = 0;
    const bool sized = QVRowPixelSize(srcType, &px) == 1;
    const uint64_t rowBytes = static_cast<uint64_t>(width) * px;
    if (dstStride == srcStride) {
      if (sized && rowBytes > srcStride) return 0;
      std::memcpy(d, s, static_cast<size_t>(static_cast<uint64_t>(srcStride) * rows));
      return 1;
    }
    if (!sized || rowBytes > dstStride || rowBytes > srcStride) return 0;
    for (uint32_t r = 0; r < rows; ++r) {
      std::memcpy(d + static_cast<uint64_t>(r) * dstStride, s + static_cast<uint64_t>(r) * srcStride, rowBytes);
    }
    return 1;
  }

  const Rule rule = RowsRule(dstType, srcType, key != nullptr);
  if (!rule.found) return 0;
  uint32_t dstPx = 0;
  uint32_t srcPx = 0;
  QVRowPixelSize(dstType, &dstPx);
  QVRowPixelSize(srcType, &srcPx);
  if (static_cast<uint64_t>(width) * dstPx > dstStride || static_cast<uint64_t>(width) * srcPx > srcStride) {
    return 0;
  }
  KeyCtx keyCtx{};
  if (key != nullptr) keyCtx = MakeKey(*key);
  for (uint32_t r = 0; r < rows; ++r) {
    rule.fn(d + static_cast<uint64_t>(r) * dstStride, s + static_cast<uint64_t>(r) * srcStride, width, &keyCtx);
  }
  return 1;
}

int SQVImgBuffer::ConvertFramesFrom(const SQVImgBuffer& source) noexcept {
  if (fmt.Width != source.fmt.Width || fmt.Height != source.fmt.Height || frames.count == 0 ||
      source.frames.count < frames.count) {
    return 0;
  }
  for (uint64_t i = 0; i < frames.count; ++i) {
    SQVImgFrame* d = frames[i];
    const SQVImgFrame* s = source.frames[i];
    if (d != nullptr && s != nullptr) {
      if (s->pData == nullptr || s->qBytes < static_cast<uint32_t>(std::max(source.fmt.BytPerBm, 0))) return 0;
      if (QVConvertImgData(d, &fmt, s->pData, &source.fmt) != 1) return 0;
    } else if (d != nullptr) {
      return 0;
    }
  }
  return 1;
}
