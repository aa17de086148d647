#pragma once
// The process-wide settings records of the processing, run-time and device
// sections of Nuvexa.ini (the tables in QVSettingsGeomCorr.cpp,
// QVSettingsCalibProcess.cpp, QVSettingsRuntime.cpp and
// QVSettingsDevices.cpp), and the blocks the reader collects for the
// environment's setters. Records that other code reads in a fixed layout are
// declared in their field order with fixed-width types.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/environment/QVEnvironmentIdentity.h"
#include "core/environment/QVSettingsBlocks.h"
#include "core/records/optics/QVSerialPort.h"
#include "core/runtime/records/QVExtrapolateParam.h"
#include "core/runtime/records/QVModel3DSettings.h"
#include "core/runtime/services/QVPoseFileOptions.h"
#include "core/runtime/sync/QVSyncParam.h"

// ---- ProcessOptions/GeometricCorrection ----

// Common: no reset; start values 0 and 0.01.
struct SQVGeomCorrCommonOptions {
  int32_t bUseVignetteEffectFilter;
  float RelMaxTriangleEdgeSize;  // 0..1
};

// Regularise: the grid regularisation weights.
struct SQVRegulariseWeights {
  float fLengthCut;     // 2.0
  float fAngleCut;      // 2.0
  float fLengthSmooth;  // 1.0
  float fAngleSmooth;   // 1.0

  static void Init(SQVRegulariseWeights& weights);
};

// ---- ProcessOptions/MultiPrjCalibration ----

struct SQVMultiPrjCalibOptions {
  int32_t bReuseExisting;
  int32_t bReusePrjPowerValues;
  float maxCamBright;
  int32_t defThresholdLineWidth;
  float minThresholdValue;
  float maxThresholdValue;
  int32_t thresholdMeasureFilterSz;
  float thresholdMeasureFactor;
  float minPrjBrightness;
  int32_t bCacheIntermediateData;
  int32_t bCalculateInsideVC;
  int32_t bUseHighlightCompensation;
  float highlightCompensationFactor;
  uint8_t minCamPxActivation;
  uint8_t reserved1[3];
  int32_t bOutputHighlightCompensation;
  float outputHighlightCompensationFactor;
  int32_t bFixOutputChroma;
  uint8_t barImageBgBrightness;
  uint8_t reserved2[3];

  static void Init(SQVMultiPrjCalibOptions& options);
};
static_assert(offsetof(SQVMultiPrjCalibOptions, highlightCompensationFactor) == 48);
static_assert(offsetof(SQVMultiPrjCalibOptions, minCamPxActivation) == 52);
static_assert(offsetof(SQVMultiPrjCalibOptions, bOutputHighlightCompensation) == 56);
static_assert(offsetof(SQVMultiPrjCalibOptions, barImageBgBrightness) == 68);
static_assert(sizeof(SQVMultiPrjCalibOptions) == 72);

// C2PCreation: camera-to-projector maps and meshes.
struct SQVC2PCreationParam {
  int32_t bSplitLargeMesh;
  int32_t maxVertexPerMeshQ;
  int32_t meshCullMode;    // 0 model, 1 none, 2 clockwise, 3 counter-clockwise
  float repairMapDistMax;  // the largest float: no limit
  float mapBorderClamp;    // 0..0.5

  static void Init(SQVC2PCreationParam& param);
};
static_assert(sizeof(SQVC2PCreationParam) == 20);
static_assert(offsetof(SQVC2PCreationParam, repairMapDistMax) == 12);

// CCSConvert: content-space conversion.
struct SQVCCSConvertParam {
  int32_t bUseSubView;
  int32_t viewDimMax;  // at least 2048
  float repairPrjMapDistMax;
  float prj3DMapExtend;
  float prjMapBorderClamp;

  static void Init(SQVCCSConvertParam& param);
};
static_assert(sizeof(SQVCCSConvertParam) == 20);
static_assert(offsetof(SQVCCSConvertParam, repairPrjMapDistMax) == 8);

