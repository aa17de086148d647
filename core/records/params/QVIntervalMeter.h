#pragma once
// The interval meter of the video frame threads: measures the duration of a
// repeated step with the performance counter and keeps the moving average of
// the last N durations and a smoothed peak. Before a step the thread stores
// the counter in qStart; after it, Measure takes the sample. A meter belongs
// to one frame thread and takes no lock.

#include <cstdint>

#include "core/runtime/base/QVArray.h"

struct SQVIntervalMeterPlain {
  // Counter ticks per second, read at set-up.
  int64_t qFrequency = 0;
  // The ring slot the next sample replaces.
  int64_t iWrite = 0;
  // Samples held (at most the slot count).
  int64_t qSamples = 0;
  // Slot count - 1: the write index returns to 0 after it.
  int64_t iLastSlot = 0;
  int64_t qSum = 0;
  // qSum / qSamples after the last measurement.
  int64_t qAverage = 0;
  // Smoothed peak of the samples.
  int64_t qPeak = 0;
  // Counter at the start of the measured step; set by the caller.
  int64_t qStart = 0;
  // Counter read by Measure.
  int64_t qStop = 0;
  // qStop - qStart of the last measurement.
  int64_t qLast = 0;
  // For the caller's own use; the meter does not touch it.
  int64_t qSpare = 0;
};
static_assert(sizeof(SQVIntervalMeterPlain) == 88);

struct SQVIntervalMeter : SQVIntervalMeterPlain {
  uint64_t qPlainSize = sizeof(SQVIntervalMeterPlain);
  // The samples; its count is the slot count.
  CQVArrayT<int64_t> ring;

  SQVIntervalMeter() noexcept = default;
  ~SQVIntervalMeter() { Free(); }
  SQVIntervalMeter(const SQVIntervalMeter&) = delete;
  SQVIntervalMeter& operator=(const SQVIntervalMeter&) = delete;

  // Sets the meter up for a window of that many samples (a fractional part
  // above 1e-7 adds a slot). With an expected interval of 0 s or more every
  // slot starts with it (in ticks, truncated), so the meter starts full;
  // with a negative one the meter starts empty. 1; 0 for a window below
  // 1e-7 (nothing changed); -1 when the frequency is not usable or the ring
  // cannot be had (the meter is then freed).
  int Init(double window, double expected) noexcept;
  // Takes qStop - qStart as the next sample, updates average and peak and
  // gives the average in 100-ns units through average100ns (may be null).
  // 1; 0 for a meter that was never set up (nothing written).
  int Measure(int64_t* average100ns) noexcept;
  // Frees the ring and zeroes the plain part.
  void Free() noexcept;
};
