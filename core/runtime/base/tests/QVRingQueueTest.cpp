#include "core/runtime/base/QVRingQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace {

// Shaped like the agent requests: code 112 marks an empty slot.
struct Msg {
  uint32_t code = 112;
  uint64_t pointer = 0;
  uint32_t extra = 0;
};

using Ring = CQVRingQueueT<Msg>;

std::vector<uint32_t> Codes(const Ring& q) {
  std::vector<uint32_t> codes;
  for (uint64_t i = 0; i < q.Count(); ++i) codes.push_back(q.At(i)->code);
  return codes;
}

TEST(QVRingQueue, GrowsByDoublingAndRestartsAtZeroWhenEmpty) {
  Ring q;
  std::vector<uint64_t> capacities;
  for (uint32_t i = 0; i < 45; ++i) {
    ASSERT_EQ(q.Push(Msg{i, i, 0}), 1);
    if (capacities.empty() || capacities.back() != q.capacity) capacities.push_back(q.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<uint64_t>{10, 20, 40, 80}));
  EXPECT_EQ(q.byteCapacity, 80 * sizeof(Msg));
  const Msg* buffer = q.buffer;
  Msg m;
  for (uint32_t i = 0; i < 45; ++i) {
    ASSERT_EQ(q.PopFront(&m), 1);
    EXPECT_EQ(m.code, i);
  }
  EXPECT_EQ(q.PopFront(&m), 0);
  EXPECT_EQ(q.headIndex, 0u);
  EXPECT_EQ(q.count, 0u);
  EXPECT_EQ(q.buffer, buffer) << "taking never moves or reallocates";
}

// Random pushes and pops against std::deque: the ring wraps, grows while
// wrapped and keeps the order throughout.
TEST(QVRingQueue, KeepsTheOrderOfADequeAcrossWrapAndGrowth) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    Ring q;
    std::deque<uint32_t> oracle;
    uint32_t next = 0;
    bool wrappedGrowth = false;
    for (int step = 0; step < 20'000; ++step) {
      // Bursts of pushes and pops, drifting up and down.
      if (rng() % 100 < (step / 2'000 % 2 == 0 ? 60u : 40u)) {
        const bool wrapped = q.count == q.capacity && q.headIndex != 0;
        ASSERT_EQ(q.Push(Msg{next, next, 0}), 1);
        wrappedGrowth = wrappedGrowth || wrapped;
        oracle.push_back(next++);
      } else {
        Msg m;
        ASSERT_EQ(q.PopFront(&m), oracle.empty() ? 0 : 1);
        if (!oracle.empty()) {
          ASSERT_EQ(m.code, oracle.front());
          oracle.pop_front();
        }
      }
      ASSERT_EQ(q.Count(), oracle.size());
    }
    EXPECT_TRUE(wrappedGrowth) << "the ring grew at least once while its elements wrapped";
    ASSERT_EQ(Codes(q), std::vector<uint32_t>(oracle.begin(), oracle.end()));
  }
}

TEST(QVRingQueue, PushingAnElementOfTheFullRingCopiesItBeforeTheGrowthFreesIt) {
  Ring q(4);
  for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(q.Push(Msg{i, 0, 0}), 1);
  ASSERT_EQ(q.PopFront(nullptr), 1);
  ASSERT_EQ(q.Push(Msg{4, 0, 0}), 1);  // wraps into slot 0
  ASSERT_EQ(q.count, q.capacity);
  ASSERT_EQ(q.Push(*q.Front()), 1);
  EXPECT_EQ(q.capacity, 8u);
  EXPECT_EQ(q.headIndex, 0u);
  EXPECT_EQ(Codes(q), (std::vector<uint32_t>{1, 2, 3, 4, 1}));
}

TEST(QVRingQueue, RemoveIfKeepsTheOrderOfTheRestAcrossTheWrap) {
  Ring q(6);
  for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(q.Push(Msg{i, 0, 0}), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(q.PopFront(nullptr), 1);
  for (uint32_t i = 4; i < 9; ++i) ASSERT_EQ(q.Push(Msg{i, 0, 0}), 1);
  ASSERT_EQ(q.headIndex, 3u);
  ASSERT_EQ(Codes(q), (std::vector<uint32_t>{3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(q.RemoveIf([](const Msg& m) { return m.code % 2 == 0; }), 3u);
  EXPECT_EQ(Codes(q), (std::vector<uint32_t>{3, 5, 7}));
  EXPECT_EQ(q.RemoveIf([](const Msg&) { return false; }), 0u);
  EXPECT_EQ(q.RemoveIf([](const Msg&) { return true; }), 3u);
  EXPECT_EQ(q.headIndex, 0u);
  ASSERT_EQ(q.Push(Msg{9, 0, 0}), 1);
  EXPECT_EQ(Codes(q), (std::vector<uint32_t>{9}));
}

TEST(QVRingQueue, ReserveSwapAndRelease) {
  Ring a(10);
  Ring b;
  for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(a.Push(Msg{i, 0, 0}), 1);
  ASSERT_EQ(a.PopFront(nullptr), 1);
  ASSERT_EQ(a.Reserve(3), 1);
  EXPECT_EQ(a.capacity, 3u);
  EXPECT_EQ(Codes(a), (std::vector<uint32_t>{1, 2, 3}));
  a.Swap(b);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.buffer, nullptr);
  EXPECT_EQ(Codes(b), (std::vector<uint32_t>{1, 2, 3}));
  ASSERT_EQ(b.Reserve(0), 1);
  EXPECT_EQ(b.buffer, nullptr);
  EXPECT_EQ(b.elementSize, sizeof(Msg));
  ASSERT_EQ(b.Push(Msg{7, 0, 0}), 1);
  EXPECT_EQ(b.capacity, Ring::kFirstCapacity);
}

}  // namespace
