#pragma once
// Helpers for tests that block threads on the core's locks and wait sets.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <thread>

#include "core/runtime/sync/QVCoreAbort.h"
#include "platform/kernel/Event.h"

// Polls until n threads wait on the object (every wait of the core's locks and
// wait sets also waits on the core abort event, so that one counts them all).
// Fails the test after a generous time.
inline bool QVWaitForWaiters(const platform::kernel::Waitable& object, size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (object.WaitingThreads() < n) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "threads did not block in time: " << object.WaitingThreads() << " of " << n;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline bool QVWaitForAbortWaiters(size_t n) { return QVWaitForWaiters(*QVCoreAbortEvent(), n); }

// Tests that signal the core abort event leave it reset for the next test.
class QVAbortingTest : public ::testing::Test {
 protected:
  void SetUp() override { QVResetCoreAbort(); }
  void TearDown() override { QVResetCoreAbort(); }
};

// Milliseconds since start.
inline double QVElapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
