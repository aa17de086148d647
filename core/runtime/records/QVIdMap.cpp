#include "core/runtime/records/QVIdMap.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr int64_t kMaxId = std::numeric_limits<int32_t>::max();

bool IsGiven(const CQVIdMap& idMap, int64_t newId) noexcept {
  for (const SQVIdMapPair& pair : idMap) {
    if (pair.newId == newId) return true;
  }
  return false;
}

}  // namespace

int QVRemapId(int32_t* id, int32_t offset, CQVIdMap& idMap) noexcept {
  if (id == nullptr) return 0;
  if (*id < 0) return 1;
  if (offset == 0) return 0;
  for (const SQVIdMapPair& pair : idMap) {
    if (pair.oldId == *id) {
      *id = pair.newId;
      return 1;
    }
  }
  // Every value of 1 ... INT32_MAX already given: nothing is left to give.
  if (idMap.count >= static_cast<uint64_t>(kMaxId)) return 0;
  const int64_t sum = std::llabs(int64_t{*id} + offset);
  // 0 ... 2^32 into 1 ... INT32_MAX.
  int64_t newId = (sum - 1 + kMaxId) % kMaxId + 1;
  while (IsGiven(idMap, newId)) newId = newId == kMaxId ? 1 : newId + 1;
  SQVIdMapPair* slot = idMap.Append();
  if (slot == nullptr) return 0;
  slot->newId = static_cast<int32_t>(newId);
  slot->oldId = *id;
  *id = slot->newId;
  return 1;
}
