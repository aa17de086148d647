// ProcessOptions/GeometricCorrection: the geometry estimation's options.
// LoD fills a local geometric-correction block for the environment and the
// settings copy of the extrapolation record; Common and Regularise fill
// process-wide values.

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVSettingsFile.h"
#include "core/environment/QVSettingsSectionGroups.h"

namespace {

using Form = EQVSettingForm;
using LoD = decltype(SQVSettingsOptionLocals::lod);

void* CommonRecord(SQVSettingsContext& context) { return &context.records.options.geomCorrCommon; }
void* LoDRecord(SQVSettingsContext& context) { return &context.local.options.lod; }
void* RegulariseRecord(SQVSettingsContext& context) { return &context.records.options.regularise; }

// No reset: a missing section leaves both values as they were.
constexpr SQVSettingKey kCommonKeys[] = {
    QVSettingKey("bUseVignetteEffectFilter", Form::kBool,
                 QV_SETTING_FIELD(SQVGeomCorrCommonOptions, bUseVignetteEffectFilter), 0)
        .KeepWithoutSection(),
    QVSettingKey("RelMaxTriangleEdgeSize", Form::kReal,
                 QV_SETTING_FIELD(SQVGeomCorrCommonOptions, RelMaxTriangleEdgeSize), 0.01)
        .Clamp(0, 1)
        .KeepWithoutSection(),
};

// tExtLoD0Extrapolation: the methods 0..8 as given, any other number 2.
constexpr SQVSettingChoice kExtrapolationMethods[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                                      {5, 5}, {6, 6}, {7, 7}, {8, 8}};
// tExtBubbleDetectMethod: 1 stays, 2 is method 3, anything else 0.
constexpr SQVSettingChoice kBubbleDetectMethods[] = {{1, 1}, {2, 3}};

#define QV_GEOM(member) QV_SETTING_FIELD(LoD, geomCorr.member)
#define QV_EXTRA(member) QV_SETTING_FIELD(LoD, extrapolate.member)

constexpr SQVSettingKey kLoDKeys[] = {
    QVSettingKey("bWithLNSHyp", Form::kBool, QV_GEOM(bWithLNSHyp), 0),
    QVSettingKey("bExtLoD0Hyp", Form::kBool, QV_GEOM(bExtLoD0Hyp), 0),
    QVSettingKey("bRegularise", Form::kBool, QV_GEOM(bRegularise), 0),
    QVSettingKey("bUseContourBasedEdgeBlend", Form::kBool, QV_GEOM(bUseContourBasedEdgeBlend), 0),
    QVSettingKey("bUseHighQualityEdgeBlend", Form::kBool, QV_GEOM(bUseHighQualityEdgeBlend), 0),
    QVSettingKey("bUsePointBasedC2PMapping", Form::kBool, QV_GEOM(bUsePointBasedC2PMapping), 0),
    QVSettingKey("EdgeBlendLinearisationFactor", Form::kReal, QV_GEOM(EdgeBlendLinearisationFactor), 0.0)
        .Clamp(0, 100),
    QVSettingKey("validBubbleSzFactor", Form::kReal, QV_GEOM(validBubbleSzFactor), 0.5).Clamp(0, 100),
    // Written as the bubble's size, held as its half.
    QVSettingKey("minBubbleDimSz", Form::kReal, QV_GEOM(minBubbleDimSz), 3.0)
        .Scale(0.5, 0.0, true)
        .AtLeast(1.0),
    QVSettingKey("validateBubblePolyOrder", Form::kInt, QV_EXTRA(bubbleValidatePolyOrder), 1).AtLeast(1),
    QVSettingKey("validateBubbleDimDiffMax", Form::kReal, QV_EXTRA(bubbleValidateAbsDimDiffMax), 3.0)
        .AtLeast(0.1),
    QVSettingKey("bValidateBubbleOneSide", Form::kBool, QV_GEOM(bValidateBubbleOneSide), 1),
    QVSettingKey("tExtLoD0Extrapolation", Form::kChoice, QV_EXTRA(tExtrapolate), 6)
        .Choices(kExtrapolationMethods)
        .OtherChoice(2),
    QVSettingKey("maxExtLoD0ExtrapolateError", Form::kReal, QV_GEOM(maxExtLoD0ExtrapolateError), 1e-7)
        .AtLeast(1e-7),
    QVSettingKey("maxExtLod0ExtrapolateIterateQ", Form::kInt, QV_GEOM(maxExtLod0ExtrapolateIterateQ), 20)
        .AtLeast(0),
    QVSettingKey("maxExtLoD0GridPtExtrapolateDist", Form::kInt, QV_EXTRA(qGridPtExtrapolateDist), -1)
        .AtLeast(-1),
    QVSettingKey("maxExtLoD0ExtrapolateLinearizeAngle", Form::kInt,
                 QV_GEOM(maxExtLoD0ExtrapolateLinearizeAngle), 1)
        .Clamp(0, 180),
    QVSettingKey("extLoD0PolyPolyOrder", Form::kInt, QV_EXTRA(gridPtExtrapolatePolyOrder), 4).AtLeast(1),
    QVSettingKey("bExtLoD0FillOneByOne", Form::kBool, QV_GEOM(bExtLoD0FillOneByOne), 0),
    QVSettingKey("qStagePerSector", Form::kInt, QV_GEOM(qStagePerSector), 5).AtLeast(1),
    QVSettingKey("qHomoHypothesis", Form::kInt, QV_GEOM(qHomoHypothesis), 1).AtLeast(1),
    QVSettingKey("bEraseBadSector", Form::kBool, QV_GEOM(bEraseBadSector), 0),
    // Whole degrees (a fraction is rounded half to even), held as a float.
    QVSettingKey("maxAngleDiff", Form::kInt, QV_GEOM(maxAngleDiff), 45).AtLeast(0),
    QVSettingKey("P2CGenFltSz", Form::kInt, QV_GEOM(P2CGenFltSz), 3).AtLeast(1),
    QVSettingKey("P2CGenSigma", Form::kReal, QV_GEOM(P2CGenSigma), 0.6).AtLeast(0.1),
    QVSettingKey("bExtrapolateAbsentBubbles", Form::kBool, QV_GEOM(bExtrapolateAbsentBubbles), 1),
    QVSettingKey("bDetectOutsideCamSpace", Form::kBool, QV_GEOM(bDetectOutsideCamSpace), 0),
    QVSettingKey("qExtLoD0PtsPerQuarter", Form::kInt, QV_GEOM(qExtLoD0PtsPerQuarter), 12).AtLeast(1),
    QVSettingKey("qPtsPerQuarter", Form::kInt, QV_GEOM(qPtsPerQuarter), 32).AtLeast(1),
    QVSettingKey("MaxBubbleExtrapolateDist", Form::kInt, QV_GEOM(MaxBubbleExtrapolateDist), 5).AtLeast(1),
    QVSettingKey("AreaSizeFactor", Form::kReal, QV_GEOM(AreaSizeFactor), 1.2).AtLeast(0.5),
    QVSettingKey("bFilterLineImages", Form::kBool, QV_GEOM(bFilterLineImages), 0),
    QVSettingKey("bExtAreaDetection", Form::kBool, QV_GEOM(bExtAreaDetection), 1),
    QVSettingKey("bExtLineDetection", Form::kBool, QV_GEOM(bExtLineDetection), 1),
    QVSettingKey("bSaveIndividualPrjCalib", Form::kBool, QV_GEOM(bSaveIndividualPrjCalib), 0),
    QVSettingKey("CameraImagePerSampleQ", Form::kInt, QV_GEOM(CameraImagePerSampleQ), 3).AtLeast(1),
    QVSettingKey("tExtBubbleDetectMethod", Form::kChoice, QV_GEOM(tExtBubbleDetectMethod), 0)
        .Choices(kBubbleDetectMethods)
        .OtherChoice(0),
    QVSettingKey("bubbleDetectCalcNoise", Form::kDouble, QV_GEOM(bubbleDetectCalcNoise), 1.0),
};

#undef QV_GEOM
#undef QV_EXTRA

void BeforeLoD(SQVSettingsContext& context) {
  SQVGeomCorrParam::Init(context.local.options.lod.geomCorr);
  SQVExtrapolateParam::InitSettingsDefault(context.local.options.lod.extrapolate);
}

// The block goes to the environment, and the extrapolation copy is put in
// force, also without the section.
void AfterLoD(SQVSettingsContext& context, bool) {
  context.records.options.extrapolate = context.local.options.lod.extrapolate;
  context.environment.blocks.SetGeomCorrParam(context.local.options.lod.geomCorr);
}

constexpr SQVSettingKey kRegulariseKeys[] = {
    QVSettingKey("fLengthCut", Form::kReal, QV_SETTING_FIELD(SQVRegulariseWeights, fLengthCut), 2.0)
        .AtLeast(0),
    QVSettingKey("fAngleCut", Form::kReal, QV_SETTING_FIELD(SQVRegulariseWeights, fAngleCut), 2.0).AtLeast(0),
    QVSettingKey("fLengthSmooth", Form::kReal, QV_SETTING_FIELD(SQVRegulariseWeights, fLengthSmooth), 1.0)
        .AtLeast(0),
    QVSettingKey("fAngleSmooth", Form::kReal, QV_SETTING_FIELD(SQVRegulariseWeights, fAngleSmooth), 1.0)
        .AtLeast(0),
};

constexpr SQVSettingsSection kSections[] = {
    {"ProcessOptions/GeometricCorrection/Common", CommonRecord, kCommonKeys, nullptr, nullptr},
    {"ProcessOptions/GeometricCorrection/LoD", LoDRecord, kLoDKeys, BeforeLoD, AfterLoD},
    {"ProcessOptions/GeometricCorrection/Regularise", RegulariseRecord, kRegulariseKeys, nullptr, nullptr},
};

}  // namespace

std::span<const SQVSettingsSection> QVGeomCorrSettingsSections() { return kSections; }
