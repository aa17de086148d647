#include "core/agents/QVIA_OSInfo.h"

#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "core/agents/QVIdleRequests.h"
#include "core/agents/tests/QVAgentsTestSupport.h"
#include "core/records/datasets/QVDS_Devices.h"
#include "core/runtime/agents/QVFrontendWindow.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVIAPParams.h"
#include "core/runtime/params/QVSAPParams.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/RecordingSink.h"

namespace {

using namespace qvagentstest;
namespace pm = platform::messages;

class QVIA_OSInfoTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    sink_ = std::make_shared<pm::RecordingSink>();
    window_ = pm::RegisterSink(sink_);
    QVSetFrontendWindow(window_);
  }
  void TearDown() override {
    if (agent_) {
      int32_t error = 0;
      QVStopAgent(agent_.Get(), kPatienceMs, &error);
      agent_->Destroy();
      agent_ = {};
    }
    QVSetFrontendWindow(pm::kNoWindow);
    pm::UnregisterSink(window_);
    CoreTest::TearDown();
  }

  // Created, opened, started and activated as the idle scheduler does.
  void Start() {
    agent_ = CQVEntityRef<CQVIA_OSInfo>::Adopt(new CQVIA_OSInfo());
    CQVIAP_OSInfo p;
    ASSERT_EQ(Prepare(&p, kQVNameOSInfo), 1);
    ASSERT_EQ(agent_->Create(&p), 1) << p.error;
    int32_t error = 0;
    ASSERT_EQ(agent_->Open(&error), 1) << error;
    ASSERT_EQ(agent_->StartThread(), 1);
    ASSERT_EQ(agent_->PostRequest(kQVAgentReqActivate, kPatienceMs, nullptr, nullptr), 1);
  }

  int DeviceMessages() {
    int n = 0;
    for (const pm::Msg& m : sink_->Messages()) n += m.message == kQVMsgDeviceDataSetChanged ? 1 : 0;
    return n;
  }

  std::shared_ptr<pm::RecordingSink> sink_;
  pm::WindowId window_ = pm::kNoWindow;
  CQVEntityRef<CQVIA_OSInfo> agent_;
};

TEST_F(QVIA_OSInfoTest, AnotherParameterIsRefusedWithoutDataSets) {
  auto agent = CQVEntityRef<CQVIA_OSInfo>::Adopt(new CQVIA_OSInfo());
  CQVSAP_GUIService wrong;
  ASSERT_EQ(Prepare(&wrong, kQVNameOSInfo), 1);
  EXPECT_EQ(agent->Create(&wrong), -1);
  EXPECT_EQ(wrong.error, kQVErrWrongParamContainer);
  EXPECT_EQ(agent->subscriptions.ownDataSets.count, 0u);
}

TEST_F(QVIA_OSInfoTest, TheStartEnumeratesTheFixtureOutputsAndTellsTheFrontEndTwice) {
  FixtureDisplays displays(Root(), kThreeOutputs);
  Start();
  ASSERT_EQ(Send(agent_.Get(), kQVAgentReqStartSync, reinterpret_cast<void*>(uintptr_t{3})), 1);

  auto out = DataSet(kQVOutDevicesDataSetName);
  auto in = DataSet(kQVInDevicesDataSetName);
  ASSERT_TRUE(out);
  ASSERT_TRUE(in);
  ASSERT_TRUE(DataSet(kQVOSInfoDataSetName));
  EXPECT_EQ(out->typeCode, kQVDSTypeOutDevices);
  EXPECT_EQ(out->owner, agent_.Get());
  {
    auto* devices = static_cast<CQVDS_OutDevices*>(out.Get());
    ASSERT_EQ(out->Lock(agent_.Get(), 0, kPatienceMs), 1);
    // Every output is a display; only the attached ones have a definition.
    EXPECT_EQ(devices->displays.count, 3u);
    ASSERT_EQ(devices->adapters.count, 2u);
    const SQVOutAdapter& primary = devices->adapters[0];
    EXPECT_NE(primary.def.monitorInfo.dwFlags & 1u, 0u);  // MONITORINFOF_PRIMARY
    EXPECT_EQ(primary.def.monitorInfo.rcMonitor.right, 1920);
    EXPECT_EQ(devices->adapters[1].def.monitorInfo.dwFlags & 1u, 0u);
    EXPECT_EQ(devices->adapters[1].def.monitorInfo.rcMonitor.left, 1920);
    ASSERT_NE(devices->AdapterOf(devices->displays[0]), nullptr);
    EXPECT_EQ(devices->AdapterOf(devices->displays[2]), nullptr);
    // The identification table and the topology record are filled.
    EXPECT_NE(devices->layout.bValid, 0);
    ASSERT_EQ(devices->layout.entries.count, 3u);
    const SQVDisplayIdentEntry* first = devices->layout.FindByName("MONITOR\\NVX0001");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->fFlags & kQVIdentFriendlyName, 0u);
    EXPECT_EQ(devices->layout.DeviceIdsOf(*first).size(), 1u);
    EXPECT_TRUE(devices->desktopRecord.IsValid());
    EXPECT_EQ(devices->desktopRecord.paths.count, 2u);
    out->Unlock(agent_.Get(), nullptr, 0, 0, 0);
  }
  // One 1030 per list, each naming its data set.
  ASSERT_TRUE(WaitFor([&] { return DeviceMessages() == 2; }));
  const auto messages = sink_->Messages();
  std::vector<std::pair<uint64_t, int64_t>> seen;
  for (const pm::Msg& m : messages) {
    if (m.message == kQVMsgDeviceDataSetChanged) seen.emplace_back(m.wParam, m.lParam);
  }
  EXPECT_EQ(seen[0], (std::pair<uint64_t, int64_t>{21, in->id}));
  EXPECT_EQ(seen[1], (std::pair<uint64_t, int64_t>{20, out->id}));
}

TEST_F(QVIA_OSInfoTest, ARefreshOfTheOutputsPostsTheirDataSet) {
  FixtureDisplays displays(Root(), kThreeOutputs);
  Start();
  ASSERT_EQ(agent_->PostRequest(kQVIdleReqRefreshOutputs, kPatienceMs, nullptr, nullptr), 1);
  const auto msg = sink_->WaitFor(kQVMsgDeviceDataSetChanged, kPatienceMs);
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->wParam, 20u);
  EXPECT_EQ(msg->lParam, agent_->OutDevicesId());
  EXPECT_EQ(DeviceMessages(), 1);
}

TEST_F(QVIA_OSInfoTest, WithoutADisplayLayerTheOutputsFailAndOnlyTheInputsAreTold) {
  Start();
  // The first start only tells that the agent runs; a later one fails.
  EXPECT_EQ(Send(agent_.Get(), kQVAgentReqStartSync, reinterpret_cast<void*>(uintptr_t{3})), 1);
  ASSERT_TRUE(WaitFor([&] { return DeviceMessages() == 1; }));
  EXPECT_EQ(sink_->Messages().back().wParam, 21u);
  EXPECT_EQ(Send(agent_.Get(), kQVAgentReqStartSync, reinterpret_cast<void*>(uintptr_t{2})), -1);
  EXPECT_EQ(Send(agent_.Get(), kQVAgentReqStartSync, reinterpret_cast<void*>(uintptr_t{1})), 1);
}

}  // namespace
