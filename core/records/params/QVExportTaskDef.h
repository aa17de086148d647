#pragma once
// The task definition of an export job, as far as the records of the
// calibration agents need it: its defaults. The definition-file parsers own
// the record's meaning; the fields past the display block are theirs and
// stay zero here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct SQVExportTaskDisplay {
  // Kind of the display the task exports; 5 none.
  int32_t kind;
  // Index of the display; -1 none.
  int32_t index;
  int32_t reserved[6];
};

struct SQVExportTaskDef {
  // The leading value (2 by default).
  int32_t tLead;
  // Grid dimensions of exported warp grids.
  int32_t gridCols;
  int32_t gridRows;
  float gamma;
  SQVExportTaskDisplay display;
  uint8_t reserved[256];

  SQVExportTaskDef() noexcept { Reset(); }
  // All zero, then 21 x 21 grid points, gamma 1.0, leading value 2 and a
  // display block of kind 5 and index -1.
  void Reset() noexcept {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    tLead = 2;
    gridCols = 21;
    gridRows = 21;
    gamma = 1.0f;
    display.kind = 5;
    display.index = -1;
  }
};
static_assert(std::is_trivially_copyable_v<SQVExportTaskDef>);
