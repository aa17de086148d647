#pragma once
// Stand-in for the logical display list that the abstract displays use,
// holding what the resource data sets do with it (copy and clear). The
// display records replace this file when they are built.

#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

struct SQVLogicalDisplay {
  int32_t id = -1;
  int32_t tKind = 0;
  int32_t posX = 0;
  int32_t posY = 0;
  int32_t sizeX = 0;
  int32_t sizeY = 0;
  char16_t wszName[128] = {};
};
static_assert(std::is_trivially_copyable_v<SQVLogicalDisplay>);

struct SQVLogicalDisplayList {
  CQVArrayT<SQVLogicalDisplay> displays;

  // 1, or 0 when memory ran out (this list unchanged).
  int CopyFrom(const SQVLogicalDisplayList& other) noexcept { return displays.CopyFrom(other.displays); }
  void Clear() noexcept { displays.Release(); }
};

// The item of request 215: a value and the list.
struct SQVLogicalDisplayState {
  int32_t iLogicalValue = 0;
  SQVLogicalDisplayList list;
};
