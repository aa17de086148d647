// The kernel's connectors from a DRM class folder: a fixture tree stands in
// for /sys/class/drm.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/Desktop.h"
#include "platform/display/DisplayNames.h"
#include "platform/display/DrmConnectors.h"
#include "platform/display/Edid.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using namespace platform::display;
using platform::testsupport::WriteBytes;

std::vector<uint8_t> MonitorEdid(int extensions) {
  EdidFields fields;
  fields.name = "Wall left";
  fields.makerCode = "SAM";
  fields.productCode = 0x0F2A;
  fields.widthCm = 60;
  fields.heightCm = 34;
  fields.timings.push_back(*ReducedBlankingTiming(1920, 1080, 60));
  for (int i = 0; i < extensions; ++i) fields.extensions.push_back(EmptyCtaExtension());
  std::vector<uint8_t> edid;
  std::string error;
  EXPECT_TRUE(BuildEdid(fields, &edid, &error)) << error;
  return edid;
}

std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class DrmTree : public platform::testsupport::TempFolderTest {
 protected:
  void Connector(const std::string& name, const std::string& status, const std::string& enabled,
                 const std::string* edid, const std::string* connectorId) {
    const auto folder = Drm() / name;
    WriteBytes(folder / "status", status + "\n");
    WriteBytes(folder / "enabled", enabled + "\n");
    if (edid != nullptr) WriteBytes(folder / "edid", *edid);
    if (connectorId != nullptr) WriteBytes(folder / "connector_id", *connectorId + "\n");
  }
  std::filesystem::path Drm() const { return Root() / "drm"; }
};

TEST_F(DrmTree, GivesTheConnectorsTheirSourcesAndWholeEdids) {
  const std::string hdmiEdid = Bytes(MonitorEdid(1));
  ASSERT_EQ(hdmiEdid.size(), 256u);
  const std::string empty;
  const std::string id77 = "77";
  const std::string id78 = "78";
  const std::string dpEdid = Bytes(MonitorEdid(0));
  Connector("card0-HDMI-A-1", "connected", "enabled", &hdmiEdid, &id77);
  Connector("card0-eDP-1", "disconnected", "disabled", &empty, &id78);
  Connector("card1-DP-2", "connected", "enabled", &dpEdid, nullptr);
  WriteBytes(Drm() / "card0/device/vendor", "0x8086\n");
  WriteBytes(Drm() / "card0/device/device", "0x9a49\n");
  // What else the class folder holds is not a connector.
  WriteBytes(Drm() / "renderD128/dev", "226:128\n");
  WriteBytes(Drm() / "version", "drm 1.1.0 20060810\n");
  WriteBytes(Drm() / "card-x/status", "connected\n");
  WriteBytes(Drm() / "card2-/status", "connected\n");

  std::vector<DrmConnector> connectors;
  std::string error;
  ASSERT_EQ(ReadDrmConnectors(Drm(), &connectors, &error), 1) << error;
  ASSERT_EQ(connectors.size(), 3u);
  const DrmConnector& hdmi = connectors[0];
  EXPECT_EQ(hdmi.name, "card0-HDMI-A-1");
  EXPECT_EQ(hdmi.card, "card0");
  EXPECT_EQ(hdmi.connector, "HDMI-A-1");
  EXPECT_TRUE(hdmi.connected);
  EXPECT_TRUE(hdmi.enabled);
  EXPECT_EQ(hdmi.connectorId, 77);
  EXPECT_EQ(Bytes(hdmi.edid), hdmiEdid) << "the extension block stays";
  EXPECT_EQ(AdapterDeviceIdOf(hdmi), "PCI\\VEN_8086&DEV_9A49");
  EXPECT_TRUE(hdmi.problem.empty()) << hdmi.problem;

  const DrmConnector& panel = connectors[1];
  EXPECT_EQ(panel.name, "card0-eDP-1");
  EXPECT_FALSE(panel.connected);
  EXPECT_FALSE(panel.enabled);
  EXPECT_EQ(panel.connectorId, 78);
  EXPECT_TRUE(panel.edid.empty());

  const DrmConnector& dp = connectors[2];
  EXPECT_EQ(dp.connectorId, -1) << "older kernels have no connector_id";
  EXPECT_EQ(AdapterDeviceIdOf(dp), "VIRTUAL\\DP-2") << "card1 has no PCI ids";

  // The EDID walk's sources: connected connectors only, keyed by connector.
  const std::vector<OutputState> outputs = OutputsOfConnectors(connectors);
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_TRUE(outputs[1].internalPanel);
  EXPECT_EQ(outputs[1].outputTechnology, platform::DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED);
  const std::vector<EdidSource> sources = EdidSourcesOf(outputs);
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].monitorKey, "SAM0F2A");
  EXPECT_EQ(sources[0].hardwareId, "MONITOR\\SAM0F2A");
  EXPECT_EQ(sources[0].instanceName, "card0-HDMI-A-1");
  EXPECT_EQ(MonitorInstanceText(sources[0].hardwareId, sources[0].driver), "MONITOR\\SAM0F2A\\card0-HDMI-A-1");
  EXPECT_EQ(Bytes(sources[0].edid), hdmiEdid);
  EXPECT_EQ(sources[1].instanceName, "card1-DP-2");
  EXPECT_EQ(sources[1].edid.size(), 128u);
}

