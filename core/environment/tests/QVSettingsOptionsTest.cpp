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
#include "core/environment/QVSettingsSectionGroups.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "core/runtime/records/QVContentCacheSettings.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "platform/fs/KnownFolders.h"
#include "platform/testsupport/Golden.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace {

using namespace qvenvtest;
namespace ptext = platform::text;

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
      {"ProcessOptions/MultiPrjCalibration/Common",
       {"bReuseExisting", "bReusePrjPowerValues", "maxCamBright", "highlightCompensationFactor",
        "bUseHighlightCompensation", "minCamPxActivation", "outputHighlightCompensationFactor",
        "bOutputHighlightCompensation", "bFixOutputChroma", "defThresholdLineWidth", "minThresholdValue",
        "maxThresholdValue", "thresholdMeasureFilterSz", "thresholdMeasureFactor", "minPrjBrightness",
        "bCacheIntermediateData", "bCalculateInsideVC", "barImageBgBrightness"}},
      {"ProcessOptions/MultiPrjCalibration/Special", {"bCloneCompCalib"}},
      {"ProcessOptions/MultiPrjCalibration/C2PCreation",
       {"bSplitLargeMesh", "maxVertexPerMeshQ", "meshCullMode", "repairMapDistMax", "mapBorderClamp"}},
      {"ProcessOptions/MultiPrjCalibration/CCSConvert",
       {"bUseSubView", "viewDimMax", "repairPrjMapDistMax", "prj3DMapExtend", "prjMapBorderClamp"}},
      {"ProcessOptions/MultiClientCalibration/MasterOptions",
       {"tmWaitReleaseCamera", "bSingleDisplayCompounds", "bCalculateInsideVC"}},
      {"ProcessOptions/MultiClientCalibration/ClientOptions",
       {"bOverrideMultiPrjBlending", "bOverrideMultiPrjRenderFeature", "bOverrideMultiPrjColorAdjust",
        "bOverrideMultiPrjEdgeBlendAdjust", "bOverrideMultiPrjPrimaryBrightness", "bOverrideMultiPrjVC"}},
      {"ProcessOptions/CalibSetHandling",
       {"fReducedCalibSet", "iUseAlternativeAutoStripBlending", "maxPrjBrightBlendingDifference",
        "maxBlendDistanceCorrectionFactor", "bFullfilledBlending", "bUseOldGridBlending", "tRepairBlendMap",
        "tHWBlendCreation", "bScaleMapToBlend", "bScaleMapToMask", "bInvertBlendColorScale",
        "avgBrightScaleFactor", "brightScaleGamma", "bAutoBlacklevel", "autoBlacklevelExtend",
        "tBlendCalculation"}},
      {"ProcessOptions/Model3D/Common", {"bFillAbsentDisplValues"}},
      {"ProcessOptions/Model3D/DisplayViewExpand", {"Min", "Max"}},
      {"ProcessOptions/Model3D/DisplaySubMesh",
       {"bIndexedList", "bUseVertexBuffer", "maxSmallHoleContourQ", "smallHoleSearchSz",
        "smallHoleDetectAngle", "maxVertexPerSubMeshQ", "ConsolidateQ"}},
      {"ProcessOptions/Model3D/BlendingPostProcess", {"edgeDiff", "maxIterationQ"}},
      {"ProcessOptions/Model3D/PoseFile",
       {"rootName", "fileExtension", "bWithIntrinsic", "bSymmetricFrustrum", "bClearedDistorsion",
        "bTransposed", "bWriteSurveySet"}},
      {"RuntimeOptions/Global/Common", {"uidCore", "DataExchangePath", "BootUpStartScript"}},
      {"RuntimeOptions/Global/Export",
       {"ConsolidationQ", "bDoExtFileDefOnIPC", "gammaAdjustBlend", "fillHolesThreshold",
        "bUseNewTriangulation", "repairUniformGridCurve"}},
      {"RuntimeOptions/Calibrations/Test", {"convertToManualCalibGridRowQ", "convertToManualCalibGridColQ"}},
      {"RuntimeOptions/Calibrations/Common", {"FeatureLevel", "bSaveDisplaySceneImage"}},
      {"RuntimeOptions/Calibrations/Save", {"bUseCompressedXmlFiles", "iCompressLevel", "fReducedCalibSet"}},
      {"RuntimeOptions/Calibrations/Load", {"bTranslateOlderFileFormats", "fReducedCalibSet"}},
      {"RuntimeOptions/Calibrations/MultiPrj", {"bUseMeasuredBright", "MaxMultiPrjVCWidth"}},
      {"RuntimeOptions/Calibrations/VC", {"tTesselation"}},
      {"RuntimeOptions/Calibrations/MultiClient/ClientOptions",
       {"bOverrideMultiPrjRenderFeature", "bOverrideMultiPrjColorAdjust", "bOverrideMultiPrjEdgeBlendAdjust",
        "bOverrideMultiPrjPrimaryBrightness", "bOverrideMultiPrjVC", "bAutoSaveOnChange"}},
      {"RuntimeOptions/Calibrations/ManualMP",
       {"presetTyp", "virtualCameraRatio", "virtualCanvasRatio", "virtualCameraMarginX",
        "virtualCameraMarginY", "contentOverlapX", "contentOverlapY"}},
      {"RuntimeOptions/Presenter/ImageTransport",
       {"bUseDirectCntOnSingleDisp", "bUseDirectCntOnMultiDisp", "bBlockDirectCntUntilPaint",
        "bWithoutDuplicates", "bUsePartialContent", "tmWaitForOutDeviceAccess", "iVideoFormat",
        "maxVideoImgWidth", "maxVideoImgHeight"}},
      {"RuntimeOptions/Presenter/ContentCache",
       {"bUseIfAvailable", "qFramesMin", "qContentCandidates", "fDelayTimeGet", "fMaxFrameDifference",
        "bNotifyInterFrames"}},
      {"RuntimeOptions/DirectWarp/Common", {"lineSize", "bShowGridLines"}},
      {"RuntimeOptions/DataDistribution/ImageTransport", {"bDownScale", "minImageWidth", "minImageHeight"}},
      {"RuntimeOptions/VideoRenderer/Decoder", {"frameRate"}},
      {"RuntimeOptions/InputDevices/PhotoCam", {"tmSyncShotDelay"}},
      {"RuntimeOptions/InputDevices/DSHapi",
       {"bFlipImage", "bPackedToRGBA", "fImgLatency", "tmLatencyMin", "tmLatencyMax",
        "minAutoStencilBrightChange", "CameraVideoControlOverrideFlag", "CameraVideoControlSetFlag",
        "bDisableCameraAutomatism", "bInitCameraParamFromCalib", "bInitCameraModeFromCalib"}},
      {"RuntimeOptions/InputDevices/VLCapi", {"addCmdLnParam"}},
      {"RuntimeOptions/InputDevices/VRGBapi",
       {"iDefImageFormat", "bWithoutDuplicates", "bConvertPacked", "bRGBtoRGBA", "bRefreshOnKeyChannel",
        "bBlankNoSignalImage", "bAllowUpscaling", "preferedOutputWidth", "preferedOutputHeight"}},
      {"RuntimeOptions/InputDevices/DesktopGrab", {"tmFrameDelay"}},
      {"RuntimeOptions/OutputDevices/DXapi",
       {"tPresentation", "qPresentThreadBuffer", "qVBlankScanLines", "bContinuousRendering", "bExperimental",
        "bPureDevice", "bUseDefaultAdapter", "bgColorQV", "tCntFillMethod", "qBackBuffer",
        "tmOutAccessDefault", "qTexFillThreads", "bUseTexFmtConvertShader", "tmSleepTexFmtConvertShader",
        "maxBlacklevelAdjustValue"}},
      {"RuntimeOptions/OutputDevices/SerialInfoLCD", {"bUse", "port", "tmOutRead"}},
      {"RuntimeOptions/OutputDevices/AbsDisplay", {"maxOverdueNetRequestQ"}},
      {"RuntimeOptions/Stereo", {"bNoneWaitSync", "maxMatchDiffTime"}},
      {"RuntimeOptions/Synchronize", {"fps", "bSyncInput", "bSyncOutput"}},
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
  SQVEnvironment& Env() { return env_; }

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
    return "<ProcessOptions><GeometricCorrection><LoD " + attributes +
           "/></GeometricCorrection></ProcessOptions>";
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
       [](SettingsOptionsTest& t) { return t.records_.options.extrapolate.bubbleValidateAbsDimDiffMax; },
       0.1f},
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
       [](SettingsOptionsTest& t) {
         return t.GeomCorr().bRegularise * 1000 + t.GeomCorr().EdgeBlendLinearisationFactor;
       },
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

