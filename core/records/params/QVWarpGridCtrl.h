#pragma once
// Warp grids as GUI control data. Type 7 shows and edits one grid: a 384-byte
// init record with the grid's header and camera model, and one 48-byte entry
// per control point in the work buffer (SQVWarpGrid::ToCtrlData and
// FromCtrlData). Type 25 carries a set of grids, each a type-7 init record
// followed by its entries. Front ends also ask the core to bring a type-7
// record into a valid shape and to write a grid as a text point list.
//
// Every record here crosses the library boundary: little-endian, fixed
// widths, layouts pinned below.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/records/params/QVICParam.h"
#include "core/records/params/QVWarpGrid.h"

struct SQVUMA_GUICtrlData;

inline constexpr uint32_t kQVWarpGridCtrlInitSize = 384;
inline constexpr uint32_t kQVWarpPointCtrlSize = 48;
inline constexpr uint32_t kQVWarpResampleCtrlSize = 16;
inline constexpr uint32_t kQVWarpGridCtrlNameSize = 72;
inline constexpr uint32_t kQVWarpPointListRequestSize = 288;

// What FromCtrlData is asked to do (the init record's request kind).
enum EQVWarpGridCtrlRequest : int32_t {
  kQVWarpCtrlTakePositions = 0,  // Position and both tangents of every point
  kQVWarpCtrlTakeTextures = 1,   // Texture of every point
  kQVWarpCtrlTakeUse = 2,        // fUse of every point
  kQVWarpCtrlResize = 3,         // other rows and columns, the warp kept
  kQVWarpCtrlInterpolation = 4,  // another interpolation; 2 makes a four-corner grid
  kQVWarpCtrlReplace = 5,        // the whole grid
  kQVWarpCtrlCamera = 6,         // the camera model
  kQVWarpCtrlLastRequest = kQVWarpCtrlCamera,
};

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
static_assert(offsetof(SQVWarpPointCtrl, fPos) == 44);

// The camera model as the init record carries it: the lens as a slider
// panel, the equirectangular angles in degrees and its switch as 0 or 1.
// ICEquiRectParam21 to 23 are not carried.
struct SQVWarpGridCtrlCamera {
  int32_t bUseIC;
  SQVLensPanel lens;
  // ICPolarParam00 to ICPolarParam33, row by row.
  float ICPolarParam[16];
  float ICPolarRadius;
  float ICPolarObserver[3];
  // ICEquiRectParam00 to 03, in degrees.
  float ICEquiRectParam0[4];
  // ICEquiRectParam10 to 13.
  float ICEquiRectParam1[4];
  // ICEquiRectParam20: 1 when on.
  int32_t ICEquiRectParam20;
  float ICROI_L;
  float ICROI_T;
  float ICROI_W;
  float ICROI_H;
};
static_assert(std::is_trivially_copyable_v<SQVWarpGridCtrlCamera>);
static_assert(sizeof(SQVWarpGridCtrlCamera) == 244);

// The type-7 init record.
struct SQVWarpGridCtrlInit {
  int32_t bKeepRatio;
  int32_t bCWOrientate;
  int32_t bDummyVC;
  int32_t bAsGUIDefault;
  int32_t bPrjAlignedWS;
  int32_t bVolatileState;
  float viewRatio;
  // The front ends' own: the core neither writes nor reads these bytes.
  uint8_t frontEnd[12];
  // EQVWarpGridCtrlRequest; 0 when the core writes the record.
  int32_t tRequest;
  int32_t tPtTopo;
  int32_t tPtInterpolate;
  int32_t tPtExtrapolate;
  // Number of point entries in the work buffer.
  uint32_t qEntries;
  // 0 unless the grid is regular and has entries.
  uint32_t qPtRows;
  uint32_t qPtCols;
  SQVWarpGridCtrlCamera camera;
  // UTF-8, NUL-terminated; empty when no name is given.
  char name[kQVWarpGridCtrlNameSize];
};
static_assert(std::is_trivially_copyable_v<SQVWarpGridCtrlInit>);
static_assert(sizeof(SQVWarpGridCtrlInit) == kQVWarpGridCtrlInitSize);
static_assert(offsetof(SQVWarpGridCtrlInit, viewRatio) == 24);
static_assert(offsetof(SQVWarpGridCtrlInit, frontEnd) == 28);
static_assert(offsetof(SQVWarpGridCtrlInit, tRequest) == 40);
static_assert(offsetof(SQVWarpGridCtrlInit, tPtTopo) == 44);
static_assert(offsetof(SQVWarpGridCtrlInit, tPtInterpolate) == 48);
static_assert(offsetof(SQVWarpGridCtrlInit, tPtExtrapolate) == 52);
static_assert(offsetof(SQVWarpGridCtrlInit, qEntries) == 56);
static_assert(offsetof(SQVWarpGridCtrlInit, qPtRows) == 60);
static_assert(offsetof(SQVWarpGridCtrlInit, qPtCols) == 64);
static_assert(offsetof(SQVWarpGridCtrlInit, camera) == 68);
static_assert(offsetof(SQVWarpGridCtrlInit, camera.lens) == 72);
static_assert(offsetof(SQVWarpGridCtrlInit, camera.ICPolarParam) == 180);
static_assert(offsetof(SQVWarpGridCtrlInit, camera.ICPolarRadius) == 244);
static_assert(offsetof(SQVWarpGridCtrlInit, camera.ICPolarObserver) == 248);
static_assert(offsetof(SQVWarpGridCtrlInit, camera.ICEquiRectParam0) == 260);
static_assert(offsetof(SQVWarpGridCtrlInit, camera.ICEquiRectParam1) == 276);
static_assert(offsetof(SQVWarpGridCtrlInit, camera.ICEquiRectParam20) == 292);
static_assert(offsetof(SQVWarpGridCtrlInit, camera.ICROI_L) == 296);
static_assert(offsetof(SQVWarpGridCtrlInit, camera.ICROI_H) == 308);
static_assert(offsetof(SQVWarpGridCtrlInit, name) == 312);

