#include "core/environment/QVSettingsBlocks.h"

#include <initializer_list>

void SQVDshInputDevParam::Init(SQVDshInputDevParam& param) {
  param = SQVDshInputDevParam{};
  param.bPackedToRGBA = 1;
  param.fImgLatency = 1.0f;
  param.tmLatencyMin = 0;
  param.tmLatencyMax = 1500;
  param.bInitCameraParamFromCalib = 1;
  param.bInitCameraModeFromCalib = 1;
}

void SQVDshInputDevParam::Normalize(SQVDshInputDevParam& param) {
  if (!(param.fImgLatency >= 0.01f)) param.fImgLatency = 0.01f;
  if (param.tmLatencyMax < 1000u) param.tmLatencyMax = 1000u;
}

void SQVManualMPPresetParam::Init(SQVManualMPPresetParam& param) {
  param = SQVManualMPPresetParam{};
  param.virtualCameraRatio = kQVDefaultVirtualCameraRatio;
  param.virtualCanvasRatio = kQVDefaultVirtualCanvasRatio;
  param.virtualCameraMarginX = 100.0f;
  param.virtualCameraMarginY = 100.0f;
  param.contentOverlapX = 200.0f;
  param.contentOverlapY = 200.0f;
  param.count1 = 2;
  param.count2 = 2;
}

void SQVManualMPPresetParam::Normalize(SQVManualMPPresetParam& param) {
  if (static_cast<uint32_t>(param.presetTyp) > 4u) param.presetTyp = 0;
  if (!(param.virtualCameraRatio > 0.0f)) param.virtualCameraRatio = kQVDefaultVirtualCameraRatio;
  if (!(param.virtualCanvasRatio > 0.0f)) param.virtualCanvasRatio = kQVDefaultVirtualCanvasRatio;
  for (float* value : {&param.virtualCameraMarginX, &param.virtualCameraMarginY, &param.contentOverlapX,
                       &param.contentOverlapY}) {
    if (!(*value >= 0.0f)) *value = 0.0f;
  }
  if (static_cast<uint32_t>(param.count1) < 2u) param.count1 = 2;
  if (static_cast<uint32_t>(param.count2) < 2u) param.count2 = 2;
}

void SQVCalibSetHandlingParam::Init(SQVCalibSetHandlingParam& param) {
  param = SQVCalibSetHandlingParam{};
  param.maxPrjBrightBlendingDifference = 0.3f;
  param.maxBlendDistanceCorrectionFactor = 0.95f;
  param.tRepairBlendMap = 1;
  param.avgBrightScaleFactor = 0.8f;
  param.brightScaleGamma = 0.5f;
}

void SQVCalibSaveParam::Init(SQVCalibSaveParam& param) {
  param.bUseCompressedXmlFiles = 1;
  param.iCompressLevel = 6;
  param.fReducedCalibSet = 0;
}

SQVCalibSaveParam* InitCalibSaveOptions(SQVCalibSaveParam* options) {
  if (options != nullptr) SQVCalibSaveParam::Init(*options);
  return options;
}

void InitCalibSaveOptions(SQVCalibSaveParam& options) { SQVCalibSaveParam::Init(options); }

void SQVPresenterImageTransportParam::Init(SQVPresenterImageTransportParam& param) {
  param.bUseDirectCntOnSingleDisp = 1;
  param.bUseDirectCntOnMultiDisp = 1;
  param.bBlockDirectCntUntilPaint = 1;
  param.bWithoutDuplicates = 0;
  param.bUsePartialContent = 0;
  param.tmWaitForOutDeviceAccess = -1;
  param.iVideoFormat = 1;
  param.maxVideoImgWidth = 0;
  param.maxVideoImgHeight = 0;
}
