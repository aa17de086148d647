// The GUI channels' type-64 copies carry the real summary once the core's
// state exists: start-up installs the records' combination below the
// channel list, which cannot link the records itself.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "core/environment/QVCoreState.h"
#include "core/records/params/QVDisplayContentInfo.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class DisplayContentChannelTest : public platform::testsupport::TempFolderTest {};

SQVDisplayContentInfo Entry(float uMin, float uMax, float step) {
  SQVDisplayContentInfo e;
  std::memset(&e, 0, sizeof(e));
  SQVContentInfo info{};
  info.bValid = 1;
  info.uMin = uMin;
  info.uMax = uMax;
  info.vMax = 1.0f;
  info.stepX = step;
  info.stepY = step;
  e.SetContentInfo(info);
  return e;
}

TEST_F(DisplayContentChannelTest, CoreStartUpInstallsTheRealCombination) {
  QVResetCoreAbort();
  SQVCoreStateSetup setup;
  setup.environment.moduleFolder = Root() / "module";
  fs::create_directories(setup.environment.moduleFolder);
  auto core = std::make_unique<SQVCoreState>(setup);
  EXPECT_EQ(QVGetCombineDisplayContent(), &QVCombineDisplayContentBytes);

  SQVGUIChannelList list;
  const int32_t parts[] = {1, 2};
  int32_t error = -1;
  ASSERT_EQ(list.Add(nullptr, 4, parts, 2, nullptr, platform::messages::kNoWindow, &error), 1);
  const SQVDisplayContentInfo entries[] = {Entry(0.0f, 0.5f, 1.0f / 1920), Entry(0.5f, 1.0f, 1.0f / 1920)};
  int32_t complete = 0;
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(list.SetPartData(&complete, 4, parts[i], &entries[i], sizeof(entries[i]), false, &error), 1);
  }
  SQVUMA_GUICtrlData copy{};
  ASSERT_EQ(list.CopyData(&copy, 4, &error), 1);
  SQVDisplayContentSummary summary;
  std::memcpy(&summary, copy.initBuffer, sizeof(summary));
  SQVDisplayContentSummary expected;
  ASSERT_EQ(QVCombineDisplayContentInfo(&expected, entries, 2), 1);
  EXPECT_EQ(std::memcmp(&summary, &expected, sizeof(summary)), 0);
  EXPECT_EQ(summary.bValid, 1);
  EXPECT_EQ(summary.qDisplays, 2);
  EXPECT_EQ(summary.spanPxX, 1920);
  QVDestroy(&copy);
  core.reset();
  QVResetCoreAbort();
}

}  // namespace
