#pragma once
// Threads with exit codes. A thread is never killed: its owner asks it to stop
// (through events) and, if it does not end in time, abandons it. The thread's
// state stays alive through shared ownership until the thread really ends.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/kernel/Event.h"

namespace platform::kernel {

inline constexpr uint32_t kStillActive = 259;
// Exit code of a thread whose body let an exception escape.
inline constexpr uint32_t kExitCodeUnhandledException = 0xE06D7363u;

// Waitable: signalled (manual reset) once the thread's body has returned.
class Thread final : public Waitable {
 public:
  // kStillActive while the body runs, then the body's return value.
  uint32_t ExitCode() const noexcept;
  bool IsRunning() const noexcept { return !IsSignalled(); }
  uint64_t Id() const noexcept { return id_; }

  // Private to StartThread.
  struct Token {};
  explicit Thread(Token) noexcept;

 private:
  friend std::shared_ptr<Thread> StartThread(std::function<uint32_t()>, std::string);
  friend struct ThreadExitNotifier;
  void Finish(uint32_t exitCode) noexcept;

  std::atomic<uint32_t> exitCode_{kStillActive};
  uint64_t id_ = 0;
};

using ThreadHandle = std::shared_ptr<Thread>;

// Starts body on a new thread. The name (at most 15 characters are kept) shows
// in debuggers. Returns null when no thread could be created.
ThreadHandle StartThread(std::function<uint32_t()> body, std::string name = {});

// Alternate signal stacks, for a signal handler installed with SA_ONSTACK
// that must run also on a thread whose own stack overflowed. While switched
// on, every thread StartThread starts gets one of its own for its life.
void SetAlternateSignalStacks(bool on) noexcept;
bool AlternateSignalStacksOn() noexcept;
// Gives the calling thread an alternate signal stack for the rest of its life
// unless it has one (its own or another's). True when it has one afterwards.
bool EnsureAlternateSignalStack() noexcept;

// A small id of the calling thread, unique for the life of the process
// (never 0).
uint64_t CurrentThreadId() noexcept;

// A thread-local slot: each thread sees its own value, null until it sets one.
class TlsSlot {
 public:
  TlsSlot();
  ~TlsSlot();
  TlsSlot(const TlsSlot&) = delete;
  TlsSlot& operator=(const TlsSlot&) = delete;
  bool IsValid() const noexcept { return valid_; }
  void* Get() const noexcept;
  bool Set(void* value) noexcept;

 private:
  unsigned key_ = 0;
  bool valid_ = false;
};

}  // namespace platform::kernel
