#include "core/records/image/QVImgConvert.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// SSSE3 and AVX2 row converters, compiled for their instruction sets through
// target attributes and chosen at run time: the build itself assumes no more
// than x86-64's SSE2.
#define QV_HAVE_X86_PATHS 1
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
// b / 255 and the grey sums / 765 as one multiplication: (3b) x (1 / 765) and
// s x (1 / 765), with 1 / 765 rounded to float, give the correctly rounded
// quotient for every s from 0 to 765 (the tests check each one), so the
// vector paths need no division. In double, (257 b) x (1 / 65535) and
// (21931 s) x (1 / 16777215) do the same (255 x 257 = 2^16 - 1 and
// 765 x 21931 = 2^24 - 1).
constexpr float kInv765 = 1.0f / 765.0f;
constexpr double kInv65535 = 1.0 / 65535.0;
constexpr double kInv16777215 = 1.0 / 16777215.0;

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
// Row converters: w destination pixels from one source row. Source and
// destination never overlap (the entry points refuse blocks that do), which
// the restrict-qualified rows tell the compiler.
//
// The scalar converters below are the reference: one pixel at a time, each
// rule written as stated. The vector paths further down must give the same
// bytes.

struct KeyCtx {
  uint8_t b8, g8, r8, a8;
  uint32_t bits[3];
  float alpha;
  // The vector paths' forms of the key: the 8-bit key as a pixel word (b8 |
  // g8 << 8 | r8 << 16), and the bytes whose b / 255 equal the key's floats
  // bit for bit, as a pixel word; when some key float is no such quotient, a
  // word that no pixel with a zero fourth byte can match.
  uint32_t word8;
  uint32_t wordOfFloats;
};

using RowFn = void (*)(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx* key);

template <int kSrcPx>
void Bgr_FromBgrX(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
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
void Bgr_FromGray(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = s[i];
}
// Element-wise to8 over n float samples.
void FloatsToBytes(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) d[i] = To8(LoadF(s + 4 * i));
}
// Element-wise byte -> float (b / 255) over n samples: grey, and the channel
// stream of BGR and BGRA alike.
void BytesToFloats(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t n) {
  const float* lut = T().byteToF;
  for (uint32_t i = 0; i < n; ++i) StoreF(d + 4 * i, lut[s[i]]);
}
template <int kSrcCh>
void Bgr_FromFloatX(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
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
void BgrX_FromFloatGray(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t g = To8(LoadF(s + 4 * i));
    d[kDstPx * i] = d[kDstPx * i + 1] = d[kDstPx * i + 2] = g;
    if constexpr (kDstPx == 4) d[4 * i + 3] = 255;
  }
}
template <int kDstPx, bool k565>
void BgrX_FromPacked(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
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
// Pixel pairs; with an odd width the last destination pixel is left alone.
template <int kDstPx, bool kUyvy>
void BgrX_FromYuv(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  const Tables& t = T();
  const uint32_t pairs = w / 2;
  for (uint32_t i = 0; i < pairs; ++i) {
    const uint8_t* q = s + 4 * i;
    if constexpr (kUyvy) {
      YuvPair<kDstPx>(d + 2 * kDstPx * i, q[1], q[0], q[3], q[2], t);
    } else {
      YuvPair<kDstPx>(d + 2 * kDstPx * i, q[0], q[1], q[2], q[3], t);
    }
  }
}
template <uint8_t kAlpha>
void Bgra_FromBgr(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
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
void Bgra_FromGray(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    d[4 * i] = d[4 * i + 1] = d[4 * i + 2] = s[i];
    d[4 * i + 3] = kQVAlphaFromOpaque8Bit;
  }
}
// Without a key the fourth byte is not an alpha: it keeps what it held.
void Bgra_FromBgrNoKey(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    d[4 * i + 0] = s[3 * i + 0];
    d[4 * i + 1] = s[3 * i + 1];
    d[4 * i + 2] = s[3 * i + 2];
  }
}
void Bgra_FromBgrKeyed(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx* k) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t b = s[3 * i], g = s[3 * i + 1], r = s[3 * i + 2];
    d[4 * i + 0] = b;
    d[4 * i + 1] = g;
    d[4 * i + 2] = r;
    d[4 * i + 3] = (b == k->b8 && g == k->g8 && r == k->r8) ? k->a8 : 255;
  }
}
template <bool kKeyed>
void Bgra_FromFloatBgr(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx* k) {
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
void Gray_FromBgrX(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  const uint8_t* lut = T().sumToGrey;
  for (uint32_t i = 0; i < w; ++i) d[i] = lut[s[kSrcPx * i] + s[kSrcPx * i + 1] + s[kSrcPx * i + 2]];
}
void Gray_FromFloatGray(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  FloatsToBytes(d, s, w);
}
template <int kSrcPx>
void FloatBgr_FromBgrX(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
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
void FloatBgr_FromGray(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  const float* lut = T().byteToF;
  for (uint32_t i = 0; i < w; ++i) {
    const float v = lut[s[i]];
    StoreF(d + 12 * i, v);
    StoreF(d + 12 * i + 4, v);
    StoreF(d + 12 * i + 8, v);
  }
}
void FloatBgr_FromFloatBgra(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) std::memcpy(d + 12 * i, s + 16 * i, 12);
}
void FloatBgr_FromFloatGray(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const float v = LoadF(s + 4 * i);
    StoreF(d + 12 * i, v);
    StoreF(d + 12 * i + 4, v);
    StoreF(d + 12 * i + 8, v);
  }
}
template <bool kKeyed>
void FloatBgra_FromBgr(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx* k) {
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
void FloatBgra_FromBgra(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  BytesToFloats(d, s, 4 * w);
}
template <bool kKeyed>
void FloatBgra_FromFloatBgr(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx* k) {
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
void FloatGray_FromBgrX(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  const float* lut = T().sumToF;
  for (uint32_t i = 0; i < w; ++i) StoreF(d + 4 * i, lut[s[kSrcPx * i] + s[kSrcPx * i + 1] + s[kSrcPx * i + 2]]);
}
void FloatGray_FromGray(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  BytesToFloats(d, s, w);
}
template <int kSrcCh>
void FloatGray_FromFloatX(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t* p = s + 4 * kSrcCh * i;
    StoreF(d + 4 * i, (LoadF(p) + LoadF(p + 4) + LoadF(p + 8)) / 3.0f);
  }
}
template <int kSrcPx>
void DoubleGray_FromBgrX(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  const double* lut = T().sumToD;
  for (uint32_t i = 0; i < w; ++i) StoreD(d + 8 * i, lut[s[kSrcPx * i] + s[kSrcPx * i + 1] + s[kSrcPx * i + 2]]);
}
void DoubleGray_FromGray(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  const double* lut = T().byteToD;
  for (uint32_t i = 0; i < w; ++i) StoreD(d + 8 * i, lut[s[i]]);
}
void DoubleGray_FromFloatBgr(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const uint8_t* p = s + 12 * i;
    const float sum = LoadF(p) + LoadF(p + 4) + LoadF(p + 8);
    StoreD(d + 8 * i, static_cast<double>(sum) / 3.0);
  }
}
void DoubleGray_FromFloatGray(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) StoreD(d + 8 * i, static_cast<double>(LoadF(s + 4 * i)));
}
template <bool k565>
void Packed_FromBgr(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx*) {
  for (uint32_t i = 0; i < w; ++i) {
    const unsigned b = s[3 * i], g = s[3 * i + 1], r = s[3 * i + 2];
    const unsigned p = k565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3) : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    StoreU16(d + 2 * i, static_cast<uint16_t>(p));
  }
}

#if defined(QV_HAVE_X86_PATHS)
// ---------------------------------------------------------------------------
// Vector paths. Each is a block kernel: kUnits units (pixels, pixel pairs or
// samples) of kSrc source and kDst destination bytes. A kernel reads exactly
// its source bytes, writes exactly its destination bytes, and what it writes
// depends on nothing else (a kept fourth byte excepted, which it writes back
// unchanged). A row then runs whole blocks and ends with one block that ends
// at the row's end, overlapping the one before: the bytes written twice are
// the same. A row shorter than a block runs one block on copies of its bytes.
// No row has a scalar tail.
//
// Every float operation is the scalar rule's, lane by lane, in the same
// order; nothing is fused.

#define QV_SSSE3 __attribute__((target("ssse3")))
#define QV_SSSE3_INLINE __attribute__((target("ssse3"), always_inline)) inline
#define QV_AVX2 __attribute__((target("avx2")))
#define QV_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
// The kernels' loops over a few vectors are unrolled, so that the vectors
// stay in registers.
#define QV_UNROLL _Pragma("GCC unroll 16")

// The row driver of both instruction sets.
#define QV_BLOCK_ROW(B)                                                                   \
  const uint32_t n = B::Units(w);                                                         \
  uint32_t i = 0;                                                                         \
  for (; n - i >= B::kUnits; i += B::kUnits) {                                            \
    if constexpr (B::kSrc > B::kDst) PrefetchSource<B::kUnits * B::kSrc>(s + i * B::kSrc); \
    B::Run(d + i * B::kDst, s + i * B::kSrc, k);                                          \
  }                                                                                       \
  if (i == n) return;                                                                     \
  if (n >= B::kUnits) {                                                                   \
    const uint32_t last = n - B::kUnits;                                                  \
    B::Run(d + last * B::kDst, s + last * B::kSrc, k);                                    \
    return;                                                                               \
  }                                                                                       \
  alignas(32) uint8_t src[B::kUnits * B::kSrc] = {};                                      \
  alignas(32) uint8_t dst[B::kUnits * B::kDst] = {};                                      \
  std::memcpy(src, s, B::kSrc * n);                                                      \
  std::memcpy(dst, d, B::kDst * n);                                                      \
  B::Run(dst, src, k);                                                                    \
  std::memcpy(d, dst, B::kDst * n)

