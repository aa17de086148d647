#pragma once
// A record several subsystems share, with the values it starts from.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Colour adjustment parameters of the correction and calibration data sets;
// the calibration-set code turns them into GUI control data.
struct SQVColorAdjustParam {
  uint32_t fFlags[3];
  int32_t iIndex;  // -1: none
  int32_t tMode;   // 0..3; the idle scheduler sets it from its request
  int32_t words[2];
  float gamma[3];    // per channel
  float curve[2];    // further curve values
  float levels[22];  // each kept within 0..1
  int32_t bOption;   // the GUI data shows its negation
  int32_t reserved[6];

  // Returns the record, so a default can be had in one expression.
  static SQVColorAdjustParam& Init(SQVColorAdjustParam& param);
};
static_assert(offsetof(SQVColorAdjustParam, gamma) == 28);
static_assert(offsetof(SQVColorAdjustParam, levels) == 48);
static_assert(offsetof(SQVColorAdjustParam, bOption) == 136);
static_assert(sizeof(SQVColorAdjustParam) == 164);
static_assert(std::is_trivially_copyable_v<SQVColorAdjustParam>);
