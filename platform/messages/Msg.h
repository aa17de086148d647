#pragma once
// Window ids, the message record and the standard message codes.

#include <cstdint>
#include <type_traits>

namespace platform::messages {

// Opaque id of a message window or of an external sink; 0 is no window. Ids
// are handed out once and never reused during the process's life, so a stale
// id fails cleanly instead of reaching a newer window.
using WindowId = uint64_t;
inline constexpr WindowId kNoWindow = 0;
// Window filter of GetMessage / PeekMessage that selects thread messages only
// (those posted with no window).
inline constexpr WindowId kThreadMessagesOnly = ~WindowId{0};

struct Msg {
  WindowId hwnd = kNoWindow;
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  // Tick count (ms) when the message was posted, sent or generated.
  uint32_t time = 0;
};
static_assert(std::is_trivially_copyable_v<Msg>);

inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_TIMER = 0x0113;
// Input of the display windows: their X event handlers post these codes so
// that the input recording reads one table.
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
// Key flags in the low word of a mouse message's wParam. MK_ALT has no
// Windows counterpart (there the Alt key is asked for separately): the X
// translators set it from the event's modifier state.
inline constexpr uint64_t MK_SHIFT = 0x0004;
inline constexpr uint64_t MK_CONTROL = 0x0008;
inline constexpr uint64_t MK_ALT = 0x1000;
inline constexpr uint64_t VK_CONTROL = 0x11;
inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_APP = 0x8000;

// Range of the ids RegisterWindowMessage hands out.
inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

}  // namespace platform::messages
