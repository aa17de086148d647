#pragma once
// The lens intrinsics of a chessboard calibration and the 108-byte panel in
// which front ends show them (the HTTP control interface fills the same
// panel; it lives here because the chessboard record and the 3D-model
// treatment below that interface need it).

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVLensIntrinsics {
  int32_t imgW;
  int32_t imgH;
  float fx;
  float fy;
  float cx;
  float cy;
  float k1;
  float k2;
  float k3;
  float p1;
  float p2;
};
static_assert(std::is_trivially_copyable_v<SQVLensIntrinsics>);
static_assert(sizeof(SQVLensIntrinsics) == 44);
static_assert(offsetof(SQVLensIntrinsics, fx) == 8);
static_assert(offsetof(SQVLensIntrinsics, k1) == 24);
static_assert(offsetof(SQVLensIntrinsics, p2) == 40);

inline constexpr size_t kQVLensPanelSize = 108;
// The sixteen slider words that lead the panel.
inline constexpr int32_t kQVLensPanelSliders[16] = {300, 0,    20, 100, 200, -200, 20, 0,
                                                    300, -300, 30, 0,   100, -100, 10, 0};

// Writes the panel: the sixteen slider words, width and height, then fx, fy,
// cx, cy, k1, k2, k3, p1, p2 as they are (little-endian, unaligned). 1; 0 for
// a null panel or record.
int32_t QVLensPanelFromIntrinsics(const SQVLensIntrinsics* intrinsics, void* panel) noexcept;
