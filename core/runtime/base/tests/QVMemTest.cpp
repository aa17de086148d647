#include "core/runtime/base/QVMem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(QVMem, ZeroSizeGivesADistinctBlockAndNullFreesNothing) {
  uint8_t* a = QVAllocMem(0);
  uint8_t* b = QVAllocMem(0);
  ASSERT_NE(a, nullptr) << "null must mean failure only";
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  QVFreeMem(a);
  QVFreeMem(b);
  QVFreeMem(nullptr);
}

TEST(QVMem, UnsatisfiableSizeIsANullResult) {
  EXPECT_EQ(QVAllocMem(SIZE_MAX), nullptr);
  EXPECT_EQ(QVAllocMem(static_cast<size_t>(PTRDIFF_MAX) + 1), nullptr);
}

TEST(QVMem, BlocksAreAlignedForEveryFundamentalType) {
  for (size_t size : {1u, 3u, 24u, 4096u}) {
    uint8_t* p = QVAllocMem(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    std::memset(p, 0xAB, size);
    QVFreeMem(p);
  }
}

}  // namespace
