#pragma once
// An event whose state is a file descriptor (an eventfd), so it can join a
// poll loop beside sockets, X connections or udev monitors. Used where a
// notification must reach a caller that already waits on descriptors; the
// plain kernel events (Event.h) stay descriptor-free.
//
// A manual-reset event stays signalled until Reset; an auto-reset event is
// consumed by the one wait that returns for it. Setting a signalled event
// again is one signal either way.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/kernel/Event.h"

namespace platform::kernel {

class PollableEvent {
 public:
  // Null (and *error set to errno) when no descriptor can be made.
  static std::unique_ptr<PollableEvent> Create(bool manualReset, bool initiallySignalled, int* error = nullptr);
  ~PollableEvent();
  PollableEvent(const PollableEvent&) = delete;
  PollableEvent& operator=(const PollableEvent&) = delete;

  // Readable (POLLIN) while the event is signalled. Owned by the event.
  int Fd() const noexcept { return fd_; }
  bool ManualReset() const noexcept { return manualReset_; }

  void Set() noexcept;
  void Reset() noexcept;
  bool IsSignalled() const noexcept;
  // kWaitObject0 when signalled within the time-out (an auto-reset event is
  // consumed), kWaitTimeout otherwise, kWaitFailed when poll fails.
  uint32_t Wait(uint32_t timeoutMs) noexcept;

  // For an auto-reset event: takes the signal if it is there. A manual-reset
  // event only reports its state.
  bool TryConsume() noexcept;

 private:
  PollableEvent(int fd, bool manualReset) noexcept : fd_(fd), manualReset_(manualReset) {}
  int fd_;
  bool manualReset_;
};

// Waits on up to 64 pollable events the way WaitAny does: the lowest
// signalled position wins and only that event is consumed. kWaitFailed for an
// empty, oversized or null list.
uint32_t WaitAnyPollable(std::span<PollableEvent* const> events, uint32_t timeoutMs) noexcept;

}  // namespace platform::kernel
