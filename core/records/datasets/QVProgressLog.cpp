#include "core/records/datasets/QVProgressLog.h"

#include <cstring>
#include <new>
#include <unordered_map>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/sync/QVClock.h"

namespace {

constexpr SQVProgressStepEntry kTable1[] = {{0, 0, 0}, {0, 0, 0}};

constexpr SQVProgressStepEntry kTable2[] = {
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 2, 2}, {1, 0, 0}, {1, -1, 1},
    {0, 4, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0},
};

constexpr SQVProgressStepEntry kTable3[] = {
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 2, 1}, {1, 0, 0}, {1, 0, 0},
    {0, 4, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0},
};

constexpr SQVProgressStepTable kTables[] = {
    {kTable1, 2},
    {kTable2, 12},
    {kTable3, 12},
};

// Tables that name each other could nest without end; no real table comes
// near this.
constexpr int kMaxNesting = 64;

SQVProgressNode* MakeNode(const SQVProgressStepEntry& entry, int32_t number, int32_t step) noexcept {
  auto* node = new (std::nothrow) SQVProgressNode;
  if (node == nullptr) return nullptr;
  node->tNode = entry.tNode;
  node->tTable = number;
  node->iStep = step;
  if (entry.tNode == 2) std::memcpy(node->strText, u" ... ", sizeof(u" ... "));
  return node;
}

// Adds the children of parent, made from entry `step` of `table` (number
// `number`), depth levels deep. 1, or 0 on failure.
int32_t AddChildren(SQVProgressLog& log, SQVProgressNode* parent, int32_t number, const SQVProgressStepTable& table,
                    int32_t step, int32_t depth, int nesting) noexcept {
  if (depth == 0) return 1;
  const int32_t q = table.entries[step].qChildren;
  if (q == 0) return 1;
  if (nesting >= kMaxNesting) return 0;

  const SQVProgressStepTable* childTable = &table;
  int32_t childNumber = number;
  int32_t firstChild = step + 1;
  int32_t n = q;
  if (q < 0) {
    childTable = QVGetProgressStepTable(-q);
    if (childTable == nullptr) return 0;
    childNumber = -q;
    firstChild = 0;
    n = 0;
    for (int32_t i = 0; i < childTable->count; ++i) {
      if (childTable->entries[i].bChild == 0) ++n;
    }
  } else if (q > table.count - firstChild) {
    return 0;  // children beyond the table's end
  }

  for (int32_t i = firstChild; i < firstChild + n; ++i) {
    SQVProgressNode* child = MakeNode(childTable->entries[i], childNumber, i);
    if (child == nullptr) return 0;
    child->pParent = parent;
    child->iDepth = parent->iDepth + 1;
    child->pRoot = parent->pRoot != nullptr ? parent->pRoot : parent;
    if (parent->children.Append(child) != 1) {
      delete child;
      return 0;
    }
    log.Append(child);
    if (childTable->entries[i].qChildren != 0 &&
        AddChildren(log, child, childNumber, *childTable, i, depth - 1, nesting + 1) != 1) {
      return 0;
    }
  }
  return 1;
}

void Collapse(SQVProgressNode* node) noexcept {
  node->bActive = 0;
  if (node->bExpanded == 0) return;
  node->bExpanded = 0;
  for (SQVProgressNode* child : node->children) {
    if (child->bActive != 0) Collapse(child);
  }
}

// Eight words, the text, the parent, root and child count.
static_assert(8 * 4 + 72 * sizeof(char16_t) + 3 * 4 == kQVProgressCtrlNodeBytes);

void PutWord(uint8_t* at, int32_t value) noexcept { std::memcpy(at, &value, sizeof value); }

int32_t IndexOf(const SQVProgressNode* node) noexcept { return node != nullptr ? node->iIndex : -1; }

}  // namespace

const SQVProgressStepTable* QVGetProgressStepTable(int32_t number) noexcept {
  return number >= 1 && number <= 3 ? &kTables[number - 1] : nullptr;
}

// --- Node list -----------------------------------------------------------