// Units of a row: its pixels, its pixel pairs, or its samples.
struct PerPixel {
  static constexpr uint32_t Units(uint32_t w) { return w; }
};
struct PerPair {
  static constexpr uint32_t Units(uint32_t w) { return w / 2; }
};
template <uint32_t kChannels>
struct PerSample {
  static constexpr uint32_t Units(uint32_t w) { return w * kChannels; }
};

// The hardware's own prefetch does not run far enough ahead of a source that
// outgrows the caches: where the source is the larger side, each block asks
// for its lines 2 KiB ahead (a hint, never read, beyond the row too). Where
// the destination is larger, the hint costs more than it brings.
template <uint32_t kBytes>
inline void PrefetchSource(const uint8_t* s) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(s) + 2048;
  for (uint32_t offset = 0; offset < kBytes; offset += 64) {
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + offset), 0);
  }
}

// Kernels that keep a byte of each destination pixel read the destination
// as they go; asking for its lines 4 KiB ahead hides the wait for them.
inline void PrefetchForWrite(const uint8_t* d) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(d) + 4096;  // never read: a hint, beyond the row too
  __builtin_prefetch(reinterpret_cast<const void*>(ahead), 1);
  __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64), 1);
}

// ---------------------------------------------------------------------------
// SSSE3: 16-byte vectors.

namespace v128 {

QV_SSSE3_INLINE __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
QV_SSSE3_INLINE void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
QV_SSSE3_INLINE void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
QV_SSSE3_INLINE __m128 LoadPs(const uint8_t* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
QV_SSSE3_INLINE void StorePs(uint8_t* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
QV_SSSE3_INLINE void StorePd(uint8_t* p, __m128d v) { _mm_storeu_pd(reinterpret_cast<double*>(p), v); }
QV_SSSE3_INLINE __m128i Word(uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
QV_SSSE3_INLINE __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
QV_SSSE3_INLINE __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
// mask ? a : b, for masks of whole lanes.
QV_SSSE3_INLINE __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// 48 bytes, and 16 pixel words (B | G << 8 | R << 16 | X << 24).
struct Three {
  __m128i x[3];
};
struct Four {
  __m128i v[4];
};

QV_SSSE3_INLINE void Store(uint8_t* p, const Three& t) {
  Store(p, t.x[0]);
  Store(p + 16, t.x[1]);
  Store(p + 32, t.x[2]);
}
QV_SSSE3_INLINE Four LoadFour(const uint8_t* p) {
  return {{Load(p), Load(p + 16), Load(p + 32), Load(p + 48)}};
}

// Sixteen pixel words into 48 bytes of BGR: the fourth byte dropped.
QV_SSSE3_INLINE Three DropFourth(const Four& f) {
  const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i a = _mm_shuffle_epi8(f.v[0], drop);
  const __m128i b = _mm_shuffle_epi8(f.v[1], drop);
  const __m128i c = _mm_shuffle_epi8(f.v[2], drop);
  const __m128i d = _mm_shuffle_epi8(f.v[3], drop);
  return {{Or(a, _mm_slli_si128(b, 12)), Or(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)),
           Or(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4))}};
}

// 48 bytes of BGR into sixteen pixel words with a zero fourth byte. From
// memory it reads the 48 bytes and no more.
QV_SSSE3_INLINE __m128i AddMask() {
  return _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
}
QV_SSSE3_INLINE __m128i AddMaskHigh() {
  return _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
}
QV_SSSE3_INLINE Four AddFourth(const uint8_t* s) {
  const __m128i add = AddMask();
  return {{_mm_shuffle_epi8(Load(s), add), _mm_shuffle_epi8(Load(s + 12), add),
           _mm_shuffle_epi8(Load(s + 24), add), _mm_shuffle_epi8(Load(s + 32), AddMaskHigh())}};
}
QV_SSSE3_INLINE Four AddFourth(const Three& t) {
  const __m128i add = AddMask();
  return {{_mm_shuffle_epi8(t.x[0], add), _mm_shuffle_epi8(_mm_alignr_epi8(t.x[1], t.x[0], 12), add),
           _mm_shuffle_epi8(_mm_alignr_epi8(t.x[2], t.x[1], 8), add),
           _mm_shuffle_epi8(t.x[2], AddMaskHigh())}};
}

// Sixteen grey bytes into 48 bytes of BGR, and into sixteen pixel words with
// a zero fourth byte.
QV_SSSE3_INLINE Three ExpandGrey3(__m128i g) {
  return {
      {_mm_shuffle_epi8(g, _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5)),
       _mm_shuffle_epi8(g, _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10)),
       _mm_shuffle_epi8(g, _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15))}};
}
QV_SSSE3_INLINE Four ExpandGrey4(__m128i g) {
  return {
      {_mm_shuffle_epi8(g, _mm_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1)),
       _mm_shuffle_epi8(g, _mm_setr_epi8(4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1)),
       _mm_shuffle_epi8(g, _mm_setr_epi8(8, 8, 8, -1, 9, 9, 9, -1, 10, 10, 10, -1, 11, 11, 11, -1)),
       _mm_shuffle_epi8(g, _mm_setr_epi8(12, 12, 12, -1, 13, 13, 13, -1, 14, 14, 14, -1, 15, 15, 15, -1))}};
}

// to8 of four floats as 32-bit lanes, and of sixteen as bytes. The max and
// min return their second operand for a NaN, which gives the rule's 0.
QV_SSSE3_INLINE __m128i To8x4(const uint8_t* p) {
  const __m128 k255 = _mm_set1_ps(255.0f);
  const __m128 x = _mm_mul_ps(LoadPs(p), k255);
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), k255));
}
QV_SSSE3_INLINE __m128i To8x16(const uint8_t* p) {
  return _mm_packus_epi16(_mm_packs_epi32(To8x4(p), To8x4(p + 16)),
                          _mm_packs_epi32(To8x4(p + 32), To8x4(p + 48)));
}

// b / 255 of four 32-bit lanes, and of sixteen bytes into 64 bytes of floats.
QV_SSSE3_INLINE __m128 Quotient(__m128i b) {
  const __m128i b3 = _mm_add_epi32(b, _mm_add_epi32(b, b));
  return _mm_mul_ps(_mm_cvtepi32_ps(b3), _mm_set1_ps(kInv765));
}
QV_SSSE3_INLINE void StoreQuotients(uint8_t* d, __m128i x) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(x, zero);
  const __m128i hi = _mm_unpackhi_epi8(x, zero);
  StorePs(d, Quotient(_mm_unpacklo_epi16(lo, zero)));
  StorePs(d + 16, Quotient(_mm_unpackhi_epi16(lo, zero)));
  StorePs(d + 32, Quotient(_mm_unpacklo_epi16(hi, zero)));
  StorePs(d + 48, Quotient(_mm_unpackhi_epi16(hi, zero)));
}

// B + G + R of four pixel words as 32-bit lanes.
QV_SSSE3_INLINE __m128i Sums(__m128i words) {
  const __m128i pairs = _mm_maddubs_epi16(words, _mm_set1_epi32(0x00010101));  // B + G, R
  return _mm_madd_epi16(pairs, _mm_set1_epi16(1));
}
// s / 3.0 truncated, of 16-bit sums up to 765: (s x 0xAAAB) >> 17 is that
// quotient for every such s.
QV_SSSE3_INLINE __m128i Third(__m128i sums16) {
  return _mm_srli_epi16(_mm_mulhi_epu16(sums16, _mm_set1_epi16(static_cast<int16_t>(0xAAAB))), 1);
}
QV_SSSE3_INLINE Four BgrXWords(const uint8_t* s, int srcPx) {
  return srcPx == 3 ? AddFourth(s) : LoadFour(s);
}

// Three float BGR vectors (four pixels) into their B, G and R lanes.
QV_SSSE3_INLINE void Deinterleave(__m128 f0, __m128 f1, __m128 f2, __m128& b, __m128& g, __m128& r) {
  // f0 = b0 g0 r0 b1, f1 = g1 r1 b2 g2, f2 = r2 b3 g3 r3.
  b = _mm_shuffle_ps(f0, _mm_shuffle_ps(f1, f2, _MM_SHUFFLE(0, 1, 0, 2)), _MM_SHUFFLE(2, 0, 3, 0));
  g = _mm_shuffle_ps(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(0, 0, 1, 1)),
                     _mm_shuffle_ps(f1, f2, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
  r = _mm_shuffle_ps(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(1, 1, 2, 2)), f2, _MM_SHUFFLE(3, 0, 2, 0));
}
// (B + G + R) of four float pixels of kCh channels, in float.
template <int kCh>
QV_SSSE3_INLINE __m128 FloatSums(const uint8_t* s) {
  __m128 b, g, r;
  if constexpr (kCh == 3) {
    Deinterleave(LoadPs(s), LoadPs(s + 16), LoadPs(s + 32), b, g, r);
  } else {
    __m128 p0 = LoadPs(s), p1 = LoadPs(s + 16), p2 = LoadPs(s + 32), p3 = LoadPs(s + 48);
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    b = p0;
    g = p1;
    r = p2;
  }
  return _mm_add_ps(_mm_add_ps(b, g), r);
}
// The double grey of four pixel words, (21931 s) x (1 / 16777215), and of
// four grey lanes, (257 b) x (1 / 65535): two doubles of the 32-bit lanes
// 0, 1 and two of 2, 3.
QV_SSSE3_INLINE void StoreProducts(uint8_t* d, __m128i lanes, double factor) {
  StorePd(d, _mm_mul_pd(_mm_cvtepi32_pd(lanes), _mm_set1_pd(factor)));
  StorePd(d + 16, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(lanes, 8)), _mm_set1_pd(factor)));
}
QV_SSSE3_INLINE void StoreDoubleGrey(uint8_t* d, __m128i words) {
  const __m128i pairs = _mm_maddubs_epi16(words, _mm_set1_epi32(0x00010101));  // B + G, R
  StoreProducts(d, _mm_madd_epi16(pairs, _mm_set1_epi16(21931)), kInv16777215);
}
QV_SSSE3_INLINE void StoreDoubleGreyOfByte(uint8_t* d, __m128i b) {
  StoreProducts(d, _mm_add_epi32(_mm_slli_epi32(b, 8), b), kInv65535);
}

