#include "core/runtime/agents/QVControlWindow.h"

#include <mutex>

#include "platform/messages/MessageQueue.h"

SQVControlWindowHolder& QVControlWindowHolder() {
  static SQVControlWindowHolder holder;
  return holder;
}

void QVSetControlWindow(SQVControlWindowHolder* holder, platform::messages::WindowId window) {
  if (holder == nullptr) return;
  std::unique_lock hold(holder->lock);
  holder->window = window;
  holder->ready = window != platform::messages::kNoWindow ? 1 : 0;
}

int QVGetControlWindow(SQVControlWindowHolder* holder, platform::messages::WindowId* window, int32_t reserved,
                       uint32_t timeoutMs) {
  (void)reserved;
  (void)timeoutMs;
  if (holder == nullptr || window == nullptr) return -2;
  std::shared_lock hold(holder->lock);
  if (holder->ready != 1) return -2;
  *window = holder->window;
  return 1;
}

bool QVPostControlMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  platform::messages::WindowId window = platform::messages::kNoWindow;
  if (QVGetControlWindow(&QVControlWindowHolder(), &window, 0, 0) != 1) return false;
  return platform::messages::PostMessage(window, message, wParam, lParam);
}
