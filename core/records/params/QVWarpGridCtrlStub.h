#pragma once
// STAND-IN until the calibration-parameter subsystem lands: a minimal warp
// grid and warp-grid set with the one operation the control-data converters
// need, SQVWarpGrid::ToCtrlData. Only the byte sizes are fixed here (a
// 384-byte header, 48-byte points); the header's contents beyond the name,
// column, row and point counts belong to the real warp grid, which replaces
// this file.

#include <cstddef>
#include <cstdint>
#include <vector>

struct SQVUMA_GUICtrlData;

inline constexpr uint32_t kQVWarpGridHeaderSize = 384;
inline constexpr uint32_t kQVWarpGridPointSize = 48;
inline constexpr uint32_t kQVWarpGridNameLength = 72;

// A grid point as the control data carries it.
struct SQVWarpGridCtrlPoint {
  double x;
  double y;
  double value;
  double u;
  double v;
  int32_t flags;
  int32_t index;
};
static_assert(sizeof(SQVWarpGridCtrlPoint) == kQVWarpGridPointSize);

// The stand-in header: name, columns, rows, point count; the rest zero.
struct SQVWarpGridCtrlHeader {
  char name[kQVWarpGridNameLength];
  int32_t columns;
  int32_t rows;
  int32_t pointCount;
  uint8_t reserved[kQVWarpGridHeaderSize - kQVWarpGridNameLength - 12];
};
static_assert(sizeof(SQVWarpGridCtrlHeader) == kQVWarpGridHeaderSize);
static_assert(offsetof(SQVWarpGridCtrlHeader, columns) == 72);

struct SQVWarpGrid {
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<SQVWarpGridCtrlPoint> points;

  // Writes the header (with the name when given, up to 72 characters) into
  // the record's 384-byte init buffer and the points into its work buffer,
  // replacing a work buffer smaller than the points need; a grid with fewer
  // than 4 points writes no points. 1 written; 0 when the record is missing,
  // has no init buffer or is not of type 7.
  int ToCtrlData(SQVUMA_GUICtrlData* record, const char* name) const noexcept;
};

struct SQVWarpGridSet {
  int32_t valid = 0;
  // The three values the set's control header carries.
  int32_t values[3] = {0, 0, 0};
  SQVWarpGrid mainGrid;
  std::vector<SQVWarpGrid> furtherGrids;
  // Names of the further grids, one per further grid, or empty for none.
  std::vector<std::vector<char>> furtherNames;
};

// Type 25: the main grid and each further grid as a 384-byte type-7 header
// followed by its 48-byte points; the 20-byte header gets 1 (valid), the
// set's three values and the number of further grids. An empty or invalid
// set writes a zero header and frees the work buffer. 1 filled; 0 wrong type
// or missing init buffer; -1 when a grid fails to convert (the work buffer is
// then released) or without memory.
int QVWarpGridSetToCtrlData(const SQVWarpGridSet* set, SQVUMA_GUICtrlData* record) noexcept;
