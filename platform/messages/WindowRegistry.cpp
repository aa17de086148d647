#include "platform/messages/WindowRegistry.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/kernel/Thread.h"

namespace platform::messages::detail {

namespace {

struct Registry {
  std::shared_mutex mutex;
  std::unordered_map<WindowId, std::shared_ptr<const WindowRecord>> windows;
  std::unordered_map<uint64_t, std::weak_ptr<ThreadQueue>> queues;
};

// Never destroyed: threads may still end (and tear down their queues) while
// the process runs its static destructors.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Ids start high so that a small index passed by mistake is never a window.
std::atomic<WindowId> g_nextWindowId{0x10000};

// Ends the thread's queue when the thread ends. Procedures are not called
// then: the thread's stack, where their user data usually lives, is gone.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder();
};

// Trivially destructible, so it stays readable after the holder has gone.
thread_local bool t_queueEnded = false;
thread_local QueueHolder t_holder;

QueueHolder::~QueueHolder() {
  if (!queue) {
    return;
  }
  t_queueEnded = true;
  const std::vector<WindowId> windows = queue->End();
  Registry& r = TheRegistry();
  {
    std::unique_lock lock(r.mutex);
    r.queues.erase(queue->ThreadId());
    for (WindowId id : windows) {
      r.windows.erase(id);
    }
  }
  queue.reset();
}

}  // namespace

WindowId NewWindowId() { return g_nextWindowId.fetch_add(1, std::memory_order_relaxed); }

void AddWindowRecord(WindowId id, std::shared_ptr<const WindowRecord> record) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.windows.emplace(id, std::move(record));
}

std::shared_ptr<const WindowRecord> FindWindowRecord(WindowId id) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  auto it = r.windows.find(id);
  return it != r.windows.end() ? it->second : nullptr;
}

bool RemoveWindowRecord(WindowId id) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  return r.windows.erase(id) > 0;
}

std::shared_ptr<ThreadQueue> FindThreadQueue(uint64_t threadId) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  auto it = r.queues.find(threadId);
  return it != r.queues.end() ? it->second.lock() : nullptr;
}

ThreadQueue* CurrentQueue() {
  if (t_queueEnded) {
    return nullptr;
  }
  if (!t_holder.queue) {
    auto queue = std::make_shared<ThreadQueue>(kernel::CurrentThreadId());
    Registry& r = TheRegistry();
    {
      std::unique_lock lock(r.mutex);
      r.queues[queue->ThreadId()] = queue;
    }
    t_holder.queue = std::move(queue);
  }
  return t_holder.queue.get();
}

std::shared_ptr<ThreadQueue> CurrentQueueHandle() {
  return CurrentQueue() != nullptr ? t_holder.queue : nullptr;
}

ThreadQueue* ExistingQueue() { return t_queueEnded ? nullptr : t_holder.queue.get(); }

bool CallOwnWindow(const Msg& msg, int64_t* result) {
  ThreadQueue* own = ExistingQueue();
  if (own == nullptr || msg.hwnd == kNoWindow) {
    return false;
  }
  auto record = FindWindowRecord(msg.hwnd);
  if (!record || record->queue.get() != own || !own->HasWindow(msg.hwnd)) {
    return false;
  }
  *result = record->proc(msg.hwnd, msg.message, msg.wParam, msg.lParam, record->userData);
  return true;
}

bool DeliverSentMessages(ThreadQueue& queue) {
  bool delivered = false;
  while (auto sent = queue.PopSent()) {
    if (!sent->TryStart()) {
      continue;  // the sender gave up before we got here
    }
    delivered = true;
    // A procedure that throws must not leave its sender waiting forever.
    struct FailUnlessCompleted {
      SentMessage* sent;
      bool completed = false;
      ~FailUnlessCompleted() {
        if (!completed) sent->FailStarted();
      }
    } guard{sent.get()};
    int64_t result = 0;
    if (CallOwnWindow(sent->msg, &result)) {
      sent->Complete(result);
      guard.completed = true;
    }
  }
  return delivered;
}

}  // namespace platform::messages::detail
