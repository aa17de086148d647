#include "core/runtime/pools/QVBandPool.h"

#include <string>

#include "core/runtime/sync/QVThreadStop.h"
#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

namespace {

constexpr uint32_t kRunReadyTimeoutMs = 5000;
constexpr uint32_t kThreadStopTimeoutMs = 5000;

}  // namespace

int WaitAllThreadsReady(std::span<pk::Waitable* const> readyEvents, uint32_t timeoutMs) noexcept {
  if (readyEvents.empty()) return -2;
  const uint64_t start = pk::GetTickCount64();
  for (pk::Waitable* ready : readyEvents) {
    if (ready == nullptr) return -2;
    // Ready events are manual reset: waiting does not consume them.
    const uint32_t r = pk::WaitOne(*ready, pk::RemainingTimeout(timeoutMs, start, pk::GetTickCount64()));
    if (r == pk::kWaitTimeout) return 0;
    if (r != pk::kWaitObject0) return -2;
  }
  return 1;
}

int SQVBandPool::WaitAllThreadsReady(uint32_t timeoutMs) const noexcept {
  return ::WaitAllThreadsReady(std::span<pk::Waitable* const>(readyEvents.buffer, readyEvents.count),
                               timeoutMs);
}

uint32_t SQVBandPool::BandThreadProc(std::shared_ptr<SQVBandThread> self, pk::EventHandle stop) noexcept {
  if (!self || !self->goEvent || !self->readyEvent) return 5;
  const pk::EventHandle go = self->goEvent;
  const pk::EventHandle ready = self->readyEvent;
  for (;;) {
    ready->Set();
    const uint32_t r =
        stop ? pk::WaitAny({go.get(), stop.get()}, pk::kInfinite) : pk::WaitAny({go.get()}, pk::kInfinite);
    ready->Reset();
    if (r == pk::kWaitObject0) {
      int32_t result = 0;
      if (self->callable != nullptr && *self->callable) {
        try {
          result = (*self->callable)(self->x, self->y, self->width, self->rows);
        } catch (...) {
          // A band that throws counts nothing; the run goes on.
          result = 0;
        }
      }
      self->result = result;
      continue;
    }
    ready->Set();
    if (r == pk::kWaitObject0 + 1) return 0;
    if (stop) stop->Set();
    return 7;
  }
}

int SQVBandPool::Start(uint32_t count, uint32_t timeoutMs) noexcept {
  if (started != 0 || count == 0) return 0;
  try {
    threads.clear();
    threads.reserve(count);
    readyEvents.count = 0;
    if (readyEvents.SetCapacity(count, false) != 1) return -1;
    stopEvent = pk::CreateEvent(true, false);
    if (!stopEvent) {
      Stop();
      return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
      auto t = std::make_shared<SQVBandThread>();
      t->goEvent = pk::CreateEvent(false, false);
      t->readyEvent = pk::CreateEvent(true, false);
      t->pool = this;
      if (t->goEvent && t->readyEvent) {
        t->thread = pk::StartThread([t, stop = stopEvent]() { return BandThreadProc(t, stop); },
                                    "QVBand" + std::to_string(i));
      }
      if (!t->thread) {
        Stop();
        return -1;
      }
      t->threadId = t->thread->Id();
      *readyEvents.Append() = t->readyEvent.get();
      threads.push_back(std::move(t));
      threadCount = static_cast<int32_t>(threads.size());
    }
  } catch (...) {
    Stop();
    return -1;
  }
  if (WaitAllThreadsReady(timeoutMs) != 1) {
    Stop();
    return -1;
  }
  started = 1;
  return 1;
}

int SQVBandPool::Run(int32_t* sum, const QVBandCallable& callable, const SQVBandRect& rect) noexcept {
  if (sum != nullptr) *sum = 0;
  if (!callable || rect.width <= 0 || rect.height <= 0 || started == 0 || threads.empty()) return 0;
  if (WaitAllThreadsReady(kRunReadyTimeoutMs) != 1) return 0;

  const int32_t t = static_cast<int32_t>(threads.size());
  const int32_t h = rect.height;
  const int32_t bands = h <= t ? h : t;
  const int32_t base = h <= t ? 1 : h / t;
  const int32_t larger = h <= t ? 0 : h % t;
  int32_t row = rect.y;
  for (int32_t i = 0; i < bands; ++i) {
    SQVBandThread& band = *threads[static_cast<size_t>(i)];
    band.result = 0;
    band.x = rect.x;
    band.y = row;
    band.width = rect.width;
    band.rows = base + (i < larger ? 1 : 0);
    band.callable = &callable;
    row += band.rows;
    band.readyEvent->Reset();
    band.goEvent->Set();
  }
  // Threads without a band stay ready, so all of them can be waited on.
  if (WaitAllThreadsReady(pk::kInfinite) != 1) return -1;
  int32_t total = 0;
  for (int32_t i = 0; i < bands; ++i) {
    SQVBandThread& band = *threads[static_cast<size_t>(i)];
    total += band.result;
    band.callable = nullptr;
  }
  if (sum != nullptr) *sum = total;
  return 1;
}

void SQVBandPool::Stop() noexcept {
  if (stopEvent) stopEvent->Set();
  readyEvents.Release();
  for (auto& t : threads) {
    if (t->thread) {
      if (!stopEvent) {
        QVJoinOrAbandonThread(t->thread, 0, "QVBandPool");
      } else {
        QVJoinOrAbandonThread(t->thread, kThreadStopTimeoutMs, "QVBandPool");
      }
    }
  }
  // An abandoned thread holds its own record and the stop event.
  threads.clear();
  threadCount = 0;
  stopEvent.reset();
  started = 0;
}
