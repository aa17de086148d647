#pragma once
// What an agent's processing cycle waits for: the bits of the trigger mask
// that must all be ready, the ready bits so far, a change of the mask to
// apply when the cycle completes, and the reply slot of the start request
// (23) being processed, answered when the cycle completes.

#include <atomic>
#include <cstdint>

struct SQVReplySlot;

struct SQVTriggerRecord {
  // Read by posting threads (a request's extra value is the receiver's mask
  // at posting time); written only by the agent's own thread.
  std::atomic<uint32_t> triggerMask{0};
  uint32_t readyBits = 0;
  // Pending change: when clearBits is not 0, the completed cycle sets
  // mask := (mask & ~clearBits) | setBits.
  uint32_t clearBits = 0;
  uint32_t setBits = 0;
  SQVReplySlot* startReply = nullptr;

  // Answers a stored start reply with 0 (-1 for a slot without event), then
  // zeroes every field.
  void Clear();
  // As Clear, but the trigger mask keeps its value.
  void ClearKeepMask();
  // End of a cycle: applies the pending mask change, clears it and the ready
  // bits, and answers the stored start reply with the result.
  void Complete(int32_t result);

  uint32_t Mask() const { return triggerMask.load(std::memory_order_acquire); }
  void SetMask(uint32_t mask) { triggerMask.store(mask, std::memory_order_release); }
};