// A resampling request in the work buffer of an interpolation request (its
// only content, exactly 16 bytes).
struct SQVWarpResampleCtrl {
  // Must be 1.
  int32_t request;
  // Each above 1.
  uint32_t qPtRows;
  uint32_t qPtCols;
  // Nonzero: resample by position first; 0: by texture.
  int32_t bByPosition;
};
static_assert(std::is_trivially_copyable_v<SQVWarpResampleCtrl>);
static_assert(sizeof(SQVWarpResampleCtrl) == kQVWarpResampleCtrlSize);
static_assert(offsetof(SQVWarpResampleCtrl, bByPosition) == 12);

// A front end's request to write a grid as a point list.
struct SQVWarpPointListRequest {
  // Only 0 is handled.
  int32_t tExport;
  // Output size in pixels; below 2 counts as 1.
  int32_t outW;
  int32_t outH;
  // Wanted rows (at least 2) and columns (above 1) of a regular grid; other
  // values keep the grid's own.
  int32_t qPtRows;
  int32_t qPtCols;
  // UTF-8, NUL-terminated.
  char fileName[260];
  // The grid as type-7 control data; in-process only.
  SQVUMA_GUICtrlData* ctrlData;
};
static_assert(std::is_trivially_copyable_v<SQVWarpPointListRequest>);
static_assert(sizeof(SQVWarpPointListRequest) == kQVWarpPointListRequestSize);
static_assert(offsetof(SQVWarpPointListRequest, fileName) == 20);
static_assert(offsetof(SQVWarpPointListRequest, ctrlData) == 280);

// Sets the camera model from the init record's camera section: bUseIC, the
// lens through QVICParamFromLensPanel, the polar matrix, radius and
// observer, ICEquiRectParam00 to 03 from degrees, 10 to 13, ICEquiRectParam20
// 1.0 when the switch is nonzero (else 0) and the region of interest.
// ICEquiRectParam21 to 23 stay as they are. 1; 0 when a pointer is null.
int QVICParamFromWarpGridCtrl(SQVICParam* icParam, const SQVWarpGridCtrlCamera* camera) noexcept;

// Brings a front end's type-7 record into a valid shape. A record with
// topology 0 and 4 entries (or 1 and 5) whose work buffer holds them stays as
// it is. A regular one whose work buffer holds rows x columns entries is
// loaded, resized to the wanted form's rows and columns (its flags taken from
// the wanted form) and written back. Anything else becomes the default grid
// of the wanted form (view ratio, topology as kind, interpolation, rows,
// columns); a record of another type or init size is first made a zeroed
// type-7 record. 1; 0 when an argument is missing; -1 when the default grid
// or the record cannot be made.
int QVNormalizeWarpGridCtrl(SQVUMA_GUICtrlData* ctrlData, const SQVWarpGridCtrlInit* wanted) noexcept;

// Writes the grid of the request's control data as a point list: eleven
// header lines (0, rows, columns, W, H, W, H, 1, 1, 1, 1), one line per point
// with its output place in pixels, x and y rounded to four decimals and
// separated by a tab, then an empty line; LF line ends, numbers in the C form
// whatever the locale. A regular grid is first resized to the wanted rows or
// columns. The file name is the front end's own choice and is written as
// given, through the atomic writer. 1 written; 0 refused (no file name,
// another export kind, no type-7 record with both buffers); -1 when the grid
// cannot be loaded or resized or the file cannot be written (a previous file
// stays as it was).
int QVExportWarpPointList(const SQVWarpPointListRequest* request) noexcept;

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
