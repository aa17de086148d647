#pragma once
// Kernel events and multi-object waits.
//
// Events are cheap user-space objects (a mutex, a state and a FIFO of
// waiters); no file descriptor is spent on them. A wait over several objects
// returns the lowest position that is signalled when the wait is satisfied and
// consumes only that object. Handles are shared: whoever may still wait on an
// object keeps it alive.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

namespace platform::kernel {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr uint32_t kMaxWaitObjects = 64;

struct WaitBlock;

// Anything a thread can wait on: events, threads (signalled once ended).
class Waitable {
 public:
  Waitable(bool manualReset, bool initiallySignalled) noexcept;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable();

  bool IsSignalled() const noexcept;
  // Threads currently blocked on this object (diagnostics and tests).
  size_t WaitingThreads() const noexcept;

 protected:
  // Signals the object: a manual-reset object releases every current waiter
  // and stays signalled; an auto-reset object releases exactly one waiter (the
  // earliest) or, with none waiting, stays signalled until one comes.
  void SignalObject() noexcept;
  void UnsignalObject() noexcept;

 private:
  friend uint32_t WaitAny(std::span<Waitable* const>, uint32_t);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Event final : public Waitable {
 public:
  Event(bool manualReset, bool initiallySignalled) noexcept
      : Waitable(manualReset, initiallySignalled) {}
  // Setting an auto-reset event that is already signalled changes nothing.
  void Set() noexcept { SignalObject(); }
  void Reset() noexcept { UnsignalObject(); }
};

using EventHandle = std::shared_ptr<Event>;

EventHandle CreateEvent(bool manualReset, bool initiallySignalled);

// Waits until one of up to 64 objects is signalled. Returns kWaitObject0 + i
// for the lowest signalled position i (consuming only that object),
// kWaitTimeout when the time-out passed, kWaitFailed for an empty, oversized
// or null list. A time-out of 0 polls; kInfinite never times out.
uint32_t WaitAny(std::span<Waitable* const> objects, uint32_t timeoutMs);
uint32_t WaitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs);
uint32_t WaitOne(Waitable& object, uint32_t timeoutMs);

}  // namespace platform::kernel
