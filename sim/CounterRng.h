#pragma once
// Counter-based random numbers (internal): every draw is a pure function of
// its key, so a frame's noise does not depend on thread count, call order or
// what was rendered before it.

#include <cstdint>

namespace sim {

inline uint64_t Mix64(uint64_t z) noexcept {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Key of one stream of draws, e.g. (seed, camera, purpose, frame number).
inline uint64_t StreamKey(uint64_t seed, uint64_t a, uint64_t b, uint64_t c) noexcept {
  uint64_t h = Mix64(seed + 0x9e3779b97f4a7c15ull);
  h = Mix64(h ^ (a * 0xd1b54a32d192ed03ull + 0x632be59bd9b4e019ull));
  h = Mix64(h ^ (b * 0xaef17502108ef2d9ull + 0x8cb92ba72f3d8dd7ull));
  h = Mix64(h ^ (c * 0xdb4f0b9175ae2165ull + 0x4f1bbcdcbfa53e0bull));
  return h;
}

// Draw `index` of a stream: SplitMix64 evaluated at that counter.
inline uint64_t Draw(uint64_t stream, uint64_t index) noexcept {
  return Mix64(stream + (index + 1) * 0x9e3779b97f4a7c15ull);
}

// Uniform in [0, 1).
inline double Uniform01(uint64_t bits) noexcept { return double(bits >> 11) * 0x1.0p-53; }

// Standard normal quantiles at the centres of 65536 equal-probability bins,
// scaled to unit variance: indexed by 16 random bits, a draw costs one load.
const float* NormalTable() noexcept;

// Four independent standard normal draws from the 16-bit fields of `bits`.
inline float Normal(const float* table, uint64_t bits, int field) noexcept {
  return table[(bits >> (16 * field)) & 0xffff];
}

}  // namespace sim
