#include "core/runtime/pools/QVWorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/sync/tests/QVTestWaits.h"
#include "core/runtime/sync/QVThreadStop.h"
#include "platform/kernel/Event.h"

namespace pk = platform::kernel;

namespace {

// What the test procedures share with the test. Items carry their own number
// in their parameter bytes.
struct ProcContext {
  std::mutex mutex;
  std::vector<int32_t> started;   // numbers in the order their procedures began
  std::vector<int32_t> finished;  // ... and ended
  std::atomic<int32_t> running{0};
  std::atomic<int32_t> maxRunning{0};
  // Procedures of gated items wait for this event.
  pk::EventHandle gate = pk::CreateEvent(true, false);
  // Set by the item numbered 2 when it starts (for ordering tests).
  pk::EventHandle thirdStarted = pk::CreateEvent(true, false);
};

int32_t NumberOf(const SQVWorkItem* item) {
  int32_t n = 0;
  std::memcpy(&n, item->parameters.buffer, sizeof(n));
  return n;
}

void Begin(ProcContext& c, int32_t n) {
  const int32_t now = c.running.fetch_add(1) + 1;
  int32_t seen = c.maxRunning.load();
  while (now > seen && !c.maxRunning.compare_exchange_weak(seen, now)) {
  }
  std::lock_guard lock(c.mutex);
  c.started.push_back(n);
}

void End(ProcContext& c, int32_t n) {
  {
    std::lock_guard lock(c.mutex);
    c.finished.push_back(n);
  }
  c.running.fetch_sub(1);
}

// Writes its number into the output, result 1.
int32_t EchoProc(SQVWorkItem* item) {
  auto& c = *static_cast<ProcContext*>(item->context);
  const int32_t n = NumberOf(item);
  Begin(c, n);
  item->output.SetCount(sizeof(n));
  std::memcpy(item->output.buffer, &n, sizeof(n));
  item->result = 1;
  End(c, n);
  return 1;
}

// Blocks until the context's gate opens.
int32_t GatedProc(SQVWorkItem* item) {
  auto& c = *static_cast<ProcContext*>(item->context);
  const int32_t n = NumberOf(item);
  Begin(c, n);
  pk::WaitOne(*c.gate, pk::kInfinite);
  item->result = 1;
  End(c, n);
  return 1;
}

// On two workers: item 0 waits until item 2 starts. Item 2 is handed out only
// in the dispatcher pass that took item 1 back, so item 1 comes back first.
int32_t OrderedProc(SQVWorkItem* item) {
  auto& c = *static_cast<ProcContext*>(item->context);
  const int32_t n = NumberOf(item);
  Begin(c, n);
  if (n == 2) c.thirdStarted->Set();
  if (n == 0) pk::WaitOne(*c.thirdStarted, 30000);
  item->result = 1;
  End(c, n);
  return 1;
}

int32_t ThrowingProc(SQVWorkItem* item) {
  if (NumberOf(item) == 1) throw std::runtime_error("procedure failure");
  item->result = 1;
  return 1;
}

SQVWorkItem* NewItem(ProcContext* context, QVWorkProc proc, int32_t n) {
  auto* item = new SQVWorkItem();
  item->Init(context, proc);
  item->parameters.SetCount(sizeof(n));
  std::memcpy(item->parameters.buffer, &n, sizeof(n));
  return item;
}

void Fill(SQVWorkItemList& list, ProcContext* context, QVWorkProc proc, int32_t first, int32_t count) {
  for (int32_t i = 0; i < count; ++i) list.Append(NewItem(context, proc, first + i));
}

std::vector<int32_t> Numbers(const SQVWorkItemList& list) {
  std::vector<int32_t> v;
  for (SQVWorkItem* item = list.head; item != nullptr; item = item->next) v.push_back(NumberOf(item));
  return v;
}

constexpr uint32_t kLong = 30000;

// Polls until a procedure of the context runs; fails the test after a
// generous time.
bool WaitUntilRunning(const ProcContext& c) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (c.running.load() == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no procedure started";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Opens the gate of a context and waits until every abandoned thread has
// ended, whatever way the test leaves: the context must outlive them.
struct ReleaseStuckItems {
  ProcContext& c;
  ~ReleaseStuckItems() {
    c.gate->Set();
    EXPECT_EQ(QVWaitAbandonedThreads(kLong), 1);
  }
};

TEST(QVWorkerPoolTest, StartTwiceKeepsThePoolAndReportsAlreadyExisting) {
  SQVWorkerPool pool;
  int32_t error = -1;
  ASSERT_EQ(pool.Start(2, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(pool.defaultTimeout, 3000u);
  EXPECT_EQ(pool.WorkerCount(), 2u);
  EXPECT_EQ(pool.Start(5, &error), 1);
  EXPECT_EQ(error, kQVErrAlreadyExists);
  EXPECT_EQ(pool.WorkerCount(), 2u) << "a second start changes nothing";
  pool.Stop(kLong);
  EXPECT_EQ(pool.started.load(), 0);
  EXPECT_EQ(pool.defaultTimeout, 5000u);
  EXPECT_EQ(pool.WorkerCount(), 0u);
}

TEST(QVWorkerPoolTest, NotStartedPoolRefusesSubmitAndWait) {
  SQVWorkerPool pool;
  ProcContext c;
  SQVWorkItemList items;
  Fill(items, &c, EchoProc, 0, 1);
  pk::EventHandle job;
  int32_t error = 0;
  EXPECT_EQ(pool.Submit(job, items, kLong, &error), -2);
  EXPECT_EQ(error, kQVErrInitObject);
  EXPECT_EQ(items.count, 1) << "the caller keeps its items";
  job = pk::CreateEvent(true, true);
  EXPECT_EQ(pool.Wait(items, job, kLong, &error), -2);
  EXPECT_EQ(error, kQVErrInitObject);
}

TEST(QVWorkerPoolTest, PoolWithoutWorkersRunsItemsOneAfterTheOtherInSubmissionOrder) {
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(0), 1);
  EXPECT_EQ(pool.WorkerCount(), 0u);
  ProcContext c;
  SQVWorkItemList first;
  SQVWorkItemList second;
  Fill(first, &c, EchoProc, 0, 20);
  Fill(second, &c, EchoProc, 20, 20);
  pk::EventHandle job1;
  pk::EventHandle job2;
  ASSERT_EQ(pool.Submit(job1, first, kLong), 1);
  ASSERT_EQ(pool.Submit(job2, second, kLong), 1);
  EXPECT_EQ(first.count, 0);
  SQVWorkItemList back1;
  SQVWorkItemList back2;
  ASSERT_EQ(pool.Wait(back1, job1, kLong), 1);
  ASSERT_EQ(pool.Wait(back2, job2, kLong), 1);
  EXPECT_FALSE(job1) << "a successful wait clears the handle";

  std::vector<int32_t> expected(40);
  for (int32_t i = 0; i < 40; ++i) expected[static_cast<size_t>(i)] = i;
  EXPECT_EQ(c.started, expected);
  EXPECT_EQ(c.maxRunning.load(), 1);
  std::vector<int32_t> all = Numbers(back1);
  const std::vector<int32_t> tail = Numbers(back2);
  all.insert(all.end(), tail.begin(), tail.end());
  EXPECT_EQ(all, expected);
  for (SQVWorkItem* item = back1.head; item != nullptr; item = item->next) {
    EXPECT_EQ(item->done, 1);
    EXPECT_EQ(item->result, 1);
    EXPECT_EQ(item->job, nullptr) << "an item that came back belongs to no job";
  }
}

TEST(QVWorkerPoolTest, EmptySubmitFailsAndLeavesTheLockFree) {
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(2), 1);
  SQVWorkItemList empty;
  pk::EventHandle job;
  int32_t error = 0;
  EXPECT_EQ(pool.Submit(job, empty, kLong, &error), -2);
  EXPECT_EQ(error, kQVErrCreateResource);
  EXPECT_FALSE(job);

  ProcContext c;
  SQVWorkItemList items;
  Fill(items, &c, EchoProc, 0, 3);
  EXPECT_EQ(pool.Submit(job, items, 0, &error), 1) << "the lock must be free at once";
  SQVWorkItemList back;
  EXPECT_EQ(pool.Wait(back, job, kLong, &error), 1);
  EXPECT_EQ(back.count, 3);
}

TEST(QVWorkerPoolTest, WaitWithoutHandleIsRefused) {
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(1), 1);
  SQVWorkItemList items;
  pk::EventHandle none;
  int32_t error = 0;
  EXPECT_EQ(pool.Wait(items, none, kLong, &error), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
}

TEST(QVWorkerPoolTest, ShortWaitTimesOutAndALaterWaitStillGetsTheItems) {
  ProcContext c;
  const ReleaseStuckItems release{c};
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(2), 1);
  SQVWorkItemList items;
  Fill(items, &c, GatedProc, 0, 3);
  pk::EventHandle job;
  ASSERT_EQ(pool.Submit(job, items, kLong), 1);
  SQVWorkItemList back;
  int32_t error = 0;
  EXPECT_EQ(pool.Wait(back, job, 20, &error), 0);
  EXPECT_EQ(error, kQVErrTimeout);
  EXPECT_TRUE(job) << "the job stays in the pool";
  EXPECT_EQ(back.count, 0);
  c.gate->Set();
  EXPECT_EQ(pool.Wait(back, job, kLong, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(back.count, 3);
  EXPECT_LE(c.maxRunning.load(), 2) << "never more items at once than workers";
}

TEST(QVWorkerPoolTest, JobFinishedBeforeWaitIsReturnedAtOnce) {
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(3), 1);
  ProcContext c;
  SQVWorkItemList items;
  Fill(items, &c, EchoProc, 0, 5);
  pk::EventHandle job;
  ASSERT_EQ(pool.Submit(job, items, kLong), 1);
  ASSERT_EQ(pk::WaitOne(*job, kLong), pk::kWaitObject0);
  SQVWorkItemList back;
  EXPECT_EQ(pool.Wait(back, job, 0), 1);
  EXPECT_EQ(back.count, 5);
}

TEST(QVWorkerPoolTest, ItemsComeBackInTheOrderInWhichTheyFinished) {
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(2), 1);
  ProcContext c;
  SQVWorkItemList items;
  Fill(items, &c, OrderedProc, 0, 3);
  pk::EventHandle job;
  ASSERT_EQ(pool.Submit(job, items, kLong), 1);
  SQVWorkItemList back;
  ASSERT_EQ(pool.Wait(back, job, kLong), 1);
  ASSERT_EQ(back.count, 3);
  EXPECT_EQ(NumberOf(back.head), 1) << "the first item came back after the second";
}

TEST(QVWorkerPoolTest, TwoCallersEachGetExactlyTheirOwnItems) {
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(4), 1);
  ProcContext c;
  constexpr int32_t kRounds = 30;
  std::atomic<int32_t> failures{0};
  const auto caller = [&](int32_t base) {
    for (int32_t round = 0; round < kRounds; ++round) {
      SQVWorkItemList items;
      const int32_t first = base + round * 100;
      Fill(items, &c, EchoProc, first, 7);
      pk::EventHandle job;
      SQVWorkItemList back;
      if (pool.Submit(job, items, kLong) != 1 || pool.Wait(back, job, kLong) != 1) {
        ++failures;
        continue;
      }
      std::vector<int32_t> got = Numbers(back);
      std::sort(got.begin(), got.end());
      for (int32_t i = 0; i < 7; ++i) {
        if (got.size() != 7 || got[static_cast<size_t>(i)] != first + i) ++failures;
      }
      for (SQVWorkItem* item = back.head; item != nullptr; item = item->next) {
        int32_t echoed = -1;
        std::memcpy(&echoed, item->output.buffer, sizeof(echoed));
        if (item->done != 1 || item->result != 1 || echoed != NumberOf(item)) ++failures;
      }
    }
  };
  std::thread a(caller, 0);
  std::thread b(caller, 1000000);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(c.finished.size(), static_cast<size_t>(2 * kRounds * 7));
}

