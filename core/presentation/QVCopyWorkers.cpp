#include "core/presentation/QVCopyWorkers.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "platform/kernel/Clock.h"

namespace kernel = platform::kernel;

namespace {

// A slot moves idle -> posted (by the copier) -> taken (by its worker) ->
// done, or posted -> cancelled when the copier gave up waiting and copies the
// slice itself. Whoever wins the posted state owns the slice, so no byte is
// ever written by two threads.
enum SlotState : int32_t { kIdle = 0, kPosted, kTaken, kDone, kCancelled };

}  // namespace

struct SQVCopySlot {
  std::atomic<int32_t> state{kIdle};
  // Written by the copier before it posts the slot, read by the worker after
  // it took it.
  uint8_t* pDst = nullptr;
  const uint8_t* pSrc = nullptr;
  uint64_t qBytes = 0;
};

struct SQVCopyJobs {
  std::atomic<bool> stop{false};
  std::array<SQVCopySlot, kQVCopyThreads> slots;
};

uint64_t QVPlanCopySlices(uint64_t n, uint64_t threads, std::span<uint64_t> out, uint64_t singleThreadMax) noexcept {
  if (n <= singleThreadMax || threads <= 1) {
    if (out.empty()) return 0;
    out[0] = n;
    return 1;
  }
  if (out.size() < threads) return 0;
  const uint64_t part = n / threads;
  for (uint64_t i = 0; i + 1 < threads; ++i) out[i] = part;
  out[threads - 1] = part + n % threads;
  return threads;
}

uint32_t SQVCopyWorkers::WorkerProc(std::shared_ptr<SQVCopyJobs> jobs, kernel::EventHandle start,
                                    kernel::EventHandle done, uint64_t index) noexcept {
  if (!start || !done) return 1;
  // Ready.
  done->Set();
  for (;;) {
    if (kernel::WaitOne(*start, kernel::kInfinite) != kernel::kWaitObject0) return 1;
    if (!jobs || index >= jobs->slots.size()) return 1;
    if (jobs->stop.load(std::memory_order_acquire)) return 0;
    SQVCopySlot& slot = jobs->slots[index];
    int32_t expected = kPosted;
    // A wake-up without a posted slot is a late signal for a slice the copier
    // already took back; there is nothing to do.
    if (!slot.state.compare_exchange_strong(expected, kTaken, std::memory_order_acq_rel)) continue;
    std::memcpy(slot.pDst, slot.pSrc, slot.qBytes);
    slot.state.store(kDone, std::memory_order_release);
    done->Set();
  }
}

int SQVCopyWorkers::Start(uint32_t timeoutMs, uint32_t minCores) {
  if (bReady != 0) return 1;
  if (std::thread::hardware_concurrency() < minCores) return 0;
  try {
    Stop(timeoutMs);
    hLock = kernel::CreateEvent(false, true);
    jobs = std::make_shared<SQVCopyJobs>();
    if (!hLock) {
      Stop(timeoutMs);
      return 0;
    }
    qThreads = kQVCopyThreads;
    qLeadSlices = static_cast<int32_t>(kQVCopyThreads - 1);
    hStart.resize(qThreads);
    hDone.resize(qThreads);
    hThreads.resize(qThreads);
    for (uint64_t j = 0; j < qThreads; ++j) {
      hStart[j] = kernel::CreateEvent(false, false);
      hDone[j] = kernel::CreateEvent(false, false);
      if (!hStart[j] || !hDone[j]) {
        Stop(timeoutMs);
        return 0;
      }
      hThreads[j] = kernel::StartThread(
          [jobs = jobs, start = hStart[j], done = hDone[j], j]() { return WorkerProc(jobs, start, done, j); },
          "QVCopyWorker" + std::to_string(j));
      if (!hThreads[j] || kernel::WaitOne(*hDone[j], timeoutMs) != kernel::kWaitObject0) {
        Stop(timeoutMs);
        return 0;
      }
    }
  } catch (const std::exception&) {
    Stop(timeoutMs);
    return 0;
  }
  bReady = 1;
  return 1;
}

void SQVCopyWorkers::Copy(void* destination, const void* source, uint64_t n) noexcept {
  if (n == 0 || destination == nullptr || source == nullptr) return;
  if (bReady == 0 || n <= qSingleThreadMax || !jobs || !hLock ||
      kernel::WaitOne(*hLock, tmCopyWait) != kernel::kWaitObject0) {
    std::memcpy(destination, source, n);
    return;
  }
  std::array<uint64_t, kQVCopyThreads> slices{};
  const uint64_t count = QVPlanCopySlices(n, qThreads, slices, qSingleThreadMax);
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  for (uint64_t i = 0; i < count; ++i) {
    SQVCopySlot& slot = jobs->slots[i];
    slot.pDst = d;
    slot.pSrc = s;
    slot.qBytes = slices[i];
    slot.state.store(kPosted, std::memory_order_release);
    hStart[i]->Set();
    d += slices[i];
    s += slices[i];
  }
  const uint64_t startTick = kernel::GetTickCount64();
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t left = kernel::RemainingTimeout(tmCopyWait, startTick, kernel::GetTickCount64());
    if (kernel::WaitOne(*hDone[i], left) == kernel::kWaitObject0) continue;
    SQVCopySlot& slot = jobs->slots[i];
    int32_t expected = kPosted;
    if (slot.state.compare_exchange_strong(expected, kCancelled, std::memory_order_acq_rel)) {
      // The worker never took its slice: copy it here.
      std::memcpy(slot.pDst, slot.pSrc, slot.qBytes);
    } else {
      // The worker is inside its memcpy; it ends without waiting on anything.
      kernel::WaitOne(*hDone[i], kernel::kInfinite);
    }
  }
  for (uint64_t i = 0; i < count; ++i) jobs->slots[i].state.store(kIdle, std::memory_order_relaxed);
  hLock->Set();
}

void SQVCopyWorkers::Stop(uint32_t timeoutMs) noexcept {
  bReady = 0;
  if (jobs) jobs->stop.store(true, std::memory_order_release);
  for (size_t i = 0; i < hThreads.size(); ++i) {
    const kernel::ThreadHandle& thread = hThreads[i];
    if (!thread || !thread->IsRunning()) continue;
    if (i < hStart.size() && hStart[i]) hStart[i]->Set();
    // A worker that does not end in time is left to end on its own; it holds
    // its own references to everything it touches.
    kernel::WaitOne(*thread, timeoutMs);
  }
  hThreads.clear();
  hStart.clear();
  hDone.clear();
  jobs.reset();
  hLock.reset();
  qThreads = 0;
  qLeadSlices = 0;
}
