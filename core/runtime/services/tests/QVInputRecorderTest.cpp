#include "core/runtime/services/QVInputRecorder.h"

#include <gtest/gtest.h>

#include "platform/messages/Msg.h"

namespace msg = platform::messages;

namespace {

int64_t Pos(int x, int y) { return static_cast<int64_t>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF)); }

class FakeWindow : public CQVInputWindow {
 public:
  void GrabPointer() override { ++grabs; }
  void ReleasePointer() override { ++releases; }
  void BringToFront() override { ++raises; }
  int grabs = 0;
  int releases = 0;
  int raises = 0;
};

SQVInputEvent Mouse(uint32_t code, int16_t x, int16_t y, uint32_t modifiers = 0) {
  SQVInputEvent e{};
  e.code = code;
  e.x = x;
  e.y = y;
  e.modifiers = modifiers;
  return e;
}

}  // namespace

TEST(QVMapInputMessageTest, MapsMessagesByKind) {
  struct Case {
    uint32_t message;
    int32_t kinds;
    uint64_t wParam;
    int result;
    uint32_t code;
    uint32_t modifiers;
    uint32_t focus;
  };
  const uint64_t wheelUp = uint64_t{120} << 16;
  const uint64_t wheelDown = uint64_t{static_cast<uint16_t>(-120)} << 16;
  const Case cases[] = {
      {msg::WM_LBUTTONDOWN, 1, 0, 1, kQVInputLeftDown, 0, 0},
      {msg::WM_LBUTTONUP, 1, msg::MK_CONTROL, 1, kQVInputLeftUp, kQVInputControl, 0},
      {msg::WM_RBUTTONDOWN, 1, msg::MK_SHIFT | msg::MK_ALT, 1, kQVInputRightDown, kQVInputShift | kQVInputAlt, 0},
      {msg::WM_RBUTTONUP, 1, 0, 1, kQVInputRightUp, 0, 0},
      {msg::WM_MBUTTONDOWN, 1, 0, 1, kQVInputMiddleDown, 0, 0},
      {msg::WM_MBUTTONUP, 1, 0, 1, kQVInputMiddleUp, 0, 0},
      {msg::WM_MOUSEWHEEL, 1, wheelUp, 1, kQVInputWheelUp, 0, 0},
      {msg::WM_MOUSEWHEEL, 1, wheelDown, 1, kQVInputWheelDown, 0, 0},
      {msg::WM_MOUSEMOVE, 2, msg::MK_CONTROL, 1, kQVInputMove, kQVInputControl, 0},
      // Kinds not accepted.
      {msg::WM_MOUSEMOVE, 1, 0, 0, 0, 0, 0},
      {msg::WM_LBUTTONDOWN, 2, 0, 0, 0, 0, 0},
      // Focus whatever the kinds.
      {msg::WM_SETFOCUS, 0, 0, 1, 0, 0, kQVInputFocusGained},
      {msg::WM_KILLFOCUS, 0, 0, 1, 0, 0, kQVInputFocusLost},
      {msg::WM_TIMER, 7, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SQVInputEvent e{};
    e.key = 99;
    EXPECT_EQ(QVMapInputMessage(&e, c.kinds, c.message, c.wParam, Pos(-5, 300)), c.result) << c.message;
    EXPECT_EQ(e.code, c.code) << c.message;
    EXPECT_EQ(e.modifiers, c.modifiers) << c.message;
    EXPECT_EQ(e.focus, c.focus) << c.message;
    EXPECT_EQ(e.key, 0u);
    if (c.code != 0) {
      EXPECT_EQ(e.x, -5);
      EXPECT_EQ(e.y, 300);
    }
  }
}

TEST(QVMapInputMessageTest, KeysNeedTheirKindAndSkipTheControlKeyAlone) {
  SQVInputEvent e{};
  ASSERT_EQ(QVMapInputMessage(&e, 4, msg::WM_KEYDOWN, 'A', 0x1F03), 1);
  EXPECT_EQ(e.key, uint32_t{'A'});
  EXPECT_EQ(e.repeat, 3u);
  EXPECT_EQ(e.code, 0u);
  EXPECT_EQ(QVMapInputMessage(&e, 4, msg::WM_KEYDOWN, msg::VK_CONTROL, 1), 0);
  EXPECT_EQ(QVMapInputMessage(&e, 3, msg::WM_KEYDOWN, 'A', 1), 0);
}

TEST(QVMouseRecorderTest, MovesMergeWithinTheDistance) {
  SQVMouseRecorder r;
  FakeWindow w;
  // A fresh recorder's last position is (0, 0).
  EXPECT_EQ(r.Record(&w, Mouse(kQVInputMove, 0, 0), 0), 0);
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputMove, 0, 10), 0), 1);
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputMove, 0, 0), 0), 1);
  ASSERT_EQ(r.events.Count(), 1u);
  // 100 pixels: 10000, merged into the queued move.
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputMove, 100, 0), 0), 1);
  ASSERT_EQ(r.events.Count(), 1u);
  EXPECT_EQ(r.events.Back()->x, 100);
  // 150 pixels further: 22500, a new entry.
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputMove, 250, 0), 0), 1);
  EXPECT_EQ(r.events.Count(), 2u);
  // No movement.
  EXPECT_EQ(r.Record(&w, Mouse(kQVInputMove, 250, 0), 0), 0);
  // A move with other modifiers at the last position.
  EXPECT_EQ(r.Record(&w, Mouse(kQVInputMove, 250, 0, kQVInputShift), 0), 0);
  EXPECT_EQ(r.events.Count(), 2u);
  // An empty event.
  EXPECT_EQ(r.Record(&w, SQVInputEvent{}, 0), 0);
  // The first event of an empty queue is compared with the last recorded one
  // but never merged.
  r.events.PopFront(nullptr);
  r.events.PopFront(nullptr);
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputMove, 260, 0), 0), 1);
  EXPECT_EQ(r.events.Count(), 1u);
  EXPECT_EQ(w.grabs, 0);
}

