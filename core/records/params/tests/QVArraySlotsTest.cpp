// Fresh slots of the arrays whose records start with values of their own
// (a chain segment's index -1, a colour sample's factor 1, a contour id
// pair's -1 in both halves, a contour edge's length -1): whichever way
// the array grows, a slot never written holds those values.

#include <gtest/gtest.h>

#include "core/records/params/QVColourSample.h"
#include "core/records/params/QVContourGroups.h"
#include "core/records/params/QVGridExtrapolation.h"

namespace {

bool IsFresh(const SQVChainSegment& s) {
  return s.index == -1.0 && s.flags == 0 && s.length == 0.0 && s.turn == 0.0 && s.x == 0.0 && s.y == 0.0 &&
         s.ux == 0.0 && s.uy == 0.0;
}
bool IsFresh(const SQVContourIdPair& s) { return s.oldID == -1 && s.newID == -1; }
bool IsFresh(const SQVContourEdge& s) { return s.length == -1.0 && s.dirX == 0.0 && s.dirY == 0.0; }
bool IsFresh(const SQVColourSample& s) {
  return s.lead[0] == 0 && s.lead[1] == 0 && s.factor == 1.0f && s.tail[0] == 0 && s.tail[1] == 0 &&
         s.tail[2] == 0 && s.tail[3] == 0;
}

// A recognisably written element.
template <typename T>
T Written() {
  T v;
  std::memset(static_cast<void*>(&v), 0x5a, sizeof v);
  return v;
}

template <typename T>
class QVArraySlots : public ::testing::Test {};
using SlotRecords = ::testing::Types<SQVChainSegment, SQVColourSample, SQVContourIdPair, SQVContourEdge>;
TYPED_TEST_SUITE(QVArraySlots, SlotRecords);

TYPED_TEST(QVArraySlots, EveryWayOfGrowingMakesFreshSlots) {
  using T = TypeParam;
  CQVArrayT<T> a;
  EXPECT_EQ(a.elementSize, sizeof(T));

  ASSERT_EQ(a.SetCapacity(7, false), 1);
  for (uint64_t i = 0; i < a.capacity; ++i) EXPECT_TRUE(IsFresh(a.buffer[i])) << "SetCapacity slot " << i;

  // Kept elements stay; the slots beyond them are fresh.
  const T w = Written<T>();
  ASSERT_NE(a.Append(&w), nullptr);
  ASSERT_EQ(a.SetCapacity(40, true), 1);
  EXPECT_EQ(std::memcmp(&a.buffer[0], &w, sizeof(T)), 0);
  for (uint64_t i = 1; i < a.capacity; ++i) EXPECT_TRUE(IsFresh(a.buffer[i])) << "kept-growth slot " << i;

  CQVArrayT<T> b;
  ASSERT_EQ(b.Extend(3), 1);
  for (uint64_t i = 0; i < b.capacity; ++i) EXPECT_TRUE(IsFresh(b.buffer[i])) << "Extend slot " << i;

  CQVArrayT<T> c;
  ASSERT_EQ(c.SetCount(12), 1);
  for (uint64_t i = 0; i < c.capacity; ++i) EXPECT_TRUE(IsFresh(c.buffer[i])) << "SetCount slot " << i;

  CQVArrayT<T> d;
  T* slot = d.Append();
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(IsFresh(*slot));

  // The element size survives a release, and the array grows fresh again.
  a.Release();
  EXPECT_EQ(a.elementSize, sizeof(T));
  ASSERT_EQ(a.Extend(1), 1);
  EXPECT_TRUE(IsFresh(a.buffer[0]));
}

}  // namespace
