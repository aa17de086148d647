#pragma once
// Internal to this layer: the process-wide table of window ids, the thread
// queues by thread id, and the calling thread's own queue.

#include <cstdint>
#include <memory>

#include "platform/messages/MessageSink.h"
#include "platform/messages/MessageWindow.h"
#include "platform/messages/ThreadQueue.h"

namespace platform::messages::detail {

// What an id stands for: a message window of a thread (queue, proc, userData)
// or an external sink. Immutable once registered.
struct WindowRecord {
  std::shared_ptr<ThreadQueue> queue;
  WindowProc proc = nullptr;
  void* userData = nullptr;
  std::shared_ptr<MessageSink> sink;
};

WindowId NewWindowId();
void AddWindowRecord(WindowId id, std::shared_ptr<const WindowRecord> record);
std::shared_ptr<const WindowRecord> FindWindowRecord(WindowId id);
// False when the id was already gone.
bool RemoveWindowRecord(WindowId id);
std::shared_ptr<ThreadQueue> FindThreadQueue(uint64_t threadId);

// The calling thread's queue, created on first use. Null only while the
// thread is ending (its queue is already gone).
ThreadQueue* CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueueHandle();
// The calling thread's queue if it has one; never creates it.
ThreadQueue* ExistingQueue();

// Calls the procedure of a window that is live on the calling thread; false
// (procedure not called) for any other id.
bool CallOwnWindow(const Msg& msg, int64_t* result);

// Runs every message sent to the calling thread; true if any was delivered.
bool DeliverSentMessages(ThreadQueue& queue);

}  // namespace platform::messages::detail