struct GreyToBgr : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 1, kDst = 3;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    Store(d, ExpandGrey3(Load(s)));
  }
};
template <uint32_t kAlphaWord>
struct GreyToBgra : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 1, kDst = 4;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = ExpandGrey4(Load(s));
    QV_UNROLL for (int i = 0; i < 4; ++i) Store(d + 16 * i, Or(f.v[i], Word(kAlphaWord)));
  }
};
struct BgraToBgr : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 4, kDst = 3;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    Store(d, DropFourth(LoadFour(s)));
  }
};
template <uint32_t kAlphaWord>
struct BgrToBgra : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 3, kDst = 4;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = AddFourth(s);
    QV_UNROLL for (int i = 0; i < 4; ++i) Store(d + 16 * i, Or(f.v[i], Word(kAlphaWord)));
  }
};
struct BgrToBgraKeep : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 3, kDst = 4;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    PrefetchForWrite(d);
    const Four f = AddFourth(s);
    QV_UNROLL for (int i = 0; i < 4; ++i)
        Store(d + 16 * i, Or(f.v[i], And(Load(d + 16 * i), Word(0xFF000000u))));
  }
};
struct BgrToBgraKeyed : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 3, kDst = 4;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx* k) {
    const Four f = AddFourth(s);
    const __m128i key = Word(k->word8);
    const __m128i keyAlpha = Word(uint32_t{k->a8} << 24);
    QV_UNROLL for (int i = 0; i < 4; ++i) {
      const __m128i keyed = _mm_cmpeq_epi32(f.v[i], key);
      Store(d + 16 * i, Or(f.v[i], Select(keyed, keyAlpha, Word(0xFF000000u))));
    }
  }
};
template <int kDstPx, bool k565>
struct PackedToBgrX : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 2, kDst = kDstPx;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m128i f8 = _mm_set1_epi16(0xF8);
    Four w;
    QV_UNROLL for (int h = 0; h < 2; ++h) {
      const __m128i p = Load(s + 16 * h);
      const __m128i b = And(_mm_slli_epi16(p, 3), f8);
      const __m128i g =
          k565 ? And(_mm_srli_epi16(p, 3), _mm_set1_epi16(0xFC)) : And(_mm_srli_epi16(p, 2), f8);
      const __m128i r = And(_mm_srli_epi16(p, k565 ? 8 : 7), f8);
      const __m128i bg = Or(b, _mm_slli_epi16(g, 8));
      const __m128i ra = kDstPx == 4 ? Or(r, _mm_set1_epi16(static_cast<int16_t>(0xFF00))) : r;
      w.v[2 * h] = _mm_unpacklo_epi16(bg, ra);
      w.v[2 * h + 1] = _mm_unpackhi_epi16(bg, ra);
    }
    if constexpr (kDstPx == 4) {
      QV_UNROLL for (int i = 0; i < 4; ++i) Store(d + 16 * i, w.v[i]);
    } else {
      Store(d, DropFourth(w));
    }
  }
};
template <int kSrcPx>
struct BgrXToGrey : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = kSrcPx, kDst = 1;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = BgrXWords(s, kSrcPx);
    const __m128i lo = _mm_packs_epi32(Sums(f.v[0]), Sums(f.v[1]));
    const __m128i hi = _mm_packs_epi32(Sums(f.v[2]), Sums(f.v[3]));
    Store(d, _mm_packus_epi16(Third(lo), Third(hi)));
  }
};
template <uint32_t kCh>
struct FloatsToBytes : PerSample<kCh> {
  static constexpr uint32_t kUnits = 16, kSrc = 4, kDst = 1;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) { Store(d, To8x16(s)); }
};
struct FloatBgraToBgr : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 16, kDst = 3;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    Store(d, DropFourth({{To8x16(s), To8x16(s + 64), To8x16(s + 128), To8x16(s + 192)}}));
  }
};
template <int kDstPx>
struct FloatGreyToBgrX : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 4, kDst = kDstPx;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m128i g = To8x16(s);
    if constexpr (kDstPx == 3) {
      Store(d, ExpandGrey3(g));
    } else {
      const Four f = ExpandGrey4(g);
      QV_UNROLL for (int i = 0; i < 4; ++i) Store(d + 16 * i, Or(f.v[i], Word(0xFF000000u)));
    }
  }
};
template <uint32_t kCh>
struct BytesToFloats : PerSample<kCh> {
  static constexpr uint32_t kUnits = 16, kSrc = 1, kDst = 4;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) { StoreQuotients(d, Load(s)); }
};
struct BgraToFloatBgr : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 4, kDst = 12;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Three t = DropFourth(LoadFour(s));
    QV_UNROLL for (int i = 0; i < 3; ++i) StoreQuotients(d + 64 * i, t.x[i]);
  }
};
struct GreyToFloatBgr : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 1, kDst = 12;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Three t = ExpandGrey3(Load(s));
    QV_UNROLL for (int i = 0; i < 3; ++i) StoreQuotients(d + 64 * i, t.x[i]);
  }
};
struct FloatBgraToFloatBgr : PerPixel {
  static constexpr uint32_t kUnits = 4, kSrc = 16, kDst = 12;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four p = LoadFour(s);
    Store(d, _mm_alignr_epi8(p.v[1], _mm_slli_si128(p.v[0], 4), 4));
    Store(d + 16, _mm_alignr_epi8(p.v[2], _mm_slli_si128(p.v[1], 4), 8));
    Store(d + 32, _mm_alignr_epi8(p.v[3], _mm_slli_si128(p.v[2], 4), 12));
  }
};
struct FloatGreyToFloatBgr : PerPixel {
  static constexpr uint32_t kUnits = 4, kSrc = 4, kDst = 12;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m128 g = LoadPs(s);
    StorePs(d, _mm_shuffle_ps(g, g, _MM_SHUFFLE(1, 0, 0, 0)));
    StorePs(d + 16, _mm_shuffle_ps(g, g, _MM_SHUFFLE(2, 2, 1, 1)));
    StorePs(d + 32, _mm_shuffle_ps(g, g, _MM_SHUFFLE(3, 3, 3, 2)));
  }
};
// The fourth float 1.0, or the key's alpha; the first three cleared.
QV_SSSE3_INLINE __m128i AlphaOne() { return _mm_setr_epi32(0, 0, 0, 0x3F800000); }
QV_SSSE3_INLINE __m128i KeyAlpha(const KeyCtx* k) {
  return _mm_setr_epi32(0, 0, 0, static_cast<int>(std::bit_cast<uint32_t>(k->alpha)));
}
QV_SSSE3_INLINE __m128i FirstThree() { return _mm_setr_epi32(-1, -1, -1, 0); }

