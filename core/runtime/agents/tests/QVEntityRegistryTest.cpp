// The entity registry.

#include <gtest/gtest.h>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"

namespace {

using QVEntityRegistryTest = QVAgentTest;

TEST_F(QVEntityRegistryTest, RegistryWithoutLockRefusesWithError12) {
  SQVEntityRegistry registry;
  CQVEntityRef<CQVAgent> found;
  int32_t error = 0;
  EXPECT_EQ(registry.FindById(&found, 1, &error, 0), -2);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
  EXPECT_EQ(registry.Unregister(nullptr, &error, 0), -2);
  EXPECT_EQ(error, kQVErrAreaNotInitialized);
}

TEST_F(QVEntityRegistryTest, FindByNegativeIdGivesError13WithoutTouchingTheLock) {
  SQVEntityRegistry registry;
  ASSERT_EQ(registry.Create(), 1);
  const CQVHold hold(registry.lock, 1, 0);
  ASSERT_TRUE(hold.Held());  // held exclusively elsewhere
  CQVEntityRef<CQVAgent> found;
  int32_t error = 0;
  EXPECT_EQ(registry.FindById(&found, -1, &error, 0), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(registry.FindById(&found, 3, &error, 0), 0);  // the lock's own result
  EXPECT_EQ(error, kQVErrAreaUnavailable);
}

TEST_F(QVEntityRegistryTest, FindsListedAgentsByIdAndPostsToThem) {
  SQVEntityRegistry registry;
  ASSERT_EQ(registry.Create(), 1);
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  Make(agent, "Cam");
  ASSERT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  int32_t error = -1;
  ASSERT_EQ(registry.Register(agent.Get(), &error, 0), 1);
  auto twin = QVNewEntity<QVTestActiveAgent>(30);
  CQVAgentCreateParam p;
  Fill(p, "Cam");
  ASSERT_EQ(twin->Create(&p), 1);
  EXPECT_EQ(registry.Register(twin.Get(), &error, 0), -2);
  EXPECT_EQ(error, kQVErrEntityName);
  twin->Destroy();

  CQVEntityRef<CQVAgent> found;
  ASSERT_EQ(registry.FindById(&found, agent->id, &error, 0), 1);
  EXPECT_EQ(found.Get(), agent.Get());
  EXPECT_EQ(registry.FindById(&found, agent->id + 1000, &error, 0), -2);
  EXPECT_EQ(error, kQVErrAgentNotFound);
  EXPECT_EQ(registry.PostToAgent(agent.Get(), 70, 30'000, nullptr), 1);
  ASSERT_TRUE(agent->WaitHandled(kQVTestWork));
  SQVReplySlot slot(nullptr);
  EXPECT_EQ(registry.PostToAgent(agent.Get(), 33, 30'000, &slot), 1);
  EXPECT_EQ(slot.Result(), 1);
  EXPECT_EQ(registry.lock.State(), 1);
  registry.Destroy();
}

TEST_F(QVEntityRegistryTest, UnregisterOfAnUnlistedAgentGives22AndLeavesItRunning) {
  SQVEntityRegistry registry;
  ASSERT_EQ(registry.Create(), 1);
  auto agent = QVNewEntity<QVTestActiveAgent>(30);
  Make(agent, "Cam");
  int32_t error = 0;
  EXPECT_EQ(registry.Unregister(agent.Get(), &error, 0), -2);
  EXPECT_EQ(error, kQVErrAgentNotFound);
  EXPECT_EQ(Send(agent.Get(), kQVAgentReqActivateSync), 1);
  ASSERT_EQ(registry.Register(agent.Get(), &error, 0), 1);
  EXPECT_EQ(registry.Unregister(agent.Get(), &error, 30'000), 1);
  EXPECT_EQ(error, kQVErrNone);  // the exit code of the stopped thread
  EXPECT_EQ(agent->LifeState(), 1);
  EXPECT_EQ(registry.list.count, 0);
}

}  // namespace
