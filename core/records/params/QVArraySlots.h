#pragma once
// Records whose fresh array slots start with values of their own rather than
// zeros: a slot that was never written already reads as "not set", so code
// that grows an array and fills only part of it can tell the rest apart.
// The values come from the records' defaults, which the array's default
// slot policy applies to every slot it creates.

#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

// One entry of the table that renumbers contour groups: a group's old id
// and the id it gets. -1 in both halves marks an entry not yet made.
struct SQVContourIdPair {
  int32_t oldId = -1;
  int32_t newId = -1;
};
static_assert(sizeof(SQVContourIdPair) == 8);
static_assert(std::is_trivially_copyable_v<SQVContourIdPair>);

// The unit direction of one contour edge while a contour is offset; a first
// value of -1.0 marks an edge not yet measured.
struct SQVContourEdge {
  double dx = -1.0;
  double dy = 0.0;
};
static_assert(sizeof(SQVContourEdge) == 16);
static_assert(std::is_trivially_copyable_v<SQVContourEdge>);

// A per-sample entry of the colour estimation (one per pixel and channel of
// its working image). A fresh entry scales by 1.0; the other words belong to
// the estimation and start at 0.
struct SQVColourSample {
  int32_t lead[2] = {0, 0};
  float factor = 1.0f;
  int32_t tail[4] = {0, 0, 0, 0};
};
static_assert(sizeof(SQVColourSample) == 28);
static_assert(std::is_trivially_copyable_v<SQVColourSample>);

static_assert(QVArrayTraits<SQVContourIdPair>::kNewSlots == QVNewSlots::kDefault);
static_assert(QVArrayTraits<SQVContourEdge>::kNewSlots == QVNewSlots::kDefault);
static_assert(QVArrayTraits<SQVColourSample>::kNewSlots == QVNewSlots::kDefault);
