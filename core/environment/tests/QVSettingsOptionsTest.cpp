// The processing, run-time and device sections of the settings file: each
// table against its key list, then the rules of each section through small
// files read by the real reader into a set-up environment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVSettingsFile.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"

namespace {

using namespace qvenvtest;

const SQVSettingsSection* FindSection(std::string_view path) {
  for (const SQVSettingsSection& section : QVSettingsSections()) {
    if (path == section.path) return &section;
  }
  return nullptr;
}

// Every section's keys, in reading order. A row lost or moved in a table
// shows here.
TEST(SettingsOptionTablesTest, EachSectionHasItsKeysInReadingOrder) {
  struct Expected {
    const char* path;
    std::vector<std::string> keys;
  };
  const Expected expected[] = {
      {"ProcessOptions/GeometricCorrection/Common", {"bUseVignetteEffectFilter", "RelMaxTriangleEdgeSize"}},
      {"ProcessOptions/GeometricCorrection/LoD",
       {"bWithLNSHyp",
        "bExtLoD0Hyp",
        "bRegularise",
        "bUseContourBasedEdgeBlend",
        "bUseHighQualityEdgeBlend",
        "bUsePointBasedC2PMapping",
        "EdgeBlendLinearisationFactor",
        "validBubbleSzFactor",
        "minBubbleDimSz",
        "validateBubblePolyOrder",
        "validateBubbleDimDiffMax",
        "bValidateBubbleOneSide",
        "tExtLoD0Extrapolation",
        "maxExtLoD0ExtrapolateError",
        "maxExtLod0ExtrapolateIterateQ",
        "maxExtLoD0GridPtExtrapolateDist",
        "maxExtLoD0ExtrapolateLinearizeAngle",
        "extLoD0PolyPolyOrder",
        "bExtLoD0FillOneByOne",
        "qStagePerSector",
        "qHomoHypothesis",
        "bEraseBadSector",
        "maxAngleDiff",
        "P2CGenFltSz",
        "P2CGenSigma",
        "bExtrapolateAbsentBubbles",
        "bDetectOutsideCamSpace",
        "qExtLoD0PtsPerQuarter",
        "qPtsPerQuarter",
        "MaxBubbleExtrapolateDist",
        "AreaSizeFactor",
        "bFilterLineImages",
        "bExtAreaDetection",
        "bExtLineDetection",
        "bSaveIndividualPrjCalib",
        "CameraImagePerSampleQ",
        "tExtBubbleDetectMethod",
        "bubbleDetectCalcNoise"}},
      {"ProcessOptions/GeometricCorrection/Regularise",
       {"fLengthCut", "fAngleCut", "fLengthSmooth", "fAngleSmooth"}},
  };
  std::vector<std::string> order;
  for (const SQVSettingsSection& section : QVSettingsSections()) order.emplace_back(section.path);
  size_t previous = 0;
  for (const Expected& e : expected) {
    const SQVSettingsSection* section = FindSection(e.path);
    ASSERT_NE(section, nullptr) << e.path;
    std::vector<std::string> keys;
    for (const SQVSettingKey& key : section->keys) keys.emplace_back(key.name);
    EXPECT_EQ(keys, e.keys) << e.path;
    // The sections themselves are read in this order.
    const size_t at = static_cast<size_t>(std::find(order.begin(), order.end(), e.path) - order.begin());
    EXPECT_GE(at, previous) << e.path;
    previous = at;
  }
}

class SettingsOptionsTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    SQVSettingsRecords::Init(records_);
    file_ = Root() / "Nuvexa.ini";
  }

 public:
  int Load(const std::string& sections) {
    WriteBytes(file_, "<?xml version=\"1.0\"?>\n<Qelvar><Nuvexa>\n" + sections + "\n</Nuvexa></Qelvar>\n");
    return QVLoadSettingsFile(env_, records_, file_);
  }

  SQVGeomCorrParam GeomCorr() {
    SQVGeomCorrParam param{};
    EXPECT_EQ(env_.blocks.GetGeomCorrParam(&param, 5000), 1);
    return param;
  }

  SQVSettingsRecords records_;
  fs::path file_;
};

