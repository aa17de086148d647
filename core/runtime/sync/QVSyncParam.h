#pragma once
// Synchronisation settings: the common frame phase that every frame clock of
// the core puts its frame boundaries on, and the stereo timing options.

#include <cstddef>
#include <cstdint>

struct SQVSyncParam {
  // Counter value at the origin of the common frame phase (in the tick
  // fallback: the tick count).
  int64_t referenceCounter;
  // Counts per second of that counter (1000 in the tick fallback); 0 not set.
  int64_t counterFrequency;
  // GetTickCount value at the same origin.
  int64_t referenceTick;
  // Frames per second, valid from 0.001 to 1000 inclusive.
  double fps;
  // The counter frequency again, as a floating-point value.
  double frequency;
  // Mean difference in seconds between the wall clock and the counter.
  double wallClockOffset;
  int32_t bSyncInput;
  int32_t bSyncOutput;

  bool IsValid() const { return counterFrequency > 0 && fps >= 0.001 && fps <= 1000.0; }
};
static_assert(sizeof(SQVSyncParam) == 56);
static_assert(offsetof(SQVSyncParam, fps) == 24);
static_assert(offsetof(SQVSyncParam, bSyncOutput) == 52);

inline constexpr double kQVDefaultFps = 29.97;

// Every field zero, fps 29.97.
void QVInitSyncParam(SQVSyncParam& param);

struct SQVStereoOptions {
  int32_t bNoneWaitSync;
  // Seconds; the settings reader raises smaller values to kQVMinMatchDiffTime.
  double maxMatchDiffTime;
};
static_assert(sizeof(SQVStereoOptions) == 16);

inline constexpr double kQVDefaultMatchDiffTime = 0.001;
inline constexpr double kQVMinMatchDiffTime = 0.000001;

// bNoneWaitSync 0, maxMatchDiffTime 0.001.
void QVInitStereoOptions(SQVStereoOptions& options);
