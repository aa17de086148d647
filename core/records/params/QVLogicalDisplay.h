#pragma once
// Logical displays: several physical displays, possibly driven by several
// cores, shown as one surface laid out in a grid of rows and columns. Each
// member display sits in one cell; the grid's column widths, row heights,
// offsets and total size are derived from the members (the topology) and
// the presentation agents cut one content image into the members' parts.
//
// A logical display the system creates is named by an identifier of the form
// "ABSDEVICE\DISPLAY\{GUID}\0000"; its first component tells it apart from
// an operating-system display identifier.
//
// The records carry no locks; their owners (data sets, the environment, the
// agents) serialise access.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

struct SQVDisplayContent;
struct SQVUMA_GUICtrlData;

inline constexpr int32_t kQVLogicalNameChars = 72;
inline constexpr int32_t kQVLogicalIdChars = 260;
inline constexpr int32_t kQVLogicalInfoChars = 4096;

// A grid with more cells than this is refused like one whose arrays cannot
// grow: rows and columns come from files and other cores.
inline constexpr int64_t kQVMaxLogicalDisplayCells = 65536;

// The first component of the identifiers of logical displays.
inline constexpr char16_t kQVLogicalDisplayIdPrefix[] = u"ABSDEVICE";

// ---------------------------------------------------------------------------
// A display of a remote core as that core reports it (an entry of its
// control data of type 34). Home: the remote-core controller.

struct SQVRemoteDisplayDesc {
  int32_t iDisplayNo = -1;
  int32_t iSecondKey = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  char core[kQVDesktopCoreChars] = {};
  // The remote-core controller's own values.
  int32_t iCtrlIndex = -1;
  int32_t iCtrlLink = -1;
  int32_t iCtrlKind = 5;
  int32_t iCtrlType = 47;
};
static_assert(std::is_standard_layout_v<SQVRemoteDisplayDesc>);
static_assert(std::is_trivially_copyable_v<SQVRemoteDisplayDesc>);

// ---------------------------------------------------------------------------

// Member fState bits.
inline constexpr uint32_t kQVMemberRemoteDesc = 0x1;
inline constexpr uint32_t kQVMemberInfoGiven = 0x2;
inline constexpr uint32_t kQVMemberRotationGiven = 0x4;

struct SQVLogicalDisplayMember {
  int32_t iRow = -1;
  int32_t iCol = -1;
  // The display's handle on its core; not stored in files.
  uint64_t hDisplay = 0;
  int32_t posX = 0;
  int32_t posY = 0;
  int32_t sizeX = 0;
  int32_t sizeY = 0;
  char16_t hwID[kQVLogicalIdChars] = {};
  // Address of the driving core; empty for the local core.
  char core[kQVDesktopCoreChars] = {};
  uint32_t fState = 0;
  // The identification text the display's core reports (a small XML text).
  char strInfo[kQVLogicalInfoChars] = {};
  // Quarter turns; meaningful with kQVMemberRotationGiven.
  int32_t qRotation = 0;
  SQVRemoteDisplayDesc remoteDesc;

  void Init() noexcept { *this = SQVLogicalDisplayMember{}; }
  // iRow and iCol not negative, a core or a hardware id, a size above 0.
  int32_t IsValid() const noexcept;
  // 0 for null; 1 for the same non-empty hwID; otherwise 1 exactly when the
  // rectangles and cores are equal.
  int32_t Equals(const SQVLogicalDisplayMember* other) const noexcept;
  // One line of a remote core's display information answer
  //   no,"name",type,width,height,x,y,deviceid,0xhandle,degrees,info,
  // read for the given core. 1 valid; -1 invalid; 0 for a null or empty line
  // or core name. The member is initialised first and again when invalid.
  // Fields hold at most 4095 characters; the rest of a longer one is passed.
  int32_t ParseInfoLine(const char* line, size_t length, const char* coreName) noexcept;
};
static_assert(std::is_standard_layout_v<SQVLogicalDisplayMember>);
static_assert(std::is_trivially_copyable_v<SQVLogicalDisplayMember>);
static_assert(offsetof(SQVLogicalDisplayMember, hDisplay) == 8);
static_assert(offsetof(SQVLogicalDisplayMember, posX) == 16);
static_assert(offsetof(SQVLogicalDisplayMember, hwID) == 32);
static_assert(offsetof(SQVLogicalDisplayMember, core) == 552);
static_assert(offsetof(SQVLogicalDisplayMember, fState) == 624);
static_assert(offsetof(SQVLogicalDisplayMember, strInfo) == 628);
static_assert(offsetof(SQVLogicalDisplayMember, qRotation) == 4724);
static_assert(offsetof(SQVLogicalDisplayMember, remoteDesc) == 4728);

