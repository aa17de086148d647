// The colour state's panels: the render features a presentation offers, the
// switch list (type 6), the value panel (type 9) in its three forms, and the
// conversion of the channel values between their forms.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/records/params/QVPresentColorParam.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

struct Ctrl {
  SQVUMA_GUICtrlData d{};
  explicit Ctrl(uint32_t type) { EXPECT_EQ(d.CreateInitBuffer(type, nullptr, 0), 1); }
  ~Ctrl() { QVDestroy(&d); }
  Ctrl(const Ctrl&) = delete;
  Ctrl& operator=(const Ctrl&) = delete;

  int32_t InitWord(size_t i) const {
    int32_t v;
    std::memcpy(&v, d.initBuffer + 4 * i, sizeof v);
    return v;
  }
  SQVSwitchCtrlEntry Entry(int i) const {
    SQVSwitchCtrlEntry e;
    std::memcpy(&e, d.workBuffer + i * sizeof e, sizeof e);
    return e;
  }
  void SetOn(int i, int32_t on) { std::memcpy(d.workBuffer + i * sizeof(SQVSwitchCtrlEntry), &on, sizeof on); }
  float Value(int i) const {
    float v;
    std::memcpy(&v, d.workBuffer + i * sizeof v, sizeof v);
    return v;
  }
  void SetValue(int i, float v) { std::memcpy(d.workBuffer + i * sizeof v, &v, sizeof v); }
};

SQVPresentColorParam Defaults() {
  SQVPresentColorParam p;
  return SQVPresentColorParam::Init(p);
}

// ---------------------------------------------------------------------------
// Render features

TEST(QVPresentColorPanelTest, RenderFeaturesFollowTheColourCorrectionKind) {
  const struct {
    int32_t tCorrColor, tCorrGeom, fExtCalib, a, add, remove;
    int result, avail, active;
  } cases[] = {
      {0, 2, 0x800, 0, 0, 0, 1, 1015, 0x5},  // compounds offer more
      {0, 2, 0x2, 0, 0, 0, 1, 1015, 0x5},
      {1, 2, 0, 0, 0, 0, 1, 23 | 0x1C0, 0x5},
      {1, 2, 0x800, INT_MAX, 0, 0, 1, 449, 1},  // the entry offers no choice
      {2, 2, 0x800, 0, 0, 0, 1, 449, 1},
      {3, 3, 0, 0, 0, 0, 1, 3 | 0x1C0, 3},
      {3, 4, 0, 0, 0, 0, 1, 3 | 0x1C0, 3},
      {3, 5, 0x800, 0, 0, 0, 1, 1015, 0x5},  // manual multi-projector: as kind 0
      {3, 5, 0, INT_MAX, 0, 0, 1, 449, 1},
      {3, 1, 0, 0, 0, 0, 1, 25 | 0x1C0, 1},
      {0, 2, 0, 0, 0x400, 0x41, 1, (23 | 0x1C0 | 0x400) & ~0x41, 0x404},
      {4, 2, 0, 0, 0, 0, 0, 0, 0},
      {-1, 2, 0, 0, 0x400, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tCorrColor << "/" << c.tCorrGeom << " ext " << c.fExtCalib << " a " << c.a);
    SQVCalibOptions options;
    options.SetDefaults();
    options.tCorrColor = c.tCorrColor;
    options.tCorrGeom = c.tCorrGeom;
    options.fExtCalib = c.fExtCalib;
    options.fDefRenderFeature = 0x5;
    options.bKeepCntRatio = 0;
    SQVPresentColorParam p = Defaults();
    p.fAvail = p.fActive = 0x7777;
    EXPECT_EQ(QVCalcPresentRenderFeatures(&p, options, 3, c.a, c.add, c.remove), c.result);
    EXPECT_EQ(p.fAvail, c.avail);
    EXPECT_EQ(p.fActive, c.active);
    EXPECT_EQ(p.tCorrColor, c.tCorrColor);
    EXPECT_EQ(p.tCorrGeom, c.tCorrGeom);
    EXPECT_EQ(p.fExtCalib, c.fExtCalib);
    EXPECT_EQ(p.bKeepCntRatio, 0);
    EXPECT_EQ(p.iIndex, 3);
  }
  SQVCalibOptions options;
  options.SetDefaults();
  EXPECT_EQ(QVCalcPresentRenderFeatures(nullptr, options, 0, 0, 0, 0), 0);
}

// ---------------------------------------------------------------------------
// Switch list (type 6)