// ---- calibration processing ----

TEST_F(SettingsOptionsTest, CalibrationProcessingRules) {
  auto section = [](const std::string& path, const std::string& attributes) {
    // "A/B" becomes <A><B .../></A>.
    const size_t slash = path.find('/');
    const std::string outer = path.substr(0, slash);
    const std::string inner = path.substr(slash + 1);
    return "<ProcessOptions><" + outer + "><" + inner + " " + attributes + "/></" + outer +
           "></ProcessOptions>";
  };
  auto common = [&](const std::string& a) { return section("MultiPrjCalibration/Common", a); };
  auto c2p = [&](const std::string& a) { return section("MultiPrjCalibration/C2PCreation", a); };
  auto ccs = [&](const std::string& a) { return section("MultiPrjCalibration/CCSConvert", a); };
  auto model = [&](const std::string& inner, const std::string& a) { return section("Model3D/" + inner, a); };
  auto handling = [](const std::string& a) {
    return "<ProcessOptions><CalibSetHandling " + a + "/></ProcessOptions>";
  };
  auto blocks = [](SettingsOptionsTest& t) {
    SQVCalibSetHandlingParam param{};
    EXPECT_EQ(t.Env().blocks.GetCalibSetHandlingParam(&param, 5000), 1);
    return param;
  };
  const Probe activation = [](SettingsOptionsTest& t) {
    return t.records_.options.multiPrj.minCamPxActivation;
  };
  const Probe cull = [](SettingsOptionsTest& t) { return t.records_.options.c2pCreation.meshCullMode; };
  const Probe gamma = [&](SettingsOptionsTest& t) { return blocks(t).brightScaleGamma; };
  const Probe overrides = [](SettingsOptionsTest& t) {
    return t.records_.options.multiClientCalib.overrideFlags;
  };
  const Probe subView = [](SettingsOptionsTest& t) { return t.records_.options.ccsConvert.bUseSubView; };
  const ValueCase cases[] = {
      {common("minCamPxActivation=\"300\""), activation, 255},
      {common("minCamPxActivation=\"-4\""), activation, 0},
      {common("barImageBgBrightness=\"256\""),
       [](SettingsOptionsTest& t) { return t.records_.options.multiPrj.barImageBgBrightness; }, 255},
      {common("maxCamBright=\"1.5\" highlightCompensationFactor=\"-9\""),
       [](SettingsOptionsTest& t) {
         return t.records_.options.multiPrj.maxCamBright * 100 +
                t.records_.options.multiPrj.highlightCompensationFactor;
       },
       95},
      {common("defThresholdLineWidth=\"40\""),
       [](SettingsOptionsTest& t) { return t.records_.options.multiPrj.defThresholdLineWidth; }, 21},
      {c2p("meshCullMode=\"CW\""), cull, 2},
      {c2p("meshCullMode=\"ccw\""), cull, 3},
      {c2p("meshCullMode=\"Model\""), cull, 0},
      {c2p("meshCullMode=\"none\""), cull, 1},
      {c2p("meshCullMode=\"\""), cull, 0},
      {c2p(""), cull, 0},
      {c2p("repairMapDistMax=\"-1\""),
       [](SettingsOptionsTest& t) { return t.records_.options.c2pCreation.repairMapDistMax; },
       std::numeric_limits<float>::max()},
      {c2p("mapBorderClamp=\"0.7\""),
       [](SettingsOptionsTest& t) { return t.records_.options.c2pCreation.mapBorderClamp; }, 0.5},
      {ccs("viewDimMax=\"1024\""),
       [](SettingsOptionsTest& t) { return t.records_.options.ccsConvert.viewDimMax; }, 2048},
      {ccs("viewDimMax=\"1024\""), [](SettingsOptionsTest&) { return QVGetViewDimMax(); }, 2048},
      {ccs("bUseSubView=\"-1\""), subView, 0},
      {ccs("bUseSubView=\"7\""), subView, 1},
      {ccs("repairPrjMapDistMax=\"-0.5\""),
       [](SettingsOptionsTest& t) { return t.records_.options.ccsConvert.repairPrjMapDistMax; },
       std::numeric_limits<float>::max()},
      {section("MultiClientCalibration/ClientOptions",
               "bOverrideMultiPrjBlending=\"1\" bOverrideMultiPrjVC=\"1\""),
       overrides, 0x21},
      {section("MultiClientCalibration/ClientOptions",
               "bOverrideMultiPrjRenderFeature=\"-1\" bOverrideMultiPrjColorAdjust=\"1\" "
               "bOverrideMultiPrjEdgeBlendAdjust=\"1\" bOverrideMultiPrjPrimaryBrightness=\"1\""),
       overrides, 0x1E},
      {"", overrides, 0},
      {section("MultiClientCalibration/MasterOptions", "tmWaitReleaseCamera=\"-3\" bCalculateInsideVC=\"2\""),
       [](SettingsOptionsTest& t) {
         return t.records_.options.multiClientCalib.tmWaitReleaseCamera * 10 +
                t.records_.options.multiClientCalib.bCalculateInsideVC;
       },
       1},
      {handling("fReducedCalibSet=\"7\""),
       [](SettingsOptionsTest& t) { return t.records_.options.fReducedCalibSet; }, 3},
      {handling("brightScaleGamma=\"20\""), gamma, 0.6f},
      {handling("brightScaleGamma=\"-100\""), gamma, 0.0},
      {handling("brightScaleGamma=\"300\""), gamma, 2.0},
      {handling(""), gamma, 0.5},
      {handling("tHWBlendCreation=\"2\""), [&](SettingsOptionsTest& t) { return blocks(t).tHWBlendCreation; },
       0},
      {handling("tBlendCalculation=\"2\""),
       [&](SettingsOptionsTest& t) { return blocks(t).tBlendCalculation; }, 2},
      {handling("tBlendCalculation=\"3\""),
       [&](SettingsOptionsTest& t) { return blocks(t).tBlendCalculation; }, 0},
      {handling("bAutoBlacklevel=\"-1\""), [&](SettingsOptionsTest& t) { return blocks(t).bAutoBlacklevel; },
       0},
      {handling("autoBlacklevelExtend=\"6\""),
       [&](SettingsOptionsTest& t) {
         const SQVCalibSetHandlingParam p = blocks(t);
         return p.autoBlacklevelExtend[0] + p.autoBlacklevelExtend[1] + p.autoBlacklevelExtend[2] +
                p.autoBlacklevelExtend[3];
       },
       24},
      {handling("maxPrjBrightBlendingDifference=\"0\""),
       [&](SettingsOptionsTest& t) { return blocks(t).maxPrjBrightBlendingDifference; }, 0.01f},
      {model("DisplayViewExpand", "Min=\"5\" Max=\"3\""),
       [](SettingsOptionsTest& t) {
         return t.records_.options.model3D.Min * 1000 + t.records_.options.model3D.Max;
       },
       5005},
      {model("DisplayViewExpand", "Min=\"150\" Max=\"150\""),
       [](SettingsOptionsTest& t) {
         return t.records_.options.model3D.Min * 1000 + t.records_.options.model3D.Max;
       },
       100100},
      {model("DisplaySubMesh", "maxSmallHoleContourQ=\"2\" smallHoleDetectAngle=\"400\""),
       [](SettingsOptionsTest& t) {
         return t.records_.options.model3D.maxSmallHoleContourQ * 1000 +
                t.records_.options.model3D.smallHoleDetectAngle;
       },
       8360},
      {model("BlendingPostProcess", "edgeDiff=\"0\""),
       [](SettingsOptionsTest& t) { return t.records_.options.model3D.edgeDiff; }, 0.001f},
      {model("Common", "bFillAbsentDisplValues=\"0\""),
       [](SettingsOptionsTest&) { return QVGetFillAbsentDisplValues(); }, 0},
      {model("PoseFile", "bWriteSurveySet=\"0\""),
       [](SettingsOptionsTest&) { return QVGetPoseFileOptions().bWriteSurveySet; }, 0},
  };
  for (const ValueCase& c : cases) {
    ASSERT_EQ(Load(c.section), 1) << c.section;
    EXPECT_DOUBLE_EQ(c.probe(*this), c.expected) << c.section;
  }
}

