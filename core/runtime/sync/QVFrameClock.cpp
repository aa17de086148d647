#include "core/runtime/sync/QVFrameClock.h"

#include <cmath>

#include "platform/kernel/Clock.h"
#include "platform/messages/MessageQueue.h"

namespace pk = platform::kernel;
namespace pm = platform::messages;

namespace {

enum class FrameWait { kTimeout, kMessages, kEnded };

// Waits for the wait event while staying responsive to the thread's window
// messages (messages sent from other threads run inside the wait).
FrameWait WaitForFrame(pk::Event& wake, uint32_t timeoutMs) {
  pk::Waitable* objects[] = {&wake};
  const uint32_t r = pm::MsgWaitAny(objects, timeoutMs);
  if (r == pk::kWaitTimeout) {
    return FrameWait::kTimeout;
  }
  return r == pk::kWaitObject0 + 1 ? FrameWait::kMessages : FrameWait::kEnded;
}

// Removes and dispatches everything the thread's queue holds. False when a
// quit request was among it: the request is put back for the thread's own
// message loop rather than lost, and the pacing wait ends.
bool DispatchPendingMessages() {
  pm::Msg msg;
  while (pm::PeekMessage(msg, pm::kNoWindow, 0, 0, true)) {
    if (msg.message == pm::WM_QUIT) {
      pm::PostQuitMessage(static_cast<int32_t>(msg.wParam));
      return false;
    }
    pm::DispatchMessage(msg);
  }
  return true;
}

}  // namespace

int SQVFrameClock::Start(const SQVSyncParam& param) {
  if (!param.IsValid()) {
    return 0;
  }
  if (active != 0) {
    Reset();
  }
  const int64_t ownFrequency = pk::QueryPerformanceFrequency();
  if (ownFrequency == param.counterFrequency) {
    tickMode = 0;
    now = pk::QueryPerformanceCounter();
    frequency = static_cast<double>(ownFrequency);
    period = frequency / param.fps;
    reference = param.referenceCounter;
  } else {
    // Settings taken with another counter: only the tick counts are common.
    tickMode = 1;
    now = static_cast<int64_t>(pk::GetTickCount());
    frequency = 1000.0;
    period = 1000.0 / param.fps;
    reference = param.referenceTick;
  }
  // With fps at most 1000 a period is at least one count: never zero.
  {
    std::lock_guard lock(eventMutex_);
    waitEvent = pk::CreateEvent(true, false);
  }
  params = param;
  active = 1;
  tolerance = 1 + static_cast<int64_t>(1.5 * period);
  frameIndex = std::ceil(static_cast<double>(now - reference) / period);
  next = reference + static_cast<int64_t>(frameIndex * period);
  return 1;
}

uint32_t SQVFrameClock::SampleRemaining() {
  if (tickMode != 0) {
    const uint32_t ticks = pk::GetTickCount();
    now = static_cast<int64_t>(ticks);
    return static_cast<uint32_t>(next) - ticks;
  }
  now = pk::QueryPerformanceCounter();
  return static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(next - now) * 1000.0 / frequency));
}

void SQVFrameClock::Realign() {
  frameIndex = std::ceil(static_cast<double>(now - reference) / period);
  next = reference + static_cast<int64_t>(period * frameIndex);
  if (next < now) {
    // A boundary that lies on now exactly can come out one count early in
    // floating point; take the next one rather than re-aligning for ever.
    frameIndex += 1.0;
    next = reference + static_cast<int64_t>(period * frameIndex);
  }
}

int SQVFrameClock::WaitNextFrame() {
  pk::EventHandle wake;
  {
    std::lock_guard lock(eventMutex_);
    wake = waitEvent;
  }
  if (active == 0 || !wake) {
    return 0;
  }
  frameIndex += 1.0;
  next = reference + static_cast<int64_t>(frameIndex * period);

  uint32_t remaining;
  for (;;) {
    remaining = SampleRemaining();
    const int64_t d = next - now;
    if (d > 0 && d < tolerance) {
      break;
    }
    if (d == 0) {
      return 1;
    }
    // Passed, or implausibly far ahead: back onto the grid at the first
    // boundary from now.
    Realign();
  }

  for (;;) {
    switch (WaitForFrame(*wake, remaining)) {
      case FrameWait::kTimeout:
        return 1;
      case FrameWait::kMessages:
        if (!DispatchPendingMessages()) {
          return 0;
        }
        remaining = SampleRemaining();
        if (now >= next) {
          return 1;
        }
        break;
      case FrameWait::kEnded:
        return 0;
    }
  }
}

void SQVFrameClock::Reset() {
  {
    std::lock_guard lock(eventMutex_);
    waitEvent.reset();
  }
  now = 0;
  next = 0;
  reference = 0;
  tolerance = 0;
  frequency = 0.0;
  period = 0.0;
  frameIndex = 0.0;
  QVInitSyncParam(params);
  active = 0;
  tickMode = 0;
}

int SQVFrameClock::Interrupt() {
  std::lock_guard lock(eventMutex_);
  if (!waitEvent) {
    return 0;
  }
  waitEvent->Set();
  return 1;
}
