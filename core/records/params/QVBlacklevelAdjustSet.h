#pragma once
// The black-level adjustment of an installation: one SQVBlacklevelAdjust per
// display in `views`, the interaction state (selected record, mouse, last
// command) and a snapshot of the records taken when one is selected, so that
// the user can cancel. The correction agent keeps it in its correction data
// set, runs the front end's commands on it (control type 82), publishes its
// state (control type 81), saves and loads it as a settings file; a core
// driven over the network applies the updates its master sends.
//
// Results: 1 done; 0 refused or nothing to do; -1 failed. The set does not
// lock: its owner holds the data set's exclusive lock around every call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/records/params/QVBlacklevelAdjust.h"
#include "core/records/params/QVDisplayCalib.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace platform::xml {
class Document;
class Node;
}

inline constexpr uint32_t kQVBlacklevelSetPlainSize = 24;
inline constexpr uint32_t kQVBlacklevelGuiEntrySize = 468;
inline constexpr uint32_t kQVBlacklevelNetHeaderSize = 32;
// Network update kind that only updates an existing record.
inline constexpr int32_t kQVBlacklevelNetUpdateOnly = 2;
// Bit of the correction agent's option word that mirrors the combined mode.
inline constexpr uint32_t kQVOptionBlacklevelCombined = 0x4000000;

// Commands of control type 82 (init buffer: code, record id, contour index,
// item count).
enum EQVBlacklevelCommand : int32_t {
  kQVBlkCmdSelectRecord = 1,
  kQVBlkCmdAccept = 2,
  kQVBlkCmdCancel = 3,
  kQVBlkCmdSetPoints = 4,
  kQVBlkCmdOverallGain = 5,
  kQVBlkCmdPower = 6,
  kQVBlkCmdGains = 7,
  kQVBlkCmdSelectContour = 8,
  kQVBlkCmdPickContour = 9,
  kQVBlkCmdFilterSize = 10,
  kQVBlkCmdMixDistance = 11,
  kQVBlkCmdPostProcKind = 12,
  kQVBlkCmdMouseMarker = 13,
  kQVBlkCmdMousePosition = 14,
  kQVBlkCmdOffsetContour = 15,
  kQVBlkCmdOffsetRecord = 16,
  kQVBlkCmdOffsetAll = 17,
  kQVBlkCmdRemovePoints = 18,
  kQVBlkCmdInsertPoints = 19,
  kQVBlkCmdDeleteContours = 20,
  kQVBlkCmdClearAll = 21,
  kQVBlkCmdClearRecord = 22,
  kQVBlkCmdDuplicateContours = 23,
  kQVBlkCmdAddMarginContours = 24,
  kQVBlkCmdAddContour = 25,
  kQVBlkCmdContourColour = 26,
  kQVBlkCmdMoveContour = 27,
  kQVBlkCmdContourIdent = 28,
  kQVBlkCmdSmoothingAll = 29,
  kQVBlkCmdBorderStickAll = 30,
  kQVBlkCmdSaveAll = 31,
  kQVBlkCmdLoadAll = 32,
  kQVBlkCmdSaveOneAndMap = 33,
  kQVBlkCmdLoadOne = 34,
  kQVBlkCmdCombinedAll = 35,
};

// Item of command 4: a contour point and the index of the point it replaces.
struct SQVBlacklevelPointItem {
  SQVContourPoint point;
  int32_t index;
  int32_t reserved;
};
static_assert(sizeof(SQVBlacklevelPointItem) == 48);
static_assert(offsetof(SQVBlacklevelPointItem, index) == 40);
static_assert(std::is_trivially_copyable_v<SQVBlacklevelPointItem>);

