// RuntimeOptions, second half: capture paths, outputs (Direct3D 9 block,
// serial information display, abstract display), stereo and frame
// synchronisation.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVSettingsFile.h"
#include "core/environment/QVSettingsSectionGroups.h"
#include "platform/kernel/Event.h"
#include "platform/text/VariantConvert.h"

namespace {

namespace pk = platform::kernel;

using Form = EQVSettingForm;
using Locals = SQVSettingsOptionLocals;

void* DeviceRecord(SQVSettingsContext& context) { return &context.records.options.devices; }
void* LocalRecord(SQVSettingsContext& context) { return &context.local.options; }

#define QV_DEV(member) QV_SETTING_FIELD(SQVDeviceRuntimeOptions, member)

// ---- InputDevices ----

constexpr SQVSettingKey kPhotoCamKeys[] = {
    QVSettingKey("tmSyncShotDelay", Form::kInt, QV_DEV(tmSyncShotDelay), 100).Clamp(0, 10000),
};

#define QV_DSH(member) QV_SETTING_FIELD(Locals, dsh.member)

constexpr SQVSettingKey kDshKeys[] = {
    QVSettingKey("bFlipImage", Form::kBool, QV_DSH(bFlipImage), 0),
    // Held as 2 (packed to RGBA) or 1 (not).
    QVSettingKey("bPackedToRGBA", Form::kBool, QV_DSH(bPackedToRGBA), 1).Scale(1, 1),
    QVSettingKey("fImgLatency", Form::kReal, QV_DSH(fImgLatency), 1.0).Clamp(0.01, 10),
    QVSettingKey("tmLatencyMin", Form::kInt, QV_DSH(tmLatencyMin), 0).Below(1, 0),
    QVSettingKey("tmLatencyMax", Form::kInt, QV_DSH(tmLatencyMax), 1500).Below(1, 0),
    QVSettingKey("minAutoStencilBrightChange", Form::kInt, QV_DSH(minAutoStencilBrightChange), 0)
        .Clamp(0, 255),
    QVSettingKey("CameraVideoControlOverrideFlag", Form::kInt, QV_DSH(CameraVideoControlOverrideFlag), 0),
    QVSettingKey("CameraVideoControlSetFlag", Form::kInt, QV_DSH(CameraVideoControlSetFlag), 0),
    QVSettingKey("bDisableCameraAutomatism", Form::kBool, QV_DSH(bDisableCameraAutomatism), 0),
    QVSettingKey("bInitCameraParamFromCalib", Form::kBool, QV_DSH(bInitCameraParamFromCalib), 1),
    QVSettingKey("bInitCameraModeFromCalib", Form::kBool, QV_DSH(bInitCameraModeFromCalib), 1),
};

#undef QV_DSH

void BeforeDsh(SQVSettingsContext& context) { SQVDshInputDevParam::Init(context.local.options.dsh); }
// The environment raises the latencies to their floors as it stores them.
void AfterDsh(SQVSettingsContext& context, bool) {
  context.environment.blocks.SetDshCameraParam(context.local.options.dsh);
}

// UTF-8, cut to 2047 bytes between whole characters.
constexpr SQVSettingKey kVlcKeys[] = {
    QVSettingKey("addCmdLnParam", Form::kText, QV_DEV(addCmdLnParam)).DefaultText(""),
};

void* VrgbRecord(SQVSettingsContext& context) { return &context.records.options.vrgb; }

#define QV_VRGB(member) QV_SETTING_FIELD(SQVVrgbCaptureOptions, member)

constexpr SQVSettingChoice kVrgbImageFormats[] = {{1, 10}, {2, 11}, {3, 2}, {4, 17}, {5, 13}};
constexpr SQVSettingChoice kConvertPacked[] = {{0, 0}, {1, 1}};

constexpr SQVSettingKey kVrgbKeys[] = {
    QVSettingKey("iDefImageFormat", Form::kChoice, QV_VRGB(iDefImageFormat), 11)
        .Choices(kVrgbImageFormats)
        .OtherChoice(0),
    QVSettingKey("bWithoutDuplicates", Form::kBool, QV_VRGB(bWithoutDuplicates), 1),
    QVSettingKey("bConvertPacked", Form::kChoice, QV_VRGB(bConvertPacked), 0)
        .Choices(kConvertPacked)
        .OtherChoice(2),
    QVSettingKey("bRGBtoRGBA", Form::kBool, QV_VRGB(bRGBtoRGBA), 0),
    QVSettingKey("bRefreshOnKeyChannel", Form::kBool, QV_VRGB(bRefreshOnKeyChannel), 0),
    QVSettingKey("bBlankNoSignalImage", Form::kBool, QV_VRGB(bBlankNoSignalImage), 0),
    QVSettingKey("bAllowUpscaling", Form::kBool, QV_VRGB(bAllowUpscaling), 0),
    QVSettingKey("preferedOutputWidth", Form::kInt, QV_VRGB(preferedOutputWidth), 0).Clamp(0, 4048),
    QVSettingKey("preferedOutputHeight", Form::kInt, QV_VRGB(preferedOutputHeight), 0).Clamp(0, 4048),
};

#undef QV_VRGB

constexpr SQVSettingKey kDesktopGrabKeys[] = {
    QVSettingKey("tmFrameDelay", Form::kUInt, QV_DEV(tmFrameDelay), 20),
};

// ---- OutputDevices/DXapi ----

// The background colour: up to three numbers (red, green, blue on 0..255)
// separated by blanks, each read as every other number of the file is. A
// word that is no number ("inf", a hexadecimal float, "0,5") and a missing
// number read as 0.
void BgColorHook(SQVSettingsContext&, const SQVSettingKey&, void* record,
                 const std::optional<std::string>& value, bool) {
  if (!value) return;  // the block's reset colour stays
  SQVDx9DisplayParam& block = static_cast<Locals*>(record)->dx.block;
  const std::string_view text(*value);
  size_t at = 0;
  uint32_t packed = 0;
  for (int channel = 0; channel < 3; ++channel) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const size_t end = std::min(text.find_first_of(" \t", at), text.size());
    const std::optional<double> number = platform::text::VariantToDouble(text.substr(at, end - at));
    at = end;
    const float level = static_cast<float>(std::clamp(number.value_or(0.0) / 255.0, 0.0, 1.0));
    block.bgColor[channel] = level;
    packed = (packed << 8) | static_cast<uint32_t>(255.0f * level);
  }
  block.bgColor[3] = 0.0f;
  block.bgColorPacked = packed;
}

