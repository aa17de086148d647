#include "core/environment/QVEnvironmentDevices.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/environment/QVEnvironmentFolders.h"
#include "core/records/params/QVDeviceEntryParts.h"
#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/sync/QVHold.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/TextFile.h"
#include "platform/fs/WinPath.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/xml/Document.h"
#include "platform/xml/Escape.h"

// The packed device lists are read by other cores as memory images: their
// layouts must not move.
static_assert(sizeof(SQVIntrinsicParameter) == 44);
static_assert(sizeof(SQVCamSpaceConvertParam) == 352);
static_assert(sizeof(SQVModelPoseParameter3D) == 464);
static_assert(sizeof(SQVCameraIntrinsics::Name) == 72);
static_assert(sizeof(SQVCameraIntrinsics::Desc) == 144);
static_assert(offsetof(SQVCameraIntrinsics, plainSize) == 72 + 144);
static_assert(sizeof(SQVExtendedParameter) == 48);
static_assert(offsetof(SQVExtendedParameter, reserved) == 4);
static_assert(offsetof(SQVDisplayDeviceParam, Extended) + offsetof(SQVExtendedParameter, reserved) == 292);
static_assert(offsetof(SQVDisplayDeviceParam, Extern) + offsetof(SQVExternParameter, fExtParam) == 1376);
static_assert(offsetof(SQVDisplayDeviceParam, reserved) == 1380);
static_assert(offsetof(SQVDisplayDeviceParam, plainSize) == 1384);

