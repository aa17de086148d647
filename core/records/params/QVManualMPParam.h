#pragma once
// How the displays of a multi-projector installation lie on a virtual canvas
// for the manual adjustment: the arrangement (a strip, a grid or a preset
// file), the aspect ratios of camera and content, margins and gaps, the grid
// size, the canvas, the content area on it and the displays with their
// places. The adjustment, multi-projector and network calibration agents and
// their data sets keep one each and copy it out under their own locks; front
// ends see it as control data of type 27.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVDeviceDesc.h"
#include "core/runtime/base/QVArray.h"

struct SQVUMA_GUICtrlData;

inline constexpr uint32_t kQVManualMPDisplaySize = 1560;
inline constexpr uint32_t kQVManualMPCtrlInitSize = 312;
inline constexpr uint32_t kQVManualMPCtrlEntrySize = 620;
// Kind code of a display that nobody has set.
inline constexpr int32_t kQVManualMPTypeCodeDefault = 47;

// tArrangement.
enum EQVManualMPArrangement : int32_t {
  kQVManualMPHorizontal = 0,
  kQVManualMPVertical = 1,
  kQVManualMPGrid = 2,
  kQVManualMPPresetFile = 3,
};

// tUse: the warp kind of a display, as the preset file words it.
enum EQVManualMPWarp : int32_t {
  kQVManualMPWarpLinear = 0,    // "linear"
  kQVManualMPWarpBicubic = 1,   // "bicubic"
  kQVManualMPWarpKeystone = 2,  // "keystone rect"
};

// One display on the canvas; its memory image is its 1560-byte raw form.
struct SQVManualMPDisplay {
  // Place in the list; -1 none.
  int32_t index = -1;
  // On the canvas; relative to the canvas after layout.
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  int32_t tUse = kQVManualMPWarpBicubic;
  // Its descStr is the name of the display.
  SQVDeviceDesc display;
  // The computer that drives the display, UTF-8; empty for this one.
  char coreName[72] = {};
  int32_t typeCode = kQVManualMPTypeCodeDefault;
  int32_t id = -1;
};
static_assert(std::is_standard_layout_v<SQVManualMPDisplay>);
static_assert(std::is_trivially_copyable_v<SQVManualMPDisplay>);
static_assert(sizeof(SQVManualMPDisplay) == kQVManualMPDisplaySize);
static_assert(offsetof(SQVManualMPDisplay, x) == 4);
static_assert(offsetof(SQVManualMPDisplay, tUse) == 20);
static_assert(offsetof(SQVManualMPDisplay, display) == 24);
static_assert(offsetof(SQVManualMPDisplay, coreName) == 1480);
static_assert(offsetof(SQVManualMPDisplay, typeCode) == 1552);
static_assert(offsetof(SQVManualMPDisplay, id) == 1556);

// The plain part: copied as one block of qPlainSize bytes.
struct SQVManualMPParamPlain {
  int32_t bValid = 0;
  // 0: the canvas gets the margins on both sides and at most 3072 pixels on
  // its longer side; nonzero: the canvas is the displays' own extent.
  int32_t bOwnExtent = 0;
  // Set by the agents that fill the record; handed on as it is.
  int32_t thirdWord = 0;
  int32_t tArrangement = kQVManualMPHorizontal;
  // Width / height.
  float camRatio = 16.0f / 9.0f;
  float cntRatio = 4.0f / 3.0f;
  // Pixels.
  float marginH = 100.0f;
  float marginV = 100.0f;
  float gapH = 100.0f;
  float gapV = 100.0f;
  int32_t rows = 2;
  int32_t cols = 2;
  float canvasW = 0.0f;
  float canvasH = 0.0f;
  // Its rectangle is the content area relative to the canvas.
  SQVManualMPDisplay contentArea;
  // UTF-8; the preset file of arrangement 3.
  char presetPath[260] = {};
  // Alignment gap, named so that copies carry zero.
  int32_t reserved = 0;
};
static_assert(std::is_trivially_copyable_v<SQVManualMPParamPlain>);
static_assert(offsetof(SQVManualMPParamPlain, camRatio) == 16);
static_assert(offsetof(SQVManualMPParamPlain, rows) == 40);
static_assert(offsetof(SQVManualMPParamPlain, canvasW) == 48);
static_assert(offsetof(SQVManualMPParamPlain, contentArea) == 56);
static_assert(offsetof(SQVManualMPParamPlain, presetPath) == 1616);
static_assert(sizeof(SQVManualMPParamPlain) == 1880);

