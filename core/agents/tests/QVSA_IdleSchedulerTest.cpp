#include "core/agents/QVSA_IdleScheduler.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "core/environment/QVCoreState.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/sync/QVReplySlot.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using QVRunTimeEnvironement::SQVAppFrontendData;

constexpr uint32_t kPatienceMs = 30'000;

class QVSA_IdleSchedulerTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    QVResetCoreAbort();
    SQVCoreStateSetup setup;
    setup.environment.moduleFolder = Root() / "module";
    core_ = std::make_unique<SQVCoreState>(setup);
    ASSERT_TRUE(core_->environment.IsReady());
  }
  void TearDown() override {
    core_->Shutdown(kPatienceMs);
    core_.reset();
    QVResetCoreAbort();
    TempFolderTest::TearDown();
  }

  // A created idle scheduler (creator's reference) from a record.
  CQVEntityRef<CQVSA_IdleScheduler> MakeIdle(SQVAppFrontendData* record, int* created) {
    auto idle = CQVEntityRef<CQVSA_IdleScheduler>::Adopt(new CQVSA_IdleScheduler());
    CQVSAP_IdleCreate param;
    param.core = core_.get();
    param.frontend = record;
    param.SetName("IDLE");
    core_->environment.NextInstanceNumber(&param.id, kPatienceMs);
    *created = idle->Create(&param);
    return idle;
  }

  static int Send(CQVAgent* agent, uint32_t code) {
    SQVReplySlot slot(nullptr);
    slot.timeout = kPatienceMs;
    if (agent->PostRequest(code, kPatienceMs, nullptr, &slot) != 1) return -100;
    return slot.Result();
  }

  std::unique_ptr<SQVCoreState> core_;
};

TEST_F(QVSA_IdleSchedulerTest, KeepsTheIdleOptionAndAtMostFourEntriesOfEachTable) {
  SQVAppFrontendData record{};
  QVRunTimeEnvironement::QVInitAppFrontendData(record);
  record.idleOption = 7;
  record.qAgentEntries = 9;  // more than the table holds
  record.agentEntries[3].bytes[0] = 0x5A;
  record.qChannelEntries = 2;
  record.channelEntries[1].bytes[95] = 0xA5;
  int created = 0;
  auto idle = MakeIdle(&record, &created);
  ASSERT_EQ(created, 1);
  EXPECT_EQ(idle->typeCode, kQVTypeIdleScheduler);
  EXPECT_EQ(idle->idleOption, 7);
  ASSERT_EQ(idle->agentEntries.size(), 4u);
  EXPECT_EQ(idle->agentEntries[3].bytes[0], 0x5A);
  ASSERT_EQ(idle->channelEntries.size(), 2u);
  EXPECT_EQ(idle->channelEntries[1].bytes[95], 0xA5);
  idle->Destroy();
}

TEST_F(QVSA_IdleSchedulerTest, AnotherParameterIsRefused) {
  auto idle = CQVEntityRef<CQVSA_IdleScheduler>::Adopt(new CQVSA_IdleScheduler());
  CQVAgentCreateParam param;
  param.core = core_.get();
  param.SetName("IDLE");
  param.id = 5;
  EXPECT_EQ(idle->Create(&param), -1);
  EXPECT_EQ(param.error, kQVErrWrongParamContainer);
  EXPECT_EQ(idle->LifeState(), 0);
}

TEST_F(QVSA_IdleSchedulerTest, RegisteredItAnswersActivationAndStartWith1AndTakesEndReports) {
  SQVAppFrontendData record{};
  QVRunTimeEnvironement::QVInitAppFrontendData(record);
  int created = 0;
  auto idle = MakeIdle(&record, &created);
  ASSERT_EQ(created, 1);
  int32_t error = -1;
  ASSERT_EQ(
      core_->agents.Register(idle.Get(), &error, kQVRegisterFirstOnly | kQVRegisterAtFront, kPatienceMs), 1);
  EXPECT_EQ(Send(idle.Get(), kQVAgentReqActivateSync), 1);
  EXPECT_EQ(idle->Activation(), 2);
  EXPECT_EQ(Send(idle.Get(), kQVAgentReqStartSync), 1);
  // Each start runs one cycle.
  EXPECT_EQ(Send(idle.Get(), kQVAgentReqStartSync), 1);
  // End reports of other scheduler agents do not end it.
  for (uint32_t code : {kQVAgentReqSchedulerFinished, kQVAgentReqSchedulerFailed, kQVAgentReqChildCrashed})
    ASSERT_EQ(idle->PostRequest(code, kPatienceMs, nullptr, nullptr), 1);
  EXPECT_EQ(Send(idle.Get(), kQVAgentReqStartSync), 1);
  EXPECT_EQ(idle->Activation(), 2);
  EXPECT_EQ(idle->ended.load(), 0);
  ASSERT_EQ(core_->agents.Unregister(idle.Get(), &error, kPatienceMs), 1);
  idle->Destroy();
}

}  // namespace

namespace {

class QVSA_IdleSchedulerAbortTest : public QVSA_IdleSchedulerTest {};

TEST_F(QVSA_IdleSchedulerAbortTest, TheWaitForTheInformationAgentEndsWhenTheCoreAborts) {
  SQVAppFrontendData record{};
  QVRunTimeEnvironement::QVInitAppFrontendData(record);
  QVSetCoreAbort();
  int created = 0;
  auto idle = MakeIdle(&record, &created);
  EXPECT_EQ(created, -1);
  EXPECT_EQ(idle->LifeState(), 0);
  // Nothing of the creation is left running or registered.
  EXPECT_EQ(core_->entities.list.first, nullptr);
  EXPECT_EQ(core_->dataSets.list.first, nullptr);
  QVResetCoreAbort();
}

TEST_F(QVSA_IdleSchedulerAbortTest, InfoLinesAreWrittenOnlyAboveLogLevel0) {
  QVGetLogFile().SetPath((Root() / "info.log").string().c_str(), kPatienceMs);
  QVSetLogLevel(0);
  EXPECT_FALSE(LogInfoIfEnabled("first %i", 1));
  QVSetLogLevel(1);
  EXPECT_TRUE(LogInfoIfEnabled("second %i", 2));
  QVSetLogLevel(0);
  QVGetLogFile().SetPath("", kPatienceMs);
  const std::string log = platform::testsupport::ReadBytes(Root() / "info.log");
  EXPECT_EQ(log.find("first"), std::string::npos);
  EXPECT_NE(log.find("INFO: second 2"), std::string::npos) << log;
}

}  // namespace
