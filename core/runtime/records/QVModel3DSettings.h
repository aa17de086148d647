#pragma once
// A record several subsystems share, with the values it starts from.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The 3D-model options (settings section ProcessOptions/Model3D).
struct SQVModel3DSettings {
  float Min;  // display view expansion
  float Max;
  int32_t bIndexedList;
  int32_t bUseVertexBuffer;
  int32_t ConsolidateQ;
  int32_t maxVertexPerSubMeshQ;
  int32_t maxSmallHoleContourQ;
  int32_t smallHoleSearchSz;
  int32_t smallHoleDetectAngle;  // degrees
  float edgeDiff;
  int32_t maxIterationQ;
  int32_t bFillAbsentDisplValues;

  static void Init(SQVModel3DSettings& settings);
};
static_assert(offsetof(SQVModel3DSettings, edgeDiff) == 36);
static_assert(sizeof(SQVModel3DSettings) == 48);
static_assert(std::is_trivially_copyable_v<SQVModel3DSettings>);
