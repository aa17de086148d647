#pragma once
// What the tests of control-data records share.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace qvtest {

// A control-data record destroyed the core's way at the end of the scope.
struct Record {
  SQVUMA_GUICtrlData d{};
  ~Record() { QVDestroy(&d); }
};

// The int32 at a byte offset of a buffer.
inline int32_t I32(const uint8_t* p, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, p + at, sizeof(v));
  return v;
}

}  // namespace qvtest
