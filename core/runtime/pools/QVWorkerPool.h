#pragma once
// The core's queue pool: one dispatcher thread and N worker threads take work
// items from one queue. A caller hands over a list of items as one job, gets
// the job's completion event back, and later waits for the job and receives
// its items with their results, in the order in which they finished. Several
// callers may have jobs in the pool at once. Started with no workers, the
// dispatcher runs the items itself, one after the other.
//
// Hand-over between threads uses events only: an auto-reset go event wakes a
// thread for one item, a manual-reset ready event says which threads are
// idle, and the manual-reset stop event is part of every wait, so setting it
// ends every thread and every blocked Submit or Wait. Every submission sets
// the dispatcher's go event, so that it need not poll partly busy workers
// (pollPauseMs restores the polling).
//
// Threads are never killed. Everything the threads touch lives in a shared
// block that each thread holds; Stop gives up the pool's reference. A thread
// that does not end within Stop's time-out (a procedure stuck in its work) is
// abandoned with exit code 76: the block, with the jobs and items still in it,
// stays alive until that thread ends and is freed then.
//
// Results follow the core's lock convention: 1 done, 0 time-out, -1 aborted by
// the stop event, -2 failure; error out-parameters receive a code of the
// core's error table (QVGetErrorDesc), 0 on success.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/runtime/base/QVArray.h"
#include "platform/kernel/Event.h"
#include "platform/kernel/Thread.h"

struct SQVWorkItem;
struct SQVWorkJob;
struct SQVWorkerPoolShared;

// A job procedure. Its return value is not used: it reports through the
// item's done, result and error fields and its output array.
using QVWorkProc = int32_t (*)(SQVWorkItem* item);

// One piece of work, created by the caller with new and deleted by the caller
// (SQVWorkItemList::Clear). The fields before plainSize are the item's plain
// part; resetting the item zeroes exactly those.
struct SQVWorkItem {
  // What the procedure works for; the core's callers store the core state.
  void* context = nullptr;
  QVWorkProc procedure = nullptr;
  // The job the item belongs to while it is in the pool.
  SQVWorkJob* job = nullptr;
  // 0 while running; 1 after the procedure returned (adapters set it on entry).
  int32_t done = 0;
  // Set by the procedure: 1 success, 0 unusable parameters, -1 failure; -1
  // with error 138 when the procedure threw.
  int32_t result = 0;
  int32_t error = 0;
  uint64_t plainSize = 0;
  // The job's parameter block (a fixed record per procedure, optionally
  // followed by data) and what the job produces.
  CQVArrayT<uint8_t> parameters;
  CQVArrayT<uint8_t> output;
  SQVWorkItem* next = nullptr;
  SQVWorkItem* previous = nullptr;

  // Zeroes the plain part, sets the plain size, empties both arrays, clears
  // the links and stores context and procedure.
  void Init(void* itemContext, QVWorkProc itemProcedure) noexcept;
  // Frees both arrays' buffers and zeroes the plain part.
  void Release() noexcept;
};

// The plain part: context, procedure, job, done, result, error and padding.
inline constexpr uint64_t kQVWorkItemPlainSize = 40;

// A doubly linked list of items. It does not lock: its owner does.
struct SQVWorkItemList {
  SQVWorkItem* head = nullptr;
  SQVWorkItem* tail = nullptr;
  int32_t count = 0;

  SQVWorkItemList() noexcept = default;
  // Items left in the list are released and deleted.
  ~SQVWorkItemList() { Clear(); }
  SQVWorkItemList(const SQVWorkItemList&) = delete;
  SQVWorkItemList& operator=(const SQVWorkItemList&) = delete;

  void Append(SQVWorkItem* item) noexcept;
  // Takes the item out of this list (it must be in it).
  void Unlink(SQVWorkItem* item) noexcept;
  // Moves every item of other, in order, to the tail of this list.
  void TakeAll(SQVWorkItemList& other) noexcept;
  void Swap(SQVWorkItemList& other) noexcept;
  // The item at position i (from 0), null past the end.
  SQVWorkItem* At(int32_t i) const noexcept;
  // Releases and deletes every item and zeroes the list.
  void Clear() noexcept;
};

// A submitted batch of items.
struct SQVWorkJob {
  // Manual reset, created non-signalled: set when every item has come back
  // (or when the pool stops).
  platform::kernel::EventHandle completionEvent;
  int32_t submitted = 0;
  // The items that finished, in the order in which they finished.
  SQVWorkItemList returned;
  SQVWorkJob* next = nullptr;
  SQVWorkJob* previous = nullptr;

  // Prepares the record for a new submission of items: creates the event when
  // missing, deletes items left from before, counts the items and points
  // them at this job. False for an empty list or without an event.
  bool Reset(SQVWorkItemList& items) noexcept;
};

struct SQVWorkJobList {
  SQVWorkJob* head = nullptr;
  SQVWorkJob* tail = nullptr;
  int32_t count = 0;

  SQVWorkJobList() noexcept = default;
  ~SQVWorkJobList() { Clear(); }
  SQVWorkJobList(const SQVWorkJobList&) = delete;
  SQVWorkJobList& operator=(const SQVWorkJobList&) = delete;

  void Append(SQVWorkJob* job) noexcept;
  void Remove(SQVWorkJob* job) noexcept;
  // The job whose completion event this is, or null.
  SQVWorkJob* Find(const platform::kernel::Event* completion) const noexcept;
  // Closes each job's event, deletes its items and the job; zeroes the list.
  void Clear() noexcept;
};

