#pragma once
// A display plane described by one planar homography (the level-0 plane of a
// calibration set): fitted from warp-grid control points or from
// camera-to-projector maps, used to fill correction maps and project points.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVDisplayHomography {
  int32_t bFilled = 0;
  uint32_t pad0 = 0;  // written as zero
  double dispStartX = 0.0;
  double dispStartY = 0.0;
  double dispScaleX = 1.0;
  double dispScaleY = 1.0;
  float HomoMat[9] = {};
  uint32_t pad1 = 0;  // written as zero
};
static_assert(std::is_trivially_copyable_v<SQVDisplayHomography>);
static_assert(sizeof(SQVDisplayHomography) == 80);
static_assert(offsetof(SQVDisplayHomography, dispStartX) == 8);
static_assert(offsetof(SQVDisplayHomography, HomoMat) == 40);
