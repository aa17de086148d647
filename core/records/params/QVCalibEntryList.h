#pragma once
// The calibrations the core knows (the idle scheduler's calibration
// resources, the calibrations an export task works on) as a list of nodes,
// each wrapping one calibration-set entry with a small header and a few tail
// values, and the control data of type 21 through which front ends receive
// the list.
//
// The list does not lock: the data set that holds it serialises access.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVCalibSetEntry.h"
#include "core/runtime/base/QVList.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/wintypes/WinTypes.h"

// Bit of SQVCalibEntryNode::fNode: the node is marked.
inline constexpr uint32_t kQVCalibNodeMarked = 0x4;
// A node counts as usable in the type-21 header when fNode has no bit
// outside these.
inline constexpr uint32_t kQVCalibNodeUsableBits = 0x990;

inline constexpr uint32_t kQVCalibInfoEntrySize = 1208;
inline constexpr uint32_t kQVCalibInfoInitSize = 16;

// The plain part of a node: cleared and copied as one block.
struct SQVCalibEntryNodePlain {
  int32_t iHead0;
  // Reported to the front end.
  int32_t iHeadA;
  int32_t iHeadB;
  // kQVCalibNode... bits.
  uint32_t fNode;
  SQVCalibSetEntry entry;
  uint64_t qTail[2];
  // Reported to the front end; -1 none.
  int32_t iTail;
  uint32_t tailWord;
};
static_assert(std::is_trivially_copyable_v<SQVCalibEntryNodePlain>);
static_assert(offsetof(SQVCalibEntryNodePlain, entry) == 16);
static_assert(offsetof(SQVCalibEntryNodePlain, qTail) == 16 + kQVCalibSetEntryBinarySize);
static_assert(offsetof(SQVCalibEntryNodePlain, iTail) == 32 + kQVCalibSetEntryBinarySize);
static_assert(sizeof(SQVCalibEntryNodePlain) == 40 + kQVCalibSetEntryBinarySize);

// At 400 KB a node lives on the heap (New, Delete).
struct SQVCalibEntryNode : SQVCalibEntryNodePlain {
  uint64_t qPlainSize;
  SQVCalibEntryNode* next;
  SQVCalibEntryNode* prev;

  SQVCalibEntryNode() noexcept { Init(); }
  SQVCalibEntryNode(const SQVCalibEntryNode&) = delete;
  SQVCalibEntryNode& operator=(const SQVCalibEntryNode&) = delete;

  // A new node from the heap (Init done); null when memory is short.
  static SQVCalibEntryNode* New() noexcept;
  // Frees the node; null is ignored. The node must not be in a list.
  static void Delete(SQVCalibEntryNode* node) noexcept;

  // Plain-size word set, links null, then Reset. Returns this.
  SQVCalibEntryNode* Init() noexcept;
  // Header words 0; the entry all zero except PrjInfo.resID,
  // CamInfo.resID, uidCompoundDS, compoundID and superCompoundID, which
  // are -1 (the device descriptions' own defaults are not restored); tail
  // words 0, iTail -1. Links and plain-size word stay.
  void Reset() noexcept;
  // The name the node list of the data sets uses for Reset.
  void Clear() noexcept { Reset(); }
  // The plain part as bytes; cannot fail. 1.
  int CopyFrom(const SQVCalibEntryNode& source) noexcept;
};

// The one list of calibration-entry nodes (the record-list template): the
// data sets of the calibration commerce task and of the network-use
// information copy it with Assign.
using SQVCalibEntryNodeList = CQVListT<SQVCalibEntryNode, &SQVCalibEntryNode::next, &SQVCalibEntryNode::prev>;

// The node list with the words its control data of type 21 reports.
struct SQVCalibEntryList : SQVCalibEntryNodeList {
  // 0: the list says nothing (its control data carries no entries).
  int32_t bValid = 0;
  // Reported to the front end in the type-21 header.
  int32_t iReportA = 0;
  int32_t iReportB = 0;

  // Links node (not in any list) behind the last one; the list owns it
  // from then on. 1, or 0 for a null node.
  int Append(SQVCalibEntryNode* node) noexcept { return SQVCalibEntryNodeList::Append(node) ? 1 : 0; }
  // Frees every node, front to back; first, last, cursor and count 0. The
  // validity word and the two reported values stay.
  void DeleteAll() noexcept { SQVCalibEntryNodeList::Clear(); }
  // Sets kQVCalibNodeMarked on the index-th node (0 first). 1, or 0 for a
  // negative index or one not below the count.
  int Mark(int32_t index) noexcept;
  // Fills ctrl as control data of type 21: a 16-byte init buffer
  // (SQVCalibInfoCtrlInit) and, for a valid list, one SQVCalibInfoEntry per
  // node in list order in the work buffer (a list that is not valid, or
  // has no nodes, leaves no work buffer). 1; 0 for a null record or when
  // memory is short.
  int ToCtrlData(SQVUMA_GUICtrlData* ctrl) const noexcept;
};