TEST(QVPresentColorPanelTest, SwitchListShowsFeaturesAndTheLayoutsSwitches) {
  const struct {
    int32_t fPanel;
    bool e4, e5, e6, extra;  // availability of entries 4, 5, 6 and 7..10
  } layouts[] = {{0, false, false, false, false},
                 {kQVPresentPanelBasic, true, false, true, false},
                 {kQVPresentPanelSwitches, false, true, true, true},
                 {kQVPresentPanelBasic | kQVPresentPanelSwitches, false, true, true, true}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.fPanel);
    SQVPresentColorParam p = Defaults();
    p.fAvail = 0x3FF & ~0x8 & ~0x100;
    p.fActive = 0x1 | 0x4 | 0x20 | 0x200;
    p.fPanel = l.fPanel;
    p.bKeepCntRatio = 0;
    p.bSwitch[1] = 1;
    p.bSwitch[3] = 7;
    Ctrl ctrl(kQVGUICtrlSwitchList);
    ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
    EXPECT_EQ(ctrl.InitWord(0), 0);
    EXPECT_EQ(ctrl.InitWord(1), 17);
    EXPECT_EQ(ctrl.InitWord(2), 544);
    ASSERT_EQ(ctrl.d.workSize, 17u * 544u);

    const int32_t on[17] = {1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1};
    const int32_t avail[17] = {1, 1, 1, 0, l.e4, l.e5, l.e6, l.extra, l.extra, l.extra, l.extra, 1, 1, 1, 1, 0, 1};
    for (int i = 0; i < 17; ++i) {
      SCOPED_TRACE(i);
      const SQVSwitchCtrlEntry e = ctrl.Entry(i);
      EXPECT_EQ(e.on, on[i]);
      EXPECT_EQ(e.available, avail[i]);
      EXPECT_EQ(e.id, -1);
      for (char16_t unit : e.name) ASSERT_EQ(unit, 0);
      for (uint8_t byte : e.reserved) ASSERT_EQ(byte, 0);
    }
  }
}

TEST(QVPresentColorPanelTest, SwitchSetCombinesTheThreeModeSwitches) {
  // Entries 7, 8, 9 on or off and the switch set they make.
  const struct {
    int32_t e7, e8, e9, t;
  } cases[] = {{0, 0, 0, 0}, {0, 1, 0, 2}, {1, 0, 0, 1}, {1, 1, 0, 1},
               {1, 0, 1, 3}, {1, 1, 1, 3}, {0, 0, 1, 4}, {0, 1, 1, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.e7 << c.e8 << c.e9);
    SQVPresentColorParam p = Defaults();
    p.fPanel = kQVPresentPanelSwitches;
    p.tSwitchSet = 6;  // none of the combinations: every case is a change
    Ctrl ctrl(kQVGUICtrlSwitchList);
    ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
    ctrl.SetOn(7, c.e7);
    ctrl.SetOn(8, c.e8);
    ctrl.SetOn(9, c.e9);
    ASSERT_EQ(p.FromCtrlData(&ctrl.d), 1);
    EXPECT_EQ(p.tSwitchSet, c.t);
    EXPECT_EQ(p.bSwitch[0], c.e7);
    EXPECT_EQ(p.bSwitch[1], c.e8);
    EXPECT_EQ(p.bSwitch[2], c.e9);
  }
}

TEST(QVPresentColorPanelTest, SwitchListTakenBackReportsWhetherAnythingChanged) {
  SQVPresentColorParam p = Defaults();
  p.fAvail = 0x3FF;
  p.fActive = 0x1 | 0x10 | 0x10000;  // a bit beyond the switches stays
  p.fPanel = kQVPresentPanelBasic;
  Ctrl ctrl(kQVGUICtrlSwitchList);
  ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);

  // Sent back as shown: nothing changed.
  SQVPresentColorParam q = p;
  EXPECT_EQ(q.FromCtrlData(&ctrl.d), 0);
  EXPECT_EQ(std::memcmp(&q, &p, sizeof q), 0);

  // Without the switch layout the mode switches are not taken.
  ctrl.SetOn(7, 1);
  ctrl.SetOn(10, 1);
  EXPECT_EQ(q.FromCtrlData(&ctrl.d), 0);
  EXPECT_EQ(std::memcmp(&q, &p, sizeof q), 0);

  // Features and the keep-ratio switch (shown inverted).
  ctrl.SetOn(0, 0);
  ctrl.SetOn(3, 1);
  ctrl.SetOn(16, 1);
  ctrl.SetOn(6, 1);
  EXPECT_EQ(q.FromCtrlData(&ctrl.d), 1);
  EXPECT_EQ(q.fActive, 0x8 | 0x10 | 0x200 | 0x10000);
  EXPECT_EQ(q.bKeepCntRatio, 0);
  EXPECT_EQ(q.tSwitchSet, p.tSwitchSet);
  EXPECT_EQ(q.bSwitch[0], 0);

  // With the switch layout a moved switch counts even when the set stays.
  SQVPresentColorParam s = Defaults();
  s.fPanel = kQVPresentPanelSwitches;
  ASSERT_EQ(s.ToCtrlData(&ctrl.d), 1);
  ctrl.SetOn(10, 1);
  EXPECT_EQ(s.FromCtrlData(&ctrl.d), 1);
  EXPECT_EQ(s.bSwitch[3], 1);
  EXPECT_EQ(s.tSwitchSet, 0);
}

