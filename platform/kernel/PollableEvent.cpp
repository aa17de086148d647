#include "platform/kernel/PollableEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform::kernel {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, for poll(): -1 stays infinite.
int RemainingMs(uint32_t timeoutMs, Clock::time_point start) {
  if (timeoutMs == kInfinite) return -1;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  const int64_t left = static_cast<int64_t>(timeoutMs) - spent;
  return left > 0 ? static_cast<int>(std::min<int64_t>(left, INT32_MAX)) : 0;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace

std::unique_ptr<PollableEvent> PollableEvent::Create(bool manualReset, bool initiallySignalled, int* error) {
  const int fd = ::eventfd(initiallySignalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return nullptr;
  }
  return std::unique_ptr<PollableEvent>(new PollableEvent(fd, manualReset));
}

PollableEvent::~PollableEvent() { ::close(fd_); }

void PollableEvent::Set() noexcept {
  // The counter only says "signalled": a second Set while signalled adds to it
  // but one read clears it all, so it stays one signal.
  const uint64_t one = 1;
  ssize_t r;
  do {
    r = ::write(fd_, &one, sizeof(one));
  } while (r < 0 && errno == EINTR);
}

void PollableEvent::Reset() noexcept {
  uint64_t value;
  ssize_t r;
  do {
    r = ::read(fd_, &value, sizeof(value));
  } while (r < 0 && errno == EINTR);
}

bool PollableEvent::IsSignalled() const noexcept { return Readable(fd_); }

bool PollableEvent::TryConsume() noexcept {
  if (manualReset_) return Readable(fd_);
  uint64_t value;
  ssize_t r;
  do {
    r = ::read(fd_, &value, sizeof(value));
  } while (r < 0 && errno == EINTR);
  return r == static_cast<ssize_t>(sizeof(value));
}

uint32_t PollableEvent::Wait(uint32_t timeoutMs) noexcept {
  PollableEvent* self = this;
  return WaitAnyPollable(std::span<PollableEvent* const>(&self, 1), timeoutMs);
}

uint32_t WaitAnyPollable(std::span<PollableEvent* const> events, uint32_t timeoutMs) noexcept {
  if (events.empty() || events.size() > kMaxWaitObjects) return kWaitFailed;
  pollfd fds[kMaxWaitObjects];
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] == nullptr) return kWaitFailed;
    fds[i] = pollfd{events[i]->Fd(), POLLIN, 0};
  }
  const auto start = Clock::now();
  for (;;) {
    const int r = ::poll(fds, events.size(), RemainingMs(timeoutMs, start));
    if (r < 0) {
      if (errno == EINTR) continue;
      return kWaitFailed;
    }
    // Another waiter may take an auto-reset signal between poll and read: then
    // the next readable position is tried, and with none left the wait goes on.
    for (size_t i = 0; i < events.size(); ++i) {
      if ((fds[i].revents & POLLIN) != 0 && events[i]->TryConsume()) {
        return kWaitObject0 + static_cast<uint32_t>(i);
      }
    }
    if (RemainingMs(timeoutMs, start) == 0) return kWaitTimeout;
  }
}

}  // namespace platform::kernel
