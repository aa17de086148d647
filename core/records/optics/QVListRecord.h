#pragma once
// The shape shared by the core's simple list records: a 32-bit flag word, the
// plain-size word covering it, and one array of entries. Lists of that shape
// (custom resources, custom content spaces) derive from it and are released
// through QVReleaseListRecord.

#include <cstddef>
#include <cstdint>

#include "core/runtime/base/QVArray.h"

template <typename T>
struct SQVListRecordT {
  // 1 once the list has been filled.
  int32_t bFilled = 0;
  int32_t reserved = 0;
  // The plain part is the flag word.
  uint64_t qPlainSize = sizeof(int32_t);
  CQVArrayT<T> entries;
};

// Gives back the entries' memory and zeroes the array's memory pointer,
// capacity, byte capacity and count. The flag word, the plain-size word and
// the element size stay, so the record can be filled again; releasing twice
// frees nothing twice. A null record is ignored.
template <typename T>
void QVReleaseListRecord(SQVListRecordT<T>* list) noexcept {
  if (list != nullptr) list->entries.Release();
}