#define QV_DX(member) QV_SETTING_FIELD(Locals, dx.block.member)

constexpr SQVSettingChoice kPresentations[] = {{1, 1}, {2, 2}};
constexpr SQVSettingChoice kFillMethods[] = {{1, 3}, {2, 2}, {3, 1}, {4, 5}};

constexpr SQVSettingKey kDxKeys[] = {
    QVSettingKey("tPresentation", Form::kChoice, QV_DX(tPresentation), 1)
        .Choices(kPresentations)
        .OtherChoice(0),
    QVSettingKey("qPresentThreadBuffer", Form::kInt, QV_DX(qPresentThreadBuffer), 4).AtLeast(0),
    QVSettingKey("qVBlankScanLines", Form::kInt, QV_DX(qVBlankScanLines), 10).AtLeast(0),
    QVSettingKey("bContinuousRendering", Form::kBool, QV_DX(bContinuousRendering), 0),
    QVSettingKey("bExperimental", Form::kBool, QV_DX(bExperimental), 0),
    QVSettingKey("bPureDevice", Form::kBool, QV_DX(bPureDevice), 0),
    QVSettingKey("bUseDefaultAdapter", Form::kBool, QV_DX(bUseDefaultAdapter), 0),
    QVSettingKey("bgColorQV", Form::kText, QV_DX(bgColorPacked)).Hook(BgColorHook),
    QVSettingKey("tCntFillMethod", Form::kChoice, QV_DX(tCntFillMethod), 0)
        .Choices(kFillMethods)
        .OtherChoice(0),
    QVSettingKey("qBackBuffer", Form::kInt, QV_DX(qBackBuffer), 1).AtLeast(1),
    QVSettingKey("tmOutAccessDefault", Form::kInt, QV_DX(tmOutAccessDefault), 5000).Below(0, -1),
    QVSettingKey("qTexFillThreads", Form::kInt, QV_DX(qTexFillThreads), 0).AtLeast(0),
    QVSettingKey("bUseTexFmtConvertShader", Form::kBool, QV_DX(bUseTexFmtConvertShader), 0),
    QVSettingKey("tmSleepTexFmtConvertShader", Form::kInt, QV_DX(tmSleepTexFmtConvertShader), 1).AtLeast(0),
    // Not part of the block; a missing section leaves it as it was.
    QVSettingKey("maxBlacklevelAdjustValue", Form::kReal,
                 QV_SETTING_FIELD(Locals, dx.maxBlacklevelAdjustValue), 0.3)
        .Clamp(0, 1)
        .KeepWithoutSection(),
};

