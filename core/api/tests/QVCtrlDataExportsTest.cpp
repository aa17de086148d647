// The control-data record functions as a front end reaches them: looked up
// by their exported names in the built libNuvexa64.so and called there, so
// that the buffers come from and go back to the library's own heap.

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

#ifndef NUVEXA64_LIBRARY_PATH
#error "the test needs the path of the built libNuvexa64.so"
#endif

namespace {

using CreateInitBufferFn = int (*)(SQVUMA_GUICtrlData*, EQVUMA_GUICtrlTyp, const uint8_t*, size_t) noexcept;
using CreateWorkBufferFn = int (*)(SQVUMA_GUICtrlData*, size_t, const void*) noexcept;
using DestroyFn = void (*)(SQVUMA_GUICtrlData*) noexcept;

// The symbol names the front ends link against.
constexpr const char* kCreateInitBuffer =
    "_Z18QVCreateInitBufferP18SQVUMA_GUICtrlData17EQVUMA_GUICtrlTypPKhm";
constexpr const char* kCreateWorkBuffer = "_Z18QVCreateWorkBufferP18SQVUMA_GUICtrlDatamPKv";
constexpr const char* kDestroyWorkBuffer = "_Z19QVDestroyWorkBufferP18SQVUMA_GUICtrlData";
constexpr const char* kDestroy = "_Z9QVDestroyP18SQVUMA_GUICtrlData";

class QVCtrlDataExportsTest : public ::testing::Test {
 protected:
  // The library stays loaded, as in a front end: the objects it keeps for
  // the process's life stay reachable from it.
  void SetUp() override {
    library_ = dlopen(NUVEXA64_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    createInitBuffer_ = reinterpret_cast<CreateInitBufferFn>(Find(kCreateInitBuffer));
    createWorkBuffer_ = reinterpret_cast<CreateWorkBufferFn>(Find(kCreateWorkBuffer));
    destroyWorkBuffer_ = reinterpret_cast<DestroyFn>(Find(kDestroyWorkBuffer));
    destroy_ = reinterpret_cast<DestroyFn>(Find(kDestroy));
  }
  void* Find(const char* name) {
    void* symbol = dlsym(library_, name);
    EXPECT_NE(symbol, nullptr) << name << " is not exported";
    return symbol;
  }
  bool AllFound() const {
    return createInitBuffer_ != nullptr && createWorkBuffer_ != nullptr && destroyWorkBuffer_ != nullptr &&
           destroy_ != nullptr;
  }

  void* library_ = nullptr;
  CreateInitBufferFn createInitBuffer_ = nullptr;
  CreateWorkBufferFn createWorkBuffer_ = nullptr;
  DestroyFn destroyWorkBuffer_ = nullptr;
  DestroyFn destroy_ = nullptr;
};

TEST_F(QVCtrlDataExportsTest, RecordLifeThroughTheLibrary) {
  ASSERT_TRUE(AllFound());
  SQVUMA_GUICtrlData record{};
  const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(createInitBuffer_(&record, static_cast<EQVUMA_GUICtrlTyp>(75), data, sizeof(data)), 1);
  EXPECT_EQ(record.type, 75u);
  ASSERT_EQ(record.initSize, 28u);
  EXPECT_EQ(std::memcmp(record.initBuffer, data, sizeof(data)), 0);
  for (uint32_t i = sizeof(data); i < record.initSize; ++i) EXPECT_EQ(record.initBuffer[i], 0) << i;

  // A type of the same size keeps the buffer and changes only the type.
  uint8_t* const init = record.initBuffer;
  ASSERT_EQ(createInitBuffer_(&record, static_cast<EQVUMA_GUICtrlTyp>(75), nullptr, 0), 1);
  EXPECT_EQ(record.initBuffer, init);

  std::vector<uint8_t> work(100, 0x42);
  ASSERT_EQ(createWorkBuffer_(&record, work.size(), work.data()), 1);
  EXPECT_EQ(record.workSize, 100u);
  EXPECT_EQ(std::memcmp(record.workBuffer, work.data(), work.size()), 0);
  uint8_t* const buffer = record.workBuffer;
  ASSERT_EQ(createWorkBuffer_(&record, 10, nullptr), 1);
  EXPECT_EQ(record.workBuffer, buffer);
  EXPECT_EQ(record.workSize, 100u);
  // Sizes past what the front ends can address are refused, not cut.
  EXPECT_EQ(createWorkBuffer_(&record, size_t{1} << 32, nullptr), 0);
  EXPECT_EQ(record.workBuffer, buffer);

  destroyWorkBuffer_(&record);
  EXPECT_EQ(record.workBuffer, nullptr);
  EXPECT_EQ(record.workSize, 0u);
  EXPECT_EQ(record.initBuffer, init) << "the init buffer stays";

  destroy_(&record);
  const SQVUMA_GUICtrlData zero{};
  EXPECT_EQ(std::memcmp(&record, &zero, sizeof(record)), 0);
  destroy_(&record);
  destroy_(nullptr);
}

TEST_F(QVCtrlDataExportsTest, RefusedTypesLeaveTheRecordAsItWas) {
  ASSERT_TRUE(AllFound());
  SQVUMA_GUICtrlData record{};
  ASSERT_EQ(createInitBuffer_(&record, static_cast<EQVUMA_GUICtrlTyp>(7), nullptr, 0), 1);
  const SQVUMA_GUICtrlData before = record;
  for (uint32_t type : {0u, 2u, 93u}) {
    EXPECT_EQ(createInitBuffer_(&record, static_cast<EQVUMA_GUICtrlTyp>(type), nullptr, 0), 0) << type;
    EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0) << type;
  }
  EXPECT_EQ(createInitBuffer_(nullptr, static_cast<EQVUMA_GUICtrlTyp>(7), nullptr, 0), 0);
  EXPECT_EQ(createWorkBuffer_(nullptr, 10, nullptr), 0);
  destroyWorkBuffer_(nullptr);
  destroy_(&record);
}

}  // namespace
