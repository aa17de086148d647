#include "platform/kernel/Thread.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

namespace platform::kernel {
namespace {

TEST(Thread, ExitCodeIsStillActiveWhileRunningThenTheBodysResult) {
  auto release = CreateEvent(true, false);
  auto thread = StartThread([release] {
    WaitOne(*release, kInfinite);
    return 42u;
  });
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->ExitCode(), kStillActive);
  EXPECT_TRUE(thread->IsRunning());
  EXPECT_EQ(WaitOne(*thread, 0), kWaitTimeout);
  release->Set();
  EXPECT_EQ(WaitOne(*thread, 30000), kWaitObject0);
  EXPECT_EQ(thread->ExitCode(), 42u);
  EXPECT_FALSE(thread->IsRunning());
  // The end stays signalled for every later wait.
  EXPECT_EQ(WaitOne(*thread, 0), kWaitObject0);
}

TEST(Thread, EscapingExceptionEndsTheThreadWithItsOwnExitCode) {
  auto thread = StartThread([]() -> uint32_t { throw std::runtime_error("boom"); });
  ASSERT_EQ(WaitOne(*thread, 30000), kWaitObject0);
  EXPECT_EQ(thread->ExitCode(), kExitCodeUnhandledException);
}

TEST(Thread, AbandonedThreadRunsOnWithItsStateAlive) {
  // The owner drops every reference while the thread still waits; the thread
  // must still be able to use what it shares and end normally.
  auto proceed = CreateEvent(true, false);
  auto done = CreateEvent(true, false);
  std::weak_ptr<Thread> weak;
  {
    auto thread = StartThread([proceed, done] {
      WaitOne(*proceed, kInfinite);
      done->Set();
      return 0u;
    });
    weak = thread;
  }
  EXPECT_FALSE(weak.expired()) << "a running thread keeps its own handle alive";
  proceed->Set();
  EXPECT_EQ(WaitOne(*done, 30000), kWaitObject0);
}

TEST(Thread, ThreadIdsAreUniqueAndMatchTheHandle) {
  std::atomic<uint64_t> seen{0};
  auto thread = StartThread([&] {
    seen = CurrentThreadId();
    return 0u;
  });
  ASSERT_EQ(WaitOne(*thread, 30000), kWaitObject0);
  EXPECT_EQ(seen.load(), thread->Id());
  EXPECT_NE(CurrentThreadId(), 0u);
  EXPECT_NE(CurrentThreadId(), thread->Id());
  EXPECT_EQ(CurrentThreadId(), CurrentThreadId());
}

std::atomic<bool> g_localDestroyed{false};

TEST(Thread, EndIsSignalledOnlyAfterTheThreadsLocalObjectsAreGone) {
  // Queues and windows of a thread live in thread-local objects; a waiter on
  // the handle must find them torn down.
  struct Local {
    ~Local() {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      g_localDestroyed = true;
    }
  };
  g_localDestroyed = false;
  auto thread = StartThread([] {
    thread_local Local local;
    (void)&local;
    return 0u;
  });
  ASSERT_EQ(WaitOne(*thread, 30000), kWaitObject0);
  EXPECT_TRUE(g_localDestroyed.load());
}

TEST(Thread, EmptyBodyIsRefused) { EXPECT_EQ(StartThread(nullptr), nullptr); }

TEST(Thread, WaitAnyOverThreadsReportsTheOneThatEnded) {
  auto hold = CreateEvent(true, false);
  auto slow = StartThread([hold] {
    WaitOne(*hold, kInfinite);
    return 1u;
  });
  auto quick = StartThread([] { return 2u; });
  EXPECT_EQ(WaitAny({slow.get(), quick.get()}, 30000), kWaitObject0 + 1);
  hold->Set();
  EXPECT_EQ(WaitOne(*slow, 30000), kWaitObject0);
}

TEST(TlsSlot, EachThreadSeesItsOwnValue) {
  TlsSlot slot;
  ASSERT_TRUE(slot.IsValid());
  int mine = 1, theirs = 2;
  EXPECT_EQ(slot.Get(), nullptr);
  ASSERT_TRUE(slot.Set(&mine));
  std::atomic<void*> before{&mine}, after{nullptr};
  std::thread other([&] {
    before = slot.Get();
    slot.Set(&theirs);
    after = slot.Get();
  });
  other.join();
  EXPECT_EQ(before.load(), nullptr);
  EXPECT_EQ(after.load(), &theirs);
  EXPECT_EQ(slot.Get(), &mine);
}

// A thread started while alternate signal stacks are on has one of its own;
// other threads have none (under the sanitizers, whose run time gives every
// thread one, only the first half holds).
TEST(Thread, AlternateSignalStacksWhileSwitchedOn) {
#if defined(NUVEXA_SANITIZED)
  constexpr bool kOthersHaveNone = false;
#else
  constexpr bool kOthersHaveNone = true;
#endif
  auto hasOne = [] {
    stack_t current{};
    return ::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 ? 1u : 0u;
  };
  for (const bool on : {true, false}) {
    SetAlternateSignalStacks(on);
    auto thread = StartThread(hasOne);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitOne(*thread, kInfinite), kWaitObject0);
    if (on || kOthersHaveNone) {
      EXPECT_EQ(thread->ExitCode(), on ? 1u : 0u);
    }
  }
  std::atomic<uint32_t> foreign{9};
  std::thread([&] {
    const uint32_t before = hasOne();
    foreign = before * 10 + (EnsureAlternateSignalStack() ? hasOne() : 0u);
  }).join();
  EXPECT_EQ(foreign.load() % 10, 1u);
  if (kOthersHaveNone) {
    EXPECT_EQ(foreign.load() / 10, 0u);
  }
}

}  // namespace
}  // namespace platform::kernel
