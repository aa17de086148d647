#pragma once
// Small records that several subsystems share, with the values they start
// from. Their owners give the fields their meaning; what is fixed here is the
// layout and the defaults every owner relies on.

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The projection block of the Direct3D 9 display parameters: 23 values near
// the start of the record whose other defaults InitDx9DisplayParam sets.
inline constexpr int kQVDx9ProjectionValueQ = 23;

// The projection the single-projector and 3D-model calibrations render with:
// unit scale factors (values 3 and 10), an orthographic window from -0.5 to
// 0.5 on both axes (13/15 and 14/16) and a depth range from -0.01 to 0.01
// (18 and 19); every other value 0. Returns 1.
int QVSetCalibProjectionDefaults(float (&projection)[kQVDx9ProjectionValueQ]);

// The GUI transceiver's clean-up of its local request record when a request
// is abandoned: the whole record becomes zero. The transceiver owns the
// record's layout, so any plain record is taken.
template <typename T>
void QVClearTransceiverRecord(T* record) {
  static_assert(std::is_trivially_copyable_v<T>, "the record is cleared as raw bytes");
  if (record != nullptr) std::memset(static_cast<void*>(record), 0, sizeof(T));
}
