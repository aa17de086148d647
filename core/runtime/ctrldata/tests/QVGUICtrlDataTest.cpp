#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/ctrldata/tests/QVCtrlDataTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/RecordingSink.h"

namespace pk = platform::kernel;

namespace {

using qvtest::Record;
using qvtest::I32;

bool AllZero(const SQVUMA_GUICtrlData& d) {
  static const uint8_t zero[sizeof(SQVUMA_GUICtrlData)] = {};
  return std::memcmp(&d, zero, sizeof(d)) == 0;
}

TEST(QVGUICtrlDataTest, InitBufferSizeOfEveryType) {
  // Per type 1..92, in order; type 2 is never created.
  const uint32_t expected[92] = {
      8,   0,    16,  24,  16,   12,   384, 20,   128, 48,    // types 1..10
      304, 16,   20,  8,   32,   180,  184, 160,  48,  48,    // types 11..20
      16,  12,   364, 448, 20,   20,   312, 88,   4,   576,   // types 21..30
      60,  84,   16,  8,   2240, 16,   648, 784,  12,  60,    // types 31..40
      4,   272,  264, 284, 4,    4,    4,   176,  284, 536,   // types 41..50
      268, 12,   276, 4,   4,    4,    672, 1324, 20,  48,    // types 51..60
      68,  1028, 4,   104, 8,    1312, 268, 880,  12,  2084,  // types 61..70
      12,  264,  272, 4,   28,   92,   360, 8,    4,   4,     // types 71..80
      12,  16,   4,   4,   976,  104,  80,  8,    296, 1048,  // types 81..90
      268, 4,                                                 // types 91..92
  };
  for (uint32_t type = 1; type <= 92; ++type) {
    EXPECT_EQ(QVGetCtrlInitSize(type), expected[type - 1]) << "type " << type;
    Record r;
    const int created = r.d.CreateInitBuffer(type, nullptr, 0);
    EXPECT_EQ(created, type == 2 ? 0 : 1) << "type " << type;
    if (created == 1) {
      EXPECT_EQ(r.d.type, type);
      EXPECT_EQ(r.d.initSize, expected[type - 1]);
      ASSERT_NE(r.d.initBuffer, nullptr);
      for (uint32_t i = 0; i < r.d.initSize; ++i) ASSERT_EQ(r.d.initBuffer[i], 0) << "type " << type;
    }
  }
  EXPECT_EQ(QVGetCtrlInitSize(0), 0u);
  EXPECT_EQ(QVGetCtrlInitSize(93), 0u);
}

TEST(QVGUICtrlDataTest, RefusedTypesLeaveTheRecordUntouched) {
  Record r;
  ASSERT_EQ(r.d.CreateInitBuffer(15, nullptr, 0), 1);
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, 40, nullptr), 1);
  const SQVUMA_GUICtrlData before = r.d;
  const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (uint32_t type : {2u, 0u, 93u, 0xFFFFFFFFu}) {
    EXPECT_EQ(r.d.CreateInitBuffer(type, source, sizeof(source)), 0) << "type " << type;
    EXPECT_EQ(std::memcmp(&r.d, &before, sizeof(before)), 0) << "type " << type;
  }
}

TEST(QVGUICtrlDataTest, InitBufferTakesAtMostItsSizeAndZeroFillsTheRest) {
  std::vector<uint8_t> source(1000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(1 + i % 250);
  Record r;
  ASSERT_EQ(r.d.CreateInitBuffer(7, source.data(), source.size()), 1);
  ASSERT_EQ(r.d.initSize, 384u);
  EXPECT_EQ(std::memcmp(r.d.initBuffer, source.data(), 384), 0);
  uint8_t* const first = r.d.initBuffer;

  // A short source: the bytes after it are zero, not what the buffer held.
  ASSERT_EQ(r.d.CreateInitBuffer(7, source.data(), 100), 1);
  EXPECT_EQ(r.d.initBuffer, first) << "a buffer of the right size is reused";
  EXPECT_EQ(std::memcmp(r.d.initBuffer, source.data(), 100), 0);
  for (uint32_t i = 100; i < 384; ++i) ASSERT_EQ(r.d.initBuffer[i], 0) << i;

  // Another type replaces the buffer; the work buffer is not touched.
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, 16, source.data()), 1);
  uint8_t* const work = r.d.workBuffer;
  ASSERT_EQ(r.d.CreateInitBuffer(15, nullptr, 0), 1);
  EXPECT_EQ(r.d.initSize, 32u);
  EXPECT_EQ(r.d.type, 15u);
  EXPECT_EQ(r.d.workBuffer, work);
  EXPECT_EQ(r.d.workSize, 16u);
}

