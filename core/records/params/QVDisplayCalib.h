#pragma once
// The parts of a display's calibration record that the black-level
// adjustment takes over, and the local description of a display that a
// network update of the adjustment names. The full calibration record
// replaces these when it exists; the fields keep their meaning.

#include <cstdint>
#include <type_traits>

#include "core/records/params/QVOverlapContourSet.h"

// Calibration kind of a display calibration record.
inline constexpr int32_t kQVDisplayCalibKindDisplay = 1;

// The projector (display) description of a calibration record.
struct SQVDisplayCalibPrjDesc {
  // Number of the display in the calibration; negative: none.
  int32_t iDisplay = -1;
  char16_t strDispID[260] = {};
  char16_t strDispName[128] = {};
};
static_assert(std::is_trivially_copyable_v<SQVDisplayCalibPrjDesc>);

struct SQVDisplayCalib {
  int32_t tCalib = 0;
  SQVDisplayCalibPrjDesc prjDesc;
  // The display's position on the desktop.
  int32_t desktopX = 0;
  int32_t desktopY = 0;
  SQVOverlapContourSet blacklevelContourSet;
};

// A display as the receiver of a network update of the adjustment knows it.
struct SQVBlacklevelNetDisplay {
  int32_t iDisplay = -1;
  int32_t iCore = 0;
  char16_t strDispID[260] = {};
  int32_t posX = 0;
  int32_t posY = 0;
  int32_t sizeX = 0;
  int32_t sizeY = 0;
};
static_assert(std::is_trivially_copyable_v<SQVBlacklevelNetDisplay>);
