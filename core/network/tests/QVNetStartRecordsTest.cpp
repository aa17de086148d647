#include "core/network/QVNetStartRecords.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/network/QVTaskThread.h"
#include "platform/kernel/Event.h"

namespace {

namespace pk = platform::kernel;

TEST(NetStartRecordsTest, TheThreeResetsDifferOnlyWhereTheServiceDoes) {
  const struct {
    void (*init)(SQVNetThreadParam&);
    int32_t role, protocol;
    uint32_t tmWaitForCore, tmWaitHttp;
    int32_t httpSwitches;
  } cases[] = {
      {&SQVNetThreadParam::InitRemoteControl, 2, 2, 1000, 0, 0},
      {&SQVNetThreadParam::InitNBI, 3, 2, 1000, 0, 0},
      {&SQVNetThreadParam::InitHttp, 4, 1, 5000, 2000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    SQVNetThreadParam param;
    std::memset(&param, 0x5A, sizeof(param));
    c.init(param);
    EXPECT_EQ(param.role, c.role);
    EXPECT_EQ(param.uidCore, -1);
    EXPECT_EQ(param.protocol, c.protocol);
    EXPECT_EQ(param.port, 0xFFFF);
    EXPECT_EQ(param.ip[0], '\0');
    EXPECT_EQ(param.tmWaitForNTH, 15000u);
    EXPECT_EQ(param.tmWaitHandler2, 15000u);
    EXPECT_EQ(param.tmWaitHandler3, 10000u);
    EXPECT_EQ(param.reserved0 | param.reserved1 | param.reserved2 | param.reservedPointer, 0u);
    EXPECT_EQ(param.tmWaitForCore, c.tmWaitForCore);
    EXPECT_EQ(param.tmWaitHttp, c.tmWaitHttp);
    EXPECT_EQ(param.bUseWaitingCoreRequests, c.httpSwitches);
    EXPECT_EQ(param.bEraseRTDataOnChange, c.httpSwitches);
    EXPECT_EQ(param.httpReservedPointer, 0u);
    EXPECT_EQ(param.IsValid(), 0) << "no identity yet";
  }
}

TEST(NetStartRecordsTest, AThreadRecordIsValidWithAnIdentityAndAPort) {
  const struct {
    int32_t uid;
    uint16_t port;
    int valid;
  } cases[] = {{-1, 80, 0}, {0, 80, 1}, {7, 0xFFFF, 1}, {7, 0, 0}};
  for (const auto& c : cases) {
    SQVNetThreadParam param;
    SQVNetThreadParam::InitHttp(param);
    param.uidCore = c.uid;
    param.port = c.port;
    EXPECT_EQ(param.IsValid(), c.valid) << c.uid << " " << c.port;
  }
}

TEST(NetStartRecordsTest, TheLinkRecordNeedsIdentityBothPortsAndEveryWait) {
  SQVNciStartParam defaults;
  std::memset(&defaults, 0x5A, sizeof(defaults));
  SQVNciStartParam::Init(defaults);
  EXPECT_EQ(defaults.uidCore, -1);
  EXPECT_EQ(defaults.tmWaitIntern, 15000u);
  EXPECT_EQ(defaults.tmWaitNetwork, 15000u);
  EXPECT_EQ(defaults.tmWaitReserved, 5000u);
  EXPECT_EQ(defaults.tmWaitForCore, 5000u);
  EXPECT_EQ(defaults.tmCyclicWait, 2000u);
  EXPECT_EQ(defaults.bigDataRate | defaults.port | defaults.NIIport, 0u);
  EXPECT_EQ(defaults.qRecvBuffer | defaults.qSendBuffer, 0);
  EXPECT_EQ(defaults.ip[0], '\0');

  const struct {
    const char* name;
    void (*change)(SQVNciStartParam&);
    int valid;
  } cases[] = {
      {"complete", [](SQVNciStartParam&) {}, 1},
      {"no identity", [](SQVNciStartParam& p) { p.uidCore = -1; }, 0},
      {"no port", [](SQVNciStartParam& p) { p.port = 0; }, 0},
      {"no NIIport", [](SQVNciStartParam& p) { p.NIIport = 0; }, 0},
      {"no tmWaitIntern", [](SQVNciStartParam& p) { p.tmWaitIntern = 0; }, 0},
      {"no tmWaitNetwork", [](SQVNciStartParam& p) { p.tmWaitNetwork = 0; }, 0},
      {"no tmWaitForCore", [](SQVNciStartParam& p) { p.tmWaitForCore = 0; }, 0},
      {"no tmCyclicWait", [](SQVNciStartParam& p) { p.tmCyclicWait = 0; }, 0},
      {"the keyless wait does not count", [](SQVNciStartParam& p) { p.tmWaitReserved = 0; }, 1},
      {"huge unsigned waits count", [](SQVNciStartParam& p) { p.tmCyclicWait = 0xFFFFFFFFu; }, 1},
  };
  for (const auto& c : cases) {
    SQVNciStartParam param = defaults;
    param.uidCore = 0;
    param.port = 7000;
    param.NIIport = 7001;
    c.change(param);
    EXPECT_EQ(param.IsValid(), c.valid) << c.name;
  }
}

TEST(TaskThreadTest, RunningOnlyWhileActiveAndTheThreadLives) {
  auto release = pk::CreateEvent(true, false);
  SQVTaskThread task;
  EXPECT_EQ(QVIsTaskThreadRunning(task), 0) << "no thread";
  task.thread = pk::StartThread([release] {
    pk::WaitOne(*release, pk::kInfinite);
    return 0u;
  });
  ASSERT_NE(task.thread, nullptr);
  EXPECT_EQ(QVIsTaskThreadRunning(task), 0) << "flag not set";
  task.bActive = 1;
  EXPECT_EQ(QVIsTaskThreadRunning(task), 1);
  release->Set();
  ASSERT_EQ(pk::WaitOne(*task.thread, pk::kInfinite), pk::kWaitObject0);
  EXPECT_EQ(QVIsTaskThreadRunning(task), 0) << "ended";
}

}  // namespace
