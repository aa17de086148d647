#pragma once
// Input recording of the display windows: QVMapInputMessage turns a window
// message into a compact input event, and SQVMouseRecorder queues such
// events for the window's owner, merging small moves and holding the pointer
// grab while a button is down.
//
// The recorder is touched only by the thread of its window.

#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVQueue.h"

// Event codes of SQVInputEvent::code.
inline constexpr uint32_t kQVInputLeftDown = 1;
inline constexpr uint32_t kQVInputRightDown = 2;
inline constexpr uint32_t kQVInputMiddleDown = 4;
inline constexpr uint32_t kQVInputWheelUp = 8;
inline constexpr uint32_t kQVInputLeftUp = 16;
inline constexpr uint32_t kQVInputRightUp = 32;
inline constexpr uint32_t kQVInputMiddleUp = 64;
inline constexpr uint32_t kQVInputWheelDown = 128;
inline constexpr uint32_t kQVInputMove = 2048;
// Modifiers.
inline constexpr uint32_t kQVInputShift = 256;
inline constexpr uint32_t kQVInputControl = 512;
inline constexpr uint32_t kQVInputAlt = 1024;
// Focus.
inline constexpr uint32_t kQVInputFocusGained = 4096;
inline constexpr uint32_t kQVInputFocusLost = 8192;

// Kinds QVMapInputMessage accepts (bits).
inline constexpr int32_t kQVInputKindButtons = 1;  // buttons and wheel
inline constexpr int32_t kQVInputKindMove = 2;
inline constexpr int32_t kQVInputKindKeys = 4;

struct SQVInputEvent {
  int16_t x;
  int16_t y;
  uint32_t code;
  uint32_t modifiers;
  uint32_t focus;
  // The virtual key of a key-down message.
  uint32_t key;
  // The low byte of a key message's lParam; merged moves add theirs.
  uint32_t repeat;
};
static_assert(std::is_trivially_copyable_v<SQVInputEvent>);
static_assert(sizeof(SQVInputEvent) == 24);

// Clears event and fills it from the message. 1 when the message became an
// event; 0 otherwise (a kind not accepted, the control key alone, any other
// message). Focus messages are taken whatever the kinds.
int QVMapInputMessage(SQVInputEvent* event, int32_t kinds, uint32_t message, uint64_t wParam, int64_t lParam);

// What the recorder needs of its window.
class CQVInputWindow {
 public:
  virtual ~CQVInputWindow() = default;
  // Grabs the pointer, so that button-up events arrive outside the window.
  virtual void GrabPointer() = 0;
  virtual void ReleasePointer() = 0;
  virtual void BringToFront() = 0;
};

struct QVInputQueueTraits : QVQueueTraits<SQVInputEvent> {
  static constexpr uint64_t kGrowStep = 10;
};

struct SQVMouseRecorder {
  int32_t captureCount = 0;
  // Bits 1 left, 2 right, 4 middle.
  uint32_t pressedMask = 0;
  SQVInputEvent lastEvent{};
  int16_t lastX = 0;
  int16_t lastY = 0;
  CQVQueueT<SQVInputEvent, QVInputQueueTraits> events;
  // The window the grab was taken on, for Reset.
  CQVInputWindow* grabWindow = nullptr;

  SQVMouseRecorder() = default;
  SQVMouseRecorder(const SQVMouseRecorder&) = delete;
  SQVMouseRecorder& operator=(const SQVMouseRecorder&) = delete;

  // Queues event, or merges it into the newest queued event when it is the
  // same mouse event at most sqrt(20000) pixels away. A button press takes
  // the grab (and, with bringToFront, raises the window) when no button was
  // down; the release of the last pressed button gives it back. 1 recorded
  // or merged; 0 ignored (an empty event, no movement, a move with other
  // flags at the last position); -1 when the queue could not grow.
  int Record(CQVInputWindow* window, const SQVInputEvent& event, int32_t bringToFront);
  // Gives a grab back, frees the queue and zeroes every field.
  void Reset();
};
