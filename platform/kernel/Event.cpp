#include "platform/kernel/Event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>

namespace platform::kernel {

// One waiting thread. A signalled object claims the block for itself (state
// becomes the object's position); a wait that times out cancels it. Only the
// first of these wins, so an auto-reset event is consumed by at most one
// waiter and a waiter consumes at most one object.
//
// The waiter sleeps in the kernel on the state word itself (a futex) and is
// woken by the claim: one system call per wake, and no spinning: a waiter
// either finds its object signalled or sleeps until it is claimed or its
// time-out passes.
struct WaitBlock {
  // Registered and awake / asleep (or about to be) in the kernel; claimed
  // blocks hold the claiming position (>= 0).
  static constexpr int32_t kWaiting = -1;
  static constexpr int32_t kSleeping = -3;
  static constexpr int32_t kCancelled = -2;

  std::atomic<int32_t> state{kWaiting};

  static bool Open(int32_t s) { return s == kWaiting || s == kSleeping; }

  enum Claimed { kNotClaimed, kClaimedAwake, kClaimedAsleep };

  // Called with the claiming object's mutex held. A waiter that was asleep
  // must be woken (Wake), after that mutex is released: woken under it, it
  // would run straight into the mutex and sleep once more.
  Claimed Claim(int32_t index) {
    int32_t s = state.load(std::memory_order_relaxed);
    do {
      if (!Open(s)) {
        return kNotClaimed;
      }
    } while (!state.compare_exchange_weak(s, index, std::memory_order_acq_rel, std::memory_order_relaxed));
    return s == kSleeping ? kClaimedAsleep : kClaimedAwake;
  }

  // The block may have gone by now (a waiter whose time-out ran out at the
  // same moment returns without this wake); a wake of a word that no longer
  // is a block is a spurious wake there, which every futex waiter tolerates.
  static void Wake(std::atomic<int32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }

  // Sleeps until the block is claimed or the absolute deadline on the
  // monotonic clock passes (null: without limit).
  void Sleep(const timespec* deadline) {
    int32_t expected = kWaiting;
    if (!state.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel)) {
      return;  // claimed meanwhile
    }
    while (state.load(std::memory_order_acquire) == kSleeping) {
      const long r = syscall(SYS_futex, reinterpret_cast<int32_t*>(&state), FUTEX_WAIT_BITSET_PRIVATE, kSleeping,
                             deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
      if (r == -1 && errno == ETIMEDOUT) {
        return;
      }
    }
  }

  // Ends a wait: a block nobody claimed is cancelled, so that a late signal
  // is passed on to the next waiter instead of being consumed. The final
  // state: the claimed position or kCancelled.
  int32_t Finish() {
    int32_t s = state.load(std::memory_order_acquire);
    while (Open(s)) {
      if (state.compare_exchange_weak(s, kCancelled, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return kCancelled;
      }
    }
    return s;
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

// now + ms on the monotonic clock, which steady_clock reads too.
timespec DeadlineAfter(uint32_t timeoutMs) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  t.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1'000'000L;
  if (t.tv_nsec >= 1'000'000'000L) {
    t.tv_nsec -= 1'000'000'000L;
    ++t.tv_sec;
  }
  return t;
}

}  // namespace

// Lock order: an object's mutex before a wait block's mutex.
struct Waitable::Impl {
  std::mutex mutex;
  bool manualReset;
  // Changed only under the mutex; read without it by IsSignalled.
  std::atomic<bool> signalled;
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

bool Waitable::IsSignalled() const noexcept { return impl_->signalled.load(std::memory_order_acquire); }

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
  // Sleepers released by this set, woken once the object's mutex is free.
  std::atomic<int32_t>* sleepers[kMaxWaitObjects];
  size_t asleep = 0;
  auto release = [&](WaitNode* node) {
    const WaitBlock::Claimed c = node->block->Claim(node->index);
    if (c == WaitBlock::kClaimedAsleep) {
      if (asleep == kMaxWaitObjects) {
        for (size_t i = 0; i < asleep; ++i) WaitBlock::Wake(sleepers[i]);
        asleep = 0;
      }
      sleepers[asleep++] = &node->block->state;
    }
    return c != WaitBlock::kNotClaimed;
  };
  {
    std::lock_guard lock(o.mutex);
    if (o.manualReset) {
      o.signalled.store(true, std::memory_order_release);
      // Everyone waiting now is released, even if the event is reset at once.
      while (o.head != nullptr) {
        WaitNode* node = o.head;
        o.Unlink(node);
        release(node);
      }
    } else if (!o.signalled.load(std::memory_order_relaxed)) {  // binary: a second set is one signal
      // Release exactly one waiter, in arrival order; blocks already
      // satisfied by another object or timed out are skipped.
      bool claimed = false;
      while (o.head != nullptr && !claimed) {
        WaitNode* node = o.head;
        o.Unlink(node);
        claimed = release(node);
      }
      if (!claimed) {
        o.signalled.store(true, std::memory_order_release);
      }
    }
  }
  for (size_t i = 0; i < asleep; ++i) WaitBlock::Wake(sleepers[i]);
}

void Waitable::UnsignalObject() noexcept {
  std::lock_guard lock(impl_->mutex);
  impl_->signalled.store(false, std::memory_order_release);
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
    if (o.signalled.load(std::memory_order_relaxed)) {
      if (block.Claim(static_cast<int32_t>(i)) != WaitBlock::kNotClaimed && !o.manualReset) {
        o.signalled.store(false, std::memory_order_release);
      }
      break;
    }
    nodes[i].block = &block;
    nodes[i].index = static_cast<int32_t>(i);
    o.Append(&nodes[i]);
    registered = i + 1;
  }

  if (timeoutMs != 0 && WaitBlock::Open(block.state.load(std::memory_order_acquire))) {
    if (timeoutMs == kInfinite) {
      block.Sleep(nullptr);
    } else {
      const timespec deadline = DeadlineAfter(timeoutMs);
      block.Sleep(&deadline);
    }
  }
  const int32_t state = block.Finish();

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
