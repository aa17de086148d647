#pragma once
// The displays of a 3D-model treatment as a mesh set: a plain head, groups
// of displays, and every display in group order in the index. The treatment
// agents fix what a head, a group and a display hold; until they do, these
// records carry only what the data sets that exchange the list rely on (a
// head whose first eight bytes are answered alone, an id first in every
// display). The copy rules are the mesh set's.

#include <cstdint>
#include <type_traits>

#include "core/agents/models/QVMeshSet.h"

struct SQVTreatDisplayListHead {
  int32_t words[4] = {};
};
static_assert(std::is_trivially_copyable_v<SQVTreatDisplayListHead>);

struct SQVTreatDisplayGroup {
  int32_t id = -1;
  int32_t words[3] = {};
};
static_assert(std::is_trivially_copyable_v<SQVTreatDisplayGroup>);

struct SQVTreatDisplayEntry {
  int32_t id = -1;
  int32_t words[7] = {};
};
static_assert(std::is_trivially_copyable_v<SQVTreatDisplayEntry>);

using SQVTreatDisplayList = SQVMeshSetT<SQVTreatDisplayListHead, SQVTreatDisplayGroup, SQVTreatDisplayEntry>;