void SQVProgressNodeList::Append(SQVProgressNode* node) noexcept {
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

void SQVProgressNodeList::Clear() noexcept {
  while (first != nullptr) {
    SQVProgressNode* const next = first->next;
    delete first;
    first = next;
  }
  last = nullptr;
  cursor = nullptr;
  count = 0;
}

SQVProgressNode* SQVProgressNodeList::NodeAt(int32_t index) const noexcept {
  if (index < 0) return nullptr;
  int32_t i = 0;
  for (SQVProgressNode* n = first; n != nullptr; n = n->next, ++i) {
    if (i == index) return n;
  }
  return nullptr;
}

int32_t SQVProgressNodeList::PositionOf(const SQVProgressNode* node) const noexcept {
  if (node == nullptr) return -1;
  int32_t i = 0;
  for (const SQVProgressNode* n = first; n != nullptr; n = n->next, ++i) {
    if (n == node) return i;
  }
  return -1;
}

bool SQVProgressNodeList::Assign(const SQVProgressNodeList& source) noexcept {
  if (&source == this) return true;
  if (source.first == nullptr) {
    Clear();
    return true;
  }
  try {
    // Source node -> position, and this list's nodes by position, so that
    // retargeting stays linear.
    std::unordered_map<const SQVProgressNode*, int32_t> positions;
    CQVArrayT<SQVProgressNode*> targets;
    SQVProgressNode* into = first;
    int32_t position = 0;
    for (const SQVProgressNode* n = source.first; n != nullptr; n = n->next, ++position) {
      positions.emplace(n, position);
      SQVProgressNode* node = into;
      if (node == nullptr) {
        node = new (std::nothrow) SQVProgressNode;
        if (node == nullptr) throw std::bad_alloc();
        Append(node);
      } else {
        into = into->next;
      }
      if (targets.Append(node) != 1) throw std::bad_alloc();
      node->tNode = n->tNode;
      node->iIndex = n->iIndex;
      node->iDepth = n->iDepth;
      node->bActive = n->bActive;
      node->bExpanded = n->bExpanded;
      node->bNoSelect = n->bNoSelect;
      node->tTable = n->tTable;
      node->iStep = n->iStep;
      std::memcpy(node->strText, n->strText, sizeof node->strText);
      node->iOwnerValue = n->iOwnerValue;
      node->iOwnerCode = n->iOwnerCode;
      node->pOwnerData = n->pOwnerData;
    }
    // Surplus nodes of this list.
    SQVProgressNode* keptLast = targets[targets.count - 1];
    while (keptLast->next != nullptr) {
      SQVProgressNode* const surplus = keptLast->next;
      keptLast->next = surplus->next;
      delete surplus;
    }
    last = keptLast;
    count = position;

    auto target = [&](const SQVProgressNode* link) -> SQVProgressNode* {
      if (link == nullptr) return nullptr;
      const auto found = positions.find(link);
      return found != positions.end() ? targets[static_cast<uint64_t>(found->second)] : nullptr;
    };
    SQVProgressNode* node = first;
    for (const SQVProgressNode* n = source.first; n != nullptr; n = n->next, node = node->next) {
      node->pParent = target(n->pParent);
      node->pRoot = target(n->pRoot);
      node->children.count = 0;
      if (n->children.count != 0 && node->children.SetCapacity(n->children.count, false) != 1) {
        throw std::bad_alloc();
      }
      for (const SQVProgressNode* child : n->children) {
        SQVProgressNode* const mapped = target(child);
        if (mapped != nullptr) node->children.Append(mapped);
      }
    }
    cursor = first;
    return true;
  } catch (...) {
    Clear();
    return false;
  }
}

// --- Log -------------------------------------------------------------------

void SQVProgressLog::Clear() noexcept {
  ClearNodes();
  tTable = 0;
  tmChanged = 0;
}

void SQVProgressLog::ClearNodes() noexcept {
  SQVProgressNodeList::Clear();
  // A current node outside the list would be left dangling.
  pCurrent = nullptr;
}

int32_t SQVProgressLog::Reset(int32_t number) noexcept {
  Clear();
  if (QVGetProgressStepTable(number) == nullptr) return 0;
  tTable = number;
  tmChanged = static_cast<uint32_t>(QVGetTimeMs());
  return 1;
}

int32_t SQVProgressLog::AddStep(SQVProgressNode** out, int32_t step, const SQVProgressStepTable* table,
                                int32_t depth) noexcept {
  if (out != nullptr) *out = nullptr;
  // A step outside the table would read past its end.
  if (tTable < 1 || tTable > 3 || table == nullptr || table->entries == nullptr || step < 0 ||
      step >= table->count) {
    return 0;
  }
  SQVProgressNode* node = MakeNode(table->entries[step], tTable, step);
  if (node == nullptr) return 0;
  Append(node);
  if (out != nullptr) *out = node;
  const int32_t result = depth != 0 ? AddChildren(*this, node, tTable, *table, step, depth, 0) : 1;
  int32_t i = 0;
  for (SQVProgressNode* n = first; n != nullptr; n = n->next) n->iIndex = i++;
  tmChanged = static_cast<uint32_t>(QVGetTimeMs());
  return result;
}

int32_t SQVProgressLog::Select(int32_t step, int32_t number) noexcept {
  if (first == nullptr || step < 0 || number < 1 || number > 3) return 0;
  SQVProgressNode* node = first;
  while (node != nullptr && (node->bNoSelect != 0 || node->iStep != step || node->tTable != number)) {
    node = node->next;
  }
  if (node == nullptr || node == pCurrent) return 0;
  if (pCurrent != nullptr) {
    SQVProgressNode* const old = pCurrent;
    const bool same = node->pParent == old->pParent;
    SetActive(old, !same, 0);
    node->bActive = 1;
    if (same) {
      pCurrent = node;
      return 1;
    }
  }
  node->bActive = 1;
  for (SQVProgressNode* a = node->pParent; a != nullptr; a = a->pParent) {
    a->bActive = 1;
    a->bExpanded = 1;
  }
  pCurrent = node;
  return 1;
}

void SQVProgressLog::SetActive(SQVProgressNode* node, bool withAncestors, int32_t value) noexcept {
  if (node == nullptr) return;
  node->bActive = value;
  if (withAncestors) {
    for (SQVProgressNode* a = node->pParent; a != nullptr; a = a->pParent) {
      a->bActive = value;
      a->bExpanded = value;
    }
  }
  if (value != 0) {
    pCurrent = node;
    return;
  }
  if (node->bExpanded != 0) {
    node->bExpanded = 0;
    for (SQVProgressNode* child : node->children) {
      if (child->bActive != 0) Collapse(child);
    }
  }
}

int32_t SQVProgressLog::ToGuiCtrl(SQVUMA_GUICtrlData* ctrl) const noexcept {
  if (ctrl == nullptr || ctrl->initBuffer == nullptr || ctrl->initSize < kQVProgressCtrlInitBytes ||
      ctrl->type != kQVGUICtrlProgressLog) {
    return 0;
  }
  uint8_t* const init = ctrl->initBuffer;
  PutWord(init, tTable);
  std::memcpy(init + 4, &tmChanged, sizeof tmChanged);
  PutWord(init + 8, IndexOf(pCurrent));
  PutWord(init + 12, count);
  if (first == nullptr) {
    QVDestroyWorkBuffer(ctrl);
    return 1;
  }
  // A buffer of exactly the nodes' size: the front end reads the work size.
  const size_t size = static_cast<size_t>(count) * kQVProgressCtrlNodeBytes;
  QVDestroyWorkBuffer(ctrl);
  if (QVCreateWorkBuffer(ctrl, size, nullptr) != 1) return -1;
  std::memset(ctrl->workBuffer, 0, size);
  uint8_t* at = ctrl->workBuffer;
  for (const SQVProgressNode* n = first; n != nullptr && at + kQVProgressCtrlNodeBytes <= ctrl->workBuffer + size;
       n = n->next, at += kQVProgressCtrlNodeBytes) {
    const int32_t words[8] = {n->tNode, n->iIndex, n->iDepth, n->bActive, n->bExpanded, n->bNoSelect, n->tTable,
                              n->iStep};
    std::memcpy(at, words, sizeof words);
    std::memcpy(at + 32, n->strText, sizeof n->strText);
    PutWord(at + 176, IndexOf(n->pParent));
    PutWord(at + 180, IndexOf(n->pRoot));
    PutWord(at + 184, static_cast<int32_t>(n->children.count));
  }
  return 1;
}

int SQVProgressLog::CopyFrom(const SQVProgressLog& other) noexcept {
  if (&other == this) return 1;
  if (!Assign(other)) {
    Clear();
    return 0;
  }
  tTable = other.tTable;
  tmChanged = other.tmChanged;
  pCurrent = NodeAt(other.PositionOf(other.pCurrent));
  return 1;
}
