#pragma once
// Runs one job procedure the way the script host does: a single item on a
// pool without workers, submitted and waited for.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/runtime/pools/QVWorkerPool.h"
#include "platform/kernel/Event.h"

// What the item carried back.
struct QVWorkItemOutcome {
  int32_t done = -1;
  int32_t result = -2;
  int32_t error = -1;
};

inline QVWorkItemOutcome QVRunOneWorkItem(QVWorkProc proc, const std::vector<uint8_t>& block, void* context,
                                          uint32_t timeoutMs = 30000) {
  SQVWorkerPool pool;
  EXPECT_EQ(pool.Start(0), 1);
  SQVWorkItemList items;
  auto* item = new SQVWorkItem();
  item->Init(context, proc);
  if (!block.empty()) {
    EXPECT_EQ(item->parameters.SetCount(block.size()), 1);
    std::memcpy(item->parameters.buffer, block.data(), block.size());
  }
  items.Append(item);
  platform::kernel::EventHandle job;
  EXPECT_EQ(pool.Submit(job, items, timeoutMs), 1);
  SQVWorkItemList back;
  EXPECT_EQ(pool.Wait(back, job, timeoutMs), 1);
  QVWorkItemOutcome out;
  if (back.head != nullptr) out = {back.head->done, back.head->result, back.head->error};
  return out;
}
