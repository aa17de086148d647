#pragma once
// The observer list of the content board ("CURRENT_IMGCNTBOARD"): one node
// per content slot with the agent that produces for it and the agents that
// observe it. Observers are told that a slot's image changed by request 83
// carrying the board's data-set id.
//
// The idle scheduler keeps this list with its subscription nodes; the board
// data set updates it from board requests, so its minimal form lives here,
// beside the data set, because the scheduler's folder links above the data
// sets. Beyond recording producers and notifying observers the list has no
// rules of its own yet.
//
// No lock of its own: the board's lock guards it.

#include <cstdint>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

class CQVAgent;
class CQVItemDataSet;

// The request an observer of a content slot receives (pointer: the board's
// data-set id).
inline constexpr uint32_t kQVAgentReqContentBoardChanged = 83;

struct SQVCntObserverNode {
  int32_t iSlotId = -1;
  CQVAgent* producer = nullptr;
  // Each observing agent once.
  CQVArrayT<CQVAgent*> agents;
  SQVCntObserverNode* next = nullptr;
  SQVCntObserverNode* previous = nullptr;

  bool IsObservedBy(const CQVAgent* agent) const noexcept;
};

struct SQVCntObserverList {
  CQVListT<SQVCntObserverNode> nodes;

  SQVCntObserverNode* FindSlot(int32_t slotId) const noexcept;
  SQVCntObserverNode* FindProducer(const CQVAgent* producer) const noexcept;

  // The agent observes the slot and every slot of ids (ids below 0 are
  // skipped); a slot without a node gets one. The nodes this makes due (they
  // gained the agent and have a producer, so there is an image to look at)
  // are appended to due. 1; 0 without an agent or without any slot id; -1
  // when memory ran short (what was added before stays).
  int Update(int32_t slotId, const CQVArrayT<int32_t>& ids, CQVAgent* agent,
             CQVArrayT<SQVCntObserverNode*>* due) noexcept;
  // The agent observes nothing any more; nodes left without observers and
  // producer go.
  void RemoveObserver(const CQVAgent* agent) noexcept;
  // The node loses its producer (and goes when nobody observes it).
  void DropProducer(SQVCntObserverNode* node) noexcept;
  // RemoveObserver, and every node the agent produces for loses it.
  void RemoveAgent(const CQVAgent* agent) noexcept;
  // Posts request 83 with the board's id to every agent of the node through
  // the board (a bounded wait; failures are logged there). The number of
  // agents reached.
  static int Notify(const SQVCntObserverNode& node, CQVItemDataSet& board);

  void Clear() noexcept { nodes.Clear(); }
};