TEST(QVPresentColorPanelTest, SwitchListThatIsShorterThanItSaysIsRefused) {
  const SQVPresentColorParam p = Defaults();
  SQVPresentColorParam q = p;
  {
    Ctrl ctrl(kQVGUICtrlSwitchList);
    ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
    std::memcpy(ctrl.d.initBuffer + 4, "\x10\0\0\0", 4);  // 16 entries
    EXPECT_EQ(q.FromCtrlData(&ctrl.d), -1);
  }
  {
    Ctrl ctrl(kQVGUICtrlSwitchList);
    ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
    std::memcpy(ctrl.d.initBuffer + 8, "\x40\x02\0\0", 4);  // entries of 576 bytes
    EXPECT_EQ(q.FromCtrlData(&ctrl.d), -1);
  }
  {
    Ctrl ctrl(kQVGUICtrlSwitchList);
    ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
    ctrl.d.workSize = 16 * 544;
    EXPECT_EQ(q.FromCtrlData(&ctrl.d), -1);
    ctrl.d.workSize = 17 * 544;
  }
  {
    Ctrl ctrl(kQVGUICtrlSwitchList);
    ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
    QVDestroyWorkBuffer(&ctrl.d);
    EXPECT_EQ(q.FromCtrlData(&ctrl.d), 0);
  }
  EXPECT_EQ(std::memcmp(&q, &p, sizeof q), 0);
}

// ---------------------------------------------------------------------------
// Value panel (type 9)

std::vector<int32_t> Range(const Ctrl& c, int i) {
  return {c.InitWord(4 * i), c.InitWord(4 * i + 1), c.InitWord(4 * i + 2), c.InitWord(4 * i + 3)};
}

