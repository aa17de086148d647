#pragma once
// A sink that records what it receives, for tests of this layer and of the
// layers above that post to front-end windows.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/messages/MessageSink.h"

namespace platform::messages {

class RecordingSink final : public MessageSink {
 public:
  // Records the message; always accepts it.
  bool Post(const Msg& msg) override;
  // Records the message like a post and returns SendResult().
  int64_t Send(const Msg& msg) override;

  // Everything received so far, in arrival order.
  std::vector<Msg> Messages() const;
  void Clear();
  void SetSendResult(int64_t result);

  // The first recorded message (already there or arriving) that satisfies the
  // predicate; nothing when the time-out passes first. The predicate runs
  // under the sink's lock and must not post to this sink.
  std::optional<Msg> WaitFor(const std::function<bool(const Msg&)>& predicate, uint32_t timeoutMs) const;
  std::optional<Msg> WaitFor(uint32_t message, uint32_t timeoutMs) const;

 private:
  void Record(const Msg& msg);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Msg> messages_;
  int64_t sendResult_ = 0;
};

}  // namespace platform::messages
