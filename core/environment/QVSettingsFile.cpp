#include "core/environment/QVSettingsFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVSettingsSectionGroups.h"
#include "core/environment/QVNetworkSettings.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/fs/Folders.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/TextFile.h"
#include "platform/fs/WinPath.h"
#include "platform/kernel/Event.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/xml/Document.h"

namespace {

namespace pfs = platform::fs;
namespace ptext = platform::text;

using Form = EQVSettingForm;

// The parse error of the settings file as the user sees it, formatted into
// at most this many characters.
constexpr size_t kMaxParseMessageChars = 1000;

// ---- records ----

void* DebugRecord(SQVSettingsContext& context) { return &context.records.debug; }
void* LocalBlocks(SQVSettingsContext& context) { return &context.local; }
void* NciCompressionRecord(SQVSettingsContext& context) { return &context.records.nciCompression; }

// ---- DebugOptions/DefaultSavePath ----

// Path: an absolute folder as it is, a relative one below the Documents
// folder (or the module folder without one), an empty one the Documents
// folder itself; always with a trailing '/'. Anything else, and a missing
// section or attribute, gives the private default folder.
void DefaultSavePathHook(SQVSettingsContext& context, const SQVSettingKey&, void* record,
                         const std::optional<std::string>& value, bool) {
  SQVDebugOptions& debug = *static_cast<SQVDebugOptions*>(record);
  std::string folder;
  if (value && value->size() < kQVSettingsPathChars) {
    const std::string documents = pfs::DocumentsFolder().string();
    if (value->empty()) {
      folder = pfs::EnsureTrailingSeparator(documents);
    } else {
      switch (pfs::ClassifyWinPath(*value)) {
        case pfs::WinPathKind::kRooted:
          folder = pfs::EnsureTrailingSeparator(pfs::ToForwardSlashes(*value));
          break;
        case pfs::WinPathKind::kRelative: {
          std::string base = documents;
          if (base.empty()) {
            SQVEnvFolders folders;
            if (context.environment.folders.GetFolders(&folders, platform::kernel::kInfinite) == 1)
              base = folders.module;
          }
          char buffer[kQVMaxPath] = {};
          const std::string relative = pfs::ToForwardSlashes(*value);
          if (!base.empty() && relative.size() < kQVMaxPath) {
            std::memcpy(buffer, relative.data(), relative.size());
            if (QVMakeAbsoluteFolder(buffer, base.c_str())) folder = buffer;
          }
          break;
        }
        default:
          // A drive letter or a server names a place on another machine.
          context.environment.KeepLogMessage(1, "DebugOptions/DefaultSavePath \"" + *value +
                                                    "\" names no folder here; the default is used.");
          break;
      }
    }
    if (folder.size() >= kQVSettingsPathChars) folder.clear();
  }
  if (folder.empty()) folder = QVPrivateDebugImageFolder();
  ptext::CopyText(debug.defaultSavePath, folder);
  ptext::CopyText(debug.defaultSavePathW, folder);
}

constexpr SQVSettingKey kDefaultSavePathKeys[] = {
    QVSettingKey("Path", Form::kText, QV_SETTING_FIELD(SQVDebugOptions, defaultSavePath))
        .Hook(DefaultSavePathHook),
};

// ---- DebugOptions/Image ----

constexpr SQVSettingKey kImageKeys[] = {
    QVSettingKey("PermitSaving", Form::kBool, QV_SETTING_FIELD(SQVDebugOptions, bPermitSaving), 0),
};

// Saving is permitted only into a folder that exists; the check refers to
// the DefaultSavePath settled before. The private default folder counts: the
// saver creates it with its first image (QVEnsureDebugImageFolder).
void AfterImage(SQVSettingsContext& context, bool) {
  SQVDebugOptions& debug = context.records.debug;
  if (debug.bPermitSaving != 0 && !QVDirectoryExists(debug.defaultSavePath, kQVAccessExists) &&
      (debug.defaultSavePath[0] == '\0' || QVPrivateDebugImageFolder() != debug.defaultSavePath)) {
    debug.bPermitSaving = 0;
  }
}

// ---- DebugOptions/Camera, DebugOptions/Calibration ----

constexpr SQVSettingKey kCameraKeys[] = {
    QVSettingKey("bShowStreamDuringCalib", Form::kBool,
                 QV_SETTING_FIELD(SQVDebugOptions, bShowStreamDuringCalib), 0),
};

constexpr SQVSettingKey kCalibrationKeys[] = {
    QVSettingKey("bLoadOnError", Form::kBool, QV_SETTING_FIELD(SQVDebugOptions, bLoadOnError), 0),
};

// ---- DebugOptions/ErrorHandling ----

constexpr SQVSettingKey kErrorHandlingKeys[] = {
    QVSettingKey("CatchUnhandled", Form::kBool, QV_SETTING_FIELD(SQVDebugOptions, bCatchUnhandled), 1)
        .KeepWithoutSection(),
    QVSettingKey("SaveErrorDump", Form::kInt, QV_SETTING_FIELD(SQVDebugOptions, saveErrorDump), 1)
        .KeepWithoutSection(),
    QVSettingKey("ShowErrorMessage", Form::kBool, QV_SETTING_FIELD(SQVDebugOptions, bShowErrorMessage), 0)
        .KeepWithoutSection(),
    QVSettingKey("AutoRestartOnError", Form::kBool, QV_SETTING_FIELD(SQVDebugOptions, bAutoRestartOnError), 1)
        .KeepWithoutSection(),
    // Written in seconds, held in milliseconds.
    QVSettingKey("AutoRestartDelay", Form::kInt, QV_SETTING_FIELD(SQVDebugOptions, autoRestartDelayMs), 2000)
        .Clamp(0, 60)
        .Scale(1000)
        .KeepWithoutSection(),
    QVSettingKey("LoadLastCalibOnAutoRestart", Form::kBool,
                 QV_SETTING_FIELD(SQVDebugOptions, bLoadLastCalibOnAutoRestart), 1)
        .KeepWithoutSection(),
    QVSettingKey("LogFileLevel", Form::kInt, QV_SETTING_FIELD(SQVDebugOptions, logFileLevel), 0)
        .AtLeast(0)
        .KeepWithoutSection(),
};

// ---- Maintenance/Client ----

constexpr SQVSettingLetter kClientClearLetters[] = {
    {'c', 0x01}, {'r', 0x02}, {'l', 0x04}, {'p', 0x08}, {'s', 0x80},
};

constexpr SQVSettingKey kMaintenanceClientKeys[] = {
    QVSettingKey("ClearRTData_AbsDisplay", Form::kLetters,
                 QV_SETTING_FIELD(SQVSettingsLocalBlocks, clientClearFlags), 0)
        .Letters(kClientClearLetters),
    // Whether the core may switch the machine off when asked (off unless set).
    QVSettingKey("AllowSystemShutdown", Form::kBool,
                 QV_SETTING_FIELD(SQVSettingsLocalBlocks, allowSystemShutdown), 0),
};

// The mask and the shutdown permission go to the environment also when the
// section is missing.
void AfterMaintenanceClient(SQVSettingsContext& context, bool) {
  context.environment.blocks.SetClientClearFlags(context.local.clientClearFlags);
  context.environment.interaction.SetSystemShutdownAllowed(context.local.allowSystemShutdown != 0);
}

// ---- RuntimeOptions/Network/NCI/DataCompression ----

// compressionMethods is written as a choice of 0..7 (only its low three bits
// count) and held as method bits, the choice times 8: 1 zlib, 2 LZO, 4
// chunked, combined by adding. The chunked mode alone would have no coder for
// its chunks, so the choice 4 is held as 0, no compression.
void CompressionMethodsHook(SQVSettingsContext&, const SQVSettingKey& key, void* record,
                            const std::optional<std::string>& value, bool) {
  SQVSettingKey plain = key;
  plain.hook = nullptr;
  SQVSettingValue converted;
  if (!value || !QVConvertSettingValue(plain, *value, &converted)) {
    QVStoreSettingDefault(plain, record);
    return;
  }
  const auto choice = static_cast<int32_t>(converted.number);  // 0..7 after the mask
  converted.number = choice == 4 ? 0 : choice * 8;
  QVStoreSettingValue(plain, record, converted);
}

constexpr SQVSettingKey kNciDataCompressionKeys[] = {
    QVSettingKey("bCommonUse", Form::kBool, QV_SETTING_FIELD(SQVNciCompressionParam, bCommonUse), 1),
    QVSettingKey("bPrecompressAbsDisplay", Form::kBool,
                 QV_SETTING_FIELD(SQVNciCompressionParam, bPrecompressAbsDisplay), 1),
    QVSettingKey("bPrecompressAbsDisplayCalib", Form::kBool,
                 QV_SETTING_FIELD(SQVNciCompressionParam, bPrecompressAbsDisplayCalib), 1),
    QVSettingKey("bPrecompressNetPresenter", Form::kBool,
                 QV_SETTING_FIELD(SQVNciCompressionParam, bPrecompressNetPresenter), 1),
    QVSettingKey("qUncompressedDataLimit", Form::kInt,
                 QV_SETTING_FIELD(SQVNciCompressionParam, qUncompressedDataLimit), 256000)
        .AtLeast(0),
    // A chunk needs at least one byte; anything less means the default.
    QVSettingKey("qMinDataCompressionChunk", Form::kInt,
                 QV_SETTING_FIELD(SQVNciCompressionParam, qMinDataCompressionChunk), 10240)
        .Below(1, 10240),
    QVSettingKey("threadUseFactor", Form::kReal, QV_SETTING_FIELD(SQVNciCompressionParam, threadUseFactor),
                 1.0)
        .Clamp(0.2, 5),
    // The default is held method bits (LZO and chunked), not a choice.
    QVSettingKey("compressionMethods", Form::kInt,
                 QV_SETTING_FIELD(SQVNciCompressionParam, compressionMethods), 48)
        .Mask(7)
        .Hook(CompressionMethodsHook),
    QVSettingKey("iCompressLevel", Form::kInt, QV_SETTING_FIELD(SQVNciCompressionParam, iCompressLevel), 3)
        .Clamp(1, 9),
};

void BeforeNciDataCompression(SQVSettingsContext& context) {
  SQVNciCompressionParam::Init(context.records.nciCompression);
}

// Without a method nothing can be compressed: the link's replies and the
// display and projector senders then send their data as they are. The
// calibration data switch stays as it was read.
void AfterNciDataCompression(SQVSettingsContext& context, bool) {
  SQVNciCompressionParam& param = context.records.nciCompression;
  if (param.compressionMethods == 0) {
    param.bCommonUse = 0;
    param.bPrecompressAbsDisplay = 0;
    param.bPrecompressNetPresenter = 0;
  }
}

constexpr SQVSettingsSection kSections[] = {
    {"DebugOptions/DefaultSavePath", DebugRecord, kDefaultSavePathKeys, nullptr, nullptr},
    {"DebugOptions/Image", DebugRecord, kImageKeys, nullptr, AfterImage},
    {"DebugOptions/Camera", DebugRecord, kCameraKeys, nullptr, nullptr},
    {"DebugOptions/Calibration", DebugRecord, kCalibrationKeys, nullptr, nullptr},
    {"DebugOptions/ErrorHandling", DebugRecord, kErrorHandlingKeys, nullptr, nullptr},
    {"Maintenance/Client", LocalBlocks, kMaintenanceClientKeys, nullptr, AfterMaintenanceClient},
};

// The network sections come after the groups of their own files.
constexpr SQVSettingsSection kNetworkSections[] = {
    kQVRemoteControlSection,
    kQVNBISection,
    kQVHttpSection,
    kQVNciSection,
    {"RuntimeOptions/Network/NCI/DataCompression", NciCompressionRecord, kNciDataCompressionKeys,
     BeforeNciDataCompression, AfterNciDataCompression},
};

}  // namespace

