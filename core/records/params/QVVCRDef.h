#pragma once
// The display content rectangles of a kind-3 content space (element VCR):
// every display gets a rectangle in the content space, displays are gathered
// into a tree of groups (root, core groups, display groups), and the raw
// measurements the tree was built from are kept so it can be rebuilt at
// another content size. The tree is held as flat arrays linked by ids.
//
// The record, its copy, its XML element and look-ups are here; building from
// raw data is in QVVCRBuild.cpp, the change requests in QVVCRRequests.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "platform/xml/Node.h"

struct SQVDesktopDisplay;
struct SQVUMA_GUICtrlData;

// Entry kinds (tEl).
inline constexpr int32_t kQVVCRRoot = 0;
inline constexpr int32_t kQVVCRCoreGroup = 1;
inline constexpr int32_t kQVVCRDisplayGroup = 2;
inline constexpr int32_t kQVVCRDisplay = 254;
inline constexpr int32_t kQVVCRUndefined = 255;

// fCntSpaceMode bits; only these five are stored.
inline constexpr uint32_t kQVVCRFixedContent = 1;
inline constexpr uint32_t kQVVCRNativeSingle = 2;
inline constexpr uint32_t kQVVCRNativeGrid = 4;
inline constexpr uint32_t kQVVCRGridPlacement = 8;
inline constexpr uint32_t kQVVCREvenEdges = 16;
inline constexpr uint32_t kQVVCRModeMask = 31;

// The common head of display and group entries.
struct SQVVCRElement {
  int32_t tEl = kQVVCRUndefined;
  // Full rectangle, left/top relative to the parent's full rectangle.
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Part covered by content, relative to the parent's pure rectangle.
  int32_t pureL = 0;
  int32_t pureT = 0;
  int32_t pureW = 0;
  int32_t pureH = 0;
  // Display or group identity, at most 259 UTF-16 units.
  char16_t hwID[260] = {};
  // Grid position of a display in its display group (0 for groups).
  int32_t iRow = 0;
  int32_t iCol = 0;
  int32_t idParent = 0;
  // Display groups: the effective mode bits of their grid.
  uint32_t fParam = 0;

  // The common attributes: hwID (kept empty when longer than 259 units), tEl
  // (missing, negative or above 255 -> 255), left, top, width, height, pureL,
  // pureT, pureW, pureH, iRow, iCol, idParent, fParam; a missing attribute
  // keeps the field. 1, or 0 for a null node.
  int32_t ReadXml(platform::xml::Node node);
};
static_assert(std::is_trivially_copyable_v<SQVVCRElement>);
static_assert(sizeof(SQVVCRElement) == 572);
static_assert(offsetof(SQVVCRElement, hwID) == 36);
static_assert(offsetof(SQVVCRElement, iRow) == 556);
static_assert(offsetof(SQVVCRElement, fParam) == 568);

// One output. A new slot is zero with tEl 255.
struct SQVVCRDisplay {
  SQVVCRElement el;
  // Grid placement results (else 0): overlaps with the neighbouring columns
  // and rows, overlaps of the content rectangles, margins between content
  // and display rectangle.
  int32_t leftO = 0;
  int32_t topO = 0;
  int32_t rightO = 0;
  int32_t bottomO = 0;
  int32_t leftPO = 0;
  int32_t topPO = 0;
  int32_t rightPO = 0;
  int32_t bottomPO = 0;
  int32_t leftPOS = 0;
  int32_t topPOS = 0;
  int32_t rightPOS = 0;
  int32_t bottomPOS = 0;
};
static_assert(std::is_trivially_copyable_v<SQVVCRDisplay>);
static_assert(sizeof(SQVVCRDisplay) == 620);
static_assert(offsetof(SQVVCRDisplay, leftO) == 572);

// One group; the first group of a definition is the root. A new slot is zero
// with tEl 255 and id -1.
struct SQVVCRGroup {
  SQVVCRElement el;
  int32_t id = -1;
  // Grid rows and columns of a display group; 0 for the others.
  int32_t qRow = 0;
  int32_t qCol = 0;
};
static_assert(std::is_trivially_copyable_v<SQVVCRGroup>);
static_assert(sizeof(SQVVCRGroup) == 584);
static_assert(offsetof(SQVVCRGroup, id) == 572);

