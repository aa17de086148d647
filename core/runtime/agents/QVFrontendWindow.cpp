#include "core/runtime/agents/QVFrontendWindow.h"

#include <atomic>

#include "platform/messages/MessageQueue.h"

namespace {
std::atomic<platform::messages::WindowId> g_frontendWindow{platform::messages::kNoWindow};
}

void QVSetFrontendWindow(platform::messages::WindowId window) {
  g_frontendWindow.store(window, std::memory_order_release);
}

platform::messages::WindowId QVGetFrontendWindow() { return g_frontendWindow.load(std::memory_order_acquire); }

bool QVPostFrontendMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  const platform::messages::WindowId window = QVGetFrontendWindow();
  if (window == platform::messages::kNoWindow) {
    return false;
  }
  return platform::messages::PostMessage(window, message, wParam, lParam);
}
