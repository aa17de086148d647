// The desktop layout: bounds, placement beside the desktop, resolution
// codes, mode choice, and control data of type 13 built from the layer.

#include <gtest/gtest.h>

#include <cstring>

#include "core/records/params/QVDesktopLayout.h"
#include "core/records/params/QVDisplayAdapterDef.h"
#include "core/records/params/QVOutputDisplayBuild.h"
#include "core/records/params/QVOutputDisplayDesc.h"
#include "core/records/params/tests/QVDisplayLayerTestSupport.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/text/FixedText.h"

namespace {

namespace pt = platform::text;
using platform::DEVMODEW;

DEVMODEW Mode(uint32_t width, uint32_t height, uint32_t frequency, uint32_t bits = 32, int32_t x = 0, int32_t y = 0) {
  DEVMODEW m{};
  m.dmSize = sizeof(DEVMODEW);
  m.dmFields = platform::DM_BITSPERPEL | platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT |
               platform::DM_DISPLAYFREQUENCY | platform::DM_POSITION;
  m.dmPelsWidth = width;
  m.dmPelsHeight = height;
  m.dmDisplayFrequency = frequency;
  m.dmBitsPerPel = bits;
  m.dmPosition = {x, y};
  return m;
}

SQVDesktopOutput Output(bool attached, bool primary, const DEVMODEW& mode) {
  SQVDesktopOutput o;
  std::memset(static_cast<void*>(&o), 0, sizeof(o));
  o.bAttached = attached ? 1 : 0;
  o.bPrimary = primary ? 1 : 0;
  o.mode = mode;
  return o;
}

// Primary 1920 x 1080 at (0, 0), an attached 1280 x 1024 at (1920, 0).
void TwoOutputs(SQVDesktopLayout& layout) {
  layout.Reset();
  const SQVDesktopOutput a = Output(true, true, Mode(1920, 1080, 60));
  const SQVDesktopOutput b = Output(true, false, Mode(1280, 1024, 60, 32, 1920, 0));
  layout.outputs.Append(&a);
  layout.outputs.Append(&b);
  layout.UpdateBounds();
}

TEST(DesktopLayout, BoundsAndPlacement) {
  SQVDesktopLayout layout;
  TwoOutputs(layout);
  EXPECT_EQ(layout.left, 0);
  EXPECT_EQ(layout.top, 0);
  EXPECT_EQ(layout.right, 3199);
  EXPECT_EQ(layout.bottom, 1079);
  EXPECT_EQ(layout.iRight, 1);
  EXPECT_EQ(layout.iBottom, 0) << "the first output on an edge keeps it";
  EXPECT_EQ(layout.iLeft, 0);

  struct Case {
    int32_t side;
    int32_t index;
    int result;
    int32_t x, y;
  };
  const Case cases[] = {
      {kQVPlaceLeft, 2, 1, -1024, 0},  {kQVPlaceBelow, 2, 1, 0, 1080}, {kQVPlaceRight, 2, 1, 3200, 0},
      {kQVPlaceAbove, 2, 1, 0, -768},  {kQVPlaceRight, 1, 0, 0, 0},    {kQVPlaceLeft, 0, 0, 0, 0},
      {5, 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " index " << c.index);
    DEVMODEW mode = Mode(1024, 768, 60);
    mode.dmPosition = {0, 0};
    EXPECT_EQ(layout.PlaceBeside(&mode, c.side, c.index), c.result);
    EXPECT_EQ((mode.dmFields & platform::DM_POSITION) != 0, c.result == 1);
    EXPECT_EQ(mode.dmPosition.x, c.x);
    EXPECT_EQ(mode.dmPosition.y, c.y);
  }

  // A left edge output that is out of range cannot be placed against.
  layout.iLeft = 5;
  DEVMODEW mode = Mode(1024, 768, 60);
  EXPECT_EQ(layout.PlaceBeside(&mode, kQVPlaceLeft, 2), 0);

  // Without an attached primary of some size the box is all zero.
  layout.outputs[0].bPrimary = 0;
  layout.UpdateBounds();
  EXPECT_EQ(layout.right, 0);
  EXPECT_EQ(layout.iRight, 0);
  layout.outputs[0].bPrimary = 1;
  layout.outputs[0].mode.dmPelsWidth = 0;
  layout.UpdateBounds();
  EXPECT_EQ(layout.bottom, 0);
}

TEST(DesktopLayout, ResetAndCopy) {
  SQVDesktopLayout layout;
  TwoOutputs(layout);
  layout.iTopology = 2;
  layout.bQueriedTopologyValid = 1;
  SQVDesktopLayout copy;
  ASSERT_EQ(copy.CopyFrom(layout), 1);
  EXPECT_EQ(copy.outputs.count, 2u);
  EXPECT_NE(copy.outputs.buffer, layout.outputs.buffer);
  EXPECT_EQ(copy.right, 3199);
  EXPECT_EQ(copy.iTopology, 2);
  copy.Reset();
  EXPECT_EQ(copy.outputs.count, 0u);
  EXPECT_EQ(copy.iTopology, 4);
  EXPECT_EQ(copy.iQueriedTopology, 4);
  EXPECT_EQ(copy.right, 0);
  EXPECT_EQ(copy.qPlainSize, sizeof(SQVDesktopLayoutPlain));
}

TEST(DesktopLayout, ResolutionCodes) {
  const struct {
    uint32_t width, height;
    int32_t code;
  } cases[] = {{720, 480, 1}, {1360, 768, 8}, {1400, 1050, 13}, {1360, 1050, 0}, {1920, 1080, 18}, {2560, 2048, 22}};
  for (const auto& c : cases) {
    EXPECT_EQ(QVResolutionCodeOf(c.width, c.height), c.code) << c.width << " x " << c.height;
    if (c.code == 0) continue;
    DEVMODEW m{};
    ASSERT_EQ(QVSetModeResolutionCode(&m, c.code), 1);
    EXPECT_EQ(m.dmPelsWidth, c.width);
    EXPECT_EQ(m.dmPelsHeight, c.height);
    EXPECT_EQ(m.dmFields, platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT);
  }
  DEVMODEW m = Mode(800, 600, 60);
  for (int32_t code : {0, 23, -1}) {
    EXPECT_EQ(QVSetModeResolutionCode(&m, code), 0);
    EXPECT_EQ(m.dmFields & (platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT), 0u);
  }
}

TEST(DesktopLayout, ModeChoice) {
  struct Case {
    const char* what;
    std::vector<DEVMODEW> modes;
    bool withRegistry;
    uint32_t width, height, frequency;
    bool result;
    uint32_t outWidth, outHeight, outFrequency, outBits;
  };
  DEVMODEW incomplete = Mode(1920, 1080, 60);
  incomplete.dmFields &= ~platform::DM_BITSPERPEL;
  const Case cases[] = {
      {"exact rate", {Mode(1920, 1080, 59), Mode(1920, 1080, 60)}, false, 1920, 1080, 60, true, 1920, 1080, 60, 32},
      {"nearest rate", {Mode(1920, 1080, 59), Mode(1920, 1080, 60)}, false, 1920, 1080, 61, true, 1920, 1080, 60, 32},
      {"tie: the first listed", {Mode(1920, 1080, 59), Mode(1920, 1080, 61)}, false, 1920, 1080, 60, true, 1920, 1080, 59, 32},
      {"nearest size", {Mode(1280, 720, 60), Mode(1360, 768, 60)}, false, 1366, 768, 60, true, 1360, 768, 60, 32},
      {"deepest colour first", {Mode(1024, 768, 60, 16), Mode(1024, 768, 75, 24)}, false, 1024, 768, 60, true, 1024, 768, 75, 24},
      {"incomplete modes do not count", {incomplete}, false, 1920, 1080, 60, false, 1920, 1080, 60, 32},
      {"nothing: a made-up mode at 60 Hz", {}, false, 1600, 900, 0, false, 1600, 900, 60, 32},
      {"nothing but the registry", {}, true, 1600, 900, 0, true, 1280, 1024, 75, 32},
      {"listed mode with the registry's position", {Mode(1920, 1080, 60, 32, 5, 5)}, true, 1920, 1080, 60, true, 1920, 1080, 60, 32},
      // Kept as the system has it: a wish of 0x40000000 or more is a quarter.
      {"quarter of a huge width", {}, false, 0x40000000u + 4096, 1080, 0xFFFFFFFFu, false, 0x10000400u, 1080, 0x3FFFFFFFu, 32},
  };
  const DEVMODEW registry = Mode(1280, 1024, 75, 32, -1280, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQVArrayT<DEVMODEW> modes;
    for (const DEVMODEW& m : c.modes) modes.Append(&m);
    DEVMODEW out{};
    EXPECT_EQ(QVChooseDisplayMode(&out, &modes, c.withRegistry ? &registry : nullptr, c.width, c.height, c.frequency),
              c.result);
    EXPECT_EQ(out.dmPelsWidth, c.outWidth);
    EXPECT_EQ(out.dmPelsHeight, c.outHeight);
    EXPECT_EQ(out.dmDisplayFrequency, c.outFrequency);
    EXPECT_EQ(out.dmBitsPerPel, c.outBits);
    if (c.withRegistry) {
      EXPECT_NE(out.dmFields & platform::DM_POSITION, 0u);
      EXPECT_EQ(out.dmPosition.x, -1280);
    }
    if (!c.result) {
      EXPECT_EQ(out.dmFields, 0x5C0000u);
    }
  }
  DEVMODEW out{};
  EXPECT_FALSE(QVChooseDisplayMode(&out, nullptr, nullptr, 800, 600, 50));
  EXPECT_EQ(out.dmDisplayFrequency, 50u);
  EXPECT_FALSE(QVFindDisplayMode(&out, nullptr, 1024, 768, 0)) << "no device: nothing listed";
  EXPECT_EQ(out.dmPelsWidth, 1024u);
}

class DesktopLayoutLayer : public platform::testsupport::TempFolderTest {};

TEST_F(DesktopLayoutLayer, FindDisplayModeOverTheLayersModes) {
  auto layer = qvtest::OpenFixtureLayer(Root(), R"([
    {"connector": "DP-1", "gdiNumber": 1, "modes": [{"width": 1920, "height": 1080, "refresh": 60}]},
    {"connector": "HDMI-A-1", "gdiNumber": 2, "position": [1920, 0],
     "modes": [{"width": 1280, "height": 1024, "refresh": 60}, {"width": 1920, "height": 1080, "refresh": 60},
               {"width": 1920, "height": 1080, "clock": 148350, "htotal": 2200, "vtotal": 1125},
               {"width": 1280, "height": 1024, "refresh": 75}],
     "preferredMode": 1, "currentMode": 0, "savedMode": 3},
    {"connector": "DP-2", "gdiNumber": 3, "attached": false, "connected": false}])");
  ASSERT_NE(layer, nullptr);
  struct Case {
    const char* what;
    const char* device;
    uint32_t width, height, frequency;
    bool result;
    uint32_t outWidth, outFrequency;
  };
  const Case cases[] = {
      {"59.94 Hz reported as 59", "\\\\.\\DISPLAY2", 1920, 1080, 59, true, 1920, 59},
      {"60 Hz", "\\\\.\\DISPLAY2", 1920, 1080, 60, true, 1920, 60},
      {"nearest size", "\\\\.\\DISPLAY2", 1300, 1000, 70, true, 1280, 75},
      {"unknown device", "\\\\.\\DISPLAY9", 1024, 768, 0, false, 1024, 60},
      {"no monitor: its saved mode only", "\\\\.\\DISPLAY3", 1024, 768, 0, false, 1024, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DEVMODEW out{};
    EXPECT_EQ(QVFindDisplayMode(&out, c.device, c.width, c.height, c.frequency, layer.get()), c.result);
    EXPECT_EQ(out.dmPelsWidth, c.outWidth);
    EXPECT_EQ(out.dmDisplayFrequency, c.outFrequency);
    if (c.result) {
      // The saved mode (the one last applied) gives the position.
      EXPECT_NE(out.dmFields & platform::DM_POSITION, 0u);
      EXPECT_EQ(out.dmPosition.x, 1920);
    }
  }
  qvtest::ScopedDisplayLayer installed(layer);
  DEVMODEW out{};
  EXPECT_TRUE(QVFindDisplayMode(&out, "\\\\.\\DISPLAY1", 1280, 720, 50));
  EXPECT_EQ(out.dmPelsWidth, 1920u);
}

TEST_F(DesktopLayoutLayer, ControlDataOfTheRigLayout) {
  qvtest::RigLayer rig = qvtest::OpenRigLayer(qvtest::SceneFile("wall-2.json"));
  ASSERT_NE(rig.layer, nullptr);
  SQVDesktopDeviceInfo info;
  ASSERT_EQ(QVSnapshotDesktopDevices(&info, rig.layer.get()), 1);
  SQVOutputDisplayBuildInput in;
  in.info = &info;
  CQVArrayT<SQVOutputDisplayDesc> descs;
  ASSERT_EQ(QVBuildOutputDisplayDescs(&descs, in), 1);
  SQVDesktopLayout layout;
  ASSERT_EQ(QVBuildDesktopLayout(&layout, &info, &descs, nullptr), 1);
  ASSERT_EQ(layout.outputs.count, 3u);
  EXPECT_EQ(layout.nAttached, 3);
  EXPECT_EQ(layout.iTopology, 2);
  EXPECT_EQ(layout.bQueriedTopologyValid, 1);
  const auto monitors = rig.layer->Monitors();
  EXPECT_EQ(layout.right, monitors.back().monitor.right - 1);
  EXPECT_EQ(layout.iRight, 2);

  // Owner data of an agent holding the first projector.
  layout.outputs[1].ownerData[0] = 1;
  layout.outputs[1].ownerData[1] = 2;
  layout.outputs[1].ownerData[4] = 2;
  layout.outputs[1].ownerData[5] = 11;
  layout.outputs[1].ownerData[6] = 66;
  layout.outputs[1].ownerData[7] = 77;
  layout.outputs[1].iColsMinus1 = 1;

  SQVUMA_GUICtrlData ctrl{};
  EXPECT_EQ(layout.ToCtrlData(&ctrl), 0) << "no init buffer";
  ASSERT_EQ(ctrl.CreateInitBuffer(kQVDesktopLayoutCtrlType, nullptr, 0), 1);
  ASSERT_EQ(ctrl.initSize, kQVDesktopLayoutInitSize);
  ASSERT_EQ(layout.ToCtrlData(&ctrl), 1);
  ASSERT_EQ(ctrl.workSize, 3 * kQVDesktopLayoutEntrySize);
  auto i32 = [](const uint8_t* p, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, p + at, 4);
    return v;
  };
  EXPECT_EQ(i32(ctrl.initBuffer, 0), 2);
  EXPECT_EQ(i32(ctrl.initBuffer, 4), 1);
  EXPECT_EQ(i32(ctrl.initBuffer, 8), 2);
  EXPECT_EQ(i32(ctrl.initBuffer, 12), 3);
  EXPECT_EQ(i32(ctrl.initBuffer, 16), 3);

  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* e = ctrl.workBuffer + i * kQVDesktopLayoutEntrySize;
    EXPECT_EQ(i32(e, 0), 1);
    EXPECT_EQ(i32(e, 4), i == 0 ? 1 : 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 8)), "\\\\.\\DISPLAY" + std::to_string(i + 1));
    EXPECT_EQ(std::memcmp(e + 80, descs[i].strDisplayName, 256), 0);
    EXPECT_EQ(std::memcmp(e + 592, descs[i].strDeviceID, 520), 0);
    EXPECT_EQ(std::memcmp(e + 1112, descs[i].interfaceName.name, 256), 0);
    EXPECT_EQ(i32(e, 1368), static_cast<int32_t>(i));
    uint64_t id = 0;
    std::memcpy(&id, e + 1376, 8);
    EXPECT_EQ(id, monitors[i].id) << "the layer's synthetic id";
    EXPECT_EQ(i32(e, 1392), i == 0 ? 0 : 1);
    EXPECT_EQ(i32(e, 1400), 1);
    EXPECT_EQ(i32(e, 1404), monitors[i].monitor.left);
    EXPECT_EQ(i32(e, 1412), monitors[i].mode.width);
    EXPECT_EQ(i32(e, 1420), 32);
    EXPECT_EQ(i32(e, 1476), QVResolutionCodeOf(static_cast<uint32_t>(monitors[i].mode.width),
                                               static_cast<uint32_t>(monitors[i].mode.height)));
    for (size_t at : {1372, 1464, 1468, 1472, 1480, 1484}) EXPECT_EQ(i32(e, at), 0) << "left to the front end: " << at;
  }
  const uint8_t* p = ctrl.workBuffer + kQVDesktopLayoutEntrySize;
  const int32_t owner[] = {1, 1, 0, 0, 1, 11, 77, 66};
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(i32(p, 1432 + 4 * k), owner[k]) << k;
  EXPECT_EQ(i32(p, 1488), 1);
  const uint8_t* q = ctrl.workBuffer + 2 * kQVDesktopLayoutEntrySize;
  for (size_t at = 1432; at < 1464; at += 4) EXPECT_EQ(i32(q, at), 0) << "no owner data";

  // Without outputs: count and attached count 0.
  SQVDesktopLayout empty;
  empty.nAttached = 5;
  ASSERT_EQ(empty.ToCtrlData(&ctrl), 1);
  EXPECT_EQ(i32(ctrl.initBuffer, 12), 0);
  EXPECT_EQ(i32(ctrl.initBuffer, 16), 0);
  SQVUMA_GUICtrlData other{};
  ASSERT_EQ(other.CreateInitBuffer(15, nullptr, 0), 1);
  EXPECT_EQ(layout.ToCtrlData(&other), 0) << "another type";
  EXPECT_EQ(layout.ToCtrlData(nullptr), 0);
  QVDestroy(&other);
  QVDestroy(&ctrl);
}

}  // namespace
