#include "core/runtime/pools/QVWorkerPool.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <cstddef>
#include <new>
#include <string>

#include "core/runtime/sync/QVThreadStop.h"
#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

static_assert(offsetof(SQVWorkItem, plainSize) == kQVWorkItemPlainSize);

namespace {

// One wait covers the stop event and every worker's ready event.
constexpr uint32_t kMaxWorkers = pk::kMaxWaitObjects - 1;
// How long Start waits for the dispatcher to become ready, and the default
// time-out of a started pool (the dispatcher waits that long for its workers).
constexpr uint32_t kStartTimeoutMs = 3000;
constexpr uint32_t kStoppedTimeoutMs = 5000;

enum : uint32_t {
  kExitStopped = 0,
  kExitNoRecord = 5,
  kExitFailure = 7,
  kExitNoHandleArray = 43,
  kExitWorkersNotReady = 48,
};

}  // namespace

// Everything the pool's threads touch. The pool and each of its threads hold
// it; it is freed when the last of them lets go, so an abandoned thread never
// finds its events, lists or items gone.
struct SQVWorkerPoolShared {
  // Read by the dispatcher's end; written by Start before any thread runs.
  std::atomic<uint32_t> defaultTimeout{kStartTimeoutMs};
  uint32_t pollPauseMs = 0;
  // Manual reset; once set, never reset: a later Start builds a new block.
  pk::EventHandle stopEvent;
  // The lock's own event: auto reset, created signalled. Its wait set is
  // {stop event, own event}, so a set stop event means "not taken".
  pk::EventHandle lockEvent;
  std::shared_ptr<SQVWorkerThread> dispatcher;
  // Fixed once the dispatcher runs.
  std::vector<std::shared_ptr<SQVWorkerThread>> workers;
  // Guarded by the lock.
  SQVWorkJobList freeJobs;
  SQVWorkJobList activeJobs;
  SQVWorkJobList finishedJobs;
  // Every submitted item that has not come back, in submission order; the
  // items being worked on are always at its front.
  SQVWorkItemList pendingItems;
  // Procedures running now. A thread counts itself in before it looks at the
  // stop event and runs nothing once that is set, so after the stop event a
  // count of 0 means no item's memory is touched any more.
  std::atomic<int32_t> runningItems{0};

  // Runs the item unless the pool stops; false when it stopped.
  bool RunUnlessStopped(SQVWorkItem* item) noexcept {
    runningItems.fetch_add(1);
    const bool stopping = stopEvent->IsSignalled();
    if (!stopping) QVRunWorkItem(item);
    runningItems.fetch_sub(1);
    return !stopping;
  }

  // After the stop event: waits until no procedure runs, within the time-out.
  // 1 none runs; 0 some still run when the time-out passed.
  int WaitUntilNoItemRuns(uint32_t timeoutMs, uint64_t startTick) const noexcept {
    while (runningItems.load() != 0) {
      if (pk::RemainingTimeout(timeoutMs, startTick, pk::GetTickCount64()) == 0) return 0;
      pk::Sleep(1);
    }
    return 1;
  }

  // 1 taken, 0 time-out, -1 the pool stops, -2 failure.
  int Lock(uint32_t timeoutMs) const noexcept {
    if (!stopEvent || !lockEvent) return -2;
    const uint32_t r = pk::WaitAny({stopEvent.get(), lockEvent.get()}, timeoutMs);
    if (r == pk::kWaitObject0 + 1) return 1;
    if (r == pk::kWaitObject0) return -1;
    if (r == pk::kWaitTimeout) return 0;
    return -2;
  }
  void Unlock() const noexcept { lockEvent->Set(); }

  // The item came back: out of the pending items, into its job's returned
  // list; a job whose every item is back moves to the finished jobs and its
  // event is set. Under the lock.
  void ReturnItem(SQVWorkItem* item) noexcept {
    SQVWorkJob* job = item->job;
    item->job = nullptr;
    pendingItems.Unlink(item);
    if (job == nullptr) {
      // Not reachable through Submit; an item without a job has no caller.
      item->Release();
      delete item;
      return;
    }
    job->returned.Append(item);
    if (job->returned.count == job->submitted) {
      activeJobs.Remove(job);
      finishedJobs.Append(job);
      job->completionEvent->Set();
    }
  }