// Bits of the client override word (MultiClientCalibration/ClientOptions).
inline constexpr uint32_t kQVOverrideMultiPrjBlending = 0x01;
inline constexpr uint32_t kQVOverrideMultiPrjPrimaryBrightness = 0x02;
inline constexpr uint32_t kQVOverrideMultiPrjRenderFeature = 0x04;
inline constexpr uint32_t kQVOverrideMultiPrjColorAdjust = 0x08;
inline constexpr uint32_t kQVOverrideMultiPrjEdgeBlendAdjust = 0x10;
inline constexpr uint32_t kQVOverrideMultiPrjVC = 0x20;

// ProcessOptions/MultiClientCalibration: the network calibration's options.
struct SQVMultiClientCalibOptions {
  int32_t tmWaitReleaseCamera;  // ms
  int32_t bSingleDisplayCompounds;
  int32_t bCalculateInsideVC;
  uint32_t overrideFlags;  // kQVOverrideMultiPrj* bits
};

// ---- RuntimeOptions ----

// Global/Export.
struct SQVExportOptions {
  int32_t ConsolidationQ;
  int32_t bDoExtFileDefOnIPC;
  int32_t fillHolesThreshold;
  float gammaAdjustBlend;
  int32_t bUseNewTriangulation;
  float repairUniformGridCurve;

  static void Init(SQVExportOptions& options);
};
static_assert(sizeof(SQVExportOptions) == 24);

// Calibrations/Load.
struct SQVCalibLoadOptions {
  int32_t bTranslateOlderFileFormats;
  int32_t fReducedCalibSet;  // two lowest bits
};

// Calibrations/MultiClient/ClientOptions: six flags in this order.
struct SQVCalibMultiClientFlags {
  int32_t bOverrideMultiPrjRenderFeature;
  int32_t bOverrideMultiPrjColorAdjust;
  int32_t bOverrideMultiPrjEdgeBlendAdjust;
  int32_t bOverrideMultiPrjPrimaryBrightness;
  int32_t bOverrideMultiPrjVC;
  int32_t bAutoSaveOnChange;
};
static_assert(sizeof(SQVCalibMultiClientFlags) == 24);

// The rest of Calibrations: test conversion, feature level, multi-projector
// output and tessellation.
struct SQVCalibRuntimeOptions {
  int32_t convertToManualCalibGridRowQ;  // Test, at least 2
  int32_t convertToManualCalibGridColQ;
  int32_t bSaveDisplaySceneImage;  // Common
  int32_t bUseMeasuredBright;      // MultiPrj
  int32_t MaxMultiPrjVCWidth;      // at least 640
  int32_t tTesselation;            // VC: 0, 1 or 2

  static void Init(SQVCalibRuntimeOptions& options);
};

// Presenter/ContentCache.
struct SQVContentCacheParam {
  int32_t bUseIfAvailable;
  int32_t qFramesMin;          // 2..64
  int32_t qContentCandidates;  // 1..min(qFramesMin - 1, 12)
  int32_t reserved1;
  double fDelayTimeGet;        // 0..qFramesMin
  double fMaxFrameDifference;  // 0.01..10
  int32_t bNotifyInterFrames;
  int32_t reserved2;

  static void Init(SQVContentCacheParam& param);
};
static_assert(offsetof(SQVContentCacheParam, fDelayTimeGet) == 16);
static_assert(sizeof(SQVContentCacheParam) == 40);

// DirectWarp/Common, DataDistribution/ImageTransport, VideoRenderer/Decoder.
struct SQVPresentationRuntimeOptions {
  float lineSize;  // 0.1..101
  int32_t bShowGridLines;
  int32_t bDownScale;
  int32_t minImageWidth;   // at least 100
  int32_t minImageHeight;  // at least 100
  int32_t reserved;
  double frameRate;  // at least 0

  static void Init(SQVPresentationRuntimeOptions& options);
};

