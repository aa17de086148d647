#pragma once
// The colour state of a presented calibration (164 bytes): which render
// features the calibration offers and which are on, the calibration's kinds,
// the 27 colour and level values and the switches the GUI shows. The
// presenter keeps one per display; the correction agents keep theirs as
// their correction parameters (request 22 of their data sets and of the
// multi-projector calibration data set), the calibration-set code as its
// colour adjustment. One record under three names.
//
// The create parameters of the process agents (core/runtime) carry it and the
// calibration options as opaque blocks of the same size; the Get/Put pairs
// below move them in and out.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVCalibOptions.h"
#include "core/runtime/params/QVPAPParams.h"

struct SQVPresentColorParam {
  // Render features available and switched on (bits 0x1 to 0x200).
  int32_t fAvail;
  int32_t fActive;
  // Panel layout: bits 1 and 2 select the extra switches.
  int32_t fPanel;
  int32_t iIndex;  // -1: none
  // Colour-correction kind (0 to 3); selects the form of the values.
  int32_t tCorrColor;
  int32_t tCorrGeom;
  int32_t fExtCalib;
  // Red, green, blue.
  float vChannel[3];
  float level;
  float level2;
  // Each within 0..1.
  float vValue[22];
  // The GUI shows its negation.
  int32_t bKeepCntRatio;
  int32_t tSwitchSet;
  int32_t bSwitch[4];
  int32_t bLevel2;

  // The defaults: zeros, iIndex -1, the values 1 except level2 and the
  // fifth and sixth further values, bKeepCntRatio 1. Returns the record, so
  // a default can be had in one expression.
  static SQVPresentColorParam& Init(SQVPresentColorParam& param);
};
static_assert(std::is_standard_layout_v<SQVPresentColorParam>);
static_assert(std::is_trivially_copyable_v<SQVPresentColorParam>);
static_assert(sizeof(SQVPresentColorParam) == 164);
static_assert(offsetof(SQVPresentColorParam, iIndex) == 12);
static_assert(offsetof(SQVPresentColorParam, tCorrColor) == 16);
static_assert(offsetof(SQVPresentColorParam, tCorrGeom) == 20);
static_assert(offsetof(SQVPresentColorParam, fExtCalib) == 24);
static_assert(offsetof(SQVPresentColorParam, vChannel) == 28);
static_assert(offsetof(SQVPresentColorParam, level) == 40);
static_assert(offsetof(SQVPresentColorParam, level2) == 44);
static_assert(offsetof(SQVPresentColorParam, vValue) == 48);
static_assert(offsetof(SQVPresentColorParam, bKeepCntRatio) == 136);
static_assert(offsetof(SQVPresentColorParam, tSwitchSet) == 140);
static_assert(offsetof(SQVPresentColorParam, bSwitch) == 144);
static_assert(offsetof(SQVPresentColorParam, bLevel2) == 160);

// The names under which the correction agents and the calibration sets use it.
using SQVCorrParam = SQVPresentColorParam;
using SQVColorAdjustParam = SQVPresentColorParam;

// The opaque blocks of the create parameters hold exactly these records.
static_assert(sizeof(SQVCorrectionRecordBlock::bytes) == sizeof(SQVPresentColorParam));
static_assert(alignof(SQVCorrectionRecordBlock) >= alignof(SQVPresentColorParam));
static_assert(sizeof(SQVCalibAgentRecordBlock::bytes) == sizeof(SQVCalibOptions));
static_assert(alignof(SQVCalibAgentRecordBlock) >= alignof(SQVCalibOptions));

void QVGetCorrectionRecord(const SQVCorrectionRecordBlock& block, SQVPresentColorParam* param) noexcept;
void QVPutCorrectionRecord(SQVCorrectionRecordBlock* block, const SQVPresentColorParam& param) noexcept;
// The calibration-agent record of a calibration run: the options' defaults.
inline void QVInitCalibAgentRecord(SQVCalibOptions* options) noexcept {
  if (options != nullptr) options->SetDefaults();
}

void QVGetCalibAgentRecord(const SQVCalibAgentRecordBlock& block, SQVCalibOptions* options) noexcept;
void QVPutCalibAgentRecord(SQVCalibAgentRecordBlock* block, const SQVCalibOptions& options) noexcept;
