#pragma once
// The test-pattern description: which test pattern a display shows, as the
// output size and a list of patterns, each with a type and, for a uniform
// colour, its red, green and blue values. The calibration helper agents build
// descriptions and hand them to a display agent as a one-row byte image
// holding the description as JSON text; the remote display-server agent
// reads the text back.
//
// The record does not lock: the agent that holds it does.

#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

// Pattern types: indexes into the type texts; kQVTestPatternNone is none.
inline constexpr int32_t kQVTestPatternUniformColor = 0;
inline constexpr int32_t kQVTestPatternChessboard = 1;
inline constexpr int32_t kQVTestPatternLast = 10;
inline constexpr int32_t kQVTestPatternNone = 11;

// Parameter keys: indexes into the key texts.
inline constexpr int32_t kQVTestPatternColorRed = 0;
inline constexpr int32_t kQVTestPatternColorGreen = 1;
inline constexpr int32_t kQVTestPatternColorBlue = 2;
inline constexpr int32_t kQVTestPatternKeyNone = 3;

// The JSON text of a type ("uniform color" ... "circle grid odd odd",
// "undefined" for none and anything outside), of a key ("color_red" ...,
// "undefined").
const char* QVTestPatternTypeText(int32_t type) noexcept;
const char* QVTestPatternKeyText(int32_t key) noexcept;

struct SQVTestPatternParam {
  int32_t key = kQVTestPatternKeyNone;
  int32_t value = 0;
};
static_assert(sizeof(SQVTestPatternParam) == 8);

struct SQVTestPattern {
  int32_t tType = kQVTestPatternNone;
  CQVArrayT<SQVTestPatternParam> params;
  SQVTestPattern* next = nullptr;
  SQVTestPattern* prev = nullptr;
};

struct SQVTestPatternDesc {
  int32_t width = 0;
  int32_t height = 0;
  uint64_t qPlainSize = 2 * sizeof(int32_t);
  // Working buffer of the JSON text, zero-terminated.
  CQVArrayT<char> text;
  CQVListT<SQVTestPattern, &SQVTestPattern::next, &SQVTestPattern::prev> patterns;

  SQVTestPatternDesc() noexcept = default;
  ~SQVTestPatternDesc() { Release(); }
  SQVTestPatternDesc(const SQVTestPatternDesc&) = delete;
  SQVTestPatternDesc& operator=(const SQVTestPatternDesc&) = delete;

  // 0 (nothing changed) when either is not positive; otherwise empties the
  // text, removes every pattern, stores the size and gives 1.
  int SetSize(int32_t w, int32_t h) noexcept;
  // Appends a pattern of type 0 to 10 and hands it out: a uniform colour
  // gets "color_red", "color_green" and "color_blue", each 0, other types no
  // parameters. 1; 0 (out null) for a type outside 0 to 10, negative ones
  // included; -1 (out null) when memory is short.
  int AddPattern(int32_t type, SQVTestPattern** out) noexcept;
  // Writes the JSON text into image: one frame of type 33 (one unpadded
  // byte per pixel), width the text length + 1 (the zero included), height
  // 1. 1; 0 when the size is not set; -1 when text or image cannot be made.
  // On 0 and -1 the image is emptied.
  int WriteJson(SQVImgBuffer* image) noexcept;
  // Reads a description from JSON text of length bytes (a zero ends it
  // earlier): an object with positive "width" and "height" and a "pattern"
  // array. Elements without a known "type" (compared ignoring case) are
  // skipped, members other than the pattern's parameters ignored. 1; 0 for a
  // missing or empty text; -1 when the text is refused. On 0 and -1 the
  // record is emptied.
  int ReadJson(const char* json, uint64_t length) noexcept;
  // Frees every pattern.
  void ClearPatterns() noexcept;
  // Frees the text and the patterns and zeroes the size.
  void Release() noexcept;
};