// ---------------------------------------------------------------------------
// The grid geometry derived from the members.

struct SQVDisplayTopologyPlain {
  int32_t bFilled = 0;
  int32_t totalW = 0;
  int32_t totalH = 0;
  int32_t rows = 0;
  int32_t cols = 0;
};

struct SQVDisplayTopology : SQVDisplayTopologyPlain {
  uint64_t qPlainSize = sizeof(SQVDisplayTopologyPlain);
  // rows x cols, row-major: the index of the member in each cell, or -1.
  CQVArrayT<int32_t> cellMap;
  // Per column the widest member, per row the highest.
  CQVArrayT<int32_t> colW;
  CQVArrayT<int32_t> rowH;
  // Offsets of the rows and columns from the surface's top-left corner.
  CQVArrayT<int32_t> rowY;
  CQVArrayT<int32_t> colX;

  SQVDisplayTopology() noexcept = default;
  SQVDisplayTopology(const SQVDisplayTopology&) = delete;
  SQVDisplayTopology& operator=(const SQVDisplayTopology&) = delete;

  // Arrays emptied (memory kept), plain part zeroed.
  void Reset() noexcept;
  // Arrays' memory freed, plain part zeroed.
  void Release() noexcept;
  // Arrays, then the plain part. 1; 0 with this topology reset.
  int32_t CopyFrom(const SQVDisplayTopology& source) noexcept;
};

// ---------------------------------------------------------------------------

// fState bits of a logical display.
inline constexpr uint32_t kQVLogicalTopologyBuilt = 0x1;
inline constexpr uint32_t kQVLogicalContentStateTaken = 0x2;
// fContentStateEx bit: cut the content image into the members' parts.
inline constexpr uint32_t kQVLogicalCutContent = 0x400;

struct SQVLogicalDisplayPlain {
  int32_t bAvailable = 0;
  char name[kQVLogicalNameChars] = {};
  char16_t idString[kQVLogicalIdChars] = {};
  int32_t rows = 0;
  int32_t cols = 0;
  // The calibration entry the presentation agents use; not stored in files.
  int32_t idCalib = -1;
  uint32_t fState = 0;
  uint32_t fContentStateEx = 0;
  // Availability before the current surface definition update; -1 when the
  // update created or changed the logical display.
  int32_t prevAvailable = -1;
};
static_assert(std::is_standard_layout_v<SQVLogicalDisplayPlain>);
static_assert(std::is_trivially_copyable_v<SQVLogicalDisplayPlain>);
static_assert(sizeof(SQVLogicalDisplayPlain) == 620);
static_assert(offsetof(SQVLogicalDisplayPlain, name) == 4);
static_assert(offsetof(SQVLogicalDisplayPlain, idString) == 76);
static_assert(offsetof(SQVLogicalDisplayPlain, rows) == 596);
static_assert(offsetof(SQVLogicalDisplayPlain, cols) == 600);
static_assert(offsetof(SQVLogicalDisplayPlain, idCalib) == 604);
static_assert(offsetof(SQVLogicalDisplayPlain, fState) == 608);
static_assert(offsetof(SQVLogicalDisplayPlain, fContentStateEx) == 612);
static_assert(offsetof(SQVLogicalDisplayPlain, prevAvailable) == 616);

// A 72-byte core name; the empty name stands for the local core.
struct SQVCoreName {
  char name[kQVDesktopCoreChars] = {};
};
static_assert(sizeof(SQVCoreName) == 72);

struct SQVLogicalDisplay : SQVLogicalDisplayPlain {
  uint64_t qPlainSize = sizeof(SQVLogicalDisplayPlain);
  CQVArrayT<SQVLogicalDisplayMember> members;
  SQVDisplayTopology topology;
  SQVLogicalDisplay* next = nullptr;
  SQVLogicalDisplay* previous = nullptr;

  SQVLogicalDisplay() noexcept = default;
  ~SQVLogicalDisplay() = default;
  // Copies go through CopyFrom, which can fail.
  SQVLogicalDisplay(const SQVLogicalDisplay&) = delete;
  SQVLogicalDisplay& operator=(const SQVLogicalDisplay&) = delete;

  // Plain defaults, members and topology empty (memory freed), links null.
  void Init() noexcept;
  // Members and topology emptied (member memory freed), plain defaults.
  void Reset() noexcept;
  // Reset, and the topology's memory freed too.
  void Release() noexcept;
  // Release and free a record from new; null is ignored.
  static void Delete(SQVLogicalDisplay* display) noexcept;

