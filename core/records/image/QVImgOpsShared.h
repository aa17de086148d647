#pragma once
// Small checks and sample accessors shared by the frame operations, fills,
// statistics and thumbnails of this folder. Not for use outside it.

#include <cstdint>
#include <cstring>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define QV_IMGOPS_SSSE3 1
#endif

namespace qv_imgops {

inline float LoadF(const uint8_t* p) noexcept {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreF(uint8_t* p, float v) noexcept { std::memcpy(p, &v, sizeof v); }

// A format whose stride and frame size are the ones its size and type give:
// only then do row walks by BytPerLn stay inside a frame of BytPerBm bytes.
// Formats come from files and producers that set fields by hand.
inline bool Walkable(const SQVImgFormat* f) noexcept { return f != nullptr && f->IsConsistent() == 1; }

// An allocated frame that holds a whole frame of the format.
inline bool Holds(const SQVImgFrame* frame, const SQVImgFormat& f) noexcept {
  return frame != nullptr && frame->IsAllocated() == 1 && frame->qRows == static_cast<uint32_t>(f.Height) &&
         frame->qBytes >= static_cast<uint32_t>(f.BytPerBm);
}

// Bytes of one pixel of a walkable format.
inline uint32_t PixelBytes(const SQVImgFormat& f) noexcept { return static_cast<uint32_t>(f.BitPerPx) / 8; }

#if defined(QV_IMGOPS_SSSE3)
// Byte shuffles are SSSE3, which every x86-64 processor of the last fifteen
// years has; callers check once and keep a plain path.
inline bool HaveSsse3() noexcept {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

// B + G + R of 16 BGR pixels (48 bytes) as 16-bit sums: pixels 0-7 in lo,
// 8-15 in hi.
__attribute__((target("ssse3"), always_inline)) inline void SumBgr16(const uint8_t* p, __m128i& lo,
                                                                     __m128i& hi) noexcept {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  // Each channel's bytes come from the three loads by one shuffle each.
#define QV_GATHER(a0, a1, a2)                                                                     \
  _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, _mm_setr_epi8 a0), _mm_shuffle_epi8(v1, _mm_setr_epi8 a1)), \
               _mm_shuffle_epi8(v2, _mm_setr_epi8 a2))
  const __m128i b = QV_GATHER((0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                              (-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1),
                              (-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13));
  const __m128i g = QV_GATHER((1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                              (-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1),
                              (-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14));
  const __m128i r = QV_GATHER((2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                              (-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1),
                              (-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15));
#undef QV_GATHER
  const __m128i zero = _mm_setzero_si128();
  lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(g, zero)),
                     _mm_unpacklo_epi8(r, zero));
  hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(g, zero)),
                     _mm_unpackhi_epi8(r, zero));
}

// Writes 16 grey bytes as 16 BGR pixels (v, v, v).
__attribute__((target("ssse3"), always_inline)) inline void StoreGreyBgr16(uint8_t* d, __m128i v) noexcept {
  const __m128i m0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i m1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i m2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(v, m0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_shuffle_epi8(v, m1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_shuffle_epi8(v, m2));
}
#endif

}  // namespace qv_imgops
