#include "platform/kernel/Thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace platform::kernel {

namespace {

std::atomic<uint64_t> g_nextThreadId{1};
thread_local uint64_t t_threadId = 0;
std::atomic<bool> g_altStacks{false};

// Room for a handler that formats, writes and walks the stack.
constexpr size_t kAltStackBytes = 64 * 1024;

// The calling thread's own alternate stack, given back at the thread's end
// (after the stack is switched off, so no handler can still land on it).
struct AltStack {
  void* memory = nullptr;
  ~AltStack() {
    if (memory == nullptr) return;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      if (::sigaltstack(&off, nullptr) != 0) return;  // still in use: leave it
    }
    ::munmap(memory, kAltStackBytes);
  }
};
thread_local AltStack t_altStack;

}  // namespace

// Signals a thread's end from its last thread-local destructor. It is the
// first thread-local object of the thread, so it is destroyed after all the
// others (message queues, windows): whoever waits on the handle sees the
// thread fully gone, as the system's threads did.
struct ThreadExitNotifier {
  std::shared_ptr<Thread> thread;
  uint32_t exitCode = kStillActive;
  ~ThreadExitNotifier() {
    if (thread) {
      thread->Finish(exitCode);
    }
  }
};
thread_local ThreadExitNotifier t_exit;

uint64_t CurrentThreadId() noexcept {
  if (t_threadId == 0) {
    t_threadId = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  }
  return t_threadId;
}

Thread::Thread(Token) noexcept : Waitable(/*manualReset=*/true, /*initiallySignalled=*/false) {}

uint32_t Thread::ExitCode() const noexcept { return exitCode_.load(std::memory_order_acquire); }

void Thread::Finish(uint32_t exitCode) noexcept {
  exitCode_.store(exitCode, std::memory_order_release);
  SignalObject();
}

void SetAlternateSignalStacks(bool on) noexcept { g_altStacks.store(on, std::memory_order_release); }

bool AlternateSignalStacksOn() noexcept { return g_altStacks.load(std::memory_order_acquire); }

bool EnsureAlternateSignalStack() noexcept {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0) return false;
  if ((current.ss_flags & SS_DISABLE) == 0) return true;
  void* memory = ::mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kAltStackBytes;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, kAltStackBytes);
    return false;
  }
  t_altStack.memory = memory;
  return true;
}

ThreadHandle StartThread(std::function<uint32_t()> body, std::string name) {
  if (!body) {
    return nullptr;
  }
  auto thread = std::make_shared<Thread>(Thread::Token{});
  thread->id_ = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  if (name.size() > 15) {
    name.resize(15);
  }
  try {
    // The thread holds its own handle: an owner that abandons it may drop
    // every reference while the body still runs.
    std::thread([thread, body = std::move(body), name = std::move(name)]() mutable {
      t_exit.thread = thread;
      t_threadId = thread->id_;
      if (!name.empty()) {
        ::pthread_setname_np(::pthread_self(), name.c_str());
      }
      if (AlternateSignalStacksOn()) EnsureAlternateSignalStack();
      uint32_t code;
      try {
        code = body();
      } catch (...) {
        code = kExitCodeUnhandledException;
      }
      body = nullptr;  // release what the body captured before the end is visible
      t_exit.exitCode = code;
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return thread;
}

TlsSlot::TlsSlot() {
  pthread_key_t key{};
  valid_ = ::pthread_key_create(&key, nullptr) == 0;
  key_ = key;
}

TlsSlot::~TlsSlot() {
  if (valid_) {
    ::pthread_key_delete(key_);
  }
}

void* TlsSlot::Get() const noexcept { return valid_ ? ::pthread_getspecific(key_) : nullptr; }

bool TlsSlot::Set(void* value) noexcept { return valid_ && ::pthread_setspecific(key_, value) == 0; }

}  // namespace platform::kernel
