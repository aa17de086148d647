#pragma once
// A rectangle of four float32 edges, as records store it.

#include <cstddef>
#include <type_traits>

struct SQVRectF {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};
static_assert(std::is_trivially_copyable_v<SQVRectF>);
static_assert(sizeof(SQVRectF) == 16);
