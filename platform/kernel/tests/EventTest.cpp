#include "platform/kernel/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Thread.h"

namespace platform::kernel {
namespace {

using namespace std::chrono_literals;

// Blocks until `n` threads wait on `object` (bounded, so a broken build fails
// instead of hanging).
void AwaitWaiters(const Waitable& object, size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (object.WaitingThreads() < n) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waiters never arrived";
    std::this_thread::sleep_for(1ms);
  }
}

TEST(Event, LowestSignalledPositionWinsAndOnlyThatObjectIsConsumed) {
  auto a = CreateEvent(false, false);
  auto b = CreateEvent(false, true);
  auto c = CreateEvent(false, true);
  EXPECT_EQ(WaitAny({a.get(), b.get(), c.get()}, 0), kWaitObject0 + 1);
  EXPECT_FALSE(b->IsSignalled());
  EXPECT_TRUE(c->IsSignalled()) << "an auto-reset event at a higher position must stay signalled";
  EXPECT_EQ(WaitAny({a.get(), b.get(), c.get()}, 0), kWaitObject0 + 2);
  EXPECT_EQ(WaitAny({a.get(), b.get(), c.get()}, 0), kWaitTimeout);
}

TEST(Event, ManualResetEventIsNotConsumedByAWait) {
  auto m = CreateEvent(true, true);
  EXPECT_EQ(WaitOne(*m, 0), kWaitObject0);
  EXPECT_EQ(WaitOne(*m, 0), kWaitObject0);
  m->Reset();
  EXPECT_EQ(WaitOne(*m, 0), kWaitTimeout);
}

TEST(Event, AutoResetEventIsBinary) {
  auto e = CreateEvent(false, false);
  e->Set();
  e->Set();
  EXPECT_EQ(WaitOne(*e, 0), kWaitObject0);
  EXPECT_EQ(WaitOne(*e, 0), kWaitTimeout);
}

TEST(Event, AutoResetSetWithoutWaiterStaysSignalledForTheNextWait) {
  auto e = CreateEvent(false, false);
  e->Set();
  EXPECT_TRUE(e->IsSignalled());
  EXPECT_EQ(WaitOne(*e, 1000), kWaitObject0);
  EXPECT_FALSE(e->IsSignalled());
}

TEST(Event, OneAutoResetSetReleasesExactlyOneOfEightWaiters) {
  auto e = CreateEvent(false, false);
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (WaitOne(*e, kInfinite) == kWaitObject0) {
        released.fetch_add(1);
      }
    });
  }
  AwaitWaiters(*e, 8);
  for (int i = 1; i <= 8; ++i) {
    e->Set();
    // Exactly one waiter leaves per set; the event never stays signalled.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (released.load() < i && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(released.load(), i);
    EXPECT_EQ(e->WaitingThreads(), static_cast<size_t>(8 - i));
    EXPECT_FALSE(e->IsSignalled());
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(released.load(), 8);
}

TEST(Event, AutoResetReleasesWaitersInArrivalOrder) {
  auto e = CreateEvent(false, false);
  std::vector<int> order;
  std::mutex orderMutex;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      ASSERT_EQ(WaitOne(*e, kInfinite), kWaitObject0);
      std::lock_guard lock(orderMutex);
      order.push_back(i);
    });
    AwaitWaiters(*e, static_cast<size_t>(i + 1));
  }
  for (int i = 0; i < 4; ++i) {
    e->Set();
    // The released thread records itself before the next one is released.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
      {
        std::lock_guard lock(orderMutex);
        if (order.size() == static_cast<size_t>(i + 1)) break;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::sleep_for(1ms);
    }
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Event, ManualSetReleasesEveryCurrentWaiterEvenIfResetAtOnce) {
  auto e = CreateEvent(true, false);
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      if (WaitOne(*e, 30000) == kWaitObject0) {
        released.fetch_add(1);
      }
    });
  }
  AwaitWaiters(*e, 4);
  e->Set();
  e->Reset();
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(released.load(), 4);
  EXPECT_EQ(WaitOne(*e, 0), kWaitTimeout);
}