// One record in the work buffer of control type 81.
struct SQVBlacklevelGuiEntry {
  int32_t iViewId;
  int32_t iDisplay;
  int32_t iCore;
  char coreName[kQVCoreNameChars];
  char16_t strDispName[kQVDispNameChars];
  int32_t dispW;
  int32_t dispH;
  int32_t bShowMouse;
  int32_t bShowContourIdent;
  int32_t qContours;
  int32_t iCurrContour;
  float adjustGain;
  float powerValue;
  float gains[kQVOverlapGainCount];
  int32_t postProcFilterSz;
  int32_t postProcMixDist;
  int32_t tPostProc;
  int32_t bSmooth;
  int32_t bBorderStick;
  int32_t bCombined;
  uint32_t qDataBytes;
  uint32_t qDataOffset;
};
static_assert(std::is_trivially_copyable_v<SQVBlacklevelGuiEntry>);
static_assert(sizeof(SQVBlacklevelGuiEntry) == kQVBlacklevelGuiEntrySize);
static_assert(offsetof(SQVBlacklevelGuiEntry, coreName) == 12);
static_assert(offsetof(SQVBlacklevelGuiEntry, strDispName) == 84);
static_assert(offsetof(SQVBlacklevelGuiEntry, dispW) == 340);
static_assert(offsetof(SQVBlacklevelGuiEntry, bShowMouse) == 348);
static_assert(offsetof(SQVBlacklevelGuiEntry, qContours) == 356);
static_assert(offsetof(SQVBlacklevelGuiEntry, adjustGain) == 364);
static_assert(offsetof(SQVBlacklevelGuiEntry, gains) == 372);
static_assert(offsetof(SQVBlacklevelGuiEntry, postProcFilterSz) == 436);
static_assert(offsetof(SQVBlacklevelGuiEntry, tPostProc) == 444);
static_assert(offsetof(SQVBlacklevelGuiEntry, bSmooth) == 448);
static_assert(offsetof(SQVBlacklevelGuiEntry, bCombined) == 456);
static_assert(offsetof(SQVBlacklevelGuiEntry, qDataBytes) == 460);
static_assert(offsetof(SQVBlacklevelGuiEntry, qDataOffset) == 464);

// Header of a network update of one record; the record's contour set in its
// binary form may follow.
struct SQVBlacklevelNetHeader {
  // The sender's last command; kQVBlacklevelNetUpdateOnly never creates.
  int32_t kind;
  uint32_t fViewChanged;  // bits 0 to 6 are used
  uint32_t fImgInvalid;   // bits 0 to 2 are used
  int32_t bShowMouse;
  int32_t bShowContourIdent;
  float mouseX;
  float mouseY;
  int32_t bSelected;
};
static_assert(sizeof(SQVBlacklevelNetHeader) == kQVBlacklevelNetHeaderSize);
static_assert(offsetof(SQVBlacklevelNetHeader, mouseX) == 20);
static_assert(offsetof(SQVBlacklevelNetHeader, bSelected) == 28);
static_assert(std::is_trivially_copyable_v<SQVBlacklevelNetHeader>);

struct SQVBlacklevelAdjustSetPlain {
  // The last command executed, or the kind of the last network update.
  int32_t tLastCommand = 0;
  int32_t iSelView = -1;
  float mouseX = -1.0f;
  float mouseY = -1.0f;
  int32_t iReserved = 0;
  // The last record id handed out.
  int32_t iLastViewId = -1;
};
static_assert(std::is_trivially_copyable_v<SQVBlacklevelAdjustSetPlain>);
static_assert(sizeof(SQVBlacklevelAdjustSetPlain) == kQVBlacklevelSetPlainSize);
static_assert(offsetof(SQVBlacklevelAdjustSetPlain, mouseX) == 8);
static_assert(offsetof(SQVBlacklevelAdjustSetPlain, iLastViewId) == 20);

struct SQVBlacklevelAdjustSet : SQVBlacklevelAdjustSetPlain {
  uint64_t qPlainSize = sizeof(SQVBlacklevelAdjustSetPlain);
  SQVBlacklevelDisplayList views;
  SQVBlacklevelDisplayList snapshot;
  // Data bytes of each record while publishing.
  CQVArrayT<int32_t> qViewDataBytes;
  SQVUMA_GUICtrlData lastCommand{};