template <bool kKeyed>
struct BgrToFloatBgra : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 3, kDst = 16;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx* k) {
    Four f = AddFourth(s);
    if constexpr (kKeyed) {
      // A keyed pixel's fourth byte becomes 255, which marks it below.
      const __m128i key = Word(k->wordOfFloats);
      QV_UNROLL for (int i = 0; i < 4; ++i) f.v[i] =
          Or(f.v[i], And(_mm_cmpeq_epi32(f.v[i], key), Word(0xFF000000u)));
    }
    const __m128i zero = _mm_setzero_si128();
    QV_UNROLL for (int i = 0; i < 4; ++i) {
      const __m128i lo = _mm_unpacklo_epi8(f.v[i], zero);
      const __m128i hi = _mm_unpackhi_epi8(f.v[i], zero);
      const __m128i px[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                             _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
      QV_UNROLL for (int j = 0; j < 4; ++j) {
        const __m128i q = _mm_castps_si128(Quotient(px[j]));
        __m128i out;
        if constexpr (kKeyed) {
          const __m128i keyed = _mm_cmpeq_epi32(px[j], _mm_setr_epi32(-1, -1, -1, 255));
          out = Or(And(q, FirstThree()), Select(keyed, KeyAlpha(k), AlphaOne()));
        } else {
          out = Or(q, AlphaOne());  // the fourth quotient is 0 / 255
        }
        Store(d + 64 * i + 16 * j, out);
      }
    }
  }
};
// Per pixel of four float BGR pixels (48 bytes): whether its three floats
// equal the key's bit for bit, as a 32-bit lane of ones or zeros.
QV_SSSE3_INLINE __m128i KeyedFloatPixels(const uint8_t* s, const KeyCtx* k) {
  const int k0 = static_cast<int>(k->bits[0]), k1 = static_cast<int>(k->bits[1]),
            k2 = static_cast<int>(k->bits[2]);
  const __m128i e0 = _mm_cmpeq_epi32(Load(s), _mm_setr_epi32(k0, k1, k2, k0));
  const __m128i e1 = _mm_cmpeq_epi32(Load(s + 16), _mm_setr_epi32(k1, k2, k0, k1));
  const __m128i e2 = _mm_cmpeq_epi32(Load(s + 32), _mm_setr_epi32(k2, k0, k1, k2));
  // A byte per sample, then the three of each pixel in one word.
  const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(e0, e1), _mm_packs_epi32(e2, _mm_setzero_si128()));
  const __m128i words = Or(_mm_shuffle_epi8(bytes, AddMask()), Word(0xFF000000u));
  return _mm_cmpeq_epi32(words, _mm_set1_epi32(-1));
}
template <bool kKeyed>
struct FloatBgrToFloatBgra : PerPixel {
  static constexpr uint32_t kUnits = 4, kSrc = 12, kDst = 16;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx* k) {
    const __m128i px[4] = {Load(s), Load(s + 12), Load(s + 24), _mm_srli_si128(Load(s + 32), 4)};
    if constexpr (kKeyed) {
      const __m128i alphas =
          Select(KeyedFloatPixels(s, k), Word(std::bit_cast<uint32_t>(k->alpha)), Word(0x3F800000u));
      const __m128i last = _mm_setr_epi32(0, 0, 0, -1);
      Store(d, Or(And(px[0], FirstThree()), And(_mm_shuffle_epi32(alphas, 0x00), last)));
      Store(d + 16, Or(And(px[1], FirstThree()), And(_mm_shuffle_epi32(alphas, 0x55), last)));
      Store(d + 32, Or(And(px[2], FirstThree()), And(_mm_shuffle_epi32(alphas, 0xAA), last)));
      Store(d + 48, Or(And(px[3], FirstThree()), And(_mm_shuffle_epi32(alphas, 0xFF), last)));
    } else {
      QV_UNROLL for (int j = 0; j < 4; ++j) Store(d + 16 * j, Or(And(px[j], FirstThree()), AlphaOne()));
    }
  }
};
template <bool kKeyed>
struct FloatBgrToBgra : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 12, kDst = 4;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx* k) {
    const Four p = AddFourth(Three{{To8x16(s), To8x16(s + 64), To8x16(s + 128)}});
    const __m128i fourth = Word(0xFF000000u);
    if constexpr (!kKeyed) {
      PrefetchForWrite(d);
      QV_UNROLL for (int i = 0; i < 4; ++i) Store(d + 16 * i, Or(p.v[i], And(Load(d + 16 * i), fourth)));
    } else {
      // Bitwise equality of each float with its channel's key, packed to a
      // byte per sample in the order of the samples, then per pixel.
      const int k0 = static_cast<int>(k->bits[0]), k1 = static_cast<int>(k->bits[1]),
                k2 = static_cast<int>(k->bits[2]);
      const __m128i keys[3] = {_mm_setr_epi32(k0, k1, k2, k0), _mm_setr_epi32(k1, k2, k0, k1),
                               _mm_setr_epi32(k2, k0, k1, k2)};
      Three eq;
      QV_UNROLL for (int j = 0; j < 3; ++j) {
        __m128i e[4];
        QV_UNROLL for (int q = 0; q < 4; ++q) e[q] =
            _mm_cmpeq_epi32(Load(s + 64 * j + 16 * q), keys[(4 * j + q) % 3]);
        eq.x[j] = _mm_packs_epi16(_mm_packs_epi32(e[0], e[1]), _mm_packs_epi32(e[2], e[3]));
      }
      const Four m = AddFourth(eq);
      const __m128i keyAlpha = Word(uint32_t{k->a8} << 24);
      QV_UNROLL for (int i = 0; i < 4; ++i) {
        const __m128i keyed = _mm_cmpeq_epi32(Or(m.v[i], fourth), _mm_set1_epi32(-1));
        Store(d + 16 * i, Or(p.v[i], Select(keyed, keyAlpha, fourth)));
      }
    }
  }
};
template <int kSrcPx>
struct BgrXToFloatGrey : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = kSrcPx, kDst = 4;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = BgrXWords(s, kSrcPx);
    QV_UNROLL for (int i = 0; i < 4; ++i) {
      StorePs(d + 16 * i, _mm_mul_ps(_mm_cvtepi32_ps(Sums(f.v[i])), _mm_set1_ps(kInv765)));
    }
  }
};
template <int kCh>
struct FloatXToFloatGrey : PerPixel {
  static constexpr uint32_t kUnits = 4, kSrc = 4 * kCh, kDst = 4;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    StorePs(d, _mm_div_ps(FloatSums<kCh>(s), _mm_set1_ps(3.0f)));
  }
};
template <int kSrcPx>
struct BgrXToDoubleGrey : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = kSrcPx, kDst = 8;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = BgrXWords(s, kSrcPx);
    QV_UNROLL for (int i = 0; i < 4; ++i) StoreDoubleGrey(d + 32 * i, f.v[i]);
  }
};
struct GreyToDoubleGrey : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 1, kDst = 8;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i x = Load(s);
    const __m128i lo = _mm_unpacklo_epi8(x, zero);
    const __m128i hi = _mm_unpackhi_epi8(x, zero);
    const __m128i q[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                          _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
    QV_UNROLL for (int i = 0; i < 4; ++i) StoreDoubleGreyOfByte(d + 32 * i, q[i]);
  }
};
struct FloatBgrToDoubleGrey : PerPixel {
  static constexpr uint32_t kUnits = 4, kSrc = 12, kDst = 8;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m128 sum = FloatSums<3>(s);
    const __m128d three = _mm_set1_pd(3.0);
    StorePd(d, _mm_div_pd(_mm_cvtps_pd(sum), three));
    StorePd(d + 16, _mm_div_pd(_mm_cvtps_pd(_mm_movehl_ps(sum, sum)), three));
  }
};
struct FloatGreyToDoubleGrey : PerPixel {
  static constexpr uint32_t kUnits = 4, kSrc = 4, kDst = 8;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m128 x = LoadPs(s);
    StorePd(d, _mm_cvtps_pd(x));
    StorePd(d + 16, _mm_cvtps_pd(_mm_movehl_ps(x, x)));
  }
};
// The packed word of pixel words: the channels cut to their bits in place,
// then (B + (G << 6 or 5)) and R weighted together give eight times the word
// (B's low three bits being 0), without carries between the fields.
QV_SSSE3_INLINE __m128i PackedTimes8(__m128i words, bool k565) {
  const __m128i cut = And(words, Word(k565 ? 0x00F8FCF8u : 0x00F8F8F8u));
  const __m128i pairs = _mm_maddubs_epi16(cut, Word(k565 ? 0x00014001u : 0x00012001u));  // B + 64 or 32 G, R
  return _mm_madd_epi16(pairs, Word(k565 ? 0x08000001u : 0x04000001u));                  // + 2048 or 1024 R
}
template <bool k565>
struct BgrToPacked : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 3, kDst = 2;
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = AddFourth(s);
    const __m128i low16 = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    __m128i p[4];
    QV_UNROLL for (int i = 0; i < 4; ++i) {
      p[i] = _mm_shuffle_epi8(_mm_srli_epi32(PackedTimes8(f.v[i], k565), 3), low16);
    }
    Store(d, _mm_unpacklo_epi64(p[0], p[1]));
    Store(d + 16, _mm_unpacklo_epi64(p[2], p[3]));
  }
};

// Four pixel pairs (16 source bytes) into eight BGR(A) pixels.
template <int kDstPx, bool kUyvy>
struct Yuv : PerPair {
  static constexpr uint32_t kUnits = 4, kSrc = 4, kDst = 2 * kDstPx;
  // Truncates and saturates to 0..255 through the packs: b0..b3 g0..g3
  // r0..r3 0 0 0 0.
  QV_SSSE3_INLINE static __m128i Bytes(__m128 b, __m128 g, __m128 r) {
    const __m128i bg = _mm_packs_epi32(_mm_cvttps_epi32(b), _mm_cvttps_epi32(g));
    const __m128i r0 = _mm_packs_epi32(_mm_cvttps_epi32(r), _mm_setzero_si128());
    return _mm_packus_epi16(bg, r0);
  }
  QV_SSSE3_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m128i words = Load(s);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i c0 = And(words, byte);
    const __m128i c1 = And(_mm_srli_epi32(words, 8), byte);
    const __m128i c2 = And(_mm_srli_epi32(words, 16), byte);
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
    const __m128i first = Bytes(_mm_add_ps(p0, ub), _mm_sub_ps(_mm_sub_ps(p0, vg), ug), _mm_add_ps(p0, vr));
    const __m128i second = Bytes(_mm_add_ps(p1, ub), _mm_sub_ps(_mm_sub_ps(p1, vg), ug), _mm_add_ps(p1, vr));
    // Pixel words of the pairs' first and second pixels, then in pair order.
    const __m128i toWords = _mm_setr_epi8(0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1);
    const __m128i w0 = _mm_shuffle_epi8(first, toWords);
    const __m128i w1 = _mm_shuffle_epi8(second, toWords);
    const __m128i pairs01 = _mm_unpacklo_epi32(w0, w1);
    const __m128i pairs23 = _mm_unpackhi_epi32(w0, w1);
    if constexpr (kDstPx == 4) {
      Store(d, Or(pairs01, Word(0xFF000000u)));
      Store(d + 16, Or(pairs23, Word(0xFF000000u)));
    } else {
      const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
      const __m128i a = _mm_shuffle_epi8(pairs01, drop);
      const __m128i b = _mm_shuffle_epi8(pairs23, drop);
      Store(d, Or(a, _mm_slli_si128(b, 12)));
      Store8(d + 16, _mm_srli_si128(b, 4));
    }
  }
};

