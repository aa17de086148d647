#include "core/runtime/agents/QVAgentMsg.h"

namespace {

// The code of an entry in hand is the one field that changes while others
// look at it: the loop claims entries without the guard.
std::atomic_ref<uint32_t> CodeOf(const SQVAgentMsg& m) noexcept {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m.code));
}

}  // namespace

SQVAgentMsg SQVAgentMsgQueue::Load(uint64_t i) const noexcept {
  const SQVAgentMsg& e = *inHand.At(i);
  SQVAgentMsg m;
  m.code = CodeOf(e).load(std::memory_order_acquire);
  m.pointer = e.pointer;
  m.extra = e.extra;
  return m;
}

bool SQVAgentMsgQueue::ClaimAt(uint64_t i, SQVAgentMsg* out) noexcept {
  SQVAgentMsg& e = *inHand.At(i);
  // Codes only ever turn into the empty-slot code, so one exchange claims.
  const uint32_t c = CodeOf(e).exchange(kQVEmptySlotCode, std::memory_order_acq_rel);
  if (c == kQVEmptySlotCode) return false;
  if (out != nullptr) {
    out->code = c;
    out->pointer = e.pointer;
    out->extra = e.extra;
  }
  return true;
}

bool SQVAgentMsgQueue::TakeWaiting() noexcept {
  uint64_t i = inHandNext.load(std::memory_order_relaxed);
  while (i < inHand.Count() && Load(i).code == kQVEmptySlotCode) ++i;
  if (i < inHand.Count()) {
    inHandNext.store(i, std::memory_order_relaxed);
    return true;
  }
  // The emptied hand's buffer takes the next posts: nothing is copied.
  inHand.Clear();
  inHand.Swap(waiting);
  inHandNext.store(0, std::memory_order_relaxed);
  return !inHand.IsEmpty();
}

int SQVAgentMsgQueue::NextInHand(SQVAgentMsg* out) noexcept {
  uint64_t i = inHandNext.load(std::memory_order_relaxed);
  const uint64_t n = inHand.Count();
  while (i < n) {
    const bool taken = ClaimAt(i, out);
    inHandNext.store(++i, std::memory_order_relaxed);
    if (taken) return 1;
  }
  return 0;
}

bool SQVAgentMsgQueue::Last(SQVAgentMsg* out) const noexcept {
  if (!waiting.IsEmpty()) {
    *out = *waiting.Back();
    return true;
  }
  const uint64_t first = FirstInHand();
  for (uint64_t i = inHand.Count(); i > first; --i) {
    const SQVAgentMsg m = Load(i - 1);
    if (m.code != kQVEmptySlotCode) {
      *out = m;
      return true;
    }
  }
  return false;
}
