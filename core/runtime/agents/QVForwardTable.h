#pragma once
// Requests an agent posts to other agents around every processing cycle (a
// member of every CQVAgent): list 1 before the cycle, list 0 after it.
// Scheduler agents install and remove entries with request 22.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

class CQVAgent;
struct SQVReplySlot;

struct SQVForwardEntry {
  CQVAgent* installer = nullptr;
  CQVAgent* target = nullptr;
  CQVAgent* host = nullptr;
  // 0 after the cycle, 1 before it.
  int32_t list = 0;
  uint32_t code = 0;
  void* pointer = nullptr;
  int32_t active = 0;
};
static_assert(std::is_trivially_copyable_v<SQVForwardEntry>);
static_assert(sizeof(SQVForwardEntry) == 48);
static_assert(offsetof(SQVForwardEntry, list) == 24);
static_assert(offsetof(SQVForwardEntry, code) == 28);
static_assert(offsetof(SQVForwardEntry, pointer) == 32);
static_assert(offsetof(SQVForwardEntry, active) == 40);

// The host's thread reads and changes the table; a closer beside a stuck
// thread empties it, so that the thread, when it returns, posts to no agent
// that was freed meanwhile. The table's mutex guards the lists; posts go out
// after it is released, each target held by a counted reference.
struct SQVForwardTable {
  // 1 valid.
  int32_t state = 0;
  CQVAgent* owner = nullptr;
  CQVArrayT<SQVForwardEntry> list0;
  CQVArrayT<SQVForwardEntry> list1;
  mutable std::mutex mutex;

  // Request 22: the slot's payload is a SQVForwardEntry. An equal entry
  // (installer, target, host, list, code and pointer) is removed, otherwise
  // a copy is appended with its active flag set. 1; -1 on failure; 0 when
  // not valid, without payload or for another list number.
  int Toggle(SQVReplySlot* slot);
  // Posts every active entry of list 0 or 1 to its target with the time-out;
  // reply slots of synchronous entries are reset afterwards. 1, -1 when a
  // post failed, 0 when not valid or another list number.
  int Post(int32_t list, uint32_t timeoutMs);
  // Both lists emptied (buffers kept).
  void Clear() {
    const std::lock_guard hold(mutex);
    list0.Clear();
    list1.Clear();
  }
  // Both lists freed; not valid.
  void Destroy() {
    const std::lock_guard hold(mutex);
    list0.Release();
    list1.Release();
    state = 0;
    owner = nullptr;
  }
  // The agents named in the table (installer and target of every entry,
  // list 1 first), in order, possibly repeated; f runs under the table's
  // mutex (it takes references, it does not post).
  template <typename F>
  void ForEachAgent(F&& f) const {
    const std::lock_guard hold(mutex);
    for (const auto* l : {&list1, &list0}) {
      for (const SQVForwardEntry& e : *l) {
        f(e.installer);
        f(e.target);
      }
    }
  }
};