TEST(QVWorkerPoolTest, ThrowingProcedureMarksItsItemAndTheJobStillCompletes) {
  for (uint32_t workers : {0u, 3u}) {
    SQVWorkerPool pool;
    ASSERT_EQ(pool.Start(workers), 1);
    SQVWorkItemList items;
    Fill(items, nullptr, ThrowingProc, 0, 3);
    pk::EventHandle job;
    ASSERT_EQ(pool.Submit(job, items, kLong), 1);
    SQVWorkItemList back;
    int32_t error = -1;
    ASSERT_EQ(pool.Wait(back, job, kLong, &error), 1) << "workers " << workers;
    EXPECT_EQ(error, kQVErrNone);
    for (SQVWorkItem* item = back.head; item != nullptr; item = item->next) {
      if (NumberOf(item) == 1) {
        EXPECT_EQ(item->result, -1);
        EXPECT_EQ(item->error, kQVErrUndefined);
        EXPECT_EQ(item->done, 0) << "the procedure did not return";
      } else {
        EXPECT_EQ(item->result, 1);
        EXPECT_EQ(item->done, 1);
      }
    }
    // The worker that ran the throwing item is still there.
    Fill(items, nullptr, ThrowingProc, 10, 6);
    ASSERT_EQ(pool.Submit(job, items, kLong), 1);
    EXPECT_EQ(pool.Wait(back, job, kLong), 1);
    EXPECT_EQ(back.count, 6);
  }
}

