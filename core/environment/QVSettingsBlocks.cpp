#include "core/environment/QVSettingsBlocks.h"

#include <cstring>

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVEnvironmentFrame.h"
#include "platform/kernel/Event.h"
#include "platform/text/FixedText.h"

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

void InitDx9DisplayParam(SQVDx9DisplayParam& param) {
  std::memset(&param, 0, sizeof(param));
  platform::text::CopyText(param.fontFace, std::u16string_view(u"Verdana"));
  param.fontHeight = 22;
  param.fontWeight = 500;
  param.adapterIndex = -1;
  param.tPresentation = 1;
  param.qPresentThreadBuffer = 4;
  param.qVBlankScanLines = 10;
  param.qBackBuffer = 1;
  param.tmOutAccessDefault = 5000;
  param.qTexFillThreads = 0;
  param.tmSleepTexFmtConvertShader = 1;
}

void SQVCalibSaveParam::Init(SQVCalibSaveParam& param) {
  param.bUseCompressedXmlFiles = 1;
  param.iCompressLevel = 6;
  param.fReducedCalibSet = 0;
}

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

// ---------------------------------------------------------------------------
// The environment's setters and getters of the blocks.

namespace {

// A setter: exclusive lock without time-out.
template <typename Store>
int StoreBlock(SQVEnvironment& environment, CQVRWLock& lock, Store&& store) {
  if (!environment.IsReady()) return -2;
  CQVRWLockHold hold(lock, true, platform::kernel::kInfinite);
  if (!hold.Held()) return hold.Result();
  store();
  return 1;
}

// A getter: shared lock with the caller's time-out.
template <typename Copy>
int CopyBlock(SQVEnvironment& environment, CQVRWLock& lock, uint32_t timeoutMs, Copy&& copy) {
  if (!environment.IsReady()) return -2;
  CQVRWLockHold hold(lock, false, timeoutMs);
  if (!hold.Held()) return hold.Result();
  copy();
  return 1;
}

}  // namespace

int SQVEnvironment::SetGeomCorrParam(const SQVGeomCorrParam& param) {
  return StoreBlock(*this, frame_.lock, [&] {
    geomCorr_ = param;
    SQVGeomCorrParam::Normalize(geomCorr_);
  });
}

int SQVEnvironment::GetGeomCorrParam(SQVGeomCorrParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  SQVGeomCorrParam::Init(*param);
  return CopyBlock(*this, frame_.lock, timeoutMs, [&] { *param = geomCorr_; });
}

int SQVEnvironment::SetDshCameraParam(const SQVDshInputDevParam& param) {
  return StoreBlock(*this, frame_.lock, [&] {
    dshCamera_ = param;
    SQVDshInputDevParam::Normalize(dshCamera_);
  });
}

int SQVEnvironment::GetDshCameraParam(SQVDshInputDevParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  SQVDshInputDevParam::Init(*param);
  return CopyBlock(*this, frame_.lock, timeoutMs, [&] { *param = dshCamera_; });
}

int SQVEnvironment::SetManualMPParam(const SQVManualMPPresetParam& param) {
  return StoreBlock(*this, frame_.lock, [&] {
    manualMP_ = param;
    SQVManualMPPresetParam::Normalize(manualMP_);
  });
}

int SQVEnvironment::GetManualMPParam(SQVManualMPPresetParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  SQVManualMPPresetParam::Init(*param);
  return CopyBlock(*this, frame_.lock, timeoutMs, [&] { *param = manualMP_; });
}

int SQVEnvironment::SetCalibSetHandlingParam(const SQVCalibSetHandlingParam& param) {
  return StoreBlock(*this, frame_.lock, [&] { calibSetHandling_ = param; });
}

int SQVEnvironment::GetCalibSetHandlingParam(SQVCalibSetHandlingParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  return CopyBlock(*this, frame_.lock, timeoutMs, [&] { *param = calibSetHandling_; });
}

int SQVEnvironment::SetDx9Param(const SQVDx9DisplayParam* param) {
  return StoreBlock(*this, frame_.lock, [&] {
    if (param != nullptr) {
      dx9_ = *param;
    } else {
      InitDx9DisplayParam(dx9_);
    }
  });
}

int SQVEnvironment::GetDx9Param(SQVDx9DisplayParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  return CopyBlock(*this, frame_.lock, timeoutMs, [&] { *param = dx9_; });
}

int SQVEnvironment::SetCalibSaveParam(const SQVCalibSaveParam* param) {
  return StoreBlock(*this, frame_.lock, [&] {
    if (param != nullptr) {
      calibSave_ = *param;
    } else {
      SQVCalibSaveParam::Init(calibSave_);
    }
  });
}

int SQVEnvironment::GetCalibSaveParam(SQVCalibSaveParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  SQVCalibSaveParam::Init(*param);
  return CopyBlock(*this, frame_.lock, timeoutMs, [&] { *param = calibSave_; });
}

int SQVEnvironment::SetPresenterImageTransportParam(const SQVPresenterImageTransportParam& param) {
  return StoreBlock(*this, frame_.lock, [&] { presenterImageTransport_ = param; });
}

int SQVEnvironment::GetPresenterImageTransportParam(SQVPresenterImageTransportParam* param,
                                                    uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  return CopyBlock(*this, frame_.lock, timeoutMs, [&] { *param = presenterImageTransport_; });
}

int SQVEnvironment::SetClientClearFlags(uint32_t flags) {
  return StoreBlock(*this, frame_.lock, [&] { clientClearFlags_ = flags; });
}

int SQVEnvironment::GetClientClearFlags(uint32_t* flags, uint32_t timeoutMs) {
  if (flags == nullptr) return -2;
  *flags = 0;
  return CopyBlock(*this, frame_.lock, timeoutMs, [&] { *flags = clientClearFlags_; });
}

int SQVEnvironment::GetCalibOptionFlag(int32_t* flag, uint32_t timeoutMs) {
  if (flag == nullptr) return -2;
  *flag = 1;
  return CopyBlock(*this, frame_.lock, timeoutMs, [&] { *flag = calibOptionFlag_; });
}