struct SQVManualMPParam : SQVManualMPParamPlain {
  uint64_t qPlainSize = sizeof(SQVManualMPParamPlain);
  CQVArrayT<SQVManualMPDisplay> displays;

  SQVManualMPParam() noexcept { Init(); }
  ~SQVManualMPParam() = default;
  // Copies go through CopyFrom, which can fail.
  SQVManualMPParam(const SQVManualMPParam&) = delete;
  SQVManualMPParam& operator=(const SQVManualMPParam&) = delete;

  // A new record: the plain-part size, no displays (their memory freed), then
  // Reset.
  SQVManualMPParam& Init() noexcept;
  // Every plain field to its default; the display list is not touched.
  void Reset() noexcept;
  // Frees the display list; its element size stays.
  void Release() noexcept;
  // The display list, then the plain part. 1; 0 when the list cannot be
  // copied (another element size, no memory): the plain part is then not
  // copied, the list may be partly grown.
  int CopyFrom(const SQVManualMPParam& other) noexcept;
  // A valid grid for count displays on a 3072 x 3072 canvas without margins
  // or gaps, ratios 1: columns the least c with c x c >= count, rows the
  // least that hold count displays in c columns (1 x 1 for 0 or less). The
  // display list is not touched.
  void InitForCount(int32_t count) noexcept;
  // Control data of type 27: the 312-byte init record (SQVManualMPCtrlInit)
  // and one 620-byte entry per display (SQVManualMPCtrlEntry). A record that
  // is not valid gives the front end's defaults (gaps 200) and no entries.
  // 1; 0 when the control data is missing, has no 312-byte init buffer or is
  // of another type (nothing changed); -1 when the work buffer cannot be
  // made (the init record is then written).
  int ToCtrlData(SQVUMA_GUICtrlData* ctrlData) const noexcept;
};

// The type-27 init record.
struct SQVManualMPCtrlInit {
  int32_t bValid;
  int32_t bOwnExtent;
  int32_t thirdWord;
  int32_t tArrangement;
  float camRatio;
  float cntRatio;
  float marginH;
  float marginV;
  float gapH;
  float gapV;
  int32_t rows;
  int32_t cols;
  char presetPath[260];
  uint32_t qDisplays;
};
static_assert(std::is_trivially_copyable_v<SQVManualMPCtrlInit>);
static_assert(sizeof(SQVManualMPCtrlInit) == kQVManualMPCtrlInitSize);
static_assert(offsetof(SQVManualMPCtrlInit, camRatio) == 16);
static_assert(offsetof(SQVManualMPCtrlInit, marginH) == 24);
static_assert(offsetof(SQVManualMPCtrlInit, gapH) == 32);
static_assert(offsetof(SQVManualMPCtrlInit, rows) == 40);
static_assert(offsetof(SQVManualMPCtrlInit, presetPath) == 48);
static_assert(offsetof(SQVManualMPCtrlInit, qDisplays) == 308);

// One display as a type-27 entry.
struct SQVManualMPCtrlEntry {
  int32_t index;
  int32_t iSysEnum;
  int32_t rDimW;
  int32_t rDimH;
  // The second word of the display's geometry block.
  int32_t geomValue1;
  // The second of the display's two device words.
  int32_t devWord1;
  int32_t tDevClass;
  // The display's descStr, zero after its end.
  char16_t descStr[260];
  char coreName[72];
};
static_assert(std::is_trivially_copyable_v<SQVManualMPCtrlEntry>);
static_assert(sizeof(SQVManualMPCtrlEntry) == kQVManualMPCtrlEntrySize);
static_assert(offsetof(SQVManualMPCtrlEntry, tDevClass) == 24);
static_assert(offsetof(SQVManualMPCtrlEntry, descStr) == 28);
static_assert(offsetof(SQVManualMPCtrlEntry, coreName) == 548);
