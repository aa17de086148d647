#pragma once
// The environment's part that keeps the settings blocks that can change at
// run time (QVSettingsBlocks.h), so that the agents that read them copy them
// whole. The settings reader hands each block to its setter here.

#include <cstdint>

#include "core/environment/QVEnvironmentFrame.h"
#include "core/environment/QVSettingsBlocks.h"

class CQVEnvironmentBlocks {
 public:
  // Every block with its defaults.
  explicit CQVEnvironmentBlocks(SQVEnvironmentFrame& frame);
  CQVEnvironmentBlocks(const CQVEnvironmentBlocks&) = delete;
  CQVEnvironmentBlocks& operator=(const CQVEnvironmentBlocks&) = delete;

  // Every block back to its defaults (set-up; the caller needs no lock
  // while nothing else can reach the environment).
  void Reset();

  // Setters: exclusive lock without time-out. Getters: shared lock with the
  // caller's time-out; getters with defaults fill them in before anything
  // else, so a refused call still leaves defaults.

  int SetGeomCorrParam(const SQVGeomCorrParam& param);
  int GetGeomCorrParam(SQVGeomCorrParam* param, uint32_t timeoutMs);
  int SetDshCameraParam(const SQVDshInputDevParam& param);
  int GetDshCameraParam(SQVDshInputDevParam* param, uint32_t timeoutMs);
  int SetManualMPParam(const SQVManualMPPresetParam& param);
  int GetManualMPParam(SQVManualMPPresetParam* param, uint32_t timeoutMs);
  int SetCalibSetHandlingParam(const SQVCalibSetHandlingParam& param);
  int GetCalibSetHandlingParam(SQVCalibSetHandlingParam* param, uint32_t timeoutMs);
  // Null stores the defaults of InitDx9DisplayParam.
  int SetDx9Param(const SQVDx9DisplayParam* param);
  int GetDx9Param(SQVDx9DisplayParam* param, uint32_t timeoutMs);
  // Null stores compressed files 1, level 6, reduced set 0.
  int SetCalibSaveParam(const SQVCalibSaveParam* param);
  int GetCalibSaveParam(SQVCalibSaveParam* param, uint32_t timeoutMs);
  int SetPresenterImageTransportParam(const SQVPresenterImageTransportParam& param);
  int GetPresenterImageTransportParam(SQVPresenterImageTransportParam* param, uint32_t timeoutMs);
  int SetClientClearFlags(uint32_t flags);
  int GetClientClearFlags(uint32_t* flags, uint32_t timeoutMs);
  int GetCalibOptionFlag(int32_t* flag, uint32_t timeoutMs);

 private:
  SQVEnvironmentFrame& frame_;
  SQVGeomCorrParam geomCorr_{};
  SQVDshInputDevParam dshCamera_{};
  SQVManualMPPresetParam manualMP_{};
  SQVCalibSetHandlingParam calibSetHandling_{};
  SQVDx9DisplayParam dx9_{};
  SQVCalibSaveParam calibSave_{};
  SQVPresenterImageTransportParam presenterImageTransport_{};
  uint32_t clientClearFlags_ = 0;
  int32_t calibOptionFlag_ = 1;
};
