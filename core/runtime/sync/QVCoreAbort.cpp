#include "core/runtime/sync/QVCoreAbort.h"

namespace {

// Created while the library's statics run, so it exists before any lock is
// created; callers that run earlier still get it through first use. Never
// destroyed: threads abandoned at shut-down may still wait on it while the
// process exits.
const platform::kernel::EventHandle& AbortEvent() {
  static const auto* event = new platform::kernel::EventHandle(platform::kernel::CreateEvent(true, false));
  return *event;
}

[[maybe_unused]] const bool g_createdAtLoad = (AbortEvent(), true);

}  // namespace

const platform::kernel::EventHandle& QVCoreAbortEvent() { return AbortEvent(); }

void QVSetCoreAbort() { AbortEvent()->Set(); }

void QVResetCoreAbort() { AbortEvent()->Reset(); }

bool QVIsCoreAborted() { return AbortEvent()->IsSignalled(); }
