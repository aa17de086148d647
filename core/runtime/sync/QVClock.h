#pragma once
// The core's clocks: monotonic time since an arbitrary origin (the performance
// counter's), not wall-clock time. The counter runs at a fixed 10 MHz, so the
// counter x 1000 arithmetic below cannot overflow in the life of a process.

#include <cstdint>

uint64_t QVGetTimeMs();
uint64_t QVGetTime100ns();

// A sampled clock in 100-ns units. Its owner sets the frequency, usually from
// the performance counter (FromCounter); with a frequency of zero or less it
// runs on the 32-bit tick count instead.
struct SQVHiResClock {
  // Counter counts per second; zero or less means no counter.
  double frequency = 0.0;
  // The last counter value, or in the fallback the 32-bit tick count.
  int64_t raw = 0;
  // The last sampled time in 100-ns units (Sample only).
  int64_t time = 0;

  static SQVHiResClock FromCounter();

  // Samples into the time field: 1 from the performance counter, 0 from the
  // tick count.
  int Sample();
  // The same, but writes the time to out and leaves the time field alone.
  int Now(int64_t& out);
};

// Converts a non-negative double to unsigned 64 bits, keeping the top bit for
// values from 2^63 up.
uint64_t QVDoubleToU64(double value);