#undef QV_DX

void BeforeDx(SQVSettingsContext& context) {
  InitDx9DisplayParam(context.local.options.dx.block);
  context.local.options.dx.maxBlacklevelAdjustValue =
      context.records.options.devices.maxBlacklevelAdjustValue;
}

void AfterDx(SQVSettingsContext& context, bool) {
  context.records.options.devices.maxBlacklevelAdjustValue =
      context.local.options.dx.maxBlacklevelAdjustValue;
  context.environment.blocks.SetDx9Param(&context.local.options.dx.block);
}

// ---- OutputDevices/SerialInfoLCD ----

void* SerialInfoRecord(SQVSettingsContext& context) { return &context.records.options.serialInfoLCD; }

// Only a terminal device directly below /dev is a port: the core opens the
// name for reading and writing, so a name that leads anywhere else (a file,
// a Windows COMn name) switches the display off.
bool IsSerialDeviceName(std::string_view name) {
  constexpr std::string_view kPrefix = "/dev/tty";
  return name.size() > kPrefix.size() && name.substr(0, kPrefix.size()) == kPrefix &&
         name.find('/', kPrefix.size()) == std::string_view::npos;
}

void SerialPortNameHook(SQVSettingsContext& context, const SQVSettingKey& key, void* record,
                        const std::optional<std::string>& value, bool) {
  SQVSettingKey plain = key;
  plain.hook = nullptr;
  SQVSettingValue converted;
  if (!value || !QVConvertSettingValue(plain, *value, &converted)) {
    QVStoreSettingDefault(plain, record);
    return;
  }
  if (!IsSerialDeviceName(converted.text)) {
    context.environment.KeepLogMessage(1, "RuntimeOptions/OutputDevices/SerialInfoLCD port \"" +
                                              converted.text +
                                              "\" is no serial device below /dev/; the display stays off.");
    QVStoreSettingDefault(plain, record);
    return;
  }
  QVStoreSettingValue(plain, record, converted);
}

#define QV_LCD(member) QV_SETTING_FIELD(SQVSerialInfoDisplayOptions, member)

constexpr SQVSettingKey kSerialInfoKeys[] = {
    QVSettingKey("bUse", Form::kBool, QV_LCD(bUse), 0),
    // A name too long for the field leaves it empty (and the display off).
    QVSettingKey("port", Form::kText, QV_LCD(port.portName))
        .DefaultText("")
        .RefuseLongText()
        .Hook(SerialPortNameHook),
    QVSettingKey("tmOutRead", Form::kUInt, QV_LCD(port.tmOutRead), 1000),
};