  // The dispatcher's end: every active job is finished as it stands, so that
  // its caller gets back what came back. Under the lock.
  void FinishAllActive() noexcept {
    while (SQVWorkJob* job = activeJobs.head) {
      activeJobs.Remove(job);
      finishedJobs.Append(job);
      job->completionEvent->Set();
    }
  }

  void ClearLists() noexcept {
    freeJobs.Clear();
    activeJobs.Clear();
    finishedJobs.Clear();
    pendingItems.Clear();
  }
};

// ---------------------------------------------------------------------------
// Items and lists

void SQVWorkItem::Init(void* itemContext, QVWorkProc itemProcedure) noexcept {
  job = nullptr;
  done = 0;
  result = 0;
  error = kQVErrNone;
  plainSize = kQVWorkItemPlainSize;
  parameters.Release();
  output.Release();
  next = nullptr;
  previous = nullptr;
  context = itemContext;
  procedure = itemProcedure;
}

void SQVWorkItem::Release() noexcept {
  parameters.Release();
  output.Release();
  context = nullptr;
  procedure = nullptr;
  job = nullptr;
  done = 0;
  result = 0;
  error = kQVErrNone;
}

void QVRunWorkItem(SQVWorkItem* item) noexcept {
  if (item == nullptr || item->procedure == nullptr) return;
  item->done = 0;
  item->result = 0;
  item->error = kQVErrNone;
  try {
    item->procedure(item);
    item->done = 1;
  } catch (...) {
    item->result = -1;
    item->error = kQVErrUndefined;
  }
}

void SQVWorkItemList::Append(SQVWorkItem* item) noexcept {
  item->next = nullptr;
  item->previous = tail;
  if (tail != nullptr) {
    tail->next = item;
  } else {
    head = item;
  }
  tail = item;
  ++count;
}

void SQVWorkItemList::Unlink(SQVWorkItem* item) noexcept {
  if (item->previous != nullptr) {
    item->previous->next = item->next;
  } else {
    head = item->next;
  }
  if (item->next != nullptr) {
    item->next->previous = item->previous;
  } else {
    tail = item->previous;
  }
  item->next = nullptr;
  item->previous = nullptr;
  --count;
}

void SQVWorkItemList::TakeAll(SQVWorkItemList& other) noexcept {
  if (&other == this || other.head == nullptr) return;
  other.head->previous = tail;
  if (tail != nullptr) {
    tail->next = other.head;
  } else {
    head = other.head;
  }
  tail = other.tail;
  count += other.count;
  other.head = nullptr;
  other.tail = nullptr;
  other.count = 0;
}

void SQVWorkItemList::Swap(SQVWorkItemList& other) noexcept {
  std::swap(head, other.head);
  std::swap(tail, other.tail);
  std::swap(count, other.count);
}

SQVWorkItem* SQVWorkItemList::At(int32_t i) const noexcept {
  SQVWorkItem* item = head;
  for (; item != nullptr && i > 0; --i) item = item->next;
  return i == 0 ? item : nullptr;
}

void SQVWorkItemList::Clear() noexcept {
  SQVWorkItem* item = head;
  while (item != nullptr) {
    SQVWorkItem* following = item->next;
    item->Release();
    delete item;
    item = following;
  }
  head = nullptr;
  tail = nullptr;
  count = 0;
}

bool SQVWorkJob::Reset(SQVWorkItemList& items) noexcept {
  if (!completionEvent) {
    try {
      completionEvent = pk::CreateEvent(true, false);
    } catch (...) {
      return false;
    }
    if (!completionEvent) return false;
  }
  returned.Clear();
  if (items.count <= 0) return false;
  submitted = items.count;
  for (SQVWorkItem* item = items.head; item != nullptr; item = item->next) item->job = this;
  return true;
}

void SQVWorkJobList::Append(SQVWorkJob* job) noexcept {
  job->next = nullptr;
  job->previous = tail;
  if (tail != nullptr) {
    tail->next = job;
  } else {
    head = job;
  }
  tail = job;
  ++count;
}

void SQVWorkJobList::Remove(SQVWorkJob* job) noexcept {
  if (job->previous != nullptr) {
    job->previous->next = job->next;
  } else {
    head = job->next;
  }
  if (job->next != nullptr) {
    job->next->previous = job->previous;
  } else {
    tail = job->previous;
  }
  job->next = nullptr;
  job->previous = nullptr;
  --count;
}

SQVWorkJob* SQVWorkJobList::Find(const pk::Event* completion) const noexcept {
  for (SQVWorkJob* job = head; job != nullptr; job = job->next) {
    if (job->completionEvent.get() == completion) return job;
  }
  return nullptr;
}