// As DeleteAll, and the validity word and the two reported values become 0.
// Null is ignored.
void QVClearTaskNodeList(SQVCalibEntryList* list) noexcept;

// The init buffer of control data 21.
struct SQVCalibInfoCtrlInit {
  // Nodes whose fNode has no bit outside kQVCalibNodeUsableBits.
  int32_t qUsable;
  int32_t iReportA;
  int32_t qEntries;
  int32_t iReportB;
};
static_assert(std::is_trivially_copyable_v<SQVCalibInfoCtrlInit>);
static_assert(sizeof(SQVCalibInfoCtrlInit) == kQVCalibInfoInitSize);

// One node as the work buffer of control data 21 holds it. Every byte not
// named is zero.
struct SQVCalibInfoEntry {
  // PrjInfo.descStr of the entry.
  char16_t descStr[128];
  uint8_t reserved0[520];
  int32_t iHeadB;
  uint32_t fNode;
  // PrjInfo.rDimW, rDimH.
  int32_t rDimW;
  int32_t rDimH;
  // PrjInfo's split position and split counts.
  int32_t splitRow;
  int32_t splitCol;
  int32_t splitRowQ;
  int32_t splitColQ;
  // PrjInfo.iSysEnum.
  int32_t iSysEnum;
  // MethDesc.fExtCalib (0x2 display compound, 0x800 super compound).
  int32_t fExtCalib;
  int32_t compoundID;
  int32_t superCompoundID;
  // The node's second tail word.
  uint64_t qTail1;
  // PrjInfo.resID.
  int32_t resID;
  int32_t reserved1;
  // PrjInfo.hDevice.
  uint64_t hDevice;
  // kQVCompoundKindDisplay, kQVCompoundKindSuper or 0.
  int32_t kind;
  int32_t iTail;
  platform::SYSTEMTIME tmCreated;
  int32_t iHeadA;
  uint8_t reserved2[24];
  // A 64-bit value at an unaligned offset, as two halves: all bits set.
  uint32_t allOnes[2];
  uint32_t zero[2];
  // PrjInfo.splitOrgDispW, splitOrgDispH when splitRowQ and splitColQ are
  // both above 0, else 0.
  int32_t splitOrgDispW;
  int32_t splitOrgDispH;
  uint8_t reserved3[268];
  // 1.0 each.
  float factor[3];
  uint32_t reserved4;
};
static_assert(std::is_trivially_copyable_v<SQVCalibInfoEntry>);
static_assert(sizeof(SQVCalibInfoEntry) == kQVCalibInfoEntrySize);
static_assert(offsetof(SQVCalibInfoEntry, iHeadB) == 776);
static_assert(offsetof(SQVCalibInfoEntry, fNode) == 780);
static_assert(offsetof(SQVCalibInfoEntry, rDimW) == 784);
static_assert(offsetof(SQVCalibInfoEntry, splitRow) == 792);
static_assert(offsetof(SQVCalibInfoEntry, iSysEnum) == 808);
static_assert(offsetof(SQVCalibInfoEntry, fExtCalib) == 812);
static_assert(offsetof(SQVCalibInfoEntry, compoundID) == 816);
static_assert(offsetof(SQVCalibInfoEntry, superCompoundID) == 820);
static_assert(offsetof(SQVCalibInfoEntry, qTail1) == 824);
static_assert(offsetof(SQVCalibInfoEntry, resID) == 832);
static_assert(offsetof(SQVCalibInfoEntry, reserved1) == 836);
static_assert(offsetof(SQVCalibInfoEntry, hDevice) == 840);
static_assert(offsetof(SQVCalibInfoEntry, kind) == 848);
static_assert(offsetof(SQVCalibInfoEntry, iTail) == 852);
static_assert(offsetof(SQVCalibInfoEntry, tmCreated) == 856);
static_assert(offsetof(SQVCalibInfoEntry, iHeadA) == 872);
static_assert(offsetof(SQVCalibInfoEntry, allOnes) == 900);
static_assert(offsetof(SQVCalibInfoEntry, zero) == 908);
static_assert(offsetof(SQVCalibInfoEntry, splitOrgDispW) == 916);
static_assert(offsetof(SQVCalibInfoEntry, factor) == 1192);
