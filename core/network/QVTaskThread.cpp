#include "core/network/QVTaskThread.h"

#include "platform/kernel/Event.h"

int QVIsTaskThreadRunning(const SQVTaskThread& task) {
  if (task.bActive.load(std::memory_order_acquire) == 0 || !task.thread) return 0;
  return platform::kernel::WaitOne(*task.thread, 0) == platform::kernel::kWaitTimeout ? 1 : 0;
}
