#include "core/runtime/agents/QVForwardTable.h"

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVAgentMsg.h"
#include "core/runtime/sync/QVReplySlot.h"

#include <vector>

int SQVForwardTable::Toggle(SQVReplySlot* slot) {
  if (state != 1 || slot == nullptr || slot->payload == nullptr) return 0;
  const auto& e = *static_cast<const SQVForwardEntry*>(slot->payload);
  const std::lock_guard hold(mutex);
  CQVArrayT<SQVForwardEntry>* l = e.list == 0 ? &list0 : (e.list == 1 ? &list1 : nullptr);
  if (l == nullptr) return 0;
  for (uint64_t i = 0; i < l->count; ++i) {
    const SQVForwardEntry& x = (*l)[i];
    if (x.installer == e.installer && x.target == e.target && x.host == e.host && x.list == e.list &&
        x.code == e.code && x.pointer == e.pointer) {
      return l->RemoveAt(i) == 1 ? 1 : -1;
    }
  }
  SQVForwardEntry* added = l->Append(&e);
  if (added == nullptr) return -1;
  added->active = 1;
  return 1;
}

int SQVForwardTable::Post(int32_t list, uint32_t timeoutMs) {
  struct SDue {
    CQVEntityRef<CQVAgent> target;
    // The installer owns the reply slot of a synchronous entry.
    CQVEntityRef<CQVAgent> installer;
    uint32_t code;
    void* pointer;
  };
  std::vector<SDue> due;
  {
    const std::lock_guard hold(mutex);
    if (state != 1) return 0;
    const CQVArrayT<SQVForwardEntry>* l = list == 0 ? &list0 : (list == 1 ? &list1 : nullptr);
    if (l == nullptr) return 0;
    for (const SQVForwardEntry& e : *l) {
      if (e.active == 0 || e.target == nullptr) continue;
      due.push_back({CQVEntityRef<CQVAgent>::TryTake(e.target), CQVEntityRef<CQVAgent>::TryTake(e.installer),
                     e.code, e.pointer});
    }
  }
  int result = 1;
  for (const SDue& d : due) {
    if (!d.target || d.target->PostRequest(d.code, timeoutMs, nullptr, d.pointer) != 1) result = -1;
    if (QVIsSyncRequest(d.code) && d.pointer != nullptr) static_cast<SQVReplySlot*>(d.pointer)->Reset();
  }
  return result;
}
