#pragma once
// Helpers of the messages tests: fresh threads (each with its own queue), a
// procedure that forwards to a std::function, and a pumping thread.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "platform/kernel/Event.h"
#include "platform/kernel/Thread.h"
#include "platform/messages/Messages.h"

namespace platform::messages::testing {

using namespace std::chrono_literals;

// Generous bound for anything that should happen "promptly": long enough for
// sanitizers on a loaded machine, short enough that a hang fails the test.
inline constexpr uint32_t kPromptMs = 20000;

// Runs body on a new thread and joins it. Joining also waits for the thread's
// queue to be torn down, which a thread handle's signal does not.
inline void OnNewThread(const std::function<void()>& body) {
  std::thread thread(body);
  thread.join();
}

// Polls until pred holds; false if it still does not after the bound.
inline bool Eventually(const std::function<bool()>& pred,
                       std::chrono::milliseconds bound = std::chrono::milliseconds(kPromptMs)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Waits (bounded) until a message sent from another thread is queued for the
// calling thread, without running it.
inline bool AwaitIncomingSend() {
  return Eventually([] { return InspectQueue().sent > 0; });
}

using HandlerFn = std::function<int64_t(WindowId, uint32_t, uint64_t, int64_t)>;

// userData of HandlerProc; must outlive the window.
struct Handler {
  HandlerFn fn;
};

inline int64_t HandlerProc(WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam, void* userData) {
  auto* handler = static_cast<Handler*>(userData);
  return handler->fn ? handler->fn(hwnd, message, wParam, lParam)
                     : DefWindowProc(hwnd, message, wParam, lParam);
}

// A thread that owns one window (procedure: the handler) and runs a
// GetMessage / DispatchMessage loop until it takes WM_QUIT.
class PumpThread {
 public:
  explicit PumpThread(Handler& handler) {
    auto ready = kernel::CreateEvent(true, false);
    thread_ = std::thread([this, &handler, ready] {
      window_ = CreateMessageWindow(HandlerProc, &handler);
      threadId_ = kernel::CurrentThreadId();
      ready->Set();
      Msg msg;
      while (GetMessage(msg) > 0) {
        DispatchMessage(msg);
      }
    });
    if (kernel::WaitOne(*ready, kPromptMs) != kernel::kWaitObject0) {
      ADD_FAILURE() << "pump thread did not start";
    }
  }
  ~PumpThread() { Stop(); }
  PumpThread(const PumpThread&) = delete;
  PumpThread& operator=(const PumpThread&) = delete;

  WindowId Window() const { return window_; }
  uint64_t ThreadId() const { return threadId_; }

  // Ends the loop after everything posted so far and joins the thread.
  void Stop() {
    if (thread_.joinable()) {
      EXPECT_TRUE(PostThreadMessage(threadId_, WM_QUIT, 0, 0));
      thread_.join();
    }
  }

 private:
  std::thread thread_;
  WindowId window_ = kNoWindow;
  uint64_t threadId_ = 0;
};

}  // namespace platform::messages::testing
