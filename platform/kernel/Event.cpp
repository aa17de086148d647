#include "platform/kernel/Event.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform::kernel {

// One waiting thread. A signalled object claims the block for itself (state
// becomes the object's position); a wait that times out cancels it. Only the
// first of these wins, so an auto-reset event is consumed by at most one
// waiter and a waiter consumes at most one object.
struct WaitBlock {
  static constexpr int32_t kWaiting = -1;
  static constexpr int32_t kCancelled = -2;

  std::mutex mutex;
  std::condition_variable wake;
  // Written only under the mutex; read without it while spinning.
  std::atomic<int32_t> state{kWaiting};

  bool Claim(int32_t index) {
    std::lock_guard lock(mutex);
    if (state.load(std::memory_order_relaxed) != kWaiting) {
      return false;
    }
    state.store(index, std::memory_order_release);
    wake.notify_one();
    return true;
  }
};

namespace {

// Registration of one wait block at one object, linked into the object's FIFO
// of waiters. Lives on the waiting thread's stack.
// Left uninitialised until registered: a wait must not pay for 64 of them.
struct WaitNode {
  WaitBlock* block;
  int32_t index;
  WaitNode* prev;
  WaitNode* next;
  bool linked;
};

// A waiter that is about to sleep first watches its block for a few
// microseconds: most hand-overs between two busy threads (a request queue's
// guard, a reply) arrive within that time, and catching them awake saves both
// threads a trip through the scheduler. The waiter is registered before it
// spins, so the order in which waiters are released does not change.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(10);

inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

bool SpinUntilClaimed(const WaitBlock& block, std::chrono::steady_clock::time_point start) noexcept {
  static const bool worthIt = std::thread::hardware_concurrency() > 1;
  if (!worthIt) {
    return false;
  }
  const auto until = start + kSpinBeforeSleep;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (block.state.load(std::memory_order_acquire) != WaitBlock::kWaiting) {
        return true;
      }
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
  }
}

}  // namespace

// Lock order: an object's mutex before a wait block's mutex.
struct Waitable::Impl {
  std::mutex mutex;
  bool manualReset;
  bool signalled;
  WaitNode* head = nullptr;
  WaitNode* tail = nullptr;

  Impl(bool manual, bool initial) : manualReset(manual), signalled(initial) {}

  void Append(WaitNode* node) {
    node->prev = tail;
    node->next = nullptr;
    if (tail != nullptr) {
      tail->next = node;
    } else {
      head = node;
    }
    tail = node;
    node->linked = true;
  }

  void Unlink(WaitNode* node) {
    if (!node->linked) {
      return;
    }
    (node->prev != nullptr ? node->prev->next : head) = node->next;
    (node->next != nullptr ? node->next->prev : tail) = node->prev;
    node->prev = node->next = nullptr;
    node->linked = false;
  }
};

Waitable::Waitable(bool manualReset, bool initiallySignalled) noexcept
    : impl_(std::make_unique<Impl>(manualReset, initiallySignalled)) {}

Waitable::~Waitable() = default;

bool Waitable::IsSignalled() const noexcept {
  std::lock_guard lock(impl_->mutex);
  return impl_->signalled;
}

size_t Waitable::WaitingThreads() const noexcept {
  std::lock_guard lock(impl_->mutex);
  size_t n = 0;
  for (const WaitNode* node = impl_->head; node != nullptr; node = node->next) {
    ++n;
  }
  return n;
}

void Waitable::SignalObject() noexcept {
  Impl& o = *impl_;
  std::lock_guard lock(o.mutex);
  if (o.manualReset) {
    o.signalled = true;
    // Everyone waiting now is released, even if the event is reset at once.
    while (o.head != nullptr) {
      WaitNode* node = o.head;
      o.Unlink(node);
      node->block->Claim(node->index);
    }
    return;
  }
  if (o.signalled) {
    return;  // binary: a second set while signalled is one signal
  }
  // Release exactly one waiter, in arrival order; blocks already satisfied
  // by another object or timed out are skipped.
  while (o.head != nullptr) {
    WaitNode* node = o.head;
    o.Unlink(node);
    if (node->block->Claim(node->index)) {
      return;
    }
  }
  o.signalled = true;
}

void Waitable::UnsignalObject() noexcept {
  std::lock_guard lock(impl_->mutex);
  impl_->signalled = false;
}

EventHandle CreateEvent(bool manualReset, bool initiallySignalled) {
  return std::make_shared<Event>(manualReset, initiallySignalled);
}

uint32_t WaitAny(std::span<Waitable* const> objects, uint32_t timeoutMs) {
  const size_t count = objects.size();
  if (count == 0 || count > kMaxWaitObjects) {
    return kWaitFailed;
  }
  for (Waitable* object : objects) {
    if (object == nullptr) {
      return kWaitFailed;
    }
  }

  WaitBlock block;
  WaitNode nodes[kMaxWaitObjects];
  size_t registered = 0;

  // In position order: the first signalled object wins unless an object
  // registered earlier has claimed the block in the meantime.
  for (size_t i = 0; i < count; ++i) {
    Waitable::Impl& o = *objects[i]->impl_;
    std::lock_guard lock(o.mutex);
    if (o.signalled) {
      if (block.Claim(static_cast<int32_t>(i)) && !o.manualReset) {
        o.signalled = false;
      }
      break;
    }
    nodes[i].block = &block;
    nodes[i].index = static_cast<int32_t>(i);
    o.Append(&nodes[i]);
    registered = i + 1;
  }

  const auto waiting = [&] { return block.state.load(std::memory_order_acquire) == WaitBlock::kWaiting; };
  if (timeoutMs != 0 && waiting()) {
    // The time-out counts from here, spinning included.
    const auto start = std::chrono::steady_clock::now();
    if (!SpinUntilClaimed(block, start)) {
      std::unique_lock lock(block.mutex);
      if (timeoutMs == kInfinite) {
        block.wake.wait(lock, [&] { return !waiting(); });
      } else {
        block.wake.wait_until(lock, start + std::chrono::milliseconds(timeoutMs), [&] { return !waiting(); });
      }
    }
  }
  int32_t state;
  {
    // A block nobody claimed is cancelled under its mutex, so that a late
    // signal is passed on to the next waiter instead of being consumed.
    std::lock_guard lock(block.mutex);
    if (waiting()) {
      block.state.store(WaitBlock::kCancelled, std::memory_order_relaxed);
    }
    state = block.state.load(std::memory_order_relaxed);
  }

  for (size_t i = 0; i < registered; ++i) {
    Waitable::Impl& o = *objects[i]->impl_;
    std::lock_guard lock(o.mutex);
    o.Unlink(&nodes[i]);
  }

  return state >= 0 ? kWaitObject0 + static_cast<uint32_t>(state) : kWaitTimeout;
}

uint32_t WaitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs) {
  return WaitAny(std::span<Waitable* const>(objects.begin(), objects.size()), timeoutMs);
}

uint32_t WaitOne(Waitable& object, uint32_t timeoutMs) {
  Waitable* one = &object;
  return WaitAny(std::span<Waitable* const>(&one, 1), timeoutMs);
}

}  // namespace platform::kernel
