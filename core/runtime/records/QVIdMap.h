#pragma once
// The id map of a save. A saver that writes several records whose ids refer
// to each other (compound ids of calibration-set entries, calibration ids of
// the records that name them) gives every id a new value through one map and
// one offset of its choosing, so that the same old id gets the same new id in
// every record it writes. The new values are arbitrary: readers only match
// them with each other.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

// One pair of the map, in the system's order: the new id, then the old id.
struct SQVIdMapPair {
  int32_t newId;
  int32_t oldId;
};
static_assert(sizeof(SQVIdMapPair) == 8);
static_assert(offsetof(SQVIdMapPair, oldId) == 4);
static_assert(std::is_trivially_copyable_v<SQVIdMapPair>);

using CQVIdMap = CQVArrayT<SQVIdMapPair>;

// Gives *id its new value. An id below 0 (none) is left alone (1). Otherwise
// offset 0 fails (0, *id unchanged). An old id already in the map takes the
// new id paired with it. Else the new id is |id + offset|, computed in 64
// bits and folded into 1 ... INT32_MAX; when another old id already has that
// new id, the next value not yet given is taken (after INT32_MAX comes 1).
// The pair is appended and *id takes the new id (1); 0 when the map cannot
// grow (*id unchanged).
int QVRemapId(int32_t* id, int32_t offset, CQVIdMap& idMap) noexcept;
