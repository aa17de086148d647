#pragma once
// The calibration-set entry: the compact summary of one calibration set
// (projector and camera, when it was made, method options, edge blend,
// partial-content position, the formats of its three bitmaps, one scatter
// slot per display calibration, compound ids). Setup files keep one per
// calibration set as the attributes and first children of its CalibSet
// element; the idle scheduler's state file and transfer buffers keep it raw
// (406,792 bytes). Names, compound ids, device labels and view sizes are
// taken from it all over the core.
//
// Field names used elsewhere for the same fields:
//   the two calibration-set words     uid, uidOrigin
//   the calibration-set state word    _fKindOf (the projector mask's kind)
//   the working mark                  iWorkIndex (the work index)
//   the scatter slot's key            SQVScatterCalibInfo::uid
//   the slot's bytPerCalib            SQVScatterCalibInfo::szDynData
//
// An entry is a plain value (trivially copyable) that its holder guards. At
// 400 KB it does not belong on a thread's stack: hold it in an array or on
// the heap.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVBlendParam.h"
#include "core/records/params/QVCalibOptions.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/records/params/QVPartCntInfo.h"
#include "core/records/params/QVScatterCalibInfo.h"
#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/records/QVIdMap.h"
#include "platform/wintypes/WinTypes.h"
#include "platform/xml/Node.h"

inline constexpr uint32_t kQVCalibSetEntryBinarySize = 406'792;
inline constexpr int32_t kQVScatterSlotCount = 128;
// Units of the buffer GetDisplayName fills.
inline constexpr size_t kQVDisplayNameUnits = 128;

// Kinds GetCompoundId answers for.
inline constexpr int32_t kQVCompoundKindDisplay = 3;
inline constexpr int32_t kQVCompoundKindSuper = 4;

struct SQVCalibSetEntry {
  // Copied from the calibration set; in memory and raw only.
  uint64_t uid;
  int64_t uidOrigin;
  // Local wall-clock time the calibration was made.
  platform::SYSTEMTIME tmCreated;
  // The projector (display) and the camera of the calibration.
  SQVDeviceDesc PrjInfo;
  SQVDeviceDesc CamInfo;
  // Formats of the calibration set's projector, camera and 3D-map bitmaps;
  // in memory and raw only.
  SQVImgFormat PrjBMPDef;
  SQVImgFormat CamBMPDef;
  SQVImgFormat Map3DBMPDef;
  // fExtCalib bit 0x2 marks a display compound, 0x800 a super compound; 0x1
  // counts as 0x2 for GetCompoundId only.
  SQVCalibOptions MethDesc;
  SQVBlendParam EdgeBlend;
  SQVPartCntInfo PartCntInfo;
  // One slot per display calibration in the set's order; the used slots come
  // first and the list ends at the first slot whose bSuitable is 0. In a
  // super compound a slot with tScatterCorr 2 stands for a member compound
  // whose id is its tileID.
  SQVScatterCalibInfo ScatterCalibInfo[kQVScatterSlotCount];
  // Copied from the calibration set; in memory and raw only.
  int32_t _fKindOf;
  // The compound data set the calibration belongs to, the display compound
  // and the super compound; -1 none.
  int32_t uidCompoundDS;
  int32_t compoundID;
  int32_t superCompoundID;
  // Name of the calibration's source; at most 259 units.
  char16_t strSrcW[260];
  // A selection mark or order number of the list operations; cleared before
  // an entry is written, never in the element.
  int32_t iWorkIndex;
  // Bytes of the calibration set's data.
  int32_t bytPerCalib;

  // The reset state (InitCalibSetEntry).
  SQVCalibSetEntry() noexcept;

  // Fills the CalibSet element the caller created: the attributes
  // uidCompoundDS, compoundID, superCompoundID, bytPerCalib, strSrcW and
  // tmCreated (the file time of the calendar time, 100 ns since 1601 with no
  // time-zone step, as unsigned decimal; 0 when the calendar time is none),
  // then the children PrjInfo, CamInfo, MethDesc, EdgeBlend, PartCntInfo and
  // one ScatterCalibInfo for each of the first min(slotCount, 128) slots.
  // The bitmap formats, uid, uidOrigin, _fKindOf and iWorkIndex are not
  // written. 1 written; 0 when element is not an element (nothing written);
  // -1 when an attribute or a child could not be written (the rest is still
  // written).
  int WriteXml(platform::xml::Node element, uint32_t slotCount) const;

  // Resets the entry and reads a CalibSet element. An integer whose text does
  // not convert to a signed 32-bit number keeps its reset value; a strSrcW
  // longer than 259 units stays empty. A tmCreated that is missing, 0, not a
  // number or no calendar time becomes the current local time. The first
  // PrjInfo, CamInfo, MethDesc (read with fileVersion), EdgeBlend and
  // PartCntInfo children are read where present; the first 128
  // ScatterCalibInfo children fill slots 0, 1, ... (with fileVersion; a
  // slot's own refusals are not reported here). fileVersion is the setup
  // file's major, minor, revision and build (null: none stated). 1 read; 0
  // when element is not an element (the entry untouched).
  int ReadXml(platform::xml::Node element, const int32_t* fileVersion);

