#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/presentation/QVNativeWarpArea.h"
#include "core/presentation/QVNativeWarpJobParams.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/pools/tests/QVWorkItemTestSupport.h"

namespace {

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
      const QVWorkItemOutcome out = QVRunOneWorkItem(proc, HeadBlock(size), &context);
      EXPECT_EQ(out.done, 1);
      EXPECT_EQ(out.result, 0);
      EXPECT_EQ(out.error, kQVErrParamMissing);
    }
    const QVWorkItemOutcome out = QVRunOneWorkItem(proc, HeadBlock(sizeof(NativeWarpJobParams)), nullptr);
    EXPECT_EQ(out.done, 1);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.error, kQVErrParamMissing);
  }
}

TEST(NativeWarpJobsTest, AcceptedBlocksFailAsNotAvailable) {
  int context = 0;
  for (QVWorkProc proc : {&NativeWarpApplyJob, &NativeWarpOtherJob}) {
    // The bare head, and a head with one file entry appended.
    for (size_t size :
         {sizeof(NativeWarpJobParams), sizeof(NativeWarpJobParams) + kQVNativeWarpJobFileSize}) {
      SCOPED_TRACE(size);
      const QVWorkItemOutcome out = QVRunOneWorkItem(proc, HeadBlock(size), &context);
      EXPECT_EQ(out.done, 1);
      EXPECT_EQ(out.result, -1);
      EXPECT_EQ(out.error, kQVErrAreaUnavailable);
    }
  }
}

}  // namespace