#undef QV_LCD

void BeforeSerialInfo(SQVSettingsContext& context) {
  context.records.options.serialInfoLCD.bUse = 0;
  context.records.options.serialInfoLCD.port.Init();
}

void AfterSerialInfo(SQVSettingsContext& context, bool) {
  SQVSerialInfoDisplayOptions& lcd = context.records.options.serialInfoLCD;
  if (!lcd.port.IsValid()) lcd.bUse = 0;
}

constexpr SQVSettingKey kAbsDisplayKeys[] = {
    // Below 1: no limit.
    QVSettingKey("maxOverdueNetRequestQ", Form::kInt, QV_DEV(maxOverdueNetRequestQ), -1).Below(1, -1),
};

#undef QV_DEV

// ---- Stereo, Synchronize ----

void* StereoRecord(SQVSettingsContext& context) { return &context.records.options.stereo; }

constexpr SQVSettingKey kStereoKeys[] = {
    QVSettingKey("bNoneWaitSync", Form::kBool, QV_SETTING_FIELD(SQVStereoOptions, bNoneWaitSync), 0),
    QVSettingKey("maxMatchDiffTime", Form::kDouble, QV_SETTING_FIELD(SQVStereoOptions, maxMatchDiffTime),
                 kQVDefaultMatchDiffTime)
        .AtLeast(kQVMinMatchDiffTime),
};

// Keys that are not given keep the block's values in force.
constexpr SQVSettingKey kSyncKeys[] = {
    QVSettingKey("fps", Form::kDouble, QV_SETTING_FIELD(Locals, sync.fps), kQVDefaultFps)
        .Clamp(0.001, 1000)
        .Keep(),
    QVSettingKey("bSyncInput", Form::kBool, QV_SETTING_FIELD(Locals, sync.bSyncInput), 0).Keep(),
    QVSettingKey("bSyncOutput", Form::kBool, QV_SETTING_FIELD(Locals, sync.bSyncOutput), 0).Keep(),
};

void BeforeSync(SQVSettingsContext& context) {
  SQVEnvSyncParam& sync = context.local.options.sync;
  if (context.environment.identity.GetSyncParam(&sync, nullptr, pk::kInfinite) != 1) QVInitEnvSyncParam(sync);
}

void AfterSync(SQVSettingsContext& context, bool) {
  context.environment.identity.SetSyncParam(context.local.options.sync);
}

constexpr SQVSettingsSection kSections[] = {
    {"RuntimeOptions/InputDevices/PhotoCam", DeviceRecord, kPhotoCamKeys, nullptr, nullptr},
    {"RuntimeOptions/InputDevices/DSHapi", LocalRecord, kDshKeys, BeforeDsh, AfterDsh},
    {"RuntimeOptions/InputDevices/VLCapi", DeviceRecord, kVlcKeys, nullptr, nullptr},
    {"RuntimeOptions/InputDevices/VRGBapi", VrgbRecord, kVrgbKeys, nullptr, nullptr},
    {"RuntimeOptions/InputDevices/DesktopGrab", DeviceRecord, kDesktopGrabKeys, nullptr, nullptr},
    {"RuntimeOptions/OutputDevices/DXapi", LocalRecord, kDxKeys, BeforeDx, AfterDx},
    {"RuntimeOptions/OutputDevices/SerialInfoLCD", SerialInfoRecord, kSerialInfoKeys, BeforeSerialInfo,
     AfterSerialInfo},
    {"RuntimeOptions/OutputDevices/AbsDisplay", DeviceRecord, kAbsDisplayKeys, nullptr, nullptr},
    {"RuntimeOptions/Stereo", StereoRecord, kStereoKeys, nullptr, nullptr},
    {"RuntimeOptions/Synchronize", LocalRecord, kSyncKeys, BeforeSync, AfterSync},
};

}  // namespace

std::span<const SQVSettingsSection> QVDeviceSettingsSections() { return kSections; }