// The dispatcher and each worker.
struct SQVWorkerThread {
  // Auto reset: wakes the thread for work.
  platform::kernel::EventHandle goEvent;
  // Manual reset: set while the thread waits for work, reset while it works.
  platform::kernel::EventHandle readyEvent;
  platform::kernel::ThreadHandle thread;
  uint64_t threadId = 0;
  SQVWorkerPoolShared* pool = nullptr;
  // The item the dispatcher gave this worker (the dispatcher's own is unused).
  SQVWorkItem* currentItem = nullptr;
  // What the last stop found: the thread's exit code, or 76 when it had to be
  // abandoned.
  uint32_t exitCode = 0;

  // Sets the pool's stop event and waits up to timeoutMs for the thread; one
  // that has not ended is abandoned. Drops the thread and both events (unless
  // the thread was abandoned, or keepRecord says another thread still reads
  // the record) and returns the exit code (76 for an abandoned thread, 0
  // without a thread).
  uint32_t Stop(uint32_t timeoutMs, bool keepRecord = false) noexcept;
};

// What the last Stop found.
struct SQVWorkerPoolStopReport {
  // Exit code of the dispatcher (0 when there was none) and of each worker,
  // 76 for a thread that had to be abandoned.
  uint32_t dispatcherExitCode = 0;
  std::vector<uint32_t> workerExitCodes;
  int32_t abandoned = 0;
};

struct SQVWorkerPool {
  // 1 after a successful start.
  std::atomic<int32_t> started{0};
  // 5000 after initialisation and after a stop, 3000 after a start; the
  // dispatcher waits that long for its workers to become ready.
  uint32_t defaultTimeout = 5000;
  // While some but not all workers are busy, the dispatcher waits for one of
  // them to finish or for new items (0, the default). A value above 0 makes
  // it poll the workers with that pause in ms instead, as the system's
  // dispatcher did; that costs about a millisecond per job of few items.
  // Read by Start.
  uint32_t pollPauseMs = 0;

  SQVWorkerPool() noexcept { Init(); }
  ~SQVWorkerPool() { Destroy(); }
  SQVWorkerPool(const SQVWorkerPool&) = delete;
  SQVWorkerPool& operator=(const SQVWorkerPool&) = delete;

  // Empties the record: no threads, no jobs, default time-out 5000.
  void Init() noexcept;

  // Starts the dispatcher and workerCount workers (at most 63: one wait covers
  // the stop event and every worker's ready event). 1 started; 1 with error 41
  // when already started (nothing changes); -1 with error 37 when an event or
  // thread could not be created, or 48 when the dispatcher did not become
  // ready within 3000 ms (the pool is stopped again and can be restarted).
  int Start(uint32_t workerCount, int32_t* error = nullptr) noexcept;

  // Hands over the items as one job. On 1 the list is empty and jobHandle
  // holds the job's completion event. -2 with error 48 when not started;
  // 0 / -1 / -2 with error 20 when the pool's lock was not obtained within
  // timeoutMs (time-out, stop, failure); -2 with error 37 for an empty list or
  // a job record that could not be prepared (the list is left as it was).
  int Submit(platform::kernel::EventHandle& jobHandle, SQVWorkItemList& items, uint32_t timeoutMs,
             int32_t* error = nullptr) noexcept;

  // Waits up to timeoutMs for the job and moves its items into items (whose
  // earlier contents go to the job record and are deleted with it).
  // 1 every item came back (jobHandle is cleared); 0 with error 114 on
  // time-out (the job stays in the pool); -1 with error 9 when the pool
  // stopped, returned only once no procedure runs any more (the caller may
  // then free what its items point at; if one still runs when the time-out
  // passes: 0 with error 114); -2 with error 48 (not started), 13 (no handle), 20 (lock), 21
  // (no finished job has this handle), 117 (fewer items came back than were
  // submitted; those that did are in items; returned only once no procedure
  // runs, whatever the time-out, since the job has left the pool) or 138
  // (the wait failed).
  int Wait(SQVWorkItemList& items, platform::kernel::EventHandle& jobHandle, uint32_t timeoutMs,
           int32_t* error = nullptr) noexcept;

  // Ends all threads (each given timeoutMs, else abandoned with exit code 76)
  // and discards every job and item still in the pool; callers blocked in
  // Wait return -1 with error 9. Only the owner calls it, when no other thread
  // will submit or wait afterwards. The pool can be started again.
  void Stop(uint32_t timeoutMs) noexcept;

  // Stop (5000); owners call it at their end.
  void Destroy() noexcept { Stop(5000); }

  // Workers of the running pool; 0 when not started.
  uint32_t WorkerCount() const noexcept;
  // What the last Stop found.
  SQVWorkerPoolStopReport LastStopReport() const;

  static uint32_t DispatcherThreadProc(std::shared_ptr<SQVWorkerPoolShared> pool,
                                       std::shared_ptr<SQVWorkerThread> self) noexcept;
  static uint32_t WorkerThreadProc(std::shared_ptr<SQVWorkerPoolShared> pool,
                                   std::shared_ptr<SQVWorkerThread> self) noexcept;

 private:
  std::shared_ptr<SQVWorkerPoolShared> Shared() const noexcept;

  // Guards shared_ and the stop report against a concurrent Submit or Wait on
  // another thread; never held across a wait.
  mutable std::mutex fieldMutex_;
  std::shared_ptr<SQVWorkerPoolShared> shared_;
  SQVWorkerPoolStopReport lastStop_;
};

// Runs one item on the calling thread as the pool's threads do: clears done,
// result and error, calls the procedure and sets done; a throwing procedure
// leaves result -1 and error 138.
void QVRunWorkItem(SQVWorkItem* item) noexcept;
