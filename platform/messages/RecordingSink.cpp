#include "platform/messages/RecordingSink.h"

#include <algorithm>
#include <chrono>

#include "platform/kernel/Event.h"

namespace platform::messages {

bool RecordingSink::Post(const Msg& msg) {
  Record(msg);
  return true;
}

int64_t RecordingSink::Send(const Msg& msg) {
  Record(msg);
  std::lock_guard lock(mutex_);
  return sendResult_;
}

void RecordingSink::Record(const Msg& msg) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(msg);
  }
  arrived_.notify_all();
}

std::vector<Msg> RecordingSink::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void RecordingSink::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

void RecordingSink::SetSendResult(int64_t result) {
  std::lock_guard lock(mutex_);
  sendResult_ = result;
}

std::optional<Msg> RecordingSink::WaitFor(const std::function<bool(const Msg&)>& predicate,
                                          uint32_t timeoutMs) const {
  std::unique_lock lock(mutex_);
  std::optional<Msg> found;
  auto look = [&] {
    auto it = std::find_if(messages_.begin(), messages_.end(), predicate);
    if (it != messages_.end()) {
      found = *it;
    }
    return found.has_value();
  };
  if (timeoutMs == kernel::kInfinite) {
    arrived_.wait(lock, look);
  } else {
    arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), look);
  }
  return found;
}

std::optional<Msg> RecordingSink::WaitFor(uint32_t message, uint32_t timeoutMs) const {
  return WaitFor([message](const Msg& m) { return m.message == message; }, timeoutMs);
}

}  // namespace platform::messages
