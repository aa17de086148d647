#include "platform/display/DisplayTiming.h"

#include <gtest/gtest.h>

#include "platform/display/Edid.h"
#include "platform/wintypes/WinTypes.h"

namespace {

using namespace platform::display;

TEST(RefreshRate, SignalTimingsReportAsWindowsDoes) {
  struct Case {
    const char* what;
    uint64_t clockHz;
    uint32_t hTotal;
    uint32_t vTotal;
    bool interlaced;
    bool doubleScan;
    double exact;
    uint32_t reported;
  };
  const Case cases[] = {
      {"1080p60", 148'500'000, 2200, 1125, false, false, 60.0, 60},
      {"1080p59.94", 148'350'000, 2200, 1125, false, false, 59.939394, 59},
      {"1080p50", 148'500'000, 2640, 1125, false, false, 50.0, 50},
      {"1080p23.976", 74'176'000, 2750, 1125, false, false, 23.976081, 23},
      {"1080p24", 74'250'000, 2750, 1125, false, false, 24.0, 24},
      {"1080p29.97", 74'176'000, 2200, 1125, false, false, 29.970101, 29},
      {"1080p119.88", 296'703'000, 2200, 1125, false, false, 119.880000, 119},
      {"1080i60", 74'250'000, 2200, 1125, true, false, 60.0, 60},
      {"1080i59.94", 74'176'000, 2200, 1125, true, false, 59.940202, 59},
      {"double scan", 25'200'000, 800, 525, false, true, 30.0, 30},
      {"no totals", 148'500'000, 0, 1125, false, false, 0.0, 0},
  };
  for (const Case& c : cases) {
    const double rate = RefreshRate(c.clockHz, c.hTotal, c.vTotal, c.interlaced, c.doubleScan);
    EXPECT_NEAR(rate, c.exact, 1e-5) << c.what;
    EXPECT_EQ(ReportedRefresh(rate), c.reported) << c.what;
  }
}

TEST(RefreshRate, OnlyRatesNearTheThousandOneFamilyAreTruncated) {
  struct Case {
    double hz;
    uint32_t reported;
  };
  const Case cases[] = {
      {59.94, 59},  {59.9401, 59}, {59.931, 59}, {59.929, 60}, {59.95, 59}, {59.951, 60}, {59.99, 60}, {60.0009, 60},
      {60.4, 60},   {60.5, 61},    {74.97, 75},  {74.925, 74}, {143.86, 143}, {144.0, 144}, {0.0, 0},
      {-5.0, 0},    {1.0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportedRefresh(c.hz), c.reported) << c.hz;
}

TEST(Orientation, OneTableLinksRandrDevModeAndDisplayConfig) {
  // Degrees as the desktop display record holds them: 90 is DEVMODEW code 1.
  struct Case {
    int32_t degrees;
    uint16_t randr;
    uint32_t devMode;
    int32_t displayConfig;
  };
  const Case cases[] = {
      {0, 1, platform::DMDO_DEFAULT, platform::DISPLAYCONFIG_ROTATION_IDENTITY},
      {90, 2, platform::DMDO_90, platform::DISPLAYCONFIG_ROTATION_ROTATE90},
      {180, 4, platform::DMDO_180, platform::DISPLAYCONFIG_ROTATION_ROTATE180},
      {270, 8, platform::DMDO_270, platform::DISPLAYCONFIG_ROTATION_ROTATE270},
  };
  for (const Case& c : cases) {
    for (const auto& o : {OrientationFromDegrees(c.degrees), OrientationFromRandr(c.randr),
                          OrientationFromDevMode(c.devMode), OrientationFromDisplayConfig(c.displayConfig)}) {
      ASSERT_TRUE(o.has_value()) << c.degrees;
      EXPECT_EQ(o->degrees, c.degrees);
      EXPECT_EQ(o->randrRotation, c.randr);
      EXPECT_EQ(o->devModeCode, c.devMode);
      EXPECT_EQ(o->displayConfigRotation, c.displayConfig);
    }
  }
  EXPECT_EQ(OrientationFromRandr(2 | 16)->devModeCode, 1u) << "a reflection does not change the turn";
  EXPECT_FALSE(OrientationFromDegrees(45));
  EXPECT_FALSE(OrientationFromDegrees(-1));
  EXPECT_FALSE(OrientationFromRandr(0));
  EXPECT_FALSE(OrientationFromRandr(3));
  EXPECT_FALSE(OrientationFromDevMode(4));
  EXPECT_FALSE(OrientationFromDisplayConfig(0));
  EXPECT_FALSE(OrientationFromDisplayConfig(5));
}

}  // namespace