TEST(QVWorkerPoolTest, StopWakesACallerBlockedInWaitOnceNoItemRuns) {
  ProcContext c;
  const ReleaseStuckItems release{c};
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(1), 1);
  SQVWorkItemList items;
  Fill(items, &c, GatedProc, 0, 2);
  pk::EventHandle job;
  ASSERT_EQ(pool.Submit(job, items, kLong), 1);
  const pk::EventHandle completion = job;
  std::atomic<int> waitResult{99};
  std::atomic<int32_t> waitError{0};
  std::atomic<size_t> finishedAtReturn{99};
  std::thread waiter([&] {
    SQVWorkItemList back;
    int32_t error = 0;
    const int r = pool.Wait(back, job, pk::kInfinite, &error);
    {
      std::lock_guard lock(c.mutex);
      finishedAtReturn = c.finished.size();
    }
    waitError = error;
    waitResult = r;
  });
  // Let the caller block, then stop with a worker stuck in its item: the
  // caller frees what the items point at once Wait returns, so Wait must
  // not return while the item runs.
  const bool blocked = WaitUntilRunning(c) && QVWaitForWaiters(*completion, 1);
  pool.Stop(50);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(waitResult.load(), 99) << "Wait returned while an item still ran";
  c.gate->Set();
  waiter.join();
  ASSERT_TRUE(blocked);
  EXPECT_EQ(waitResult.load(), -1);
  EXPECT_EQ(waitError.load(), kQVErrEntityWrongState);
  EXPECT_EQ(finishedAtReturn.load(), 1u) << "the running item ended first; the second never started";
  EXPECT_EQ(pool.LastStopReport().abandoned, 1);
}