// One measured display. A new slot is zero.
struct SQVVCRRawData {
  char16_t hwID[260] = {};
  int32_t desktX = 0;
  int32_t desktY = 0;
  int32_t desktW = 0;
  int32_t desktH = 0;
  // Content rectangle as fractions of the content space; stored in XML as
  // the unsigned decimal of the float's bit pattern.
  float cntL = 0.0f;
  float cntT = 0.0f;
  float cntR = 0.0f;
  float cntB = 0.0f;
  // Root entry: rows and columns of outputs; child: its row and column.
  uint32_t gridR = 0;
  uint32_t gridC = 0;
  // Empty for a desktop display (a root entry).
  char16_t parentHWID[260] = {};
  // The computer that drives it, at most 71 bytes.
  char core[72] = {};
};
static_assert(std::is_trivially_copyable_v<SQVVCRRawData>);
static_assert(sizeof(SQVVCRRawData) == 1152);
static_assert(offsetof(SQVVCRRawData, desktX) == 520);
static_assert(offsetof(SQVVCRRawData, cntL) == 536);
static_assert(offsetof(SQVVCRRawData, gridR) == 552);
static_assert(offsetof(SQVVCRRawData, parentHWID) == 560);
static_assert(offsetof(SQVVCRRawData, core) == 1080);

inline constexpr uint64_t kQVVCRDefPlainSize = 24;

struct SQVVCRDef {
  // Plain part, copied as one block.
  // The last group id handed out; -1 after a reset, 0 after the root group.
  int32_t iNextId = -1;
  // Mode bits (kQVVCRModeMask).
  uint32_t fCntSpaceMode = 0;
  // Root group size of the last automatic build.
  int32_t defRootW = 0;
  int32_t defRootH = 0;
  // The content's origin inside the root group (0 or more).
  int32_t shiftX = 0;
  int32_t shiftY = 0;
  uint64_t plainSize = kQVVCRDefPlainSize;
  CQVArrayT<SQVVCRDisplay> Display;
  // The first group is the root.
  CQVArrayT<SQVVCRGroup> Group;
  CQVArrayT<SQVVCRRawData> RawData;

  SQVVCRDef() noexcept = default;
  ~SQVVCRDef() { Release(); }
  SQVVCRDef(const SQVVCRDef&) = delete;
  SQVVCRDef& operator=(const SQVVCRDef&) = delete;

  // Frees the three arrays; iNextId -1, every other plain field 0.
  void Reset() noexcept;
  // Reset (the arrays' memory is freed by it as well).
  void Release() noexcept;
  // Display, Group, RawData, then the plain part. 1, or 0 when an array copy
  // fails (the arrays copied before stay).
  int32_t CopyFrom(const SQVVCRDef& source) noexcept;

  // At least one display and one group entry: only then is the element
  // written, and only then does a content space count as having one.
  bool HasDisplaysAndGroups() const noexcept { return Display.count != 0 && Group.count != 0; }

  // Appends the VCR element: the opening line, one line per display, group
  // and raw-data entry in array order, the closing line; lines end with LF.
  // Wide ids are written as UTF-8. Writes whatever the record holds: the
  // caller asks HasDisplaysAndGroups first. 1 written, -1 when the text
  // cannot grow.
  int32_t WriteXml(std::string& text) const;

  // Reads a VCR element: Reset; fCntSpaceMode (low 5 bits); defRootW,
  // defRootH, shiftX, shiftY only when above 0; Display entries with a
  // non-empty hwID and idParent >= 0; Group entries with id >= 0; RawData
  // entries with a non-empty hwID. A first group other than id 0, idParent 0,
  // tEl 0 rejects the element; the groups are then renumbered 0, 1, 2, ...
  // and parent ids follow. 1 read, 0 for a null node, -1 rejected or out of
  // memory (the definition is then reset). After renumbering the tree is
  // checked: the parent chain of every group must reach the root within as
  // many steps as there are groups (a cycle or a parent that names no group
  // rejects the element); a display whose parent names no group is dropped.
  int32_t ReadXml(platform::xml::Node node);

  // The group with that id; null when none.
  const SQVVCRGroup* FindGroup(int32_t id) const noexcept;
  SQVVCRGroup* FindGroup(int32_t id) noexcept;
  // The display with that hwID (exact); null for an empty id or when none.
  SQVVCRDisplay* FindDisplay(const char16_t* hwID) noexcept;

