#pragma once
// The presenter's content-cache settings that records take their defaults
// from (settings section RuntimeOptions/Presenter/ContentCache). The settings
// reader puts the values in force; until it does, the built-in defaults hold.
// Safe to read from any thread.

#include <cstdint>

inline constexpr int32_t kQVContentCacheFramesMinDefault = 6;
inline constexpr double kQVContentCacheDelayTimeGetDefault = 2.0;

// qFramesMin: minimum frames of the cache, 2 ... 64.
int32_t QVGetContentCacheFramesMin() noexcept;
// fDelayTimeGet: frame delay, 0 ... qFramesMin.
double QVGetContentCacheDelayTimeGet() noexcept;

// Puts the values in force within their bounds: qFramesMin into 2 ... 64,
// then fDelayTimeGet into 0 ... that qFramesMin (NaN gives the default,
// itself bounded).
void QVSetContentCacheSettings(int32_t qFramesMin, double fDelayTimeGet) noexcept;