// A value read from the records or the environment after a reading.
using Probe = std::function<double(SettingsOptionsTest&)>;

struct ValueCase {
  std::string section;  // what goes below Nuvexa
  Probe probe;
  double expected;
};

// ---- geometric correction ----

TEST_F(SettingsOptionsTest, WithoutGeometricCorrectionEveryBlockHasItsDefaults) {
  // Something else in the environment first, to see that the block is set.
  SQVGeomCorrParam other{};
  ASSERT_EQ(env_.blocks.SetGeomCorrParam(other), 1);
  records_.options.extrapolate.tExtrapolate = 99;
  ASSERT_EQ(Load("<ProcessOptions/>"), 1);

  SQVGeomCorrParam defaults;
  SQVGeomCorrParam::Init(defaults);
  SQVGeomCorrParam::Normalize(defaults);
  const SQVGeomCorrParam stored = GeomCorr();
  EXPECT_EQ(std::memcmp(&stored, &defaults, sizeof(defaults)), 0);

  const SQVExtrapolateParam& extrapolate = records_.options.extrapolate;
  EXPECT_EQ(extrapolate.tExtrapolate, 6);
  EXPECT_EQ(extrapolate.qGridPtExtrapolateDist, -1);
  EXPECT_EQ(extrapolate.gridPtExtrapolatePolyOrder, 4);
  EXPECT_FLOAT_EQ(extrapolate.bubbleValidateAbsDimDiffMax, 3.0f);
  EXPECT_EQ(extrapolate.bubbleValidatePolyOrder, 1);
  EXPECT_EQ(extrapolate.fExtParam, 30u) << "the settings defaults";

  EXPECT_EQ(records_.options.geomCorrCommon.bUseVignetteEffectFilter, 0);
  EXPECT_FLOAT_EQ(records_.options.geomCorrCommon.RelMaxTriangleEdgeSize, 0.01f);
  EXPECT_FLOAT_EQ(records_.options.regularise.fLengthCut, 2.0f);
  EXPECT_FLOAT_EQ(records_.options.regularise.fAngleSmooth, 1.0f);
}

TEST_F(SettingsOptionsTest, GeometricCorrectionCommonIsKeptWithoutItsSection) {
  records_.options.geomCorrCommon = {7, 0.5f};
  ASSERT_EQ(Load("<ProcessOptions><GeometricCorrection><LoD/></GeometricCorrection></ProcessOptions>"), 1);
  EXPECT_EQ(records_.options.geomCorrCommon.bUseVignetteEffectFilter, 7);
  EXPECT_FLOAT_EQ(records_.options.geomCorrCommon.RelMaxTriangleEdgeSize, 0.5f);

  // With the section, a missing key takes its default.
  ASSERT_EQ(Load("<ProcessOptions><GeometricCorrection><Common RelMaxTriangleEdgeSize=\"2.5\"/>"
                 "</GeometricCorrection></ProcessOptions>"),
            1);
  EXPECT_EQ(records_.options.geomCorrCommon.bUseVignetteEffectFilter, 0);
  EXPECT_FLOAT_EQ(records_.options.geomCorrCommon.RelMaxTriangleEdgeSize, 1.0f);
}

