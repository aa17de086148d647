#pragma once
// The control interface's message window: the HTTP control interface's
// window procedure sets the window when it has made it and clears it when
// the window goes; the core posts the notifications meant for the control
// interface (behaviours started and ended) to it. Until a window is set the
// holder is not ready and nothing is posted.

#include <cstdint>
#include <shared_mutex>

#include "platform/messages/Msg.h"

struct SQVControlWindowHolder {
  // 1 while a window is held.
  int32_t ready = 0;
  std::shared_mutex lock;
  platform::messages::WindowId window = platform::messages::kNoWindow;
};

// The core's holder.
SQVControlWindowHolder& QVControlWindowHolder();

// Sets the window (kNoWindow clears it and makes the holder not ready).
void QVSetControlWindow(SQVControlWindowHolder* holder, platform::messages::WindowId window);

// Reads the window under the shared lock. 1 with *window set; -2 when the
// holder is missing or not ready. The time-out is not needed: the lock is
// only ever held for a copy.
int QVGetControlWindow(SQVControlWindowHolder* holder, platform::messages::WindowId* window, int32_t reserved,
                       uint32_t timeoutMs);

// Posts to the core's control window. False when none is held or the post
// failed.
bool QVPostControlMessage(uint32_t message, uint64_t wParam, int64_t lParam);
