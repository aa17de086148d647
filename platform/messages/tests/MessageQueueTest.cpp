#include "platform/messages/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/messages/tests/MessageTestSupport.h"

namespace platform::messages {
namespace {

using namespace testing;

int64_t NullProc(WindowId, uint32_t, uint64_t, int64_t, void*) { return 0; }

TEST(MessageQueue, PostedMessagesComeOutInPostOrderWithTheirFields) {
  OnNewThread([] {
    const WindowId a = CreateMessageWindow(NullProc, nullptr);
    const WindowId b = CreateMessageWindow(NullProc, nullptr);
    ASSERT_NE(a, kNoWindow);
    ASSERT_NE(b, kNoWindow);
    const uint32_t before = kernel::GetTickCount();
    std::vector<Msg> posted;
    for (uint32_t i = 0; i < 300; ++i) {
      const WindowId target = i % 3 == 0 ? a : (i % 3 == 1 ? b : kNoWindow);
      const Msg m{target, WM_USER + i, 0x1'0000'0000ull * i + 7, -static_cast<int64_t>(i) * 3, 0};
      ASSERT_TRUE(PostMessage(m.hwnd, m.message, m.wParam, m.lParam));
      posted.push_back(m);
    }
    const uint32_t after = kernel::GetTickCount();
    for (const Msg& expected : posted) {
      Msg got;
      ASSERT_EQ(GetMessage(got), 1);
      EXPECT_EQ(got.hwnd, expected.hwnd);
      EXPECT_EQ(got.message, expected.message);
      EXPECT_EQ(got.wParam, expected.wParam);
      EXPECT_EQ(got.lParam, expected.lParam);
      // Stamped when posted (wrap-safe comparison of tick counts).
      EXPECT_LE(static_cast<uint32_t>(got.time - before), static_cast<uint32_t>(after - before));
    }
    Msg none;
    EXPECT_FALSE(PeekMessage(none, kNoWindow, 0, 0, true));
  });
}

TEST(MessageQueue, PostsFromSeveralThreadsKeepEachPostersOrder) {
  constexpr int kPosters = 4;
  constexpr int kPerPoster = 2000;
  std::vector<std::pair<uint64_t, int64_t>> received;  // touched by the pump only
  Handler handler{[&](WindowId, uint32_t message, uint64_t wParam, int64_t lParam) -> int64_t {
    if (message == WM_APP) received.emplace_back(wParam, lParam);
    return 0;
  }};
  PumpThread pump(handler);
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kPerPoster; ++i) {
        ASSERT_TRUE(PostMessage(pump.Window(), WM_APP, static_cast<uint64_t>(p), i));
      }
    });
  }
  for (auto& t : posters) t.join();
  pump.Stop();  // the quit request is queued after every post above

  ASSERT_EQ(received.size(), static_cast<size_t>(kPosters * kPerPoster));
  std::vector<int64_t> next(kPosters, 0);
  for (const auto& [poster, seq] : received) {
    ASSERT_LT(poster, static_cast<uint64_t>(kPosters));
    ASSERT_EQ(seq, next[poster]) << "poster " << poster << " out of order";
    ++next[poster];
  }
}

// Which window a filter case names; the windows are made per case.
enum class Target { kAny, kA, kB, kThreadOnly };

struct FilterCase {
  const char* what;
  Target target;
  uint32_t min;
  uint32_t max;
  std::vector<uint64_t> taken;  // wParam of the posted messages, in order
};