TEST_F(DrmTree, EdidsAreReadWithinTheirSizeBound) {
  struct Case {
    size_t size;
    bool kept;
  };
  const Case cases[] = {
      {0, true},
      {128, true},
      {kMaxEdidBytes, true},
      {kMaxEdidBytes + 1, false},
      {3 * kMaxEdidBytes, false},
  };
  for (const Case& c : cases) {
    const std::string edid(c.size, '\x5A');
    Connector("card0-DP-1", "connected", "enabled", &edid, nullptr);
    std::vector<DrmConnector> connectors;
    std::string error;
    ASSERT_EQ(ReadDrmConnectors(Drm(), &connectors, &error), 1) << error;
    ASSERT_EQ(connectors.size(), 1u);
    if (c.kept) {
      EXPECT_EQ(connectors[0].edid.size(), c.size);
      EXPECT_TRUE(connectors[0].problem.empty()) << c.size;
    } else {
      EXPECT_TRUE(connectors[0].edid.empty()) << c.size;
      EXPECT_NE(connectors[0].problem.find("256 blocks"), std::string::npos) << connectors[0].problem;
    }
  }
}

TEST_F(DrmTree, OddAttributesAndAMissingFolder) {
  const std::string badId = "seventy";
  Connector("card0-VGA-1", "unknown", "disabled", nullptr, &badId);
  WriteBytes(Drm() / "card0/device/vendor", "10de\n");  // not the kernel's form
  WriteBytes(Drm() / "card0/device/device", "0x1c82\n");
  std::vector<DrmConnector> connectors;
  std::string error;
  ASSERT_EQ(ReadDrmConnectors(Drm(), &connectors, &error), 1) << error;
  ASSERT_EQ(connectors.size(), 1u);
  EXPECT_FALSE(connectors[0].connected) << "only \"connected\" counts";
  EXPECT_EQ(connectors[0].connectorId, -1);
  EXPECT_NE(connectors[0].problem.find("connector_id"), std::string::npos);
  EXPECT_EQ(AdapterDeviceIdOf(connectors[0]), "VIRTUAL\\VGA-1") << "both PCI ids or none";

  EXPECT_EQ(ReadDrmConnectors(Root() / "no-drm", &connectors, &error), -2);
  EXPECT_NE(error.find("no-drm"), std::string::npos) << error;
}

TEST(DrmHotplug, TheMonitorGivesADescriptorAndDrainsWithoutBlocking) {
  std::string error;
  auto monitor = DrmHotplugMonitor::Open(&error);
  if (monitor == nullptr) GTEST_SKIP() << "udev's event monitor is not available here: " << error;
  EXPECT_GE(monitor->Fd(), 0);
  // Nothing is plugged in during the test: the drain returns at once.
  EXPECT_GE(monitor->Drain(), 0);
  EXPECT_EQ(monitor->Drain(), 0);
}

}  // namespace
