#pragma once
// The section tables of Nuvexa.ini that live in files of their own, each a
// group of sections in reading order. QVSettingsSections() joins them with
// the reader's own sections in the order the reader visits them.

#include <span>

#include "core/environment/QVSettingsTable.h"

// ProcessOptions/GeometricCorrection (QVSettingsGeomCorr.cpp).
std::span<const SQVSettingsSection> QVGeomCorrSettingsSections();
// The rest of ProcessOptions (QVSettingsCalibProcess.cpp).
std::span<const SQVSettingsSection> QVCalibProcessSettingsSections();
// RuntimeOptions: global, calibrations, presenter, direct warp, data
// distribution, video decoder (QVSettingsRuntime.cpp).
std::span<const SQVSettingsSection> QVRuntimeSettingsSections();
// RuntimeOptions: input and output devices, stereo, synchronisation
// (QVSettingsDevices.cpp).
std::span<const SQVSettingsSection> QVDeviceSettingsSections();