TEST_F(SettingsOptionsTest, PoseFileNamesAreCutBetweenWholeCharacters) {
  const std::string long72(72, 'r');
  ASSERT_EQ(Load("<ProcessOptions><Model3D><PoseFile rootName=\"" + long72 +
                 "\" fileExtension=\"\"/>"
                 "</Model3D></ProcessOptions>"),
            1);
  EXPECT_EQ(std::string(records_.options.poseFile.rootName), std::string(71, 'r'));
  EXPECT_STREQ(records_.options.poseFile.fileExtension, "cal") << "an empty value keeps the default";
  EXPECT_EQ(std::string(QVGetPoseFileOptions().rootName), std::string(71, 'r'));

  // 70 bytes and a two-byte character: the character does not fit whole.
  const std::string name = std::string(70, 'a') + "\xC3\xA9";
  ASSERT_EQ(Load("<ProcessOptions><Model3D><PoseFile rootName=\"" + name + "\"/></Model3D></ProcessOptions>"),
            1);
  EXPECT_EQ(std::string(records_.options.poseFile.rootName), std::string(70, 'a'));

  // Without the section, the defaults again.
  ASSERT_EQ(Load(""), 1);
  EXPECT_STREQ(records_.options.poseFile.rootName, "Qelvar");
  EXPECT_STREQ(QVGetPoseFileOptions().rootName, "Qelvar");
}

TEST_F(SettingsOptionsTest, WithoutProcessOptionsEveryRecordHasItsDefaultsAndTheBlockIsSet) {
  SQVCalibSetHandlingParam other{};
  other.tRepairBlendMap = 9;
  ASSERT_EQ(env_.blocks.SetCalibSetHandlingParam(other), 1);
  // Marks in every record, so that a record left unread shows.
  std::memset(&records_.options.multiPrj, 0x5A, sizeof(records_.options.multiPrj));
  std::memset(&records_.options.c2pCreation, 0x5A, sizeof(records_.options.c2pCreation));
  std::memset(&records_.options.ccsConvert, 0x5A, sizeof(records_.options.ccsConvert));
  std::memset(&records_.options.model3D, 0x5A, sizeof(records_.options.model3D));
  std::memset(&records_.options.poseFile, 0x5A, sizeof(records_.options.poseFile));
  records_.options.multiClientCalib = {9, 9, 9, 0xFF};
  records_.options.bCloneCompCalib = 9;
  records_.options.fReducedCalibSet = 9;
  ASSERT_EQ(Load("<RuntimeOptions/>"), 1);

  SQVSettingsOptionRecords defaults;
  SQVSettingsOptionRecords::Init(defaults);
  const SQVSettingsOptionRecords& read = records_.options;
  EXPECT_EQ(std::memcmp(&read.multiPrj, &defaults.multiPrj, sizeof(defaults.multiPrj)), 0);
  EXPECT_EQ(std::memcmp(&read.c2pCreation, &defaults.c2pCreation, sizeof(defaults.c2pCreation)), 0);
  EXPECT_EQ(std::memcmp(&read.ccsConvert, &defaults.ccsConvert, sizeof(defaults.ccsConvert)), 0);
  EXPECT_EQ(std::memcmp(&read.model3D, &defaults.model3D, sizeof(defaults.model3D)), 0);
  EXPECT_EQ(std::memcmp(&read.poseFile, &defaults.poseFile, sizeof(defaults.poseFile)), 0);
  EXPECT_EQ(read.multiClientCalib.overrideFlags, 0u);
  EXPECT_EQ(read.multiClientCalib.tmWaitReleaseCamera, 0);
  EXPECT_EQ(read.bCloneCompCalib, 0);
  EXPECT_EQ(read.fReducedCalibSet, 0);

  SQVCalibSetHandlingParam expected;
  SQVCalibSetHandlingParam::Init(expected);
  SQVCalibSetHandlingParam stored{};
  ASSERT_EQ(env_.blocks.GetCalibSetHandlingParam(&stored, 5000), 1);
  EXPECT_EQ(std::memcmp(&stored, &expected, sizeof(expected)), 0);
}

// ---- run-time options ----

TEST_F(SettingsOptionsTest, CoreIdentityFromGlobalCommon) {
  struct Case {
    std::string section;
    int32_t before;
    int32_t after;
  } const cases[] = {
      {"<RuntimeOptions><Global><Common uidCore=\"-5\"/></Global></RuntimeOptions>", 4, -1},
      {"<RuntimeOptions><Global><Common uidCore=\"3\"/></Global></RuntimeOptions>", -1, 3},
      {"<RuntimeOptions><Global><Common uidCore=\"x\"/></Global></RuntimeOptions>", 4, 4},
      {"<RuntimeOptions><Global><Common/></Global></RuntimeOptions>", 4, 4},
      {"", 4, 4},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(env_.identity.SetCoreUid(c.before), 1);
    ASSERT_EQ(Load(c.section), 1) << c.section;
    int32_t uid = 99;
    ASSERT_EQ(env_.identity.GetCoreUid(&uid, nullptr, 5000), 1);
    EXPECT_EQ(uid, c.after) << c.section;
  }
}

TEST_F(SettingsOptionsTest, DataExchangePathOnlyWhenNoFolderWasNamed) {
  const std::string documents = Slash(platform::fs::DocumentsFolder());
  ASSERT_EQ(
      Load("<RuntimeOptions><Global><Common DataExchangePath=\"exchange\\data\"/></Global></RuntimeOptions>"),
      1);
  EXPECT_EQ(Folders().baseData, documents + "exchange/data/");
  EXPECT_TRUE(fs::is_directory(documents + "exchange/data/"));

  // In environments of their own (a folder the file set counts as set): an
  // empty value is the Documents folder itself; a drive names nothing here,
  // and the module folder is used, with a log line.
  struct Case {
    const char* value;
    std::string folder;
    size_t logLines;
  } const cases[] = {{"", documents, 0}, {"D:\\exchange", ModuleFolder(), 1}};
  for (const Case& c : cases) {
    SQVEnvironmentSetup setup;
    setup.moduleFolder = module_;
    SQVEnvironment env;
    ASSERT_EQ(env.Setup(setup), 1);
    WriteBytes(file_, std::string("<Qelvar><Nuvexa><RuntimeOptions><Global><Common DataExchangePath=\"") +
                          c.value + "\"/></Global></RuntimeOptions></Nuvexa></Qelvar>");
    ASSERT_EQ(QVLoadSettingsFile(env, records_, file_), 1);
    SQVEnvFolders folders;
    ASSERT_EQ(env.folders.GetFolders(&folders, 5000), 1);
    EXPECT_EQ(folders.baseData, c.folder) << c.value;
    EXPECT_EQ(env.KeptLogMessages().size(), c.logLines) << c.value;
  }

  const fs::path named = Root() / "named";
  ASSERT_EQ(env_.folders.SetBaseDataPath(named.c_str(), nullptr, 5000), 1);
  ASSERT_EQ(Load("<RuntimeOptions><Global><Common DataExchangePath=\"" + (Root() / "other").string() +
                 "\"/></Global></RuntimeOptions>"),
            1);
  EXPECT_EQ(Folders().baseData, Slash(named)) << "the front end's folder wins";
  EXPECT_FALSE(fs::exists(Root() / "other"));
}

