#pragma once
// The small parameter panels that agents show in the front ends: the save
// choices of a calibration (control type 38), the automatic brightness and
// threshold sliders and the factor setting (types 4 and 61), and a pair of
// values (type 8). The GUI transceiver picks the conversion by the
// interaction kind it was asked for; the conversions back are called by the
// agents that own the records. The colour state's panels (types 6 and 9) are
// in QVPresentColorParam.h.
//
// Also here, as the small services these panels use: the value in force of
// a measured value and its correction (calibration helper agents) and the
// slider fraction of a value (task scripts).

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVUMA_GUICtrlData;

// Interaction kinds of the GUI transceiver that these panels answer.
inline constexpr int32_t kQVPanelKindAddCalibParam = 97;
inline constexpr int32_t kQVPanelKindPresentColor = 22;
inline constexpr int32_t kQVPanelKindValuePair = 84;
inline constexpr int32_t kQVPanelKindAutoLevel = 85;
inline constexpr int32_t kQVPanelKindAutoThreshold = 86;
inline constexpr int32_t kQVPanelKindLineWidth = 87;
inline constexpr int32_t kQVPanelKindFactor = 88;

// A slider of a panel: the values at its two ends, its step and its default
// position. A first end above the second is a reversed slider.
struct SQVSliderRange {
  int32_t first;
  int32_t second;
  int32_t step;
  int32_t defaultPos;
};
static_assert(sizeof(SQVSliderRange) == 16);

// (value - first) / (second - first) clamped to 0..1; 0 when the span is not
// positive (a reversed or empty range) or the value is not a number.
double QVSliderFraction(int32_t first, int32_t second, double value) noexcept;

// The value in force of a measured value m (0..1) and a correction k
// (-1..1): m + (1 - m) k for k > 0, m (1 + k) for k < 0, else m.
double QVValueInForce(double measured, double correction) noexcept;

// Control type 4, a single slider: its init buffer (24 bytes). The work
// buffer holds one float, the current position as a fraction 0..1.
struct SQVSliderCtrlInit {
  int32_t first;
  int32_t second;
  int32_t step;
  int32_t defaultPos;
  int32_t currentPos;
  int32_t extra;
};
static_assert(sizeof(SQVSliderCtrlInit) == 24);
static_assert(offsetof(SQVSliderCtrlInit, currentPos) == 16);
static_assert(offsetof(SQVSliderCtrlInit, extra) == 20);

// ---------------------------------------------------------------------------
// Save choices of a calibration

// Parts of the save choices (fParam, and the parts a front end requests).
inline constexpr int32_t kQVAddCalibFile = 0x1;
inline constexpr int32_t kQVAddCalibFolder = 0x2;
inline constexpr int32_t kQVAddCalibDesc = 0x4;

// The user's choices for saving a calibration: which parts the agent offers,
// the setup-file name, its folder and a description. The record is also the
// type-38 init buffer (784 bytes) and the project manager's cached copy; in
// the record the word at 4 (the parts a front end requests) stays zero.
struct SQVAddCalibParam {
  int32_t fParam;
  int32_t reserved;
  char strFile[260];
  char strFolder[260];
  char16_t strDesc[128];

  // Zeroes the init buffer, writes the offered parts and copies only the
  // offered texts; an existing work buffer is freed. 1; 0 for a missing
  // record or init buffer (or one shorter than 784 bytes); -1 for another
  // type.
  int ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept;