void SQVWorkJobList::Clear() noexcept {
  SQVWorkJob* job = head;
  while (job != nullptr) {
    SQVWorkJob* following = job->next;
    job->completionEvent.reset();
    job->returned.Clear();
    delete job;
    job = following;
  }
  head = nullptr;
  tail = nullptr;
  count = 0;
}

uint32_t SQVWorkerThread::Stop(uint32_t timeoutMs, bool keepRecord) noexcept {
  uint32_t code = 0;
  if (thread) {
    if (thread->IsRunning()) {
      // Without a stop event nothing can end the thread: give it up at once.
      const bool canStop = pool != nullptr && pool->stopEvent;
      if (canStop) pool->stopEvent->Set();
      code = QVJoinOrAbandonThread(thread, canStop ? timeoutMs : 0, "QVWorkerPool");
    } else {
      code = thread->ExitCode();
    }
  }
  exitCode = code;
  if (code == kQVThreadExitAbandoned || keepRecord) {
    // A thread still reads this record; it goes with the shared block.
    return code;
  }
  thread.reset();
  threadId = 0;
  goEvent.reset();
  readyEvent.reset();
  pool = nullptr;
  currentItem = nullptr;
  return code;
}

// ---------------------------------------------------------------------------
// Threads

uint32_t SQVWorkerPool::WorkerThreadProc(std::shared_ptr<SQVWorkerPoolShared> pool,
                                         std::shared_ptr<SQVWorkerThread> self) noexcept {
  if (!pool || !self || !self->goEvent || !self->readyEvent || !pool->stopEvent) return kExitNoRecord;
  // Local copies: the record's handles are dropped by Stop.
  const pk::EventHandle stop = pool->stopEvent;
  const pk::EventHandle go = self->goEvent;
  const pk::EventHandle ready = self->readyEvent;
  for (;;) {
    ready->Set();
    const uint32_t r = pk::WaitAny({stop.get(), go.get()}, pk::kInfinite);
    ready->Reset();
    if (r == pk::kWaitObject0 + 1) {
      // The dispatcher stored the item before it set the go event.
      if (pool->RunUnlessStopped(self->currentItem)) continue;
      ready->Set();
      return kExitStopped;
    }
    ready->Set();
    if (r == pk::kWaitObject0) return kExitStopped;
    stop->Set();
    return kExitFailure;
  }
}

