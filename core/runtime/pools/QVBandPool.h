#pragma once
// The band pool: N threads that each run one call of a shared callable on a
// band of rows of a rectangle, all at once. The caller waits until every band
// is done and receives the sum of the bands' results. Map computations use it
// for per-row work (hole filling, blending).
//
// One caller at a time: the owner calls Start, Run and Stop from its own
// thread, and Run is not reentrant. Threads are never killed; a band thread
// that does not end on Stop is abandoned and keeps its own record alive.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/runtime/base/QVArray.h"
#include "platform/kernel/Event.h"
#include "platform/kernel/Thread.h"

// The rectangle a run is cut into bands: x, first row y, width, height.
struct SQVBandRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The work of one band: (x, first row, width, row count) -> the band's result.
using QVBandCallable = std::function<int32_t(int32_t x, int32_t y, int32_t width, int32_t rows)>;

struct SQVBandPool;

struct SQVBandThread {
  // Auto reset: starts a band. Manual reset: set while the thread is idle.
  platform::kernel::EventHandle goEvent;
  platform::kernel::EventHandle readyEvent;
  platform::kernel::ThreadHandle thread;
  uint64_t threadId = 0;
  // The band: written by Run before the go event, read by the thread after.
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t rows = 0;
  const QVBandCallable* callable = nullptr;
  // Written by the thread before it reports ready again.
  int32_t result = 0;
  SQVBandPool* pool = nullptr;
};

// Waits until every one of the ready events is set, within timeoutMs in all.
// 1 all ready, 0 time-out, -2 no events or the wait failed. Shared by the
// band pools of the core.
int WaitAllThreadsReady(std::span<platform::kernel::Waitable* const> readyEvents,
                        uint32_t timeoutMs) noexcept;

struct SQVBandPool {
  uint32_t started = 0;
  // Kept for other users of the layout; Run waits 5000 ms for ready threads.
  uint32_t timeout = 5000;
  // Manual reset; setting it ends every band thread.
  platform::kernel::EventHandle stopEvent;
  // The ready events of all band threads, in thread order (the records own
  // the events).
  CQVArrayT<platform::kernel::Waitable*> readyEvents;
  std::vector<std::shared_ptr<SQVBandThread>> threads;
  int32_t threadCount = 0;

  SQVBandPool() noexcept = default;
  ~SQVBandPool() { Stop(); }
  SQVBandPool(const SQVBandPool&) = delete;
  SQVBandPool& operator=(const SQVBandPool&) = delete;

  // Starts threadCount band threads and waits up to timeoutMs until all are
  // ready. 1 running; 0 when already started or threadCount is 0; -1 when a
  // thread could not be created or did not become ready (everything created
  // so far is stopped again).
  int Start(uint32_t threadCount, uint32_t timeoutMs) noexcept;

  // Runs the callable on bands of rect: with H rows on T threads, H <= T gives
  // H bands of one row, otherwise T bands of H / T rows, the first H mod T of
  // them one row larger, consecutive from row y in thread order. *sum := the
  // sum of the bands' results. 1 all bands ran; 0 for an empty callable, a
  // width or height not positive, a pool not started, or threads not all
  // ready within 5000 ms; -1 when the wait for the bands failed. *sum is 0
  // unless 1 is returned. Waits without time-out for the bands: the callable
  // is the owner's own code.
  int Run(int32_t* sum, const QVBandCallable& callable, const SQVBandRect& rect) noexcept;

  // Sets the stop event, stops every band thread (5000 ms each, then
  // abandoned), frees the handle array, closes the stop event and marks the
  // pool not started.
  void Stop() noexcept;

  // WaitAllThreadsReady over this pool's threads.
  int WaitAllThreadsReady(uint32_t timeoutMs) const noexcept;

  static uint32_t BandThreadProc(std::shared_ptr<SQVBandThread> self,
                                 platform::kernel::EventHandle stop) noexcept;
};
