#include "core/runtime/records/QVContentCacheSettings.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<int32_t> gFramesMin{kQVContentCacheFramesMinDefault};
std::atomic<double> gDelayTimeGet{kQVContentCacheDelayTimeGetDefault};

}  // namespace

int32_t QVGetContentCacheFramesMin() noexcept { return gFramesMin.load(std::memory_order_relaxed); }

double QVGetContentCacheDelayTimeGet() noexcept { return gDelayTimeGet.load(std::memory_order_relaxed); }

void QVSetContentCacheSettings(int32_t qFramesMin, double fDelayTimeGet) noexcept {
  const int32_t frames = std::clamp(qFramesMin, 2, 64);
  if (std::isnan(fDelayTimeGet)) fDelayTimeGet = kQVContentCacheDelayTimeGetDefault;
  gFramesMin.store(frames, std::memory_order_relaxed);
  gDelayTimeGet.store(std::clamp(fDelayTimeGet, 0.0, static_cast<double>(frames)), std::memory_order_relaxed);
}
