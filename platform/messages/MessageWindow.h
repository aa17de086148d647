#pragma once
// Hidden message windows: an id, owned by the thread that created it, whose
// procedure receives the messages posted or sent to it.

#include <cstdint>

#include "platform/messages/Msg.h"

namespace platform::messages {

// A plain function with a user-data pointer, as the system's window classes
// are written: trivially copyable, and callers keep their state where the
// pointer leads (a captureless lambda converts to it).
using WindowProc = int64_t (*)(WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam,
                               void* userData);

// Creates a message window owned by the calling thread (creating the
// thread's queue). Returns 0 for a null procedure.
WindowId CreateMessageWindow(WindowProc proc, void* userData);

// Destroys a window of the calling thread: WM_DESTROY is sent to its
// procedure while the window still exists, then the window is gone: posts to
// it fail, messages queued for it are dropped, its timers end, and threads
// that were sending to it return with failure. False for a window of another
// thread, a sink, or an id that is not a live window.
//
// When a thread ends, its remaining windows are destroyed without calling
// their procedures (the thread's stack is gone by then); destroy them
// explicitly before returning if they need WM_DESTROY.
bool DestroyWindow(WindowId hwnd);

// True for a live message window (of any thread) and a registered sink.
bool IsWindow(WindowId hwnd);

// Default handling: WM_CLOSE destroys the window (when it belongs to the
// calling thread); every message gives 0.
int64_t DefWindowProc(WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam);

}  // namespace platform::messages
