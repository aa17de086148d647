// Display adapter definitions: defaults, the desktop device information
// taken from the display layer, and the DisplayAdapterDef elements.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/records/params/QVDisplayAdapterDef.h"
#include "core/records/params/tests/QVDisplayLayerTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/xml/Document.h"
#include "platform/xml/Node.h"

namespace {

namespace pd = platform::display;
namespace pt = platform::text;
using platform::xml::Document;
using platform::xml::Node;

TEST(DisplayAdapterDef, DefaultsAndEntryReset) {
  SQVDisplayAdapterDef def;
  std::memset(static_cast<void*>(&def), 0xAB, sizeof(def));
  InitDisplayAdapterDef(&def);
  EXPECT_EQ(def.hMonitor, 0u);
  EXPECT_EQ(def.monitorInfo.cbSize, 104u);
  EXPECT_EQ(def.mode.dmSize, 220u);
  EXPECT_EQ(def.tDeviceClass, 5);
  EXPECT_EQ(def.iSecondCode, 10);
  EXPECT_EQ(def.iSlotIndex, -1);
  EXPECT_EQ(def.adapterNode, nullptr);
  EXPECT_EQ(def.gdiDeviceName[0], 0);

  SQVDisplayAdapterEntry entry;
  std::memset(static_cast<void*>(&entry), 0xCD, sizeof(entry));
  entry.Reset();
  EXPECT_EQ(entry.iIndex, -1);
  EXPECT_EQ(entry.strDispID[0], 0);
  EXPECT_EQ(entry.monW, 0);
  EXPECT_EQ(entry.monitor.device.cb, 840u);
  EXPECT_EQ(entry.monitor.fFlags, 0);
  EXPECT_EQ(entry.def.tDeviceClass, 5);
  EXPECT_EQ(sizeof(SQVDisplayDescriptor), 2496u);
}

TEST(DisplayAdapterDef, NewDescriptorIsAnEmptyEntry) {
  SQVDisplayDescriptor d;
  std::memset(static_cast<void*>(&d), 0x5A, sizeof(d));
  InitDisplayDescriptor(&d);
  SQVDisplayAdapterEntry reset;
  std::memset(static_cast<void*>(&reset), 0x33, sizeof(reset));
  reset.Reset();
  EXPECT_EQ(std::memcmp(&d, &reset, sizeof(d)), 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&d);
  int32_t index = 0;
  std::memcpy(&index, bytes + 840, sizeof index);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(d.monitor.device.cb, 840u);
  for (size_t i = 0; i < 840; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(d.def.iSlotIndex, -1);
  EXPECT_EQ(d.def.monitorInfo.cbSize, 104u);
  InitDisplayDescriptor(nullptr);  // ignored
}

struct Read {
  Document doc;
  CQVArrayT<SQVDisplayAdapterEntry> entries;
  int result = 0;
  explicit Read(const std::string& children) {
    EXPECT_TRUE(doc.LoadXml("<DisplayAdapter>" + children + "</DisplayAdapter>").Ok()) << children;
    result = QVReadDisplayAdapterDefs(&entries, doc.Root());
  }
};

TEST(DisplayAdapterDef, ReaderTakesWhatIsUsable) {
  struct Case {
    const char* what;
    const char* xml;
    int result;
    uint64_t count;
    int32_t monX, monY, monW, monH, wrkX, wrkW;
  };
  const std::string longId(260, 'x');
  const std::string tooLong = "<DisplayAdapterDef strDispID=\"" + longId + "\" monW=\"10\" monH=\"10\"/>";
  const Case cases[] = {
      {"full", R"(<DisplayAdapterDef strDispID="MONITOR\NVX0002\sim-P1" monX="-1280" monY="0" monW="1280" monH="800" wrkX="-1280" wrkY="0" wrkW="1280" wrkH="760"/>)",
       1, 1, -1280, 0, 1280, 800, -1280, 1280},
      {"monW 0 keeps a zero monitor rectangle", R"(<DisplayAdapterDef strDispID="M" monX="5" monY="6" monW="0" monH="600" wrkX="1" wrkY="2" wrkW="3" wrkH="4"/>)",
       1, 1, 0, 0, 0, 0, 1, 3},
      {"unconvertible position counts as missing", R"(<DisplayAdapterDef strDispID="M" monX="left" monY="7" monW="800" monH="600"/>)",
       1, 1, 0, 7, 800, 600, 0, 0},
      {"missing id skipped", R"(<DisplayAdapterDef monW="800" monH="600"/><DisplayAdapterDef strDispID="B"/>)", 1, 1, 0, 0, 0, 0, 0, 0},
      {"empty id skipped", R"(<DisplayAdapterDef strDispID="" monW="800" monH="600"/>)", 0, 0, 0, 0, 0, 0, 0, 0},
      {"id of 260 characters skipped", tooLong.c_str(), 0, 0, 0, 0, 0, 0, 0, 0},
      {"no children", "", 0, 0, 0, 0, 0, 0, 0, 0},
      {"other children only", "<Other strDispID=\"X\"/>", 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r(c.xml);
    EXPECT_EQ(r.result, c.result);
    ASSERT_EQ(r.entries.count, c.count);
    if (c.count == 0) continue;
    const SQVDisplayAdapterEntry& e = r.entries[c.count - 1];
    EXPECT_EQ(e.monX, c.monX);
    EXPECT_EQ(e.monY, c.monY);
    EXPECT_EQ(e.monW, c.monW);
    EXPECT_EQ(e.monH, c.monH);
    EXPECT_EQ(e.wrkX, c.wrkX);
    EXPECT_EQ(e.wrkW, c.wrkW);
    EXPECT_EQ(e.iIndex, -1);
    EXPECT_EQ(e.def.tDeviceClass, 5);
  }
  CQVArrayT<SQVDisplayAdapterEntry> entries;
  EXPECT_EQ(QVReadDisplayAdapterDefs(&entries, Node()), 0);
}

TEST(DisplayAdapterDef, InterfaceNamesAreParsed) {
  Read r(R"(<DisplayAdapterDef strDispID="A" interfaceName="\\?\DISPLAY#NVX0002#sim-P1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"/>)"
         R"(<DisplayAdapterDef strDispID="B" interfaceName="no separators here"/>)");
  ASSERT_EQ(r.result, 1);
  ASSERT_EQ(r.entries.count, 2u);
  EXPECT_EQ(r.entries[0].interfaceName.bValid, 1);
  EXPECT_EQ(r.entries[0].interfaceName.HardwareId(), u"NVX0002");
  EXPECT_EQ(r.entries[0].interfaceName.Instance(), u"sim-P1");
  EXPECT_EQ(r.entries[1].interfaceName.bValid, 0);
  EXPECT_EQ(r.entries[1].interfaceName.Text(), u"no separators here");
}

class DesktopDevices : public platform::testsupport::TempFolderTest {};

TEST_F(DesktopDevices, RigSnapshotIsWrittenAndReadBack) {
  qvtest::RigLayer rig = qvtest::OpenRigLayer(qvtest::SceneFile("wall-2.json"));
  ASSERT_NE(rig.layer, nullptr);
  SQVDesktopDeviceInfo info;
  ASSERT_EQ(QVSnapshotDesktopDevices(&info, rig.layer.get()), 1);
  const auto monitors = rig.layer->Monitors();
  ASSERT_EQ(info.nodeCount, 3);
  ASSERT_EQ(info.defs.count, 3u);
  EXPECT_EQ(info.config.iState, 3);
  EXPECT_EQ(info.config.iTopology, 2);
  EXPECT_EQ(info.monitors.list.count, 3);

  for (int32_t i = 0; i < info.nodeCount; ++i) {
    SCOPED_TRACE(i);
    const SQVDisplayAdapterNode* node = info.NodeAt(i);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->def, nullptr);
    EXPECT_EQ(node->def->adapterNode, node);
    EXPECT_EQ(node->def->hMonitor, monitors[static_cast<size_t>(i)].id);
    EXPECT_EQ(pt::TextOf(node->def->gdiDeviceName), "\\\\.\\DISPLAY" + std::to_string(i + 1));
    EXPECT_EQ(node->def->mode.dmPelsWidth, static_cast<uint32_t>(monitors[static_cast<size_t>(i)].mode.width));
    ASSERT_NE(node->FlaggedMonitor(), nullptr);
    EXPECT_EQ(node->FlaggedMonitor()->interfaceName.bValid, 1);
    EXPECT_EQ(node->bCurrent, 1);
  }
  EXPECT_EQ(info.NodeAt(3), nullptr);

  Document doc;
  Node parent = doc.AppendElement("DisplayAdapter");
  ASSERT_EQ(QVWriteDisplayAdapterDefs(parent, info.firstNode), 1);
  EXPECT_EQ(QVWriteDisplayAdapterDefs(Node(), info.firstNode), 0);
  EXPECT_EQ(QVWriteDisplayAdapterDefs(parent, nullptr), 0);

  CQVArrayT<SQVDisplayAdapterEntry> entries;
  ASSERT_EQ(QVReadDisplayAdapterDefs(&entries, parent), 1);
  ASSERT_EQ(entries.count, 3u);
  for (uint64_t i = 0; i < entries.count; ++i) {
    SCOPED_TRACE(i);
    const SQVDisplayAdapterNode* node = info.NodeAt(static_cast<int32_t>(i));
    const SQVDisplayAdapterEntry& e = entries[i];
    EXPECT_EQ(pt::TextOf(e.strDispID), pt::TextOf(node->FlaggedMonitor()->device.DeviceID));
    EXPECT_EQ(e.interfaceName.Text(), node->FlaggedMonitor()->interfaceName.Text());
    EXPECT_EQ(e.interfaceName.bValid, 1);
    const platform::RECT& r = monitors[i].monitor;
    EXPECT_EQ(e.monX, r.left);
    EXPECT_EQ(e.monY, r.top);
    EXPECT_EQ(e.monW, r.right - r.left);
    EXPECT_EQ(e.monH, r.bottom - r.top);
    EXPECT_EQ(e.wrkW, monitors[i].work.right - monitors[i].work.left);
  }
}

TEST_F(DesktopDevices, FixtureSnapshotKeepsDetachedAdaptersAndRotations) {
  auto layer = qvtest::OpenFixtureLayer(Root(), R"([
    {"connector": "DP-1", "gdiNumber": 1, "primary": true, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
    {"connector": "DP-2", "gdiNumber": 2, "position": [-1080, 0], "rotation": 90,
     "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
    {"connector": "DP-3", "gdiNumber": 3, "attached": false, "modes": [{"width": 1280, "height": 1024, "refresh": 75}]},
    {"connector": "DP-4", "gdiNumber": 4, "connected": false}])");
  ASSERT_NE(layer, nullptr);
  SQVDesktopDeviceInfo info;
  ASSERT_EQ(QVSnapshotDesktopDevices(&info, layer.get()), 1);
  ASSERT_EQ(info.nodeCount, 4);
  ASSERT_EQ(info.defs.count, 2u);

  const SQVDisplayAdapterDef* rotated = info.NodeAt(1)->def;
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(rotated->mode.dmDisplayOrientation, platform::DMDO_90);
  EXPECT_NE(rotated->mode.dmFields & platform::DM_DISPLAYORIENTATION, 0u);
  EXPECT_EQ(rotated->monitorInfo.rcMonitor.left, -1080);

  const SQVDisplayAdapterNode* detached = info.NodeAt(2);
  EXPECT_EQ(detached->def, nullptr);
  EXPECT_EQ(detached->bCurrent, 0);
  EXPECT_EQ(detached->bSaved, 1);
  EXPECT_EQ(detached->saved.dmPelsWidth, 1280u);
  EXPECT_EQ(detached->monitors.count, 1u);
  EXPECT_EQ(info.NodeAt(3)->monitors.count, 0u) << "nothing is plugged in";

  // The monitor on the left of the primary one is written with a negative monX;
  // adapters without a desktop monitor are skipped.
  Document doc;
  Node parent = doc.AppendElement("DisplayAdapter");
  ASSERT_EQ(QVWriteDisplayAdapterDefs(parent, info.firstNode), 1);
  CQVArrayT<SQVDisplayAdapterEntry> entries;
  ASSERT_EQ(QVReadDisplayAdapterDefs(&entries, parent), 1);
  ASSERT_EQ(entries.count, 2u);
  EXPECT_EQ(entries[1].monX, -1080);
  EXPECT_EQ(entries[1].monW, 1080);
  EXPECT_EQ(entries[1].monH, 1920);
  EXPECT_EQ(parent.FirstChildElement("DisplayAdapterDef").Attribute("monX").value_or(""), "0");

  EXPECT_EQ(QVSnapshotDesktopDevices(&info, nullptr), 0) << "no layer installed";
  EXPECT_EQ(info.nodeCount, 0);
  EXPECT_EQ(info.firstNode, nullptr);
}

}  // namespace
