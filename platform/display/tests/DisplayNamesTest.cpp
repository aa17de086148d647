#include "platform/display/DisplayNames.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/display/Edid.h"
#include "platform/wintypes/WinTypes.h"

namespace {

using namespace platform::display;

TEST(DisplayNames, GdiNamesRoundTripAndOtherTextsHaveNoNumber) {
  EXPECT_EQ(GdiName(1), "\\\\.\\DISPLAY1");
  EXPECT_EQ(GdiName(12), "\\\\.\\DISPLAY12");
  for (int32_t n : {1, 2, 9, 10, 64, 1000}) EXPECT_EQ(GdiNumberOf(GdiName(n)), n);
  struct Case {
    const char* text;
    int32_t number;
  };
  const Case cases[] = {
      {"\\\\.\\DISPLAY3", 3},  {"\\\\.\\DISPLAY0", 0},  {"\\\\.\\DISPLAY", 0},      {"\\\\.\\DISPLAY01", 0},
      {"\\\\.\\DISPLAY1x", 0}, {"\\\\.\\DISPLAY-1", 0}, {"DISPLAY1", 0},            {"\\\\.\\display1", 0},
      {"", 0},                 {"\\\\.\\DISPLAY99999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GdiNumberOf(c.text), c.number) << c.text;
}

TEST(DisplayNames, PnpIdComesFromTheEdidMakerAndProduct) {
  EdidFields fields;
  fields.makerCode = "DEL";
  fields.productCode = 0x40A3;
  std::vector<uint8_t> edid;
  ASSERT_TRUE(BuildEdid(fields, &edid, nullptr));
  EXPECT_EQ(PnpIdOf(edid), "DEL40A3");
  fields.makerCode = "NVX";
  fields.productCode = 2;
  ASSERT_TRUE(BuildEdid(fields, &edid, nullptr));
  EXPECT_EQ(PnpIdOf(edid), "NVX0002");

  std::vector<uint8_t> shortEdid(edid.begin(), edid.begin() + 127);
  EXPECT_EQ(PnpIdOf(shortEdid), kDefaultMonitor);
  std::vector<uint8_t> badHeader = edid;
  badHeader[0] = 1;
  EXPECT_EQ(PnpIdOf(badHeader), kDefaultMonitor);
  std::vector<uint8_t> badLetter = edid;
  badLetter[8] = 0;  // first letter 0
  badLetter[9] &= 0x1F;
  EXPECT_EQ(PnpIdOf(badLetter), kDefaultMonitor);
  EXPECT_EQ(PnpIdOf({}), kDefaultMonitor);
}

TEST(DisplayNames, DeviceIdInstanceTextAndInterfacePathAgree) {
  struct Case {
    const char* pnp;
    const char* connector;
    const char* deviceId;
    const char* path;
  };
  const Case cases[] = {
      {"NVX0002", "sim-SIM-P1", "MONITOR\\NVX0002\\sim-SIM-P1",
       "\\\\?\\DISPLAY#NVX0002#sim-SIM-P1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"},
      {"Default_Monitor", "card0-HDMI-A-1", "MONITOR\\Default_Monitor\\card0-HDMI-A-1",
       "\\\\?\\DISPLAY#Default_Monitor#card0-HDMI-A-1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MonitorDeviceId(c.pnp, c.connector), c.deviceId);
    EXPECT_EQ(MonitorInstanceText(MonitorHardwareId(c.pnp), c.connector), c.deviceId)
        << "the EDID walk's instance text is the monitor device's id";
    const std::string path = MonitorInterfacePath(c.pnp, c.connector);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(std::count(path.begin(), path.end(), '#'), 3);
  }
  // A connector name that would split the names is made harmless.
  const std::string key = ConnectorKey("x11-A#B\\C/D");
  EXPECT_EQ(key, "x11-A_B_C_D");
  const std::string path = MonitorInterfacePath("NVX0001", key);
  EXPECT_EQ(std::count(path.begin(), path.end(), '#'), 3);
}

TEST(DisplayNames, AdapterIdsAndConnectorKinds) {
  EXPECT_EQ(PciAdapterDeviceId(0x10DE, 0x1C82), "PCI\\VEN_10DE&DEV_1C82");
  EXPECT_EQ(PciAdapterDeviceId(0x8086, 0x0A16), "PCI\\VEN_8086&DEV_0A16");
  EXPECT_EQ(VirtualAdapterDeviceId("SIM-P1"), "VIRTUAL\\SIM-P1");
  struct Case {
    const char* connector;
    bool internal;
    int32_t technology;
  };
  const Case cases[] = {
      {"eDP-1", true, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED},
      {"LVDS-1", true, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_LVDS},
      {"DSI-1", true, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL},
      {"HDMI-A-1", false, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI},
      {"DP-2", false, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL},
      {"DVI-D-1", false, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DVI},
      {"VGA-1", false, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HD15},
      {"DUMMY0", false, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_OTHER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsInternalConnector(c.connector), c.internal) << c.connector;
    EXPECT_EQ(OutputTechnologyOf(c.connector), c.technology) << c.connector;
  }
}

}  // namespace
