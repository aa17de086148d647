// The display configuration query over the display layer: paths, modes,
// source names and the topology of each arrangement.

#include <gtest/gtest.h>

#include "core/records/params/QVDisplayConfig.h"
#include "core/records/params/QVDisplayLayerAccess.h"
#include "core/records/params/tests/QVDisplayLayerTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/text/FixedText.h"

namespace {

namespace pt = platform::text;

TEST(DisplayConfig, TopologyFromId) {
  const struct {
    uint32_t id;
    int32_t topology;
  } cases[] = {{0x1, 0}, {0x2, 1}, {0x4, 2}, {0x8, 3}, {0x0, 4}, {0x6, 1}, {0x10, 4}};
  for (const auto& c : cases) EXPECT_EQ(QVTopologyFromId(c.id), c.topology) << c.id;
}

class DisplayConfigQuery : public platform::testsupport::TempFolderTest {};

TEST_F(DisplayConfigQuery, EveryArrangement) {
  struct Case {
    const char* what;
    const char* outputs;
    int32_t topology;
    uint64_t paths;
  };
  const Case cases[] = {
      {"two monitors side by side",
       R"([{"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
           {"connector": "DP-2", "gdiNumber": 2, "position": [1920, 0], "modes": [{"width": 1280, "height": 1024, "refresh": 60}]}])",
       kQVTopologyExtend, 2},
      {"one monitor rotated by 90 degrees",
       R"([{"connector": "DP-1", "gdiNumber": 1, "rotation": 90, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]}])",
       kQVTopologyInternal, 1},
      {"a clone pair",
       R"([{"connector": "DP-1", "gdiNumber": 1, "crtc": 0, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
           {"connector": "DP-2", "gdiNumber": 2, "crtc": 0, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]}])",
       kQVTopologyClone, 2},
      {"a detached output",
       R"([{"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
           {"connector": "DP-2", "gdiNumber": 2, "attached": false, "modes": [{"width": 1280, "height": 1024, "refresh": 60}]}])",
       kQVTopologyOther, 1},
      {"a laptop panel with an external monitor",
       R"([{"connector": "eDP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1200, "refresh": 60}]},
           {"connector": "HDMI-A-1", "gdiNumber": 2, "position": [1920, 0], "modes": [{"width": 1920, "height": 1080, "refresh": 60}]}])",
       kQVTopologyExtend, 2},
      {"the laptop's lid closed",
       R"([{"connector": "eDP-1", "gdiNumber": 1, "attached": false, "modes": [{"width": 1920, "height": 1200, "refresh": 60}]},
           {"connector": "HDMI-A-1", "gdiNumber": 2, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]}])",
       kQVTopologyExternal, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = qvtest::OpenFixtureLayer(Root(), c.outputs);
    ASSERT_NE(layer, nullptr);
    SQVDisplayConfig config;
    ASSERT_EQ(config.Query(layer.get()), 1);
    EXPECT_EQ(config.iState, kQVDisplayConfigFilled);
    EXPECT_EQ(config.iTopology, c.topology);
    ASSERT_EQ(config.paths.count, c.paths);
    EXPECT_GE(config.paths.capacity, 5u) << "room for five paths even with one monitor";
    EXPECT_GE(config.modes.capacity, 5u);
    EXPECT_EQ(config.modes.count, 2 * c.paths) << "a source and a target mode per path";
    ASSERT_EQ(config.sourceNames.count, c.paths);
    for (uint64_t i = 0; i < c.paths; ++i) {
      const std::u16string_view name = pt::TextOf(config.sourceNames[i].viewGdiDeviceName);
      EXPECT_EQ(name.substr(0, 11), u"\\\\.\\DISPLAY");
    }
  }
}

TEST_F(DisplayConfigQuery, InstalledLayerAndCopies) {
  SQVDisplayConfig config;
  EXPECT_EQ(config.Query(nullptr), 0) << "no layer: the interface is not available";
  EXPECT_EQ(config.iState, 0);
  EXPECT_EQ(config.iTopology, kQVTopologyOther);
  EXPECT_EQ(config.paths.count, 0u);

  auto layer = qvtest::OpenFixtureLayer(Root(), R"([
    {"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
    {"connector": "DP-2", "gdiNumber": 3, "position": [1920, 0], "rotation": 270, "modes": [{"width": 1280, "height": 1024, "refresh": 60}]}])");
  ASSERT_NE(layer, nullptr);
  {
    qvtest::ScopedDisplayLayer installed(layer);
    ASSERT_EQ(config.Query(nullptr), 1);
  }
  ASSERT_EQ(config.paths.count, 2u);
  EXPECT_EQ(pt::TextOf(config.sourceNames[1].viewGdiDeviceName), u"\\\\.\\DISPLAY3");
  EXPECT_EQ(config.paths[1].targetInfo.rotation, platform::DISPLAYCONFIG_ROTATION_ROTATE270);

  SQVDisplayConfig copy;
  config.further[3] = 7;
  ASSERT_EQ(copy.CopyFrom(config), 1);
  EXPECT_EQ(copy.iState, 3);
  EXPECT_EQ(copy.iTopology, kQVTopologyExtend);
  EXPECT_EQ(copy.paths.count, 2u);
  EXPECT_EQ(copy.sourceNames.count, 2u);
  EXPECT_EQ(copy.modes.count, 4u);
  EXPECT_EQ(copy.further[3], 7);
  EXPECT_EQ(std::memcmp(&copy.paths[1], &config.paths[1], sizeof(config.paths[1])), 0);

  copy.Reset();
  EXPECT_EQ(copy.iState, 0);
  EXPECT_EQ(copy.iTopology, kQVTopologyOther);
  EXPECT_EQ(copy.paths.buffer, nullptr);
  config.Release();
  EXPECT_EQ(config.modes.buffer, nullptr);
}

}  // namespace