TEST(QVPresentColorPanelTest, ValuePanelRangesFollowTheKindAndTheSecondLevel) {
  using R = std::vector<int32_t>;
  const struct {
    const char* what;
    int32_t tCorrColor, fActive, fAvail, bLevel2;
    R r1, r2, r3;
  } cases[] = {
      {"power form", 0, 0x4, 0x4, 0, {102, 0, 34, 68}, {0, 100, 25, 68}, {0, 200, 50, 100}},
      {"kind 0, feature off", 0, 0, 0x4, 0, {102, 0, 34, 34}, {0, 100, 25, 34}, {0, 200, 50, 100}},
      {"kind 0, second level", 0, 0x4, 0x4, 1, {102, 0, 34, 68}, {0, 100, 25, 0}, {0, 100, 25, 0}},
      {"kind 1", 1, 0x4, 0x4, 0, {102, 0, 34, 34}, {0, 102, 34, 34}, {0, 200, 50, 100}},
      {"kind 1, second level", 1, 0, 0, 1, {102, 0, 34, 34}, {0, 102, 34, 34}, {0, 100, 25, 0}},
      {"kind 2, second level", 2, 0, 0, 1, {102, 0, 34, 34}, {0, 100, 25, 0}, {0, 100, 25, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SQVPresentColorParam p = Defaults();
    p.tCorrColor = c.tCorrColor;
    p.tCorrGeom = 5;
    p.fExtCalib = 0x4000000 | 0x800;
    p.fActive = c.fActive;
    p.fAvail = c.fAvail;
    p.bLevel2 = c.bLevel2;
    Ctrl ctrl(kQVGUICtrlColorValues);
    ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
    EXPECT_EQ(Range(ctrl, 0), (R{200, 0, 50, 100}));
    EXPECT_EQ(Range(ctrl, 1), c.r1);
    EXPECT_EQ(Range(ctrl, 2), c.r2);
    EXPECT_EQ(Range(ctrl, 3), c.r3);
    EXPECT_EQ(Range(ctrl, 4), (R{0, 100, 25, 0}));
    EXPECT_EQ(Range(ctrl, 5), (R{100, 0, 10, 100}));
    EXPECT_EQ(Range(ctrl, 6), (R{100, 0, 25, 100}));
    EXPECT_EQ(ctrl.InitWord(28), c.tCorrColor);
    EXPECT_EQ(ctrl.InitWord(29), 5);
    EXPECT_EQ(ctrl.InitWord(30), 1);
    EXPECT_EQ(ctrl.InitWord(31), c.bLevel2);
    EXPECT_EQ(ctrl.d.workSize, 108u);
  }
}

// The power form of a channel value as a slider fraction, written out.
double PowerFraction(double c) {
  if (c < 1.0) return 1.0 - std::max(c / 2.0, 0.0);
  if (c == 1.0) return 0.5;
  return 1.0 - std::min(1.0, std::pow(c, 0.2) / 2.0);
}

TEST(QVPresentColorPanelTest, ValuesShowInTheFormOfTheirKindAndComeBack) {
  const struct {
    const char* what;
    int32_t tCorrColor, fActive, bLevel2;
    float channels[3], level, level2;
    float s[5];  // expected fractions of the channels and the two levels
  } cases[] = {
      {"kind 1", 1, 0, 0, {0.5f, 1.0f, 1.8f}, 1.5f, 0.7f,
       {0.25f, 0.5f, 0.9f, float(1.499 / 2.999), float(0.699 / 2.999)}},
      {"kind 2", 2, 0, 1, {0.5f, 1.0f, 1.8f}, 1.5f, 1.2f, {0.25f, 0.5f, 0.9f, float(1.499 / 2.999), 0.6f}},
      {"power form", 0, 0x4, 1, {0.5f, 1.0f, 4.0f}, 1.5f, 0.3f,
       {float(PowerFraction(0.5)), 0.5f, float(PowerFraction(4.0)), float(1.0 - 1.499 / 2.999), 0.3f}},
      {"kind 0 plain", 0, 0, 1, {0.5f, 1.0f, 1.8f}, 1.5f, 0.3f, {0.25f, 0.5f, 0.9f, float(1.499 / 2.999), 0.3f}},
      {"kind 3 plain", 3, 0x4, 0, {0.5f, 1.0f, 1.8f}, 1.5f, 0.0f, {0.25f, 0.5f, 0.9f, float(1.499 / 2.999), 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SQVPresentColorParam p = Defaults();
    p.tCorrColor = c.tCorrColor;
    p.fAvail = 0x3FF;
    p.fActive = c.fActive;
    p.bLevel2 = c.bLevel2;
    std::memcpy(p.vChannel, c.channels, sizeof p.vChannel);
    p.level = c.level;
    p.level2 = c.level2;
    for (int i = 0; i < 22; ++i) p.vValue[i] = 0.04f * i;
    p.vValue[21] = 1.5f;  // shown clamped
    Ctrl ctrl(kQVGUICtrlColorValues);
    ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(ctrl.Value(i), c.s[i], 2e-6) << i;
    for (int i = 0; i < 21; ++i) EXPECT_FLOAT_EQ(ctrl.Value(5 + i), 0.04f * i);
    EXPECT_FLOAT_EQ(ctrl.Value(26), 1.0f);

    SQVPresentColorParam q = p;
    std::memset(q.vChannel, 0, sizeof q.vChannel);
    q.level = q.level2 = -9.0f;
    ASSERT_EQ(q.FromCtrlData(&ctrl.d), 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q.vChannel[i], c.channels[i], 2e-5 * c.channels[i]) << i;
    EXPECT_NEAR(q.level, c.level, 2e-6);
    // Kinds 1 and 2 always take the second level, the others only with bLevel2.
    const bool takesLevel2 = c.tCorrColor == 1 || c.tCorrColor == 2 || c.bLevel2 != 0;
    EXPECT_NEAR(q.level2, takesLevel2 ? c.level2 : -9.0f, 2e-6);
    EXPECT_FLOAT_EQ(q.vValue[21], 1.0f);
  }
}

TEST(QVPresentColorPanelTest, PowerFormOfFourIsOneMinusItsFifthRootHalved) {
  SQVPresentColorParam p = Defaults();
  p.fAvail = p.fActive = kQVRenderFeaturePowerForm;
  p.vChannel[0] = 4.0f;
  Ctrl ctrl(kQVGUICtrlColorValues);
  ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
  EXPECT_NEAR(ctrl.Value(0), 1.0 - std::pow(4.0, 0.2) / 2.0, 1e-6);
  EXPECT_NEAR(ctrl.Value(0), 0.3402, 1e-4);
  p.vChannel[0] = 0.0f;
  ASSERT_EQ(p.FromCtrlData(&ctrl.d), 1);
  EXPECT_NEAR(p.vChannel[0], 4.0f, 1e-4);

  // The ends of the level: a slider at 1 is the lowest level.
  ctrl.SetValue(3, 1.0f);
  ctrl.SetValue(5, -0.5f);
  ASSERT_EQ(p.FromCtrlData(&ctrl.d), 1);
  EXPECT_FLOAT_EQ(p.level, 0.001f);
  EXPECT_FLOAT_EQ(p.vValue[0], 0.0f);
}

TEST(QVPresentColorPanelTest, ValuePanelForAnotherCalibrationOrMalformedIsRefused) {
  SQVPresentColorParam p = Defaults();
  p.tCorrColor = 1;
  p.tCorrGeom = 2;
  p.fExtCalib = 0x4000000;
  p.bLevel2 = 1;
  const struct {
    const char* what;
    int word;
    int32_t value;
  } kinds[] = {{"tCorrColor", 28, 2}, {"tCorrGeom", 29, 5}, {"bit 26", 30, 0}, {"bLevel2", 31, 0}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    Ctrl ctrl(kQVGUICtrlColorValues);
    ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
    std::memcpy(ctrl.d.initBuffer + 4 * k.word, &k.value, 4);
    SQVPresentColorParam q = p;
    EXPECT_EQ(q.FromCtrlData(&ctrl.d), -1);
    EXPECT_EQ(std::memcmp(&q, &p, sizeof q), 0);
  }
  Ctrl ctrl(kQVGUICtrlColorValues);
  ASSERT_EQ(p.ToCtrlData(&ctrl.d), 1);
  SQVPresentColorParam q = p;
  ctrl.d.workSize = 104;
  EXPECT_EQ(q.FromCtrlData(&ctrl.d), -1);
  ctrl.d.workSize = 108;
  ctrl.SetValue(0, 0.1f);
  ctrl.SetValue(17, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(q.FromCtrlData(&ctrl.d), -1);
  QVDestroyWorkBuffer(&ctrl.d);
  EXPECT_EQ(q.FromCtrlData(&ctrl.d), 0);
  EXPECT_EQ(std::memcmp(&q, &p, sizeof q), 0);

  Ctrl other(kQVGUICtrlSlider);
  EXPECT_EQ(p.ToCtrlData(&other.d), -1);
  EXPECT_EQ(q.FromCtrlData(&other.d), -1);
  EXPECT_EQ(p.ToCtrlData(nullptr), 0);
  EXPECT_EQ(q.FromCtrlData(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Channel forms

TEST(QVPresentColorPanelTest, ChannelFormsConvertBetweenTheTwoFamilies) {
  SQVPresentColorParam p = Defaults();
  p.vChannel[0] = 1.5f;
  p.vChannel[1] = 0.5f;
  p.vChannel[2] = 1.0f;
  ASSERT_EQ(p.ConvertChannelForm(0, 1), 1);
  EXPECT_FLOAT_EQ(p.vChannel[0], 0.5f);
  EXPECT_FLOAT_EQ(p.vChannel[1], 7.59375f);  // 1.5^5
  EXPECT_FLOAT_EQ(p.vChannel[2], 1.0f);

  // Within a family nothing changes.
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{{1, 3}, {2, 1}, {0, 0}, {3, 3}}) {
    SQVPresentColorParam same = p;
    EXPECT_EQ(same.ConvertChannelForm(from, to), 1);
    EXPECT_EQ(std::memcmp(&same, &p, sizeof p), 0) << from << "->" << to;
  }
  ASSERT_EQ(p.ConvertChannelForm(3, 0), 1);
  EXPECT_NEAR(p.vChannel[0], 1.5f, 1e-6);
  EXPECT_NEAR(p.vChannel[1], 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(p.vChannel[2], 1.0f);

  for (const auto& [from, to] : std::vector<std::pair<int, int>>{{4, 0}, {0, 4}, {-1, 1}, {1, -1}}) {
    SQVPresentColorParam other = p;
    EXPECT_EQ(other.ConvertChannelForm(from, to), 0);
    EXPECT_EQ(std::memcmp(&other, &p, sizeof p), 0);
  }
}

}  // namespace