namespace {

namespace pfs = platform::fs;
namespace ptext = platform::text;
namespace pxml = platform::xml;

constexpr char kDefaultFileName[] = "QVDevices.ini";
constexpr char16_t kDefaultFileNameW[] = u"QVDevices.ini";
// Far above any real installation; bounds what a planted file costs.
constexpr uint64_t kMaxFileBytes = 64ull * 1024 * 1024;

int Refuse(int32_t* error, int32_t code) {
  QVSetError(error, code);
  return -2;
}

// The lock's own result with error 17 when it is not obtained, else body's
// result (error 0 with 1; a body that fails sets its own error). The caller
// has checked readiness.
template <typename Body>
int DevicesGuarded(CQVRWLock& lock, bool exclusive, uint32_t timeoutMs, int32_t* error, Body&& body) {
  CQVHold hold(lock, exclusive, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  const int result = body();
  if (result == 1) QVSetError(error, kQVErrNone);
  return result;
}

// ---------------------------------------------------------------------------
// Text encodings

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const ptext::DecodedChar c = ptext::DecodeUtf8(text);
    if (c.codePoint == ptext::kReplacementChar && text.substr(0, c.length) != "\xEF\xBF\xBD") return false;
    text.remove_prefix(c.length);
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// A narrow field for the file: UTF-8 as it is; bytes that are not UTF-8
// (a record from an older core) taken as ISO-8859-1, so that the file stays
// UTF-8 and reads back.
std::string Utf8Field(std::string_view field) {
  return IsValidUtf8(field) ? std::string(field) : Latin1ToUtf8(field);
}

template <size_t N>
std::string AttributeText(const char (&field)[N]) {
  return pxml::EscapeAttributeText(Utf8Field(ptext::TextOf(field)));
}

template <size_t N>
std::string AttributeText(const char16_t (&field)[N]) {
  return pxml::EscapeAttributeText(ptext::TextOf(field));
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Reading

// A file name of the file: Windows separators become '/', cut to the field.
template <size_t N>
void ReadFileName(char (&field)[N], pxml::Node node, std::string_view attribute) {
  if (!node) return;
  const std::optional<std::string> value = node.Attribute(attribute);
  if (value) ptext::CopyText(field, pfs::ToForwardSlashes(*value));
}

// One Camera element; false when it breaks a rule (no name, a child element
// that cannot be read).
bool ReadCamera(SQVCameraIntrinsics& camera, pxml::Node node) {
  const std::optional<std::string> name = node.Attribute("Name");
  if (!name || name->empty()) return false;
  ptext::CopyText(camera.Name, *name);
  if (const std::optional<std::u16string> desc = node.AttributeUtf16("Desc")) ptext::CopyText(camera.Desc, *desc);
  return QVReadIntrinsicParamXml(camera.Intrinsics, node) >= 0 && QVReadModelPoseXml(camera.Poses, node) >= 0 &&
         QVReadCameraSpaceConvertXml(camera.Conversions, node) >= 0;
}

bool ReadDisplay(SQVDisplayDeviceParam& display, pxml::Node node) {
  const std::optional<std::string> name = node.Attribute("Name");
  if (!name) return false;
  ptext::CopyText(display.Name, *name);
  if (const std::optional<std::string> core = node.Attribute("Core")) ptext::CopyText(display.Core, *core);
  if (const std::optional<std::u16string> desc = node.AttributeUtf16("Desc")) ptext::CopyText(display.Desc, *desc);

  if (const pxml::Node extended = node.FirstChildElement("ExtendedParameter")) {
    const std::optional<int32_t> fParam = extended.AttributeInt32("fParam");
    if (!fParam) return false;
    SQVExtendedParameter& e = display.Extended;
    e.fParam = *fParam;
    if ((e.fParam & kQVExtParamImageCenter) != 0) {
      const pxml::Node c = extended.FirstChildElement("ImageCenter");
      const std::optional<double> x = c ? c.AttributeDouble("X") : std::nullopt;
      const std::optional<double> y = c ? c.AttributeDouble("Y") : std::nullopt;
      if (x && y) {
        e.ImageCenter = {*x, *y};
      } else {
        e.fParam &= ~kQVExtParamImageCenter;
      }
    }
    if ((e.fParam & kQVExtParamDevicePos) != 0) {
      const pxml::Node p = extended.FirstChildElement("DevicePos");
      const std::optional<double> x = p ? p.AttributeDouble("X") : std::nullopt;
      const std::optional<double> y = p ? p.AttributeDouble("Y") : std::nullopt;
      const std::optional<double> z = p ? p.AttributeDouble("Z") : std::nullopt;
      if (x && y && z) {
        e.DevicePos = {*x, *y, *z};
      } else {
        e.fParam &= ~kQVExtParamDevicePos;
      }
    }
  }

  if (const pxml::Node external = node.FirstChildElement("ExternParameter")) {
    SQVExternParameter& e = display.Extern;
    e.fExtParam = external.AttributeInt32("fExtParam").value_or(0);
    ReadFileName(e.PoseFile, external.FirstChildElement("PoseFile"), "name");
    ReadFileName(e.IntrinsicFile, external.FirstChildElement("IntrinsicFile"), "name");
    const pxml::Node displacement = external.FirstChildElement("DisplacementFile");
    ReadFileName(e.DisplacementFileX, displacement, "X");
    ReadFileName(e.DisplacementFileY, displacement, "Y");
    (void)e.CheckFiles();
  }
  return QVReadIntrinsicParamXml(display.Intrinsics, node) >= 0 && QVReadModelPoseXml(display.Poses, node) >= 0;
}

template <typename List>
void SwapLists(List& a, List& b) noexcept {
  std::swap(a.first, b.first);
  std::swap(a.last, b.last);
  std::swap(a.cursor, b.cursor);
  std::swap(a.count, b.count);
}

// ---------------------------------------------------------------------------
// Writing

// The conversions in the text form of the file: only valid ones; the
// element itself whenever the camera has conversions.
void AppendConversionsText(std::string& text, const CQVCamSpaceConvertArray& conversions) {
  if (conversions.count == 0) return;
  text += "\n        <CameraSpaceConvertParameter>\n\n";
  for (const SQVCamSpaceConvertParam& c : conversions) {
    if (c.IsValid() == 0) continue;
    ptext::AppendFormat(text, "          <ConvertParam tConvert=\"%i\" width=\"%i\" height=\"%i\" >\n", c.tConvert,
                        c.width, c.height);
    ptext::AppendFormat(text, "            <DimDst  width=\"%i\" height=\"%i\" />\n", c.dstWidth, c.dstHeight);
    ptext::AppendFormat(text, "            <DescDst name=\"%s\" />\n", AttributeText(c.dstName).c_str());
    ptext::AppendFormat(text, "            <MapFile name=\"%s\" />\n", AttributeText(c.mapFile).c_str());
    text += "          </ConvertParam>\n";
  }
  text += "\n        </CameraSpaceConvertParameter>\n";
}

// False when the text cannot grow.
bool AppendArrays(std::string& text, const CQVIntrinsicArray& intrinsics, const CQVModelPoseArray& poses) {
  return QVWriteIntrinsicParamXmlText(text, intrinsics) >= 0 && QVWriteModelPoseXmlText(text, poses, 4, 1) >= 0;
}

bool AppendCameraText(std::string& text, const SQVCameraIntrinsics& camera) {
  ptext::AppendFormat(text, "      <Camera   Name=\"%s\" Desc=\"%s\" >\n", AttributeText(camera.Name).c_str(),
                      AttributeText(camera.Desc).c_str());
  if (!AppendArrays(text, camera.Intrinsics, camera.Poses)) return false;
  AppendConversionsText(text, camera.Conversions);
  text += "\n      </Camera>\n\n";
  return true;
}

bool AppendDisplayText(std::string& text, const SQVDisplayDeviceParam& display) {
  ptext::AppendFormat(text, "      <Display   Name=\"%s\" Core=\"%s\" Desc=\"%s\" >\n",
                      AttributeText(display.Name).c_str(), AttributeText(display.Core).c_str(),
                      AttributeText(display.Desc).c_str());
  const SQVExtendedParameter& x = display.Extended;
  ptext::AppendFormat(text, "\n        <ExtendedParameter fParam=\"%i\" >\n\n", x.fParam);
  if ((x.fParam & kQVExtParamImageCenter) != 0) {
    ptext::AppendFormat(text, "          <ImageCenter X=\"%.3f\" Y=\"%.3f\" />\n", x.ImageCenter.X, x.ImageCenter.Y);
  }
  if ((x.fParam & kQVExtParamDevicePos) != 0) {
    ptext::AppendFormat(text, "          <DevicePos   X=\"%.3f\" Y=\"%.3f\" Z=\"%.3f\" />\n", x.DevicePos.X,
                        x.DevicePos.Y, x.DevicePos.Z);
  }
  text += "\n        </ExtendedParameter>\n";
  const SQVExternParameter& e = display.Extern;
  ptext::AppendFormat(text, "\n        <ExternParameter fExtParam=\"%i\" >\n\n", e.fExtParam);
  if (e.PoseFile[0] != '\0') {
    ptext::AppendFormat(text, "          <PoseFile name=\"%s\" />\n", AttributeText(e.PoseFile).c_str());
  }
  if (e.IntrinsicFile[0] != '\0') {
    ptext::AppendFormat(text, "          <IntrinsicFile name=\"%s\" />\n", AttributeText(e.IntrinsicFile).c_str());
  }
  if (e.DisplacementFileX[0] != '\0' || e.DisplacementFileY[0] != '\0') {
    ptext::AppendFormat(text, "          <DisplacementFile X=\"%s\" Y=\"%s\" />\n",
                        AttributeText(e.DisplacementFileX).c_str(), AttributeText(e.DisplacementFileY).c_str());
  }
  text += "\n        </ExternParameter>\n";
  if (!AppendArrays(text, display.Intrinsics, display.Poses)) return false;
  text += "\n      </Display>\n\n";
  return true;
}

}  // namespace

CQVEnvironmentDevices::CQVEnvironmentDevices(SQVEnvironmentFrame& frame, const CQVEnvironmentFolders& folders)
    : frame_(frame), folders_(folders) {}

CQVEnvironmentDevices::~CQVEnvironmentDevices() { ClearLocked(); }

void CQVEnvironmentDevices::ClearLocked() {
  cameras_.Clear();
  displays_.Clear();
}

// ---------------------------------------------------------------------------
// The device definition file

int CQVEnvironmentDevices::LoadDevicesIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  return DevicesGuarded(frame_.lock, true, timeoutMs, error, [&]() -> int {
    try {
      const std::string given = ptext::Utf16ToUtf8(ptext::ToU16String(fileName));
      std::string path;
      if (!given.empty() && pfs::ClassifyWinPath(given) == pfs::WinPathKind::kRooted) {
        path = pfs::ToForwardSlashes(given);
        if (::access(path.c_str(), R_OK) != 0) return Refuse(error, kQVErrFileNotAccessible);
      } else {
        int32_t findError = kQVErrObjectNotFound;
        if (folders_.FindFile(&path, given.empty() ? std::string_view(kDefaultFileName) : std::string_view(given),
                              kQVFindRead, folders_.PathExtension(), &findError) != 1) {
          return Refuse(error, findError);
        }
      }

      pfs::FsResult<std::string> bytes = pfs::ReadWholeFile(path, kMaxFileBytes);
      if (!bytes.Ok()) {
        LogPrintf(0, 2, "Device definitions not loaded: %s", bytes.status.message.c_str());
        return Refuse(error, kQVErrGetData);
      }
      // UTF-8 is what we write; an older file in ISO-8859-1 is not valid
      // UTF-8 and is taken byte by byte.
      if (!IsValidUtf8(bytes.value)) bytes.value = Latin1ToUtf8(bytes.value);
      pxml::Document document;
      const pxml::XmlStatus status = document.LoadXml(std::string_view(bytes.value));
      if (!status.Ok()) {
        LogPrintf(0, 2, "Device definitions not loaded from \"%s\": %s (line %i).", path.c_str(),
                  status.reason.c_str(), status.line);
        return Refuse(error, status.error == pxml::XmlError::kOutOfMemory ? kQVErrCreateResource : kQVErrGetData);
      }
      const pxml::Node root = document.Root();
      const pxml::Node nuvexa = root && root.Name() == "Qelvar" ? root.FirstChildElement("Nuvexa") : pxml::Node();
      if (!nuvexa) {
        LogPrintf(0, 2, "Device definitions not loaded from \"%s\": no element Qelvar/Nuvexa.", path.c_str());
        return Refuse(error, kQVErrGetData);
      }
      // File version and build change nothing in the reading.

      // Read into new lists: the held ones are replaced only when the whole
      // file was read, so that a bad element never costs the devices after
      // it (the next save would drop them from the file).
      SQVCameraIntrinsicsList cameras;
      SQVDisplayDeviceParamList displays;
      int32_t failed = 0;
      if (const pxml::Node input = nuvexa.FirstChildElement("InputDevices")) {
        for (const pxml::Node node : input.ChildElements("Camera")) {
          auto camera = std::make_unique<SQVCameraIntrinsics>();
          if (!ReadCamera(*camera, node)) {
            ++failed;
            LogPrintf(0, 2, "Camera \"%s\" in \"%s\" is not valid.", node.Attribute("Name").value_or("").c_str(),
                      path.c_str());
            continue;
          }
          if (SQVCameraIntrinsics* held = cameras.FindByName(camera->Name)) {
            if (held->Copy(*camera) != 1) return Refuse(error, kQVErrCreateResource);
          } else {
            cameras.PushBack(camera.release());
          }
        }
      }
      if (const pxml::Node output = nuvexa.FirstChildElement("OutputDevices")) {
        for (const pxml::Node node : output.ChildElements("Display")) {
          auto display = std::make_unique<SQVDisplayDeviceParam>();
          if (!ReadDisplay(*display, node)) {
            ++failed;
            LogPrintf(0, 2, "Display \"%s\" in \"%s\" is not valid.", node.Attribute("Name").value_or("").c_str(),
                      path.c_str());
            continue;
          }
          if (SQVDisplayDeviceParam* held = displays.Find(display->Name, display->Core)) {
            if (held->Copy(*display) != 1) return Refuse(error, kQVErrCreateResource);
          } else {
            displays.Append(display.release());
          }
        }
      }
      if (failed != 0) {
        LogPrintf(0, 2, "Device definitions not loaded from \"%s\": %i device(s) not valid; the devices held stay.",
                  path.c_str(), failed);
        return Refuse(error, kQVErrGetData);
      }
      SwapLists(cameras_, cameras);
      SwapLists(displays_, displays);
      return 1;
    } catch (const std::bad_alloc&) {
      return Refuse(error, kQVErrCreateResource);
    }
  });
}

int CQVEnvironmentDevices::SaveDevicesIni(const char16_t* fileName, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  return DevicesGuarded(frame_.lock, false, timeoutMs, error,
                        [&] { return SaveDevicesLocked(fileName, error); });
}

int CQVEnvironmentDevices::SaveDevicesLocked(const char16_t* fileName, int32_t* error) {
  try {
    std::u16string target;
    if (folders_.ResolveWriteFileName(&target, kDefaultFileNameW, ptext::ToU16String(fileName), nullptr) != 1) {
      return Refuse(error, kQVErrAreaUnavailable);
    }
    std::string text = "<?xml version=\"1.0\"?>\n<Qelvar>\n  <Nuvexa>\n    <File version=\"1.0.0\" />\n\n"
                       "    <InputDevices>\n\n";
    for (const SQVCameraIntrinsics* c = cameras_.first; c != nullptr; c = c->next) {
      // A camera without a name would not read back, and fail the file.
      if (c->Name[0] == '\0') continue;
      if (!AppendCameraText(text, *c)) return Refuse(error, kQVErrAreaUnavailable);
    }
    text += "    </InputDevices>\n\n    <OutputDevices>\n\n";
    for (const SQVDisplayDeviceParam* d = displays_.first; d != nullptr; d = d->next) {
      if (!AppendDisplayText(text, *d)) return Refuse(error, kQVErrAreaUnavailable);
    }
    text += "    </OutputDevices>\n\n  </Nuvexa>\n</Qelvar>";
    const pfs::FsStatus status = pfs::WriteFileAtomic(ptext::Utf16ToUtf8(target), WithCrLf(text));
    if (!status.Ok()) {
      LogPrintf(0, 2, "Device definitions not saved: %s", status.message.c_str());
      return Refuse(error, kQVErrAreaUnavailable);
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return Refuse(error, kQVErrAreaUnavailable);
  }
}

int CQVEnvironmentDevices::SaveDevicesIniDom(uint32_t timeoutMs) {
  if (!frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) return -2;
  try {
    std::u16string target;
    if (folders_.ResolveWriteFileName(&target, kDefaultFileNameW, u"", nullptr) != 1) return -2;
    pxml::Document document;
    if (!document.SetDeclaration("", "1.0")) return -2;
    pxml::Node nuvexa = document.AppendElement("Qelvar").AppendElement("Nuvexa");
    if (!nuvexa || !nuvexa.AppendElement("File").SetAttribute("version", "1.0.0")) return -2;
    pxml::Node input = nuvexa.AppendElement("InputDevices");
    pxml::Node output = nuvexa.AppendElement("OutputDevices");
    if (!input || !output) return -2;
    for (const SQVCameraIntrinsics* c = cameras_.first; c != nullptr; c = c->next) {
      if (c->Name[0] != '\0' && QVWriteCameraXml(*c, input) != 1) return -2;
    }
    for (const SQVDisplayDeviceParam* d = displays_.first; d != nullptr; d = d->next) {
      if (QVWriteDisplayDeviceXml(*d, output) != 1) return -2;
      // The record's element writer gives the device position its Z only;
      // the file keeps all three, as the reader needs them.
      if ((d->Extended.fParam & kQVExtParamDevicePos) != 0) {
        pxml::Node pos = output.LastChild().FirstChildElement("ExtendedParameter").FirstChildElement("DevicePos");
        if (!pos || !pos.SetAttributeDouble("X", d->Extended.DevicePos.X) ||
            !pos.SetAttributeDouble("Y", d->Extended.DevicePos.Y)) {
          return -2;
        }
      }
    }
    pxml::SaveOptions options;
    options.lineAfterTopLevel = true;
    options.lineEnd = pxml::LineEnd::kCrLf;
    const pfs::FsStatus status = pfs::WriteFileAtomic(ptext::Utf16ToUtf8(target), document.Xml(options));
    if (!status.Ok()) {
      LogPrintf(0, 2, "Device definitions not saved: %s", status.message.c_str());
      return -2;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return -2;
  }
}

// ---------------------------------------------------------------------------
// Device stores

namespace {

bool IsUsableName(const char* text) {
  return text != nullptr && text[0] != '\0' && std::strlen(text) < kQVEnvNameChars;
}

bool IsUsableCore(const char* text) { return text == nullptr || std::strlen(text) < kQVEnvNameChars; }

}  // namespace

int CQVEnvironmentDevices::SerializeDeviceLists(CQVArrayT<uint8_t>& bytes, int32_t mode, int32_t bOnlyWithCore,
                                                uint32_t timeoutMs) {
  if (!frame_.IsReady() || (mode != kQVDevicesOutput && mode != kQVDevicesCameras)) return -2;
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) return hold.Result();
  const uint64_t size = mode == kQVDevicesCameras ? cameras_.PackedSize() : displays_.PackedSize(bOnlyWithCore);
  const uint64_t before = bytes.count;
  if (bytes.Extend(size) != 1) return -2;
  CQVByteWriter cursor(bytes.buffer + before, size);
  const int32_t packed = mode == kQVDevicesCameras ? cameras_.Pack(cursor) : displays_.Pack(cursor, bOnlyWithCore);
  if (packed != 1 || cursor.Remaining() != 0) {
    bytes.count = before;
    return -2;
  }
  return 1;
}

int CQVEnvironmentDevices::PutDevicePose(const SQVModelPoseParameter3D& pose, int32_t mode, const char* name,
                                         const char* core, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  if ((mode != kQVDevicesOutput && mode != kQVDevicesCameras) || pose.IsValid() == 0 || !IsUsableName(name) ||
      !IsUsableCore(core)) {
    return Refuse(error, kQVErrParamMismatch);
  }
  return DevicesGuarded(frame_.lock, true, timeoutMs, error, [&]() -> int {
    return PutLocked(mode, name, core, error, [&](CQVIntrinsicArray&, CQVModelPoseArray& poses) {
      return qv_device_entry::PutPoseBySize(poses, pose);
    });
  });
}

int CQVEnvironmentDevices::PutDeviceIntrinsic(const SQVIntrinsicParameter& entry, const char* name, int32_t mode,
                                              const char* core, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  if ((mode != kQVDevicesOutput && mode != kQVDevicesCameras) || entry.IsValid() == 0 || !IsUsableName(name) ||
      !IsUsableCore(core)) {
    return Refuse(error, kQVErrParamMismatch);
  }
  return DevicesGuarded(frame_.lock, true, timeoutMs, error, [&]() -> int {
    return PutLocked(mode, name, core, error, [&](CQVIntrinsicArray& intrinsics, CQVModelPoseArray&) {
      return QVPutIntrinsic(intrinsics, entry);
    });
  });
}

int CQVEnvironmentDevices::PutLocked(int32_t mode, const char* name, const char* core, int32_t* error,
                                     const std::function<int32_t(CQVIntrinsicArray&, CQVModelPoseArray&)>& put) {
  const auto store = [&](CQVIntrinsicArray& intrinsics, CQVModelPoseArray& poses) {
    return AppendAllowed() && put(intrinsics, poses) == 1;
  };
  if (mode == kQVDevicesCameras) {
    SQVCameraIntrinsics* camera = cameras_.FindByName(name);
    const bool created = camera == nullptr;
    if (created) {
      camera = new (std::nothrow) SQVCameraIntrinsics;
      if (camera == nullptr) return Refuse(error, kQVErrCreateResource);
      ptext::CopyText(camera->Name, std::string_view(name));
      cameras_.PushBack(camera);
    }
    if (!store(camera->Intrinsics, camera->Poses)) {
      if (created) cameras_.Remove(camera);
      return Refuse(error, kQVErrCreateDynamicList);
    }
    return 1;
  }
  SQVDisplayDeviceParam* display = displays_.Find(name, core);
  const bool created = display == nullptr;
  if (created) {
    display = new (std::nothrow) SQVDisplayDeviceParam;
    if (display == nullptr) return Refuse(error, kQVErrCreateResource);
    ptext::CopyText(display->Name, std::string_view(name));
    if (core != nullptr) ptext::CopyText(display->Core, std::string_view(core));
    displays_.Append(display);
  }
  if (!store(display->Intrinsics, display->Poses)) {
    if (created) displays_.Remove(display);
    return Refuse(error, kQVErrCreateDynamicList);
  }
  return 1;
}

int CQVEnvironmentDevices::GetDevicePose(SQVModelPoseParameter3D* out, int32_t mode, double width, double height,
                                         const char* name, const char* core, int32_t* error, uint32_t timeoutMs) {
  if (out != nullptr) *out = SQVModelPoseParameter3D{};
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  if (out == nullptr || (mode != kQVDevicesOutput && mode != kQVDevicesCameras) || !(width > 0.0) ||
      !(height > 0.0) || !IsUsableName(name) || !IsUsableCore(core)) {
    return Refuse(error, kQVErrParamMismatch);
  }
  return DevicesGuarded(frame_.lock, false, timeoutMs, error, [&]() -> int {
    const CQVModelPoseArray* poses = nullptr;
    if (mode == kQVDevicesCameras) {
      if (const SQVCameraIntrinsics* camera = cameras_.FindByName(name)) poses = &camera->Poses;
    } else if (const SQVDisplayDeviceParam* display = displays_.Find(name, core)) {
      poses = &display->Poses;
    }
    if (poses != nullptr) {
      for (const SQVModelPoseParameter3D& pose : *poses) {
        if (pose.width == width && pose.height == height) {
          *out = pose;
          return 1;
        }
      }
    }
    return Refuse(error, kQVErrObjectNotFound);
  });
}

int CQVEnvironmentDevices::CopyCameraIntrinsics(SQVCameraIntrinsicsCopy* target, int32_t* error,
                                                uint32_t timeoutMs) {
  if (target == nullptr) return Refuse(error, kQVErrParamMismatch);
  target->list.Clear();
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  return DevicesGuarded(frame_.lock, false, timeoutMs, error, [&]() -> int {
    for (const SQVCameraIntrinsics* c = cameras_.first; c != nullptr; c = c->next) {
      if (c->Name[0] == '\0' || c->Intrinsics.count == 0) continue;
      auto* copy = AppendAllowed() ? new (std::nothrow) SQVCameraIntrinsics : nullptr;
      if (copy == nullptr) {
        target->list.Clear();
        return Refuse(error, kQVErrCreateDynamicList);
      }
      target->list.PushBack(copy);
      if (copy->Copy(*c) != 1) {
        target->list.Clear();
        return Refuse(error, kQVErrCreateResource);
      }
    }
    return 1;
  });
}