TEST_F(SettingsOptionsTest, BootUpStartScriptMustNotBeWritableByOthers) {
  auto script = [this]() {
    std::u16string name;
    EXPECT_EQ(env_.folders.GetBootUpStartScript(&name, 5000), 1);
    return platform::text::Utf16ToUtf8(name);
  };
  auto load = [this](const std::string& name) {
    return Load("<RuntimeOptions><Global><Common BootUpStartScript=\"" + name +
                "\"/></Global></RuntimeOptions>");
  };
  const fs::path own = Root() / "own.qvs";
  const fs::path shared = Root() / "shared.qvs";
  WriteBytes(own, "x");
  WriteBytes(shared, "x");
  fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  fs::permissions(shared, fs::perms::all, fs::perm_options::replace);

  ASSERT_EQ(load(own.string()), 1);
  EXPECT_EQ(script(), own.string());
  const size_t notices = env_.KeptLogMessages().size();
  ASSERT_EQ(load(shared.string()), 1);
  EXPECT_EQ(script(), own.string()) << "refused: the one before stays";
  ASSERT_EQ(env_.KeptLogMessages().size(), notices + 1);
  EXPECT_NE(env_.KeptLogMessages().back().text.find("writable by other users"), std::string::npos);

  // A Windows drive names nothing here.
  ASSERT_EQ(load("C:\\scripts\\start.qvs"), 1);
  EXPECT_EQ(script(), own.string());
  // A relative name is not looked for in the data folders.
  ASSERT_EQ(load("own.qvs"), 1);
  EXPECT_EQ(script(), own.string());
  // An empty value clears it; no attribute leaves it.
  ASSERT_EQ(load(""), 1);
  EXPECT_EQ(script(), "");
  ASSERT_EQ(load(own.string()), 1);
  ASSERT_EQ(Load("<RuntimeOptions><Global><Common/></Global></RuntimeOptions>"), 1);
  EXPECT_EQ(script(), own.string());
}

TEST_F(SettingsOptionsTest, FeatureLevelBecomesTheFeatureMask) {
  auto mask = [this]() {
    int32_t value = -1;
    EXPECT_EQ(env_.identity.GetReducedCalibFeatureMask(&value, nullptr, 5000), 1);
    return value;
  };
  EXPECT_EQ(mask(), 0x00) << "start value without a settings file";
  struct Case {
    const char* level;  // null: no key
    int32_t mask;
  } const cases[] = {
      {"1", 0x01}, {"2", 0x03}, {"3", 0x13}, {"4", 0x17}, {"5", 0x17},   {"6", 0x48},
      {"7", 0x68}, {"8", 0x78}, {"9", 0x00}, {"0", 0x00}, {"two", 0x01}, {nullptr, 0x01},
  };
  for (const Case& c : cases) {
    const std::string attribute = c.level ? std::string("FeatureLevel=\"") + c.level + "\"" : "";
    ASSERT_EQ(
        Load("<RuntimeOptions><Calibrations><Common " + attribute + "/></Calibrations></RuntimeOptions>"), 1);
    EXPECT_EQ(mask(), c.mask) << (c.level ? c.level : "none");
  }
  ASSERT_EQ(Load(""), 1);
  EXPECT_EQ(mask(), 0x01) << "no section";
}

TEST_F(SettingsOptionsTest, RunTimeOptionRules) {
  auto runtime = [](const std::string& path, const std::string& attributes) {
    // "A/B" becomes <A><B .../></A>.
    const size_t slash = path.find('/');
    const std::string outer = path.substr(0, slash);
    const std::string inner = path.substr(slash + 1);
    return "<RuntimeOptions><" + outer + "><" + inner + " " + attributes + "/></" + outer +
           "></RuntimeOptions>";
  };
  auto cache = [&](const std::string& a) { return runtime("Presenter/ContentCache", a); };
  auto save = [](SettingsOptionsTest& t) {
    SQVCalibSaveParam param{};
    EXPECT_EQ(t.Env().blocks.GetCalibSaveParam(&param, 5000), 1);
    return param;
  };
  auto transport = [](SettingsOptionsTest& t) {
    SQVPresenterImageTransportParam param{};
    EXPECT_EQ(t.Env().blocks.GetPresenterImageTransportParam(&param, 5000), 1);
    return param;
  };
  const Probe candidates = [](SettingsOptionsTest& t) {
    return t.records_.options.contentCache.qContentCandidates;
  };
  const Probe framesMin = [](SettingsOptionsTest& t) { return t.records_.options.contentCache.qFramesMin; };
  const Probe delay = [](SettingsOptionsTest& t) { return t.records_.options.contentCache.fDelayTimeGet; };
  const Probe vcWidth = [](SettingsOptionsTest& t) {
    return t.records_.options.calibRuntime.MaxMultiPrjVCWidth;
  };
  const Probe tesselation = [](SettingsOptionsTest& t) {
    return t.records_.options.calibRuntime.tTesselation;
  };
  const Probe curve = [](SettingsOptionsTest& t) {
    return t.records_.options.exportOptions.repairUniformGridCurve;
  };
  const Probe level = [&](SettingsOptionsTest& t) { return save(t).iCompressLevel; };
  const Probe videoFormat = [&](SettingsOptionsTest& t) { return transport(t).iVideoFormat; };
  const ValueCase cases[] = {
      {runtime("Calibrations/MultiPrj", "MaxMultiPrjVCWidth=\"500\""), vcWidth, 640},
      {runtime("Calibrations/MultiPrj", "MaxMultiPrjVCWidth=\"641\""), vcWidth, 641},
      {runtime("Calibrations/VC", "tTesselation=\"3\""), tesselation, 0},
      {runtime("Calibrations/VC", "tTesselation=\"1\""), tesselation, 1},
      {"", tesselation, 2},
      {cache("qFramesMin=\"4\" qContentCandidates=\"10\""), candidates, 3},
      {cache("qFramesMin=\"40\" qContentCandidates=\"20\""), candidates, 12},
      {cache("qFramesMin=\"6\" qContentCandidates=\"0\""), candidates, 1},
      {cache("qFramesMin=\"2\""), candidates, 1},
      {cache("qFramesMin=\"1\""), framesMin, 2},
      {cache("qFramesMin=\"65\""), framesMin, 64},
      {cache("qFramesMin=\"6\" fDelayTimeGet=\"9.5\""), delay, 6.0},
      {cache("fDelayTimeGet=\"-1\""), delay, 0.0},
      {cache("qFramesMin=\"6\" fDelayTimeGet=\"9.5\""),
       [](SettingsOptionsTest&) { return QVGetContentCacheDelayTimeGet(); }, 6.0},
      {cache("fMaxFrameDifference=\"20\""),
       [](SettingsOptionsTest& t) { return t.records_.options.contentCache.fMaxFrameDifference; }, 10.0},
      {runtime("Global/Export", "repairUniformGridCurve=\"1.5\""), curve, 1.5},
      {runtime("Global/Export", "repairUniformGridCurve=\"1,5\""), curve, 1.0},
      {runtime("Global/Export", "repairUniformGridCurve=\"3\""), curve, 2.0},
      {runtime("Global/Export", "gammaAdjustBlend=\"0.1\" fillHolesThreshold=\"20\""),
       [](SettingsOptionsTest& t) {
         return t.records_.options.exportOptions.gammaAdjustBlend * 100 +
                t.records_.options.exportOptions.fillHolesThreshold;
       },
       36},
      {runtime("Calibrations/Save", "iCompressLevel=\"0\""), level, 1},
      {runtime("Calibrations/Save", "iCompressLevel=\"12\""), level, 9},
      {"", level, 6},
      {runtime("Calibrations/Save", "fReducedCalibSet=\"6\""),
       [&](SettingsOptionsTest& t) { return save(t).fReducedCalibSet; }, 2},
      {runtime("Calibrations/Load", "fReducedCalibSet=\"5\""),
       [](SettingsOptionsTest& t) { return t.records_.options.calibLoad.fReducedCalibSet; }, 1},
      {runtime("Calibrations/Test", "convertToManualCalibGridRowQ=\"1\""),
       [](SettingsOptionsTest& t) { return t.records_.options.calibRuntime.convertToManualCalibGridRowQ; },
       2},
      {runtime("Presenter/ImageTransport", "iVideoFormat=\"4\""), videoFormat, 1},
      {runtime("Presenter/ImageTransport", "iVideoFormat=\"1\""), videoFormat, 11},
      {runtime("Presenter/ImageTransport", "iVideoFormat=\"3\""), videoFormat, 13},
      {runtime("Presenter/ImageTransport", "tmWaitForOutDeviceAccess=\"-20\""),
       [&](SettingsOptionsTest& t) { return transport(t).tmWaitForOutDeviceAccess; }, -1},
      {runtime("Calibrations/ManualMP", "presetTyp=\"7\" contentOverlapX=\"-5\""),
       [](SettingsOptionsTest& t) {
         SQVManualMPPresetParam param{};
         EXPECT_EQ(t.Env().blocks.GetManualMPParam(&param, 5000), 1);
         return param.presetTyp * 1000 + param.contentOverlapX + param.count1;
       },
       4002},
      {runtime("DataDistribution/ImageTransport", "minImageWidth=\"50\" minImageHeight=\"300\""),
       [](SettingsOptionsTest&) {
         const SQVCalibTransferOptions options = QVGetCalibTransferOptions();
         return options.minImageWidth * 1000 + options.minImageHeight;
       },
       100300},
      {runtime("DirectWarp/Common", "lineSize=\"0\""),
       [](SettingsOptionsTest& t) { return t.records_.options.presentation.lineSize; }, 0.1f},
      {runtime("VideoRenderer/Decoder", "frameRate=\"-3\""),
       [](SettingsOptionsTest& t) { return t.records_.options.presentation.frameRate; }, 0.0},
      {"<RuntimeOptions><Calibrations><MultiClient><ClientOptions bOverrideMultiPrjVC=\"1\" "
       "bAutoSaveOnChange=\"1\"/></MultiClient></Calibrations></RuntimeOptions>",
       [](SettingsOptionsTest& t) {
         return QVGetMultiClientOptions().bOverrideMultiPrjVC * 10 +
                t.records_.options.calibMultiClient.bAutoSaveOnChange;
       },
       11},
  };
  for (const ValueCase& c : cases) {
    ASSERT_EQ(Load(c.section), 1) << c.section;
    EXPECT_DOUBLE_EQ(c.probe(*this), c.expected) << c.section;
  }
}