  // Takes the requested parts that are offered. A file name gets ".qvs"
  // unless its extension already is one (in any case); an empty one becomes
  // the autosave name of the local time, QVSet_XML_yymmdd_hhmmss_mmm.qvs. A
  // folder gets a trailing '/'. A text that does not fit its field (no end
  // mark within it, or no room for the ".qvs" or '/' it needs) is refused:
  // the part keeps its value. *unchanged (may be null) ends 1, or 0 when a
  // part was not offered, refused or corrected. 1 done; 0 for a missing
  // record or init buffer (or one shorter than 784 bytes); -1 for another
  // type.
  int FromCtrlData(int32_t* unchanged, const SQVUMA_GUICtrlData* record) noexcept;
};
static_assert(std::is_standard_layout_v<SQVAddCalibParam>);
static_assert(std::is_trivially_copyable_v<SQVAddCalibParam>);
static_assert(sizeof(SQVAddCalibParam) == 784);
static_assert(offsetof(SQVAddCalibParam, reserved) == 4);
static_assert(offsetof(SQVAddCalibParam, strFile) == 8);
static_assert(offsetof(SQVAddCalibParam, strFolder) == 268);
static_assert(offsetof(SQVAddCalibParam, strDesc) == 528);

// The autosave name of a setup file for the local time of the kernel's
// clock, QVSet_XML_yymmdd_hhmmss_mmm.qvs, into a buffer of at least 32
// bytes.
void QVMakeAutosaveSetupName(char* name, size_t capacity) noexcept;

// ---------------------------------------------------------------------------
// Automatic brightness and threshold

// The automatic brightness of a calibration (the brightness agent's record,
// 48 bytes, copied whole by the calibration data set and the multi-projector
// display data). The panel shows the value in force and passes fPanelFlags
// on to the front end; the agent itself does not use that word.
struct SQVAutoLevel {
  int32_t bUserAdjust;
  int32_t bConfirmFirst;
  int32_t fPanelFlags;
  float brightMeasured;    // m, 0..1
  float brightManualCorr;  // k, -1..1
  float brightBlackMax;
  float brightStepFactor;
  float brightTargetMax;
  float brightMinLevel;
  int32_t bCreateRefImage;
  float refClipGain;
  uint8_t refDiffThreshold;

  double ValueInForce() const noexcept { return QVValueInForce(brightMeasured, brightManualCorr); }
  double GetBrightUsed() const noexcept { return ValueInForce(); }

  // Type 4: ends 0 and 100, step 10, default position 100 m, current
  // position 100 v clamped to 0..100 (both rounded, halves away from zero),
  // extra value fPanelFlags; work value v, the value in force. 1; 0 for a
  // missing record or init buffer (or one too short); -1 for another type or
  // without memory.
  int ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVAutoLevel>);
static_assert(sizeof(SQVAutoLevel) == 48);
static_assert(offsetof(SQVAutoLevel, brightMeasured) == 12);
static_assert(offsetof(SQVAutoLevel, brightManualCorr) == 16);
static_assert(offsetof(SQVAutoLevel, refDiffThreshold) == 44);

// The automatic threshold of a calibration (the threshold agent's record, 48
// bytes): measured value and correction as for the brightness, and the width
// of the projected lines with the largest width the slider offers.
struct SQVAutoThreshold {
  int32_t bUserAdjust;
  int32_t bConfirmFirst;
  int32_t reserved;
  int32_t thresLnWidth;     // s
  int32_t thresLnWidthMax;  // smax
  float thresMeasured;      // m, 0..1
  float thresCorrVal;       // k, -1..1
  float thresMeasuredLast;
  float minThresholdValue;
  float maxThresholdValue;
  int32_t thresholdMeasureFilterSz;
  float thresholdMeasureFactor;

  double ValueInForce() const noexcept { return QVValueInForce(thresMeasured, thresCorrVal); }
  double GetThresUsed() const noexcept { return ValueInForce(); }

  // Type 4. Kind 86 (threshold): as the brightness, extra value 0. Kind 87
  // (line width): ends 1 and smax, step 2, default and current position s,
  // extra 0, work value the fraction of s between the ends. 1; 0 for a
  // missing record or init buffer (or one too short); -1 for another type,
  // another kind or without memory.
  int ToCtrlData(SQVUMA_GUICtrlData* record, int32_t kind) const noexcept;

