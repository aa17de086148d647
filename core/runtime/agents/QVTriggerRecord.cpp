#include "core/runtime/agents/QVTriggerRecord.h"

#include "core/runtime/sync/QVReplySlot.h"

void SQVTriggerRecord::ClearKeepMask() {
  SQVReplySlot* slot = startReply;
  startReply = nullptr;
  readyBits = 0;
  clearBits = 0;
  setBits = 0;
  if (slot != nullptr) {
    slot->Answer(0);
  }
}

void SQVTriggerRecord::Clear() {
  ClearKeepMask();
  SetMask(0);
}

void SQVTriggerRecord::Complete(int32_t result) {
  if (clearBits != 0) {
    SetMask((Mask() & ~clearBits) | setBits);
  }
  clearBits = 0;
  setBits = 0;
  readyBits = 0;
  SQVReplySlot* slot = startReply;
  startReply = nullptr;
  if (slot != nullptr) {
    slot->Answer(result);
  }
}