template <class B>
QV_SSSE3 void Row(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx* k) {
  QV_BLOCK_ROW(B);
}

}  // namespace v128

// ---------------------------------------------------------------------------
// AVX2: 32-byte vectors, for processors that have them. Most 256-bit
// operations work within each 16-byte half; the comments say where a result
// is put back in order across the halves.

namespace v256 {

QV_AVX2_INLINE __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// Two 16-byte loads into the low and the high half.
QV_AVX2_INLINE __m256i Load2(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(v128::Load(lo)), v128::Load(hi), 1);
}
// One 16-byte load into both halves.
QV_AVX2_INLINE __m256i Both(const uint8_t* p) { return _mm256_broadcastsi128_si256(v128::Load(p)); }
QV_AVX2_INLINE void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
QV_AVX2_INLINE __m256 LoadPs(const uint8_t* p) { return _mm256_loadu_ps(reinterpret_cast<const float*>(p)); }
QV_AVX2_INLINE void StorePs(uint8_t* p, __m256 v) { _mm256_storeu_ps(reinterpret_cast<float*>(p), v); }
QV_AVX2_INLINE void StorePd(uint8_t* p, __m256d v) { _mm256_storeu_pd(reinterpret_cast<double*>(p), v); }
QV_AVX2_INLINE __m256i Word(uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
QV_AVX2_INLINE __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
QV_AVX2_INLINE __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
QV_AVX2_INLINE __m256i Select(__m256i mask, __m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b));
}
// The 32-bit lanes 0 4 1 5 2 6 3 7: four packs of 32-bit lanes into bytes
// leave each half's lanes interleaved that way.
QV_AVX2_INLINE __m256i InOrder(__m256i x) {
  return _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// 32 pixel words (B | G << 8 | R << 16 | X << 24), 8 per vector.
struct Four {
  __m256i v[4];
};
QV_AVX2_INLINE Four LoadFour(const uint8_t* p) {
  return {{Load(p), Load(p + 32), Load(p + 64), Load(p + 96)}};
}

// 96 bytes of BGR into 32 pixel words with a zero fourth byte, reading the
// 96 bytes and no more.
QV_AVX2_INLINE Four AddFourth(const uint8_t* s) {
  const __m256i add = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                       0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i addLast = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                           4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  return {{_mm256_shuffle_epi8(Load2(s, s + 12), add), _mm256_shuffle_epi8(Load2(s + 24, s + 36), add),
           _mm256_shuffle_epi8(Load2(s + 48, s + 60), add),
           _mm256_shuffle_epi8(Load2(s + 72, s + 80), addLast)}};
}
QV_AVX2_INLINE Four BgrXWords(const uint8_t* s, int srcPx) { return srcPx == 3 ? AddFourth(s) : LoadFour(s); }

// 32 pixel words into 96 bytes of BGR. Each vector's 24 bytes are put at
// its bottom; the stores overlap, each overwriting the eight spare bytes
// of the one before, and the last writes exactly its 24.
QV_AVX2_INLINE void StoreDropFourth(uint8_t* d, const Four& f) {
  const __m256i drop = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  __m256i p[4];
  QV_UNROLL for (int i = 0; i < 4; ++i) p[i] =
      _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(f.v[i], drop), gather);
  Store(d, p[0]);
  Store(d + 24, p[1]);
  Store(d + 48, p[2]);
  v128::Store(d + 72, _mm256_castsi256_si128(p[3]));
  v128::Store8(d + 88, _mm256_extracti128_si256(p[3], 1));
}

// 32 grey bytes, given as the first 16 in both halves (lo), all 32 in order
// (both) and the last 16 in both halves (hi), into 96 bytes of BGR.
QV_AVX2_INLINE void StoreExpandGrey3(uint8_t* d, __m256i lo, __m256i both, __m256i hi) {
  const __m256i a = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,  //
                                     5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m256i b = _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15,  //
                                     0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m256i c = _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10,  //
                                     10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  Store(d, _mm256_shuffle_epi8(lo, a));
  Store(d + 32, _mm256_shuffle_epi8(both, b));
  Store(d + 64, _mm256_shuffle_epi8(hi, c));
}
// The same into 32 pixel words with a zero fourth byte.
QV_AVX2_INLINE Four ExpandGrey4(__m256i lo, __m256i hi) {
  const __m256i first = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1,  //
                                         4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
  const __m256i second = _mm256_setr_epi8(8, 8, 8, -1, 9, 9, 9, -1, 10, 10, 10, -1, 11, 11, 11, -1,  //
                                          12, 12, 12, -1, 13, 13, 13, -1, 14, 14, 14, -1, 15, 15, 15, -1);
  return {{_mm256_shuffle_epi8(lo, first), _mm256_shuffle_epi8(lo, second), _mm256_shuffle_epi8(hi, first),
           _mm256_shuffle_epi8(hi, second)}};
}

// to8 of eight floats as 32-bit lanes, and of 32 as bytes in order.
QV_AVX2_INLINE __m256i To8x8(const uint8_t* p) {
  const __m256 k255 = _mm256_set1_ps(255.0f);
  const __m256 x = _mm256_mul_ps(LoadPs(p), k255);
  return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), k255));
}
QV_AVX2_INLINE __m256i To8x32(const uint8_t* p) {
  const __m256i a = _mm256_packs_epi32(To8x8(p), To8x8(p + 32));
  const __m256i b = _mm256_packs_epi32(To8x8(p + 64), To8x8(p + 96));
  return InOrder(_mm256_packus_epi16(a, b));
}

// b / 255 of eight 32-bit lanes, and of sixteen bytes into 64 bytes of floats.
QV_AVX2_INLINE __m256 Quotient(__m256i b) {
  const __m256i b3 = _mm256_add_epi32(b, _mm256_add_epi32(b, b));
  return _mm256_mul_ps(_mm256_cvtepi32_ps(b3), _mm256_set1_ps(kInv765));
}
QV_AVX2_INLINE void StoreQuotients(uint8_t* d, __m128i x) {
  StorePs(d, Quotient(_mm256_cvtepu8_epi32(x)));
  StorePs(d + 32, Quotient(_mm256_cvtepu8_epi32(_mm_srli_si128(x, 8))));
}

QV_AVX2_INLINE __m256i Sums(__m256i words) {
  const __m256i pairs = _mm256_maddubs_epi16(words, _mm256_set1_epi32(0x00010101));
  return _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
}
QV_AVX2_INLINE __m256i Third(__m256i sums16) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(sums16, _mm256_set1_epi16(static_cast<int16_t>(0xAAAB))), 1);
}
// The double grey of eight pixel words and of eight grey lanes, as the
// SSSE3 path: four doubles of the 32-bit lanes 0-3 and four of 4-7.
QV_AVX2_INLINE void StoreProducts(uint8_t* d, __m256i lanes, double factor) {
  StorePd(d, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(lanes)), _mm256_set1_pd(factor)));
  StorePd(d + 32,
          _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(lanes, 1)), _mm256_set1_pd(factor)));
}
QV_AVX2_INLINE void StoreDoubleGrey(uint8_t* d, __m256i words) {
  const __m256i pairs = _mm256_maddubs_epi16(words, _mm256_set1_epi32(0x00010101));
  StoreProducts(d, _mm256_madd_epi16(pairs, _mm256_set1_epi16(21931)), kInv16777215);
}
QV_AVX2_INLINE void StoreDoubleGreyOfByte(uint8_t* d, __m256i b) {
  StoreProducts(d, _mm256_add_epi32(_mm256_slli_epi32(b, 8), b), kInv65535);
}

