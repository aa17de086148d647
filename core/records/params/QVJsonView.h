#pragma once
// Views on JSON text, as the HTTP control interface and the project manager
// read requests and descriptions: a view covers one object or array inside a
// text; its members are found by their key text and their values taken as
// strings, integers or views of their own. Nothing is copied or allocated:
// every call walks the view's text again. Members are counted by top-level
// commas, so "[ ]" has one (empty) member.
//
// Every walk stays within the view's length and stops at a NUL; nesting is
// tracked to a depth of 256 and deeper text counts as unmatched.

#include <cstddef>
#include <cstdint>

// Kinds of a view.
inline constexpr int32_t kQVJsonObject = 0;
inline constexpr int32_t kQVJsonArray = 1;
inline constexpr int32_t kQVJsonError = 2;

// Error codes of a view.
inline constexpr uint8_t kQVJsonErrNone = 0;
inline constexpr uint8_t kQVJsonErrNoMember = 1;
inline constexpr uint8_t kQVJsonErrKeyNotFound = 2;
inline constexpr uint8_t kQVJsonErrNotContainer = 3;
inline constexpr uint8_t kQVJsonErrBracketMismatch = 4;
inline constexpr uint8_t kQVJsonErrUnterminated = 5;

// The deepest nesting a walk follows.
inline constexpr int32_t kQVJsonMaxDepth = 256;
// The bytes GetString copies at most, the terminating zero included.
inline constexpr size_t kQVJsonStringBytes = 260;

struct QVJsonView {
  int32_t kind = kQVJsonError;
  // Bytes of text from start on that belong to the view (its closing bracket
  // included when it has one).
  int32_t length = 0;
  const char* start = nullptr;
  // Where the last look-up ended; for the caller's own use.
  const char* position = nullptr;
  uint8_t error = kQVJsonErrNone;

  // A view on the object or array that opens text (after white space); an
  // error view when text holds neither. length counts bytes; a NUL ends the
  // text earlier.
  static QVJsonView Open(const char* text, size_t length) noexcept;

  // Number of members (top-level commas plus one), or -1 when the brackets
  // do not match (error 4) or the text ends before the closing bracket
  // (error 5).
  int32_t CountMembers() noexcept;
  // Index of the object member whose key (escapes resolved) equals key; -1
  // for an array or an error view, when no member has the key (error 2) or
  // the brackets do not match (error 4 or 5).
  int32_t FindKey(const char* key) noexcept;
  // Copies the member's string value, escapes resolved (\uXXXX as UTF-8),
  // with its terminating zero into destination of capacity bytes (at most
  // kQVJsonStringBytes are used). 1; 0 when the value is not a string, is
  // malformed or does not fit.
  int GetString(int32_t index, char* destination, size_t capacity) noexcept;
  // A view on the member's value: kind 0 for an object, 1 for an array; kind
  // 2 with an error code when there is no such member or the value is
  // neither (or its brackets do not match).
  int GetElement(QVJsonView* out, int32_t index) noexcept;
  // The member's value as a 32-bit integer; fallback when the member is
  // missing or its value is not an integer that fits.
  int32_t GetInt(int32_t index, int32_t fallback) noexcept;
};
