#include "core/agents/QVSA_GUIService.h"

#include <gtest/gtest.h>

#include "core/agents/QVIdleRequests.h"
#include "core/agents/tests/QVAgentsTestSupport.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVControlWindow.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVIAPParams.h"
#include "core/runtime/params/QVSAPParams.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/RecordingSink.h"

namespace {

using namespace qvagentstest;
namespace pm = platform::messages;

using QVSA_GUIServiceTest = CoreTest;

TEST_F(QVSA_GUIServiceTest, AnotherParameterIsRefusedAndLeavesNoDataSet) {
  auto service = CQVEntityRef<CQVSA_GUIService>::Adopt(new CQVSA_GUIService());
  CQVIAP_OSInfo wrong;
  ASSERT_EQ(Prepare(&wrong, "SA_GUIService"), 1);
  EXPECT_EQ(service->Create(&wrong), -1);
  EXPECT_EQ(wrong.error, kQVErrWrongParamContainer);
  EXPECT_EQ(service->subscriptions.ownDataSets.count, 0u);
}

TEST_F(QVSA_GUIServiceTest, PublishesItsDataSetAndAnswersItsRequestsWith1) {
  auto service = CQVEntityRef<CQVSA_GUIService>::Adopt(new CQVSA_GUIService());
  CQVSAP_GUIService p;
  ASSERT_EQ(Prepare(&p, "SA_GUIService"), 1);
  p.value = 1;
  ASSERT_EQ(service->Create(&p), 1) << p.error;
  EXPECT_EQ(service->typeCode, kQVTypeGUIService);
  EXPECT_EQ(service->creationFlags, 1);
  int32_t error = 0;
  ASSERT_EQ(core_->agents.Register(service.Get(), &error, 0, kPatienceMs), 1) << error;
  auto own = DataSet("SA_GUIService");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->typeCode, kQVDSTypeGUIService);
  EXPECT_EQ(own->owner, service.Get());

  EXPECT_EQ(Send(service.Get(), kQVAgentReqActivateSync), 1);
  for (uint32_t code : {uint32_t{kQVAgentReqActivate}, uint32_t{kQVAgentReqStart}, kQVIdleReqGUIDataReady}) {
    ASSERT_EQ(service->PostRequest(code, kPatienceMs, nullptr, nullptr), 1);
  }
  EXPECT_EQ(Send(service.Get(), kQVAgentReqActivateSync), 1);
  EXPECT_EQ(service->Activation(), 2);
  EXPECT_EQ(service->ended.load(), 0);
  ASSERT_EQ(core_->agents.Unregister(service.Get(), &error, kPatienceMs), 1);
  service->Destroy();
  EXPECT_FALSE(DataSet("SA_GUIService"));
}

TEST(QVControlWindowTest, NotReadyUntilAWindowIsSet) {
  SQVControlWindowHolder holder;
  pm::WindowId window = 7;
  EXPECT_EQ(QVGetControlWindow(&holder, &window, 0, 0), -2);
  EXPECT_EQ(QVGetControlWindow(nullptr, &window, 0, 0), -2);
  EXPECT_EQ(window, 7u);
  EXPECT_FALSE(QVPostControlMessage(1035, 1, 2));

  auto sink = std::make_shared<pm::RecordingSink>();
  const pm::WindowId id = pm::RegisterSink(sink);
  QVSetControlWindow(&QVControlWindowHolder(), id);
  ASSERT_EQ(QVGetControlWindow(&QVControlWindowHolder(), &window, 0, 0), 1);
  EXPECT_EQ(window, id);
  EXPECT_TRUE(QVPostControlMessage(1035, 1, 2));
  const auto msg = sink->WaitFor(1035, kPatienceMs);
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->lParam, 2);
  QVSetControlWindow(&QVControlWindowHolder(), pm::kNoWindow);
  EXPECT_EQ(QVGetControlWindow(&QVControlWindowHolder(), &window, 0, 0), -2);
  pm::UnregisterSink(id);
}

}  // namespace
