#include "platform/messages/MessageWindow.h"

#include "platform/messages/WindowRegistry.h"

namespace platform::messages {

WindowId CreateMessageWindow(WindowProc proc, void* userData) {
  auto queue = detail::CurrentQueueHandle();
  if (proc == nullptr || queue == nullptr) {
    return kNoWindow;
  }
  auto record = std::make_shared<detail::WindowRecord>();
  record->queue = queue;
  record->proc = proc;
  record->userData = userData;
  const WindowId id = detail::NewWindowId();
  // The record goes in first so that the window is complete once the queue
  // accepts messages for it.
  detail::AddWindowRecord(id, std::move(record));
  queue->AddWindow(id);
  return id;
}

bool DestroyWindow(WindowId hwnd) {
  detail::ThreadQueue* own = detail::ExistingQueue();
  auto record = detail::FindWindowRecord(hwnd);
  if (own == nullptr || !record || record->queue.get() != own || !own->BeginDestroy(hwnd)) {
    return false;
  }
  // The procedure sees WM_DESTROY while the window still exists; whatever it
  // posts to the window in response is dropped with the rest.
  record->proc(hwnd, WM_DESTROY, 0, 0, record->userData);
  for (auto& sent : own->FinishDestroy(hwnd)) {
    sent->FailIfPending();
  }
  detail::RemoveWindowRecord(hwnd);
  return true;
}

bool IsWindow(WindowId hwnd) {
  if (hwnd == kNoWindow) {
    return false;
  }
  auto record = detail::FindWindowRecord(hwnd);
  if (!record) {
    return false;
  }
  return record->sink != nullptr || record->queue->HasWindow(hwnd);
}

int64_t DefWindowProc(WindowId hwnd, uint32_t message, uint64_t /*wParam*/, int64_t /*lParam*/) {
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
  }
  return 0;
}

}  // namespace platform::messages