TEST(Event, ZeroTimeOutPollsWithoutBlocking) {
  auto e = CreateEvent(false, false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitOne(*e, 0), kWaitTimeout);
  EXPECT_EQ(e->WaitingThreads(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Event, TimedWaitLastsAtLeastItsTimeOut) {
  auto e = CreateEvent(true, false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitOne(*e, 50), kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_EQ(e->WaitingThreads(), 0u) << "a timed-out wait must unregister";
}

TEST(Event, InfiniteWaitEndsOnlyWhenSignalled) {
  auto e = CreateEvent(false, false);
  std::atomic<uint32_t> result{12345};
  std::thread waiter([&] { result = WaitOne(*e, kInfinite); });
  AwaitWaiters(*e, 1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(result.load(), 12345u);
  e->Set();
  waiter.join();
  EXPECT_EQ(result.load(), kWaitObject0);
}

TEST(Event, InvalidWaitListsFail) {
  auto e = CreateEvent(true, true);
  EXPECT_EQ(WaitAny(std::span<Waitable* const>(), 0), kWaitFailed);
  EXPECT_EQ(WaitAny({e.get(), nullptr}, 0), kWaitFailed);
  std::vector<Waitable*> tooMany(kMaxWaitObjects + 1, e.get());
  EXPECT_EQ(WaitAny(tooMany, 0), kWaitFailed);
}

TEST(Event, SixtyFourObjectsCanBeWaitedOn) {
  std::vector<EventHandle> events;
  std::vector<Waitable*> list;
  for (uint32_t i = 0; i < kMaxWaitObjects; ++i) {
    events.push_back(CreateEvent(false, false));
    list.push_back(events.back().get());
  }
  std::thread setter([&] {
    AwaitWaiters(*events.back(), 1);
    events.back()->Set();
  });
  EXPECT_EQ(WaitAny(list, 30000), kWaitObject0 + kMaxWaitObjects - 1);
  setter.join();
  for (auto& e : events) {
    EXPECT_EQ(e->WaitingThreads(), 0u);
  }
}

TEST(Event, AutoResetSignalGoesToAnotherWaiterWhenTheFirstWasSatisfiedElsewhere) {
  // Thread 1 waits on {gate, work}; thread 2 waits on {work}. The gate ends
  // thread 1's wait; a later set of `work` must reach thread 2, not be lost on
  // thread 1's stale registration.
  auto gate = CreateEvent(true, false);
  auto work = CreateEvent(false, false);
  std::atomic<uint32_t> first{0}, second{0};
  std::thread t1([&] { first = WaitAny({gate.get(), work.get()}, 30000); });
  AwaitWaiters(*work, 1);
  std::thread t2([&] { second = WaitOne(*work, 30000); });
  AwaitWaiters(*work, 2);
  gate->Set();
  t1.join();
  work->Set();
  t2.join();
  EXPECT_EQ(first.load(), kWaitObject0);
  EXPECT_EQ(second.load(), kWaitObject0);
  EXPECT_FALSE(work->IsSignalled());
}

TEST(Event, PingPongLosesNoWakeUp) {
  auto ping = CreateEvent(false, false);
  auto pong = CreateEvent(false, false);
  constexpr int kRounds = 5000;
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_EQ(WaitOne(*ping, 30000), kWaitObject0);
      pong->Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping->Set();
    ASSERT_EQ(WaitOne(*pong, 30000), kWaitObject0);
  }
  other.join();
}

TEST(Event, ConcurrentSettersAndWaitersOnManyObjectsStayConsistent) {
  // Each of 4 consumers waits on the same 3 auto-reset events; one producer
  // per event sets it only when it is not signalled, so every such set must be
  // consumed exactly once: nothing lost, nothing doubled.
  std::vector<EventHandle> events{CreateEvent(false, false), CreateEvent(false, false),
                                  CreateEvent(false, false)};
  auto stop = CreateEvent(true, false);
  std::atomic<int64_t> produced{0}, consumed{0};
  std::vector<std::thread> consumers;
  for (int i = 0; i < 4; ++i) {
    consumers.emplace_back([&] {
      for (;;) {
        const uint32_t r =
            WaitAny({stop.get(), events[0].get(), events[1].get(), events[2].get()}, 30000);
        if (r == kWaitObject0 || r == kWaitTimeout) return;
        consumed.fetch_add(1);
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < 3; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < 3000; ++i) {
        if (!events[p]->IsSignalled()) {
          produced.fetch_add(1);
          events[p]->Set();
        }
      }
    });
  }
  for (auto& t : producers) t.join();
  // Let the consumers drain what is left, then stop them.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((events[0]->IsSignalled() || events[1]->IsSignalled() || events[2]->IsSignalled()) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  stop->Set();
  for (auto& t : consumers) t.join();
  EXPECT_EQ(consumed.load(), produced.load());
  for (auto& e : events) {
    EXPECT_FALSE(e->IsSignalled());
    EXPECT_EQ(e->WaitingThreads(), 0u);
  }
}

}  // namespace
}  // namespace platform::kernel