TEST(QVWorkerPoolTest, AFiniteWaitOnAStoppedPoolTimesOutWhileAnItemStillRuns) {
  ProcContext c;
  const ReleaseStuckItems release{c};
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(0), 1);  // the dispatcher runs the item itself
  SQVWorkItemList items;
  Fill(items, &c, GatedProc, 0, 1);
  pk::EventHandle job;
  ASSERT_EQ(pool.Submit(job, items, kLong), 1);
  ASSERT_TRUE(WaitUntilRunning(c));
  const pk::EventHandle completion = job;
  std::atomic<int> waitResult{99};
  std::atomic<int32_t> waitError{0};
  std::thread waiter([&] {
    SQVWorkItemList back;
    int32_t error = 0;
    waitResult = pool.Wait(back, job, 200, &error);
    waitError = error;
  });
  const bool blocked = QVWaitForWaiters(*completion, 1);
  pool.Stop(20);
  waiter.join();
  ASSERT_TRUE(blocked);
  EXPECT_EQ(waitResult.load(), 0);
  EXPECT_EQ(waitError.load(), kQVErrTimeout);
}

TEST(QVWorkerPoolTest, StuckWorkerIsAbandonedOnStopWithExitCode76) {
  ProcContext c;
  const ReleaseStuckItems release{c};
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(2), 1);
  SQVWorkItemList items;
  Fill(items, &c, GatedProc, 0, 1);
  Fill(items, &c, EchoProc, 1, 1);
  pk::EventHandle job;
  ASSERT_EQ(pool.Submit(job, items, kLong), 1);
  const bool running = WaitUntilRunning(c);
  // The idle worker must end within the timeout even on a loaded machine;
  // the stuck one is given up after it.
  pool.Stop(2'000);
  ASSERT_TRUE(running);
  const SQVWorkerPoolStopReport report = pool.LastStopReport();
  EXPECT_EQ(report.dispatcherExitCode, 0u);
  ASSERT_EQ(report.workerExitCodes.size(), 2u);
  EXPECT_EQ(std::count(report.workerExitCodes.begin(), report.workerExitCodes.end(), kQVThreadExitAbandoned),
            1);
  EXPECT_EQ(std::count(report.workerExitCodes.begin(), report.workerExitCodes.end(), 0u), 1);
  EXPECT_EQ(report.abandoned, 1);
  EXPECT_EQ(pool.started.load(), 0);

  // The pool starts again beside the abandoned thread.
  ProcContext fresh;
  ASSERT_EQ(pool.Start(2), 1);
  Fill(items, &fresh, EchoProc, 0, 4);
  ASSERT_EQ(pool.Submit(job, items, kLong), 1);
  SQVWorkItemList back;
  EXPECT_EQ(pool.Wait(back, job, kLong), 1);
  EXPECT_EQ(back.count, 4);

  // Once released, the abandoned thread finishes its item and ends; the
  // shared state with its item is freed then (checked by the sanitizers).
  EXPECT_GE(QVAbandonedThreadsRunning(), 1u);
  c.gate->Set();
  EXPECT_EQ(QVWaitAbandonedThreads(kLong), 1);
  EXPECT_EQ(QVAbandonedThreadsRunning(), 0u);
}

