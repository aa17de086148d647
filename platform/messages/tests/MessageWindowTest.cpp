#include "platform/messages/MessageWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/messages/tests/MessageTestSupport.h"

namespace platform::messages {
namespace {

using namespace testing;

int64_t NullProc(WindowId, uint32_t, uint64_t, int64_t, void*) { return 0; }

TEST(MessageWindow, IdsAreDistinctNeverReusedAndIsWindowFollowsTheLifetime) {
  OnNewThread([] {
    std::set<WindowId> seen;
    for (int round = 0; round < 50; ++round) {
      const WindowId a = CreateMessageWindow(NullProc, nullptr);
      const WindowId b = CreateMessageWindow(NullProc, nullptr);
      ASSERT_NE(a, kNoWindow);
      EXPECT_TRUE(seen.insert(a).second) << "id reused";
      EXPECT_TRUE(seen.insert(b).second) << "id reused";
      EXPECT_TRUE(IsWindow(a));
      ASSERT_TRUE(DestroyWindow(a));
      ASSERT_TRUE(DestroyWindow(b));
      EXPECT_FALSE(IsWindow(a));
      EXPECT_FALSE(DestroyWindow(a)) << "destroyed twice";
    }
    EXPECT_FALSE(IsWindow(kNoWindow));
    EXPECT_EQ(CreateMessageWindow(nullptr, nullptr), kNoWindow);
  });
}

TEST(MessageWindow, ProcedureGetsItsUserDataAndWmDestroyWhileTheWindowStillExists) {
  OnNewThread([] {
    struct Seen {
      std::vector<uint32_t> messages;
      bool existedDuringDestroy = false;
    } seen;
    auto proc = [](WindowId hwnd, uint32_t message, uint64_t, int64_t, void* user) -> int64_t {
      auto* s = static_cast<Seen*>(user);
      s->messages.push_back(message);
      if (message == WM_DESTROY) s->existedDuringDestroy = IsWindow(hwnd);
      return 0;
    };
    const WindowId w = CreateMessageWindow(proc, &seen);
    SendMessage(w, WM_USER, 0, 0);
    ASSERT_TRUE(DestroyWindow(w));
    EXPECT_EQ(seen.messages, (std::vector<uint32_t>{WM_USER, WM_DESTROY}));
    EXPECT_TRUE(seen.existedDuringDestroy);
  });
}

TEST(MessageWindow, DestroyDropsItsQueuedMessagesAndTimersAndLaterPostsFail) {
  OnNewThread([] {
    // Whatever the procedure posts to itself during WM_DESTROY goes too.
    auto proc = [](WindowId hwnd, uint32_t message, uint64_t, int64_t, void*) -> int64_t {
      if (message == WM_DESTROY) PostMessage(hwnd, WM_USER, 99, 0);
      return 0;
    };
    const WindowId doomed = CreateMessageWindow(proc, nullptr);
    const WindowId other = CreateMessageWindow(NullProc, nullptr);
    ASSERT_TRUE(PostMessage(doomed, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessage(other, WM_USER, 2, 0));
    ASSERT_TRUE(PostMessage(doomed, WM_USER, 3, 0));
    ASSERT_TRUE(PostMessage(kNoWindow, WM_USER, 4, 0));
    ASSERT_NE(SetTimer(doomed, 1, 10), 0u);
    ASSERT_TRUE(DestroyWindow(doomed));
    EXPECT_FALSE(PostMessage(doomed, WM_USER, 5, 0));
    EXPECT_FALSE(KillTimer(doomed, 1)) << "its timer went with it";
    std::vector<uint64_t> left;
    Msg m;
    while (PeekMessage(m, kNoWindow, 0, 0, true)) left.push_back(m.wParam);
    EXPECT_EQ(left, (std::vector<uint64_t>{2, 4}));
    // No WM_TIMER for the destroyed window ever arrives.
    EXPECT_EQ(MsgWaitAny({}, 100), kernel::kWaitTimeout);
  });
}

TEST(MessageWindow, OnlyTheOwningThreadCanDestroyAWindow) {
  Handler h;
  PumpThread pump(h);
  OnNewThread([&] { EXPECT_FALSE(DestroyWindow(pump.Window())); });
  EXPECT_FALSE(DestroyWindow(pump.Window()));
  EXPECT_TRUE(IsWindow(pump.Window()));
  EXPECT_TRUE(PostMessage(pump.Window(), WM_USER, 0, 0));
}

TEST(MessageWindow, DefWindowProcReturnsZeroAndDestroysOnClose) {
  OnNewThread([] {
    auto proc = [](WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam, void*) -> int64_t {
      return DefWindowProc(hwnd, message, wParam, lParam);
    };
    const WindowId w = CreateMessageWindow(proc, nullptr);
    EXPECT_EQ(SendMessage(w, WM_USER, 1, 2), 0);
    EXPECT_TRUE(IsWindow(w));
    ASSERT_TRUE(PostMessage(w, WM_CLOSE, 0, 0));
    Msg m;
    ASSERT_EQ(GetMessage(m), 1);
    EXPECT_EQ(DispatchMessage(m), 0);
    EXPECT_FALSE(IsWindow(w));
  });
}

TEST(MessageWindow, ThreadExitEndsItsWindowsTimersAndQueueWithoutCallingProcedures) {
  std::atomic<int> calls{0};
  std::vector<WindowId> windows;
  uint64_t threadId = 0;
  std::thread worker([&] {
    auto proc = [](WindowId, uint32_t, uint64_t, int64_t, void* user) -> int64_t {
      ++*static_cast<std::atomic<int>*>(user);
      return 0;
    };
    threadId = kernel::CurrentThreadId();
    for (int i = 0; i < 3; ++i) {
      windows.push_back(CreateMessageWindow(proc, &calls));
      ASSERT_NE(SetTimer(windows.back(), 1, 10), 0u);
      ASSERT_TRUE(PostMessage(windows.back(), WM_USER, 0, 0));
    }
    ASSERT_NE(SetTimer(kNoWindow, 0, 10), 0u);
    PostQuitMessage(0);
  });
  worker.join();
  EXPECT_EQ(calls.load(), 0);
  for (WindowId w : windows) {
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
  }
  EXPECT_FALSE(PostThreadMessage(threadId, WM_USER, 0, 0));
}

TEST(MessageWindow, ManyThreadsCreatingPostingAndEndingStayConsistent) {
  // Posters race with the end of the threads that own the windows: every post
  // either lands before the end or fails; nothing crashes or leaks.
  constexpr int kOwners = 8;
  std::vector<std::atomic<WindowId>> windows(kOwners);
  std::atomic<int> started{0};
  std::atomic<bool> stopPosting{false};
  std::vector<std::thread> owners;
  for (int i = 0; i < kOwners; ++i) {
    owners.emplace_back([&, i] {
      windows[i] = CreateMessageWindow(NullProc, nullptr);
      ++started;
      Msg m;
      for (int n = 0; n < 200; ++n) {
        if (PeekMessage(m, kNoWindow, 0, 0, true)) DispatchMessage(m);
      }
    });
  }
  std::thread poster([&] {
    while (!stopPosting.load()) {
      for (auto& w : windows) {
        if (w.load() != kNoWindow) {
          PostMessage(w.load(), WM_USER, 0, 0);
          IsWindow(w.load());
        }
      }
    }
  });
  for (auto& t : owners) t.join();
  stopPosting = true;
  poster.join();
  EXPECT_EQ(started.load(), kOwners);
  for (auto& w : windows) EXPECT_FALSE(IsWindow(w.load()));
}

}  // namespace
}  // namespace platform::messages
