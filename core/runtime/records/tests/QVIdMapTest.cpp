#include "core/runtime/records/QVIdMap.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

std::vector<std::pair<int32_t, int32_t>> Pairs(const CQVIdMap& map) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const SQVIdMapPair& p : map) out.emplace_back(p.newId, p.oldId);
  return out;
}

// Each case remaps the ids in order through one map.
TEST(QVIdMapTest, RemapsThroughOneMap) {
  using Ids = std::vector<int32_t>;
  const struct {
    const char* what;
    int32_t offset;
    Ids ids, expected;
  } cases[] = {
      {"an offset is added; the same old id gets the same new id", 100, {5, 5, 7}, {105, 105, 107}},
      {"ids below 0 stay", 100, {-3, -100, -1}, {-3, -100, -1}},
      {"the magnitude is taken", -100, {0, 30}, {100, 70}},
      {"a new id already given moves to the next free value", -100, {50, 150, 151, 49}, {50, 51, 52, 53}},
      {"an old id that is a given new id is still an old id", 100, {5, 105}, {105, 205}},
      {"id + offset of 0 gives INT32_MAX", -100, {100}, {kMax}},
      {"a sum beyond INT32_MAX folds", 1, {kMax, kMax - 1}, {1, kMax}},
      {"the largest sum stays in range", kMax, {kMax}, {kMax}},
      {"the largest magnitude stays in range", kMin, {0, 1}, {1, kMax}},
      {"after INT32_MAX the search goes on at 1", kMax, {0, kMax}, {kMax, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CQVIdMap map;
    Ids got;
    for (int32_t id : c.ids) {
      EXPECT_EQ(QVRemapId(&id, c.offset, map), 1);
      got.push_back(id);
    }
    EXPECT_EQ(got, c.expected);
    for (const SQVIdMapPair& p : map) {
      EXPECT_GE(p.newId, 1);
      EXPECT_LE(p.newId, kMax);
    }
    map.Release();
  }
}

TEST(QVIdMapTest, MapHoldsNewThenOldIdOncePerOldId) {
  CQVIdMap map;
  for (int32_t id : {5, 9, 5, -2}) ASSERT_EQ(QVRemapId(&id, 100, map), 1);
  EXPECT_EQ(Pairs(map), (std::vector<std::pair<int32_t, int32_t>>{{105, 5}, {109, 9}}));
  map.Release();
}

TEST(QVIdMapTest, OffsetZeroFailsOnlyForAnId) {
  CQVIdMap map;
  int32_t none = -1;
  EXPECT_EQ(QVRemapId(&none, 0, map), 1);
  EXPECT_EQ(none, -1);
  for (int32_t id : {0, 7}) {
    const int32_t before = id;
    EXPECT_EQ(QVRemapId(&id, 0, map), 0);
    EXPECT_EQ(id, before);
  }
  EXPECT_EQ(map.count, 0u);
  EXPECT_EQ(QVRemapId(nullptr, 5, map), 0);
}

}  // namespace