TEST(QVWorkerPoolTest, ManyJobsOfManyItemsAllComeBack) {
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(4), 1);
  ProcContext c;
  std::vector<pk::EventHandle> jobs(8);
  for (size_t j = 0; j < jobs.size(); ++j) {
    SQVWorkItemList items;
    Fill(items, &c, EchoProc, static_cast<int32_t>(j * 1000), 50);
    ASSERT_EQ(pool.Submit(jobs[j], items, kLong), 1);
  }
  for (size_t j = jobs.size(); j-- > 0;) {
    SQVWorkItemList back;
    ASSERT_EQ(pool.Wait(back, jobs[j], kLong), 1);
    ASSERT_EQ(back.count, 50);
    for (SQVWorkItem* item = back.head; item != nullptr; item = item->next) {
      EXPECT_EQ(NumberOf(item) / 1000, static_cast<int32_t>(j));
    }
  }
  EXPECT_EQ(c.finished.size(), 400u);
  EXPECT_LE(c.maxRunning.load(), 4);
}

TEST(QVWorkerPoolTest, PollingDispatcherReturnsEveryItemToo) {
  // The system's dispatcher polled partly busy workers with a 1-ms pause.
  SQVWorkerPool pool;
  pool.pollPauseMs = 1;
  ASSERT_EQ(pool.Start(3), 1);
  ProcContext c;
  for (int round = 0; round < 5; ++round) {
    SQVWorkItemList items;
    Fill(items, &c, EchoProc, round * 10, 1 + round * 3);
    pk::EventHandle job;
    ASSERT_EQ(pool.Submit(job, items, kLong), 1);
    SQVWorkItemList back;
    ASSERT_EQ(pool.Wait(back, job, kLong), 1);
    EXPECT_EQ(back.count, 1 + round * 3);
  }
  EXPECT_LE(c.maxRunning.load(), 3);
}

TEST(QVWorkerPoolTest, StopDiscardsJobsAndThePoolRestarts) {
  SQVWorkerPool pool;
  ProcContext c;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(pool.Start(static_cast<uint32_t>(round)), 1);
    SQVWorkItemList items;
    Fill(items, &c, EchoProc, 0, 10);
    pk::EventHandle job;
    ASSERT_EQ(pool.Submit(job, items, kLong), 1);
    pool.Stop(kLong);  // items still in the pool are deleted (leak-checked)
    EXPECT_EQ(pool.LastStopReport().abandoned, 0);
  }
}

TEST(QVWorkItemTest, InitAndReleaseResetThePlainPart) {
  SQVWorkItem item;
  int context = 0;
  item.Init(&context, EchoProc);
  EXPECT_EQ(item.plainSize, kQVWorkItemPlainSize);
  EXPECT_EQ(item.context, &context);
  EXPECT_EQ(item.procedure, &EchoProc);
  EXPECT_EQ(item.parameters.elementSize, 1u);
  ASSERT_EQ(item.output.SetCount(64), 1);
  item.done = 1;
  item.result = -1;
  item.error = kQVErrUndefined;
  item.Release();
  EXPECT_EQ(item.context, nullptr);
  EXPECT_EQ(item.procedure, nullptr);
  EXPECT_EQ(item.done, 0);
  EXPECT_EQ(item.result, 0);
  EXPECT_EQ(item.error, kQVErrNone);
  EXPECT_EQ(item.output.buffer, nullptr);
}

TEST(QVWorkItemTest, ListKeepsOrderThroughUnlinkTakeAllAndSwap) {
  SQVWorkItemList a;
  SQVWorkItemList b;
  Fill(a, nullptr, EchoProc, 0, 4);
  Fill(b, nullptr, EchoProc, 10, 2);
  SQVWorkItem* second = a.At(1);
  a.Unlink(second);
  EXPECT_EQ(Numbers(a), (std::vector<int32_t>{0, 2, 3}));
  b.Append(second);
  a.TakeAll(b);
  EXPECT_EQ(Numbers(a), (std::vector<int32_t>{0, 2, 3, 10, 11, 1}));
  EXPECT_EQ(b.count, 0);
  EXPECT_EQ(b.head, nullptr);
  a.Swap(b);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(b.count, 6);
  EXPECT_EQ(b.At(5), b.tail);
  EXPECT_EQ(b.At(6), nullptr);
}

}  // namespace
