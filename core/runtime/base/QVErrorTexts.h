#pragma once
// The core's error codes index one table of texts. Codes are small
// non-negative integers reported through the error out-parameters; the texts
// are returned exactly as the front ends show them.

inline constexpr int kQVErrorTextCount = 139;

// The text of an error code; codes outside 0..137 give "Undefined error.".
// Never null; the texts are static.
const char* QVGetErrorDesc(int code);

// Writes an error code to an optional error out-parameter.
inline void QVSetError(int* error, int code) noexcept {
  if (error != nullptr) *error = code;
}
inline void QVSetError(unsigned* error, unsigned code) noexcept {
  if (error != nullptr) *error = code;
}