std::span<const SQVSettingsSection> QVSettingsSections() {
  static const std::vector<SQVSettingsSection> sections = [] {
    std::vector<SQVSettingsSection> all(std::begin(kSections), std::end(kSections));
    for (const auto group : {QVGeomCorrSettingsSections(), QVCalibProcessSettingsSections(),
                             QVRuntimeSettingsSections(), QVDeviceSettingsSections()}) {
      all.insert(all.end(), group.begin(), group.end());
    }
    all.insert(all.end(), std::begin(kNetworkSections), std::end(kNetworkSections));
    return all;
  }();
  return sections;
}

// Debug images go to a folder of this user's own, not to a shared temporary
// folder where others could read them or plant files under predictable
// names.
std::string QVPrivateDebugImageFolder() {
  const std::filesystem::path cache = pfs::CacheFolder();
  if (cache.empty()) return {};
  return pfs::EnsureTrailingSeparator((cache / "Nuvexa" / "DebugImages").string());
}

int QVEnsureDebugImageFolder(const SQVDebugOptions& debug) {
  if (debug.bPermitSaving == 0 || debug.defaultSavePath[0] == '\0') return 0;
  const std::string folder(ptext::TextOf(debug.defaultSavePath));
  if (folder != QVPrivateDebugImageFolder()) {
    // A folder the settings name was checked to exist; it is not made here.
    return QVDirectoryExists(folder.c_str(), kQVAccessExists) ? 1 : -2;
  }
  if (!pfs::CreateFolders(folder, 0700).Ok()) return -2;
  // A folder left from an earlier run with a looser mode is made private.
  std::error_code error;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                               error);
  return error ? -2 : 1;
}

