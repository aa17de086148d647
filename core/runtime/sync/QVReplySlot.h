#pragma once
// The reply slot of a synchronous request (codes 17 to 44). The sender owns
// the slot, posts it as the request's pointer and waits on its event; the
// receiver stores a result and sets the event.
//
// The slot must stay alive until it has been answered: every way a receiver
// stops answers the requests still queued (with 0). A sender that waits
// without limit (the default) is there for the answer. A sender with a finite
// time-out posts a shared copy instead (Share): it and the receiver each hold
// a share, and whoever lets go last frees the copy. A sender whose time-out
// expires takes its request back out of the queue when it still can;
// otherwise (the receiver took it, or keeps it as a start reply) the late
// answer lands in the copy, never in the sender's own slot.

#include <atomic>
#include <cstdint>

#include "platform/kernel/Event.h"

class CQVAgent;

struct SQVReplySlot {
  // Manual-reset, created not signalled; null for a slot without event.
  platform::kernel::EventHandle event;
  // The agent that sends the request, or the one on whose behalf it is sent.
  CQVAgent* sender = nullptr;
  void* payload = nullptr;
  uint32_t timeout = platform::kernel::kInfinite;
  // Written by the receiver, read by the sender after the wait.
  std::atomic<int32_t> result{0};
  // Shares of a copy made by Share (sender and receiver); 0 for a slot its
  // sender owns.
  std::atomic<int32_t> shares{0};

  // An all-zero slot without event.
  SQVReplySlot() noexcept = default;
  // A slot with its event (Init).
  explicit SQVReplySlot(CQVAgent* senderAgent) { Init(senderAgent); }
  SQVReplySlot(const SQVReplySlot&) = delete;
  SQVReplySlot& operator=(const SQVReplySlot&) = delete;

  // Sender stored, result 0, payload null, time-out infinite and a new event;
  // when no event can be had the slot is all zero (time-out infinite).
  SQVReplySlot& Init(CQVAgent* senderAgent);
  // 1 the event exists or was created; -1 creation failed (slot zeroed).
  int EnsureEvent();
  // Waits for the answer with the slot's time-out: 1 answered, 0 time-out,
  // -2 the wait failed, -1 no event.
  int Wait();
  // Stores the result and sets the event: 1; without event the result
  // becomes -1 and the call returns -1. The slot is not touched after the
  // event is set: its sender may free it at once. A shared copy gives up the
  // receiver's share instead.
  int Answer(int32_t value);
  // A copy of a slot with an event (same event, sender, payload and
  // time-out) held by two shares, for the sender and the receiver; null
  // without event or memory.
  static SQVReplySlot* Share(const SQVReplySlot& from);
  // Gives up one share of a copy made by Share; the last frees it.
  void LetGo();
  // Resets the event and the result (0) for the next receiver; -1 without
  // event.
  int Reset();
  // Drops the event and zeroes the slot (time-out infinite).
  void Close();
  int32_t Result() const { return result.load(std::memory_order_acquire); }
};
