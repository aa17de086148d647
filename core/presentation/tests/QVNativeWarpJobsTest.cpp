#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/presentation/QVNativeWarpArea.h"
#include "core/presentation/QVNativeWarpJobParams.h"
#include "core/runtime/QVWorkerPool.h"
#include "platform/kernel/Event.h"

namespace pk = platform::kernel;

namespace {

constexpr uint32_t kLong = 30000;

struct Outcome {
  int32_t done = -1;
  int32_t result = -2;
  int32_t error = -1;
};

// Runs one item through a pool without workers, as the script host does.
Outcome RunItem(QVWorkProc proc, const std::vector<uint8_t>& block, void* context) {
  SQVWorkerPool pool;
  EXPECT_EQ(pool.Start(0), 1);
  SQVWorkItemList items;
  auto* item = new SQVWorkItem();
  item->Init(context, proc);
  if (!block.empty()) {
    EXPECT_EQ(item->parameters.SetCount(block.size()), 1);
    std::memcpy(item->parameters.buffer, block.data(), block.size());
  }
  items.Append(item);
  pk::EventHandle job;
  EXPECT_EQ(pool.Submit(job, items, kLong), 1);
  SQVWorkItemList back;
  EXPECT_EQ(pool.Wait(back, job, kLong), 1);
  Outcome out;
  if (back.head != nullptr) out = {back.head->done, back.head->result, back.head->error};
  return out;
}

std::vector<uint8_t> HeadBlock(size_t size) {
  NativeWarpJobParams head;
  head.Init();
  std::vector<uint8_t> block(size);
  if (size != 0) std::memcpy(block.data(), &head, std::min(size, sizeof(head)));
  return block;
}

TEST(NativeWarpJobParamsTest, InitSetsTheDefaultsAndZeroesEverythingElse) {
  NativeWarpJobParams params;
  std::memset(&params, 0xA5, sizeof(params));
  params.Init();
  EXPECT_EQ(params.sleepMs, 2000u);
  EXPECT_EQ(params.timeoutMs, 10000u);
  EXPECT_EQ(params.display.displayId, -1);
  EXPECT_EQ(params.display.triangulation, 50u);
  EXPECT_EQ(params.displayCount, 0);
  EXPECT_EQ(params.entryCount, 0u);

  // Byte image: the values above at their offsets, every other byte 0.
  std::vector<uint8_t> expected(sizeof(params), 0);
  const uint32_t sleepMs = 2000;
  const uint32_t timeoutMs = 10000;
  const int32_t noDisplay = -1;
  const uint32_t triangulation = 50;
  std::memcpy(&expected[0], &sleepMs, 4);
  std::memcpy(&expected[4], &timeoutMs, 4);
  std::memcpy(&expected[80], &noDisplay, 4);
  std::memcpy(&expected[80 + 620], &triangulation, 4);
  std::vector<uint8_t> actual(sizeof(params));
  std::memcpy(actual.data(), &params, sizeof(params));
  EXPECT_EQ(actual, expected);
}

TEST(NativeWarpJobsTest, BlocksWithoutTheWholeHeadOrWithoutContextAreRefused) {
  int context = 0;
  for (QVWorkProc proc : {&NativeWarpApplyJob, &NativeWarpOtherJob}) {
    for (size_t size : {size_t{0}, size_t{4}, sizeof(NativeWarpJobParams) - 1}) {
      SCOPED_TRACE(size);
      const Outcome out = RunItem(proc, HeadBlock(size), &context);
      EXPECT_EQ(out.done, 1);
      EXPECT_EQ(out.result, 0);
      EXPECT_EQ(out.error, 5);
    }
    const Outcome out = RunItem(proc, HeadBlock(sizeof(NativeWarpJobParams)), nullptr);
    EXPECT_EQ(out.done, 1);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.error, 5);
  }
}

TEST(NativeWarpJobsTest, AcceptedBlocksFailAsNotAvailable) {
  int context = 0;
  for (QVWorkProc proc : {&NativeWarpApplyJob, &NativeWarpOtherJob}) {
    // The bare head, and a head with one file entry appended.
    for (size_t size :
         {sizeof(NativeWarpJobParams), sizeof(NativeWarpJobParams) + kQVNativeWarpJobFileSize}) {
      SCOPED_TRACE(size);
      const Outcome out = RunItem(proc, HeadBlock(size), &context);
      EXPECT_EQ(out.done, 1);
      EXPECT_EQ(out.result, -1);
      EXPECT_EQ(out.error, 17);
    }
  }
}

}  // namespace
