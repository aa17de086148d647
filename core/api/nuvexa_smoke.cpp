// Start-and-stop smoke check: a worker thread comes up, answers a request,
// stops on its gate event and reports its exit code, within a bounded time.

#include <cstdio>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Event.h"
#include "platform/kernel/Thread.h"

namespace pk = platform::kernel;

int main() {
  const int64_t started = pk::QueryPerformanceCounter();
  auto gate = pk::CreateEvent(true, false);
  auto request = pk::CreateEvent(false, false);
  auto answered = pk::CreateEvent(false, false);
  auto worker = pk::StartThread(
      [gate, request, answered]() -> uint32_t {
        for (;;) {
          const uint32_t r = pk::WaitAny({gate.get(), request.get()}, 5000);
          if (r == pk::kWaitObject0) return 0;
          if (r != pk::kWaitObject0 + 1) return 2;
          answered->Set();
        }
      },
      "smoke-worker");
  if (!worker) {
    std::fprintf(stderr, "smoke check: the worker thread could not be started\n");
    return 1;
  }
  request->Set();
  if (pk::WaitOne(*answered, 5000) != pk::kWaitObject0) {
    std::fprintf(stderr, "smoke check: the worker did not answer within 5 s\n");
    return 1;
  }
  gate->Set();
  if (pk::WaitOne(*worker, 5000) != pk::kWaitObject0 || worker->ExitCode() != 0) {
    std::fprintf(stderr, "smoke check: the worker did not stop cleanly (exit code %u)\n", worker->ExitCode());
    return 1;
  }
  const double ms = static_cast<double>(pk::QueryPerformanceCounter() - started) / 10'000.0;
  std::printf("core start-and-stop smoke check passed in %.3f ms\n", ms);
  return 0;
}
