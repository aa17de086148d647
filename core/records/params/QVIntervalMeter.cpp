#include "core/records/params/QVIntervalMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/kernel/Clock.h"

namespace {

constexpr double kMinWindow = 1e-7;
// More slots than any frame thread averages over cannot be meant.
constexpr double kMaxWindow = 1 << 24;
constexpr int64_t kUnitsPerSecond = 10'000'000;

}  // namespace

int SQVIntervalMeter::Init(double window, double expected) noexcept {
  if (!(window >= kMinWindow)) return 0;
  const int64_t frequency = platform::kernel::QueryPerformanceFrequency();
  if (frequency <= 0 || window > kMaxWindow) {
    Free();
    return -1;
  }
  ring.Clear();
  static_cast<SQVIntervalMeterPlain&>(*this) = SQVIntervalMeterPlain{};
  qFrequency = frequency;
  const double whole = std::floor(window);
  // A window of exactly 1e-7 still gets its one slot.
  const uint64_t slots =
      std::max<uint64_t>(1, static_cast<uint64_t>(whole) + (window - whole > kMinWindow ? 1 : 0));
  if ((ring.capacity < slots && ring.SetCapacity(slots + 5) != 1) || ring.SetCount(slots) != 1) {
    Free();
    return -1;
  }
  iLastSlot = static_cast<int64_t>(slots) - 1;
  if (expected >= 0) {
    // Bounded so that the sum of the slots stays within 64 bits.
    const double limit =
        static_cast<double>(std::numeric_limits<int64_t>::max() / static_cast<int64_t>(slots));
    const double ticks = std::floor(static_cast<double>(frequency) * expected);
    qAverage = ticks >= limit ? static_cast<int64_t>(limit) / 2 : static_cast<int64_t>(ticks);
    qPeak = qAverage;
    qSamples = static_cast<int64_t>(slots);
    qSum = qSamples * qAverage;
    for (int64_t& slot : ring) slot = qAverage;
  } else {
    for (int64_t& slot : ring) slot = 0;
  }
  return 1;
}

int SQVIntervalMeter::Measure(int64_t* average100ns) noexcept {
  if (ring.count == 0 || qFrequency <= 0) return 0;
  qStop = platform::kernel::QueryPerformanceCounter();
  const int64_t d = qStop - qStart;
  qLast = d;
  if (qSamples < static_cast<int64_t>(ring.count)) {
    ++qSamples;
  } else {
    qSum -= ring[static_cast<uint64_t>(iWrite)];
  }
  ring[static_cast<uint64_t>(iWrite)] = d;
  qSum += d;
  iWrite = iWrite >= iLastSlot ? 0 : iWrite + 1;
  qAverage = qSum / qSamples;
  if (d >= qAverage) qPeak = (d + std::max(qAverage, qPeak)) >> 1;
  if (average100ns != nullptr) {
    *average100ns =
        (qAverage % qFrequency) * kUnitsPerSecond / qFrequency + (qAverage / qFrequency) * kUnitsPerSecond;
  }
  return 1;
}

void SQVIntervalMeter::Free() noexcept {
  ring.Release();
  static_cast<SQVIntervalMeterPlain&>(*this) = SQVIntervalMeterPlain{};
}