  // The name a user knows the calibration by, into text (kQVDisplayNameUnits
  // units): PrjInfo's descStr; else strSrcW (more than 127 units: text left
  // empty and 0); else "Display Compound %i" with compoundID for bit 0x2;
  // else "Super Compound %i" with superCompoundID for bit 0x800; else
  // "unknown device". 1, or 0 for a null text.
  int GetDisplayName(char16_t* text) const;

  // A short name for file and export names: strSrcW as UTF-8 unless it is
  // empty or begins with "Display Compound " or "Super Compound "; then
  // "DSC-<superCompoundID>" for bit 0x800, else "DC-<compoundID>" for bit
  // 0x2, else "SD".
  std::string GetShortName() const;

  // A label of the projector: PrjInfo's descStr as UTF-8; else, for a split
  // display (splitRowQ and splitColQ above 0), "D<n>-<splitRow>x<splitCol>";
  // else "D<n>", with n PrjInfo's display number.
  std::string GetDeviceLabel() const;

  // The compound id of a kind: for bit 0x800 superCompoundID for kind 4 and
  // -1 for kind 3; else for bit 0x2 or 0x1 compoundID for kind 3 and
  // superCompoundID for kind 4; -1 otherwise and for other kinds.
  int32_t GetCompoundId(int32_t kind) const noexcept;

  // Gives compoundID, superCompoundID and, for a super compound (bit 0x800),
  // the tileID of every used slot with tScatterCorr 2 new values through the
  // id map of one save (QVRemapId). 1 done; 0 at the first id that fails
  // (offset 0 with an id of 0 or more, or no memory), the ids changed so far
  // kept.
  int RemapCompoundIds(int32_t offset, CQVIdMap& idMap) noexcept;

  // The size in pixels of the view the calibration's content is laid out on:
  // the camera bitmap's size when its type is 8 or less or 39 to 50 and both
  // are positive; else PrjInfo's rDimW x rDimH when tCorrGeom is 0; else from
  // V = viewDimMax and aspect (width over height): V x V/aspect for aspect
  // 1 or more, V*aspect x V above 1e-7, else V x V, in float and cut toward
  // zero. 1 when both are positive, else 0 (also for a null width or
  // height).
  int GetViewSize(int32_t* width, int32_t* height, float aspect) const;

  // The 406,792-byte raw form, little-endian, every gap zero. 1 done; 0 for
  // an unusable cursor; -1 when the entry does not fit (nothing written or
  // read, the cursor stays). Unpack reads the whole entry and ends every text
  // at its last unit; a bitmap format (the entry's three and each slot's)
  // that is not what its size and type derive is left all zero, as a format
  // read from a file must not drive an allocation.
  int Pack(CQVByteWriter& cursor) const noexcept;
  int Unpack(CQVByteReader& cursor) noexcept;
};

static_assert(std::is_standard_layout_v<SQVCalibSetEntry>);
static_assert(std::is_trivially_copyable_v<SQVCalibSetEntry>);
static_assert(sizeof(SQVCalibSetEntry) == kQVCalibSetEntryBinarySize);
static_assert(offsetof(SQVCalibSetEntry, uid) == 0);
static_assert(offsetof(SQVCalibSetEntry, uidOrigin) == 8);
static_assert(offsetof(SQVCalibSetEntry, tmCreated) == 16);
static_assert(offsetof(SQVCalibSetEntry, PrjInfo) == 32);
static_assert(offsetof(SQVCalibSetEntry, CamInfo) == 1488);
static_assert(offsetof(SQVCalibSetEntry, PrjBMPDef) == 2944);
static_assert(offsetof(SQVCalibSetEntry, CamBMPDef) == 3072);
static_assert(offsetof(SQVCalibSetEntry, Map3DBMPDef) == 3200);
static_assert(offsetof(SQVCalibSetEntry, MethDesc) == 3328);
static_assert(offsetof(SQVCalibSetEntry, EdgeBlend) == 3656);
static_assert(offsetof(SQVCalibSetEntry, PartCntInfo) == 3796);
static_assert(offsetof(SQVCalibSetEntry, ScatterCalibInfo) == 3816);
static_assert(offsetof(SQVCalibSetEntry, _fKindOf) == 406'248);
static_assert(offsetof(SQVCalibSetEntry, uidCompoundDS) == 406'252);
static_assert(offsetof(SQVCalibSetEntry, compoundID) == 406'256);
static_assert(offsetof(SQVCalibSetEntry, superCompoundID) == 406'260);
static_assert(offsetof(SQVCalibSetEntry, strSrcW) == 406'264);
static_assert(offsetof(SQVCalibSetEntry, iWorkIndex) == 406'784);
static_assert(offsetof(SQVCalibSetEntry, bytPerCalib) == 406'788);

// Sets the reset state: every byte zero except PrjInfo's and CamInfo's resID,
// uidCompoundDS, compoundID and superCompoundID, which are -1 (the device
// descriptions' other fields are zero too, not their own reset values).
// Returns entry (null for null).
SQVCalibSetEntry* InitCalibSetEntry(SQVCalibSetEntry* entry) noexcept;