struct GreyToBgr : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = 1, kDst = 3;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    StoreExpandGrey3(d, Both(s), Load(s), Both(s + 16));
  }
};
template <uint32_t kAlphaWord>
struct GreyToBgra : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = 1, kDst = 4;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = ExpandGrey4(Both(s), Both(s + 16));
    QV_UNROLL for (int i = 0; i < 4; ++i) Store(d + 32 * i, Or(f.v[i], Word(kAlphaWord)));
  }
};
struct BgraToBgr : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = 4, kDst = 3;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    StoreDropFourth(d, LoadFour(s));
  }
};
template <uint32_t kAlphaWord>
struct BgrToBgra : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = 3, kDst = 4;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = AddFourth(s);
    QV_UNROLL for (int i = 0; i < 4; ++i) Store(d + 32 * i, Or(f.v[i], Word(kAlphaWord)));
  }
};
struct BgrToBgraKeep : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = 3, kDst = 4;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    PrefetchForWrite(d);
    const Four f = AddFourth(s);
    QV_UNROLL for (int i = 0; i < 4; ++i)
        Store(d + 32 * i, Or(f.v[i], And(Load(d + 32 * i), Word(0xFF000000u))));
  }
};
struct BgrToBgraKeyed : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = 3, kDst = 4;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx* k) {
    const Four f = AddFourth(s);
    const __m256i key = Word(k->word8);
    const __m256i keyAlpha = Word(uint32_t{k->a8} << 24);
    QV_UNROLL for (int i = 0; i < 4; ++i) {
      const __m256i keyed = _mm256_cmpeq_epi32(f.v[i], key);
      Store(d + 32 * i, Or(f.v[i], Select(keyed, keyAlpha, Word(0xFF000000u))));
    }
  }
};
template <int kDstPx, bool k565>
struct PackedToBgrX : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = 2, kDst = kDstPx;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m256i f8 = _mm256_set1_epi16(0xF8);
    Four w;
    QV_UNROLL for (int h = 0; h < 2; ++h) {
      const __m256i p = Load(s + 32 * h);
      const __m256i b = And(_mm256_slli_epi16(p, 3), f8);
      const __m256i g =
          k565 ? And(_mm256_srli_epi16(p, 3), _mm256_set1_epi16(0xFC)) : And(_mm256_srli_epi16(p, 2), f8);
      const __m256i r = And(_mm256_srli_epi16(p, k565 ? 8 : 7), f8);
      const __m256i bg = Or(b, _mm256_slli_epi16(g, 8));
      const __m256i ra = kDstPx == 4 ? Or(r, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))) : r;
      // Per half: pixels 0-3 | 8-11 and 4-7 | 12-15; in order again below.
      const __m256i lo = _mm256_unpacklo_epi16(bg, ra);
      const __m256i hi = _mm256_unpackhi_epi16(bg, ra);
      w.v[2 * h] = _mm256_permute2x128_si256(lo, hi, 0x20);
      w.v[2 * h + 1] = _mm256_permute2x128_si256(lo, hi, 0x31);
    }
    if constexpr (kDstPx == 4) {
      QV_UNROLL for (int i = 0; i < 4; ++i) Store(d + 32 * i, w.v[i]);
    } else {
      StoreDropFourth(d, w);
    }
  }
};
template <int kSrcPx>
struct BgrXToGrey : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = kSrcPx, kDst = 1;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = BgrXWords(s, kSrcPx);
    const __m256i a = _mm256_packs_epi32(Sums(f.v[0]), Sums(f.v[1]));
    const __m256i b = _mm256_packs_epi32(Sums(f.v[2]), Sums(f.v[3]));
    Store(d, InOrder(_mm256_packus_epi16(Third(a), Third(b))));
  }
};
template <int kSrcPx>
struct BgrXToFloatGrey : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = kSrcPx, kDst = 4;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = BgrXWords(s, kSrcPx);
    QV_UNROLL for (int i = 0; i < 4; ++i) {
      StorePs(d + 32 * i, _mm256_mul_ps(_mm256_cvtepi32_ps(Sums(f.v[i])), _mm256_set1_ps(kInv765)));
    }
  }
};
template <uint32_t kCh>
struct FloatsToBytes : PerSample<kCh> {
  static constexpr uint32_t kUnits = 32, kSrc = 4, kDst = 1;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) { Store(d, To8x32(s)); }
};
template <uint32_t kCh>
struct BytesToFloats : PerSample<kCh> {
  static constexpr uint32_t kUnits = 32, kSrc = 1, kDst = 4;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    StoreQuotients(d, v128::Load(s));
    StoreQuotients(d + 64, v128::Load(s + 16));
  }
};
struct FloatBgraToBgr : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = 16, kDst = 3;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    StoreDropFourth(d, {{To8x32(s), To8x32(s + 128), To8x32(s + 256), To8x32(s + 384)}});
  }
};
template <int kDstPx>
struct FloatGreyToBgrX : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = 4, kDst = kDstPx;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m256i g = To8x32(s);
    const __m256i lo = _mm256_permute2x128_si256(g, g, 0x00);
    const __m256i hi = _mm256_permute2x128_si256(g, g, 0x11);
    if constexpr (kDstPx == 3) {
      StoreExpandGrey3(d, lo, g, hi);
    } else {
      const Four f = ExpandGrey4(lo, hi);
      QV_UNROLL for (int i = 0; i < 4; ++i) Store(d + 32 * i, Or(f.v[i], Word(0xFF000000u)));
    }
  }
};
struct GreyToFloatBgr : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 1, kDst = 12;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const v128::Three t = v128::ExpandGrey3(v128::Load(s));
    QV_UNROLL for (int i = 0; i < 3; ++i) StoreQuotients(d + 64 * i, t.x[i]);
  }
};
struct BgraToFloatBgr : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 4, kDst = 12;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const v128::Three t = v128::DropFourth(v128::LoadFour(s));
    QV_UNROLL for (int i = 0; i < 3; ++i) StoreQuotients(d + 64 * i, t.x[i]);
  }
};
template <int kCh>
struct FloatXToFloatGrey : PerPixel {
  static constexpr uint32_t kUnits = 8, kSrc = 4 * kCh, kDst = 4;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m256 sums = _mm256_set_m128(v128::FloatSums<kCh>(s + 16 * kCh), v128::FloatSums<kCh>(s));
    StorePs(d, _mm256_div_ps(sums, _mm256_set1_ps(3.0f)));
  }
};
template <int kSrcPx>
struct BgrXToDoubleGrey : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = kSrcPx, kDst = 8;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = BgrXWords(s, kSrcPx);
    QV_UNROLL for (int i = 0; i < 4; ++i) StoreDoubleGrey(d + 64 * i, f.v[i]);
  }
};
struct GreyToDoubleGrey : PerPixel {
  static constexpr uint32_t kUnits = 16, kSrc = 1, kDst = 8;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m128i x = v128::Load(s);
    StoreDoubleGreyOfByte(d, _mm256_cvtepu8_epi32(x));
    StoreDoubleGreyOfByte(d + 64, _mm256_cvtepu8_epi32(_mm_srli_si128(x, 8)));
  }
};
struct FloatBgrToDoubleGrey : PerPixel {
  static constexpr uint32_t kUnits = 8, kSrc = 12, kDst = 8;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m256d three = _mm256_set1_pd(3.0);
    StorePd(d, _mm256_div_pd(_mm256_cvtps_pd(v128::FloatSums<3>(s)), three));
    StorePd(d + 32, _mm256_div_pd(_mm256_cvtps_pd(v128::FloatSums<3>(s + 48)), three));
  }
};
struct FloatGreyToDoubleGrey : PerPixel {
  static constexpr uint32_t kUnits = 8, kSrc = 4, kDst = 8;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m256 x = LoadPs(s);
    StorePd(d, _mm256_cvtps_pd(_mm256_castps256_ps128(x)));
    StorePd(d + 32, _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)));
  }
};

template <bool k565>
struct BgrToPacked : PerPixel {
  static constexpr uint32_t kUnits = 32, kSrc = 3, kDst = 2;
  QV_AVX2_INLINE static __m256i Times8(__m256i words) {
    const __m256i cut = And(words, Word(k565 ? 0x00F8FCF8u : 0x00F8F8F8u));
    const __m256i pairs = _mm256_maddubs_epi16(cut, Word(k565 ? 0x00014001u : 0x00012001u));
    return _mm256_madd_epi16(pairs, Word(k565 ? 0x08000001u : 0x04000001u));
  }
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const Four f = AddFourth(s);
    __m256i p[4];
    QV_UNROLL for (int i = 0; i < 4; ++i) p[i] = _mm256_srli_epi32(Times8(f.v[i]), 3);
    // The unsigned pack interleaves the halves by 64 bits; put them in order.
    Store(d, _mm256_permute4x64_epi64(_mm256_packus_epi32(p[0], p[1]), 0xD8));
    Store(d + 32, _mm256_permute4x64_epi64(_mm256_packus_epi32(p[2], p[3]), 0xD8));
  }
};
// Two float BGR pixels a vector, one per half, as B G R and a spare lane.
QV_AVX2_INLINE __m256i FloatPixelPair(const uint8_t* s, bool last) {
  const __m128i second = last ? _mm_srli_si128(v128::Load(s + 8), 4) : v128::Load(s + 12);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(v128::Load(s)), second, 1);
}
template <bool kKeyed>
struct FloatBgrToFloatBgra : PerPixel {
  static constexpr uint32_t kUnits = 8, kSrc = 12, kDst = 16;
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx* k) {
    const __m256i firstThree = _mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0);
    const __m256i one = _mm256_setr_epi32(0, 0, 0, 0x3F800000, 0, 0, 0, 0x3F800000);
    QV_UNROLL for (int j = 0; j < 4; ++j) {
      const __m256i px = FloatPixelPair(s + 24 * j, j == 3);
      __m256i alpha = one;
      if constexpr (kKeyed) {
        const int k0 = static_cast<int>(k->bits[0]), k1 = static_cast<int>(k->bits[1]),
                  k2 = static_cast<int>(k->bits[2]);
        const __m256i eq = _mm256_cmpeq_epi32(px, _mm256_setr_epi32(k0, k1, k2, 0, k0, k1, k2, 0));
        const __m256i all = And(And(_mm256_shuffle_epi32(eq, 0x00), _mm256_shuffle_epi32(eq, 0x55)),
                                _mm256_shuffle_epi32(eq, 0xAA));
        const int a = static_cast<int>(std::bit_cast<uint32_t>(k->alpha));
        alpha = Select(all, _mm256_setr_epi32(0, 0, 0, a, 0, 0, 0, a), one);
      }
      Store(d + 32 * j, Or(And(px, firstThree), alpha));
    }
  }
};

