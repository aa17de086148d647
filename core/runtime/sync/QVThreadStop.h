#pragma once
// Ending a thread of the core without killing it. The owner first tells the
// thread to stop (its stop or gate event), then waits for it here. A thread
// that does not end in time is abandoned: its end is reported as exit code
// kQVErrHardKill (the code the system gave a terminated thread), the owner
// drops its handle, and the thread keeps everything it can still reach alive
// through its own shared references until it really ends.
// Abandoned threads are remembered, so that a shut-down (or a test) can wait
// for their real end.

#include <cstddef>
#include <cstdint>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/kernel/Thread.h"

// Exit code reported for a thread that had to be abandoned.
inline constexpr uint32_t kQVThreadExitAbandoned = kQVErrHardKill;

// Waits up to timeoutMs for a thread that was told to stop. Returns its exit
// code once it has ended, or kQVThreadExitAbandoned when it still runs (the thread is then
// abandoned, and a warning naming it is logged). A null handle gives 0.
uint32_t QVJoinOrAbandonThread(const platform::kernel::ThreadHandle& thread, uint32_t timeoutMs,
                               const char* name) noexcept;

// Threads abandoned so far that have not ended yet.
size_t QVAbandonedThreadsRunning() noexcept;

// Waits until every thread abandoned so far has ended: 1 all ended, 0 time-out.
int QVWaitAbandonedThreads(uint32_t timeoutMs) noexcept;