  // name and idString not empty, rows and cols above 0, a member.
  int32_t IsValid() const noexcept;
  // IsValid and bAvailable set: the only logical displays the abstract
  // display agent takes.
  int32_t IsComplete() const noexcept;
  // Members, topology, then the plain part; the links stay. 1; 0 with this
  // record reset.
  int32_t CopyFrom(const SQVLogicalDisplay& source) noexcept;
  // CopyFrom; null resets this record (1).
  int32_t CopyFromOrClear(const SQVLogicalDisplay* source) noexcept;

  // Derives the topology from the valid members inside the grid. 1 (error
  // 0); 0 with kQVErrEntityWrongState for an unusable record,
  // kQVErrCreateDynamicList when the arrays cannot grow (or the grid has
  // more than kQVMaxLogicalDisplayCells cells), kQVErrInitObject for two
  // members in one cell or an empty surface. On failure the topology is
  // empty and fState bit 0 clear.
  int32_t BuildTopology(int32_t* error) noexcept;
  // The distinct cores of the valid members in member order into names
  // (emptied first). 1 when it holds a name; 0 otherwise.
  int32_t GetCoreNames(CQVArrayT<SQVCoreName>& names) const noexcept;
  // The first member with a remote description of that core, display number
  // and second key. 1 with its index; 0 with -1 (nothing is searched for an
  // empty core or a negative display number).
  int32_t FindMemberByDesc(int32_t* index, const char* core, int32_t displayNo, int32_t secondKey) const noexcept;
  // The content of the member that key names, cut from the content of the
  // whole logical display. 1 (error 0); 0 with kQVErrParamMissing (no
  // source, key or topology) or kQVErrObjectNotFound (target untouched),
  // kQVErrCreateImage or kQVErrGetData (target reset, except a kind-2 frame
  // that cannot be wrapped: the target holds the source's plain part).
  int32_t ExtractMemberContent(SQVDisplayContent* target, const SQVDisplayContent* source,
                               const SQVRemoteDisplayDesc* key, int32_t* error) const noexcept;
};

// ---------------------------------------------------------------------------
// The display layout the project manager hands over in control data of type
// 77: the area, its core (empty: local) and its division, with the entries
// in the work buffer.

inline constexpr uint32_t kQVGUICtrlDisplayLayout = 77;

struct SQVDisplayLayoutDesc {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  char core[kQVDesktopCoreChars] = {};
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t entryCount = 0;
  uint8_t reserved[260] = {};
};
static_assert(sizeof(SQVDisplayLayoutDesc) == 360);
static_assert(offsetof(SQVDisplayLayoutDesc, core) == 16);
static_assert(offsetof(SQVDisplayLayoutDesc, rows) == 88);
static_assert(offsetof(SQVDisplayLayoutDesc, entryCount) == 96);

struct SQVDisplayLayoutEntry {
  int32_t iRow = 0;
  int32_t iCol = 0;
  char16_t name[kQVDesktopNameChars] = {};
  char16_t hwID[kQVLogicalIdChars] = {};
};
static_assert(sizeof(SQVDisplayLayoutEntry) == 784);
static_assert(offsetof(SQVDisplayLayoutEntry, name) == 8);
static_assert(offsetof(SQVDisplayLayoutEntry, hwID) == 264);

// ---------------------------------------------------------------------------

struct SQVLogicalDisplayList : CQVListT<SQVLogicalDisplay> {
  SQVLogicalDisplay* cursor = nullptr;

  // Deletes every logical display.
  void Clear() noexcept {
    CQVListT::Clear();
    cursor = nullptr;
  }
  // Makes this list a copy of source, reusing its records in order. False
  // with this list cleared when a record cannot be copied or allocated.
  bool Assign(const SQVLogicalDisplayList& source) noexcept;
  // The first single-display logical display (named, identified, 1 x 1,
  // one member) whose member has exactly this rectangle and core. 1 with
  // it; 0 with null (nothing is searched without a size or a core).
  int32_t FindSingleByRect(SQVLogicalDisplay** found, const SQVDisplayRect& rect, const char* core) const noexcept;
  // The same by the member's hardware id (nothing is searched for an empty
  // one).
  int32_t FindSingleByHwID(SQVLogicalDisplay** found, const char16_t* hwID) const noexcept;
  // Brings the single-display logical displays in line with a display
  // layout: found ones are updated and made available, missing ones are
  // created with a new ABSDEVICE identifier and appended. 1 done; 0 when the
  // control data is no complete layout (entries beyond its work buffer
  // included); -1 on failure (earlier entries' changes stay).
  int32_t SyncFromLayout(const SQVUMA_GUICtrlData* data) noexcept;
};

// The identifier of a new logical display: "ABSDEVICE\DISPLAY\{GUID}\0000"
// with a fresh GUID, braced and upper case. 1; 0 when no GUID can be had.
int32_t QVMakeLogicalDisplayId(char16_t (&idString)[kQVLogicalIdChars]) noexcept;
