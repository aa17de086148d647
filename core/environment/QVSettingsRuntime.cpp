// RuntimeOptions, first half: the core's identity and folders, exports,
// calibrations, the presenter, direct warp, data distribution and the video
// decoder.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVSettingsFile.h"
#include "core/environment/QVSettingsSectionGroups.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/WinPath.h"
#include "platform/kernel/Event.h"
#include "platform/text/Utf.h"

namespace {

namespace pfs = platform::fs;
namespace pk = platform::kernel;

using Form = EQVSettingForm;
using Locals = SQVSettingsOptionLocals;

void* LocalRecord(SQVSettingsContext& context) { return &context.local.options; }

// ---- Global/Common ----

void BeforeGlobalCommon(SQVSettingsContext& context) { context.local.options.uidCore = context.coreUid; }

// The identity in force afterwards is what the network start records take.
void AfterGlobalCommon(SQVSettingsContext& context, bool) {
  const int32_t uid = context.local.options.uidCore;
  if (uid != context.coreUid && context.environment.identity.SetCoreUid(uid) == 1) context.coreUid = uid;
}

// DataExchangePath: the base data folder, unless the front end named one.
// An absolute folder as it is, a relative one below the Documents folder
// (or the module folder without one), an empty one the Documents folder.
void DataExchangePathHook(SQVSettingsContext& context, const SQVSettingKey&, void*,
                          const std::optional<std::string>& value, bool) {
  if (!value) return;
  int32_t alreadySet = 0;
  if (context.environment.folders.IsBaseDataPathSet(&alreadySet) == 1 && alreadySet != 0) return;
  const std::string documents = pfs::DocumentsFolder().string();
  std::string folder;
  if (value->empty()) {
    if (!documents.empty()) folder = pfs::EnsureTrailingSeparator(documents);
  } else {
    switch (pfs::ClassifyWinPath(*value)) {
      case pfs::WinPathKind::kRooted:
        folder = pfs::EnsureTrailingSeparator(pfs::ToForwardSlashes(*value));
        break;
      case pfs::WinPathKind::kRelative: {
        std::string base = documents;
        if (base.empty()) {
          SQVEnvFolders folders;
          if (context.environment.folders.GetFolders(&folders, pk::kInfinite) == 1) base = folders.module;
        }
        const std::string relative = pfs::ToForwardSlashes(*value);
        char buffer[kQVMaxPath] = {};
        if (!base.empty() && relative.size() < kQVMaxPath) {
          std::memcpy(buffer, relative.data(), relative.size());
          if (QVMakeAbsoluteFolder(buffer, base.c_str())) folder = buffer;
        }
        break;
      }
      default:
        context.environment.KeepLogMessage(1, "RuntimeOptions/Global/Common DataExchangePath \"" + *value +
                                                  "\" names no folder here; the module folder is used.");
        break;
    }
  }
  if (folder.size() >= kQVMaxPath) folder.clear();
  int32_t error = 0;
  context.environment.folders.SetBaseDataPath(folder.empty() ? nullptr : folder.c_str(), &error,
                                              pk::kInfinite);
}

// BootUpStartScript: the core runs this script, so it must not be one that
// others can change. A relative name is looked up only in the trusted
// places (never along the data folders); an absolute one that group or
// others may write is refused.
void BootUpStartScriptHook(SQVSettingsContext& context, const SQVSettingKey&, void*,
                           const std::optional<std::string>& value, bool) {
  if (!value) return;
  CQVEnvironmentFolders& folders = context.environment.folders;
  if (value->empty()) {
    folders.SetBootUpStartScript(u"");
    return;
  }
  const pfs::WinPathKind kind = pfs::ClassifyWinPath(*value);
  if (kind == pfs::WinPathKind::kRooted) {
    const std::string path = pfs::ToForwardSlashes(*value);
    struct stat facts {};
    if (::stat(path.c_str(), &facts) == 0 && (facts.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      context.environment.KeepLogMessage(
          2, "The boot-up start script \"" + path + "\" is writable by other users and is not used.");
      return;
    }
  }
  if (folders.SetBootUpStartScript(platform::text::Utf8ToUtf16(*value).c_str()) != 1) {
    context.environment.KeepLogMessage(
        1, "The boot-up start script \"" + *value + "\" was not found in a trusted folder and is not used.");
  }
}

constexpr SQVSettingKey kGlobalCommonKeys[] = {
    QVSettingKey("uidCore", Form::kInt, QV_SETTING_FIELD(Locals, uidCore), -1).AtLeast(-1).Keep(),
    // The two folders are stored by their hooks, not into the field.
    QVSettingKey("DataExchangePath", Form::kText, QV_SETTING_FIELD(Locals, uidCore))
        .Hook(DataExchangePathHook),
    QVSettingKey("BootUpStartScript", Form::kText, QV_SETTING_FIELD(Locals, uidCore))
        .Hook(BootUpStartScriptHook),
};

// ---- Global/Export ----

void* ExportRecord(SQVSettingsContext& context) { return &context.records.options.exportOptions; }

#define QV_EXP(member) QV_SETTING_FIELD(SQVExportOptions, member)

// repairUniformGridCurve is read like every other number, whatever the
// user's locale: "1,5" is not a number and the default stays.
constexpr SQVSettingKey kExportKeys[] = {
    QVSettingKey("ConsolidationQ", Form::kInt, QV_EXP(ConsolidationQ), 50).AtLeast(0),
    QVSettingKey("bDoExtFileDefOnIPC", Form::kBool, QV_EXP(bDoExtFileDefOnIPC), 1),
    QVSettingKey("gammaAdjustBlend", Form::kReal, QV_EXP(gammaAdjustBlend), 1.0).Clamp(0.2, 5),
    QVSettingKey("fillHolesThreshold", Form::kInt, QV_EXP(fillHolesThreshold), 14).Clamp(0, 16),
    QVSettingKey("bUseNewTriangulation", Form::kBool, QV_EXP(bUseNewTriangulation), 1),
    QVSettingKey("repairUniformGridCurve", Form::kReal, QV_EXP(repairUniformGridCurve), 1.0).Clamp(0, 2),
};

#undef QV_EXP

// ---- Calibrations ----

void* CalibRuntimeRecord(SQVSettingsContext& context) { return &context.records.options.calibRuntime; }

#define QV_CAL(member) QV_SETTING_FIELD(SQVCalibRuntimeOptions, member)

constexpr SQVSettingKey kCalibTestKeys[] = {
    QVSettingKey("convertToManualCalibGridRowQ", Form::kInt, QV_CAL(convertToManualCalibGridRowQ), 20)
        .AtLeast(2),
    QVSettingKey("convertToManualCalibGridColQ", Form::kInt, QV_CAL(convertToManualCalibGridColQ), 20)
        .AtLeast(2),
};

// The feature level as the reduced-calibration feature mask.
constexpr SQVSettingChoice kFeatureLevels[] = {{1, 0x01}, {2, 0x03}, {3, 0x13}, {4, 0x17},
                                               {5, 0x17}, {6, 0x48}, {7, 0x68}, {8, 0x78}};

constexpr SQVSettingKey kCalibCommonKeys[] = {
    QVSettingKey("FeatureLevel", Form::kChoice, QV_SETTING_FIELD(Locals, featureMask), 0x01)
        .Choices(kFeatureLevels)
        .OtherChoice(0x00),
    QVSettingKey("bSaveDisplaySceneImage", Form::kBool, QV_SETTING_FIELD(Locals, bSaveDisplaySceneImage), 0),
};

void AfterCalibCommon(SQVSettingsContext& context, bool) {
  context.records.options.calibRuntime.bSaveDisplaySceneImage = context.local.options.bSaveDisplaySceneImage;
  int32_t error = 0;
  if (context.environment.identity.SetReducedCalibFeatureMask(context.local.options.featureMask, &error,
                                                              pk::kInfinite) != 1) {
    context.environment.identity.SetReducedCalibFeatureMask(0x01, &error, pk::kInfinite);
  }
}

constexpr SQVSettingKey kCalibSaveKeys[] = {
    QVSettingKey("bUseCompressedXmlFiles", Form::kBool,
                 QV_SETTING_FIELD(Locals, calibSave.bUseCompressedXmlFiles), 1),
    QVSettingKey("iCompressLevel", Form::kInt, QV_SETTING_FIELD(Locals, calibSave.iCompressLevel), 6)
        .Clamp(1, 9),
    QVSettingKey("fReducedCalibSet", Form::kInt, QV_SETTING_FIELD(Locals, calibSave.fReducedCalibSet), 0)
        .Mask(3),
};

void BeforeCalibSave(SQVSettingsContext& context) {
  SQVCalibSaveParam::Init(context.local.options.calibSave);
}
void AfterCalibSave(SQVSettingsContext& context, bool) {
  context.environment.blocks.SetCalibSaveParam(&context.local.options.calibSave);
}

void* CalibLoadRecord(SQVSettingsContext& context) { return &context.records.options.calibLoad; }

constexpr SQVSettingKey kCalibLoadKeys[] = {
    QVSettingKey("bTranslateOlderFileFormats", Form::kBool,
                 QV_SETTING_FIELD(SQVCalibLoadOptions, bTranslateOlderFileFormats), 0),
    QVSettingKey("fReducedCalibSet", Form::kInt, QV_SETTING_FIELD(SQVCalibLoadOptions, fReducedCalibSet), 0)
        .Mask(3),
};

constexpr SQVSettingKey kCalibMultiPrjKeys[] = {
    QVSettingKey("bUseMeasuredBright", Form::kBool, QV_CAL(bUseMeasuredBright), 1),
    QVSettingKey("MaxMultiPrjVCWidth", Form::kInt, QV_CAL(MaxMultiPrjVCWidth), 2048).AtLeast(640),
};

constexpr SQVSettingChoice kTesselations[] = {{1, 1}, {2, 2}};

constexpr SQVSettingKey kCalibVCKeys[] = {
    QVSettingKey("tTesselation", Form::kChoice, QV_CAL(tTesselation), 2)
        .Choices(kTesselations)
        .OtherChoice(0),
};

#undef QV_CAL

void* CalibMultiClientRecord(SQVSettingsContext& context) {
  return &context.records.options.calibMultiClient;
}

#define QV_MC(member) QV_SETTING_FIELD(SQVCalibMultiClientFlags, member)

constexpr SQVSettingKey kCalibMultiClientKeys[] = {
    QVSettingKey("bOverrideMultiPrjRenderFeature", Form::kBool, QV_MC(bOverrideMultiPrjRenderFeature), 0),
    QVSettingKey("bOverrideMultiPrjColorAdjust", Form::kBool, QV_MC(bOverrideMultiPrjColorAdjust), 0),
    QVSettingKey("bOverrideMultiPrjEdgeBlendAdjust", Form::kBool, QV_MC(bOverrideMultiPrjEdgeBlendAdjust), 0),
    QVSettingKey("bOverrideMultiPrjPrimaryBrightness", Form::kBool, QV_MC(bOverrideMultiPrjPrimaryBrightness),
                 0),
    QVSettingKey("bOverrideMultiPrjVC", Form::kBool, QV_MC(bOverrideMultiPrjVC), 0),
    QVSettingKey("bAutoSaveOnChange", Form::kBool, QV_MC(bAutoSaveOnChange), 0),
};

#undef QV_MC

#define QV_MMP(member) QV_SETTING_FIELD(Locals, manualMP.member)

constexpr SQVSettingKey kManualMPKeys[] = {
    QVSettingKey("presetTyp", Form::kInt, QV_MMP(presetTyp), 0).Clamp(0, 4),
    QVSettingKey("virtualCameraRatio", Form::kReal, QV_MMP(virtualCameraRatio), kQVDefaultVirtualCameraRatio)
        .AtLeast(0),
    QVSettingKey("virtualCanvasRatio", Form::kReal, QV_MMP(virtualCanvasRatio), kQVDefaultVirtualCanvasRatio)
        .AtLeast(0),
    QVSettingKey("virtualCameraMarginX", Form::kReal, QV_MMP(virtualCameraMarginX), 100).AtLeast(0),
    QVSettingKey("virtualCameraMarginY", Form::kReal, QV_MMP(virtualCameraMarginY), 100).AtLeast(0),
    QVSettingKey("contentOverlapX", Form::kReal, QV_MMP(contentOverlapX), 200).AtLeast(0),
    QVSettingKey("contentOverlapY", Form::kReal, QV_MMP(contentOverlapY), 200).AtLeast(0),
};

#undef QV_MMP

void BeforeManualMP(SQVSettingsContext& context) {
  SQVManualMPPresetParam::Init(context.local.options.manualMP);
}
void AfterManualMP(SQVSettingsContext& context, bool) {
  context.environment.blocks.SetManualMPParam(context.local.options.manualMP);
}

// ---- Presenter ----

#define QV_PIT(member) QV_SETTING_FIELD(Locals, presenterImageTransport.member)

constexpr SQVSettingChoice kVideoFormats[] = {{1, 11}, {2, 2}, {3, 13}};

constexpr SQVSettingKey kPresenterImageTransportKeys[] = {
    QVSettingKey("bUseDirectCntOnSingleDisp", Form::kBool, QV_PIT(bUseDirectCntOnSingleDisp), 1),
    QVSettingKey("bUseDirectCntOnMultiDisp", Form::kBool, QV_PIT(bUseDirectCntOnMultiDisp), 1),
    QVSettingKey("bBlockDirectCntUntilPaint", Form::kBool, QV_PIT(bBlockDirectCntUntilPaint), 1),
    QVSettingKey("bWithoutDuplicates", Form::kBool, QV_PIT(bWithoutDuplicates), 0),
    QVSettingKey("bUsePartialContent", Form::kBool, QV_PIT(bUsePartialContent), 0),
    QVSettingKey("tmWaitForOutDeviceAccess", Form::kInt, QV_PIT(tmWaitForOutDeviceAccess), -1).Below(0, -1),
    QVSettingKey("iVideoFormat", Form::kChoice, QV_PIT(iVideoFormat), 1)
        .Choices(kVideoFormats)
        .OtherChoice(1),
    QVSettingKey("maxVideoImgWidth", Form::kInt, QV_PIT(maxVideoImgWidth), 0).AtLeast(0),
    QVSettingKey("maxVideoImgHeight", Form::kInt, QV_PIT(maxVideoImgHeight), 0).AtLeast(0),
};

#undef QV_PIT

void BeforePresenterImageTransport(SQVSettingsContext& context) {
  SQVPresenterImageTransportParam::Init(context.local.options.presenterImageTransport);
}
void AfterPresenterImageTransport(SQVSettingsContext& context, bool) {
  context.environment.blocks.SetPresenterImageTransportParam(context.local.options.presenterImageTransport);
}

void* ContentCacheRecord(SQVSettingsContext& context) { return &context.records.options.contentCache; }

// A value bounded above by the qFramesMin read before it (upper(qFramesMin)).
// The bound holds for the default too, so the record never contradicts
// itself.
template <double (*Upper)(int32_t)>
void FramesMinBoundHook(SQVSettingsContext&, const SQVSettingKey& key, void* record,
                        const std::optional<std::string>& value, bool) {
  SQVSettingKey plain = key;
  plain.hook = nullptr;
  SQVSettingValue converted;
  if (!value || !QVConvertSettingValue(plain, *value, &converted)) converted.number = key.defaultNumber;
  const double upper = Upper(static_cast<const SQVContentCacheParam*>(record)->qFramesMin);
  converted.number = std::min(converted.number, upper);
  QVStoreSettingValue(plain, record, converted);
}

double CandidatesUpper(int32_t framesMin) { return std::min(framesMin - 1, 12); }
double DelayUpper(int32_t framesMin) { return framesMin; }

#define QV_CC(member) QV_SETTING_FIELD(SQVContentCacheParam, member)

constexpr SQVSettingKey kContentCacheKeys[] = {
    QVSettingKey("bUseIfAvailable", Form::kBool, QV_CC(bUseIfAvailable), 0),
    QVSettingKey("qFramesMin", Form::kInt, QV_CC(qFramesMin), 6).Clamp(2, 64),
    QVSettingKey("qContentCandidates", Form::kInt, QV_CC(qContentCandidates), 3)
        .AtLeast(1)
        .Hook(FramesMinBoundHook<CandidatesUpper>),
    QVSettingKey("fDelayTimeGet", Form::kDouble, QV_CC(fDelayTimeGet), 2.0)
        .AtLeast(0)
        .Hook(FramesMinBoundHook<DelayUpper>),
    QVSettingKey("fMaxFrameDifference", Form::kDouble, QV_CC(fMaxFrameDifference), 0.6).Clamp(0.01, 10),
    QVSettingKey("bNotifyInterFrames", Form::kBool, QV_CC(bNotifyInterFrames), 0),
};

#undef QV_CC

// ---- DirectWarp, DataDistribution, VideoRenderer ----

void* PresentationRecord(SQVSettingsContext& context) { return &context.records.options.presentation; }

#define QV_PR(member) QV_SETTING_FIELD(SQVPresentationRuntimeOptions, member)

constexpr SQVSettingKey kDirectWarpKeys[] = {
    QVSettingKey("lineSize", Form::kReal, QV_PR(lineSize), 3.0).Clamp(0.1, 101),
    QVSettingKey("bShowGridLines", Form::kBool, QV_PR(bShowGridLines), 1),
};

constexpr SQVSettingKey kDataDistributionKeys[] = {
    QVSettingKey("bDownScale", Form::kBool, QV_PR(bDownScale), 0),
    QVSettingKey("minImageWidth", Form::kInt, QV_PR(minImageWidth), 640).AtLeast(100),
    QVSettingKey("minImageHeight", Form::kInt, QV_PR(minImageHeight), 480).AtLeast(100),
};

constexpr SQVSettingKey kDecoderKeys[] = {
    QVSettingKey("frameRate", Form::kDouble, QV_PR(frameRate), 0.0).AtLeast(0),
};

#undef QV_PR

constexpr SQVSettingsSection kSections[] = {
    {"RuntimeOptions/Global/Common", LocalRecord, kGlobalCommonKeys, BeforeGlobalCommon, AfterGlobalCommon},
    {"RuntimeOptions/Global/Export", ExportRecord, kExportKeys, nullptr, nullptr},
    {"RuntimeOptions/Calibrations/Test", CalibRuntimeRecord, kCalibTestKeys, nullptr, nullptr},
    {"RuntimeOptions/Calibrations/Common", LocalRecord, kCalibCommonKeys, nullptr, AfterCalibCommon},
    {"RuntimeOptions/Calibrations/Save", LocalRecord, kCalibSaveKeys, BeforeCalibSave, AfterCalibSave},
    {"RuntimeOptions/Calibrations/Load", CalibLoadRecord, kCalibLoadKeys, nullptr, nullptr},
    {"RuntimeOptions/Calibrations/MultiPrj", CalibRuntimeRecord, kCalibMultiPrjKeys, nullptr, nullptr},
    {"RuntimeOptions/Calibrations/VC", CalibRuntimeRecord, kCalibVCKeys, nullptr, nullptr},
    {"RuntimeOptions/Calibrations/MultiClient/ClientOptions", CalibMultiClientRecord, kCalibMultiClientKeys,
     nullptr, nullptr},
    {"RuntimeOptions/Calibrations/ManualMP", LocalRecord, kManualMPKeys, BeforeManualMP, AfterManualMP},
    {"RuntimeOptions/Presenter/ImageTransport", LocalRecord, kPresenterImageTransportKeys,
     BeforePresenterImageTransport, AfterPresenterImageTransport},
    {"RuntimeOptions/Presenter/ContentCache", ContentCacheRecord, kContentCacheKeys, nullptr, nullptr},
    {"RuntimeOptions/DirectWarp/Common", PresentationRecord, kDirectWarpKeys, nullptr, nullptr},
    {"RuntimeOptions/DataDistribution/ImageTransport", PresentationRecord, kDataDistributionKeys, nullptr,
     nullptr},
    {"RuntimeOptions/VideoRenderer/Decoder", PresentationRecord, kDecoderKeys, nullptr, nullptr},
};

}  // namespace

std::span<const SQVSettingsSection> QVRuntimeSettingsSections() { return kSections; }
