#pragma once
// What the tests of the idle scheduler and the agents around it share: a
// core state in a temporary folder, requests with a reply slot, a display
// layer over a fixture and polling with a deadline.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "core/environment/QVCoreState.h"
#include "core/records/params/QVDisplayLayerAccess.h"
#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/sync/QVReplySlot.h"
#include "platform/display/DisplayLayer.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace qvagentstest {

inline constexpr uint32_t kPatienceMs = 30'000;

// A synchronous request with a reply slot (payload as given): the answer,
// or -100 when it could not be posted.
inline int Send(CQVAgent* agent, uint32_t code, void* payload = nullptr) {
  SQVReplySlot slot(nullptr);
  slot.timeout = kPatienceMs;
  slot.payload = payload;
  if (agent->PostRequest(code, kPatienceMs, nullptr, &slot) != 1) return -100;
  return slot.Result();
}

template <typename Pred>
bool WaitFor(Pred pred, uint32_t timeoutMs = kPatienceMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Three outputs: two attached, one detached.
inline constexpr std::string_view kThreeOutputs = R"([
    {"connector": "DP-1", "gdiNumber": 1, "primary": true, "edid": {"name": "PRJ-A", "maker": "NVX", "product": 1}, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
    {"connector": "DP-2", "gdiNumber": 2, "position": [1920, 0], "edid": {"name": "PRJ-B", "maker": "NVX", "product": 2}, "modes": [{"width": 1280, "height": 800, "refresh": 60}]},
    {"connector": "DP-3", "gdiNumber": 3, "attached": false, "edid": {"name": "PRJ-C", "maker": "NVX", "product": 3}, "modes": [{"width": 1280, "height": 1024, "refresh": 75}]}])";

// Installs a display layer over a fixture file for the life of the object.
class FixtureDisplays {
 public:
  FixtureDisplays(const std::filesystem::path& folder, std::string_view outputs) {
    const std::filesystem::path file = folder / "displays.json";
    platform::testsupport::WriteBytes(file,
                                      std::string(R"({"version": 1, "outputs": )") + std::string(outputs) + "}");
    platform::display::DisplayPlatform record;
    record.kind = platform::display::DisplayBackendKind::kFixture;
    record.fixtureFile = file;
    std::string error;
    std::shared_ptr<platform::display::DisplayLayer> layer = platform::display::DisplayLayer::Open(record, &error);
    EXPECT_NE(layer, nullptr) << error;
    QVInstallDisplayLayer(layer);
  }
  ~FixtureDisplays() { QVInstallDisplayLayer(nullptr); }
  FixtureDisplays(const FixtureDisplays&) = delete;
  FixtureDisplays& operator=(const FixtureDisplays&) = delete;
};

// A core state in the test's folder.
class CoreTest : public platform::testsupport::TempFolderTest {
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
  int Prepare(CQVParam* p, const char* name) {
    p->core = core_.get();
    p->SetName(name);
    return core_->environment.NextInstanceNumber(&p->id, kPatienceMs);
  }
  // The registered data set of that name, or null.
  CQVEntityRef<CQVDataSet> DataSet(const char* name) {
    CQVEntityRef<CQVDataSet> found;
    int32_t error = 0;
    core_->FindDataSetByName(&found, name, &error, kPatienceMs);
    return found;
  }

  std::unique_ptr<SQVCoreState> core_;
};

}  // namespace qvagentstest
