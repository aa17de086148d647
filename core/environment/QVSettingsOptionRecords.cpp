#include "core/environment/QVSettingsOptionRecords.h"

#include <cstring>
#include <limits>

#include "core/runtime/records/QVContentCacheSettings.h"
#include "core/runtime/services/QVLibraryInit.h"

void SQVRegulariseWeights::Init(SQVRegulariseWeights& weights) {
  weights.fLengthCut = 2.0f;
  weights.fAngleCut = 2.0f;
  weights.fLengthSmooth = 1.0f;
  weights.fAngleSmooth = 1.0f;
}

void SQVMultiPrjCalibOptions::Init(SQVMultiPrjCalibOptions& options) {
  options = SQVMultiPrjCalibOptions{};
  options.bReuseExisting = 1;
  options.maxCamBright = 1.0f;
  options.defThresholdLineWidth = 5;
  options.maxThresholdValue = 1.0f;
  options.thresholdMeasureFilterSz = 1;
  options.thresholdMeasureFactor = 1.0f;
  options.highlightCompensationFactor = 1.0f;
  options.outputHighlightCompensationFactor = 1.0f;
  options.barImageBgBrightness = 13;
}

void SQVC2PCreationParam::Init(SQVC2PCreationParam& param) {
  param.bSplitLargeMesh = 1;
  param.maxVertexPerMeshQ = 500000;
  param.meshCullMode = 0;
  param.repairMapDistMax = 1.5f;
  param.mapBorderClamp = 1e-5f;
}

void SQVCCSConvertParam::Init(SQVCCSConvertParam& param) {
  param.bUseSubView = 0;
  param.viewDimMax = 4096;
  param.repairPrjMapDistMax = 2.5f;
  param.prj3DMapExtend = 0.0f;
  param.prjMapBorderClamp = 1e-5f;
}

void SQVExportOptions::Init(SQVExportOptions& options) {
  options.ConsolidationQ = 50;
  options.bDoExtFileDefOnIPC = 1;
  options.fillHolesThreshold = 14;
  options.gammaAdjustBlend = 1.0f;
  options.bUseNewTriangulation = 1;
  options.repairUniformGridCurve = 1.0f;
}

void SQVCalibRuntimeOptions::Init(SQVCalibRuntimeOptions& options) {
  options.convertToManualCalibGridRowQ = 20;
  options.convertToManualCalibGridColQ = 20;
  options.bSaveDisplaySceneImage = 0;
  options.bUseMeasuredBright = 1;
  options.MaxMultiPrjVCWidth = 2048;
  options.tTesselation = 2;
}

void SQVContentCacheParam::Init(SQVContentCacheParam& param) {
  param = SQVContentCacheParam{};
  param.qFramesMin = 6;
  param.qContentCandidates = 3;
  param.fDelayTimeGet = 2.0;
  param.fMaxFrameDifference = 0.6;
}

void SQVPresentationRuntimeOptions::Init(SQVPresentationRuntimeOptions& options) {
  options.lineSize = 3.0f;
  options.bShowGridLines = 1;
  options.bDownScale = 0;
  options.minImageWidth = 640;
  options.minImageHeight = 480;
  options.reserved = 0;
  options.frameRate = 0.0;
}

void SQVVrgbCaptureOptions::Init(SQVVrgbCaptureOptions& options) {
  options = SQVVrgbCaptureOptions{};
  options.iDefImageFormat = 11;
  options.bWithoutDuplicates = 1;
}

void SQVDeviceRuntimeOptions::Init(SQVDeviceRuntimeOptions& options) {
  std::memset(&options, 0, sizeof(options));
  options.tmSyncShotDelay = 100;
  options.tmFrameDelay = 20;
  options.maxBlacklevelAdjustValue = 0.3f;
  options.maxOverdueNetRequestQ = -1;
}

void SQVSettingsOptionRecords::Init(SQVSettingsOptionRecords& records) {
  records.geomCorrCommon = {0, 0.01f};
  SQVExtrapolateParam::InitSettingsDefault(records.extrapolate);
  SQVRegulariseWeights::Init(records.regularise);
  SQVMultiPrjCalibOptions::Init(records.multiPrj);
  records.bCloneCompCalib = 0;
  SQVC2PCreationParam::Init(records.c2pCreation);
  SQVCCSConvertParam::Init(records.ccsConvert);
  records.multiClientCalib = {};
  records.fReducedCalibSet = 0;
  SQVModel3DSettings::Init(records.model3D);
  QVSetPoseFileOptionDefaults(&records.poseFile);
  SQVExportOptions::Init(records.exportOptions);
  SQVCalibRuntimeOptions::Init(records.calibRuntime);
  records.calibLoad = {};
  records.calibMultiClient = {};
  SQVContentCacheParam::Init(records.contentCache);
  SQVPresentationRuntimeOptions::Init(records.presentation);
  SQVVrgbCaptureOptions::Init(records.vrgb);
  SQVDeviceRuntimeOptions::Init(records.devices);
  records.serialInfoLCD.bUse = 0;
  records.serialInfoLCD.port.Init();
  QVInitStereoOptions(records.stereo);
}

void QVPutOptionRecordsInForce(const SQVSettingsOptionRecords& records) {
  QVSetCacheIntermediateData(records.multiPrj.bCacheIntermediateData);
  QVSetViewDimMax(records.ccsConvert.viewDimMax);
  QVSetFillAbsentDisplValues(records.model3D.bFillAbsentDisplValues);
  QVSetPoseFileOptions(records.poseFile);

  SQVMultiClientOptions overrides;
  overrides.bOverrideMultiPrjRenderFeature = records.calibMultiClient.bOverrideMultiPrjRenderFeature;
  overrides.bOverrideMultiPrjColorAdjust = records.calibMultiClient.bOverrideMultiPrjColorAdjust;
  overrides.bOverrideMultiPrjEdgeBlendAdjust = records.calibMultiClient.bOverrideMultiPrjEdgeBlendAdjust;
  overrides.bOverrideMultiPrjPrimaryBrightness = records.calibMultiClient.bOverrideMultiPrjPrimaryBrightness;
  overrides.bOverrideMultiPrjVC = records.calibMultiClient.bOverrideMultiPrjVC;
  QVSetMultiClientOptions(overrides);

  QVSetContentCacheSettings(records.contentCache.qFramesMin, records.contentCache.fDelayTimeGet);

  SQVCalibTransferOptions transfer;
  transfer.fReducedCalibSet = records.calibLoad.fReducedCalibSet;
  transfer.minImageWidth = records.presentation.minImageWidth;
  transfer.minImageHeight = records.presentation.minImageHeight;
  QVSetCalibTransferOptions(transfer);
}
