// ProcessOptions other than GeometricCorrection: the multi-projector
// calibration, its network variant, calibration-set handling (a block for
// the environment) and the 3D-model options with the pose files.

#include <algorithm>
#include <limits>

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVSettingsFile.h"
#include "core/environment/QVSettingsSectionGroups.h"

namespace {

using Form = EQVSettingForm;

constexpr double kNoLimit = std::numeric_limits<float>::max();

// ---- MultiPrjCalibration ----

void* MultiPrjRecord(SQVSettingsContext& context) { return &context.records.options.multiPrj; }
void* OptionRecords(SQVSettingsContext& context) { return &context.records.options; }
void* C2PRecord(SQVSettingsContext& context) { return &context.records.options.c2pCreation; }
void* CCSRecord(SQVSettingsContext& context) { return &context.records.options.ccsConvert; }
void* MultiClientRecord(SQVSettingsContext& context) { return &context.records.options.multiClientCalib; }

#define QV_MP(member) QV_SETTING_FIELD(SQVMultiPrjCalibOptions, member)

constexpr SQVSettingKey kMultiPrjCommonKeys[] = {
    QVSettingKey("bReuseExisting", Form::kBool, QV_MP(bReuseExisting), 1),
    QVSettingKey("bReusePrjPowerValues", Form::kBool, QV_MP(bReusePrjPowerValues), 0),
    QVSettingKey("maxCamBright", Form::kReal, QV_MP(maxCamBright), 1.0).Clamp(0, 1),
    QVSettingKey("highlightCompensationFactor", Form::kReal, QV_MP(highlightCompensationFactor), 1.0)
        .Clamp(-5, 5),
    QVSettingKey("bUseHighlightCompensation", Form::kBool, QV_MP(bUseHighlightCompensation), 0),
    QVSettingKey("minCamPxActivation", Form::kInt, QV_MP(minCamPxActivation), 0).Clamp(0, 255),
    QVSettingKey("outputHighlightCompensationFactor", Form::kReal, QV_MP(outputHighlightCompensationFactor),
                 1.0)
        .Clamp(-5, 5),
    QVSettingKey("bOutputHighlightCompensation", Form::kBool, QV_MP(bOutputHighlightCompensation), 0),
    QVSettingKey("bFixOutputChroma", Form::kBool, QV_MP(bFixOutputChroma), 0),
    QVSettingKey("defThresholdLineWidth", Form::kInt, QV_MP(defThresholdLineWidth), 5).Clamp(1, 21),
    QVSettingKey("minThresholdValue", Form::kReal, QV_MP(minThresholdValue), 0.0).Clamp(0, 1),
    QVSettingKey("maxThresholdValue", Form::kReal, QV_MP(maxThresholdValue), 1.0).Clamp(0, 1),
    QVSettingKey("thresholdMeasureFilterSz", Form::kInt, QV_MP(thresholdMeasureFilterSz), 1).Clamp(1, 10),
    QVSettingKey("thresholdMeasureFactor", Form::kReal, QV_MP(thresholdMeasureFactor), 1.0).Clamp(0, 10),
    QVSettingKey("minPrjBrightness", Form::kReal, QV_MP(minPrjBrightness), 0.0).Clamp(0, 1),
    QVSettingKey("bCacheIntermediateData", Form::kBool, QV_MP(bCacheIntermediateData), 0),
    QVSettingKey("bCalculateInsideVC", Form::kBool, QV_MP(bCalculateInsideVC), 0),
    QVSettingKey("barImageBgBrightness", Form::kInt, QV_MP(barImageBgBrightness), 13).Clamp(0, 255),
};

#undef QV_MP

// The whole record, its reserved bytes included.
void BeforeMultiPrjCommon(SQVSettingsContext& context) {
  SQVMultiPrjCalibOptions::Init(context.records.options.multiPrj);
}

constexpr SQVSettingKey kMultiPrjSpecialKeys[] = {
    QVSettingKey("bCloneCompCalib", Form::kBool, QV_SETTING_FIELD(SQVSettingsOptionRecords, bCloneCompCalib),
                 0),
};

// meshCullMode: a word, compared without regard to case; an empty value
// keeps the default.
void MeshCullModeHook(SQVSettingsContext&, const SQVSettingKey& key, void* record,
                      const std::optional<std::string>& value, bool) {
  SQVSettingValue held;
  held.number = value && !value->empty() ? QVMeshCullModeFromText(*value) : key.defaultNumber;
  QVStoreSettingValue(key, record, held);
}

constexpr SQVSettingKey kC2PCreationKeys[] = {
    QVSettingKey("bSplitLargeMesh", Form::kBool, QV_SETTING_FIELD(SQVC2PCreationParam, bSplitLargeMesh), 1),
    QVSettingKey("maxVertexPerMeshQ", Form::kInt, QV_SETTING_FIELD(SQVC2PCreationParam, maxVertexPerMeshQ),
                 500000)
        .AtLeast(0),
    QVSettingKey("meshCullMode", Form::kText, QV_SETTING_FIELD(SQVC2PCreationParam, meshCullMode), 0)
        .Hook(MeshCullModeHook),
    // A negative distance means no limit.
    QVSettingKey("repairMapDistMax", Form::kReal, QV_SETTING_FIELD(SQVC2PCreationParam, repairMapDistMax),
                 1.5)
        .Below(0, kNoLimit),
    QVSettingKey("mapBorderClamp", Form::kReal, QV_SETTING_FIELD(SQVC2PCreationParam, mapBorderClamp), 1e-5)
        .Clamp(0, 0.5),
};

constexpr SQVSettingKey kCCSConvertKeys[] = {
    // Only a positive value switches it on (unlike a bool, where -1 is true).
    QVSettingKey("bUseSubView", Form::kInt, QV_SETTING_FIELD(SQVCCSConvertParam, bUseSubView), 0)
        .Below(1, 0)
        .Above(1, 1),
    QVSettingKey("viewDimMax", Form::kInt, QV_SETTING_FIELD(SQVCCSConvertParam, viewDimMax), 4096)
        .AtLeast(2048),
    QVSettingKey("repairPrjMapDistMax", Form::kReal,
                 QV_SETTING_FIELD(SQVCCSConvertParam, repairPrjMapDistMax), 2.5)
        .Below(0, kNoLimit),
    QVSettingKey("prj3DMapExtend", Form::kReal, QV_SETTING_FIELD(SQVCCSConvertParam, prj3DMapExtend), 0.0)
        .AtLeast(0),
    QVSettingKey("prjMapBorderClamp", Form::kReal, QV_SETTING_FIELD(SQVCCSConvertParam, prjMapBorderClamp),
                 1e-5)
        .Clamp(0, 0.5),
};

// ---- MultiClientCalibration ----

constexpr SQVSettingKey kMasterOptionsKeys[] = {
    QVSettingKey("tmWaitReleaseCamera", Form::kInt,
                 QV_SETTING_FIELD(SQVMultiClientCalibOptions, tmWaitReleaseCamera), 0)
        .AtLeast(0),
    QVSettingKey("bSingleDisplayCompounds", Form::kBool,
                 QV_SETTING_FIELD(SQVMultiClientCalibOptions, bSingleDisplayCompounds), 0),
    QVSettingKey("bCalculateInsideVC", Form::kBool,
                 QV_SETTING_FIELD(SQVMultiClientCalibOptions, bCalculateInsideVC), 0),
};

// The three values and the override word start from 0, so that a missing
// MasterOptions section also clears the overrides until ClientOptions sets
// them.
void BeforeMasterOptions(SQVSettingsContext& context) { context.records.options.multiClientCalib = {}; }

// A switch of the override word: the key's mask is its bit; a switch that
// is not given clears it.
void OverrideBitHook(SQVSettingsContext&, const SQVSettingKey& key, void* record,
                     const std::optional<std::string>& value, bool) {
  SQVSettingKey plain = key;
  plain.hook = nullptr;
  plain.mask = 0;
  SQVSettingValue converted;
  const bool on = value && QVConvertSettingValue(plain, *value, &converted) && converted.number != 0;
  auto& options = *static_cast<SQVMultiClientCalibOptions*>(record);
  if (on) {
    options.overrideFlags |= key.mask;
  } else {
    options.overrideFlags &= ~key.mask;
  }
}

constexpr SQVSettingKey OverrideBit(const char* name, uint32_t bit) {
  return QVSettingKey(name, Form::kBool, QV_SETTING_FIELD(SQVMultiClientCalibOptions, overrideFlags), 0)
      .Mask(bit)
      .Hook(OverrideBitHook);
}

constexpr SQVSettingKey kClientOptionsKeys[] = {
    OverrideBit("bOverrideMultiPrjBlending", kQVOverrideMultiPrjBlending),
    OverrideBit("bOverrideMultiPrjRenderFeature", kQVOverrideMultiPrjRenderFeature),
    OverrideBit("bOverrideMultiPrjColorAdjust", kQVOverrideMultiPrjColorAdjust),
    OverrideBit("bOverrideMultiPrjEdgeBlendAdjust", kQVOverrideMultiPrjEdgeBlendAdjust),
    OverrideBit("bOverrideMultiPrjPrimaryBrightness", kQVOverrideMultiPrjPrimaryBrightness),
    OverrideBit("bOverrideMultiPrjVC", kQVOverrideMultiPrjVC),
};

// ---- CalibSetHandling ----

void* CalibSetHandlingRecord(SQVSettingsContext& context) { return &context.local.options; }

#define QV_CSH(member) QV_SETTING_FIELD(SQVSettingsOptionLocals, calibSetHandling.member)

constexpr SQVSettingChoice kHWBlendCreation[] = {{1, 1}};
constexpr SQVSettingChoice kBlendCalculation[] = {{1, 1}, {2, 2}};

constexpr SQVSettingKey kCalibSetHandlingKeys[] = {
    QVSettingKey("fReducedCalibSet", Form::kInt,
                 QV_SETTING_FIELD(SQVSettingsOptionLocals, fReducedCalibSetProcess), 0)
        .Mask(3),
    QVSettingKey("iUseAlternativeAutoStripBlending", Form::kInt, QV_CSH(iUseAlternativeAutoStripBlending), 0)
        .Clamp(0, 4),
    QVSettingKey("maxPrjBrightBlendingDifference", Form::kReal, QV_CSH(maxPrjBrightBlendingDifference), 0.3)
        .Clamp(0.01, 1),
    QVSettingKey("maxBlendDistanceCorrectionFactor", Form::kReal, QV_CSH(maxBlendDistanceCorrectionFactor),
                 0.95)
        .Clamp(0.01, 1),
    QVSettingKey("bFullfilledBlending", Form::kBool, QV_CSH(bFullfilledBlending), 0),
    QVSettingKey("bUseOldGridBlending", Form::kBool, QV_CSH(bUseOldGridBlending), 0),
    QVSettingKey("tRepairBlendMap", Form::kInt, QV_CSH(tRepairBlendMap), 1).Clamp(0, 2),
    QVSettingKey("tHWBlendCreation", Form::kChoice, QV_CSH(tHWBlendCreation), 0)
        .Choices(kHWBlendCreation)
        .OtherChoice(0),
    QVSettingKey("bScaleMapToBlend", Form::kBool, QV_CSH(bScaleMapToBlend), 0),
    QVSettingKey("bScaleMapToMask", Form::kBool, QV_CSH(bScaleMapToMask), 0),
    QVSettingKey("bInvertBlendColorScale", Form::kBool, QV_CSH(bInvertBlendColorScale), 0),
    QVSettingKey("avgBrightScaleFactor", Form::kReal, QV_CSH(avgBrightScaleFactor), 0.8).AtLeast(0.01),
    // Written as -100..100 around the middle, held as (value + 100) / 200,
    // without limits.
    QVSettingKey("brightScaleGamma", Form::kInt, QV_CSH(brightScaleGamma), 0.5).Scale(1.0 / 200.0, 0.5),
    QVSettingKey("bAutoBlacklevel", Form::kInt, QV_CSH(bAutoBlacklevel), 0).Below(1, 0).Above(1, 1),
    // One value for all four sides.
    QVSettingKey("autoBlacklevelExtend", Form::kInt, QV_CSH(autoBlacklevelExtend), 0).AtLeast(0),
    QVSettingKey("tBlendCalculation", Form::kChoice, QV_CSH(tBlendCalculation), 0)
        .Choices(kBlendCalculation)
        .OtherChoice(0),
};

#undef QV_CSH

void BeforeCalibSetHandling(SQVSettingsContext& context) {
  SQVCalibSetHandlingParam::Init(context.local.options.calibSetHandling);
  context.local.options.fReducedCalibSetProcess = 0;
}

void AfterCalibSetHandling(SQVSettingsContext& context, bool) {
  context.records.options.fReducedCalibSet = context.local.options.fReducedCalibSetProcess;
  context.environment.blocks.SetCalibSetHandlingParam(context.local.options.calibSetHandling);
}

// ---- Model3D ----

void* Model3DRecord(SQVSettingsContext& context) { return &context.records.options.model3D; }
void* PoseFileRecord(SQVSettingsContext& context) { return &context.records.options.poseFile; }

#define QV_M3D(member) QV_SETTING_FIELD(SQVModel3DSettings, member)
#define QV_POSE(member) QV_SETTING_FIELD(SQVPoseFileOptions, member)

constexpr SQVSettingKey kModel3DCommonKeys[] = {
    QVSettingKey("bFillAbsentDisplValues", Form::kBool, QV_M3D(bFillAbsentDisplValues), 1),
};

void BeforeModel3D(SQVSettingsContext& context) {
  SQVModel3DSettings::Init(context.records.options.model3D);
  QVSetPoseFileOptionDefaults(&context.records.options.poseFile);
}

constexpr SQVSettingKey kDisplayViewExpandKeys[] = {
    QVSettingKey("Min", Form::kInt, QV_M3D(Min), 1).Clamp(1, 100),
    QVSettingKey("Max", Form::kInt, QV_M3D(Max), 1).AtMost(100),
};

// Max is never below the Min in force, whether given or not.
void AfterDisplayViewExpand(SQVSettingsContext& context, bool) {
  SQVModel3DSettings& model = context.records.options.model3D;
  model.Max = std::max(model.Max, model.Min);
}

constexpr SQVSettingKey kDisplaySubMeshKeys[] = {
    QVSettingKey("bIndexedList", Form::kBool, QV_M3D(bIndexedList), 1),
    QVSettingKey("bUseVertexBuffer", Form::kBool, QV_M3D(bUseVertexBuffer), 1),
    QVSettingKey("maxSmallHoleContourQ", Form::kInt, QV_M3D(maxSmallHoleContourQ), 20).AtLeast(8),
    QVSettingKey("smallHoleSearchSz", Form::kInt, QV_M3D(smallHoleSearchSz), 1).AtLeast(1),
    QVSettingKey("smallHoleDetectAngle", Form::kInt, QV_M3D(smallHoleDetectAngle), 10).Clamp(1, 360),
    QVSettingKey("maxVertexPerSubMeshQ", Form::kInt, QV_M3D(maxVertexPerSubMeshQ), 200000).AtLeast(0),
    QVSettingKey("ConsolidateQ", Form::kInt, QV_M3D(ConsolidateQ), 0).AtLeast(0),
};

constexpr SQVSettingKey kBlendingPostProcessKeys[] = {
    QVSettingKey("edgeDiff", Form::kReal, QV_M3D(edgeDiff), 0.1).AtLeast(0.001),
    QVSettingKey("maxIterationQ", Form::kInt, QV_M3D(maxIterationQ), 10).AtLeast(0),
};

// The names are UTF-8, cut to 71 bytes between whole characters; an empty
// value keeps the default.
constexpr SQVSettingKey kPoseFileKeys[] = {
    QVSettingKey("rootName", Form::kText, QV_POSE(rootName)).DefaultText("Qelvar"),
    QVSettingKey("fileExtension", Form::kText, QV_POSE(fileExtension)).DefaultText("cal"),
    QVSettingKey("bWithIntrinsic", Form::kBool, QV_POSE(bWithIntrinsic), 1),
    QVSettingKey("bSymmetricFrustrum", Form::kBool, QV_POSE(bSymmetricFrustrum), 0),
    QVSettingKey("bClearedDistorsion", Form::kBool, QV_POSE(bClearedDistorsion), 0),
    QVSettingKey("bTransposed", Form::kBool, QV_POSE(bTransposed), 1),
    QVSettingKey("bWriteSurveySet", Form::kBool, QV_POSE(bWriteSurveySet), 1),
};

#undef QV_M3D
#undef QV_POSE

constexpr SQVSettingsSection kSections[] = {
    {"ProcessOptions/MultiPrjCalibration/Common", MultiPrjRecord, kMultiPrjCommonKeys, BeforeMultiPrjCommon,
     nullptr},
    {"ProcessOptions/MultiPrjCalibration/Special", OptionRecords, kMultiPrjSpecialKeys, nullptr, nullptr},
    {"ProcessOptions/MultiPrjCalibration/C2PCreation", C2PRecord, kC2PCreationKeys, nullptr, nullptr},
    {"ProcessOptions/MultiPrjCalibration/CCSConvert", CCSRecord, kCCSConvertKeys, nullptr, nullptr},
    {"ProcessOptions/MultiClientCalibration/MasterOptions", MultiClientRecord, kMasterOptionsKeys,
     BeforeMasterOptions, nullptr},
    {"ProcessOptions/MultiClientCalibration/ClientOptions", MultiClientRecord, kClientOptionsKeys, nullptr,
     nullptr},
    {"ProcessOptions/CalibSetHandling", CalibSetHandlingRecord, kCalibSetHandlingKeys, BeforeCalibSetHandling,
     AfterCalibSetHandling},
    {"ProcessOptions/Model3D/Common", Model3DRecord, kModel3DCommonKeys, BeforeModel3D, nullptr},
    {"ProcessOptions/Model3D/DisplayViewExpand", Model3DRecord, kDisplayViewExpandKeys, nullptr,
     AfterDisplayViewExpand},
    {"ProcessOptions/Model3D/DisplaySubMesh", Model3DRecord, kDisplaySubMeshKeys, nullptr, nullptr},
    {"ProcessOptions/Model3D/BlendingPostProcess", Model3DRecord, kBlendingPostProcessKeys, nullptr, nullptr},
    {"ProcessOptions/Model3D/PoseFile", PoseFileRecord, kPoseFileKeys, nullptr, nullptr},
};

}  // namespace

std::span<const SQVSettingsSection> QVCalibProcessSettingsSections() { return kSections; }
