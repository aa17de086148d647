#include "core/runtime/base/QVErrorCodes.h"
#include "core/environment/QVFloorwrightLaunchJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/environment/QVCoreState.h"
#include "core/runtime/pools/tests/QVWorkItemTestSupport.h"
#include "platform/testsupport/TempFolder.h"

namespace fs = std::filesystem;
namespace {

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
    const QVWorkItemOutcome out =
        QVRunOneWorkItem(&FloorwrightLaunchJob, c.block, c.context ? core_.get() : nullptr);
    EXPECT_EQ(out.done, 1);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.error, kQVErrParamMissing);
  }
}

TEST_F(FloorwrightLaunchJobTest, WithoutACurrentProjectTheLaunchFailsWithTheManagersError) {
  for (int32_t state : {0, 3}) {
    SCOPED_TRACE(state);
    core_->projectManager.state = state;
    const QVWorkItemOutcome out =
        QVRunOneWorkItem(&FloorwrightLaunchJob, std::vector<uint8_t>(4, 0), core_.get());
    EXPECT_EQ(out.done, 1);
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.error, kQVErrEntityWrongState);
  }
}

}  // namespace
