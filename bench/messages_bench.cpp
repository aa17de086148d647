// Message queue costs: post + get on one thread, and the round trip of a
// message sent to a window of another thread (two thread switches).

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/kernel/Event.h"
#include "platform/kernel/Thread.h"
#include "platform/messages/Messages.h"

namespace {

using namespace platform::messages;

int64_t Echo(WindowId, uint32_t, uint64_t wParam, int64_t, void*) { return static_cast<int64_t>(wParam); }

void BM_PostGetOneThread(benchmark::State& state) {
  const WindowId w = CreateMessageWindow(Echo, nullptr);
  Msg m;
  for (auto _ : state) {
    PostMessage(w, WM_USER, 1, 0);
    GetMessage(m);
    benchmark::DoNotOptimize(DispatchMessage(m));
  }
  DestroyWindow(w);
}
BENCHMARK(BM_PostGetOneThread);

// A deeper queue: post a batch, then drain it.
void BM_PostBatchThenDrain(benchmark::State& state) {
  const WindowId w = CreateMessageWindow(Echo, nullptr);
  const int64_t batch = state.range(0);
  Msg m;
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i) {
      PostMessage(w, WM_USER, static_cast<uint64_t>(i), 0);
    }
    while (PeekMessage(m, kNoWindow, 0, 0, true)) {
      benchmark::DoNotOptimize(m);
    }
  }
  state.SetItemsProcessed(state.iterations() * batch);
  DestroyWindow(w);
}
BENCHMARK(BM_PostBatchThenDrain)->Arg(16)->Arg(1024);

void BM_SendOwnWindow(benchmark::State& state) {
  const WindowId w = CreateMessageWindow(Echo, nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SendMessage(w, WM_USER, 1, 0));
  }
  DestroyWindow(w);
}
BENCHMARK(BM_SendOwnWindow);

void BM_SendOtherThreadRoundTrip(benchmark::State& state) {
  std::atomic<WindowId> window{kNoWindow};
  std::atomic<uint64_t> threadId{0};
  auto ready = platform::kernel::CreateEvent(true, false);
  std::thread pump([&] {
    window = CreateMessageWindow(Echo, nullptr);
    threadId = platform::kernel::CurrentThreadId();
    ready->Set();
    Msg m;
    while (GetMessage(m) > 0) {
      DispatchMessage(m);
    }
  });
  platform::kernel::WaitOne(*ready, platform::kernel::kInfinite);
  const WindowId w = window;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SendMessage(w, WM_USER, 1, 0));
  }
  PostThreadMessage(threadId, WM_QUIT, 0, 0);
  pump.join();
}
BENCHMARK(BM_SendOtherThreadRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
