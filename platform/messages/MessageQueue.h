#pragma once
// Per-thread message queues: posting, taking and dispatching messages, the
// quit request, and waits that include the queue.
//
// A thread's queue is created the first time the thread calls a function of
// this header that needs it (GetMessage, PeekMessage, MsgWaitAny,
// PostQuitMessage, PostMessage to window 0) or creates a window, sets a timer
// or sends to another thread. It ends when the thread ends: its windows and
// timers go with it and senders waiting on it return with failure.
//
// Order of what a thread takes: messages sent from other threads are run
// first (inside GetMessage, PeekMessage, MsgWaitAny, and while the thread
// itself waits in SendMessage), whatever the filter; then posted messages in
// post order; then the quit request; then due timers.

#include <cstdint>
#include <span>

#include "platform/kernel/Event.h"
#include "platform/messages/Msg.h"

namespace platform::messages {

// Queues a message for the window's thread, or hands it to the window's sink
// on the calling thread. Window 0 posts a thread message to the calling
// thread. False for an id that is not a live window or sink, a window whose
// thread has ended, or a sink that refused the message.
bool PostMessage(WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
// Queues a thread message (hwnd 0) for a thread (ids from
// platform::kernel::CurrentThreadId()). False when that thread has no queue.
bool PostThreadMessage(uint64_t threadId, uint32_t message, uint64_t wParam, int64_t lParam);

// Waits for a message that passes the filter and removes it. The window
// filter is 0 (any), a window of the calling thread, or kThreadMessagesOnly;
// the range min..max is inclusive, 0..0 takes every code, and WM_QUIT passes
// every range. Returns 1 for a message, 0 when it took WM_QUIT (wParam is the
// exit code), -1 when the window filter names no live window of this thread.
int32_t GetMessage(Msg& msg, WindowId filter = kNoWindow, uint32_t min = 0, uint32_t max = 0);
// Like GetMessage without waiting; true when msg was filled. Without remove
// the message stays queued.
bool PeekMessage(Msg& msg, WindowId filter, uint32_t min, uint32_t max, bool remove);
// Calls the procedure of msg.hwnd and returns its result. Only windows of the
// calling thread are dispatched; anything else (thread messages, windows of
// other threads, sinks, destroyed windows) gives 0 without a call.
int64_t DispatchMessage(const Msg& msg);
// Asks the calling thread's message loop to end: GetMessage returns 0 with
// WM_QUIT once no posted message is left.
void PostQuitMessage(int32_t exitCode);

// Waits on up to 63 objects and the calling thread's queue, like
// platform::kernel::WaitAny with the queue as the position after the last
// object. Returns kWaitObject0 + i for the lowest signalled object i (objects
// come before messages when both are ready), kWaitObject0 + objects.size()
// when messages are available, kWaitTimeout, or kWaitFailed for more than 63
// objects or a null one.
//
// "Available" means present: a posted message or a quit request in the queue
// (whatever a later filter will take), or a due timer. Messages sent from
// other threads are run inside this call and also count as available. Nothing
// is removed: a caller that leaves a message in the queue gets the queue
// position again at once, so callers remove what they are told about. A
// message that was already taken does not wake the wait again.
uint32_t MsgWaitAny(std::span<kernel::Waitable* const> objects, uint32_t timeoutMs);

// Runs the messages other threads sent to the calling thread's windows, as
// every wait and peek of this layer does first, without waiting and without
// touching posted messages: for a thread that works through a batch of its
// own and answers senders between the items. True when one ran.
bool DeliverSentMessages();

// What the calling thread's queue holds right now, without running or
// removing anything (zeros when the thread has no queue). For diagnostics and
// tests.
struct QueueStatus {
  uint32_t posted = 0;
  uint32_t sent = 0;
  uint32_t timersDue = 0;
  bool quit = false;
};
QueueStatus InspectQueue();

}  // namespace platform::messages
