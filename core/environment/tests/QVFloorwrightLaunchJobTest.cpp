#include "core/environment/QVFloorwrightLaunchJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/environment/QVCoreState.h"
#include "core/runtime/QVWorkerPool.h"
#include "platform/kernel/Event.h"
#include "platform/testsupport/TempFolder.h"

namespace fs = std::filesystem;
namespace pk = platform::kernel;

namespace {

constexpr uint32_t kLong = 30000;

struct Outcome {
  int32_t done = -1;
  int32_t result = -2;
  int32_t error = -1;
};

class FloorwrightLaunchJobTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    SQVCoreStateSetup setup;
    setup.environment.moduleFolder = Root() / "module";
    fs::create_directories(setup.environment.moduleFolder);
    core_ = std::make_unique<SQVCoreState>(setup);
  }
  void TearDown() override {
    core_.reset();
    TempFolderTest::TearDown();
  }

  // Runs one item through a pool without workers, as the script host does.
  static Outcome RunItem(const std::vector<uint8_t>& block, void* context) {
    SQVWorkerPool pool;
    EXPECT_EQ(pool.Start(0), 1);
    SQVWorkItemList items;
    auto* item = new SQVWorkItem();
    item->Init(context, &FloorwrightLaunchJob);
    if (!block.empty()) {
      EXPECT_EQ(item->parameters.SetCount(block.size()), 1);
      std::memcpy(item->parameters.buffer, block.data(), block.size());
    }
    items.Append(item);
    pk::EventHandle job;
    EXPECT_EQ(pool.Submit(job, items, kLong), 1);
    SQVWorkItemList back;
    EXPECT_EQ(pool.Wait(back, job, kLong), 1);
    Outcome out;
    if (back.head != nullptr) out = {back.head->done, back.head->result, back.head->error};
    return out;
  }

  std::unique_ptr<SQVCoreState> core_;
};

TEST_F(FloorwrightLaunchJobTest, ShortBlockOrNoContextIsRefused) {
  const std::vector<uint8_t> zero(4, 0);
  const struct {
    const char* name;
    std::vector<uint8_t> block;
    bool context;
  } cases[] = {
      {"empty block", {}, true},
      {"three bytes", std::vector<uint8_t>(3, 0), true},
      {"no context", zero, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = RunItem(c.block, c.context ? core_.get() : nullptr);
    EXPECT_EQ(out.done, 1);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.error, 5);
  }
}

TEST_F(FloorwrightLaunchJobTest, WithoutACurrentProjectTheLaunchFailsWithTheManagersError) {
  for (int32_t state : {0, 3}) {
    SCOPED_TRACE(state);
    core_->projectManager.state = state;
    const Outcome out = RunItem(std::vector<uint8_t>(4, 0), core_.get());
    EXPECT_EQ(out.done, 1);
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.error, 9);
  }
}

}  // namespace