  // The group that owns an entry: a display gives the group reached by
  // walking up while the entry's tEl is above 2 (id out -1 when that is the
  // display itself), a group gives itself. Rectangle out is the group's own
  // left, top, width, height. 1 found; 0 with a zero rectangle and id -1
  // when the id is empty, unknown or its parent chain breaks. Null outs are
  // skipped.
  int32_t FindOwnerGroup(const char16_t* hwID, int32_t* left, int32_t* top, int32_t* width, int32_t* height,
                         int32_t* id) const noexcept;
  // The overlaps of a display group's columns (bColumns set: each column's
  // leftO) or rows (topO), one int per column or row, taken from the first
  // display found at each index; 0 when there is none. 1; 0 (out emptied)
  // for an unknown group, a group without grid, a 1 x 1 grid or one with more
  // rows or columns than a desktop display can have parts; -1 when out
  // cannot be sized.
  int32_t GetGridOverlaps(int32_t groupId, int32_t bColumns, CQVArrayT<int32_t>& out) const noexcept;

  // Rebuilds the definition from raw display data (QVVCRBuild.cpp). mode:
  // the fCntSpaceMode to build with. bKeepDefault set: (width, height) is the
  // content size and defRootW, defRootH keep their values; clear: the
  // content size comes from the displays' native sizes, (width, height) is
  // the fallback and defRootW, defRootH become the root's size. raw may be
  // this definition's own RawData. 1 built; -1 failed, the definition reset
  // and *error (when given) 21, 37, 43, 48 or 117; 0 on success.
  int32_t BuildFromRawData(uint32_t mode, const CQVArrayT<SQVVCRRawData>& raw, int32_t bKeepDefault,
                           int32_t width, int32_t height, int32_t* error) noexcept;

  // Fits group groupId to the bounding box of its children of kind
  // childKind (254: its displays; else its child groups), moving the
  // children so they keep their absolute places, and continues with the
  // group's parent while childKind is above 0. 1, or 0 when the group or its
  // children are missing. Bounded by the group count (QVVCRRequests.cpp).
  int32_t FitGroup(int32_t groupId, int32_t childKind) noexcept;
  // One change request of control data type 87 (QVVCRRequests.h).
  int32_t HandleRequest(int32_t* changed, const SQVUMA_GUICtrlData* request, int32_t* error) noexcept;

  // The display entry, else the group entry, whose hwID equals the given one
  // (exact, by code unit); null for an empty or missing id or when none.
  const SQVVCRElement* FindElement(const char16_t* hwID) const noexcept;
  // An entry's rectangle in root-group coordinates and the size of its outer
  // group: starts from the entry's own rectangle and size; while the current
  // entry's tEl is above 0, the parent group (by id) is looked up: none ends
  // the walk; the root only gives its size; any other adds its left and top
  // and gives its size. Returns the outermost entry reached.
  const SQVVCRElement* GetElementRect(const SQVVCRElement& entry, int32_t* left, int32_t* top, int32_t* width,
                                      int32_t* height, int32_t* outerWidth,
                                      int32_t* outerHeight) const noexcept;

 private:
  // Every group's parent chain reaches the root (ids are array indices).
  bool ParentChainsReachRoot() const;
};
static_assert(std::is_standard_layout_v<SQVVCRDef>);
static_assert(offsetof(SQVVCRDef, plainSize) == kQVVCRDefPlainSize);
static_assert(offsetof(SQVVCRDef, Display) == 32);

// The script host's description of one output of a warp device: what the
// VCR definition can fill in for it. Flags say which parts are set already.
inline constexpr uint32_t kQVOutputColOverlapsSet = 16;
inline constexpr uint32_t kQVOutputRowOverlapsSet = 32;
inline constexpr uint32_t kQVOutputContentSizeSet = 64;
inline constexpr int32_t kQVOutputMaxOverlaps = 64;

struct SQVWarpOutputDesc {
  uint32_t flags = 0;
  char16_t hwID[260] = {};
  int32_t cntW = 0;
  int32_t cntH = 0;
  int32_t qColOverlap = 0;
  int32_t colOverlap[kQVOutputMaxOverlaps] = {};
  int32_t qRowOverlap = 0;
  int32_t rowOverlap[kQVOutputMaxOverlaps] = {};
};
static_assert(std::is_trivially_copyable_v<SQVWarpOutputDesc>);

// Fills the parts of an output description whose flags are not set: the
// content size and the grid overlaps of the group that owns the output (by
// the output's hwID, else by the desktop display's name or its parts). The
// desktop display may be null; without a definition only its size is used.
// True when a flag was set.
bool QVApplyVCRToDisplayOutput(SQVWarpOutputDesc* output, const SQVDesktopDisplay* desktop,
                               const SQVVCRDef* def) noexcept;