// Eight pixel pairs (32 source bytes) into sixteen BGR(A) pixels.
template <int kDstPx, bool kUyvy>
struct Yuv : PerPair {
  static constexpr uint32_t kUnits = 8, kSrc = 4, kDst = 2 * kDstPx;
  // Truncates, saturates to 0..255 through the packs and builds the pixel
  // words B | G << 8 | R << 16 (per half).
  QV_AVX2_INLINE static __m256i PixelWords(__m256 b, __m256 g, __m256 r) {
    const __m256i bg = _mm256_packs_epi32(_mm256_cvttps_epi32(b), _mm256_cvttps_epi32(g));
    const __m256i r0 = _mm256_packs_epi32(_mm256_cvttps_epi32(r), _mm256_setzero_si256());
    // Per half: b0 b1 b2 b3 g0 g1 g2 g3 r0 r1 r2 r3 0 0 0 0.
    const __m256i x = _mm256_packus_epi16(bg, r0);
    const __m256i toWords = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                             0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(x, toWords);
  }
  QV_AVX2_INLINE static void Run(uint8_t* d, const uint8_t* s, const KeyCtx*) {
    const __m256i words = Load(s);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i c0 = And(words, byte);
    const __m256i c1 = And(_mm256_srli_epi32(words, 8), byte);
    const __m256i c2 = And(_mm256_srli_epi32(words, 16), byte);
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
    const __m256i w0 =
        PixelWords(_mm256_add_ps(p0, ub), _mm256_sub_ps(_mm256_sub_ps(p0, vg), ug), _mm256_add_ps(p0, vr));
    const __m256i w1 =
        PixelWords(_mm256_add_ps(p1, ub), _mm256_sub_ps(_mm256_sub_ps(p1, vg), ug), _mm256_add_ps(p1, vr));
    // Lane 0 holds pairs 0-3, lane 1 pairs 4-7.
    const __m256i lo = _mm256_unpacklo_epi32(w0, w1);  // pairs 0, 1 | 4, 5
    const __m256i hi = _mm256_unpackhi_epi32(w0, w1);  // pairs 2, 3 | 6, 7
    if constexpr (kDstPx == 4) {
      const __m256i alpha = Word(0xFF000000u);
      Store(d, Or(_mm256_permute2x128_si256(lo, hi, 0x20), alpha));
      Store(d + 32, Or(_mm256_permute2x128_si256(lo, hi, 0x31), alpha));
    } else {
      // Four pixels of four bytes into twelve bytes per half; each 16-byte
      // store's last four bytes are overwritten by the next, and the last
      // group is stored as eight and four bytes.
      const __m256i to3 = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
      const __m256i a = _mm256_shuffle_epi8(lo, to3);
      const __m256i b = _mm256_shuffle_epi8(hi, to3);
      v128::Store(d, _mm256_castsi256_si128(a));
      v128::Store(d + 12, _mm256_castsi256_si128(b));
      v128::Store(d + 24, _mm256_extracti128_si256(a, 1));
      const __m128i last = _mm256_extracti128_si256(b, 1);
      v128::Store8(d + 36, last);
      const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(last, 8));
      std::memcpy(d + 44, &tail, 4);
    }
  }
};

template <class B>
QV_AVX2 void Row(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t w, const KeyCtx* k) {
  QV_BLOCK_ROW(B);
}

}  // namespace v256

#undef QV_BLOCK_ROW
#undef QV_UNROLL
#endif  // QV_HAVE_X86_PATHS

// ---------------------------------------------------------------------------
// Dispatch

// The widest path the processor offers, and the one in use (tests narrow it).
int SupportedPath() {
  static const int best = [] {
#if defined(QV_HAVE_X86_PATHS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return static_cast<int>(QVPixelPath::kAvx2);
    if (__builtin_cpu_supports("ssse3")) return static_cast<int>(QVPixelPath::kSsse3);
#endif
    return static_cast<int>(QVPixelPath::kScalar);
  }();
  return best;
}
std::atomic<int>& PathInUse() {
  static std::atomic<int> path{SupportedPath()};
  return path;
}

// A conversion's row converters by path: scalar, SSSE3, AVX2. A path without
// its own converter takes the next narrower one.
struct Kernel {
  RowFn path[3];
};
RowFn Pick(const Kernel& k, int path) {
  while (path > 0 && k.path[path] == nullptr) --path;
  return k.path[path];
}

// A pair's entry: none, a row copy (no converter) or a conversion.
struct Rule {
  bool found;
  Kernel kernel;
  bool IsCopy() const { return kernel.path[0] == nullptr; }
};
constexpr Rule kNoRule{false, {}};
constexpr Rule kRowCopy{true, {}};
constexpr Rule Conv(RowFn scalar, RowFn ssse3, RowFn avx2) { return {true, {{scalar, ssse3, avx2}}}; }

#if defined(QV_HAVE_X86_PATHS)
#define QV_SSSE3_ROW(...) v128::Row<v128::__VA_ARGS__>
#define QV_AVX2_ROW(...) v256::Row<v256::__VA_ARGS__>
#else
#define QV_SSSE3_ROW(...) nullptr
#define QV_AVX2_ROW(...) nullptr
#endif
// A conversion with both vector paths, and one with the SSSE3 path only (the
// wider vectors gain nothing where the memory traffic sets the pace). A
// scalar converter whose name holds a comma goes in parentheses.
#define QV_CONV(scalar, ...) Conv(scalar, QV_SSSE3_ROW(__VA_ARGS__), QV_AVX2_ROW(__VA_ARGS__))
#define QV_CONV_SSSE3(scalar, ...) Conv(scalar, QV_SSSE3_ROW(__VA_ARGS__), nullptr)

constexpr uint32_t kOpaqueWord = uint32_t{kQVAlphaFromOpaque8Bit} << 24;

// The frame converter's table.
Rule FrameRule(uint32_t dst, uint32_t src) {
  switch (dst) {
    case kQVImgBGR:
      switch (src) {
        case kQVImgBGR: return kRowCopy;
        case kQVImgBGRA: return QV_CONV(Bgr_FromBgrX<4>, BgraToBgr);
        case kQVImgGray: return QV_CONV(Bgr_FromGray, GreyToBgr);
        case kQVImgFloatBGR: return QV_CONV(Bgr_FromFloatX<3>, FloatsToBytes<3>);
        case kQVImgFloatBGRA: return QV_CONV(Bgr_FromFloatX<4>, FloatBgraToBgr);
        case kQVImgFloatGray: return QV_CONV(BgrX_FromFloatGray<3>, FloatGreyToBgrX<3>);
        case kQVImgRgb555: return QV_CONV((BgrX_FromPacked<3, false>), PackedToBgrX<3, false>);
        case kQVImgRgb565: return QV_CONV((BgrX_FromPacked<3, true>), PackedToBgrX<3, true>);
        case kQVImgUYVY: return QV_CONV((BgrX_FromYuv<3, true>), Yuv<3, true>);
        case kQVImgYUY2: return QV_CONV((BgrX_FromYuv<3, false>), Yuv<3, false>);
      }
      break;
    case kQVImgBGRA:
      switch (src) {
        case kQVImgBGR: return QV_CONV(Bgra_FromBgr<kQVAlphaFromOpaque8Bit>, BgrToBgra<kOpaqueWord>);
        case kQVImgBGRA: return kRowCopy;
        case kQVImgGray: return QV_CONV(Bgra_FromGray, GreyToBgra<kOpaqueWord>);
        case kQVImgFloatGray: return QV_CONV(BgrX_FromFloatGray<4>, FloatGreyToBgrX<4>);
        case kQVImgRgb555: return QV_CONV((BgrX_FromPacked<4, false>), PackedToBgrX<4, false>);
        case kQVImgRgb565: return QV_CONV((BgrX_FromPacked<4, true>), PackedToBgrX<4, true>);
        case kQVImgUYVY: return QV_CONV((BgrX_FromYuv<4, true>), Yuv<4, true>);
        case kQVImgYUY2: return QV_CONV((BgrX_FromYuv<4, false>), Yuv<4, false>);
      }
      break;
    case kQVImgGray:
      switch (src) {
        case kQVImgBGR: return QV_CONV(Gray_FromBgrX<3>, BgrXToGrey<3>);
        case kQVImgBGRA: return QV_CONV(Gray_FromBgrX<4>, BgrXToGrey<4>);
        case kQVImgGray: return kRowCopy;
        case kQVImgFloatGray: return QV_CONV(Gray_FromFloatGray, FloatsToBytes<1>);
      }
      break;
    case kQVImgFloatBGR:
      switch (src) {
        case kQVImgBGR: return QV_CONV(FloatBgr_FromBgrX<3>, BytesToFloats<3>);
        case kQVImgBGRA: return QV_CONV(FloatBgr_FromBgrX<4>, BgraToFloatBgr);
        case kQVImgGray: return QV_CONV(FloatBgr_FromGray, GreyToFloatBgr);
        case kQVImgFloatBGR: return kRowCopy;
        case kQVImgFloatBGRA: return QV_CONV_SSSE3(FloatBgr_FromFloatBgra, FloatBgraToFloatBgr);
        case kQVImgFloatGray: return QV_CONV_SSSE3(FloatBgr_FromFloatGray, FloatGreyToFloatBgr);
      }
      break;
    case kQVImgFloatGray:
      switch (src) {
        case kQVImgBGR: return QV_CONV(FloatGray_FromBgrX<3>, BgrXToFloatGrey<3>);
        case kQVImgBGRA: return QV_CONV(FloatGray_FromBgrX<4>, BgrXToFloatGrey<4>);
        case kQVImgGray: return QV_CONV(FloatGray_FromGray, BytesToFloats<1>);
        case kQVImgFloatBGR: return QV_CONV(FloatGray_FromFloatX<3>, FloatXToFloatGrey<3>);
        case kQVImgFloatBGRA: return QV_CONV(FloatGray_FromFloatX<4>, FloatXToFloatGrey<4>);
        case kQVImgFloatGray: return kRowCopy;
      }
      break;
    case kQVImgDoubleGray:
      switch (src) {
        case kQVImgBGR: return QV_CONV(DoubleGray_FromBgrX<3>, BgrXToDoubleGrey<3>);
        case kQVImgBGRA: return QV_CONV(DoubleGray_FromBgrX<4>, BgrXToDoubleGrey<4>);
        case kQVImgGray: return QV_CONV(DoubleGray_FromGray, GreyToDoubleGrey);
        case kQVImgFloatBGR: return QV_CONV(DoubleGray_FromFloatBgr, FloatBgrToDoubleGrey);
        case kQVImgFloatGray: return QV_CONV(DoubleGray_FromFloatGray, FloatGreyToDoubleGrey);
      }
      break;
  }
  return kNoRule;
}

