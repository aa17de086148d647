// Output display descriptions: the defaults, what they hand to a display
// agent's output settings, and how they are built from the desktop device
// information of the rig and of fixtures.

#include <gtest/gtest.h>

#include <string>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/records/params/QVDesktopDisplayList.h"
#include "core/records/params/QVDisplayAdapterDef.h"
#include "core/records/params/QVOutputDisplayBuild.h"
#include "core/records/params/QVOutputDisplayDesc.h"
#include "core/records/params/tests/QVDisplayLayerTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace {

namespace pt = platform::text;

TEST(OutputDisplayDesc, OutputSettingsOfFreshAndClaimedDescriptions) {
  SQVOutputDisplayDesc desc;
  QVInitOutputDisplayDesc(&desc);
  SQVDisplayOutputSettings settings;
  EXPECT_EQ(desc.CopyToOutputSettings(nullptr), 0);
  ASSERT_EQ(desc.CopyToOutputSettings(&settings), 1);
  EXPECT_EQ(settings.tDeviceClass, 5);
  EXPECT_EQ(settings.iOwnerId, -1);
  EXPECT_EQ(settings.bClaimed, 0);
  EXPECT_EQ(settings.iDisplayIndex, -1);
  EXPECT_EQ(settings.iAdapterIndex, -1);
  EXPECT_EQ(settings.bValid, 1);

  desc.claim.bClaimed = 1;
  desc.claim.iOwnerId = 7;
  desc.claim.ownerData[3] = 42;
  desc.layoutData[23] = 9;
  desc.hMonitor = 0x1234567800000002u;
  desc.monitorArea = {1920, 0, 1280, 800};
  desc.mode.dmBitsPerPel = 32;
  desc.mode.dmDisplayFrequency = 120;
  desc.mode.dmDisplayOrientation = 3;
  pt::CopyText(desc.strDisplayName, std::u16string_view(u"Left"));
  ASSERT_EQ(desc.CopyToOutputSettings(&settings), 1);
  EXPECT_EQ(settings.bClaimed, 1);
  EXPECT_EQ(settings.iOwnerId, 7);
  EXPECT_EQ(settings.ownerData[3], 42);
  EXPECT_EQ(settings.layoutData[23], 9);
  EXPECT_EQ(settings.hMonitor, desc.hMonitor);
  EXPECT_EQ(settings.monitorArea.x, 1920);
  EXPECT_EQ(settings.monitorArea.height, 800);
  EXPECT_EQ(settings.iBitsPerPixel, 32u);
  EXPECT_EQ(settings.iFrequency, 120u);
  EXPECT_EQ(settings.iOrientation, 3u);
  EXPECT_EQ(pt::TextOf(settings.strDisplayName), u"Left");

  desc.claim.bClaimed = 2;
  ASSERT_EQ(desc.CopyToOutputSettings(&settings), 1);
  EXPECT_EQ(settings.bClaimed, 1) << "any claim reads as 1";

  desc.next = &desc;
  desc.ResetClaim();
  EXPECT_EQ(desc.next, &desc) << "links stay";
  EXPECT_EQ(desc.claim.iOwnerType, 61);
  EXPECT_EQ(desc.claim.iOwnerKind, 3);
  EXPECT_EQ(desc.claim.registration[2], -1);
  EXPECT_EQ(desc.claim.iFurtherIndex, -1);
  EXPECT_EQ(pt::TextOf(desc.strDisplayName), u"Left") << "the plain part stays";
  ASSERT_EQ(desc.CopyToOutputSettings(&settings), 1);
  EXPECT_EQ(settings.iOwnerId, -1);
  EXPECT_EQ(settings.bClaimed, 0);
  EXPECT_EQ(settings.ownerData[3], 0);
}

class OutputDisplayBuild : public platform::testsupport::TempFolderTest {};