TEST(MessageQueue, FiltersSelectByWindowAndCodeRangeAndLeaveTheRestInOrder) {
  // Posted, in this order (wParam = position):
  //   0: A WM_USER+1   1: B WM_USER+2   2: thread WM_USER+3
  //   3: A WM_APP+1    4: B 0x0100      5: thread WM_QUIT
  const std::vector<FilterCase> cases = {
      {"no filter", Target::kAny, 0, 0, {0, 1, 2, 3, 4, 5}},
      {"window A", Target::kA, 0, 0, {0, 3}},
      {"window B", Target::kB, 0, 0, {1, 4}},
      {"thread messages only", Target::kThreadOnly, 0, 0, {2, 5}},
      {"user range; WM_QUIT passes any range", Target::kAny, WM_USER, WM_USER + 0xFF, {0, 1, 2, 5}},
      {"window and range", Target::kA, WM_APP, WM_APP + 10, {3}},
      {"single code", Target::kAny, 0x0100, 0x0100, {4, 5}},
      {"min above max selects outside the gap", Target::kAny, WM_APP, WM_USER, {3, 4, 5}},
      {"nothing passes", Target::kB, WM_APP, WM_APP, {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.what);
    OnNewThread([&c] {
      const WindowId a = CreateMessageWindow(NullProc, nullptr);
      const WindowId b = CreateMessageWindow(NullProc, nullptr);
      const struct {
        WindowId hwnd;
        uint32_t message;
      } posts[] = {{a, WM_USER + 1}, {b, WM_USER + 2}, {kNoWindow, WM_USER + 3},
                   {a, WM_APP + 1},  {b, 0x0100},      {kNoWindow, WM_QUIT}};
      for (uint64_t i = 0; i < std::size(posts); ++i) {
        ASSERT_TRUE(PostMessage(posts[i].hwnd, posts[i].message, i, 0));
      }
      const WindowId filter = c.target == Target::kA            ? a
                              : c.target == Target::kB          ? b
                              : c.target == Target::kThreadOnly ? kThreadMessagesOnly
                                                                : kNoWindow;
      std::vector<uint64_t> taken;
      Msg m;
      while (PeekMessage(m, filter, c.min, c.max, true)) {
        EXPECT_EQ(m.hwnd, posts[m.wParam].hwnd);
        EXPECT_EQ(m.message, posts[m.wParam].message);
        taken.push_back(m.wParam);
      }
      EXPECT_EQ(taken, c.taken);
      std::vector<uint64_t> rest, expectedRest;
      while (PeekMessage(m, kNoWindow, 0, 0, true)) rest.push_back(m.wParam);
      for (uint64_t i = 0; i < std::size(posts); ++i) {
        if (std::find(c.taken.begin(), c.taken.end(), i) == c.taken.end()) expectedRest.push_back(i);
      }
      EXPECT_EQ(rest, expectedRest);
    });
  }
}

TEST(MessageQueue, PeekWithoutRemoveLeavesTheMessageFirstInLine) {
  OnNewThread([] {
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 2, 0));
    Msg m;
    ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, false));
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, false));
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_EQ(GetMessage(m), 1);
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_EQ(GetMessage(m), 1);
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_FALSE(PeekMessage(m, kNoWindow, 0, 0, false));
  });
}

TEST(MessageQueue, QuitComesAfterPostedMessagesWithItsExitCodeAndOnlyOnce) {
  OnNewThread([] {
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 1, 0));
    PostQuitMessage(-7);
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 2, 0));
    Msg m;
    ASSERT_EQ(GetMessage(m), 1);
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_EQ(GetMessage(m), 1);
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_EQ(GetMessage(m), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.hwnd, kNoWindow);
    EXPECT_EQ(static_cast<int64_t>(m.wParam), -7);
    EXPECT_FALSE(PeekMessage(m, kNoWindow, 0, 0, true)) << "the quit request is taken once";
  });
}