// The row converter's table for two different types.
Rule RowsRule(uint32_t dst, uint32_t src, bool keyed) {
  switch (dst) {
    case kQVImgBGR:
      if (src == kQVImgFloatBGR) return QV_CONV(Bgr_FromFloatX<3>, FloatsToBytes<3>);
      if (src == kQVImgUYVY) return QV_CONV((BgrX_FromYuv<3, true>), Yuv<3, true>);
      break;
    case kQVImgBGRA:
      if (src == kQVImgBGR) {
        return keyed ? QV_CONV(Bgra_FromBgrKeyed, BgrToBgraKeyed) : QV_CONV(Bgra_FromBgrNoKey, BgrToBgraKeep);
      }
      if (src == kQVImgFloatBGR) {
        return keyed ? QV_CONV_SSSE3(Bgra_FromFloatBgr<true>, FloatBgrToBgra<true>)
                     : QV_CONV_SSSE3(Bgra_FromFloatBgr<false>, FloatBgrToBgra<false>);
      }
      if (src == kQVImgRgb555) return QV_CONV((BgrX_FromPacked<4, false>), PackedToBgrX<4, false>);
      if (src == kQVImgRgb565) return QV_CONV((BgrX_FromPacked<4, true>), PackedToBgrX<4, true>);
      break;
    case kQVImgGray:
      if (src == kQVImgBGR) return QV_CONV(Gray_FromBgrX<3>, BgrXToGrey<3>);
      if (src == kQVImgFloatGray) return QV_CONV(Gray_FromFloatGray, FloatsToBytes<1>);
      break;
    case kQVImgFloatBGR:
      if (src == kQVImgFloatBGRA) return QV_CONV_SSSE3(FloatBgr_FromFloatBgra, FloatBgraToFloatBgr);
      break;
    case kQVImgFloatBGRA:
      if (src == kQVImgBGR) {
        return keyed ? QV_CONV_SSSE3(FloatBgra_FromBgr<true>, BgrToFloatBgra<true>)
                     : QV_CONV_SSSE3(FloatBgra_FromBgr<false>, BgrToFloatBgra<false>);
      }
      if (src == kQVImgBGRA) return QV_CONV(FloatBgra_FromBgra, BytesToFloats<4>);
      if (src == kQVImgFloatBGR) {
        return keyed ? QV_CONV(FloatBgra_FromFloatBgr<true>, FloatBgrToFloatBgra<true>)
                     : QV_CONV(FloatBgra_FromFloatBgr<false>, FloatBgrToFloatBgra<false>);
      }
      break;
    case kQVImgFloatGray:
      if (src == kQVImgFloatBGR) return QV_CONV(FloatGray_FromFloatX<3>, FloatXToFloatGrey<3>);
      if (src == kQVImgFloatBGRA) return QV_CONV(FloatGray_FromFloatX<4>, FloatXToFloatGrey<4>);
      break;
    case kQVImgRgb555:
      if (src == kQVImgBGR) return QV_CONV(Packed_FromBgr<false>, BgrToPacked<false>);
      break;
    case kQVImgRgb565:
      if (src == kQVImgBGR) return QV_CONV(Packed_FromBgr<true>, BgrToPacked<true>);
      break;
  }
  return kNoRule;
}

#undef QV_CONV
#undef QV_CONV_SSSE3
#undef QV_SSSE3_ROW
#undef QV_AVX2_ROW

// Bytes per pixel of every type with a stored layout (49 included).
uint32_t PixelBytes(uint32_t type) {
  const SQVImgTypeInfo* info = QVImgTypeInfo(type);
  return info != nullptr && info->kind == QVImgTypeKind::kStored ? static_cast<uint32_t>(info->BytPerPx) : 0;
}

bool SameLayout(const SQVImgFormat& a, const SQVImgFormat& b) {
  return a.Width == b.Width && a.Height == b.Height && a.BitPerPx == b.BitPerPx && a.ChnPerPx == b.ChnPerPx &&
         a.tChannel == b.tChannel && a.tOrientate == b.tOrientate;
}

// Whether rows without a byte between them can be converted as one long row:
// every rule is pixel by pixel, so only the 4:2:2 sources, whose pixel pairs
// must not run across a row's end, need an even width. The row converters
// count bytes in 32 bits, which one row of either side always fits; the long
// row must too.
bool OneRow(uint64_t width, uint64_t rows, uint64_t dstLn, uint64_t dstPx, uint64_t srcLn, uint64_t srcPx,
            uint32_t srcType) {
  const bool pairs = srcType == kQVImgUYVY || srcType == kQVImgYUY2;
  return rows > 1 && dstLn == width * dstPx && srcLn == width * srcPx && (!pairs || width % 2 == 0) &&
         rows * std::max(dstLn, srcLn) <= UINT32_MAX;
}

// Whether two byte ranges share a byte.
bool Overlap(const void* a, uint64_t aBytes, const void* b, uint64_t bBytes) {
  const auto x = reinterpret_cast<uintptr_t>(a);
  const auto y = reinterpret_cast<uintptr_t>(b);
  return x < y + bBytes && y < x + aBytes;
}

KeyCtx MakeKey(const SQVColorKey& key) {
  KeyCtx k{};
  k.b8 = To8(key.key[0]);
  k.g8 = To8(key.key[1]);
  k.r8 = To8(key.key[2]);
  k.a8 = To8(key.alpha);
  for (int c = 0; c < 3; ++c) k.bits[c] = std::bit_cast<uint32_t>(key.key[c]);
  k.alpha = key.alpha;
  k.word8 = k.b8 | uint32_t{k.g8} << 8 | uint32_t{k.r8} << 16;
  const float* byteToF = T().byteToF;
  for (int c = 0; c < 3; ++c) {
    const float* hit = std::find_if(byteToF, byteToF + 256,
                                    [&](float v) { return std::bit_cast<uint32_t>(v) == k.bits[c]; });
    if (hit == byteToF + 256) {
      k.wordOfFloats = 0xFFFFFFFFu;
      break;
    }
    k.wordOfFloats |= static_cast<uint32_t>(hit - byteToF) << (8 * c);
  }
  return k;
}

}  // namespace

QVPixelPath QVPixelPathSupported() noexcept { return static_cast<QVPixelPath>(SupportedPath()); }

QVPixelPath QVSetPixelPath(QVPixelPath path) noexcept {
  const int p = std::clamp(static_cast<int>(path), 0, SupportedPath());
  PathInUse().store(p, std::memory_order_relaxed);
  return static_cast<QVPixelPath>(p);
}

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
  // A frame converted into itself would read bytes it has already written.
  if (Overlap(dst->pData, rows * dstLn, src, static_cast<uint64_t>(S.BytPerBm))) return 0;
  const RowFn fn = Pick(rule.kernel, PathInUse().load(std::memory_order_relaxed));

  const bool flip = D.tOrientate != S.tOrientate;
  if (!flip && !rule.IsCopy() && OneRow(D.Width, rows, dstLn, dstPx, srcLn, srcPx, S.tImage)) {
    fn(dst->pData, src, static_cast<uint32_t>(D.Width * rows), nullptr);
    dst->tFill = 1;
    return 1;
  }
  const uint8_t* srcRow = flip ? src + (S.BytPerBm - S.BytPerLn) : src;
  const int64_t srcStep = flip ? -static_cast<int64_t>(srcLn) : static_cast<int64_t>(srcLn);
  uint8_t* dstRow = dst->pData;
  const uint64_t copyBytes = std::min(dstLn, srcLn);
  for (uint64_t r = 0; r < rows; ++r) {
    if (rule.IsCopy()) {
      std::memcpy(dstRow, srcRow, copyBytes);
    } else {
      fn(dstRow, srcRow, static_cast<uint32_t>(D.Width), nullptr);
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
  // The rows' bytes, from the first row's start to the last pixel's end.
  const uint64_t dstSpan = static_cast<uint64_t>(rows - 1) * dstStride + static_cast<uint64_t>(width) * dstPx;
  const uint64_t srcSpan = static_cast<uint64_t>(rows - 1) * srcStride + static_cast<uint64_t>(width) * srcPx;
  if (Overlap(d, dstSpan, s, srcSpan)) return 0;
  KeyCtx keyCtx{};
  if (key != nullptr) keyCtx = MakeKey(*key);
  const RowFn fn = Pick(rule.kernel, PathInUse().load(std::memory_order_relaxed));
  if (OneRow(width, rows, dstStride, dstPx, srcStride, srcPx, srcType)) {
    fn(d, s, width * rows, &keyCtx);
    return 1;
  }
  for (uint32_t r = 0; r < rows; ++r) {
    fn(d + static_cast<uint64_t>(r) * dstStride, s + static_cast<uint64_t>(r) * srcStride, width, &keyCtx);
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