// ---- devices, stereo, synchronisation ----

TEST_F(SettingsOptionsTest, DeviceOptionRules) {
  auto device = [](const std::string& path, const std::string& attributes) {
    const size_t slash = path.find('/');
    const std::string outer = path.substr(0, slash);
    const std::string inner = path.substr(slash + 1);
    return "<RuntimeOptions><" + outer + "><" + inner + " " + attributes + "/></" + outer +
           "></RuntimeOptions>";
  };
  auto dsh = [&](const std::string& a) { return device("InputDevices/DSHapi", a); };
  auto vrgb = [&](const std::string& a) { return device("InputDevices/VRGBapi", a); };
  auto dx = [&](const std::string& a) { return device("OutputDevices/DXapi", a); };
  auto camera = [](SettingsOptionsTest& t) {
    SQVDshInputDevParam param{};
    EXPECT_EQ(t.Env().blocks.GetDshCameraParam(&param, 5000), 1);
    return param;
  };
  auto dx9 = [](SettingsOptionsTest& t) {
    SQVDx9DisplayParam param{};
    EXPECT_EQ(t.Env().blocks.GetDx9Param(&param, 5000), 1);
    return param;
  };
  const Probe packed = [&](SettingsOptionsTest& t) { return camera(t).bPackedToRGBA; };
  const Probe latencyMax = [&](SettingsOptionsTest& t) { return camera(t).tmLatencyMax; };
  const Probe latency = [&](SettingsOptionsTest& t) { return camera(t).fImgLatency; };
  const Probe imageFormat = [](SettingsOptionsTest& t) { return t.records_.options.vrgb.iDefImageFormat; };
  const Probe fill = [&](SettingsOptionsTest& t) { return dx9(t).tCntFillMethod; };
  const ValueCase cases[] = {
      {device("InputDevices/PhotoCam", "tmSyncShotDelay=\"20000\""),
       [](SettingsOptionsTest& t) { return t.records_.options.devices.tmSyncShotDelay; }, 10000},
      {dsh("bPackedToRGBA=\"0\""), packed, 1},
      {dsh("bPackedToRGBA=\"5\""), packed, 2},
      {dsh(""), packed, 1},
      {dsh("tmLatencyMax=\"500\""), latencyMax, 1000},
      {dsh("tmLatencyMax=\"2500\""), latencyMax, 2500},
      {dsh("tmLatencyMax=\"0\""), latencyMax, 1000},
      {dsh("fImgLatency=\"0.001\""), latency, 0.01f},
      {dsh("fImgLatency=\"50\""), latency, 10},
      {dsh("minAutoStencilBrightChange=\"999\""),
       [&](SettingsOptionsTest& t) { return camera(t).minAutoStencilBrightChange; }, 255},
      {dsh("tmLatencyMin=\"-4\""), [&](SettingsOptionsTest& t) { return camera(t).tmLatencyMin; }, 0},
      {vrgb("iDefImageFormat=\"6\""), imageFormat, 0},
      {vrgb("iDefImageFormat=\"abc\""), imageFormat, 11},
      {vrgb("iDefImageFormat=\"4\""), imageFormat, 17},
      {vrgb("bConvertPacked=\"-1\""),
       [](SettingsOptionsTest& t) { return t.records_.options.vrgb.bConvertPacked; }, 2},
      {vrgb("preferedOutputWidth=\"5000\""),
       [](SettingsOptionsTest& t) { return t.records_.options.vrgb.preferedOutputWidth; }, 4048},
      {device("InputDevices/DesktopGrab", "tmFrameDelay=\"70000\""),
       [](SettingsOptionsTest& t) { return t.records_.options.devices.tmFrameDelay; }, 70000},
      {dx("tCntFillMethod=\"1\""), fill, 3},
      {dx("tCntFillMethod=\"3\""), fill, 1},
      {dx("tCntFillMethod=\"4\""), fill, 5},
      {dx("tCntFillMethod=\"9\""), fill, 0},
      {dx("qBackBuffer=\"0\""), [&](SettingsOptionsTest& t) { return dx9(t).qBackBuffer; }, 1},
      {dx("tmOutAccessDefault=\"-20\""), [&](SettingsOptionsTest& t) { return dx9(t).tmOutAccessDefault; },
       -1},
      {dx("tPresentation=\"3\""), [&](SettingsOptionsTest& t) { return dx9(t).tPresentation; }, 0},
      {dx(""), [&](SettingsOptionsTest& t) { return dx9(t).fontHeight; }, 22},
      {device("OutputDevices/AbsDisplay", "maxOverdueNetRequestQ=\"0\""),
       [](SettingsOptionsTest& t) { return t.records_.options.devices.maxOverdueNetRequestQ; }, -1},
      {device("OutputDevices/AbsDisplay", "maxOverdueNetRequestQ=\"5\""),
       [](SettingsOptionsTest& t) { return t.records_.options.devices.maxOverdueNetRequestQ; }, 5},
      {"<RuntimeOptions><Stereo maxMatchDiffTime=\"0\"/></RuntimeOptions>",
       [](SettingsOptionsTest& t) { return t.records_.options.stereo.maxMatchDiffTime; }, 1e-6},
      {"<RuntimeOptions><Stereo/></RuntimeOptions>",
       [](SettingsOptionsTest& t) { return t.records_.options.stereo.maxMatchDiffTime; }, 0.001},
  };
  for (const ValueCase& c : cases) {
    ASSERT_EQ(Load(c.section), 1) << c.section;
    EXPECT_DOUBLE_EQ(c.probe(*this), c.expected) << c.section;
  }
}

