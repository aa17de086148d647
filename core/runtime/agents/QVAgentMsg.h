#pragma once
// One queued agent request and the agent's request queue. Every agent owns
// one queue; any thread posts to it under the agent's queue guard and only
// the agent's own thread takes requests out (see CQVAgent::PostRequest and
// CQVAgent::PopRequest).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/agents/QVAgentRequests.h"
#include "core/runtime/base/QVQueue.h"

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

// The request queue grows by 10 entries and moves its unread entries to the
// front once 40 have been taken; fresh slots hold the empty-slot code.
struct QVAgentMsgQueueTraits : QVQueueTraits<SQVAgentMsg> {
  static constexpr QVNewSlots kNewSlots = QVNewSlots::kDefault;
  static constexpr uint64_t kGrowStep = 10;
  static constexpr uint64_t kCompactAt = 40;
};

// headIndex is the read index, endIndex the count of entries written
// (including those already read).
struct SQVAgentMsgQueue : CQVQueueT<SQVAgentMsg, QVAgentMsgQueueTraits> {
  static constexpr uint64_t kInitialEntries = 10;
  SQVAgentMsgQueue() noexcept : CQVQueueT(kInitialEntries) {}
};
