#pragma once
// Who controls an input agent (a member of CQVActiveAgent and
// CQVPassiveAgent): the current controller is the input agent's owner; the
// stack holds the scheduler agents waiting for control, the last entry on
// top. Control moves with request 30 (a SQVHandOverRecord), is granted with
// request 5 and revoked with request 6.
//
// The stack is changed by the input agent's own thread, under its entity
// lock (a release may run while another thread reads the owner field).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/runtime/agents/QVAgentLinkList.h"
#include "core/runtime/base/QVArray.h"

class CQVAgent;

struct SQVHandOverRecord {
  int32_t agentId = -1;
  // The agent that takes control; null gives control up.
  CQVAgent* taker = nullptr;
  // Written by the receiver.
  int32_t error = 0;
  int32_t linkValue = 0;
  int32_t transfer = 0;
  int32_t ownership = 0;
};
static_assert(sizeof(SQVHandOverRecord) == 32);
static_assert(offsetof(SQVHandOverRecord, taker) == 8);
static_assert(offsetof(SQVHandOverRecord, error) == 16);
static_assert(offsetof(SQVHandOverRecord, linkValue) == 20);
static_assert(offsetof(SQVHandOverRecord, transfer) == 24);
static_assert(offsetof(SQVHandOverRecord, ownership) == 28);

struct SQVControlStack {
  // 1 valid.
  int32_t state = 0;
  int32_t ownId = -1;
  CQVAgent* owner = nullptr;
  // The current controller's link value (bit 0: direct hand-over allowed,
  // bit 1: others may queue).
  int32_t linkValue = 0;
  CQVArrayT<SQVLinkEntry> waiting;

  // Request 30 from sender, run under the input agent's entity lock.
  // 1 control changed or given up, 0 queued, -1 refused (error in the record:
  // 12, 13, 43, 49, or those of NextController).
  int HandleRequest(std::atomic<CQVAgent*>& controller, CQVAgent* sender, SQVHandOverRecord* record,
                    uint32_t timeoutMs);
  // The released agent leaves the stack; when it was the controller the next
  // one takes over. 1; 0 not valid or null; -1 control could not be handed on.
  int RemoveAgent(std::atomic<CQVAgent*>& controller, CQVAgent* agent, uint32_t timeoutMs);
  // Hands control to the highest waiting scheduler agent that is still
  // registered (one of type 20 only when nobody else waits below it), which
  // gets request 5 and link value 2. 1 (error 0, or 81 when nobody
  // qualified: no controller then); -1 (errors 12, 17, 59: no controller).
  int NextController(std::atomic<CQVAgent*>& controller, int32_t* error, uint32_t timeoutMs);
  // Tells every waiting agent that control is revoked (request 6); the
  // entries stay. 1 told, 0 nobody waits, -1 not valid.
  int RevokeAll(uint32_t timeoutMs);
  // RevokeAll without time limit, then frees the stack; not valid. 1.
  int Destroy();

 private:
  bool Push(CQVAgent* agent, int32_t entryLinkValue);
  void Revoke(uint32_t timeoutMs);
};