TEST_F(OutputDisplayBuild, RigProjectorsAndOperatorMonitor) {
  qvtest::RigLayer rig = qvtest::OpenRigLayer(qvtest::SceneFile("cylinder-4.json"));
  ASSERT_NE(rig.layer, nullptr);
  SQVDesktopDeviceInfo info;
  ASSERT_EQ(QVSnapshotDesktopDevices(&info, rig.layer.get()), 1);
  const auto monitors = rig.layer->Monitors();
  const auto outputs = rig.rig->Outputs();
  ASSERT_EQ(monitors.size(), 5u);

  SQVOutputDisplayBuildInput in;
  in.info = &info;
  in.mainWindowMonitor = monitors[0].id;  // the front end runs on the operator monitor
  CQVArrayT<SQVOutputDisplayDesc> descs;
  ASSERT_EQ(QVBuildOutputDisplayDescs(&descs, in), 1);
  ASSERT_EQ(descs.count, 5u);
  for (uint64_t i = 0; i < descs.count; ++i) {
    SCOPED_TRACE(i);
    const SQVOutputDisplayDesc& d = descs[i];
    const bool projector = i > 0;
    EXPECT_EQ(d.iDisplayIndex, static_cast<int32_t>(i));
    EXPECT_EQ(d.iAdapterIndex, static_cast<int32_t>(i));
    EXPECT_EQ(d.hMonitor, monitors[i].id);
    EXPECT_EQ(rig.layer->ProjectorOf(d.hMonitor), projector ? static_cast<int32_t>(i) - 1 : -1);
    EXPECT_EQ(d.tDeviceClass, projector ? 1 : 0) << "projectors report no size";
    EXPECT_EQ(d.bPresent, 1);
    EXPECT_EQ(d.bPrimary, projector ? 0 : 1);
    EXPECT_EQ(d.bPreferred, i == 1 ? 1 : 0) << "the first display without the main window";
    EXPECT_EQ(d.iSlotIndex, static_cast<int32_t>(i));
    // Named by the EDID: the rig output's name.
    const auto& out = *std::find_if(outputs.begin(), outputs.end(), [&](const auto& o) {
      return o.projector == (projector ? static_cast<int32_t>(i) - 1 : -1);
    });
    EXPECT_EQ(pt::Utf16ToUtf8(pt::TextOf(d.strDisplayName)), out.name);
    EXPECT_EQ(pt::TextOf(d.strMonitorName), pt::TextOf(d.strDisplayName)) << "an empty monitor name takes it";
    EXPECT_EQ(d.monitorArea.x, monitors[i].monitor.left);
    EXPECT_EQ(d.monitorArea.width, out.width);
    EXPECT_EQ(d.mode.dmPelsHeight, static_cast<uint32_t>(out.height));
    EXPECT_EQ(d.interfaceName.bValid, 1);
    EXPECT_EQ(pt::TextOf(d.adapterDevice.DeviceName), pt::TextOf(info.NodeAt(static_cast<int32_t>(i))->adapter.DeviceName));
  }

  // Without a main window the first display is preferred.
  in.mainWindowMonitor = 0;
  ASSERT_EQ(QVBuildOutputDisplayDescs(&descs, in), 1);
  EXPECT_EQ(descs[0].bPreferred, 1);
  EXPECT_EQ(descs[1].bPreferred, 0);
  EXPECT_EQ(QVBuildOutputDisplayDescs(nullptr, in), 0);
  in.info = nullptr;
  EXPECT_EQ(QVBuildOutputDisplayDescs(&descs, in), 0);
}

std::u16string ShoutingName(int32_t adapterIndex, const char* edidName, const char16_t* deviceId) {
  return u"#" + pt::Utf8ToUtf16(std::to_string(adapterIndex)) + u" " +
         (edidName != nullptr ? pt::Utf8ToUtf16(edidName) : u"-") + u" " + std::u16string(deviceId);
}

