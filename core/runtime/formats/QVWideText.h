#pragma once
// Wide text handed out in the core's arrays: NUL-terminated, count without
// the NUL.

#include <algorithm>
#include <string_view>

#include "core/runtime/base/QVArray.h"

// Replaces the array's text. False, with an empty array, when it cannot grow.
inline bool QVStoreWideText(CQVArrayT<char16_t>& text, std::u16string_view value) {
  text.count = 0;
  if (text.SetCount(value.size() + 1) != 1) {
    text.count = 0;
    return false;
  }
  std::copy(value.begin(), value.end(), text.buffer);
  text.buffer[value.size()] = u'\0';
  text.count = value.size();
  return true;
}

// Leaves the array empty (and terminated where it has room) and returns false,
// for the failure paths of readers.
inline bool QVFailWideText(CQVArrayT<char16_t>& text) {
  text.count = 0;
  if (text.buffer != nullptr && text.capacity > 0) text.buffer[0] = u'\0';
  return false;
}
