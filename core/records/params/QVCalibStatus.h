#pragma once
// The status record of a calibration run, as far as the data sets that hold
// it need it: its layout and its defaults. The calibration agents fill it;
// its control-data form and the rest of its operations come with the
// calibration-set records.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVUMA_GUICtrlData;

// The control type of a status record for the front end; its init buffer
// has the record's size.
inline constexpr uint32_t kQVGUICtrlCalibStatus = 37;
inline constexpr uint32_t kQVCalibStatusCtrlBytes = 648;

struct SQVCalibStatus {
  int32_t id;
  // The behaviour the run belongs to.
  int32_t code;
  int32_t mode;
  int32_t state;
  int32_t fFlags;
  int32_t further1;
  int32_t mark;
  int32_t further2;
  char16_t text[128];
  // UTF-8.
  char coreName[72];
  char16_t text2[128];
  int64_t value;
  int32_t counters[5];
  // Alignment gap, named so that it is zero in every copy.
  int32_t reserved;

  // Fills the init buffer of control data of type 37, field by field (the
  // front end's layout moves the 64-bit value to the unaligned offset 620);
  // texts up to their terminator, the rest zero. 1 filled; 0 no record or
  // no (or a short) init buffer; -1 another type.
  int32_t ToGuiCtrl(SQVUMA_GUICtrlData* ctrl) const noexcept;
};
static_assert(std::is_standard_layout_v<SQVCalibStatus>);
static_assert(std::is_trivially_copyable_v<SQVCalibStatus>);
static_assert(offsetof(SQVCalibStatus, mark) == 24);
static_assert(offsetof(SQVCalibStatus, text) == 32);
static_assert(offsetof(SQVCalibStatus, coreName) == 288);
static_assert(offsetof(SQVCalibStatus, text2) == 360);
static_assert(offsetof(SQVCalibStatus, value) == 616);
static_assert(offsetof(SQVCalibStatus, counters) == 624);
static_assert(sizeof(SQVCalibStatus) == 648);

// The status a calibration agent publishes for its front end (control data
// of type 37) goes by this name too.
using SQVAgentStatus = SQVCalibStatus;

// The defaults: everything zero and the texts empty, id -1, code 47, mark -1.
void InitStatusRecord(SQVCalibStatus* status) noexcept;