TEST_F(SettingsOptionsTest, BackgroundColourIsReadLocaleFree) {
  struct Case {
    const char* attribute;  // null: no attribute
    float red, green, blue;
    uint32_t packed;
  } const cases[] = {
      {"255 0 0", 1, 0, 0, 0x00FF0000},
      {"300 0 0", 1, 0, 0, 0x00FF0000},
      {"  0 255 51", 0, 1, 0.2f, 0x0000FF33},
      {"0 0", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"128 -5 255", 128.0f / 255.0f, 0, 1, 0x008000FF},
      // Not numbers here: each reads 0.
      {"inf 0x1p4 127,5", 0, 0, 0, 0},
      {"255\t255 255", 1, 1, 1, 0x00FFFFFF},
      {nullptr, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string attribute = c.attribute ? std::string("bgColorQV=\"") + c.attribute + "\"" : "";
    ASSERT_EQ(
        Load("<RuntimeOptions><OutputDevices><DXapi " + attribute + "/></OutputDevices></RuntimeOptions>"),
        1);
    SQVDx9DisplayParam param{};
    ASSERT_EQ(env_.blocks.GetDx9Param(&param, 5000), 1);
    const char* label = c.attribute ? c.attribute : "none";
    EXPECT_FLOAT_EQ(param.bgColor[0], c.red) << label;
    EXPECT_FLOAT_EQ(param.bgColor[1], c.green) << label;
    EXPECT_FLOAT_EQ(param.bgColor[2], c.blue) << label;
    EXPECT_EQ(param.bgColor[3], 0.0f) << label;
    EXPECT_EQ(param.bgColorPacked, c.packed) << label;
  }
}

TEST_F(SettingsOptionsTest, BlackLevelLimitKeepsItsValueWithoutTheSection) {
  records_.options.devices.maxBlacklevelAdjustValue = 0.7f;
  ASSERT_EQ(Load(""), 1);
  EXPECT_FLOAT_EQ(records_.options.devices.maxBlacklevelAdjustValue, 0.7f);
  ASSERT_EQ(Load("<RuntimeOptions><OutputDevices><DXapi maxBlacklevelAdjustValue=\"2\"/></OutputDevices>"
                 "</RuntimeOptions>"),
            1);
  EXPECT_FLOAT_EQ(records_.options.devices.maxBlacklevelAdjustValue, 1.0f);
  ASSERT_EQ(Load("<RuntimeOptions><OutputDevices><DXapi/></OutputDevices></RuntimeOptions>"), 1);
  EXPECT_FLOAT_EQ(records_.options.devices.maxBlacklevelAdjustValue, 0.3f);
}

TEST_F(SettingsOptionsTest, SerialInfoDisplayTakesOnlyTerminalDevices) {
  struct Case {
    std::string attributes;
    int32_t use;
    const char* port;
    bool logged;
  } const cases[] = {
      {"bUse=\"1\"", 0, "", false},
      {"bUse=\"1\" port=\"COM3\"", 0, "", true},
      {"bUse=\"1\" port=\"/dev/ttyUSB0\"", 1, "/dev/ttyUSB0", false},
      {"bUse=\"0\" port=\"/dev/ttyS1\"", 0, "/dev/ttyS1", false},
      {"bUse=\"1\" port=\"/etc/passwd\"", 0, "", true},
      {"bUse=\"1\" port=\"/dev/tty/../sda\"", 0, "", true},
      {"bUse=\"1\" port=\"/dev/tty\"", 0, "", true},
      {"bUse=\"1\" port=\"/dev/tty" + std::string(70, 'S') + "\"", 0, "", false},
  };
  for (const Case& c : cases) {
    const size_t kept = env_.KeptLogMessages().size();
    ASSERT_EQ(Load("<RuntimeOptions><OutputDevices><SerialInfoLCD " + c.attributes +
                   " tmOutRead=\"250\"/></OutputDevices></RuntimeOptions>"),
              1);
    const SQVSerialInfoDisplayOptions& lcd = records_.options.serialInfoLCD;
    EXPECT_EQ(lcd.bUse, c.use) << c.attributes;
    EXPECT_STREQ(lcd.port.portName, c.port) << c.attributes;
    EXPECT_EQ(lcd.port.tmOutRead, 250u) << c.attributes;
    EXPECT_EQ(lcd.port.baudRate, 19200u) << c.attributes;
    EXPECT_EQ(env_.KeptLogMessages().size(), kept + (c.logged ? 1 : 0)) << c.attributes;
  }
}

TEST_F(SettingsOptionsTest, SynchronizeKeepsTheValuesInForce) {
  auto sync = [this]() {
    SQVEnvSyncParam param{};
    EXPECT_EQ(env_.identity.GetSyncParam(&param, nullptr, 5000), 1);
    return param;
  };
  const SQVEnvSyncParam before = sync();
  EXPECT_DOUBLE_EQ(before.fps, 29.97);
  ASSERT_EQ(Load("<RuntimeOptions><Synchronize fps=\"5000\" bSyncInput=\"1\"/></RuntimeOptions>"), 1);
  SQVEnvSyncParam after = sync();
  EXPECT_DOUBLE_EQ(after.fps, 1000.0);
  EXPECT_EQ(after.bSyncInput, 1);
  EXPECT_EQ(after.bSyncOutput, 0);
  EXPECT_EQ(after.counterFrequency, before.counterFrequency) << "the clock calibration stays";
  EXPECT_EQ(after.counterAtStart, before.counterAtStart);

  ASSERT_EQ(Load("<RuntimeOptions><Synchronize bSyncOutput=\"1\"/></RuntimeOptions>"), 1);
  after = sync();
  EXPECT_DOUBLE_EQ(after.fps, 1000.0) << "not given: the value in force";
  EXPECT_EQ(after.bSyncInput, 1);
  EXPECT_EQ(after.bSyncOutput, 1);

  ASSERT_EQ(Load("<RuntimeOptions><Synchronize fps=\"0\"/></RuntimeOptions>"), 1);
  EXPECT_DOUBLE_EQ(sync().fps, 0.001);
}

TEST_F(SettingsOptionsTest, VideoLibraryParametersAreCutBetweenWholeCharacters) {
  const std::string text = std::string(2046, 'v') + "\xE2\x82\xAC";  // the euro sign does not fit whole
  ASSERT_EQ(Load("<RuntimeOptions><InputDevices><VLCapi addCmdLnParam=\"" + text +
                 "\"/></InputDevices></RuntimeOptions>"),
            1);
  EXPECT_EQ(std::string(records_.options.devices.addCmdLnParam), std::string(2046, 'v'));
  ASSERT_EQ(Load(""), 1);
  EXPECT_EQ(records_.options.devices.addCmdLnParam[0], '\0');
}

// ---- the whole file ----

// One file with every key of these sections given once reaches every record
// and every environment block.
// The network start records and switches the full fixture gives.
SQVNetworkSettings ExpectedNetworkOfTheFullFixture() {
  SQVNetworkSettings network;
  SQVNetworkSettings::Init(network);
  network.bUseRemoteControl = network.bUseNBI = network.bUseHTTP = network.bUseNCI = 1;
  network.bAllowCtrlReq_Present = 0;
  SQVNetThreadParam& rc = network.remoteControl;
  SQVNetThreadParam::InitRemoteControl(rc);
  rc.uidCore = 3;
  std::strcpy(rc.ip, "10.0.0.2");
  rc.port = 7400;
  rc.tmWaitForCore = 1500;
  SQVNetThreadParam& nbi = network.nbi;
  SQVNetThreadParam::InitNBI(nbi);
  nbi.uidCore = 3;
  nbi.port = 7401;
  nbi.tmWaitForCore = 1600;
  SQVNetThreadParam& http = network.http;
  SQVNetThreadParam::InitHttp(http);
  http.uidCore = 3;
  std::strcpy(http.ip, "10.0.0.3");
  http.port = 8081;
  http.tmWaitForCore = 5500;
  http.tmWaitForNTH = 16000;
  http.bUseWaitingCoreRequests = 0;
  http.bEraseRTDataOnChange = 0;
  SQVNciStartParam& nci = network.nci;
  SQVNciStartParam::Init(nci);
  nci.uidCore = 3;
  std::strcpy(nci.ip, "10.0.0.4");
  nci.port = 7000;
  nci.NIIport = 7001;
  nci.tmWaitIntern = 16000;
  nci.tmWaitForCore = 5100;
  nci.tmWaitNetwork = 17000;
  nci.tmCyclicWait = 2100;
  nci.bigDataRate = 1000000;
  nci.qRecvBuffer = 65536;
  nci.qSendBuffer = 32768;
  return network;
}

TEST_F(SettingsOptionsTest, AFileWithEveryKeyFillsEveryRecordAndBlock) {
  const std::string fixture =
      ReadBytes(platform::testsupport::SourcePath("core/environment/tests/data/NuvexaAllOptions.ini"));
  // The fixture names every key of every section the reader visits, once.
  size_t keys = 0;
  for (const SQVSettingsSection& section : QVSettingsSections()) keys += section.keys.size();
  size_t attributes = 0;
  for (size_t at = fixture.find("=\""); at != std::string::npos; at = fixture.find("=\"", at + 1))
    ++attributes;
  EXPECT_EQ(attributes, keys + 2) << "the XML declaration has two";

  WriteBytes(module_ / "start.qvs", "x");
  fs::permissions(module_ / "start.qvs", fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  const fs::path shots = platform::fs::DocumentsFolder() / "DebugShots";
  fs::create_directories(shots);
  WriteBytes(file_, fixture);
  ASSERT_EQ(QVLoadSettingsFile(env_, records_, file_), 1);

  // Records: the defaults with every key's value.
  SQVSettingsOptionRecords expected;
  SQVSettingsOptionRecords::Init(expected);
  expected.geomCorrCommon = {1, 0.25f};
  SQVExtrapolateParam& ext = expected.extrapolate;
  ext.bubbleValidatePolyOrder = 3;
  ext.bubbleValidateAbsDimDiffMax = 2.5f;
  ext.tExtrapolate = 4;
  ext.qGridPtExtrapolateDist = 7;
  ext.gridPtExtrapolatePolyOrder = 5;
  expected.regularise = {3.5f, 4.5f, 0.5f, 0.25f};
  SQVMultiPrjCalibOptions& mp = expected.multiPrj;
  mp.bReuseExisting = 0;
  mp.bReusePrjPowerValues = 1;
  mp.maxCamBright = 0.75f;
  mp.highlightCompensationFactor = 2.5f;
  mp.bUseHighlightCompensation = 1;
  mp.minCamPxActivation = 20;
  mp.outputHighlightCompensationFactor = -1.5f;
  mp.bOutputHighlightCompensation = 1;
  mp.bFixOutputChroma = 1;
  mp.defThresholdLineWidth = 7;
  mp.minThresholdValue = 0.125f;
  mp.maxThresholdValue = 0.875f;
  mp.thresholdMeasureFilterSz = 3;
  mp.thresholdMeasureFactor = 2.5f;
  mp.minPrjBrightness = 0.0625f;
  mp.bCacheIntermediateData = 1;
  mp.bCalculateInsideVC = 1;
  mp.barImageBgBrightness = 40;
  expected.bCloneCompCalib = 1;
  expected.c2pCreation = {0, 1000, 3, 2.5f, 0.25f};
  expected.ccsConvert = {1, 8192, 3.5f, 0.5f, 0.125f};
  expected.multiClientCalib = {250, 1, 1, 0x3F};
  expected.fReducedCalibSet = 2;
  expected.model3D = {2.0f, 3.0f, 0, 0, 5, 1000, 30, 2, 20, 0.25f, 20, 0};
  std::memset(expected.poseFile.rootName, 0, sizeof(expected.poseFile.rootName));
  std::strcpy(expected.poseFile.rootName, "Root");
  std::memset(expected.poseFile.fileExtension, 0, sizeof(expected.poseFile.fileExtension));
  std::strcpy(expected.poseFile.fileExtension, "pose");
  expected.poseFile.bWithIntrinsic = 0;
  expected.poseFile.bSymmetricFrustrum = 1;
  expected.poseFile.bClearedDistorsion = 1;
  expected.poseFile.bTransposed = 0;
  expected.poseFile.bWriteSurveySet = 0;
  expected.exportOptions = {60, 0, 8, 2.5f, 0, 1.5f};
  expected.calibRuntime = {10, 12, 1, 0, 4096, 1};
  expected.calibLoad = {1, 2};
  expected.calibMultiClient = {1, 1, 1, 1, 1, 1};
  expected.contentCache = {1, 10, 5, 0, 4.5, 1.25, 1, 0};
  expected.presentation = {4.5f, 0, 1, 800, 600, 0, 25.0};
  expected.vrgb = {13, 1, 1, 1, 1, 0, 1, 1280, 720};
  expected.devices.tmSyncShotDelay = 250;
  std::strcpy(expected.devices.addCmdLnParam, "--no-audio");
  expected.devices.tmFrameDelay = 40;
  expected.devices.maxBlacklevelAdjustValue = 0.5f;
  expected.devices.maxOverdueNetRequestQ = 8;
  expected.serialInfoLCD.bUse = 1;
  std::strcpy(expected.serialInfoLCD.port.portName, "/dev/ttyUSB3");
  expected.serialInfoLCD.port.tmOutRead = 500;

  const SQVSettingsOptionRecords& read = records_.options;
  auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
  EXPECT_TRUE(same(read.geomCorrCommon, expected.geomCorrCommon));
  EXPECT_TRUE(same(read.extrapolate, expected.extrapolate));
  EXPECT_TRUE(same(read.regularise, expected.regularise));
  EXPECT_TRUE(same(read.multiPrj, expected.multiPrj));
  EXPECT_EQ(read.bCloneCompCalib, 1);
  EXPECT_TRUE(same(read.c2pCreation, expected.c2pCreation));
  EXPECT_TRUE(same(read.ccsConvert, expected.ccsConvert));
  EXPECT_TRUE(same(read.multiClientCalib, expected.multiClientCalib));
  EXPECT_EQ(read.fReducedCalibSet, 2);
  EXPECT_TRUE(same(read.model3D, expected.model3D));
  EXPECT_TRUE(same(read.poseFile, expected.poseFile));
  EXPECT_TRUE(same(read.exportOptions, expected.exportOptions));
  EXPECT_TRUE(same(read.calibRuntime, expected.calibRuntime));
  EXPECT_TRUE(same(read.calibLoad, expected.calibLoad));
  EXPECT_TRUE(same(read.calibMultiClient, expected.calibMultiClient));
  EXPECT_EQ(read.contentCache.qContentCandidates, 5);
  EXPECT_EQ(read.contentCache.fDelayTimeGet, 4.5);
  EXPECT_TRUE(same(read.contentCache, expected.contentCache));
  EXPECT_TRUE(same(read.presentation, expected.presentation));
  EXPECT_TRUE(same(read.vrgb, expected.vrgb));
  EXPECT_TRUE(same(read.devices, expected.devices));
  EXPECT_TRUE(same(read.serialInfoLCD, expected.serialInfoLCD));
  EXPECT_EQ(read.stereo.bNoneWaitSync, 1);
  EXPECT_EQ(read.stereo.maxMatchDiffTime, 0.002);

  // The debug and maintenance sections.
  SQVDebugOptions debug;
  SQVDebugOptions::Init(debug);
  const std::string shotsFolder = shots.string() + "/";
  ptext::CopyText(debug.defaultSavePath, shotsFolder);
  ptext::CopyText(debug.defaultSavePathW, shotsFolder);
  debug.bPermitSaving = 1;
  debug.bShowStreamDuringCalib = 1;
  debug.bLoadOnError = 1;
  debug.bCatchUnhandled = 0;
  debug.saveErrorDump = 2;
  debug.bShowErrorMessage = 1;
  debug.bAutoRestartOnError = 0;
  debug.autoRestartDelayMs = 5000;
  debug.bLoadLastCalibOnAutoRestart = 0;
  debug.logFileLevel = 2;
  EXPECT_STREQ(records_.debug.defaultSavePath, shotsFolder.c_str());
  EXPECT_TRUE(same(records_.debug, debug));
  uint32_t clearFlags = 0;
  ASSERT_EQ(env_.blocks.GetClientClearFlags(&clearFlags, 5000), 1);
  EXPECT_EQ(clearFlags, 0x8Fu);
  EXPECT_TRUE(env_.interaction.IsSystemShutdownAllowed());

  // The network sections: every start record carries the core identity of
  // Global/Common, read before them.
  EXPECT_TRUE(same(records_.network, ExpectedNetworkOfTheFullFixture()));
  EXPECT_EQ(records_.network.nci.uidCore, 3);
  SQVNciCompressionParam compression;
  SQVNciCompressionParam::Init(compression);
  compression.bCommonUse = compression.bPrecompressAbsDisplay = 0;
  compression.bPrecompressAbsDisplayCalib = compression.bPrecompressNetPresenter = 0;
  compression.qUncompressedDataLimit = 1000;
  compression.qMinDataCompressionChunk = 2048;
  compression.threadUseFactor = 2.5f;
  compression.compressionMethods = 40;
  compression.iCompressLevel = 7;
  EXPECT_TRUE(same(records_.nciCompression, compression));

  // The environment's blocks.
  SQVGeomCorrParam geom;
  SQVGeomCorrParam::Init(geom);
  geom.bWithLNSHyp = geom.bExtLoD0Hyp = geom.bRegularise = 1;
  geom.bUseContourBasedEdgeBlend = geom.bUseHighQualityEdgeBlend = geom.bUsePointBasedC2PMapping = 1;
  geom.EdgeBlendLinearisationFactor = 12.5f;
  geom.validBubbleSzFactor = 0.75f;
  geom.minBubbleDimSz = 4.5f;
  geom.bValidateBubbleOneSide = 0;
  geom.maxExtLoD0ExtrapolateError = 0.001f;
  geom.maxExtLod0ExtrapolateIterateQ = 30;
  geom.maxExtLoD0ExtrapolateLinearizeAngle = 15;
  geom.bExtLoD0FillOneByOne = 1;
  geom.qStagePerSector = 6;
  geom.qHomoHypothesis = 2;
  geom.bEraseBadSector = 1;
  geom.maxAngleDiff = 30.0f;
  geom.P2CGenFltSz = 5;
  geom.P2CGenSigma = 0.8f;
  geom.bExtrapolateAbsentBubbles = 0;
  geom.bDetectOutsideCamSpace = 1;
  geom.qExtLoD0PtsPerQuarter = 14;
  geom.qPtsPerQuarter = 40;
  geom.MaxBubbleExtrapolateDist = 6;
  geom.AreaSizeFactor = 1.5f;
  geom.bFilterLineImages = 1;
  geom.bExtAreaDetection = geom.bExtLineDetection = 0;
  geom.bSaveIndividualPrjCalib = 1;
  geom.CameraImagePerSampleQ = 4;
  geom.tExtBubbleDetectMethod = 1;
  geom.bubbleDetectCalcNoise = 2.5;
  EXPECT_TRUE(same(GeomCorr(), geom));

  SQVCalibSetHandlingParam handling{3, 0.5f, 0.75f, 1, 1, 2, 1, 1, 1, 1, 0.5f, 0.75f, 1, 0, {4, 4, 4, 4}, 2};
  SQVCalibSetHandlingParam storedHandling{};
  ASSERT_EQ(env_.blocks.GetCalibSetHandlingParam(&storedHandling, 5000), 1);
  EXPECT_TRUE(same(storedHandling, handling));

  SQVCalibSaveParam save{0, 9, 1};
  SQVCalibSaveParam storedSave{};
  ASSERT_EQ(env_.blocks.GetCalibSaveParam(&storedSave, 5000), 1);
  EXPECT_TRUE(same(storedSave, save));

  SQVManualMPPresetParam manual;
  SQVManualMPPresetParam::Init(manual);
  manual.presetTyp = 2;
  manual.virtualCameraRatio = 1.5f;
  manual.virtualCanvasRatio = 1.25f;
  manual.virtualCameraMarginX = 50;
  manual.virtualCameraMarginY = 60;
  manual.contentOverlapX = 70;
  manual.contentOverlapY = 80;
  SQVManualMPPresetParam storedManual{};
  ASSERT_EQ(env_.blocks.GetManualMPParam(&storedManual, 5000), 1);
  EXPECT_TRUE(same(storedManual, manual));

  SQVPresenterImageTransportParam transport{0, 0, 0, 1, 1, 300, 2, 1920, 1080};
  SQVPresenterImageTransportParam storedTransport{};
  ASSERT_EQ(env_.blocks.GetPresenterImageTransportParam(&storedTransport, 5000), 1);
  EXPECT_TRUE(same(storedTransport, transport));

  SQVDshInputDevParam camera;
  SQVDshInputDevParam::Init(camera);
  camera.bFlipImage = 1;
  camera.bPackedToRGBA = 2;
  camera.fImgLatency = 2.5f;
  camera.tmLatencyMin = 5;
  camera.tmLatencyMax = 2000;
  camera.minAutoStencilBrightChange = 9;
  camera.CameraVideoControlOverrideFlag = 6;
  camera.CameraVideoControlSetFlag = 3;
  camera.bDisableCameraAutomatism = 1;
  camera.bInitCameraParamFromCalib = camera.bInitCameraModeFromCalib = 0;
  SQVDshInputDevParam storedCamera{};
  ASSERT_EQ(env_.blocks.GetDshCameraParam(&storedCamera, 5000), 1);
  EXPECT_TRUE(same(storedCamera, camera));

  SQVDx9DisplayParam dx;
  InitDx9DisplayParam(dx);
  dx.tPresentation = 2;
  dx.qPresentThreadBuffer = 6;
  dx.qVBlankScanLines = 12;
  dx.bContinuousRendering = dx.bExperimental = dx.bPureDevice = dx.bUseDefaultAdapter = 1;
  dx.bgColor[0] = 1.0f;
  dx.bgColor[2] = static_cast<float>(51.0 / 255.0);
  dx.bgColorPacked = 0x00FF0033;
  dx.tCntFillMethod = 2;
  dx.qBackBuffer = 3;
  dx.tmOutAccessDefault = 2500;
  dx.qTexFillThreads = 2;
  dx.bUseTexFmtConvertShader = 1;
  dx.tmSleepTexFmtConvertShader = 4;
  SQVDx9DisplayParam storedDx{};
  ASSERT_EQ(env_.blocks.GetDx9Param(&storedDx, 5000), 1);
  EXPECT_TRUE(same(storedDx, dx));

  SQVEnvSyncParam sync{};
  ASSERT_EQ(env_.identity.GetSyncParam(&sync, nullptr, 5000), 1);
  EXPECT_EQ(sync.fps, 60.0);
  EXPECT_EQ(sync.bSyncInput, 1);
  EXPECT_EQ(sync.bSyncOutput, 1);

  int32_t value = 0;
  ASSERT_EQ(env_.identity.GetCoreUid(&value, nullptr, 5000), 1);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(env_.identity.GetReducedCalibFeatureMask(&value, nullptr, 5000), 1);
  EXPECT_EQ(value, 0x48);
  EXPECT_EQ(Folders().baseData, Slash(platform::fs::DocumentsFolder() / "AllOptionsData"));
  std::u16string script;
  ASSERT_EQ(env_.folders.GetBootUpStartScript(&script, 5000), 1);
  EXPECT_EQ(platform::text::Utf16ToUtf8(script), (module_ / "start.qvs").string());

  // And what the rest of the core reads through the library.
  EXPECT_EQ(QVGetViewDimMax(), 8192);
  EXPECT_EQ(QVGetCacheIntermediateData(), 1);
  EXPECT_EQ(QVGetFillAbsentDisplValues(), 0);
  EXPECT_STREQ(QVGetPoseFileOptions().rootName, "Root");
  EXPECT_EQ(QVGetContentCacheFramesMin(), 10);
  EXPECT_EQ(QVGetCalibTransferOptions().fReducedCalibSet, 2);
  EXPECT_EQ(QVGetCalibTransferOptions().minImageWidth, 800);
  EXPECT_EQ(QVGetMultiClientOptions().bOverrideMultiPrjColorAdjust, 1);
}

}  // namespace
