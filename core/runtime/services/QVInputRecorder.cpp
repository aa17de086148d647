#include "core/runtime/services/QVInputRecorder.h"

#include "platform/messages/Msg.h"

namespace msg = platform::messages;

int QVMapInputMessage(SQVInputEvent* event, int32_t kinds, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (event == nullptr) return 0;
  *event = SQVInputEvent{};
  uint32_t code = 0;
  if ((kinds & kQVInputKindButtons) != 0) {
    switch (message) {
      case msg::WM_LBUTTONDOWN: code = kQVInputLeftDown; break;
      case msg::WM_LBUTTONUP: code = kQVInputLeftUp; break;
      case msg::WM_RBUTTONDOWN: code = kQVInputRightDown; break;
      case msg::WM_RBUTTONUP: code = kQVInputRightUp; break;
      case msg::WM_MBUTTONDOWN: code = kQVInputMiddleDown; break;
      case msg::WM_MBUTTONUP: code = kQVInputMiddleUp; break;
      case msg::WM_MOUSEWHEEL: {
        const auto delta = static_cast<int16_t>(static_cast<uint16_t>(wParam >> 16));
        code = delta > 0 ? kQVInputWheelUp : kQVInputWheelDown;
        break;
      }
      default: break;
    }
  }
  if (code == 0 && (kinds & kQVInputKindMove) != 0 && message == msg::WM_MOUSEMOVE) code = kQVInputMove;
  if (code != 0) {
    event->x = static_cast<int16_t>(static_cast<uint16_t>(lParam & 0xFFFF));
    event->y = static_cast<int16_t>(static_cast<uint16_t>((lParam >> 16) & 0xFFFF));
    event->code = code;
    if ((wParam & msg::MK_CONTROL) != 0) event->modifiers |= kQVInputControl;
    if ((wParam & msg::MK_SHIFT) != 0) event->modifiers |= kQVInputShift;
    if ((wParam & msg::MK_ALT) != 0) event->modifiers |= kQVInputAlt;
    return 1;
  }
  if ((kinds & kQVInputKindKeys) != 0 && message == msg::WM_KEYDOWN) {
    if (wParam == msg::VK_CONTROL) return 0;
    event->key = static_cast<uint32_t>(wParam);
    event->repeat = static_cast<uint32_t>(lParam & 0xFF);
    return 1;
  }
  if (message == msg::WM_SETFOCUS) {
    event->focus = kQVInputFocusGained;
    return 1;
  }
  if (message == msg::WM_KILLFOCUS) {
    event->focus = kQVInputFocusLost;
    return 1;
  }
  return 0;
}

namespace {

constexpr uint32_t kPointerCodes = kQVInputLeftDown | kQVInputRightDown | kQVInputMiddleDown | kQVInputLeftUp |
                                   kQVInputRightUp | kQVInputMiddleUp | kQVInputMove;
// Moves closer than this (squared pixels) to the newest queued one merge.
constexpr int64_t kMergeDistanceSquared = 20000;

bool IsPointerEvent(uint32_t code) { return code != 0 && (code & ~kPointerCodes) == 0; }

}  // namespace

int SQVMouseRecorder::Record(CQVInputWindow* window, const SQVInputEvent& event, int32_t bringToFront) {
  if (event.code == 0 && event.focus == 0 && event.repeat == 0) return 0;
  SQVInputEvent* newest = events.Back();
  const SQVInputEvent& reference = newest != nullptr ? *newest : lastEvent;
  const bool pointer = IsPointerEvent(event.code);
  if (pointer) {
    if (event.code == reference.code && event.modifiers == reference.modifiers && event.focus == reference.focus &&
        event.key == reference.key) {
      const int64_t dx = int64_t{event.x} - reference.x;
      const int64_t dy = int64_t{event.y} - reference.y;
      const int64_t distance = dx * dx + dy * dy;
      if (distance == 0) return 0;
      if (distance <= kMergeDistanceSquared && newest != nullptr) {
        newest->x = event.x;
        newest->y = event.y;
        if (event.key != 0) newest->repeat += event.repeat;
        return 1;
      }
    } else if (event.code == kQVInputMove && event.x == lastX && event.y == lastY) {
      return 0;
    }
  }
  if (events.Push(event) != 1) return -1;
  lastEvent = event;
  if (pointer) {
    lastX = event.x;
    lastY = event.y;
  }
  const uint32_t down = event.code & 7;
  if (down != 0 && (pressedMask & down) != down) {
    if (captureCount == 0 && window != nullptr) {
      if (bringToFront != 0) window->BringToFront();
      window->GrabPointer();
      grabWindow = window;
    }
    ++captureCount;
    pressedMask |= down;
  }
  const uint32_t up = (event.code & 0x70) >> 4;
  if (up != 0 && (pressedMask & up) != 0) {
    --captureCount;
    if (captureCount <= 0) {
      captureCount = 0;
      if (grabWindow != nullptr) grabWindow->ReleasePointer();
      grabWindow = nullptr;
    }
    pressedMask &= ~up;
  }
  return 1;
}

void SQVMouseRecorder::Reset() {
  if (captureCount != 0 && grabWindow != nullptr) grabWindow->ReleasePointer();
  events.Release();
  captureCount = 0;
  pressedMask = 0;
  lastEvent = SQVInputEvent{};
  lastX = 0;
  lastY = 0;
  grabWindow = nullptr;
}
