#pragma once
// Stand-in for the progress log of a network calibration (a tree of steps
// kept as a node list in creation order), with what the progress data set
// needs: a whole-log copy and clearing. The behaviour-progress records
// replace this file when they are built; names and operations stay.

#include <cstdint>

#include "core/runtime/base/QVArray.h"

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

struct SQVProgressLog {
  int32_t tTable = 0;
  uint32_t tmChanged = 0;
  SQVProgressNode* pCurrent = nullptr;
  SQVProgressNode* first = nullptr;
  SQVProgressNode* last = nullptr;
  SQVProgressNode* cursor = nullptr;
  int32_t count = 0;

  SQVProgressLog() = default;
  ~SQVProgressLog() { Clear(); }
  SQVProgressLog(const SQVProgressLog&) = delete;
  SQVProgressLog& operator=(const SQVProgressLog&) = delete;

  // Appends a node (from new) at the end of the node list; its iIndex
  // becomes its position.
  void Append(SQVProgressNode* node) noexcept;
  // Deletes every node and clears the header.
  void Clear() noexcept;
  // Makes this log a copy of other: the header and every node, the links
  // (parent, root, children, current) pointing into the copy at the same
  // positions. 1, or 0 when memory ran out (this log is then empty).
  int CopyFrom(const SQVProgressLog& other) noexcept;
  // The node at a position; null outside.
  SQVProgressNode* NodeAt(int32_t index) const noexcept;
};
