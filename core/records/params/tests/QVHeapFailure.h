#pragma once
// A seam that makes the core heap fail on request, for the contour tests'
// program only: its link redirects QVAllocMem and QVReallocMem here.

#include <cstdint>

namespace qv_test {

// From now on the allocation number n (0 = the next one) fails; every other
// one succeeds. Negative disarms, keeping what HeapFailureHappened says.
void FailHeapAllocation(int64_t n) noexcept;
// Whether the armed failure has happened since it was armed.
bool HeapFailureHappened() noexcept;

// Arms the failure for the lifetime of the guard.
class SQVHeapFailureGuard {
 public:
  explicit SQVHeapFailureGuard(int64_t n) noexcept { FailHeapAllocation(n); }
  ~SQVHeapFailureGuard() { FailHeapAllocation(-1); }
  SQVHeapFailureGuard(const SQVHeapFailureGuard&) = delete;
  SQVHeapFailureGuard& operator=(const SQVHeapFailureGuard&) = delete;
};

}  // namespace qv_test