// InputDevices/VRGBapi: the Vision RGB capture record.
struct SQVVrgbCaptureOptions {
  int32_t iDefImageFormat;  // image format code
  int32_t bConvertPacked;   // 0, 1 or 2
  int32_t bRGBtoRGBA;
  int32_t bRefreshOnKeyChannel;
  int32_t bBlankNoSignalImage;
  int32_t bWithoutDuplicates;
  int32_t bAllowUpscaling;
  int32_t preferedOutputWidth;   // 0..4048
  int32_t preferedOutputHeight;  // 0..4048

  static void Init(SQVVrgbCaptureOptions& options);
};
static_assert(sizeof(SQVVrgbCaptureOptions) == 36);

inline constexpr size_t kQVAddCmdLnParamChars = 2048;

// The other capture and output options.
struct SQVDeviceRuntimeOptions {
  int32_t tmSyncShotDelay;                    // PhotoCam, ms, 0..10000
  char addCmdLnParam[kQVAddCmdLnParamChars];  // VLCapi, UTF-8
  uint32_t tmFrameDelay;                      // DesktopGrab, ms
  float maxBlacklevelAdjustValue;             // DXapi, 0..1; no section: unchanged
  int32_t maxOverdueNetRequestQ;              // AbsDisplay, -1 no limit

  static void Init(SQVDeviceRuntimeOptions& options);
};

// OutputDevices/SerialInfoLCD.
struct SQVSerialInfoDisplayOptions {
  int32_t bUse;
  SQVSerialPortParam port;
};

// ---- What the reader collects for the environment's setters ----

struct SQVSettingsOptionLocals {
  struct {
    SQVGeomCorrParam geomCorr;
    SQVExtrapolateParam extrapolate;
  } lod;
  SQVCalibSetHandlingParam calibSetHandling;
  int32_t fReducedCalibSetProcess;  // CalibSetHandling's, not part of the block
  int32_t uidCore;
  int32_t featureMask;
  int32_t bSaveDisplaySceneImage;
  SQVCalibSaveParam calibSave;
  SQVManualMPPresetParam manualMP;
  SQVPresenterImageTransportParam presenterImageTransport;
  SQVDshInputDevParam dsh;
  struct {
    SQVDx9DisplayParam block;
    float maxBlacklevelAdjustValue;
  } dx;
  SQVEnvSyncParam sync;
};

// All settings records of these sections.
struct SQVSettingsOptionRecords {
  SQVGeomCorrCommonOptions geomCorrCommon;
  SQVExtrapolateParam extrapolate;  // the settings copy
  SQVRegulariseWeights regularise;
  SQVMultiPrjCalibOptions multiPrj;
  int32_t bCloneCompCalib;  // MultiPrjCalibration/Special
  SQVC2PCreationParam c2pCreation;
  SQVCCSConvertParam ccsConvert;
  SQVMultiClientCalibOptions multiClientCalib;
  int32_t fReducedCalibSet;  // CalibSetHandling: two lowest bits
  SQVModel3DSettings model3D;
  SQVPoseFileOptions poseFile;
  SQVExportOptions exportOptions;
  SQVCalibRuntimeOptions calibRuntime;
  SQVCalibLoadOptions calibLoad;
  SQVCalibMultiClientFlags calibMultiClient;
  SQVContentCacheParam contentCache;
  SQVPresentationRuntimeOptions presentation;
  SQVVrgbCaptureOptions vrgb;
  SQVDeviceRuntimeOptions devices;
  SQVSerialInfoDisplayOptions serialInfoLCD;
  SQVStereoOptions stereo;

  static void Init(SQVSettingsOptionRecords& records);
};

// Puts the records that the rest of the core reads through the library's
// accessors in force there: the swap switch and view size of the
// multi-projector calibration, the 3D-model fill switch and pose-file
// options, the multi-client overrides, the content cache and the transfer
// of calibration sets. The reader does this after every reading; start-up
// also when there is no settings file, so that nothing of an earlier start
// stays.
void QVPutOptionRecordsInForce(const SQVSettingsOptionRecords& records);
