// The agents' small panels: save choices (type 38), brightness and threshold
// sliders (type 4), the factor setting (types 4 and 61) and the value pair
// (type 8), with the slider fraction and the value in force they use.

#include "core/records/params/QVAgentPanels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/kernel/Clock.h"

namespace {

// Control data with the type's init buffer, freed at the end.
struct Ctrl {
  SQVUMA_GUICtrlData d{};
  explicit Ctrl(uint32_t type) { EXPECT_EQ(d.CreateInitBuffer(type, nullptr, 0), 1); }
  ~Ctrl() { QVDestroy(&d); }
  Ctrl(const Ctrl&) = delete;
  Ctrl& operator=(const Ctrl&) = delete;

  int32_t Word(size_t offset) const {
    int32_t v;
    std::memcpy(&v, d.initBuffer + offset, sizeof v);
    return v;
  }
  std::vector<int32_t> Words(size_t count) const {
    std::vector<int32_t> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = Word(4 * i);
    return v;
  }
  float InitFloat(size_t offset) const {
    float v;
    std::memcpy(&v, d.initBuffer + offset, sizeof v);
    return v;
  }
  float WorkFloat() const {
    float v;
    std::memcpy(&v, d.workBuffer, sizeof v);
    return v;
  }
  void SetWord(size_t offset, int32_t v) { std::memcpy(d.initBuffer + offset, &v, sizeof v); }
  void SetWork(float v) { ASSERT_EQ(QVCreateWorkBuffer(&d, sizeof v, &v), 1); }
};

// ---------------------------------------------------------------------------
// Shared helpers and the control types

TEST(QVAgentPanelsTest, ControlTypesOfThePanelsHaveTheirInitSizes) {
  const struct {
    uint32_t type;
    uint32_t size;
  } cases[] = {{kQVGUICtrlSlider, sizeof(SQVSliderCtrlInit)},
               {kQVGUICtrlSwitchList, 12},
               {kQVGUICtrlValuePair, 20},
               {kQVGUICtrlColorValues, 128},
               {kQVGUICtrlAddCalibParam, sizeof(SQVAddCalibParam)},
               {kQVGUICtrlFactorSlider, sizeof(SQVFactorCtrlInit)}};
  for (const auto& c : cases) EXPECT_EQ(QVGetCtrlInitSize(c.type), c.size) << c.type;
}

TEST(QVAgentPanelsTest, SliderFractionClampsAndRefusesNonPositiveSpans) {
  const struct {
    int32_t first, second;
    double value, fraction;
  } cases[] = {{1, 9, 5, 0.5},   {1, 9, 1, 0.0}, {1, 9, 9, 1.0},    {1, 9, 12, 1.0}, {1, 9, -3, 0.0},
               {0, 100, 25, 0.25}, {9, 1, 5, 0.0}, {1, 1, 1, 0.0}, {1, 9, std::nan(""), 0.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(QVSliderFraction(c.first, c.second, c.value), c.fraction)
        << c.first << ".." << c.second << " at " << c.value;
}

TEST(QVAgentPanelsTest, ValueInForceFollowsTheSignOfTheCorrection) {
  const struct {
    double m, k, v;
  } cases[] = {{0.4, 0.5, 0.7}, {0.4, -0.5, 0.2}, {0.4, 0.0, 0.4}, {0.0, 1.0, 1.0}, {1.0, -1.0, 0.0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(QVValueInForce(c.m, c.k), c.v, 1e-12) << c.m << " " << c.k;
    SQVAutoLevel level{};
    level.brightMeasured = static_cast<float>(c.m);
    level.brightManualCorr = static_cast<float>(c.k);
    EXPECT_NEAR(level.ValueInForce(), c.v, 1e-6);
    SQVAutoThreshold threshold{};
    threshold.thresMeasured = static_cast<float>(c.m);
    threshold.thresCorrVal = static_cast<float>(c.k);
    EXPECT_NEAR(threshold.GetThresUsed(), c.v, 1e-6);
  }
}

TEST(QVAgentPanelsTest, EveryConversionGivesZeroWithoutRecordAndMinusOneForAnotherType) {
  const SQVAddCalibParam save{};
  const SQVAutoLevel level{};
  const SQVAutoThreshold threshold{};
  const SQVFactorParam factor{};
  const int32_t pair[2] = {7, 8};
  SQVUMA_GUICtrlData empty{};
  empty.type = kQVGUICtrlSlider;  // the type alone: no init buffer
  Ctrl other(kQVGUICtrlWarpGrid);

  EXPECT_EQ(save.ToCtrlData(nullptr), 0);
  EXPECT_EQ(save.ToCtrlData(&empty), 0);
  EXPECT_EQ(save.ToCtrlData(&other.d), -1);
  EXPECT_EQ(level.ToCtrlData(nullptr), 0);
  EXPECT_EQ(level.ToCtrlData(&empty), 0);
  EXPECT_EQ(level.ToCtrlData(&other.d), -1);
  EXPECT_EQ(threshold.ToCtrlData(&empty, kQVPanelKindAutoThreshold), 0);
  EXPECT_EQ(threshold.ToCtrlData(&other.d, kQVPanelKindAutoThreshold), -1);
  EXPECT_EQ(factor.ToCtrlData(&empty), 0);
  EXPECT_EQ(factor.ToCtrlData(&other.d), -1);
  EXPECT_EQ(QVPairToCtrlData(pair, nullptr), 0);
  EXPECT_EQ(QVPairToCtrlData(nullptr, &other.d), 0);
  EXPECT_EQ(QVPairToCtrlData(pair, &other.d), -1);
  EXPECT_EQ(other.d.workBuffer, nullptr);
}

// ---------------------------------------------------------------------------
// Save choices (type 38)

SQVAddCalibParam Offering(int32_t parts) {
  SQVAddCalibParam p{};
  p.fParam = parts;
  std::strcpy(p.strFile, "Hall.qvs");
  std::strcpy(p.strFolder, "/srv/calib/");
  const char16_t desc[] = u"Nordwand";
  std::memcpy(p.strDesc, desc, sizeof desc);
  return p;
}

// A front end's answer: requested parts and texts in a type-38 record.
void Answer(Ctrl& c, int32_t requested, const std::string& file, const std::string& folder,
            const std::u16string& desc = u"") {
  std::memset(c.d.initBuffer, 0, c.d.initSize);
  c.SetWord(4, requested);
  std::memcpy(c.d.initBuffer + 8, file.data(), std::min<size_t>(file.size(), 260));
  std::memcpy(c.d.initBuffer + 268, folder.data(), std::min<size_t>(folder.size(), 260));
  std::memcpy(c.d.initBuffer + 528, desc.data(), std::min<size_t>(desc.size(), 128) * 2);
}

TEST(QVAgentPanelsTest, SaveChoicesShowOnlyTheOfferedTexts) {
  const SQVAddCalibParam p = Offering(kQVAddCalibFile | kQVAddCalibDesc);
  Ctrl c(kQVGUICtrlAddCalibParam);
  std::memset(c.d.initBuffer, 0xCD, c.d.initSize);
  ASSERT_EQ(QVCreateWorkBuffer(&c.d, 16, nullptr), 1);

  ASSERT_EQ(p.ToCtrlData(&c.d), 1);
  EXPECT_EQ(c.d.workBuffer, nullptr);
  EXPECT_EQ(c.Word(0), kQVAddCalibFile | kQVAddCalibDesc);
  EXPECT_EQ(c.Word(4), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(c.d.initBuffer + 8), "Hall.qvs");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(c.d.initBuffer + 528)), u"Nordwand");
  // The folder is not offered: its field and every byte after each text stay zero.
  for (size_t i = 8 + 8; i < 528; ++i) ASSERT_EQ(c.d.initBuffer[i], 0) << i;
  for (size_t i = 528 + 16; i < 784; ++i) ASSERT_EQ(c.d.initBuffer[i], 0) << i;
}

TEST(QVAgentPanelsTest, FileNamesGetTheSetupExtensionUnlessTheyHaveOne) {
  const struct {
    const char* sent;
    const char* taken;
    int32_t unchanged;
  } cases[] = {{"Hall", "Hall.qvs", 0},
               {"Hall.QVS", "Hall.QVS", 1},
               {"Hall.qvs", "Hall.qvs", 1},
               {"Hall.xml", "Hall.xml.qvs", 0},
               {"Hall.", "Hall..qvs", 0},
               {"run.2/Hall", "run.2/Hall.qvs", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    SQVAddCalibParam p = Offering(kQVAddCalibFile);
    Ctrl ctrl(kQVGUICtrlAddCalibParam);
    Answer(ctrl, kQVAddCalibFile, c.sent, "");
    int32_t unchanged = -5;
    ASSERT_EQ(p.FromCtrlData(&unchanged, &ctrl.d), 1);
    EXPECT_STREQ(p.strFile, c.taken);
    EXPECT_EQ(unchanged, c.unchanged);
  }
}

class FixedClock final : public platform::kernel::ClockSource {
 public:
  int64_t PerformanceCounter() noexcept override { return 0; }
  uint64_t TickCount64() noexcept override { return 0; }
  platform::SYSTEMTIME LocalTime() noexcept override { return {2024, 3, 2, 5, 14, 7, 9, 42}; }
  platform::FILETIME SystemTime() noexcept override { return {}; }
};

TEST(QVAgentPanelsTest, AnEmptyFileNameBecomesTheAutosaveNameOfTheLocalTime) {
  FixedClock clock;
  platform::kernel::ScopedClockOverride use(clock);
  SQVAddCalibParam p = Offering(kQVAddCalibFile);
  Ctrl ctrl(kQVGUICtrlAddCalibParam);
  Answer(ctrl, kQVAddCalibFile, "", "");
  int32_t unchanged = 1;
  ASSERT_EQ(p.FromCtrlData(&unchanged, &ctrl.d), 1);
  EXPECT_STREQ(p.strFile, "QVSet_XML_240305_140709_042.qvs");
  EXPECT_EQ(unchanged, 0);
}

TEST(QVAgentPanelsTest, FoldersGetTheirTrailingSlash) {
  const struct {
    const char* sent;
    const char* taken;
    int32_t unchanged;
  } cases[] = {{"/data/hall", "/data/hall/", 0}, {"/data/hall/", "/data/hall/", 1}, {"", "", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    SQVAddCalibParam p = Offering(kQVAddCalibFolder);
    Ctrl ctrl(kQVGUICtrlAddCalibParam);
    Answer(ctrl, kQVAddCalibFolder, "", c.sent);
    int32_t unchanged = -5;
    ASSERT_EQ(p.FromCtrlData(&unchanged, &ctrl.d), 1);
    EXPECT_STREQ(p.strFolder, c.taken);
    EXPECT_STREQ(p.strFile, "Hall.qvs");  // not requested: untouched
    EXPECT_EQ(unchanged, c.unchanged);
  }
}

TEST(QVAgentPanelsTest, PartsThatAreNotOfferedAreIgnoredAndReported) {
  SQVAddCalibParam p = Offering(kQVAddCalibFile);
  Ctrl ctrl(kQVGUICtrlAddCalibParam);
  Answer(ctrl, kQVAddCalibFile | kQVAddCalibDesc, "Dome.qvs", "", u"Kuppel");
  int32_t unchanged = 1;
  ASSERT_EQ(p.FromCtrlData(&unchanged, &ctrl.d), 1);
  EXPECT_STREQ(p.strFile, "Dome.qvs");
  EXPECT_EQ(std::u16string(p.strDesc), u"Nordwand");
  EXPECT_EQ(unchanged, 0);

  // Everything offered and sent as it is accepted: the flag stays 1.
  p = Offering(kQVAddCalibFile | kQVAddCalibFolder | kQVAddCalibDesc);
  Answer(ctrl, kQVAddCalibFile | kQVAddCalibDesc, "Dome.qvs", "", u"Kuppel");
  ASSERT_EQ(p.FromCtrlData(&unchanged, &ctrl.d), 1);
  EXPECT_EQ(std::u16string(p.strDesc), u"Kuppel");
  EXPECT_STREQ(p.strFolder, "/srv/calib/");
  EXPECT_EQ(unchanged, 1);
}

TEST(QVAgentPanelsTest, TextsTooLongForTheirFieldsAreRefused) {
  const int32_t all = kQVAddCalibFile | kQVAddCalibFolder | kQVAddCalibDesc;
  const struct {
    const char* what;
    std::string file, folder;
    std::u16string desc;
    bool fileTaken, folderTaken, descTaken;
  } cases[] = {
      // No end mark inside the field.
      {"file 260", std::string(260, 'f'), "/d/", u"x", false, true, true},
      {"folder 260", "a.qvs", std::string(260, 'd'), u"x", true, false, true},
      {"desc 128", "a.qvs", "/d/", std::u16string(128, u'w'), true, true, false},
      // Fits, but not with what must be appended.
      {"file 256", std::string(256, 'f'), "/d/", u"x", false, true, true},
      {"folder 259", "a.qvs", std::string(259, 'd'), u"x", true, false, true},
      // The longest that fit.
      {"file 255", std::string(255, 'f'), std::string(258, 'd'), std::u16string(127, u'w'), true, true, true},
      {"file 259 .qvs", std::string(255, 'f') + ".qvs", "/d/", u"x", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SQVAddCalibParam p = Offering(all);
    const SQVAddCalibParam before = p;
    Ctrl ctrl(kQVGUICtrlAddCalibParam);
    Answer(ctrl, all, c.file, c.folder, c.desc);
    int32_t unchanged = 1;
    ASSERT_EQ(p.FromCtrlData(&unchanged, &ctrl.d), 1);
    const bool anyRefused = !c.fileTaken || !c.folderTaken || !c.descTaken;
    if (anyRefused) {
      EXPECT_EQ(unchanged, 0);
    }
    if (c.fileTaken) {
      EXPECT_EQ(std::string(p.strFile).substr(0, std::min<size_t>(c.file.size(), 255)),
                c.file.substr(0, std::min<size_t>(c.file.size(), 255)));
      EXPECT_LT(std::strlen(p.strFile), 260u);
    } else {
      EXPECT_STREQ(p.strFile, before.strFile);
    }
    if (!c.folderTaken) {
      EXPECT_STREQ(p.strFolder, before.strFolder);
    } else if (c.folder.size() > 3) {
      EXPECT_EQ(std::strlen(p.strFolder), c.folder.size() + 1);
    }
    EXPECT_EQ(std::u16string(p.strDesc), c.descTaken ? c.desc : std::u16string(u"Nordwand"));
  }
}

TEST(QVAgentPanelsTest, SaveChoicesRoundTripThroughTheirPanel) {
  const SQVAddCalibParam offered = Offering(kQVAddCalibFile | kQVAddCalibFolder | kQVAddCalibDesc);
  Ctrl ctrl(kQVGUICtrlAddCalibParam);
  ASSERT_EQ(offered.ToCtrlData(&ctrl.d), 1);
  ctrl.SetWord(4, kQVAddCalibFile | kQVAddCalibFolder | kQVAddCalibDesc);  // the user accepts all
  SQVAddCalibParam taken{};
  taken.fParam = offered.fParam;
  int32_t unchanged = 0;
  ASSERT_EQ(taken.FromCtrlData(&unchanged, &ctrl.d), 1);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(std::memcmp(&taken, &offered, sizeof taken), 0);
}

// ---------------------------------------------------------------------------
// Brightness and threshold sliders (type 4)

TEST(QVAgentPanelsTest, BrightnessSliderShowsTheValueInForce) {
  const struct {
    float m, k;
    int32_t flags;
    std::vector<int32_t> init;
    float work;
  } cases[] = {
      {0.4f, 0.5f, 0x11, {0, 100, 10, 40, 70, 0x11}, 0.7f},
      {0.125f, 0.0f, 0, {0, 100, 10, 13, 13, 0}, 0.125f},  // halves away from zero
      {0.8f, -0.5f, 2, {0, 100, 10, 80, 40, 2}, 0.4f},
      {1.5f, 0.0f, 0, {0, 100, 10, 150, 100, 0}, 1.5f},  // the current position is clamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << " " << c.k);
    SQVAutoLevel level{};
    level.brightMeasured = c.m;
    level.brightManualCorr = c.k;
    level.fPanelFlags = c.flags;
    Ctrl ctrl(kQVGUICtrlSlider);
    ASSERT_EQ(level.ToCtrlData(&ctrl.d), 1);
    EXPECT_EQ(ctrl.Words(6), c.init);
    ASSERT_GE(ctrl.d.workSize, 4u);
    EXPECT_FLOAT_EQ(ctrl.WorkFloat(), c.work);
  }
}

TEST(QVAgentPanelsTest, ThresholdAndLineWidthSliders) {
  SQVAutoThreshold t{};
  t.thresMeasured = 0.4f;
  t.thresCorrVal = 0.5f;
  t.thresLnWidth = 5;
  t.thresLnWidthMax = 9;
  Ctrl ctrl(kQVGUICtrlSlider);
  ASSERT_EQ(t.ToCtrlData(&ctrl.d, kQVPanelKindAutoThreshold), 1);
  EXPECT_EQ(ctrl.Words(6), (std::vector<int32_t>{0, 100, 10, 40, 70, 0}));
  EXPECT_FLOAT_EQ(ctrl.WorkFloat(), 0.7f);

  ASSERT_EQ(t.ToCtrlData(&ctrl.d, kQVPanelKindLineWidth), 1);
  EXPECT_EQ(ctrl.Words(6), (std::vector<int32_t>{1, 9, 2, 5, 5, 0}));
  EXPECT_FLOAT_EQ(ctrl.WorkFloat(), 0.5f);

  EXPECT_EQ(t.ToCtrlData(&ctrl.d, kQVPanelKindAutoLevel), -1);
}

TEST(QVAgentPanelsTest, ThresholdTakenBackSetsTheCorrectionThatGivesTheSliderValue) {
  const struct {
    float m, k, w;
    float kAfter;
    int32_t unchanged;
  } cases[] = {
      {0.4f, 0.5f, 0.4f, 0.0f, 0},    // back to the measured value: no correction
      {0.4f, 0.5f, 0.7f, 0.5f, 1},    // the value in force: untouched
      {0.4f, 0.0f, 0.7f, 0.5f, 0},    {0.4f, 0.0f, 0.2f, -0.5f, 0}, {1.0f, 0.0f, 0.8f, -0.2f, 0},
      {0.0f, 0.0f, 0.3f, 0.3f, 0},    // below m nothing to scale: upwards still works
      {1.0f, -0.5f, 1.0f, 0.0f, 0},   // no room above m
      {0.4f, 0.0f, 1.7f, 1.0f, 0},    // clamped to 1
      {0.4f, 0.0f, -2.0f, -1.0f, 0},  // clamped to 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << " " << c.k << " " << c.w);
    SQVAutoThreshold t{};
    t.thresMeasured = c.m;
    t.thresCorrVal = c.k;
    Ctrl ctrl(kQVGUICtrlSlider);
    ctrl.SetWork(c.w);
    int32_t unchanged = -5;
    ASSERT_EQ(t.FromCtrlData(&unchanged, &ctrl.d, kQVPanelKindAutoThreshold), 1);
    EXPECT_NEAR(t.thresCorrVal, c.kAfter, 1e-6);
    EXPECT_EQ(unchanged, c.unchanged);
  }
}

TEST(QVAgentPanelsTest, LineWidthTakenBackIsRoundedOntoItsRange) {
  const struct {
    float w;
    int32_t s;
    int32_t unchanged;
  } cases[] = {{0.5f, 5, 1}, {0.75f, 7, 0}, {0.0f, 1, 0}, {1.0f, 9, 0}, {0.5625f, 6, 0}, {3.0f, 9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    SQVAutoThreshold t{};
    t.thresLnWidth = 5;
    t.thresLnWidthMax = 9;
    Ctrl ctrl(kQVGUICtrlSlider);
    ctrl.SetWork(c.w);
    int32_t unchanged = -5;
    ASSERT_EQ(t.FromCtrlData(&unchanged, &ctrl.d, kQVPanelKindLineWidth), 1);
    EXPECT_EQ(t.thresLnWidth, c.s);
    EXPECT_EQ(unchanged, c.unchanged);
  }
}

TEST(QVAgentPanelsTest, ThresholdRefusesWhatItCannotTakeBack) {
  SQVAutoThreshold t{};
  t.thresMeasured = 0.4f;
  t.thresCorrVal = 0.25f;
  t.thresLnWidth = 3;
  t.thresLnWidthMax = 9;
  const SQVAutoThreshold before = t;
  int32_t unchanged = -5;

  Ctrl noWork(kQVGUICtrlSlider);
  EXPECT_EQ(t.FromCtrlData(&unchanged, &noWork.d, kQVPanelKindAutoThreshold), -1);
  Ctrl shortWork(kQVGUICtrlSlider);
  ASSERT_EQ(QVCreateWorkBuffer(&shortWork.d, 2, nullptr), 1);
  EXPECT_EQ(t.FromCtrlData(&unchanged, &shortWork.d, kQVPanelKindAutoThreshold), -1);
  Ctrl notANumber(kQVGUICtrlSlider);
  notANumber.SetWork(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(t.FromCtrlData(&unchanged, &notANumber.d, kQVPanelKindAutoThreshold), -1);
  EXPECT_EQ(t.FromCtrlData(&unchanged, &notANumber.d, kQVPanelKindLineWidth), -1);
  Ctrl good(kQVGUICtrlSlider);
  good.SetWork(0.9f);
  EXPECT_EQ(t.FromCtrlData(&unchanged, &good.d, kQVPanelKindAutoLevel), -1);
  Ctrl other(kQVGUICtrlValuePair);
  ASSERT_EQ(QVCreateWorkBuffer(&other.d, 4, nullptr), 1);
  EXPECT_EQ(t.FromCtrlData(&unchanged, &other.d, kQVPanelKindAutoThreshold), -1);
  EXPECT_EQ(t.FromCtrlData(&unchanged, nullptr, kQVPanelKindAutoThreshold), 0);
  EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
  EXPECT_EQ(unchanged, 1);
}

// ---------------------------------------------------------------------------
// Factor setting (types 4 and 61) and the value pair (type 8)

SQVFactorParam Factor(float f) {
  SQVFactorParam p{};
  p.bubbleAreaSz = f;
  p.fBubbleParamEdit = 0x2D;  // only the low three bits travel: 5
  p.bubblePadding = 12;
  p.bubbleCropL = 1;
  p.bubbleCropT = 2;
  p.bubbleCropR = 3;
  p.bubbleCropB = 4;
  p.panelValue[0] = 77;
  p.panelValue[1] = -8;
  return p;
}

TEST(QVAgentPanelsTest, FactorSliderPositionsTheFactorOnOneToHundred) {
  const struct {
    float f;
    int32_t p;
    float u;
  } cases[] = {{5.05f, 50, 0.5f}, {0.1f, 1, 0.0f}, {10.0f, 100, 1.0f}, {0.0f, 1, 0.0f}, {20.0f, 100, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    Ctrl ctrl(kQVGUICtrlSlider);
    ASSERT_EQ(Factor(c.f).ToCtrlData(&ctrl.d), 1);
    EXPECT_EQ(ctrl.Words(6), (std::vector<int32_t>{1, 100, 5, c.p, c.p, 0}));
    EXPECT_NEAR(ctrl.WorkFloat(), c.u, 1e-6);
  }
}

TEST(QVAgentPanelsTest, FactorPanelCarriesTheRecordsFurtherValues) {
  Ctrl ctrl(kQVGUICtrlFactorSlider);
  std::memset(ctrl.d.initBuffer, 0xEE, ctrl.d.initSize);
  ASSERT_EQ(Factor(5.05f).ToCtrlData(&ctrl.d), 1);
  EXPECT_EQ(ctrl.Words(8), (std::vector<int32_t>{1, 100, 5, 50, 50, 0, 5, 0}));
  EXPECT_FLOAT_EQ(ctrl.InitFloat(32), 0.5f);
  EXPECT_EQ(ctrl.Word(36), 12);
  EXPECT_EQ(ctrl.Word(40), 1);
  EXPECT_EQ(ctrl.Word(44), 2);
  EXPECT_EQ(ctrl.Word(48), 3);
  EXPECT_EQ(ctrl.Word(52), 4);
  EXPECT_EQ(ctrl.Word(56), 1);
  EXPECT_EQ(ctrl.Word(60), 77);
  EXPECT_EQ(ctrl.Word(64), -8);
  EXPECT_EQ(ctrl.d.workBuffer, nullptr);

  SQVFactorParam negative = Factor(1.0f);
  negative.bubblePadding = -4;
  ASSERT_EQ(negative.ToCtrlData(&ctrl.d), 1);
  EXPECT_EQ(ctrl.Word(36), 0);
}

TEST(QVAgentPanelsTest, PairPanelHoldsItsFixedWordsAndThePair) {
  const int32_t pair[2] = {-1, 7};
  Ctrl ctrl(kQVGUICtrlValuePair);
  ASSERT_EQ(QVCreateWorkBuffer(&ctrl.d, 64, nullptr), 1);  // a larger buffer stays
  ASSERT_EQ(QVPairToCtrlData(pair, &ctrl.d), 1);
  EXPECT_EQ(ctrl.Words(5), (std::vector<int32_t>{3, 0, 4, 0, 2}));
  EXPECT_EQ(ctrl.d.workSize, 64u);
  EXPECT_EQ(std::memcmp(ctrl.d.workBuffer, pair, sizeof pair), 0);
}

}  // namespace