uint32_t SQVWorkerPool::DispatcherThreadProc(std::shared_ptr<SQVWorkerPoolShared> pool,
                                             std::shared_ptr<SQVWorkerThread> self) noexcept {
  if (!pool || !self || !self->goEvent || !self->readyEvent || !pool->stopEvent) return kExitNoRecord;
  SQVWorkerPoolShared& p = *pool;
  const pk::EventHandle stop = p.stopEvent;
  const pk::EventHandle go = self->goEvent;
  const pk::EventHandle ready = self->readyEvent;
  const size_t n = p.workers.size();

  // {stop event, ready event of worker 1, ..., of worker N}.
  std::vector<pk::Waitable*> waitSet;
  try {
    waitSet.reserve(n + 1);
  } catch (...) {
    return kExitNoHandleArray;
  }
  waitSet.push_back(stop.get());
  for (const auto& w : p.workers) waitSet.push_back(w->readyEvent.get());

  if (n > 0) {
    // Every worker ready within the default time-out, else the start fails.
    const uint32_t timeout = p.defaultTimeout.load(std::memory_order_relaxed);
    const uint64_t startTick = pk::GetTickCount64();
    for (size_t i = 1; i <= n; ++i) {
      const uint32_t left = pk::RemainingTimeout(timeout, startTick, pk::GetTickCount64());
      const uint32_t r = pk::WaitAny({stop.get(), waitSet[i]}, left);
      if (r == pk::kWaitObject0) return kExitStopped;
      if (r != pk::kWaitObject0 + 1) return kExitWorkersNotReady;
    }
  }

  bool failed = false;
  for (;;) {
    ready->Set();
    const uint32_t r = pk::WaitAny({stop.get(), go.get()}, pk::kInfinite);
    ready->Reset();
    if (r != pk::kWaitObject0 + 1) {
      failed = r != pk::kWaitObject0;
      break;
    }
    if (p.Lock(pk::kInfinite) != 1) break;
    SQVWorkItem* next = p.pendingItems.head;
    p.Unlock();
    if (next == nullptr) continue;

    if (n == 0) {
      // No workers: run the items here, one after the other.
      bool end = false;
      while (next != nullptr) {
        if (!p.RunUnlessStopped(next)) {
          end = true;
          break;
        }
        if (p.Lock(pk::kInfinite) != 1) {
          end = true;
          break;
        }
        p.ReturnItem(next);
        next = p.pendingItems.head;
        p.Unlock();
      }
      if (end) break;
      continue;
    }

    // With workers: hand items to idle workers, collect finished ones.
    int32_t busy = 0;
    bool end = false;
    bool firstPass = true;
    for (;;) {
      uint32_t w = pk::kWaitFailed;
      if (firstPass || busy == static_cast<int32_t>(n) || p.pollPauseMs > 0) {
        // All busy: blocks until one finishes. Otherwise idle workers keep
        // their ready events set and the wait returns at once.
        w = pk::WaitAny(std::span<pk::Waitable* const>(waitSet.data(), waitSet.size()), pk::kInfinite);
        if (w == pk::kWaitFailed || w >= pk::kWaitObject0 + waitSet.size()) w = pk::kWaitFailed;
      } else {
        // Some busy: wait for one of them to finish, or for new items (every
        // submission sets the go event), instead of polling.
        pk::Waitable* partial[pk::kMaxWaitObjects];
        size_t count = 0;
        partial[count++] = stop.get();
        partial[count++] = go.get();
        for (const auto& worker : p.workers) {
          if (worker->currentItem != nullptr) partial[count++] = worker->readyEvent.get();
        }
        w = pk::WaitAny(std::span<pk::Waitable* const>(partial, count), pk::kInfinite);
        if (w == pk::kWaitFailed || w >= pk::kWaitObject0 + count) w = pk::kWaitFailed;
      }
      firstPass = false;
      if (w == pk::kWaitObject0 || w == pk::kWaitFailed) {
        failed = w != pk::kWaitObject0;
        end = true;
        break;
      }
      if (p.Lock(pk::kInfinite) != 1) {
        end = true;
        break;
      }
      // Running items are the first busy pending items; the next one is the
      // first not handed out yet (later jobs join at the tail).
      if (next == nullptr && busy < p.pendingItems.count) next = p.pendingItems.At(busy);
      for (const auto& worker : p.workers) {
        if (!worker->readyEvent->IsSignalled()) continue;
        if (SQVWorkItem* finished = worker->currentItem) {
          worker->currentItem = nullptr;
          --busy;
          p.ReturnItem(finished);
        }
        if (next != nullptr) {
          worker->currentItem = next;
          next = next->next;
          worker->readyEvent->Reset();
          worker->goEvent->Set();
          ++busy;
        }
      }
      p.Unlock();
      if (busy == 0) break;
      if (busy < static_cast<int32_t>(n) && p.pollPauseMs > 0) pk::Sleep(p.pollPauseMs);
    }
    if (end) break;
  }

  // End: hand every active job back as it stands.
  if (p.Lock(p.defaultTimeout.load(std::memory_order_relaxed)) == 1) {
    p.FinishAllActive();
    p.Unlock();
  }
  ready->Set();
  if (!failed && stop->IsSignalled()) return kExitStopped;
  stop->Set();
  return kExitFailure;
}

// ---------------------------------------------------------------------------
// The pool

void SQVWorkerPool::Init() noexcept {
  std::lock_guard lock(fieldMutex_);
  shared_.reset();
  started.store(0, std::memory_order_release);
  defaultTimeout = kStoppedTimeoutMs;
}

std::shared_ptr<SQVWorkerPoolShared> SQVWorkerPool::Shared() const noexcept {
  std::lock_guard lock(fieldMutex_);
  return shared_;
}

uint32_t SQVWorkerPool::WorkerCount() const noexcept {
  if (started.load(std::memory_order_acquire) == 0) return 0;
  const auto shared = Shared();
  return shared ? static_cast<uint32_t>(shared->workers.size()) : 0;
}

SQVWorkerPoolStopReport SQVWorkerPool::LastStopReport() const {
  std::lock_guard lock(fieldMutex_);
  return lastStop_;
}