  // Takes the slider back, its fraction w clamped to 0..1. Kind 87: s =
  // (smax - 1) w + 1 rounded. Kind 86: a w away from the value in force by
  // more than 1e-7 sets the correction that gives w (0 where m leaves no
  // room); a w equal to m clears it. *unchanged (may be null) ends 0 when
  // the value changed. 1; 0 for a missing record or init buffer; -1 for
  // another type, a work buffer under 4 bytes, a value that is not a number
  // or another kind.
  int FromCtrlData(int32_t* unchanged, const SQVUMA_GUICtrlData* record, int32_t kind) noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVAutoThreshold>);
static_assert(sizeof(SQVAutoThreshold) == 48);
static_assert(offsetof(SQVAutoThreshold, thresLnWidth) == 12);
static_assert(offsetof(SQVAutoThreshold, thresMeasured) == 20);
static_assert(offsetof(SQVAutoThreshold, thresCorrVal) == 24);
static_assert(offsetof(SQVAutoThreshold, thresholdMeasureFactor) == 44);

// The names under which the helper agents and the calibration data set use
// the two records.
using SQVAutoBrightParam = SQVAutoLevel;
using SQVAutoThresholdParam = SQVAutoThreshold;

// ---------------------------------------------------------------------------
// Factor setting

// A factor from 0.1 to 10 with what its panel shows beside it (the marker
// agent's record: the factor is its cell size). The meaning of the further
// words belongs to the owning agent; panelValue carries two words the
// agent leaves to the panel.
struct SQVFactorParam {
  int32_t bConfirmFirst;
  int32_t bUserAdjust;
  int32_t panelValue[2];
  float bubbleLevel;
  float bubbleThreshold;
  int32_t fBubbleParamEdit;  // mode: its low three bits go to the panel
  float bubbleAreaSz;        // the factor
  int32_t bubblePadding;     // the count
  int32_t bubbleCropL;       // with the next three: the 16 further bytes
  int32_t bubbleCropT;
  int32_t bubbleCropR;
  int32_t bubbleCropB;

  // u = (f - 0.1) / 9.9 clamped to 0..1, position p = int(99 u + 1).
  // Type 4: ends 1 and 100, step 5, default and current position p, work
  // value u. Type 61 (init buffer of at least 68 bytes): the same slider,
  // then the mode's low three bits at 24, u at 32, the count (not below 0)
  // at 36, the crop values at 40, 1 at 56 and panelValue at 60 and 64. 1; 0
  // for a missing record or init buffer (or one too short); -1 for another
  // type or without memory.
  int ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVFactorParam>);
static_assert(sizeof(SQVFactorParam) == 52);
static_assert(offsetof(SQVFactorParam, panelValue) == 8);
static_assert(offsetof(SQVFactorParam, fBubbleParamEdit) == 24);
static_assert(offsetof(SQVFactorParam, bubbleAreaSz) == 28);
static_assert(offsetof(SQVFactorParam, bubblePadding) == 32);
static_assert(offsetof(SQVFactorParam, bubbleCropL) == 36);

using SQVBubbleInspectParam = SQVFactorParam;

// Type 61's init buffer as the factor setting fills it.
struct SQVFactorCtrlInit {
  SQVSliderCtrlInit slider;
  int32_t mode;
  int32_t reserved;
  float fraction;
  int32_t count;
  int32_t further[4];
  int32_t one;
  int32_t value[2];
};
static_assert(sizeof(SQVFactorCtrlInit) == 68);
static_assert(offsetof(SQVFactorCtrlInit, mode) == 24);
static_assert(offsetof(SQVFactorCtrlInit, fraction) == 32);
static_assert(offsetof(SQVFactorCtrlInit, count) == 36);
static_assert(offsetof(SQVFactorCtrlInit, further) == 40);
static_assert(offsetof(SQVFactorCtrlInit, one) == 56);
static_assert(offsetof(SQVFactorCtrlInit, value) == 60);

// ---------------------------------------------------------------------------
// A pair of values

// Type 8: init buffer words 3, 0, 4, 0, 2; work buffer the 8-byte pair. 1;
// 0 for a missing pair, record or init buffer (or one too short); -1 for
// another type or without memory.
int QVPairToCtrlData(const int32_t* pair, SQVUMA_GUICtrlData* record) noexcept;
