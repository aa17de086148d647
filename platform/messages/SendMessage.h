#pragma once
// Sending: the caller waits for the window procedure's result.

#include <cstdint>

#include "platform/messages/Msg.h"

namespace platform::messages {

// To a window of the calling thread: calls its procedure directly. To a sink:
// calls its Send on the calling thread. To a window of another thread: queues
// the message for that thread and waits until the thread runs it (inside its
// GetMessage, PeekMessage, MsgWaitAny or its own SendMessage). While waiting,
// the caller runs messages sent to its own thread, so two threads that send
// to each other do not deadlock.
//
// Returns true with *result (may be null) set to the procedure's result.
// Returns false, at once, for an id that is not a live window or sink, and as
// soon as the target window is destroyed or its thread ends before running
// the message: a sender never hangs on a dead thread. On time-out it returns
// false; a message not yet started is then never delivered, one already
// running completes and its result is lost (so lParam must not point into
// the sender's frame when a time-out can strike).
bool SendMessageTimeout(WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam, uint32_t timeoutMs,
                        int64_t* result);

// SendMessageTimeout without a time-out; 0 on failure.
int64_t SendMessage(WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

}  // namespace platform::messages
