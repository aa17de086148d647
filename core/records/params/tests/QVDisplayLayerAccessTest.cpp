// The installed display layer: GetDisplayNumber answers from the layer's GDI
// names, and the one orientation table agrees with the desktop display's
// rotation codes.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/records/params/QVDisplayLayerAccess.h"
#include "core/records/params/QVMonitorNameSeam.h"
#include "core/records/params/tests/QVDisplayLayerTestSupport.h"
#include "platform/display/DisplayTiming.h"
#include "platform/testsupport/TempFolder.h"

namespace qvtest {

ScopedDisplayLayer::ScopedDisplayLayer(std::shared_ptr<platform::display::DisplayLayer> layer) {
  QVInstallDisplayLayer(std::move(layer));
}
ScopedDisplayLayer::~ScopedDisplayLayer() { QVInstallDisplayLayer(nullptr); }

}  // namespace qvtest

namespace {

using platform::RECT;
namespace pd = platform::display;

class DisplayLayerAccess : public platform::testsupport::TempFolderTest {};

TEST_F(DisplayLayerAccess, DisplayNumberComesFromTheGdiNameOfTheMonitor) {
  // Sticky numbers with a gap, as XRandR may leave them.
  auto layer = qvtest::OpenFixtureLayer(Root(), R"([
    {"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
    {"connector": "DP-2", "gdiNumber": 12, "position": [1920, 0], "modes": [{"width": 1280, "height": 1024, "refresh": 60}]}])");
  ASSERT_NE(layer, nullptr);
  const pd::MonitorId second = layer->MonitorFromRect(RECT{2000, 10, 2010, 20}, pd::MONITOR_DEFAULTTONULL);
  ASSERT_NE(second, 0u);

  SQVDeviceDesc desc;
  desc.hDevice = second;
  desc.iSysEnum = 4;
  EXPECT_EQ(desc.GetDisplayNumber(), 5) << "no layer installed: the description's own index";
  {
    qvtest::ScopedDisplayLayer installed(layer);
    EXPECT_EQ(QVGetDisplayLayer(), layer);
    EXPECT_EQ(desc.GetDisplayNumber(), 12);
    std::u16string name;
    ASSERT_EQ(QVGetMonitorDeviceName(second, &name), 1);
    EXPECT_EQ(name, u"\\\\.\\DISPLAY12");
    // An id of another run (other tag) names nothing: the fallback applies.
    desc.hDevice = second ^ (uint64_t{1} << 40);
    EXPECT_EQ(desc.GetDisplayNumber(), 5);
  }
  EXPECT_EQ(QVGetDisplayLayer(), nullptr);
  EXPECT_EQ(QVGetMonitorNameSeam(), nullptr);
}

TEST_F(DisplayLayerAccess, InstallingWhileOthersAskIsSafe) {
  auto layer = qvtest::OpenFixtureLayer(Root(), R"([
    {"connector": "DP-1", "gdiNumber": 7, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]}])");
  ASSERT_NE(layer, nullptr);
  SQVDeviceDesc desc;
  desc.hDevice = layer->MonitorFromRect(RECT{0, 0, 10, 10}, pd::MONITOR_DEFAULTTONULL);
  desc.iSysEnum = 0;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 3; ++t) {
    askers.emplace_back([&] {
      while (!stop.load()) {
        // The layer's number, or the description's own one while none is installed.
        const int32_t n = desc.GetDisplayNumber();
        if (n != 7 && n != 1) ++wrong;
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    QVInstallDisplayLayer(layer);
    QVInstallDisplayLayer(nullptr);
  }
  stop = true;
  for (std::thread& t : askers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(DisplayOrientation, TableAgreesWithDesktopDisplayRotationCodes) {
  for (const pd::Orientation& o : pd::kOrientations) {
    SCOPED_TRACE(o.degrees);
    SQVDesktopDisplay display;
    display.rotation = o.degrees;
    uint32_t code = 99;
    ASSERT_EQ(display.GetRotationCode(&code), 1);
    EXPECT_EQ(code, o.devModeCode);
    EXPECT_EQ(pd::OrientationFromDevMode(code)->degrees, o.degrees);
    EXPECT_EQ(pd::OrientationFromRandr(o.randrRotation)->devModeCode, code);
    EXPECT_EQ(pd::OrientationFromDisplayConfig(o.displayConfigRotation)->devModeCode, code);
  }
  EXPECT_EQ(pd::OrientationFromDegrees(90)->devModeCode, platform::DMDO_90);
}

}  // namespace