TEST_F(SettingsOptionsTest, GeometricCorrectionRules) {
  auto lod = [](const std::string& attributes) {
    return "<ProcessOptions><GeometricCorrection><LoD " + attributes + "/></GeometricCorrection></ProcessOptions>";
  };
  auto regularise = [](const std::string& attributes) {
    return "<ProcessOptions><GeometricCorrection><Regularise " + attributes +
           "/></GeometricCorrection></ProcessOptions>";
  };
  const Probe minBubble = [](SettingsOptionsTest& t) { return t.GeomCorr().minBubbleDimSz; };
  const Probe method = [](SettingsOptionsTest& t) { return t.records_.options.extrapolate.tExtrapolate; };
  const Probe detect = [](SettingsOptionsTest& t) { return t.GeomCorr().tExtBubbleDetectMethod; };
  const Probe angle = [](SettingsOptionsTest& t) { return t.GeomCorr().maxAngleDiff; };
  const Probe gridDist = [](SettingsOptionsTest& t) {
    return t.records_.options.extrapolate.qGridPtExtrapolateDist;
  };
  const ValueCase cases[] = {
      {lod("minBubbleDimSz=\"10\""), minBubble, 5.0},
      {lod("minBubbleDimSz=\"1\""), minBubble, 1.0},
      {lod("minBubbleDimSz=\"0\""), minBubble, 1.0},
      {lod(""), minBubble, 3.0},
      {lod("tExtLoD0Extrapolation=\"9\""), method, 2},
      {lod("tExtLoD0Extrapolation=\"-1\""), method, 2},
      {lod("tExtLoD0Extrapolation=\"8\""), method, 8},
      {lod("tExtLoD0Extrapolation=\"0\""), method, 0},
      {lod("tExtLoD0Extrapolation=\"x\""), method, 6},
      {lod("tExtBubbleDetectMethod=\"2\""), detect, 3},
      {lod("tExtBubbleDetectMethod=\"1\""), detect, 1},
      {lod("tExtBubbleDetectMethod=\"3\""), detect, 0},
      {lod("tExtBubbleDetectMethod=\"abc\""), detect, 0},
      {lod("maxExtLoD0GridPtExtrapolateDist=\"-7\""), gridDist, -1},
      {lod("maxExtLoD0GridPtExtrapolateDist=\"12\""), gridDist, 12},
      {lod("maxExtLoD0ExtrapolateLinearizeAngle=\"200\""),
       [](SettingsOptionsTest& t) { return t.GeomCorr().maxExtLoD0ExtrapolateLinearizeAngle; }, 180},
      {lod("maxAngleDiff=\"30\""), angle, 30.0},
      // Whole degrees: half to even before it is held as a float.
      {lod("maxAngleDiff=\"30.5\""), angle, 30.0},
      {lod("maxAngleDiff=\"31.5\""), angle, 32.0},
      {lod("maxAngleDiff=\"-3\""), angle, 0.0},
      {lod("validateBubbleDimDiffMax=\"0.01\""),
       [](SettingsOptionsTest& t) { return t.records_.options.extrapolate.bubbleValidateAbsDimDiffMax; }, 0.1f},
      {lod("extLoD0PolyPolyOrder=\"0\" validateBubblePolyOrder=\"3\""),
       [](SettingsOptionsTest& t) {
         return t.records_.options.extrapolate.gridPtExtrapolatePolyOrder * 10 +
                t.records_.options.extrapolate.bubbleValidatePolyOrder;
       },
       13},
      {lod("AreaSizeFactor=\"0.2\""), [](SettingsOptionsTest& t) { return t.GeomCorr().AreaSizeFactor; },
       0.5f},
      {lod("maxExtLoD0ExtrapolateError=\"0\""),
       [](SettingsOptionsTest& t) { return t.GeomCorr().maxExtLoD0ExtrapolateError; }, 1e-7f},
      {lod("bubbleDetectCalcNoise=\"-4.25\""),
       [](SettingsOptionsTest& t) { return t.GeomCorr().bubbleDetectCalcNoise; }, -4.25},
      {lod("bRegularise=\"-1\" EdgeBlendLinearisationFactor=\"150\""),
       [](SettingsOptionsTest& t) { return t.GeomCorr().bRegularise * 1000 + t.GeomCorr().EdgeBlendLinearisationFactor; },
       1100},
      {regularise("fLengthCut=\"-1\""),
       [](SettingsOptionsTest& t) { return t.records_.options.regularise.fLengthCut; }, 0.0},
      {regularise("fAngleSmooth=\"4.5\""),
       [](SettingsOptionsTest& t) { return t.records_.options.regularise.fAngleSmooth; }, 4.5},
  };
  for (const ValueCase& c : cases) {
    ASSERT_EQ(Load(c.section), 1) << c.section;
    EXPECT_DOUBLE_EQ(c.probe(*this), c.expected) << c.section;
  }
}

}  // namespace
