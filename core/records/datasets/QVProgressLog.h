#pragma once
// The progress log of a network calibration: a tree of steps kept as a node
// list in creation order (depth first), built from constant step tables by
// the calibration agent and exported to the front end as control data of
// type 36. The log takes no lock of its own; its users hold the progress
// data set's lock while they change or read it.

#include <cstdint>

#include "core/runtime/base/QVArray.h"

struct SQVUMA_GUICtrlData;

// The control type of the log for the front end: four words in the init
// buffer, one 188-byte record per node in the work buffer.
inline constexpr uint32_t kQVGUICtrlProgressLog = 36;
inline constexpr uint32_t kQVProgressCtrlInitBytes = 16;
inline constexpr uint32_t kQVProgressCtrlNodeBytes = 188;

// One entry of a step table. bChild 1: a child of an earlier entry, never a
// top-level step. qChildren m > 0: the next m entries are its children; -k:
// its children are the top-level entries of step table k; 0: none.
struct SQVProgressStepEntry {
  int32_t bChild;
  int32_t qChildren;
  int32_t tNode;
};

struct SQVProgressStepTable {
  const SQVProgressStepEntry* entries;
  int32_t count;
};

// Step tables 1 to 3; null for another number.
const SQVProgressStepTable* QVGetProgressStepTable(int32_t number) noexcept;

struct SQVProgressNode {
  int32_t tNode = 0;
  int32_t iIndex = 0;
  int32_t iDepth = 0;
  int32_t bActive = 0;
  int32_t bExpanded = 0;
  int32_t bNoSelect = 0;
  int32_t tTable = 0;
  int32_t iStep = 0;
  char16_t strText[72] = {};
  int32_t iOwnerValue = 0;
  int32_t iOwnerCode = -1;
  void* pOwnerData = nullptr;
  SQVProgressNode* pParent = nullptr;
  SQVProgressNode* pRoot = nullptr;
  CQVArrayT<SQVProgressNode*> children;
  // The log's node list.
  SQVProgressNode* next = nullptr;
  SQVProgressNode* previous = nullptr;
};

// The nodes of a log in list order. The list owns its nodes.
struct SQVProgressNodeList {
  SQVProgressNode* first = nullptr;
  SQVProgressNode* last = nullptr;
  SQVProgressNode* cursor = nullptr;
  int32_t count = 0;

  SQVProgressNodeList() = default;
  ~SQVProgressNodeList() { Clear(); }
  SQVProgressNodeList(const SQVProgressNodeList&) = delete;
  SQVProgressNodeList& operator=(const SQVProgressNodeList&) = delete;

  // Appends a node (from new) at the end; its iIndex becomes its position.
  void Append(SQVProgressNode* node) noexcept;
  // Deletes every node.
  void Clear() noexcept;
  // The node at a position; null outside.
  SQVProgressNode* NodeAt(int32_t index) const noexcept;
  // The position of a node of this list; -1 for null or a foreign node.
  int32_t PositionOf(const SQVProgressNode* node) const noexcept;
  // Makes this list equal to source: nodes copied into the existing ones in
  // order, new ones appended, surplus ones deleted; every parent, root and
  // child link then designates the node of this list at the position the
  // source's link had in the source (links out of the source become null or
  // are dropped). The cursor goes to the first node. false when memory ran
  // out (the list is then empty).
  bool Assign(const SQVProgressNodeList& source) noexcept;
};

struct SQVProgressLog : SQVProgressNodeList {
  // Step table of the top-level steps, 1 to 3; 0 for an empty log.
  int32_t tTable = 0;
  // Millisecond tick of the last reset or top-level step.
  uint32_t tmChanged = 0;
  SQVProgressNode* pCurrent = nullptr;

  SQVProgressLog() = default;
  ~SQVProgressLog() { Clear(); }

  // Deletes every node and clears the header.
  void Clear() noexcept;
  // Deletes every node; tTable and tmChanged stay. The current node goes
  // with the nodes.
  void ClearNodes() noexcept;
  // Clears the log; 1 when number is 1 to 3 (it becomes tTable, tmChanged
  // now), else 0 with the log left empty.
  int32_t Reset(int32_t number) noexcept;
  // Adds a top-level step made from entry step of table, with depth levels
  // of sub-steps (0 none, negative all). 1 done; 0 refused (no log table,
  // null table, step outside the table) or failed. out gets the new node,
  // null when refused. Every node is renumbered and tmChanged set.
  int32_t AddStep(SQVProgressNode** out, int32_t step, const SQVProgressStepTable* table, int32_t depth) noexcept;
  // Makes the first selectable node of that step and table the current one,
  // clearing the flags of the old branch. 1 changed; 0 nothing changed.
  int32_t Select(int32_t step, int32_t number) noexcept;
  // Sets (value not 0, the node becomes current) or clears the active state
  // of a node, with its ancestors' active and expanded states when asked.
  // Clearing an expanded node collapses its active descendants.
  void SetActive(SQVProgressNode* node, bool withAncestors, int32_t value) noexcept;
  // Fills control data of type 36. 1 filled; 0 no record, no init buffer
  // (or a short one) or another type; -1 the work buffer could not be had.
  int32_t ToGuiCtrl(SQVUMA_GUICtrlData* ctrl) const noexcept;
  // Makes this log a copy of other: header, nodes and links at the same
  // positions. 1, or 0 when memory ran out (this log is then empty).
  int CopyFrom(const SQVProgressLog& other) noexcept;
};
