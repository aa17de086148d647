// Round-cave parameters: defaults, and the exchange of the measurement and
// adjustment blocks with the front end through control data 19 and 20.

#include "core/records/params/QVRoundCaveParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Control data as the front end hands it back: the type's init buffer (with
// the given contents) and a work buffer holding block.
class CtrlData {
 public:
  CtrlData(uint32_t type, const void* block, size_t size) {
    EXPECT_EQ(data_.CreateInitBuffer(type, nullptr, 0), 1);
    if (block != nullptr) {
      EXPECT_EQ(QVCreateWorkBuffer(&data_, size, block), 1);
    }
  }
  ~CtrlData() { QVDestroy(&data_); }
  SQVUMA_GUICtrlData* operator->() { return &data_; }
  SQVUMA_GUICtrlData* get() { return &data_; }

 private:
  SQVUMA_GUICtrlData data_{};
};

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

TEST(QVRoundCaveParamTest, DefaultsOfBothBlocks) {
  SQVRoundCaveParam p;
  std::memset(static_cast<void*>(&p), 0x5A, sizeof(p));
  p.SetDefaults();
  const SQVRoundCaveMeasure& m = p.measure;
  EXPECT_EQ(m.Radius, 3000.0f);
  EXPECT_EQ(m.HeightCenter85, 3000.0f);
  EXPECT_EQ(m.Height85, 2700.0f);
  EXPECT_EQ(m.ChordWidth, 1800.0f);
  EXPECT_EQ(m.Angle, -25.0f);
  EXPECT_EQ(m.AxisY, 1500.0f);
  EXPECT_EQ(m.Portrait, 0);
  EXPECT_EQ(m.TrackerPort, 900);
  EXPECT_EQ(m.DefaultX, 0.0f);
  EXPECT_EQ(m.DefaultY, 1700.0f);
  EXPECT_EQ(m.DefaultZ, 0.0f);
  EXPECT_EQ(m.RightEye, 0);
  EXPECT_EQ(m.ProjectorY, 0.0f);
  EXPECT_EQ(m.ProjectorZ, 6000.0f);
}

// Type 20 after the defaults: 60 bytes of which only Blacklevel (0.1),
// LeftEdge and RightEdge (0.3) are not zero.
TEST(QVRoundCaveParamTest, ToCtrlDataOfTheDefaultAdjustmentBlock) {
  SQVRoundCaveParam p;
  CtrlData ctrl(kQVGUICtrlRoundCaveAdjust, nullptr, 0);
  ASSERT_EQ(p.ToCtrlData(ctrl.get()), 1);
  ASSERT_EQ(ctrl->workSize, 60u);
  float values[15];
  std::memcpy(values, ctrl->workBuffer, 60);
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    const float expected = i == 12 ? 0.1f : (i == 13 || i == 14) ? 0.3f : 0.0f;
    EXPECT_EQ(values[i], expected);
  }
}

// Whatever the buffers held, ToCtrlData leaves the limits table in the init
// buffer and a work buffer of exactly the block's size.
TEST(QVRoundCaveParamTest, ToCtrlDataAlwaysRewritesTheLimitsAndSizesTheWorkBuffer) {
  SQVRoundCaveParam p;
  p.measure.Radius = 4321.0f;
  p.adjust.HPos = -0.5f;
  const float expectedLimits[12] = {500, 20000, 500, 6000, 500, 6000, 500, 10000, -180, 180, 0, 10000};
  struct Case {
    uint32_t type;
    size_t workBefore;  // 0: none
    const void* block;
    size_t size;
  };
  const Case cases[] = {
      {kQVGUICtrlRoundCaveMeasure, 0, &p.measure, 56},  {kQVGUICtrlRoundCaveMeasure, 200, &p.measure, 56},
      {kQVGUICtrlRoundCaveMeasure, 10, &p.measure, 56}, {kQVGUICtrlRoundCaveAdjust, 0, &p.adjust, 60},
      {kQVGUICtrlRoundCaveAdjust, 56, &p.adjust, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " over " << c.workBefore);
    const std::vector<uint8_t> junk(c.workBefore == 0 ? 1 : c.workBefore, 0xEE);
    CtrlData ctrl(c.type, c.workBefore == 0 ? nullptr : junk.data(), c.workBefore);
    std::memset(ctrl->initBuffer, 0x77, ctrl->initSize);
    ASSERT_EQ(p.ToCtrlData(ctrl.get()), 1);
    EXPECT_EQ(ctrl->type, c.type);
    ASSERT_EQ(ctrl->initSize, 48u);
    EXPECT_EQ(Bytes(ctrl->initBuffer, 48), Bytes(expectedLimits, 48));
    ASSERT_EQ(ctrl->workSize, c.size);
    EXPECT_EQ(Bytes(ctrl->workBuffer, c.size), Bytes(c.block, c.size));
  }
}

