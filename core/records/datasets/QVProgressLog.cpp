#include "core/records/datasets/QVProgressLog.h"

#include <cstring>
#include <new>

void SQVProgressLog::Append(SQVProgressNode* node) noexcept {
  node->next = nullptr;
  node->previous = last;
  if (last != nullptr) {
    last->next = node;
  } else {
    first = node;
  }
  last = node;
  node->iIndex = count++;
}

void SQVProgressLog::Clear() noexcept {
  while (first != nullptr) {
    SQVProgressNode* const next = first->next;
    delete first;
    first = next;
  }
  last = nullptr;
  cursor = nullptr;
  pCurrent = nullptr;
  count = 0;
  tTable = 0;
  tmChanged = 0;
}

SQVProgressNode* SQVProgressLog::NodeAt(int32_t index) const noexcept {
  if (index < 0) return nullptr;
  int32_t i = 0;
  for (SQVProgressNode* n = first; n != nullptr; n = n->next, ++i) {
    if (i == index) return n;
  }
  return nullptr;
}

namespace {

// The position of a node of the log; -1 for null or a node of no position.
int32_t PositionOf(const SQVProgressLog& log, const SQVProgressNode* node) {
  if (node == nullptr) return -1;
  int32_t i = 0;
  for (const SQVProgressNode* n = log.first; n != nullptr; n = n->next, ++i) {
    if (n == node) return i;
  }
  return -1;
}

}  // namespace

int SQVProgressLog::CopyFrom(const SQVProgressLog& other) noexcept {
  if (&other == this) return 1;
  Clear();
  // The nodes first, then their links by position.
  for (const SQVProgressNode* n = other.first; n != nullptr; n = n->next) {
    auto* copy = new (std::nothrow) SQVProgressNode;
    if (copy == nullptr || copy->children.SetCapacity(n->children.count == 0 ? 1 : n->children.count, false) != 1) {
      delete copy;
      Clear();
      return 0;
    }
    copy->tNode = n->tNode;
    copy->iDepth = n->iDepth;
    copy->bActive = n->bActive;
    copy->bExpanded = n->bExpanded;
    copy->bNoSelect = n->bNoSelect;
    copy->tTable = n->tTable;
    copy->iStep = n->iStep;
    std::memcpy(copy->strText, n->strText, sizeof(copy->strText));
    copy->iOwnerValue = n->iOwnerValue;
    copy->iOwnerCode = n->iOwnerCode;
    copy->pOwnerData = n->pOwnerData;
    Append(copy);
  }
  SQVProgressNode* copy = first;
  for (const SQVProgressNode* n = other.first; n != nullptr; n = n->next, copy = copy->next) {
    copy->pParent = NodeAt(PositionOf(other, n->pParent));
    copy->pRoot = NodeAt(PositionOf(other, n->pRoot));
    for (const SQVProgressNode* child : n->children) {
      SQVProgressNode* mapped = NodeAt(PositionOf(other, child));
      if (mapped != nullptr) copy->children.Append(mapped);
    }
  }
  tTable = other.tTable;
  tmChanged = other.tmChanged;
  pCurrent = NodeAt(PositionOf(other, other.pCurrent));
  cursor = NodeAt(PositionOf(other, other.cursor));
  return 1;
}
