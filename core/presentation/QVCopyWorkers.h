#pragma once
// Parallel block copy: a video engine copies every decoded frame, often
// several megabytes, into its frame buffer. SQVCopyWorkers splits such a copy
// across three worker threads that sleep on events between frames. Small
// blocks, and every copy while the workers are not running, are copied by the
// calling thread alone.
//
// The owner starts the set when a video opens, calls Copy for each frame and
// Stop when it closes. Workers are never killed: Stop raises a stop flag,
// wakes them and joins them; a worker that does not end in time is abandoned
// and keeps its shared state alive until it ends. Copy never waits without
// bound: when the workers do not answer in time it copies the rest itself.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/kernel/Event.h"
#include "platform/kernel/Thread.h"

// Blocks up to this many bytes are copied on the calling thread. The split
// pays only once a block no longer sits in the caches, where one thread's
// memcpy is already fast: measured on 8 cores, three workers copy 2 MiB 1.4
// to 1.6 times as fast as memcpy and 4 to 33 MB 1.6 to 2.8 times, but 1 MiB
// no faster and 0.5 MiB at half the speed.
inline constexpr uint64_t kQVCopySingleThreadMax = 2 * 1024 * 1024;
inline constexpr uint64_t kQVCopyThreads = 3;
// Below this many hardware threads the workers only compete with the caller
// and the decoder, so Start leaves the set stopped.
inline constexpr uint32_t kQVCopyMinCores = 4;
// How long Copy waits for the set's lock and for each worker before it falls
// back to copying on its own thread.
inline constexpr uint32_t kQVCopyWaitMs = 2000;

// The slices of a copy of n bytes over the given number of threads: each
// lead slice is n / threads (rounded down), the last takes the remainder as
// well. A block up to singleThreadMax, or a thread count of 0 or 1, is one
// slice. Writes the slice lengths to out (which needs room for threads
// entries) and returns the number of slices; 0 when out is too small.
uint64_t QVPlanCopySlices(uint64_t n, uint64_t threads, std::span<uint64_t> out,
                          uint64_t singleThreadMax = kQVCopySingleThreadMax) noexcept;

// State that the workers share with the set; it lives as long as the last
// worker that can reach it.
struct SQVCopyJobs;

struct SQVCopyWorkers {
  // 1 while all workers run.
  int32_t bReady = 0;
  // Auto-reset, created signalled; held by the parallel copy in progress.
  platform::kernel::EventHandle hLock;
  uint64_t qThreads = 0;
  // Slices handed out before the last one (qThreads - 1).
  int32_t qLeadSlices = 0;
  // Per worker: its start event (a job is in its slot, or stop), its done
  // event (ready, then one signal per slot done) and its thread.
  std::vector<platform::kernel::EventHandle> hStart;
  std::vector<platform::kernel::EventHandle> hDone;
  std::vector<platform::kernel::ThreadHandle> hThreads;
  std::shared_ptr<SQVCopyJobs> jobs;
  // Settings, kept by Stop: the largest block copied on the calling thread,
  // and how long Copy waits for the lock and for the workers before it
  // copies on its own thread.
  uint64_t qSingleThreadMax = kQVCopySingleThreadMax;
  uint32_t tmCopyWait = kQVCopyWaitMs;

  SQVCopyWorkers() noexcept = default;
  ~SQVCopyWorkers() { Stop(10000); }
  SQVCopyWorkers(const SQVCopyWorkers&) = delete;
  SQVCopyWorkers& operator=(const SQVCopyWorkers&) = delete;

  // Starts the three workers, waiting up to timeoutMs for each to report
  // ready. 1 running; 0 when the machine has fewer than minCores hardware
  // threads, the set already runs, or a worker could not be started in time
  // (the set is then stopped and Copy works on the calling thread).
  int Start(uint32_t timeoutMs, uint32_t minCores = kQVCopyMinCores);

  // Copies n bytes from source to destination; the two must not overlap.
  // Blocks of qSingleThreadMax or less, and every copy while the set is not
  // ready, run on the calling thread. A concurrent caller waits for the
  // running parallel copy, up to tmCopyWait, then copies alone; slices the
  // workers have not taken within tmCopyWait are copied by the caller.
  void Copy(void* destination, const void* source, uint64_t n) noexcept;

  // Ends the workers (each joined for up to timeoutMs, else abandoned) and
  // releases everything; all fields are zero afterwards. Must not run while a
  // Copy is in progress. A set never started is only cleared.
  void Stop(uint32_t timeoutMs) noexcept;

  // A worker's body: 0 when told to stop, 1 when its wait failed or the set
  // has no job slot for its index.
  static uint32_t WorkerProc(std::shared_ptr<SQVCopyJobs> jobs, platform::kernel::EventHandle start,
                             platform::kernel::EventHandle done, uint64_t index) noexcept;
};
