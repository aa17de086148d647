#include "core/runtime/sync/QVThreadStop.h"

#include <mutex>
#include <vector>

#include "core/runtime/base/QVLogFile.h"
#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

namespace {

// Never destroyed: abandoned threads may still run while the process exits.
struct AbandonedThreads {
  std::mutex mutex;
  std::vector<pk::ThreadHandle> threads;
};

AbandonedThreads& Abandoned() noexcept {
  static auto* list = new AbandonedThreads();
  return *list;
}

// Drops the handles of threads that have ended; the caller holds the mutex.
void PruneEnded(std::vector<pk::ThreadHandle>& threads) {
  std::erase_if(threads, [](const pk::ThreadHandle& t) { return !t->IsRunning(); });
}

}  // namespace

uint32_t QVJoinOrAbandonThread(const pk::ThreadHandle& thread, uint32_t timeoutMs,
                               const char* name) noexcept {
  if (!thread) return 0;
  if (pk::WaitOne(*thread, timeoutMs) == pk::kWaitObject0) return thread->ExitCode();
  LogPrintf(0, 1, "Thread \"%s\" did not end within %u ms and was abandoned (exit code %u).",
            name != nullptr ? name : "", timeoutMs, kQVThreadExitAbandoned);
  try {
    AbandonedThreads& list = Abandoned();
    std::lock_guard lock(list.mutex);
    PruneEnded(list.threads);
    list.threads.push_back(thread);
  } catch (...) {
    // Without memory the thread is only not remembered; it still ends on its own.
  }
  return kQVThreadExitAbandoned;
}

size_t QVAbandonedThreadsRunning() noexcept {
  AbandonedThreads& list = Abandoned();
  std::lock_guard lock(list.mutex);
  PruneEnded(list.threads);
  return list.threads.size();
}

int QVWaitAbandonedThreads(uint32_t timeoutMs) noexcept {
  std::vector<pk::ThreadHandle> copy;
  try {
    AbandonedThreads& list = Abandoned();
    std::lock_guard lock(list.mutex);
    copy = list.threads;
  } catch (...) {
    return 0;
  }
  const uint64_t start = pk::GetTickCount64();
  for (const pk::ThreadHandle& t : copy) {
    const uint32_t left = pk::RemainingTimeout(timeoutMs, start, pk::GetTickCount64());
    if (pk::WaitOne(*t, left) != pk::kWaitObject0) return 0;
  }
  QVAbandonedThreadsRunning();
  return 1;
}
