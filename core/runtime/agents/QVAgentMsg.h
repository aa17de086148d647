#pragma once
// One queued agent request and the agent's request queue. Every agent owns
// one queue; any thread posts to it under the agent's queue guard and only
// the agent's own thread takes requests out (see CQVAgent::PostRequest and
// CQVAgent::PopRequest).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "core/runtime/agents/QVAgentRequests.h"
#include "core/runtime/base/QVRingQueue.h"

// The code of an empty queue slot, skipped when requests are taken; it is
// the code of the default idle request.
inline constexpr uint32_t kQVEmptySlotCode = kQVAgentReqIdle;

struct SQVAgentMsg {
  uint32_t code = kQVEmptySlotCode;
  // A reply slot for synchronous codes, otherwise a payload whose meaning the
  // code defines (some codes carry an id in it).
  void* pointer = nullptr;
  // The receiver's trigger mask when the request was posted; the loop drops
  // start requests whose mask changed since.
  uint32_t extra = 0;
};
static_assert(sizeof(void*) == 8);
static_assert(std::is_trivially_copyable_v<SQVAgentMsg>);
static_assert(sizeof(SQVAgentMsg) == 24);
static_assert(offsetof(SQVAgentMsg, code) == 0);
static_assert(offsetof(SQVAgentMsg, pointer) == 8);
static_assert(offsetof(SQVAgentMsg, extra) == 16);

// The agent's request queue. Posters append to the waiting ring under the
// queue guard. The agent's loop takes every waiting request in one go (one
// hold of the guard: the rings swap buffers) into its hand and then handles
// them in order without the guard. Taken requests stay queued until the loop
// handles them: until then a flush answers them, a removal drops them and a
// post of the same request merges with the last of them, exactly as before
// they were taken. The loop claims each one by turning its code into the
// empty-slot code with one atomic step; a removal or a flush claims it the
// same way (under the guard), so each is handled or dropped exactly once.
//
// Both rings grow by doubling and never move what they hold, so a loop that
// falls behind catches up in time linear in its backlog.
struct SQVAgentMsgQueue {
  static constexpr uint64_t kInitialEntries = 10;

  // Posted and not yet taken. Guard.
  CQVRingQueueT<SQVAgentMsg> waiting{kInitialEntries};
  // Taken by the loop, handled from inHandNext on. The rings' fields change
  // only under the guard (by the loop's take, or a flush that frees them
  // while no loop runs); the codes of entries in hand change only through
  // ClaimAt.
  CQVRingQueueT<SQVAgentMsg> inHand;
  // The loop's position in hand: entries before it are handled (or
  // removed). Written by the loop only; others read a lower bound of it.
  std::atomic<uint64_t> inHandNext{0};

  // --- The loop (the agent's own thread). ---
  // Guard held. When nothing is left in hand, the waiting requests become
  // the ones in hand. True when there are requests in hand.
  bool TakeWaiting() noexcept;
  // Without the guard: the next request in hand, claimed. 1 taken, 0 none
  // left in hand.
  int NextInHand(SQVAgentMsg* out) noexcept;

  // --- Everyone else: guard held. ---
  // The last queued request (in hand or waiting), copied into *out; false
  // when nothing is queued.
  bool Last(SQVAgentMsg* out) const noexcept;
  // Appends to the waiting ring. 1, or 0 without memory.
  int Append(const SQVAgentMsg& m) noexcept { return waiting.Push(m); }
  // Calls fn(copy of the request) for every queued request in order.
  template <typename Fn>
  void ForEach(Fn fn) const {
    for (uint64_t i = FirstInHand(); i < inHand.Count(); ++i) {
      const SQVAgentMsg m = Load(i);
      if (m.code != kQVEmptySlotCode) fn(m);
    }
    for (uint64_t i = 0; i < waiting.Count(); ++i) fn(*waiting.At(i));
  }
  // Removes every queued request for which pred(request) holds, in order,
  // keeping the order of the rest; pred sees each queued request once. How
  // many were removed. A request the loop claims meanwhile is not removed.
  template <typename Pred>
  uint64_t RemoveIf(Pred pred) {
    uint64_t removed = 0;
    for (uint64_t i = FirstInHand(); i < inHand.Count(); ++i) {
      const SQVAgentMsg m = Load(i);
      if (m.code != kQVEmptySlotCode && pred(m) && ClaimAt(i, nullptr)) ++removed;
    }
    return removed + waiting.RemoveIf(pred);
  }
  // Empties the queue, calling fn(request) for every queued request first;
  // with freeBuffers (no loop may run) both rings are freed.
  template <typename Fn>
  void Flush(bool freeBuffers, Fn fn) {
    for (uint64_t i = FirstInHand(); i < inHand.Count(); ++i) {
      SQVAgentMsg m;
      if (ClaimAt(i, &m)) fn(m);
    }
    for (uint64_t i = 0; i < waiting.Count(); ++i) fn(*waiting.At(i));
    waiting.Clear();
    if (freeBuffers) {
      waiting.Release();
      inHand.Release();
      inHandNext.store(0, std::memory_order_relaxed);
    }
  }
  // Nothing waiting (requests in hand do not count).
  bool NothingWaiting() const noexcept { return waiting.IsEmpty(); }

 private:
  uint64_t FirstInHand() const noexcept { return inHandNext.load(std::memory_order_relaxed); }
  // The entry in hand at i, its code read atomically.
  SQVAgentMsg Load(uint64_t i) const noexcept;
  // Turns the code of entry i into the empty-slot code unless it is that
  // already; true (and the entry in *out) for the one call that did.
  bool ClaimAt(uint64_t i, SQVAgentMsg* out) noexcept;
};

// The queue guard: a plain mutex, held only while the queue changes (never
// across a wait), so a poster or the loop never sleeps on it for long.
struct SQVQueueGuard {
  // 1 while the agent is created.
  std::atomic<int32_t> valid{0};
  std::mutex mutex;

  // 1 created, 0 when it exists already.
  int Create() noexcept { return valid.exchange(1, std::memory_order_acq_rel) == 0 ? 1 : 0; }
  void Destroy() noexcept { valid.store(0, std::memory_order_release); }
  bool Exists() const noexcept { return valid.load(std::memory_order_acquire) != 0; }
  void lock() { mutex.lock(); }
  bool try_lock() { return mutex.try_lock(); }
  void unlock() { mutex.unlock(); }
};
