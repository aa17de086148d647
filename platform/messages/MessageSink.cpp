#include "platform/messages/MessageSink.h"

#include "platform/messages/WindowRegistry.h"

namespace platform::messages {

WindowId RegisterSink(std::shared_ptr<MessageSink> sink) {
  if (!sink) {
    return kNoWindow;
  }
  auto record = std::make_shared<detail::WindowRecord>();
  record->sink = std::move(sink);
  const WindowId id = detail::NewWindowId();
  detail::AddWindowRecord(id, std::move(record));
  return id;
}

bool UnregisterSink(WindowId id) {
  auto record = detail::FindWindowRecord(id);
  if (!record || !record->sink) {
    return false;
  }
  // Ids are never reused, so only one caller can remove this one.
  return detail::RemoveWindowRecord(id);
}

}  // namespace platform::messages
