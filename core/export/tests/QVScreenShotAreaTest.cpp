#include "core/export/QVScreenShotArea.h"

#include <gtest/gtest.h>

namespace {

TEST(QVScreenShotAreaTest, TheMonitorUnionGrowsToTheWholeDesktop) {
  platform::RECT all{};
  const platform::RECT monitors[] = {{0, 0, 1920, 1080}, {1920, -200, 3840, 880}, {-1280, 0, 0, 1024}};
  for (const platform::RECT& m : monitors) EXPECT_EQ(UnionMonitorRectProc(1, 0, &m, &all), 1);
  EXPECT_EQ(all.left, -1280);
  EXPECT_EQ(all.top, -200);
  EXPECT_EQ(all.right, 3840);
  EXPECT_EQ(all.bottom, 1080);
  EXPECT_EQ(UnionMonitorRectProc(1, 0, &monitors[0], nullptr), 0);
  platform::RECT out{1, 2, 3, 4};
  EXPECT_FALSE(QVUnionRect(&out, platform::RECT{5, 5, 5, 9}, platform::RECT{0, 0, 10, 0}));
  EXPECT_EQ(out.right, 0);
}

}  // namespace