TEST(QVMouseRecorderTest, ButtonsTakeAndGiveBackTheGrab) {
  SQVMouseRecorder r;
  FakeWindow w;
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputLeftDown, 10, 10), 1), 1);
  EXPECT_EQ(r.captureCount, 1);
  EXPECT_EQ(r.pressedMask, 1u);
  EXPECT_EQ(w.grabs, 1);
  EXPECT_EQ(w.raises, 1);
  // A second button while the grab is held only counts.
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputRightDown, 10, 10), 1), 1);
  EXPECT_EQ(r.captureCount, 2);
  EXPECT_EQ(r.pressedMask, 3u);
  EXPECT_EQ(w.grabs, 1);
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputRightUp, 11, 10), 1), 1);
  EXPECT_EQ(w.releases, 0);
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputLeftUp, 12, 10), 1), 1);
  EXPECT_EQ(r.captureCount, 0);
  EXPECT_EQ(r.pressedMask, 0u);
  EXPECT_EQ(w.releases, 1);
  // An up without its down changes nothing.
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputMiddleUp, 40, 10), 1), 1);
  EXPECT_EQ(r.captureCount, 0);
  EXPECT_EQ(w.releases, 1);
  EXPECT_EQ(r.events.Count(), 5u);
}

TEST(QVMouseRecorderTest, ResetGivesBackAHeldGrab) {
  SQVMouseRecorder r;
  FakeWindow w;
  ASSERT_EQ(r.Record(&w, Mouse(kQVInputMiddleDown, 1, 1), 0), 1);
  EXPECT_EQ(w.raises, 0);
  r.Reset();
  EXPECT_EQ(w.releases, 1);
  EXPECT_EQ(r.captureCount, 0);
  EXPECT_EQ(r.pressedMask, 0u);
  EXPECT_EQ(r.events.Count(), 0u);
  EXPECT_EQ(r.events.buffer, nullptr);
  r.Reset();
  EXPECT_EQ(w.releases, 1);
}

TEST(QVMouseRecorderTest, WheelAndKeysAreNeverMerged) {
  SQVMouseRecorder r;
  SQVInputEvent key{};
  key.key = 'A';
  key.repeat = 1;
  ASSERT_EQ(r.Record(nullptr, key, 0), 1);
  ASSERT_EQ(r.Record(nullptr, key, 0), 1);
  ASSERT_EQ(r.Record(nullptr, Mouse(kQVInputWheelUp, 0, 0), 0), 1);
  ASSERT_EQ(r.Record(nullptr, Mouse(kQVInputWheelUp, 0, 0), 0), 1);
  EXPECT_EQ(r.events.Count(), 4u);
}