TEST(QVGUICtrlDataTest, WorkBufferIsReusedWhenLargeEnough) {
  std::vector<uint8_t> source(100, 0x5A);
  Record r;
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, 100, source.data()), 1);
  EXPECT_EQ(r.d.workSize, 100u);
  uint8_t* const buffer = r.d.workBuffer;
  const uint8_t ten[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, 10, ten), 1);
  EXPECT_EQ(r.d.workBuffer, buffer);
  EXPECT_EQ(r.d.workSize, 100u) << "the recorded size of a reused buffer stays";
  EXPECT_EQ(r.d.workBuffer[9], 9);
  EXPECT_EQ(r.d.workBuffer[10], 0x5A);
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, 0, nullptr), 1);
  EXPECT_EQ(r.d.workBuffer, buffer) << "size 0 keeps a remaining buffer";
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, 200, nullptr), 1);
  EXPECT_EQ(r.d.workSize, 200u);
  EXPECT_EQ(QVCreateWorkBuffer(&r.d, 0x80000000u, nullptr), 0) << "sizes stay below 2^31";
  EXPECT_EQ(QVCreateWorkBuffer(nullptr, 10, nullptr), 0);
  QVDestroyWorkBuffer(&r.d);
  EXPECT_EQ(r.d.workBuffer, nullptr);
  EXPECT_EQ(r.d.workSize, 0u);
}

TEST(QVGUICtrlDataTest, DestroyFreesBothBuffersAndZeroesTheRecord) {
  SQVUMA_GUICtrlData d{};
  QVDestroy(&d);
  EXPECT_TRUE(AllZero(d));
  ASSERT_EQ(d.CreateInitBuffer(64, nullptr, 0), 1);
  ASSERT_EQ(QVCreateWorkBuffer(&d, 520, nullptr), 1);
  QVDestroy(&d);
  EXPECT_TRUE(AllZero(d));
  QVDestroy(nullptr);
}

