#include "core/records/params/tests/QVHeapFailure.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The linker hands calls of the two functions (by their mangled names) to the
// __wrap_ symbols and the __real_ ones to the originals.
extern "C" uint8_t* __real__Z10QVAllocMemm(size_t size);
extern "C" uint8_t* __real__Z12QVReallocMemPvm(void* block, size_t size);

namespace {

std::atomic<int64_t> g_countdown{-1};
std::atomic<bool> g_happened{false};

bool FailThisOne() noexcept {
  int64_t left = g_countdown.load();
  while (left >= 0) {
    if (g_countdown.compare_exchange_weak(left, left - 1)) {
      if (left == 0) {
        g_happened = true;
        return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

extern "C" uint8_t* __wrap__Z10QVAllocMemm(size_t size) {
  return FailThisOne() ? nullptr : __real__Z10QVAllocMemm(size);
}

extern "C" uint8_t* __wrap__Z12QVReallocMemPvm(void* block, size_t size) {
  return FailThisOne() ? nullptr : __real__Z12QVReallocMemPvm(block, size);
}

namespace qv_test {

void FailHeapAllocation(int64_t n) noexcept {
  if (n < 0) {
    g_countdown = -1;
    return;
  }
  g_happened = false;
  g_countdown = n;
}

bool HeapFailureHappened() noexcept { return g_happened; }

}  // namespace qv_test