int SQVWorkerPool::Start(uint32_t workerCount, int32_t* error) noexcept {
  if (started.load(std::memory_order_acquire) != 0) {
    QVSetError(error, kQVErrAlreadyExists);
    return 1;
  }
  if (workerCount > kMaxWorkers) workerCount = kMaxWorkers;
  // Leftovers of a failed start.
  Stop(kStoppedTimeoutMs);

  std::shared_ptr<SQVWorkerPoolShared> shared;
  const auto fail = [&](int32_t code) {
    {
      std::lock_guard lock(fieldMutex_);
      shared_ = shared;
    }
    QVSetError(error, code);
    Stop(kStoppedTimeoutMs);
    return -1;
  };
  try {
    shared = std::make_shared<SQVWorkerPoolShared>();
    shared->stopEvent = pk::CreateEvent(true, false);
    shared->lockEvent = pk::CreateEvent(false, true);
  } catch (...) {
    return fail(kQVErrCreateResource);
  }
  if (!shared->stopEvent || !shared->lockEvent) return fail(kQVErrCreateResource);
  defaultTimeout = kStartTimeoutMs;
  shared->defaultTimeout.store(kStartTimeoutMs, std::memory_order_relaxed);
  shared->pollPauseMs = pollPauseMs;

  const auto makeThread = [&]() -> std::shared_ptr<SQVWorkerThread> {
    auto t = std::make_shared<SQVWorkerThread>();
    t->goEvent = pk::CreateEvent(false, false);
    t->readyEvent = pk::CreateEvent(true, false);
    t->pool = shared.get();
    if (!t->goEvent || !t->readyEvent) return nullptr;
    return t;
  };
  try {
    for (uint32_t i = 0; i < workerCount; ++i) {
      auto w = makeThread();
      if (!w) return fail(kQVErrCreateResource);
      w->thread = pk::StartThread([shared, w]() { return WorkerThreadProc(shared, w); },
                                  "QVWorker" + std::to_string(i));
      if (!w->thread) return fail(kQVErrCreateResource);
      w->threadId = w->thread->Id();
      shared->workers.push_back(w);
    }
    auto d = makeThread();
    if (!d) return fail(kQVErrCreateResource);
    shared->dispatcher = d;
    d->thread = pk::StartThread([shared, d]() { return DispatcherThreadProc(shared, d); }, "QVDispatcher");
    if (!d->thread) return fail(kQVErrCreateResource);
    d->threadId = d->thread->Id();
  } catch (...) {
    return fail(kQVErrCreateResource);
  }
  {
    std::lock_guard lock(fieldMutex_);
    shared_ = shared;
  }
  // The dispatcher reports ready once every worker is.
  if (pk::WaitAny({shared->dispatcher->readyEvent.get()}, kStartTimeoutMs) != pk::kWaitObject0) {
    return fail(kQVErrInitObject);
  }
  started.store(1, std::memory_order_release);
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVWorkerPool::Submit(pk::EventHandle& jobHandle, SQVWorkItemList& items, uint32_t timeoutMs,
                          int32_t* error) noexcept {
  const auto shared = Shared();
  if (started.load(std::memory_order_acquire) == 0 || !shared) {
    QVSetError(error, kQVErrInitObject);
    return -2;
  }
  SQVWorkerPoolShared& p = *shared;
  const int locked = p.Lock(timeoutMs);
  if (locked != 1) {
    QVSetError(error, kQVErrNoCacheAccess);
    return locked;
  }
  SQVWorkJob* job = p.freeJobs.head;
  bool reused = job != nullptr;
  if (reused) {
    p.freeJobs.Remove(job);
  } else {
    job = new (std::nothrow) SQVWorkJob();
  }
  if (job == nullptr || !job->Reset(items)) {
    if (reused) {
      p.freeJobs.Append(job);
    } else {
      delete job;
    }
    p.Unlock();
    QVSetError(error, kQVErrCreateResource);
    return -2;
  }
  p.activeJobs.Append(job);
  p.pendingItems.TakeAll(items);
  jobHandle = job->completionEvent;
  // The first active job wakes the dispatcher from its idle wait; later ones
  // wake it from its wait for busy workers, so that idle workers get the new
  // items at once (the go event is binary: a spare wake-up costs one pass).
  if (p.activeJobs.count == 1) p.dispatcher->readyEvent->Reset();
  p.dispatcher->goEvent->Set();
  p.Unlock();
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVWorkerPool::Wait(SQVWorkItemList& items, pk::EventHandle& jobHandle, uint32_t timeoutMs,
                        int32_t* error) noexcept {
  const auto shared = Shared();
  if (started.load(std::memory_order_acquire) == 0 || !shared) {
    QVSetError(error, kQVErrInitObject);
    return -2;
  }
  if (!jobHandle) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  SQVWorkerPoolShared& p = *shared;
  const pk::EventHandle completion = jobHandle;
  const uint64_t startTick = pk::GetTickCount64();
  // A stopped pool gives nothing back, but the caller frees what the items
  // point at once Wait returns: a procedure still running must end first.
  const auto stopped = [&](EQVError code) {
    if (p.WaitUntilNoItemRuns(timeoutMs, startTick) != 1) {
      QVSetError(error, kQVErrTimeout);
      return 0;
    }
    QVSetError(error, code);
    return -1;
  };
  const uint32_t r = pk::WaitAny({p.stopEvent.get(), completion.get()}, timeoutMs);
  if (r == pk::kWaitTimeout) {
    QVSetError(error, kQVErrTimeout);
    return 0;
  }
  if (r == pk::kWaitObject0) return stopped(kQVErrEntityWrongState);
  if (r != pk::kWaitObject0 + 1) {
    QVSetError(error, kQVErrUndefined);
    return -2;
  }
  const int locked = p.Lock(pk::kInfinite);
  if (locked == -1) return stopped(kQVErrNoCacheAccess);
  if (locked != 1) {
    QVSetError(error, kQVErrNoCacheAccess);
    return -2;
  }
  SQVWorkJob* job = p.finishedJobs.Find(completion.get());
  if (job == nullptr) {
    p.Unlock();
    QVSetError(error, kQVErrObjectNotFound);
    return -2;
  }
  items.Swap(job->returned);
  p.finishedJobs.Remove(job);
  job->completionEvent->Reset();
  const int32_t submitted = job->submitted;
  p.freeJobs.Append(job);
  jobHandle.reset();
  p.Unlock();
  if (items.count == submitted) {
    QVSetError(error, kQVErrNone);
    return 1;
  }
  // The dispatcher ended by a failure and handed the job back as it stood;
  // items it had given out may still be running.
  p.WaitUntilNoItemRuns(pk::kInfinite, startTick);
  QVSetError(error, kQVErrCalculation);
  return -2;
}

void SQVWorkerPool::Stop(uint32_t timeoutMs) noexcept {
  std::shared_ptr<SQVWorkerPoolShared> shared;
  {
    std::lock_guard lock(fieldMutex_);
    shared = shared_;
  }
  SQVWorkerPoolStopReport report;
  if (shared) {
    SQVWorkerPoolShared& p = *shared;
    const bool taken = p.Lock(timeoutMs) == 1;
    if (p.stopEvent) p.stopEvent->Set();
    bool allEnded = true;
    if (p.dispatcher) {
      report.dispatcherExitCode = p.dispatcher->Stop(timeoutMs);
      if (report.dispatcherExitCode == kQVThreadExitAbandoned) allEnded = false;
    }
    // An abandoned dispatcher still reads the workers' records.
    for (const auto& w : p.workers) {
      const uint32_t code = w->Stop(timeoutMs, !allEnded);
      try {
        report.workerExitCodes.push_back(code);
      } catch (...) {
      }
      if (code == kQVThreadExitAbandoned) allEnded = false;
    }
    report.abandoned = (report.dispatcherExitCode == kQVThreadExitAbandoned ? 1 : 0);
    for (uint32_t code : report.workerExitCodes) report.abandoned += code == kQVThreadExitAbandoned ? 1 : 0;
    // Once the stop event is set nobody takes the lock any more; with every
    // thread ended the lists are ours alone. An abandoned thread may still be
    // inside an item of the pending list: the lists then stay with the shared
    // block, which frees them when that thread ends.
    if (allEnded || taken) {
      // Callers blocked in Wait also wake on the stop event; the completion
      // events tell the same to anyone who waits on the handle alone.
      for (SQVWorkJob* job = p.activeJobs.head; job != nullptr; job = job->next) job->completionEvent->Set();
    }
    if (allEnded) {
      if (taken) p.Unlock();
      p.workers.clear();
      p.dispatcher.reset();
      p.ClearLists();
    } else if (taken) {
      p.Unlock();
    }
  }
  {
    std::lock_guard lock(fieldMutex_);
    shared_.reset();
    if (shared) lastStop_ = std::move(report);
  }
  defaultTimeout = kStoppedTimeoutMs;
  started.store(0, std::memory_order_release);
}
