#include "core/records/datasets/QVCntBoardObservers.h"

#include <cstdint>
#include <new>

#include "core/records/datasets/QVDataSetItems.h"

bool SQVCntObserverNode::IsObservedBy(const CQVAgent* agent) const noexcept {
  for (CQVAgent* a : agents) {
    if (a == agent) return true;
  }
  return false;
}

SQVCntObserverNode* SQVCntObserverList::FindSlot(int32_t slotId) const noexcept {
  for (SQVCntObserverNode* n = nodes.first; n != nullptr; n = n->next) {
    if (n->iSlotId == slotId) return n;
  }
  return nullptr;
}

SQVCntObserverNode* SQVCntObserverList::FindProducer(const CQVAgent* producer) const noexcept {
  if (producer == nullptr) return nullptr;
  for (SQVCntObserverNode* n = nodes.first; n != nullptr; n = n->next) {
    if (n->producer == producer) return n;
  }
  return nullptr;
}

int SQVCntObserverList::Update(int32_t slotId, const CQVArrayT<int32_t>& ids, CQVAgent* agent,
                               CQVArrayT<SQVCntObserverNode*>* due) noexcept {
  if (agent == nullptr) return 0;
  bool any = false;
  // The request's slot first, then its ids.
  for (uint64_t i = 0; i <= ids.count; ++i) {
    const int32_t id = i == 0 ? slotId : ids[i - 1];
    if (id < 0) continue;
    any = true;
    SQVCntObserverNode* node = FindSlot(id);
    if (node == nullptr) {
      node = new (std::nothrow) SQVCntObserverNode;
      if (node == nullptr) return -1;
      node->iSlotId = id;
      nodes.PushBack(node);
    }
    if (node->IsObservedBy(agent)) continue;
    if (node->agents.Append(agent) != 1) return -1;
    if (node->producer != nullptr && due != nullptr) {
      bool listed = false;
      for (SQVCntObserverNode* d : *due) listed = listed || d == node;
      if (!listed && due->Append(node) != 1) return -1;
    }
  }
  return any ? 1 : 0;
}

namespace {

void RemoveFrom(CQVArrayT<CQVAgent*>& agents, const CQVAgent* agent) noexcept {
  for (uint64_t i = 0; i < agents.count;) {
    if (agents[i] == agent) {
      agents.RemoveAt(i);
    } else {
      ++i;
    }
  }
}

}  // namespace

void SQVCntObserverList::RemoveObserver(const CQVAgent* agent) noexcept {
  if (agent == nullptr) return;
  for (SQVCntObserverNode* n = nodes.first; n != nullptr;) {
    SQVCntObserverNode* const next = n->next;
    RemoveFrom(n->agents, agent);
    if (n->agents.count == 0 && n->producer == nullptr) nodes.Remove(n);
    n = next;
  }
}

void SQVCntObserverList::DropProducer(SQVCntObserverNode* node) noexcept {
  if (node == nullptr) return;
  node->producer = nullptr;
  if (node->agents.count == 0) nodes.Remove(node);
}

void SQVCntObserverList::RemoveAgent(const CQVAgent* agent) noexcept {
  if (agent == nullptr) return;
  RemoveObserver(agent);
  while (SQVCntObserverNode* n = FindProducer(agent)) DropProducer(n);
}

int SQVCntObserverList::Notify(const SQVCntObserverNode& node, CQVItemDataSet& board) {
  int reached = 0;
  void* const boardId = reinterpret_cast<void*>(static_cast<intptr_t>(board.id));
  for (CQVAgent* a : node.agents) {
    if (board.PostToAgent(a, kQVAgentReqContentBoardChanged, boardId) == 1) ++reached;
  }
  return reached;
}