TEST(QVGUICtrlDataTest, CopyFromAndAssignCopyBothBuffersAndTheType) {
  Record a;
  Record b;
  const uint8_t init[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(a.d.CreateInitBuffer(3, init, sizeof(init)), 1);
  ASSERT_EQ(QVCreateWorkBuffer(&a.d, 5, "abcde"), 1);
  ASSERT_EQ(b.d.CreateInitBuffer(7, nullptr, 0), 1);
  ASSERT_EQ(b.d.CopyFrom(a.d), 1);
  EXPECT_EQ(b.d.type, 3u);
  EXPECT_EQ(b.d.initSize, 16u);
  EXPECT_NE(b.d.initBuffer, a.d.initBuffer);
  EXPECT_EQ(std::memcmp(b.d.initBuffer, init, 16), 0);
  EXPECT_EQ(b.d.workSize, 5u);
  EXPECT_EQ(std::memcmp(b.d.workBuffer, "abcde", 5), 0);
  EXPECT_EQ(b.d.CopyFrom(b.d), 1) << "self copy";
  EXPECT_EQ(std::memcmp(b.d.workBuffer, "abcde", 5), 0);

  Record empty;
  ASSERT_EQ(b.d.Assign(&empty.d), 1);
  EXPECT_TRUE(AllZero(b.d)) << "copying an empty record releases both buffers";
  ASSERT_EQ(b.d.Assign(&a.d), 1);
  ASSERT_EQ(b.d.Assign(nullptr), 1);
  EXPECT_TRUE(AllZero(b.d));
}

// An interaction of the given type whose entries carry the given control
// types, with a window.
std::unique_ptr<SQVGUIInteraction> Interaction(int32_t type, const std::vector<uint32_t>& ctrlTypes,
                                               platform::messages::WindowId window = 42) {
  auto i = std::make_unique<SQVGUIInteraction>();
  i->type = type;
  i->window = window;
  for (uint32_t t : ctrlTypes) {
    SQVGUIInteractionEntry e{};
    e.ctrlType = t;
    i->entries.Append(&e);
  }
  i->entryCount = static_cast<int32_t>(ctrlTypes.size());
  return i;
}

struct CompleteCase {
  int32_t type;
  std::vector<uint32_t> ctrlTypes;
  bool complete;
};

TEST(QVGUIInteractionTest, CompletenessFollowsTheSlotTable) {
  const CompleteCase cases[] = {
      // Type 0: seven entries suffice, the eighth is checked when present.
      {0, {6, 6, 6, 60, 11, 12, 23}, true},
      {0, {6, 6, 6, 60, 11, 12, 23, 28}, true},
      {0, {6, 6, 6, 60, 11, 12, 23, 5}, false},
      {0, {6, 6, 6, 60, 11, 12}, false},
      {0, {6, 6, 6, 60, 11, 13, 23}, false},
      // Type 1: nine entries, slot 5 unchecked.
      {1, {7, 5, 9, 17, 18, 18, 71, 81, 82}, true},
      {1, {7, 5, 9, 17, 18, 99, 71, 81, 82}, true},
      {1, {7, 5, 9, 17, 18, 18, 71, 81}, false},
      {1, {7, 5, 9, 17, 18, 18, 71, 81, 83}, false},
      // Type 15: one entry 5, or the four; two or three are incomplete.
      {15, {5}, true},
      {15, {6}, false},
      {15, {5, 11}, false},
      {15, {5, 11, 12}, false},
      {15, {5, 11, 12, 5}, true},
      {15, {5, 11, 12, 6}, false},
      // Type 29: only slot 0.
      {29, {67}, true},
      {29, {67, 1, 1}, true},
      {29, {68}, false},
      // Type 30: the first three.
      {30, {68, 69, 70}, true},
      {30, {68, 69}, false},
      {30, {68, 69, 71}, false},
      // Type 34: the first four.
      {34, {3, 1, 37, 36}, true},
      {34, {3, 1, 37}, false},
      {34, {3, 1, 37, 35, 22}, false},
      // Types 9 and 45: the first three.
      {9, {3, 1, 37}, true},
      {45, {3, 1, 36}, false},
      // Types 4 and 22 need every listed slot.
      {4, {65, 66}, true},
      {4, {65}, false},
      {22, {26, 25, 5, 18}, true},
      {22, {26, 25, 5}, false},
      // Types without slots and unknown types are never complete.
      {8, {}, false},
      {27, {1}, false},
      {50, {1}, false},
      {-1, {1}, false},
  };
  for (const CompleteCase& c : cases) {
    EXPECT_EQ(Interaction(c.type, c.ctrlTypes)->IsComplete(), c.complete)
        << "type " << c.type << " with " << c.ctrlTypes.size() << " entries";
  }
  EXPECT_FALSE(Interaction(15, {5}, platform::messages::kNoWindow)->IsComplete()) << "no window";
}

TEST(QVGUIInteractionTest, SlotTypesAndRelease) {
  EXPECT_EQ(QVGetInteractionSlotCtrlType(13, 4), 38u);
  EXPECT_EQ(QVGetInteractionSlotCtrlType(46, 0), 1u);
  EXPECT_EQ(QVGetInteractionSlotCtrlType(41, 6), 71u);
  EXPECT_EQ(QVGetInteractionSlotCtrlType(13, 5), 0u) << "past the row";
  EXPECT_EQ(QVGetInteractionSlotCtrlType(8, 0), 0u);
  EXPECT_EQ(QVGetInteractionSlotCtrlType(3, -1), 0u);
  auto i = Interaction(2, {13, 15, 14});
  ASSERT_EQ(i->entries[1].data.CreateInitBuffer(15, nullptr, 0), 1);
  i->id = 4;
  i->Release();
  EXPECT_EQ(i->id, -1);
  EXPECT_EQ(i->type, kQVGUIInteractionNone);
  EXPECT_EQ(i->window, platform::messages::kNoWindow);
  EXPECT_EQ(i->entries.count, 0u);
}

TEST(QVGUIChannelListTest, PartsCompleteTheChannelOnceAndRepeatsAreRefused) {
  SQVGUIChannelList list;
  pk::EventHandle done;
  const int32_t parts[] = {10, 11};
  int32_t error = -1;
  ASSERT_EQ(list.Add(&done, 3, parts, 2, nullptr, platform::messages::kNoWindow, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_TRUE(done);
  const SQVGUIChannel* channel = list.Find(3);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->data.type, 64u);
  EXPECT_EQ(channel->data.initSize, 104u);
  EXPECT_EQ(channel->desc.second, 5) << "default description";
  EXPECT_EQ(channel->desc.index, -1);

  std::vector<uint8_t> entry(kQVDisplayContentEntrySize, 0x11);
  int32_t complete = -1;
  ASSERT_EQ(
      list.SetPartData(&complete, 3, 10, entry.data(), static_cast<uint32_t>(entry.size()), false, &error),
      1);
  EXPECT_EQ(complete, 0);
  EXPECT_FALSE(done->IsSignalled());
  EXPECT_EQ(list.SetPartData(&complete, 3, 10, entry.data(), 4, false, &error), 0);
  EXPECT_EQ(error, kQVErrAlreadyExists) << "a part already received";
  std::fill(entry.begin(), entry.end(), 0x22);
  ASSERT_EQ(
      list.SetPartData(&complete, 3, 11, entry.data(), static_cast<uint32_t>(entry.size()), false, &error),
      1);
  EXPECT_EQ(complete, 1);
  EXPECT_TRUE(done->IsSignalled());
  EXPECT_EQ(pk::WaitOne(*done, 0), pk::kWaitObject0);
  EXPECT_EQ(channel->data.workSize, 2 * kQVDisplayContentEntrySize);
  EXPECT_EQ(I32(channel->data.initBuffer, 100), 2) << "entry count of a type-64 record";
  EXPECT_EQ(channel->data.workBuffer[0], 0x11);
  EXPECT_EQ(channel->data.workBuffer[kQVDisplayContentEntrySize], 0x22);
  EXPECT_EQ(list.SetPartData(&complete, 3, 11, nullptr, 0, false, &error), 0);
  EXPECT_EQ(error, kQVErrAlreadyExists);
  EXPECT_EQ(list.SetPartData(&complete, 3, 11, nullptr, 0, true, &error), 1) << "repeat allowed";

  EXPECT_EQ(list.SetPartData(&complete, 3, 12, nullptr, 0, false, &error), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(list.SetPartData(&complete, 4, 10, nullptr, 0, false, &error), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(list.SetPartData(&complete, -1, 10, nullptr, 0, false, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);

  // The copy carries the channel id as the request id.
  Record copy;
  ASSERT_EQ(list.CopyData(&copy.d, 3, &error), 1);
  EXPECT_EQ(copy.d.type, 64u);
  EXPECT_EQ(I32(copy.d.initBuffer, 96), 3);
  EXPECT_EQ(I32(copy.d.initBuffer, 100), 2);
  EXPECT_EQ(copy.d.workSize, 2 * kQVDisplayContentEntrySize);
  EXPECT_EQ(list.CopyData(&copy.d, 9, &error), 0);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(list.CopyData(&copy.d, -2, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
}

TEST(QVGUIChannelListTest, AddReplacesChannelsOfTheSameIdAndTakesOnlyValidWindows) {
  SQVGUIChannelList list;
  int32_t error = 0;
  EXPECT_EQ(list.Add(nullptr, -1, nullptr, 0, nullptr, 0, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  const int32_t one[] = {1};
  ASSERT_EQ(list.Add(nullptr, 5, one, 1, nullptr, 0, &error), 1);
  SQVGUIChannelDesc desc{7, 8, "scan", 2};
  auto sink = std::make_shared<platform::messages::RecordingSink>();
  const platform::messages::WindowId window = platform::messages::RegisterSink(sink);
  ASSERT_EQ(list.Add(nullptr, 5, nullptr, 0, &desc, window, &error), 1);
  EXPECT_EQ(list.count, 1) << "the older channel of id 5 is gone";
  const SQVGUIChannel* c = list.Find(5);
  EXPECT_EQ(c->parts.count, 0u);
  EXPECT_EQ(c->desc.first, 7);
  EXPECT_STREQ(c->desc.text, "scan");
  EXPECT_EQ(c->window, window);
  EXPECT_EQ(c->completionEvent, nullptr);
  SQVGUIChannelDesc ignored{0, 1, "x", 3};
  ASSERT_EQ(list.Add(nullptr, 6, nullptr, 0, &ignored, 987654321, &error), 1);
  EXPECT_EQ(list.Find(6)->desc.second, 5) << "a description whose first value is 0 is not taken";
  EXPECT_EQ(list.Find(6)->window, platform::messages::kNoWindow) << "not a window";
  EXPECT_EQ(list.Remove(5), 1);
  EXPECT_EQ(list.Remove(5), 0);
  EXPECT_EQ(list.Remove(-5), 0);
  EXPECT_EQ(list.count, 1);
  platform::messages::UnregisterSink(window);
}

TEST(QVGUICtrlConvertTest, SevenIntsGoAfterTheFirstValueAndAZero) {
  Record r;
  ASSERT_EQ(r.d.CreateInitBuffer(15, nullptr, 0), 1);
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, 8, nullptr), 1);
  const int32_t source[7] = {11, 12, 13, 14, 15, 16, 17};
  ASSERT_EQ(QVFillSevenIntsCtrlData(source, &r.d), 1);
  const int32_t expected[8] = {11, 0, 12, 13, 14, 15, 16, 17};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(I32(r.d.initBuffer, 4 * static_cast<size_t>(i)), expected[i]);
  EXPECT_EQ(r.d.workBuffer, nullptr);
  Record other;
  ASSERT_EQ(other.d.CreateInitBuffer(14, nullptr, 0), 1);
  EXPECT_EQ(QVFillSevenIntsCtrlData(source, &other.d), -1);
  Record none;
  EXPECT_EQ(QVFillSevenIntsCtrlData(source, &none.d), 0);
}

TEST(QVGUICtrlConvertTest, Type27RecordDefaultsToMinusOneAtByte264) {
  std::vector<uint8_t> record(kQVCtrlType27Size, 0xCC);
  QVInitCtrlType27Record(record.data(), nullptr);
  for (size_t i = 0; i < record.size(); ++i) {
    if (i < 264 || i >= 268) {
      ASSERT_EQ(record[i], 0) << i;
    }
  }
  EXPECT_EQ(I32(record.data(), 264), -1);
  std::vector<uint8_t> other(kQVCtrlType27Size, 0x3C);
  QVInitCtrlType27Record(record.data(), other.data());
  EXPECT_EQ(record, other);
}

}  // namespace

// The summary of a copied type-64 record comes from the installed
// combination: by default it is only cleared. The entry count it is given is
// bounded by the entries present, whatever the header says.
TEST(QVGUIChannelListTest, ContentSummaryOfACopyComesFromTheInstalledCombination) {
  SQVGUIChannelList list;
  const int32_t parts[] = {10};
  int32_t error = -1;
  ASSERT_EQ(list.Add(nullptr, 3, parts, 1, nullptr, platform::messages::kNoWindow, &error), 1);
  std::vector<uint8_t> entry(kQVDisplayContentEntrySize, 0x11);
  int32_t complete = 0;
  ASSERT_EQ(list.SetPartData(&complete, 3, 10, entry.data(), static_cast<uint32_t>(entry.size()), false, &error),
            1);
  SQVGUIChannel* channel = list.Find(3);
  ASSERT_NE(channel, nullptr);
  std::memset(channel->data.initBuffer, 0x5A, kQVDisplayContentSummarySize);
  const int32_t tooMany = 50;
  std::memcpy(channel->data.initBuffer + 100, &tooMany, 4);

  ASSERT_EQ(QVGetCombineDisplayContent()(nullptr, nullptr, 0), 0) << "the default, nothing installed";
  Record copy;
  ASSERT_EQ(list.CopyData(&copy.d, 3, &error), 1);
  for (uint32_t i = 0; i < kQVDisplayContentSummarySize; ++i) ASSERT_EQ(copy.d.initBuffer[i], 0) << i;

  static int32_t seenCount = -1;
  const FQVCombineDisplayContent recorder = +[](uint8_t* summary, const uint8_t*, int32_t count) noexcept -> int {
    seenCount = count;
    summary[0] = 0x77;
    return 1;
  };
  QVSetCombineDisplayContent(recorder);
  EXPECT_EQ(QVGetCombineDisplayContent(), recorder);
  Record again;
  ASSERT_EQ(list.CopyData(&again.d, 3, &error), 1);
  EXPECT_EQ(seenCount, 1);
  EXPECT_EQ(again.d.initBuffer[0], 0x77);
  QVSetCombineDisplayContent(nullptr);
  EXPECT_NE(QVGetCombineDisplayContent(), recorder);
}