TEST_F(OutputDisplayBuild, FixtureNamesClassesAndDesktopDisplays) {
  auto layer = qvtest::OpenFixtureLayer(Root(), R"([
    {"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}],
     "edid": {"name": "Studio", "maker": "DEL", "product": 1, "sizeCm": [53, 30]}},
    {"connector": "DP-2", "gdiNumber": 2, "position": [1920, 0], "modes": [{"width": 1280, "height": 1024, "refresh": 60}]},
    {"connector": "DP-3", "gdiNumber": 3, "position": [3200, 0], "modes": [{"width": 800, "height": 600, "refresh": 60}],
     "edid": {"maker": "NVX", "product": 3}},
    {"connector": "DP-4", "gdiNumber": 4, "attached": false, "modes": [{"width": 800, "height": 600, "refresh": 60}]}])");
  ASSERT_NE(layer, nullptr);
  SQVDesktopDeviceInfo info;
  ASSERT_EQ(QVSnapshotDesktopDevices(&info, layer.get()), 1);

  // A local desktop display on DP-2 with a named part and a rotation; one
  // of another core on DP-3's rectangle is not taken.
  SQVDesktopDisplayList displays;
  SQVDesktopDisplay* local = SQVDesktopDisplay::New();
  local->posX = 1920;
  local->sizeX = 1280;
  local->sizeY = 1024;
  local->rows = local->cols = 1;
  local->rotation = 90;
  ASSERT_EQ(local->MakeParts(), 1);
  pt::CopyText(local->PartAt(0, 0)->name, std::u16string_view(u"Wall left"));
  displays.Append(local);
  SQVDesktopDisplay* remote = SQVDesktopDisplay::New();
  remote->posX = 3200;
  remote->sizeX = 800;
  remote->sizeY = 600;
  pt::CopyText(remote->core, std::string_view("10.0.0.2"));
  pt::CopyText(remote->name, std::u16string_view(u"Remote"));
  displays.Append(remote);

  SQVOutputDisplayBuildInput in;
  in.info = &info;
  in.displays = &displays;
  CQVArrayT<SQVOutputDisplayDesc> descs;
  ASSERT_EQ(QVBuildOutputDisplayDescs(&descs, in), 1);
  ASSERT_EQ(descs.count, 3u) << "the detached output has no description";

  struct Want {
    const char16_t* name;
    int32_t deviceClass;
    uint32_t orientation;
    bool orientationBit;
  };
  const Want want[] = {
      {u"Studio", 0, 0, true},        // EDID name, 53 x 30 cm
      {u"Wall left", 5, 1, true},     // no EDID: the definition's class; named by the desktop display
      {u"Display 3", 1, 0, true},     // an EDID without name or size
  };
  for (uint64_t i = 0; i < descs.count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pt::TextOf(descs[i].strDisplayName), want[i].name);
    EXPECT_EQ(descs[i].tDeviceClass, want[i].deviceClass);
    EXPECT_EQ(descs[i].mode.dmDisplayOrientation, want[i].orientation);
    EXPECT_EQ((descs[i].mode.dmFields & platform::DM_DISPLAYORIENTATION) != 0, want[i].orientationBit);
  }
  EXPECT_EQ(pt::TextOf(local->strDeviceID), pt::TextOf(descs[1].strDeviceID));
  EXPECT_EQ(pt::TextOf(descs[1].strDeviceID), u"MONITOR\\Default_Monitor\\DP-2");
  EXPECT_EQ(remote->strDeviceID[0], 0);

  // The naming seam, and a definition whose monitor name is set keeps it.
  in.naming = ShoutingName;
  pt::CopyText(info.NodeAt(0)->def->strMonitorName, std::string_view("Operator"));
  info.NodeAt(0)->def->bNameSet = 1;
  ASSERT_EQ(QVBuildOutputDisplayDescs(&descs, in), 1);
  EXPECT_EQ(pt::TextOf(descs[0].strDisplayName), u"Operator");
  EXPECT_EQ(pt::TextOf(descs[0].strMonitorName), u"Operator");
  EXPECT_EQ(pt::TextOf(descs[2].strDisplayName), u"#2 - MONITOR\\NVX0003\\DP-3");
}

}  // namespace
