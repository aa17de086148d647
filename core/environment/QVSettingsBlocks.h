#pragma once
// The settings blocks that the environment keeps, so that they can change at
// run time and be copied whole by the agents that read them: geometric
// correction, the DirectShow camera, the manual multi-projector preset,
// calibration-set handling, the Direct3D 9 output, calibration saving and
// the presenter's image transport. The settings reader hands each block to
// its environment setter; the setters and getters are the environment's
// blocks part (QVEnvironmentBlocks.h).
//
// The blocks are plain records of fixed-width fields in the settings'
// field order; each has the initialiser that gives its defaults. The
// geometric-correction block is shared with the geometry estimation and
// lives with the runtime's shared records.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVDx9DisplayParam.h"
#include "core/runtime/records/QVGeomCorrParam.h"

// DirectShow camera block (RuntimeOptions/InputDevices/DSHapi).
struct SQVDshInputDevParam {
  int32_t bFlipImage;
  int32_t bPackedToRGBA;  // 2 packed to RGBA, 1 not
  float fImgLatency;
  uint32_t tmLatencyMin;
  uint32_t tmLatencyMax;
  uint8_t minAutoStencilBrightChange;
  uint8_t pad[3];
  int32_t CameraVideoControlOverrideFlag;
  int32_t CameraVideoControlSetFlag;
  int32_t bDisableCameraAutomatism;
  int32_t bInitCameraParamFromCalib;
  int32_t bInitCameraModeFromCalib;

  // bFlipImage 0, bPackedToRGBA 1, fImgLatency 1.0, latencies 0 and 1500,
  // the control flags 0, automatism 0, both init flags 1.
  static void Init(SQVDshInputDevParam& param);
  // fImgLatency below 0.01 becomes 0.01, tmLatencyMax below 1000 becomes
  // 1000.
  static void Normalize(SQVDshInputDevParam& param);
};
static_assert(sizeof(SQVDshInputDevParam) == 44);
static_assert(offsetof(SQVDshInputDevParam, minAutoStencilBrightChange) == 20);
static_assert(offsetof(SQVDshInputDevParam, CameraVideoControlOverrideFlag) == 24);

// Manual multi-projector preset (RuntimeOptions/Calibrations/ManualMP).
struct SQVManualMPPresetParam {
  int32_t word1;
  int32_t word2;
  int32_t presetTyp;  // 0..4
  float virtualCameraRatio;
  float virtualCanvasRatio;
  float virtualCameraMarginX;
  float virtualCameraMarginY;
  float contentOverlapX;
  float contentOverlapY;
  int32_t count1;  // at least 2
  int32_t count2;  // at least 2
  int32_t area[8];

  static void Init(SQVManualMPPresetParam& param);
  // presetTyp above 4 (unsigned) 0; ratios 0 or less their defaults; margins
  // and overlaps below 0 become 0; counts below 2 (unsigned) 2.
  static void Normalize(SQVManualMPPresetParam& param);
};
static_assert(offsetof(SQVManualMPPresetParam, contentOverlapY) == 32);
static_assert(offsetof(SQVManualMPPresetParam, area) == 44);
static_assert(sizeof(SQVManualMPPresetParam) == 76);

inline constexpr float kQVDefaultVirtualCameraRatio = 1.7777778f;
inline constexpr float kQVDefaultVirtualCanvasRatio = 1.3333334f;

// Calibration-set handling (ProcessOptions/CalibSetHandling).
struct SQVCalibSetHandlingParam {
  int32_t iUseAlternativeAutoStripBlending;
  float maxPrjBrightBlendingDifference;
  float maxBlendDistanceCorrectionFactor;
  int32_t bFullfilledBlending;
  int32_t bUseOldGridBlending;
  int32_t tRepairBlendMap;
  int32_t tHWBlendCreation;
  int32_t bScaleMapToBlend;
  int32_t bScaleMapToMask;
  int32_t bInvertBlendColorScale;
  float avgBrightScaleFactor;
  float brightScaleGamma;
  int32_t bAutoBlacklevel;
  int32_t word1;
  int32_t autoBlacklevelExtend[4];
  int32_t tBlendCalculation;

  static void Init(SQVCalibSetHandlingParam& param);
};
static_assert(offsetof(SQVCalibSetHandlingParam, autoBlacklevelExtend) == 56);
static_assert(sizeof(SQVCalibSetHandlingParam) == 76);

// The Direct3D 9 output block (RuntimeOptions/OutputDevices/DXapi):
// SQVDx9DisplayParam, with the display data sets' records.

// Calibration saving (RuntimeOptions/Calibrations/Save).
struct SQVCalibSaveParam {
  int32_t bUseCompressedXmlFiles;
  int32_t iCompressLevel;
  int32_t fReducedCalibSet;

  // 1, 6, 0.
  static void Init(SQVCalibSaveParam& param);
};
static_assert(sizeof(SQVCalibSaveParam) == 12);

// The defaults the settings reader applies before it reads the keys; the
// record, or null for null.
SQVCalibSaveParam* InitCalibSaveOptions(SQVCalibSaveParam* options);
void InitCalibSaveOptions(SQVCalibSaveParam& options);

// The presenter's image transport (RuntimeOptions/Presenter/ImageTransport).
struct SQVPresenterImageTransportParam {
  int32_t bUseDirectCntOnSingleDisp;
  int32_t bUseDirectCntOnMultiDisp;
  int32_t bBlockDirectCntUntilPaint;
  int32_t bWithoutDuplicates;
  int32_t bUsePartialContent;
  int32_t tmWaitForOutDeviceAccess;
  int32_t iVideoFormat;
  int32_t maxVideoImgWidth;
  int32_t maxVideoImgHeight;

  // 1, 1, 1, 0, 0, -1, code 1, 0, 0.
  static void Init(SQVPresenterImageTransportParam& param);
};
static_assert(sizeof(SQVPresenterImageTransportParam) == 36);

static_assert(std::is_trivially_copyable_v<SQVGeomCorrParam> &&
              std::is_trivially_copyable_v<SQVDshInputDevParam> &&
              std::is_trivially_copyable_v<SQVManualMPPresetParam> &&
              std::is_trivially_copyable_v<SQVCalibSetHandlingParam> &&
              std::is_trivially_copyable_v<SQVCalibSaveParam> &&
              std::is_trivially_copyable_v<SQVPresenterImageTransportParam>);
