#include "core/environment/QVEnvironmentBlocks.h"

#include "platform/kernel/Event.h"

CQVEnvironmentBlocks::CQVEnvironmentBlocks(SQVEnvironmentFrame& frame) : frame_(frame) { Reset(); }

void CQVEnvironmentBlocks::Reset() {
  SQVGeomCorrParam::Init(geomCorr_);
  SQVDshInputDevParam::Init(dshCamera_);
  SQVManualMPPresetParam::Init(manualMP_);
  SQVCalibSetHandlingParam::Init(calibSetHandling_);
  InitDx9DisplayParam(dx9_);
  SQVCalibSaveParam::Init(calibSave_);
  SQVPresenterImageTransportParam::Init(presenterImageTransport_);
  clientClearFlags_ = 0;
  calibOptionFlag_ = 1;
}

namespace {

// A setter: exclusive lock without time-out.
template <typename Store>
int StoreBlock(SQVEnvironmentFrame& frame, Store&& store) {
  if (!frame.IsReady()) return -2;
  CQVHold hold(frame.lock, true, platform::kernel::kInfinite);
  if (!hold.Held()) return hold.Result();
  store();
  return 1;
}

// A getter: shared lock with the caller's time-out.
template <typename Copy>
int CopyBlock(SQVEnvironmentFrame& frame, uint32_t timeoutMs, Copy&& copy) {
  if (!frame.IsReady()) return -2;
  CQVHold hold(frame.lock, false, timeoutMs);
  if (!hold.Held()) return hold.Result();
  copy();
  return 1;
}

}  // namespace

int CQVEnvironmentBlocks::SetGeomCorrParam(const SQVGeomCorrParam& param) {
  return StoreBlock(frame_, [&] {
    geomCorr_ = param;
    SQVGeomCorrParam::Normalize(geomCorr_);
  });
}

int CQVEnvironmentBlocks::GetGeomCorrParam(SQVGeomCorrParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  SQVGeomCorrParam::Init(*param);
  return CopyBlock(frame_, timeoutMs, [&] { *param = geomCorr_; });
}

int CQVEnvironmentBlocks::SetDshCameraParam(const SQVDshInputDevParam& param) {
  return StoreBlock(frame_, [&] {
    dshCamera_ = param;
    SQVDshInputDevParam::Normalize(dshCamera_);
  });
}

int CQVEnvironmentBlocks::GetDshCameraParam(SQVDshInputDevParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  SQVDshInputDevParam::Init(*param);
  return CopyBlock(frame_, timeoutMs, [&] { *param = dshCamera_; });
}

int CQVEnvironmentBlocks::SetManualMPParam(const SQVManualMPPresetParam& param) {
  return StoreBlock(frame_, [&] {
    manualMP_ = param;
    SQVManualMPPresetParam::Normalize(manualMP_);
  });
}

int CQVEnvironmentBlocks::GetManualMPParam(SQVManualMPPresetParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  SQVManualMPPresetParam::Init(*param);
  return CopyBlock(frame_, timeoutMs, [&] { *param = manualMP_; });
}

int CQVEnvironmentBlocks::SetCalibSetHandlingParam(const SQVCalibSetHandlingParam& param) {
  return StoreBlock(frame_, [&] { calibSetHandling_ = param; });
}

int CQVEnvironmentBlocks::GetCalibSetHandlingParam(SQVCalibSetHandlingParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  return CopyBlock(frame_, timeoutMs, [&] { *param = calibSetHandling_; });
}

int CQVEnvironmentBlocks::SetDx9Param(const SQVDx9DisplayParam* param) {
  return StoreBlock(frame_, [&] {
    if (param != nullptr) {
      dx9_ = *param;
    } else {
      InitDx9DisplayParam(dx9_);
    }
  });
}

int CQVEnvironmentBlocks::GetDx9Param(SQVDx9DisplayParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  return CopyBlock(frame_, timeoutMs, [&] { *param = dx9_; });
}

int CQVEnvironmentBlocks::SetCalibSaveParam(const SQVCalibSaveParam* param) {
  return StoreBlock(frame_, [&] {
    if (param != nullptr) {
      calibSave_ = *param;
    } else {
      SQVCalibSaveParam::Init(calibSave_);
    }
  });
}

int CQVEnvironmentBlocks::GetCalibSaveParam(SQVCalibSaveParam* param, uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  SQVCalibSaveParam::Init(*param);
  return CopyBlock(frame_, timeoutMs, [&] { *param = calibSave_; });
}

int CQVEnvironmentBlocks::SetPresenterImageTransportParam(const SQVPresenterImageTransportParam& param) {
  return StoreBlock(frame_, [&] { presenterImageTransport_ = param; });
}

int CQVEnvironmentBlocks::GetPresenterImageTransportParam(SQVPresenterImageTransportParam* param,
                                                          uint32_t timeoutMs) {
  if (param == nullptr) return -2;
  return CopyBlock(frame_, timeoutMs, [&] { *param = presenterImageTransport_; });
}

int CQVEnvironmentBlocks::SetClientClearFlags(uint32_t flags) {
  return StoreBlock(frame_, [&] { clientClearFlags_ = flags; });
}

int CQVEnvironmentBlocks::GetClientClearFlags(uint32_t* flags, uint32_t timeoutMs) {
  if (flags == nullptr) return -2;
  *flags = 0;
  return CopyBlock(frame_, timeoutMs, [&] { *flags = clientClearFlags_; });
}

int CQVEnvironmentBlocks::GetCalibOptionFlag(int32_t* flag, uint32_t timeoutMs) {
  if (flag == nullptr) return -2;
  *flag = 1;
  return CopyBlock(frame_, timeoutMs, [&] { *flag = calibOptionFlag_; });
}