uint32_t QVClientClearFlagsFromLetters(std::string_view letters) {
  SQVSettingValue value;
  if (!QVConvertSettingValue(kMaintenanceClientKeys[0], letters, &value)) return 0;
  return static_cast<uint32_t>(value.number);
}

int32_t QVMeshCullModeFromText(std::string_view text) {
  auto is = [text](std::string_view word) {
    return text.size() == word.size() &&
           std::equal(text.begin(), text.end(), word.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  };
  if (is("cw")) return 2;
  if (is("ccw")) return 3;
  if (is("model")) return 0;
  return 1;
}

int QVLoadSettingsFile(SQVEnvironment& environment, SQVSettingsRecords& records,
                       const std::filesystem::path& file) {
  if (file.empty()) return 0;
  const pfs::FsResult<std::string> bytes = pfs::ReadWholeFile(file, kQVMaxSettingsFileBytes);
  const std::string shown = file.string();
  if (!bytes.Ok()) {
    environment.KeepNotice(1, kQVErrLoadConfigFile,
                           "The settings file \"" + shown + "\" could not be read: " + bytes.status.message +
                               "; every setting keeps its start value.");
    return 0;
  }
  // The bytes are parsed as they are: a file that declares ISO-8859-1 keeps
  // its bytes, as every narrow text of the core does.
  platform::xml::Document document;
  const platform::xml::XmlStatus status = document.LoadXml(bytes.value);
  if (!status.Ok()) {
    std::string message;
    if (status.error == platform::xml::XmlError::kParse) {
      message = ptext::Format("%s at Nuvexa.ini at line %d, column %d\n%s", status.reason.c_str(), status.line,
                              status.column, status.sourceLine.c_str());
    } else {
      message = "Nuvexa.ini could not be loaded: " + status.reason;
    }
    if (message.size() > kMaxParseMessageChars) message.resize(kMaxParseMessageChars);
    // The user must learn why the core runs on its start values.
    message += "\nThe settings file \"" + shown + "\" is not used; every setting keeps its start value.";
    environment.KeepNotice(2, kQVErrLoadConfigFile, std::move(message));
    return -1;
  }

  SQVSettingsContext context{environment, records, -1, {}};
  environment.identity.GetCoreUid(&context.coreUid, nullptr, platform::kernel::kInfinite);

  std::string path;
  for (const SQVSettingsSection& section : QVSettingsSections()) {
    if (section.before != nullptr) section.before(context);
    void* record = section.record(context);
    path = "Qelvar/Nuvexa/";
    path += section.path;
    const platform::xml::Node element = document.SelectSingleNode(path);
    for (const SQVSettingKey& key : section.keys) QVReadSettingKey(context, key, record, element);
    if (section.after != nullptr) section.after(context, !element.IsNull());
  }
  QVPutOptionRecordsInForce(records.options);
  return 1;
}
