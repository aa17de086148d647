#include "core/runtime/base/QVArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

enum class Op { kExtend, kSetCount, kSetCapacityKeep, kSetCapacityDrop, kAppend, kRemoveAt, kCopyFrom };
enum class Buffer { kSame, kNew, kNull, kAny };

// One call on an int32 array that was set to startCapacity and filled with
// startCount elements 100, 101, ...
struct ArrayCase {
  const char* name;
  uint64_t startCapacity;
  uint64_t startCount;
  Op op;
  uint64_t arg;  // the count, index or value of the call; for kCopyFrom the source's count (200, 201, ...)
  int result;
  uint64_t capacity;
  uint64_t count;
  Buffer buffer;
  bool checkContents;  // false where the slots are undefined
  std::vector<int32_t> contents;
};

constexpr uint64_t kHuge = uint64_t{1} << 62;  // times 4 bytes overflows 64 bits

const ArrayCase kArrayCases[] = {
    {"ExtendByZeroOnFullArrayDoesNotReallocate",
     5,
     5,
     Op::kExtend,
     0,
     1,
     5,
     5,
     Buffer::kSame,
     true,
     {100, 101, 102, 103, 104}},
    {"ExtendByOneOnFullArrayLeavesCapacityPlusSix",
     5,
     5,
     Op::kExtend,
     1,
     1,
     11,
     6,
     Buffer::kNew,
     true,
     {100, 101, 102, 103, 104}},
    {"ExtendToExactlyTheCapacityDoesNotGrow",
     8,
     5,
     Op::kExtend,
     3,
     1,
     8,
     8,
     Buffer::kSame,
     true,
     {100, 101, 102, 103, 104}},
    {"ExtendBeyondCapacityGrowsToTargetPlusFive",
     8,
     5,
     Op::kExtend,
     10,
     1,
     20,
     15,
     Buffer::kNew,
     true,
     {100, 101, 102, 103, 104}},
    {"ExtendOfEmptyArrayAllocatesTargetPlusFive", 0, 0, Op::kExtend, 3, 1, 8, 3, Buffer::kNew, false, {}},
    {"ExtendOverflowingTheCountFailsUnchanged",
     5,
     5,
     Op::kExtend,
     UINT64_MAX,
     0,
     5,
     5,
     Buffer::kSame,
     true,
     {100, 101, 102, 103, 104}},
    {"SetCountBeyondCapacityDropsContents", 5, 5, Op::kSetCount, 7, 1, 12, 7, Buffer::kNew, false, {}},
    {"SetCountBelowCountOnlyLowersCount", 8, 6, Op::kSetCount, 2, 1, 8, 2, Buffer::kSame, true, {100, 101}},
    {"SetCountWithinCapacityKeepsContents", 8, 2, Op::kSetCount, 8, 1, 8, 8, Buffer::kSame, true, {100, 101}},
    {"SetCountBeyondAnyHeapFailsUnchanged",
     5,
     5,
     Op::kSetCount,
     UINT64_MAX - 2,
     0,
     5,
     5,
     Buffer::kSame,
     true,
     {100, 101, 102, 103, 104}},
    {"SetCapacityBelowCountWithKeepTruncates",
     8,
     6,
     Op::kSetCapacityKeep,
     4,
     1,
     4,
     4,
     Buffer::kNew,
     true,
     {100, 101, 102, 103}},
    {"SetCapacityWithoutKeepEmpties", 8, 6, Op::kSetCapacityDrop, 4, 1, 4, 0, Buffer::kNew, true, {}},
    {"SetCapacityAboveCountWithKeepKeepsAll",
     5,
     5,
     Op::kSetCapacityKeep,
     9,
     1,
     9,
     5,
     Buffer::kNew,
     true,
     {100, 101, 102, 103, 104}},
    {"SetCapacityZeroFreesEverything", 8, 6, Op::kSetCapacityKeep, 0, 1, 0, 0, Buffer::kNull, true, {}},
    {"SetCapacityOverflowingBytesFailsUnchanged",
     5,
     5,
     Op::kSetCapacityKeep,
     kHuge,
     0,
     5,
     5,
     Buffer::kSame,
     true,
     {100, 101, 102, 103, 104}},
    {"SetCapacityBeyondAddressRangeFailsUnchanged",
     5,
     5,
     Op::kSetCapacityKeep,
     uint64_t{PTRDIFF_MAX} / 4 + 1,
     0,
     5,
     5,
     Buffer::kSame,
     true,
     {100, 101, 102, 103, 104}},
    {"AppendToEmptyArrayAllocatesFive", 0, 0, Op::kAppend, 7, 1, 5, 1, Buffer::kNew, true, {7}},
    {"AppendToFullArrayGrowsToCountPlusFive",
     5,
     5,
     Op::kAppend,
     7,
     1,
     10,
     6,
     Buffer::kNew,
     true,
     {100, 101, 102, 103, 104, 7}},
    {"AppendWithSpareCapacityKeepsBuffer",
     8,
     6,
     Op::kAppend,
     7,
     1,
     8,
     7,
     Buffer::kSame,
     true,
     {100, 101, 102, 103, 104, 105, 7}},
    {"RemoveLastOnlyLowersCount",
     8,
     6,
     Op::kRemoveAt,
     5,
     1,
     8,
     5,
     Buffer::kSame,
     true,
     {100, 101, 102, 103, 104}},
    {"RemoveAtCountFails",
     8,
     6,
     Op::kRemoveAt,
     6,
     0,
     8,
     6,
     Buffer::kSame,
     true,
     {100, 101, 102, 103, 104, 105}},
    {"RemoveFromMiddleKeepsOrderAndCapacity",
     8,
     6,
     Op::kRemoveAt,
     2,
     1,
     8,
     5,
     Buffer::kAny,
     true,
     {100, 101, 103, 104, 105}},
    {"RemoveFirstMovesTheRestDown",
     8,
     6,
     Op::kRemoveAt,
     0,
     1,
     8,
     5,
     Buffer::kAny,
     true,
     {101, 102, 103, 104, 105}},
    {"CopyFromLongerArrayGrowsToExactlyItsCount",
     5,
     5,
     Op::kCopyFrom,
     7,
     1,
     7,
     7,
     Buffer::kNew,
     true,
     {200, 201, 202, 203, 204, 205, 206}},
    {"CopyFromShorterArrayNeverShrinks", 8, 6, Op::kCopyFrom, 2, 1, 8, 2, Buffer::kSame, true, {200, 201}},
    {"CopyFromEmptyArrayKeepsBuffer", 8, 6, Op::kCopyFrom, 0, 1, 8, 0, Buffer::kSame, true, {}},
    {"CopyIntoEmptyArrayAllocatesExactly",
     0,
     0,
     Op::kCopyFrom,
     3,
     1,
     3,
     3,
     Buffer::kNew,
     true,
     {200, 201, 202}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

class ArrayCaseTest : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayCaseTest, GivesCapacityCountAndContents) {
  const ArrayCase& c = GetParam();
  CQVArrayT<int32_t> a;
  ASSERT_EQ(a.SetCapacity(c.startCapacity), 1);
  ASSERT_EQ(a.Extend(c.startCount), 1);
  ASSERT_EQ(a.capacity, c.startCapacity);
  for (uint64_t i = 0; i < c.startCount; ++i) a[i] = static_cast<int32_t>(100 + i);
  const int32_t* before = a.buffer;

  int result = -99;
  switch (c.op) {
    case Op::kExtend:
      result = a.Extend(c.arg);
      break;
    case Op::kSetCount:
      result = a.SetCount(c.arg);
      break;
    case Op::kSetCapacityKeep:
      result = a.SetCapacity(c.arg, true);
      break;
    case Op::kSetCapacityDrop:
      result = a.SetCapacity(c.arg, false);
      break;
    case Op::kAppend: {
      const int32_t value = static_cast<int32_t>(c.arg);
      const int32_t* slot = a.Append(&value);
      result = slot != nullptr ? 1 : 0;
      if (slot != nullptr) {
        EXPECT_EQ(slot, a.buffer + a.count - 1);
      }
      break;
    }
    case Op::kRemoveAt:
      result = a.RemoveAt(c.arg);
      break;
    case Op::kCopyFrom: {
      CQVArrayT<int32_t> source;
      for (uint64_t i = 0; i < c.arg; ++i) {
        const int32_t value = static_cast<int32_t>(200 + i);
        ASSERT_NE(source.Append(&value), nullptr);
      }
      result = a.CopyFrom(source);
      break;
    }
  }

  EXPECT_EQ(result, c.result);
  EXPECT_EQ(a.capacity, c.capacity);
  EXPECT_EQ(a.count, c.count);
  EXPECT_EQ(a.elementSize, sizeof(int32_t));
  EXPECT_EQ(a.byteCapacity, a.capacity * sizeof(int32_t));
  EXPECT_EQ(a.buffer == nullptr, a.capacity == 0);
  switch (c.buffer) {
    case Buffer::kSame:
      EXPECT_EQ(a.buffer, before);
      break;
    case Buffer::kNew:
      // Resized: the heap may have grown the block in place.
      EXPECT_NE(a.buffer, nullptr);
      break;
    case Buffer::kNull:
      EXPECT_EQ(a.buffer, nullptr);
      break;
    case Buffer::kAny:
      break;
  }
  if (c.checkContents) {
    ASSERT_GE(a.count, c.contents.size());
    for (size_t i = 0; i < c.contents.size(); ++i) EXPECT_EQ(a[i], c.contents[i]) << "element " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrayCaseTest, ::testing::ValuesIn(kArrayCases),
                         [](const ::testing::TestParamInfo<ArrayCase>& info) { return info.param.name; });

TEST(QVArray, AppendingGrowsByFiveElements) {
  CQVArrayT<int64_t> a;
  std::vector<uint64_t> capacities;
  for (int64_t i = 0; i < 16; ++i) {
    ASSERT_NE(a.Append(&i), nullptr);
    if (capacities.empty() || capacities.back() != a.capacity) capacities.push_back(a.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<uint64_t>{5, 10, 15, 20}));
  for (int64_t i = 0; i < 16; ++i) EXPECT_EQ(a[i], i);
}

TEST(QVArray, PointerSlotsOfAGrownBufferAreNull) {
  int values[7] = {};
  CQVArrayT<int*> a;
  ASSERT_EQ(a.Append(&values[0]), 1);
  ASSERT_EQ(a.capacity, 5u);
  for (uint64_t i = 1; i < a.capacity; ++i) EXPECT_EQ(a.buffer[i], nullptr) << i;
  for (int i = 1; i < 7; ++i) ASSERT_EQ(a.Append(&values[i]), 1);
  ASSERT_EQ(a.capacity, 10u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(a[i], &values[i]);
  for (uint64_t i = 7; i < a.capacity; ++i) EXPECT_EQ(a.buffer[i], nullptr) << i;
}

// A plain record with non-zero defaults, as many of the core's records have.
struct Entry {
  int32_t id = -1;
  int32_t kind = 47;
  double value = 0.0;
};

TEST(QVArray, RecordSlotsStartWithTheRecordDefaults) {
  CQVArrayT<Entry> a;
  ASSERT_EQ(a.SetCapacity(4), 1);
  for (uint64_t i = 0; i < 4; ++i) {
    EXPECT_EQ(a.buffer[i].id, -1);
    EXPECT_EQ(a.buffer[i].kind, 47);
  }
  const Entry e{7, 3, 2.5};
  Entry* slot = a.Append(&e);
  ASSERT_EQ(slot, a.buffer);
  EXPECT_EQ(slot->id, 7);
  EXPECT_EQ(slot->value, 2.5);
  // A bare Append hands out the slot as it is: fresh here.
  Entry* bare = a.Append();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->id, -1);
  EXPECT_EQ(bare->kind, 47);
}

TEST(QVArray, SetCountBeyondCapacityGivesFreshRecords) {
  CQVArrayT<Entry> a;
  const Entry e{7, 3, 2.5};
  for (int i = 0; i < 5; ++i) ASSERT_NE(a.Append(&e), nullptr);
  ASSERT_EQ(a.SetCount(6), 1);
  EXPECT_EQ(a.capacity, 11u);
  for (uint64_t i = 0; i < a.capacity; ++i) EXPECT_EQ(a.buffer[i].id, -1) << i;
}

TEST(QVArray, RemovingFromTheMiddleLeavesFreshSlotsBeyondTheCount) {
  CQVArrayT<Entry> a;
  for (int32_t i = 0; i < 4; ++i) {
    const Entry e{i, 0, 0.0};
    ASSERT_NE(a.Append(&e), nullptr);
  }
  ASSERT_EQ(a.RemoveAt(1), 1);
  ASSERT_EQ(a.count, 3u);
  EXPECT_EQ(a[0].id, 0);
  EXPECT_EQ(a[1].id, 2);
  EXPECT_EQ(a[2].id, 3);
  EXPECT_EQ(a.buffer[3].id, -1) << "the rebuilt buffer starts fresh beyond the count";
  EXPECT_EQ(a.buffer[3].kind, 47);
  // The last element is only cut off: its slot keeps its value.
  ASSERT_EQ(a.RemoveAt(2), 1);
  EXPECT_EQ(a.buffer[2].id, 3);
}

TEST(QVArray, AppendCopiesARecordOfItsOwnBufferWhileGrowing) {
  CQVArrayT<Entry> a;
  for (int32_t i = 0; i < 5; ++i) {
    const Entry e{i, i, 0.0};
    ASSERT_NE(a.Append(&e), nullptr);
  }
  ASSERT_EQ(a.count, a.capacity);
  // The source slot is freed by the growth the call itself causes.
  Entry* slot = a.Append(&a[3]);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->id, 3);
  EXPECT_EQ(a.count, 6u);
}

TEST(QVArray, InsertAtRebuildsToOneMoreSlotWithTheRecordInPlace) {
  struct InsertCase {
    uint64_t at;
    std::vector<int32_t> ids;
  };
  const InsertCase cases[] = {
      {0, {9, 0, 1, 2}},
      {1, {0, 9, 1, 2}},
      {3, {0, 1, 2, 9}},
      {99, {0, 1, 2, 9}},  // beyond the count: at the end
  };
  for (const InsertCase& c : cases) {
    CQVArrayT<Entry> a;
    ASSERT_EQ(a.SetCapacity(8), 1);
    for (int32_t i = 0; i < 3; ++i) {
      const Entry e{i, 0, 0.0};
      ASSERT_NE(a.Append(&e), nullptr);
    }
    const Entry inserted{9, 5, 1.5};
    Entry* slot = a.InsertAt(&inserted, c.at);
    ASSERT_NE(slot, nullptr) << c.at;
    EXPECT_EQ(slot->id, 9);
    EXPECT_EQ(a.count, 4u);
    EXPECT_EQ(a.capacity, 4u) << "rebuilt to exactly count + 1";
    EXPECT_EQ(a.byteCapacity, 4u * sizeof(Entry));
    std::vector<int32_t> ids;
    for (const Entry& e : a) ids.push_back(e.id);
    EXPECT_EQ(ids, c.ids) << c.at;
  }
}

TEST(QVArray, InsertAtCopiesARecordOfItsOwnBufferAndRefusesNull) {
  CQVArrayT<Entry> a;
  EXPECT_EQ(a.InsertAt(nullptr, 0), nullptr);
  const Entry first{4, 0, 0.0};
  ASSERT_NE(a.InsertAt(&first, 0), nullptr) << "an empty array takes its first element";
  const Entry second{6, 0, 0.0};
  ASSERT_NE(a.Append(&second), nullptr);
  // The source is freed by the rebuild the call itself makes.
  Entry* slot = a.InsertAt(&a[1], 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(a[0].id, 6);
  EXPECT_EQ(a[1].id, 4);
  EXPECT_EQ(a[2].id, 6);
}

TEST(QVArray, CopyFromAnotherElementSizeLeavesTargetUntouched) {
  CQVArrayT<int32_t> target;
  for (int32_t i = 0; i < 3; ++i) ASSERT_NE(target.Append(&i), nullptr);
  CQVArrayT<int64_t> wider;
  const int64_t v = 9;
  ASSERT_NE(wider.Append(&v), nullptr);
  const int32_t* before = target.buffer;

  EXPECT_EQ(target.CopyFrom(wider), 0);
  EXPECT_EQ(target.buffer, before);
  EXPECT_EQ(target.count, 3u);
  EXPECT_EQ(target.capacity, 5u);
  EXPECT_EQ(target[2], 2);
}

TEST(QVArray, ReleaseAndSetCapacityZeroKeepTheElementSize) {
  CQVArrayT<Entry> a;
  const Entry e{1, 2, 3.0};
  ASSERT_NE(a.Append(&e), nullptr);
  a.Release();
  EXPECT_EQ(a.buffer, nullptr);
  EXPECT_EQ(a.capacity, 0u);
  EXPECT_EQ(a.byteCapacity, 0u);
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(a.elementSize, sizeof(Entry));
  ASSERT_NE(a.Append(&e), nullptr);
  ASSERT_EQ(a.SetCapacity(0), 1);
  EXPECT_EQ(a.elementSize, sizeof(Entry));
  Entry* slot = a.Append(&e);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(a.capacity, 5u);
  EXPECT_EQ(slot->value, 3.0);
}

TEST(QVArray, MovingTakesTheBufferAndLeavesAnEmptyArray) {
  CQVArrayT<int32_t> a;
  const int32_t v = 4;
  ASSERT_NE(a.Append(&v), nullptr);
  const int32_t* buffer = a.buffer;
  CQVArrayT<int32_t> b(std::move(a));
  EXPECT_EQ(b.buffer, buffer);
  EXPECT_EQ(b.count, 1u);
  EXPECT_EQ(a.buffer, nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(a.elementSize, sizeof(int32_t));
}

TEST(QVArray, ByteAndTextBuffersGrowGeometricallyWhenAppendedTo) {
  CQVArrayT<uint8_t> bytes;
  int reallocations = 0;
  for (uint32_t i = 0; i < 100000; ++i) {
    const uint8_t b = static_cast<uint8_t>(i);
    const uint64_t before = bytes.capacity;
    ASSERT_NE(bytes.Append(&b), nullptr);
    if (bytes.capacity != before) ++reallocations;
  }
  EXPECT_LE(reallocations, 20);
  for (uint32_t i = 0; i < 100000; i += 997) EXPECT_EQ(bytes[i], static_cast<uint8_t>(i));

  CQVArrayT<char16_t> text;
  reallocations = 0;
  for (int i = 0; i < 10000; ++i) {
    const uint64_t before = text.capacity;
    ASSERT_EQ(text.Extend(3), 1);
    if (text.capacity != before) ++reallocations;
  }
  EXPECT_EQ(text.count, 30000u);
  EXPECT_LE(reallocations, 20);

  // A single large Extend and SetCount still size exactly with the margin.
  CQVArrayT<char> file;
  ASSERT_EQ(file.Extend(1000), 1);
  EXPECT_EQ(file.capacity, 1005u);
  ASSERT_EQ(file.SetCount(5000), 1);
  EXPECT_EQ(file.capacity, 5005u);
}

struct ZeroFilledDoubles : QVArrayTraits<double> {
  static constexpr QVNewSlots kNewSlots = QVNewSlots::kDefault;
};
struct WideMargin : QVArrayTraits<int32_t> {
  static constexpr uint64_t kGrowStep = 64;
};

TEST(QVArray, InstancesChooseTheirSlotsAndMargin) {
  CQVArrayT<double, ZeroFilledDoubles> zeroed;
  ASSERT_EQ(zeroed.SetCapacity(16), 1);
  for (uint64_t i = 0; i < 16; ++i) EXPECT_EQ(zeroed.buffer[i], 0.0);

  CQVArrayT<int32_t, WideMargin> wide;
  const int32_t v = 1;
  ASSERT_NE(wide.Append(&v), nullptr);
  EXPECT_EQ(wide.capacity, 64u);
  ASSERT_EQ(wide.Extend(64), 1);
  EXPECT_EQ(wide.capacity, 65u + 64u);
}

}  // namespace
