#pragma once
// The core's error codes index one table of texts. Codes are small
// non-negative integers reported through the error out-parameters; the texts
// are returned exactly as the front ends show them. Codes, names and texts
// are listed once, in QVErrorCodes.h.

#include <cstdint>

#include "core/runtime/base/QVErrorCodes.h"

// The table runs from 0 to the undefined entry, 138.
inline constexpr int kQVErrorTextCount = kQVErrUndefined + 1;

// The text of an error code; codes outside 0..137 give "Undefined error.".
// Never null; the texts are static.
const char* QVGetErrorDesc(int code);

// The name of an error code as the code base spells it ("kQVErrParamMissing");
// null for codes without a row.
const char* QVGetErrorName(int code);

// Writes an error code to an optional error out-parameter.
inline void QVSetError(int32_t* error, EQVError code) noexcept {
  if (error != nullptr) *error = code;
}
inline void QVSetError(uint32_t* error, EQVError code) noexcept {
  if (error != nullptr) *error = static_cast<uint32_t>(code);
}
// For codes computed at run time (a callee's error handed on).
inline void QVSetError(int32_t* error, int32_t code) noexcept {
  if (error != nullptr) *error = code;
}
inline void QVSetError(uint32_t* error, uint32_t code) noexcept {
  if (error != nullptr) *error = code;
}
