#pragma once
// The frame clock paces display output to the frame rate of the
// synchronisation settings. Every clock started from the same SQVSyncParam puts
// its frame boundaries on one common grid (reference + k x period), whatever
// the moment it starts, and a caller that fell behind re-aligns to the next
// boundary of that grid instead of getting one return per missed frame.
//
// A clock belongs to one thread; while it waits it keeps that thread's window
// messages flowing. Interrupt, from any thread, ends a pending wait with 0.

#include <cstdint>
#include <mutex>

#include "core/runtime/sync/QVSyncParam.h"
#include "platform/kernel/Event.h"

struct SQVFrameClock {
  // The last sampled counter value (in tick mode the 32-bit tick count).
  int64_t now = 0;
  // Due time of the next frame, in counter units.
  int64_t next = 0;
  // Origin of the frame phase, in counter units.
  int64_t reference = 0;
  // 1 + the integer part of 1.5 periods: a due time further ahead than this is
  // out of step and re-aligned.
  int64_t tolerance = 0;
  // Counts per second (1000 in tick mode).
  double frequency = 0.0;
  // Counts per frame.
  double period = 0.0;
  double frameIndex = 0.0;
  SQVSyncParam params{0, 0, 0, kQVDefaultFps, 0.0, 0.0, 0, 0};
  int32_t active = 0;
  // The clock runs on GetTickCount milliseconds: the settings' counter is not
  // the performance counter of this process.
  int32_t tickMode = 0;
  // Manual-reset, created not signalled by Start; once set, a pending
  // WaitNextFrame ends with 0.
  platform::kernel::EventHandle waitEvent;

  SQVFrameClock() = default;
  SQVFrameClock(const SQVFrameClock&) = delete;
  SQVFrameClock& operator=(const SQVFrameClock&) = delete;
  ~SQVFrameClock() { Reset(); }

  // 1 started; 0 refused (parameters not valid). Re-starts an active clock.
  int Start(const SQVSyncParam& param);
  // 1 the next frame is due; 0 not started, or the wait was ended otherwise
  // (Interrupt, a quit request in the thread's message queue, or a failed
  // wait). Messages that arrive meanwhile are dispatched.
  int WaitNextFrame();
  // Back to the initial state (all zero, not active, fps 29.97); drops the
  // wait event.
  void Reset();
  // Any thread: sets the wait event, so the pending and every further
  // WaitNextFrame end with 0 until the clock is started again. 1 set, 0 not
  // started.
  int Interrupt();

 private:
  // Samples now and returns the whole milliseconds until next.
  uint32_t SampleRemaining();
  void Realign();

  // Guards waitEvent against Interrupt from another thread.
  mutable std::mutex eventMutex_;
};
