#pragma once
// Timers of message windows: WM_TIMER (wParam = timer id) for the owning
// thread when due.
//
// A timer has at most one WM_TIMER pending: the message is generated when the
// thread takes it, and the next period starts then, so a thread that was busy
// for many periods gets one WM_TIMER, not a backlog. WM_TIMER comes after
// posted messages and the quit request. A due timer wakes GetMessage and
// MsgWaitAny.

#include <cstdint>

#include "platform/messages/Msg.h"

namespace platform::messages {

// Starts or restarts (same window and id: replaced, the period starts anew)
// a timer. hwnd must be a window of the calling thread, or 0 for a thread
// timer: that one gets a new id unless timerId names a thread timer of this
// thread, and its WM_TIMER has hwnd 0. The period is clamped to
// 10..0x7FFFFFFF ms. Returns the timer id (1 for a window timer with id 0),
// or 0 on failure.
uint64_t SetTimer(WindowId hwnd, uint64_t timerId, uint32_t elapseMs);

// Stops a timer of the calling thread; false when there is no such timer.
bool KillTimer(WindowId hwnd, uint64_t timerId);

}  // namespace platform::messages