  SQVBlacklevelAdjustSet() noexcept = default;
  ~SQVBlacklevelAdjustSet() { Free(); }
  SQVBlacklevelAdjustSet(const SQVBlacklevelAdjustSet&) = delete;
  SQVBlacklevelAdjustSet& operator=(const SQVBlacklevelAdjustSet&) = delete;

  // Both lists emptied, the arrays and lastCommand's buffers freed, plain
  // part defaults.
  void Reset() noexcept;
  void Free() noexcept { Reset(); }
  // Both lists and the plain part (not the publishing scratch nor the last
  // command). 1; 0 when a list could not be copied (the set is then reset).
  int CopyFrom(const SQVBlacklevelAdjustSet& source) noexcept;

  // The next record id: one more than the last, restarting at 0.
  int32_t NewViewId() noexcept;
  // The first record of views with that id; null for none.
  SQVBlacklevelAdjust* FindView(int32_t viewId) const noexcept;

  // Adds or refreshes the record of a display calibration (kind 1 with an
  // initialised black-level set over a positive image space). 1; 0 refused;
  // -1 when memory failed.
  int AddFromDisplayCalib(const SQVDisplayCalib* calib) noexcept;
  // The overall gain of every initialised record (both: snapshot too); 0
  // for a value outside 0..1 or no records.
  int SetAdjustGainAll(float value, int32_t both) noexcept;
  // The sixteen gains, clamped to 0..1 in the caller's array first.
  int SetGainsAll(float* gains, int32_t both) noexcept;
  // Copies the first initialised record's combined bit into the option
  // word; 1 when it changed it.
  int SyncCombinedFlag(uint32_t* options) const noexcept;
  // Control type 81 (init buffer: iSelView, iReserved, record count; work
  // buffer: a 468-byte entry per record, then the contours and points of
  // all records, colours halved). 1; 0 without record or init buffer; -1
  // for another type or when memory failed (record count 0).
  int WriteGuiState(SQVUMA_GUICtrlData* data) noexcept;
  // Applies the network update at cursor (32-byte header, maybe a contour
  // set) to the record of display; the cursor moves past what was read.
  int ApplyNetUpdate(const uint8_t*& cursor, const uint8_t* end, const SQVBlacklevelNetDisplay* display) noexcept;

  // A command of control type 82. unchanged: set by the caller (1), 0 when
  // the displays must follow a change.
  int ExecuteCommand(int32_t* unchanged, SQVUMA_GUICtrlData* command) noexcept;

  // Takes the BlacklevelAdjust children of element over into the matching
  // records (filter: the record id that may take an unmatched element, -1
  // all). 1 a record took data; 0 none; -1 failed.
  int ReadSettings(platform::xml::Node element, const int32_t* fileVersion, int32_t filter) noexcept;

 private:
  SQVBlacklevelAdjust* Selected(int32_t viewId) const noexcept {
    return viewId == iSelView && viewId >= 0 ? FindView(viewId) : nullptr;
  }
  int Done(int32_t code, const SQVUMA_GUICtrlData* command, int result) noexcept;
  // Commands 31 to 34.
  int SaveAll(int32_t* unchanged, const char* path) noexcept;
  int SaveOneAndMap(int32_t* unchanged, int32_t viewId, const char* path) noexcept;
  int Load(int32_t* unchanged, const SQVUMA_GUICtrlData* command, int32_t viewId, const char* path,
           bool one) noexcept;
};

// The settings document without records: declaration (ISO-8859-1), root
// Qelvar, its child settings with version and build. comInitialised is
// always 0 here (there is nothing to initialise). 1; 0 failed.
int QVCreateSettingsDocument(platform::xml::Node* root, platform::xml::Document* document,
                             int32_t* comInitialised) noexcept;

// The exported map's file name: the extension of the path's file-name part
// replaced by ".png", or ".png" appended when the name has none.
std::string QVBlacklevelMapPath(const char* path);
// The decoded overlap level of a packed black-level sample on the 0..1
// scale: n / 7 with n = 8 f - 0.5 for the fractional part f.
float QVBlacklevelOverlapShade(float packed) noexcept;
