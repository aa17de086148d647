#pragma once
// Synchronous requests (17 to 44) carry their payload in the reply slot; a
// handler answers -1 to one that came without (a forwarding that had none to
// give).

#include <cstdint>

#include "core/runtime/agents/QVAgentRequests.h"
#include "core/runtime/sync/QVReplySlot.h"

// True for a synchronous code whose reply slot (the request's pointer) is
// missing or carries no payload.
inline bool QVSyncPayloadMissing(int32_t code, const void* pointer) {
  if (!QVIsSyncRequest(static_cast<uint32_t>(code))) return false;
  const auto* slot = static_cast<const SQVReplySlot*>(pointer);
  return slot == nullptr || slot->payload == nullptr;
}
