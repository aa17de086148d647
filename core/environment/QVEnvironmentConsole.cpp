// The environment's front-end message table (part of the interaction part,
// QVEnvironmentInteraction.h): entries the core queues for the front end,
// each told with kQVMsgConsoleEntry and taken by its slot.

#include <algorithm>

#include "core/environment/QVEnvironmentIdentity.h"
#include "core/environment/QVEnvironmentInteraction.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/sync/QVHold.h"
#include "platform/kernel/Clock.h"
#include "platform/messages/MessageQueue.h"

namespace pk = platform::kernel;
namespace pm = platform::messages;

int CQVEnvironmentInteraction::PostConsoleEntry(const SQVConsoleEntry& entry, uint32_t timeoutMs) {
  if (!frame_.IsReady()) return 0;
  pm::WindowId window = pm::kNoWindow;
  int32_t slot = -1;
  {
    CQVHold hold(frame_.lock, true, timeoutMs);
    if (!hold.Held()) return -1;
    window = identity_.FrontendWindow();
    if (window == pm::kNoWindow) return 0;
    for (size_t i = 0; i < consoleEntries_.size(); ++i) {
      if (consoleEntries_[i].slot < 0) {
        slot = static_cast<int32_t>(i);
        break;
      }
    }
    if (slot < 0) {
      if (consoleEntries_.size() >= kQVMaxConsoleEntries) return -1;
      slot = static_cast<int32_t>(consoleEntries_.size());
      consoleEntries_.emplace_back();
    }
    SQVConsoleEntry& stored = consoleEntries_[static_cast<size_t>(slot)];
    stored = entry;
    stored.slot = slot;
    stored.time = pk::GetLocalTime();
    stored.sequence = consoleSequence_++;
  }
  pm::PostMessage(window, kQVMsgConsoleEntry, static_cast<uint64_t>(slot), 0);
  return 1;
}

int CQVEnvironmentInteraction::TakeConsoleEntry(int32_t slot, SQVConsoleEntry* entry, uint32_t timeoutMs) {
  if (!frame_.IsReady() || slot < 0) return 0;
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return -1;
  if (static_cast<size_t>(slot) >= consoleEntries_.size() || consoleEntries_[static_cast<size_t>(slot)].slot < 0)
    return 0;
  if (entry != nullptr) *entry = consoleEntries_[static_cast<size_t>(slot)];
  consoleEntries_[static_cast<size_t>(slot)].slot = -1;
  if (std::all_of(consoleEntries_.begin(), consoleEntries_.end(),
                  [](const SQVConsoleEntry& e) { return e.slot < 0; })) {
    consoleEntries_.clear();
  }
  return 1;
}
