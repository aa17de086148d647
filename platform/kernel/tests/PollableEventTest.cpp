#include "platform/kernel/PollableEvent.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace platform::kernel;
using namespace std::chrono_literals;

bool FdReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(PollableEvent, StateFollowsSetResetAndTheKindOfReset) {
  struct Case {
    bool manual;
    bool signalledAfterWait;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    auto e = PollableEvent::Create(c.manual, false);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->IsSignalled());
    EXPECT_FALSE(FdReadable(e->Fd()));
    EXPECT_EQ(e->Wait(0), kWaitTimeout);
    e->Set();
    e->Set();  // twice is one signal
    EXPECT_TRUE(FdReadable(e->Fd())) << "a poll loop sees the signal on the descriptor";
    EXPECT_EQ(e->Wait(0), kWaitObject0);
    EXPECT_EQ(e->IsSignalled(), c.signalledAfterWait) << "manual " << c.manual;
    EXPECT_EQ(e->Wait(0), c.signalledAfterWait ? kWaitObject0 : kWaitTimeout) << "manual " << c.manual;
    e->Set();
    e->Reset();
    EXPECT_FALSE(e->IsSignalled());
    EXPECT_FALSE(FdReadable(e->Fd()));
  }
  auto initially = PollableEvent::Create(false, true);
  ASSERT_NE(initially, nullptr);
  EXPECT_EQ(initially->Wait(0), kWaitObject0);
  EXPECT_EQ(initially->Wait(0), kWaitTimeout);
}

TEST(PollableEvent, AWaitEndsWhenAnotherThreadSetsAndTimesOutOtherwise) {
  auto e = PollableEvent::Create(false, false);
  ASSERT_NE(e, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(e->Wait(30), kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);

  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    e->Set();
  });
  EXPECT_EQ(e->Wait(kInfinite), kWaitObject0);
  setter.join();
  EXPECT_FALSE(e->IsSignalled());
}

TEST(PollableEvent, AnAutoResetSignalReleasesExactlyOneOfSeveralWaiters) {
  auto e = PollableEvent::Create(false, false);
  ASSERT_NE(e, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      if (e->Wait(300) == kWaitObject0) released.fetch_add(1);
    });
  }
  std::this_thread::sleep_for(50ms);
  e->Set();
  for (auto& t : threads) t.join();
  EXPECT_EQ(released.load(), 1);
  EXPECT_FALSE(e->IsSignalled());
}

TEST(PollableEvent, WaitAnyTakesTheLowestSignalledPositionAndConsumesOnlyIt) {
  auto a = PollableEvent::Create(false, false);
  auto b = PollableEvent::Create(false, false);
  auto c = PollableEvent::Create(true, false);
  ASSERT_TRUE(a && b && c);
  PollableEvent* list[] = {a.get(), b.get(), c.get()};
  EXPECT_EQ(WaitAnyPollable(list, 0), kWaitTimeout);
  c->Set();
  b->Set();
  EXPECT_EQ(WaitAnyPollable(list, 0), kWaitObject0 + 1);
  EXPECT_FALSE(b->IsSignalled());
  EXPECT_TRUE(c->IsSignalled());
  EXPECT_EQ(WaitAnyPollable(list, 0), kWaitObject0 + 2);
  EXPECT_TRUE(c->IsSignalled()) << "a manual-reset event is not consumed";

  EXPECT_EQ(WaitAnyPollable(std::span<PollableEvent* const>(), 0), kWaitFailed);
  PollableEvent* withNull[] = {a.get(), nullptr};
  EXPECT_EQ(WaitAnyPollable(withNull, 0), kWaitFailed);
  std::vector<PollableEvent*> tooMany(kMaxWaitObjects + 1, a.get());
  EXPECT_EQ(WaitAnyPollable(tooMany, 0), kWaitFailed);
}

}  // namespace
