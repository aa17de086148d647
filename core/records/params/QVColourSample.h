#pragma once
// A per-sample entry of the colour estimation: one per pixel and channel of
// its working image. A fresh entry scales by 1.0 and its other words start
// at 0; the array's default slot policy applies these defaults to every slot
// it creates, so a grown array needs no second pass to initialise.

#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

struct SQVColourSample {
  // The words around the factor belong to the estimation.
  int32_t lead[2] = {0, 0};
  float factor = 1.0f;
  int32_t tail[4] = {0, 0, 0, 0};
};
static_assert(sizeof(SQVColourSample) == 28);
static_assert(std::is_trivially_copyable_v<SQVColourSample>);
static_assert(QVArrayTraits<SQVColourSample>::kNewSlots == QVNewSlots::kDefault);
