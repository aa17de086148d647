#pragma once
// The front end's window: the core posts its notifications for the front end
// (agent state changes, children started or stopped, channel data ready ...)
// to one window id that the start-up sets from the front end's start record.
// Tests set a platform::messages::RecordingSink's id.

#include <cstdint>

#include "platform/messages/Msg.h"

void QVSetFrontendWindow(platform::messages::WindowId window);
platform::messages::WindowId QVGetFrontendWindow();

// Posts to the front end's window. False when no window is set or the post
// failed.
bool QVPostFrontendMessage(uint32_t message, uint64_t wParam, int64_t lParam);
