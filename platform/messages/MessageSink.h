#pragma once
// External sinks: windows that live outside our queues (the front ends' Qt
// windows). A sink gets a window id like any message window, so the core posts
// and sends to it without knowing what is behind it.

#include <cstdint>
#include <memory>

#include "platform/messages/Msg.h"

namespace platform::messages {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Called on the poster's thread, possibly from several threads at once. Must
  // not block: the bridge queues the message for its own thread. False means
  // the message was refused and PostMessage reports failure.
  virtual bool Post(const Msg& msg) = 0;
  // Called on the sender's thread; the result is SendMessage's result.
  virtual int64_t Send(const Msg& msg) = 0;
};

// Gives the sink a window id (0 for a null sink). The registry shares
// ownership: a post that raced with UnregisterSink may still reach the sink.
WindowId RegisterSink(std::shared_ptr<MessageSink> sink);
// False when the id is not a registered sink.
bool UnregisterSink(WindowId id);

}  // namespace platform::messages
