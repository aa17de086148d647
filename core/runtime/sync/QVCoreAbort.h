#pragma once
// The core abort event: one manual-reset event for the whole library. Every
// lock and wait set of the core lists it in its wait set, so signalling it ends
// every such wait with -1. It is set and reset only through the functions
// below (shut-down sets it, start-up resets it).

#include "platform/kernel/Event.h"

// The event, created not signalled on first use (thread-safe) and alive for
// the rest of the process.
const platform::kernel::EventHandle& QVCoreAbortEvent();

// Signals the abort event: every core wait in progress or to come ends with -1
// until QVResetCoreAbort.
void QVSetCoreAbort();
void QVResetCoreAbort();
bool QVIsCoreAborted();