TEST(MessageQueue, QuitRequestPassesWindowAndRangeFilters) {
  OnNewThread([] {
    const WindowId a = CreateMessageWindow(NullProc, nullptr);
    PostQuitMessage(3);
    Msg m;
    ASSERT_EQ(GetMessage(m, a, WM_APP, WM_APP), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
  });
}

TEST(MessageQueue, GetMessageWithAForeignOrUnknownWindowFilterFails) {
  Handler handler;
  PumpThread pump(handler);
  OnNewThread([&] {
    Msg m;
    EXPECT_EQ(GetMessage(m, pump.Window()), -1);
    EXPECT_EQ(GetMessage(m, 0xDEAD'BEEFull), -1);
  });
}

TEST(MessageQueue, GetMessageFailsWhenItsFilterWindowIsDestroyedWhileItWaits) {
  // A procedure run inside GetMessage destroys the very window GetMessage is
  // filtering on; the call must end instead of waiting forever.
  constexpr uint32_t kDestroyYourself = WM_APP + 1;
  std::atomic<WindowId> window{kNoWindow};
  std::atomic<int32_t> result{99};
  Handler handler{[](WindowId hwnd, uint32_t message, uint64_t, int64_t) -> int64_t {
    if (message == kDestroyYourself) DestroyWindow(hwnd);
    return 5;
  }};
  std::thread owner([&] {
    window = CreateMessageWindow(HandlerProc, &handler);
    Msg m;
    result = GetMessage(m, window);
  });
  ASSERT_TRUE(Eventually([&] { return window.load() != kNoWindow; }));
  int64_t reply = 0;
  EXPECT_TRUE(SendMessageTimeout(window, kDestroyYourself, 0, 0, kPromptMs, &reply));
  EXPECT_EQ(reply, 5);
  owner.join();
  EXPECT_EQ(result.load(), -1);
}

TEST(MessageQueue, PostThreadMessageReachesOnlyAThreadWithAQueue) {
  auto go = kernel::CreateEvent(true, false);
  auto hasQueue = kernel::CreateEvent(true, false);
  std::atomic<uint64_t> id{0};
  std::atomic<uint64_t> got{0};
  std::thread worker([&] {
    id = kernel::CurrentThreadId();
    ASSERT_EQ(kernel::WaitOne(*go, kPromptMs), kernel::kWaitObject0);
    Msg m;
    PeekMessage(m, kNoWindow, 0, 0, false);  // creates the queue
    hasQueue->Set();
    ASSERT_EQ(GetMessage(m), 1);
    EXPECT_EQ(m.hwnd, kNoWindow);
    got = m.wParam;
  });
  ASSERT_TRUE(Eventually([&] { return id.load() != 0; }));
  EXPECT_FALSE(PostThreadMessage(id, WM_USER, 1, 0)) << "no queue before the thread's first use";
  go->Set();
  ASSERT_EQ(kernel::WaitOne(*hasQueue, kPromptMs), kernel::kWaitObject0);
  EXPECT_TRUE(PostThreadMessage(id, WM_USER, 42, 0));
  worker.join();
  EXPECT_EQ(got.load(), 42u);
  EXPECT_FALSE(PostThreadMessage(id, WM_USER, 2, 0)) << "the queue ends with its thread";
  EXPECT_FALSE(PostThreadMessage(0xFFFF'FFFF'FFFFull, WM_USER, 3, 0));
}

TEST(MessageQueue, PostToWindowZeroIsAThreadMessageAndToAnUnknownIdFails) {
  OnNewThread([] {
    EXPECT_FALSE(PostMessage(0xDEAD'BEEFull, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 9, 0));
    Msg m;
    ASSERT_TRUE(PeekMessage(m, kThreadMessagesOnly, 0, 0, true));
    EXPECT_EQ(m.wParam, 9u);
  });
}

TEST(MessageQueue, DispatchRunsOnlyProceduresOfTheCallingThreadsLiveWindows) {
  std::atomic<int> foreignCalls{0};
  Handler foreign{[&](WindowId, uint32_t, uint64_t, int64_t) -> int64_t {
    ++foreignCalls;
    return 1;
  }};
  PumpThread pump(foreign);
  OnNewThread([&] {
    std::vector<Msg> seen;
    Handler own{[&](WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam) -> int64_t {
      seen.push_back(Msg{hwnd, message, wParam, lParam, 0});
      return static_cast<int64_t>(wParam) * 2;
    }};
    const WindowId w = CreateMessageWindow(HandlerProc, &own);
    EXPECT_EQ(DispatchMessage(Msg{w, WM_USER, 21, -1, 0}), 42);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].lParam, -1);
    EXPECT_EQ(DispatchMessage(Msg{pump.Window(), WM_USER, 1, 0, 0}), 0);
    EXPECT_EQ(DispatchMessage(Msg{kNoWindow, WM_USER, 1, 0, 0}), 0);
    ASSERT_TRUE(DestroyWindow(w));
    seen.clear();
    EXPECT_EQ(DispatchMessage(Msg{w, WM_USER, 1, 0, 0}), 0);
    EXPECT_TRUE(seen.empty());
  });
  pump.Stop();
  EXPECT_EQ(foreignCalls.load(), 0);
}

TEST(MessageQueue, InspectQueueCountsWithoutCreatingOrConsuming) {
  OnNewThread([] {
    const QueueStatus empty = InspectQueue();
    EXPECT_EQ(empty.posted, 0u);
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 0, 0));
    PostQuitMessage(0);
    const QueueStatus s = InspectQueue();
    EXPECT_EQ(s.posted, 2u);
    EXPECT_TRUE(s.quit);
    EXPECT_EQ(s.sent, 0u);
    EXPECT_EQ(InspectQueue().posted, 2u);
  });
  OnNewThread([] {
    InspectQueue();
    EXPECT_FALSE(PostThreadMessage(kernel::CurrentThreadId(), WM_USER, 0, 0))
        << "inspecting must not create the queue";
  });
}

}  // namespace
}  // namespace platform::messages
