#pragma once
// Warp grids as GUI control data: a grid as type 7 (SQVWarpGrid::ToCtrlData)
// and a set of grids as type 25, each grid a type-7 header followed by its
// entries.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/records/params/QVWarpGrid.h"

struct SQVUMA_GUICtrlData;

inline constexpr uint32_t kQVWarpGridCtrlInitSize = 384;
inline constexpr uint32_t kQVWarpPointCtrlSize = 48;
inline constexpr uint32_t kQVWarpGridCtrlNameSize = 72;

// One control point as front ends see it.
struct SQVWarpPointCtrl {
  SQVVCVector Position;
  SQVVCVector Texture;
  SQVVCTangent TangenteX;
  SQVVCTangent TangenteY;
  int32_t fUse;
  int32_t fPos;
};
static_assert(std::is_trivially_copyable_v<SQVWarpPointCtrl>);
static_assert(sizeof(SQVWarpPointCtrl) == kQVWarpPointCtrlSize);
static_assert(offsetof(SQVWarpPointCtrl, Texture) == 12);
static_assert(offsetof(SQVWarpPointCtrl, TangenteX) == 24);
static_assert(offsetof(SQVWarpPointCtrl, TangenteY) == 32);
static_assert(offsetof(SQVWarpPointCtrl, fUse) == 40);

// The type-7 init buffer. Written so far: the counts and the display name;
// the flags, ratios, request kind and camera model sections stay zero.
struct SQVWarpGridCtrlInit {
  uint8_t head[56];
  uint32_t qEntries;
  // 0 unless the grid is regular and has entries.
  uint32_t qPtRows;
  uint32_t qPtCols;
  uint8_t camera[244];
  // UTF-8, NUL-terminated; empty when no name is given.
  char name[kQVWarpGridCtrlNameSize];
};
static_assert(std::is_trivially_copyable_v<SQVWarpGridCtrlInit>);
static_assert(sizeof(SQVWarpGridCtrlInit) == kQVWarpGridCtrlInitSize);
static_assert(offsetof(SQVWarpGridCtrlInit, qEntries) == 56);
static_assert(offsetof(SQVWarpGridCtrlInit, qPtRows) == 60);
static_assert(offsetof(SQVWarpGridCtrlInit, qPtCols) == 64);
static_assert(offsetof(SQVWarpGridCtrlInit, name) == 312);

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
// followed by its 48-byte entries; the 20-byte header gets 1 (valid), the
// set's three values and the number of further grids. An empty or invalid
// set writes a zero header and frees the work buffer. 1 filled; 0 wrong type
// or missing init buffer; -1 when a grid fails to convert (the work buffer is
// then released) or without memory.
int QVWarpGridSetToCtrlData(const SQVWarpGridSet* set, SQVUMA_GUICtrlData* record) noexcept;