TEST(QVRoundCaveParamTest, OtherTypesAndMissingBuffersChangeNothing) {
  SQVRoundCaveParam p;
  const SQVRoundCaveParam before = p;
  SQVRoundCaveMeasure m{};
  CtrlData type18(18, &m, sizeof(m));
  const std::vector<uint8_t> init18 = Bytes(type18->initBuffer, type18->initSize);
  EXPECT_EQ(p.ToCtrlData(type18.get()), -1);
  EXPECT_EQ(Bytes(type18->initBuffer, type18->initSize), init18);
  EXPECT_EQ(type18->workSize, sizeof(m));
  EXPECT_EQ(p.FromCtrlData(type18.get()), -1);
  EXPECT_EQ(p.ToCtrlData(nullptr), 0);
  EXPECT_EQ(p.FromCtrlData(nullptr), 0);

  CtrlData noWork(kQVGUICtrlRoundCaveMeasure, nullptr, 0);
  EXPECT_EQ(p.FromCtrlData(noWork.get()), 0);
  const float shortBlock[4] = {1, 2, 3, 4};
  CtrlData shortWork(kQVGUICtrlRoundCaveAdjust, shortBlock, sizeof(shortBlock));
  EXPECT_EQ(p.FromCtrlData(shortWork.get()), 0);
  SQVUMA_GUICtrlData noInit{};
  noInit.type = kQVGUICtrlRoundCaveMeasure;
  EXPECT_EQ(p.ToCtrlData(&noInit), 0);
  EXPECT_EQ(noInit.workBuffer, nullptr);
  EXPECT_EQ(std::memcmp(&p, &before, sizeof(p)), 0);
}

// The six geometry values are clamped to the table, even when the init
// buffer the front end sent back says otherwise; NaN takes the minimum. The
// other values are taken as they are.
TEST(QVRoundCaveParamTest, FromCtrlDataClampsTheMeasurementToTheTable) {
  struct Case {
    const char* name;
    float SQVRoundCaveMeasure::*field;
    float sent;
    float taken;
  };
  const Case cases[] = {
      {"Radius below", &SQVRoundCaveMeasure::Radius, 100.0f, 500.0f},
      {"Radius above", &SQVRoundCaveMeasure::Radius, 25000.0f, 20000.0f},
      {"Radius inside", &SQVRoundCaveMeasure::Radius, 7000.0f, 7000.0f},
      {"HeightCenter85 above", &SQVRoundCaveMeasure::HeightCenter85, 6000.5f, 6000.0f},
      {"Height85 below", &SQVRoundCaveMeasure::Height85, -1.0f, 500.0f},
      {"ChordWidth above", &SQVRoundCaveMeasure::ChordWidth, 1e9f, 10000.0f},
      {"Angle below", &SQVRoundCaveMeasure::Angle, -181.0f, -180.0f},
      {"Angle at its maximum", &SQVRoundCaveMeasure::Angle, 180.0f, 180.0f},
      {"AxisY below", &SQVRoundCaveMeasure::AxisY, -0.5f, 0.0f},
      {"Radius NaN", &SQVRoundCaveMeasure::Radius, kNaN, 500.0f},
      {"Angle NaN", &SQVRoundCaveMeasure::Angle, kNaN, -180.0f},
      {"AxisY infinite", &SQVRoundCaveMeasure::AxisY, std::numeric_limits<float>::infinity(), 10000.0f},
      {"DefaultY unlimited", &SQVRoundCaveMeasure::DefaultY, 1e9f, 1e9f},
      {"ProjectorZ unlimited", &SQVRoundCaveMeasure::ProjectorZ, -5.0f, -5.0f},
  };
  // Limits the front end widened: not used.
  const float forged[12] = {0, 1e9f, 0, 1e9f, 0, 1e9f, 0, 1e9f, -1e9f, 1e9f, -1e9f, 1e9f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVRoundCaveParam sent;
    sent.measure.Portrait = 1;
    sent.measure.TrackerPort = 4711;
    sent.measure.*c.field = c.sent;
    CtrlData ctrl(kQVGUICtrlRoundCaveMeasure, &sent.measure, sizeof(sent.measure));
    std::memcpy(ctrl->initBuffer, forged, sizeof(forged));
    SQVRoundCaveParam p;
    p.adjust.HPos = 0.25f;
    ASSERT_EQ(p.FromCtrlData(ctrl.get()), 1);
    EXPECT_EQ(p.measure.*c.field, c.taken);
    EXPECT_EQ(p.measure.Portrait, 1);
    EXPECT_EQ(p.measure.TrackerPort, 4711);
    EXPECT_EQ(p.adjust.HPos, 0.25f);  // the other block stays
  }
}

