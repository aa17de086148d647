#pragma once
// A background task of the HTTP control interface: an active flag and the
// thread that carries it out. The control pages ask whether one still runs
// before they start another of the same kind.

#include <atomic>
#include <cstdint>

#include "platform/kernel/Thread.h"

struct SQVTaskThread {
  std::atomic<int32_t> bActive{0};
  platform::kernel::ThreadHandle thread;
};

// 1 when the task's flag is set and its thread has not ended yet (a wait of
// no time on it times out), else 0.
int QVIsTaskThreadRunning(const SQVTaskThread& task);
