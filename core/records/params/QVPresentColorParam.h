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

#include "core/records/params/QVAgentPanels.h"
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

  // The colour state as a front end's panel. Type 6: 17 switch entries of
  // 544 bytes (the render features and the extra switches of the panel
  // layout). Type 9: seven slider ranges and the calibration's kinds in the
  // init buffer, the 27 values as slider fractions in the work buffer, the
  // channels and levels in the form that tCorrColor and feature 0x4 select.
  // 1; 0 for a missing record or init buffer (or one too short); -1 for
  // another type or without memory.
  int ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept;
  // Takes a panel back. Type 6: the features, the keep-ratio flag and, with
  // the switch layout, the switches and their combination; 1 when anything
  // changed, 0 when nothing did. Type 9: the 27 values; 1. 0 for a missing
  // record, init buffer or work buffer; -1 (record untouched) for another
  // type, a switch list of fewer than 17 entries of 544 bytes, a value list
  // under 108 bytes or one holding a value that is not a number, or a
  // value panel made for another calibration kind.
  int FromCtrlData(const SQVUMA_GUICtrlData* record) noexcept;
  // Converts the channel values between form 0 (the power form) and forms 1
  // to 3. 1 converted or nothing to do; 0 for a form outside 0..3.
  int ConvertChannelForm(int32_t formBefore, int32_t formAfter) noexcept;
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

// Bits of fPanel: the basic panel layout and the one with four extra
// switches.
inline constexpr int32_t kQVPresentPanelBasic = 0x2;
inline constexpr int32_t kQVPresentPanelSwitches = 0x4;
// The render feature that puts the channels into the power form.
inline constexpr int32_t kQVRenderFeaturePowerForm = 0x4;

// An entry of control type 6 (a list of selectable items, here a switch).
struct SQVSwitchCtrlEntry {
  int32_t on;
  int32_t id;
  char16_t name[260];
  int32_t available;
  uint8_t reserved[12];
};
static_assert(sizeof(SQVSwitchCtrlEntry) == 544);
static_assert(offsetof(SQVSwitchCtrlEntry, name) == 8);
static_assert(offsetof(SQVSwitchCtrlEntry, available) == 528);
inline constexpr int32_t kQVPresentSwitchCount = 17;

// The init buffer of control type 9 (128 bytes).
struct SQVColorValuesCtrlInit {
  SQVSliderRange range[7];
  int32_t tCorrColor;
  int32_t tCorrGeom;
  int32_t bExtCalib26;  // bit 26 of fExtCalib as 0 or 1
  int32_t bLevel2;
};
static_assert(sizeof(SQVColorValuesCtrlInit) == 128);
static_assert(offsetof(SQVColorValuesCtrlInit, tCorrColor) == 112);
static_assert(offsetof(SQVColorValuesCtrlInit, bLevel2) == 124);
inline constexpr int32_t kQVPresentValueCount = 27;

// The render features a presentation of a calibration offers, from its
// method options: kinds and keep-ratio flag of options, index into iIndex,
// the available and active features by the colour-correction kind (a is a
// further value of the calibration entry; its largest value marks a
// calibration without feature choice), then addMask added to both and
// removeMask taken from both. 1; 0 for a colour-correction kind outside 0..3
// (no feature available or active) or a missing record.
int QVCalcPresentRenderFeatures(SQVPresentColorParam* param, const SQVCalibOptions& options, int32_t index,
                                int32_t a, int32_t addMask, int32_t removeMask) noexcept;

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