TEST(QVRoundCaveParamTest, FromCtrlDataClampsTheAdjustment) {
  struct Case {
    const char* name;
    float SQVRoundCaveAdjust::*field;
    float sent;
    float taken;
  };
  const Case cases[] = {
      {"HSize above", &SQVRoundCaveAdjust::HSize, 1.5f, 1.0f},
      {"LeftEdge below", &SQVRoundCaveAdjust::LeftEdge, -0.2f, 0.0f},
      {"HPos below", &SQVRoundCaveAdjust::HPos, -3.0f, -1.0f},
      {"Rotation inside", &SQVRoundCaveAdjust::Rotation, -0.75f, -0.75f},
      {"Blacklevel below", &SQVRoundCaveAdjust::Blacklevel, -1.0f, 0.0f},
      {"RightEdge above", &SQVRoundCaveAdjust::RightEdge, 2.0f, 1.0f},
      {"VBarrel NaN", &SQVRoundCaveAdjust::VBarrel, kNaN, 0.0f},
      {"RightEdge NaN", &SQVRoundCaveAdjust::RightEdge, kNaN, 0.0f},
      {"VCushion -infinity", &SQVRoundCaveAdjust::VCushion, -std::numeric_limits<float>::infinity(), -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVRoundCaveParam sent;
    sent.adjust.*c.field = c.sent;
    CtrlData ctrl(kQVGUICtrlRoundCaveAdjust, &sent.adjust, sizeof(sent.adjust));
    SQVRoundCaveParam p;
    p.measure.Radius = 1234.0f;
    ASSERT_EQ(p.FromCtrlData(ctrl.get()), 1);
    EXPECT_EQ(p.adjust.*c.field, c.taken);
    EXPECT_EQ(p.measure.Radius, 1234.0f);
  }
}

TEST(QVRoundCaveParamTest, ValuesRoundTripThroughBothTypes) {
  SQVRoundCaveParam p;
  p.measure.Radius = 4000.0f;
  p.measure.RightEye = 1;
  p.adjust.VTrapezoid = -0.125f;
  for (uint32_t type : {kQVGUICtrlRoundCaveMeasure, kQVGUICtrlRoundCaveAdjust}) {
    CtrlData ctrl(type, nullptr, 0);
    ASSERT_EQ(p.ToCtrlData(ctrl.get()), 1);
    SQVRoundCaveParam back;
    ASSERT_EQ(back.FromCtrlData(ctrl.get()), 1);
    if (type == kQVGUICtrlRoundCaveMeasure) {
      EXPECT_EQ(std::memcmp(&back.measure, &p.measure, sizeof(p.measure)), 0);
    } else {
      EXPECT_EQ(std::memcmp(&back.adjust, &p.adjust, sizeof(p.adjust)), 0);
    }
  }
}

}  // namespace
