#include "core/runtime/base/QVQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Shaped like the agent requests: code 112 marks an empty slot.
struct Msg {
  uint32_t code = 112;
  uint64_t pointer = 0;
  uint32_t extra = 0;
};

struct RequestQueueTraits : QVQueueTraits<Msg> {
  static constexpr uint64_t kGrowStep = 10;
  static constexpr uint64_t kCompactAt = 40;
};

using Queue = CQVQueueT<Msg, RequestQueueTraits>;

std::vector<uint32_t> Codes(const Queue& q) {
  std::vector<uint32_t> codes;
  for (uint64_t i = 0; i < q.Count(); ++i) codes.push_back(q.At(i)->code);
  return codes;
}

TEST(QVQueue, KeepsFifoOrderAcrossGrowthAndRestartsAtZeroWhenEmpty) {
  Queue q;
  std::vector<uint64_t> capacities;
  for (uint32_t i = 0; i < 25; ++i) {
    ASSERT_EQ(q.Push(Msg{i, i, 0}), 1);
    if (capacities.empty() || capacities.back() != q.capacity) capacities.push_back(q.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<uint64_t>{10, 20, 30}));
  EXPECT_EQ(q.byteCapacity, 30 * sizeof(Msg));
  const Msg* buffer = q.buffer;
  Msg m;
  for (uint32_t i = 0; i < 25; ++i) {
    ASSERT_EQ(q.PopFront(&m), 1);
    EXPECT_EQ(m.code, i);
  }
  EXPECT_EQ(q.PopFront(&m), 0);
  EXPECT_EQ(q.headIndex, 0u);
  EXPECT_EQ(q.endIndex, 0u);
  EXPECT_EQ(q.buffer, buffer) << "running empty does not reallocate";
}

TEST(QVQueue, GrowingMovesTheUnreadEntriesToTheFront) {
  Queue q;
  for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(q.Push(Msg{i, 0, 0}), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(q.PopFront(nullptr), 1);
  ASSERT_EQ(q.headIndex, 3u);
  // Pushing a copy of an entry of the full buffer: the growth frees it.
  ASSERT_EQ(q.Push(*q.Front()), 1);
  EXPECT_EQ(q.capacity, 20u) << "written entries (10) plus the step";
  EXPECT_EQ(q.headIndex, 0u);
  EXPECT_EQ(q.endIndex, 8u);
  EXPECT_EQ(Codes(q), (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 9, 3}));
}

TEST(QVQueue, CompactsInTheSameBufferWhenTheHeadReachesTheThreshold) {
  Queue q(60);
  for (uint32_t i = 0; i < 50; ++i) ASSERT_EQ(q.Push(Msg{i, 0, 0}), 1);
  for (int i = 0; i < 39; ++i) ASSERT_EQ(q.PopFront(nullptr), 1);
  EXPECT_EQ(q.headIndex, 39u);
  ASSERT_EQ(q.PopFront(nullptr), 1);
  EXPECT_EQ(q.headIndex, 0u);
  EXPECT_EQ(q.endIndex, 10u);
  EXPECT_EQ(q.capacity, 60u);
  EXPECT_EQ(q.Front()->code, 40u);
  EXPECT_EQ(q.Back()->code, 49u);
  for (uint64_t i = 10; i < 50; ++i) EXPECT_EQ(q.buffer[i].code, 112u) << "vacated slot " << i;
}

TEST(QVQueue, RemoveAtKeepsTheOrderOfTheRest) {
  Queue q;
  for (uint32_t i = 1; i <= 6; ++i) ASSERT_EQ(q.Push(Msg{i, 0, 0}), 1);
  ASSERT_EQ(q.PopFront(nullptr), 1);  // head 1: entries 2..6

  ASSERT_EQ(q.RemoveAt(4), 1);  // the last one: only the end moves
  EXPECT_EQ(q.headIndex, 1u);
  EXPECT_EQ(q.endIndex, 5u);
  EXPECT_EQ(q.RemoveAt(4), 0);

  ASSERT_EQ(q.RemoveAt(1), 1);
  EXPECT_EQ(q.headIndex, 0u);
  EXPECT_EQ(Codes(q), (std::vector<uint32_t>{2, 4, 5}));
  EXPECT_EQ(q.buffer[3].code, 112u);

  ASSERT_EQ(q.RemoveAt(0), 1);
  ASSERT_EQ(q.RemoveAt(0), 1);
  ASSERT_EQ(q.RemoveAt(0), 1);
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.endIndex, 0u);
}

TEST(QVQueue, RemoveIfDropsMatchesAndKeepsTheOrderOfTheRest) {
  Queue q;
  const uint64_t s = 0x1000;
  const uint32_t codes[] = {55, 50, 55, 52, 55, 50, 55};
  const uint64_t pointers[] = {s, 0, s, 0, 0x2000, 0, s};
  for (int i = 0; i < 7; ++i) ASSERT_EQ(q.Push(Msg{codes[i], pointers[i], static_cast<uint32_t>(i)}), 1);
  ASSERT_EQ(q.PopFront(nullptr), 1);

  EXPECT_EQ(q.RemoveIf([&](const Msg& m) { return m.code == 55 && m.pointer == s; }), 2u);
  ASSERT_EQ(q.Count(), 4u);
  std::vector<uint32_t> extras;
  for (uint64_t i = 0; i < q.Count(); ++i) extras.push_back(q.At(i)->extra);
  EXPECT_EQ(extras, (std::vector<uint32_t>{1, 3, 4, 5}));
  EXPECT_EQ(q.RemoveIf([](const Msg& m) { return m.code == 99; }), 0u);
  EXPECT_EQ(q.Count(), 4u);
}

TEST(QVQueue, ReserveKeepsTheFirstUnreadEntriesAndZeroFreesAll) {
  Queue q;
  for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(q.Push(Msg{i, 0, 0}), 1);
  ASSERT_EQ(q.PopFront(nullptr), 1);
  ASSERT_EQ(q.PopFront(nullptr), 1);
  ASSERT_EQ(q.Reserve(4), 1);
  EXPECT_EQ(q.capacity, 4u);
  EXPECT_EQ(Codes(q), (std::vector<uint32_t>{2, 3, 4, 5}));
  ASSERT_EQ(q.Reserve(0), 1);
  EXPECT_EQ(q.buffer, nullptr);
  EXPECT_EQ(q.capacity, 0u);
  EXPECT_EQ(q.byteCapacity, 0u);
  EXPECT_EQ(q.endIndex, 0u);
  EXPECT_EQ(q.elementSize, sizeof(Msg));
  ASSERT_EQ(q.Push(Msg{7, 0, 0}), 1);
  EXPECT_EQ(q.capacity, 10u);
}

}  // namespace
