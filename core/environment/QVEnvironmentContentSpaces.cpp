#include "core/environment/QVEnvironmentContentSpaces.h"

#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <string_view>

#include "core/environment/QVEnvironmentFolders.h"
#include "core/environment/QVEnvironmentFrame.h"
#include "core/records/params/QVContentSpaceList.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/WinPath.h"
#include "platform/kernel/Event.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/xml/Document.h"

namespace {

namespace pfs = platform::fs;
namespace ptext = platform::text;
namespace pxml = platform::xml;

constexpr char kDefaultFileName[] = "QVContentSpaces.ini";
constexpr char16_t kDefaultFileNameW[] = u"QVContentSpaces.ini";

// Closes the file for a human reader; readers skip comments.
constexpr std::string_view kFormatComment =
    "<!--\n"
    "  Template of a content space (DefaultModel, Model3D, SubMesh, ModelPoseParameter3D and VCR are optional):\n"
    "  <ContentSpace  Name=\"name\" >\n"
    "    <Common width=\"1920\" height=\"1200\" typ=\"1\" />\n"
    "    <DefaultModel left=\"-1.00\" top=\"1.00\" right=\"1.00\" bottom=\"-1.00\" />\n"
    "    <Model3D  Name=\"model.obj\" tForceCullMode=\"0\" fCreateMesh=\"7\" >\n"
    "      <TransMat  bUse=\"0\" Name=\"\" Node=\"\" />\n"
    "      <PosScale  X=\"1.000000\" Y=\"1.000000\" Z=\"1.000000\" />\n"
    "      <BasePoint X=\"0.000000\" Y=\"0.000000\" Z=\"0.000000\" />\n"
    "      <Rotation  X=\"0.000000\" Y=\"0.000000\" Z=\"0.000000\" />\n"
    "      <SubMesh  Name=\"\" index=\"0\" />\n"
    "    </Model3D>\n"
    "    <ModelPoseParameter3D>\n"
    "      <Resolution width=\"1920.00000\" height=\"1200.00000\" typ=\"0\" bFixLookAt=\"1\" bReadable=\"1\" >\n"
    "        <EyePoint  X=\"0.0\" Y=\"0.0\" Z=\"500.0\" />\n"
    "        <ViewDir   X=\"0.0\" Y=\"0.0\" Z=\"0.0\" />\n"
    "        <DevX      X=\"1.0\" Y=\"0.0\" Z=\"0.0\" />\n"
    "        <DevY      X=\"0.0\" Y=\"1.0\" Z=\"0.0\" />\n"
    "        <ViewSize  X=\"2.0\" Y=\"1.25\" />\n"
    "        <Center    X=\"0.5\" Y=\"0.5\" />\n"
    "        <DefDist   min=\"100.0\" def=\"500.0\" />\n"
    "        <Fisheye   openAngle=\"3.14159265\" borderPx=\"0\"/>\n"
    "        <CalcParam bAvailable=\"0\" />\n"
    "      </Resolution>\n"
    "    </ModelPoseParameter3D>\n"
    "  </ContentSpace>\n"
    "\n"
    "  Common typ: 1 texture coordinates of a 3D model, 2 model pose parameter (perspective view),\n"
    "    3 display content rectangles (VCR).\n"
    "  Model3D tForceCullMode: 0 cull mode of the model file, 1 no culling, 2 clockwise, 3 counter-clockwise.\n"
    "  Model3D fCreateMesh (bits): 1 pre-transform all vertices by their transformation matrices,\n"
    "    2 do not use the root transformation, 4 normalise the texture coordinates, 8 invert u, 16 invert v.\n"
    "  SubMesh: optional; without one every sub-mesh of the model is used.\n"
    "  Resolution typ: 0 perspective pose given by its vectors, 1 fisheye pose (Fisheye openAngle),\n"
    "    2 perspective pose whose view size comes from a clip window.\n"
    "  Resolution bFixLookAt: 0 ViewDir is a view direction, 1 ViewDir is a fixed look-at point.\n"
    "  Resolution bReadable: 1 values as decimal text, 0 values as the lossless 64-bit patterns of the doubles.\n"
    "  Addon fovRatio: the vertical field of view is fovX scaled by height / width x fovRatio.\n"
    "-->\n";

int Refuse(int32_t* error, int32_t code) {
  QVSetError(error, code);
  return -2;
}

// The frame of the content-space operations: the lock's own result with
// error 17 when it is not obtained, else body's result (error 0 with 1; a
// body that fails sets its own error). The caller has checked readiness.
template <typename Body>
int ContentSpaceGuarded(CQVRWLock& lock, bool exclusive, uint32_t timeoutMs, int32_t* error, Body&& body) {
  CQVHold hold(lock, exclusive, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  const int result = body();
  if (result == 1) QVSetError(error, kQVErrNone);
  return result;
}

bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// A model file name of blanks only names no file (an older writer stored
// " " for a plane without model).
bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The pose a new perspective-view space starts with: from (0, 0, 500) onto
// the origin, the window 2 wide and as high as the space's aspect gives.
SQVModelPoseParameter3D NewViewPose(int32_t width, int32_t height) {
  SQVModelPoseParameter3D p = QVContentSpaceViewPose(width, height, {0.0, 0.0, 500.0, 1.0}, {0.0, 0.0, 0.0, 1.0}, 1);
  p.bAvailable = 0;
  p.bReadable = 1;
  return p;
}

// The last component of a stored model file name: after the last '\' or
// '/', else after a drive colon, else the whole name.
std::string_view LastNameComponent(std::string_view name) {
  size_t cut = name.find_last_of("\\/");
  if (cut == std::string_view::npos) cut = name.find_last_of(':');
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// The text file's line ends: every LF becomes CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

CQVEnvironmentContentSpaces::CQVEnvironmentContentSpaces(SQVEnvironmentFrame& frame,
                                                         const CQVEnvironmentFolders& folders)
    : frame_(frame), folders_(folders), contentSpaces_(std::make_unique<SQVContentSpaceFile>()) {}

CQVEnvironmentContentSpaces::~CQVEnvironmentContentSpaces() = default;

// ---------------------------------------------------------------------------
// Look-ups

int CQVEnvironmentContentSpaces::GetCustomContentSpace(SQVCustomContentSpace* out, uint32_t typ,
                                                       const char* name, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  if (out == nullptr) return Refuse(error, kQVErrParamMissing);
  if (IsEmpty(name) || typ > kQVCntSpaceVCR) return Refuse(error, kQVErrParamMismatch);
  return ContentSpaceGuarded(frame_.lock, false, timeoutMs, error, [&] {
    const SQVCustomContentSpace* space = contentSpaces_->list.Find(typ, name);
    if (space == nullptr) return Refuse(error, kQVErrObjectNotFound);
    return out->CopyFrom(*space) == 1 ? 1 : Refuse(error, kQVErrGetData);
  });
}

int CQVEnvironmentContentSpaces::GetCustomContentSpaceListInfo(SQVCntSpaceInfoList* out, int32_t* error,
                                                               uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  if (out == nullptr) return Refuse(error, kQVErrParamMissing);
  out->Release();
  return ContentSpaceGuarded(frame_.lock, false, timeoutMs, error, [&] {
    const SQVContentSpaceList& list = contentSpaces_->list;
    if (list.first == nullptr) return Refuse(error, kQVErrEmptyList);
    for (const SQVCustomContentSpace* s = list.first; s != nullptr; s = s->next) {
      if (out->Add(*s) != 1) {
        out->Release();
        return Refuse(error, kQVErrCreateDynamicList);
      }
    }
    return 1;
  });
}

int CQVEnvironmentContentSpaces::GetContentSpacePerspViewPose(SQVUMA_PerspViewProjectPoseParam* out,
                                                              const char* name, int32_t* error,
                                                              uint32_t timeoutMs) {
  if (out != nullptr) std::memset(out, 0, sizeof *out);
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  if (out == nullptr) return Refuse(error, kQVErrParamMissing);
  if (IsEmpty(name)) return Refuse(error, kQVErrParamMismatch);
  return ContentSpaceGuarded(frame_.lock, false, timeoutMs, error, [&] {
    const SQVCustomContentSpace* space = contentSpaces_->list.Find(kQVCntSpacePerspView, name);
    if (space == nullptr || !space->HasValidPose()) return Refuse(error, kQVErrObjectNotFound);
    ConvertPoseToPerspView(space->ModelPoseParameter3D[0], out);
    return 1;
  });
}

int CQVEnvironmentContentSpaces::FindContentSpaceElement(SQVContentSpaceElementRect* rect,
                                                         SQVVCRElement* element,
                                                         const char16_t* modelFileName, const char16_t* hwID,
                                                         uint32_t timeoutMs) {
  if (rect != nullptr) *rect = SQVContentSpaceElementRect{};
  if (element != nullptr) *element = SQVVCRElement{};
  if (rect == nullptr || element == nullptr || modelFileName == nullptr || modelFileName[0] == u'\0' ||
      hwID == nullptr || hwID[0] == u'\0' || !frame_.IsReady()) {
    return -2;
  }
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return -2;
  SQVCustomContentSpace* space = nullptr;
  if (contentSpaces_->list.FindModelFileSpace(&space, modelFileName) != 1) return -2;
  const SQVVCRElement* found = space->VCR.FindElement(hwID);
  if (found == nullptr) return -2;
  *element = *found;
  space->VCR.GetElementRect(*found, &rect->left, &rect->top, &rect->width, &rect->height, &rect->outerWidth,
                            &rect->outerHeight);
  return 1;
}

int32_t CQVEnvironmentContentSpaces::ContentSpacesLoaded() {
  if (!frame_.IsReady()) return 0;
  CQVHold hold(frame_.lock, false, platform::kernel::kInfinite);
  return hold.Held() ? contentSpaces_->bLoaded : 0;
}

int32_t CQVEnvironmentContentSpaces::ContentSpaceCount() {
  if (!frame_.IsReady()) return 0;
  CQVHold hold(frame_.lock, false, platform::kernel::kInfinite);
  return hold.Held() ? contentSpaces_->list.Count() : 0;
}

// ---------------------------------------------------------------------------
// Changes

int CQVEnvironmentContentSpaces::AddCustomContentSpace(const SQVCustomContentSpace& space, int32_t* error,
                                                       uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  if (!space.IsValid()) return Refuse(error, kQVErrParamMismatch);
  return ContentSpaceGuarded(frame_.lock, true, timeoutMs, error,
                             [&] { return contentSpaces_->list.Put(space) == 1 ? 1 : Refuse(error, kQVErrSetData); });
}

int CQVEnvironmentContentSpaces::SetCustomContentSpace(const SQVUMA_CustomContentSpaceCont* description,
                                                       int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  if (description == nullptr) return Refuse(error, kQVErrParamMissing);
  std::unique_ptr<SQVCustomContentSpace> space(new (std::nothrow) SQVCustomContentSpace());
  if (!space) return Refuse(error, kQVErrCreateResource);
  const std::string_view name = ptext::TextOf(description->Name);
  if (!name.empty()) {
    space->width = description->width;
    space->height = description->height;
    space->typ = static_cast<uint32_t>(description->typ);
    ptext::CopyText(space->Name, name);
    const std::string_view modelFile = ptext::TextOf(description->modelFile);
    if (!IsBlank(modelFile)) ptext::CopyText(space->Model3D.Name, modelFile);
    space->DefaultModel = SQVRectF{description->left, description->top, description->right, description->bottom};
  }
  if (!space->IsValid()) return Refuse(error, kQVErrParamMismatch);
  if (space->typ == kQVCntSpacePerspView) {
    const SQVModelPoseParameter3D pose = NewViewPose(space->width, space->height);
    if (space->ModelPoseParameter3D.Append(&pose) == nullptr) return Refuse(error, kQVErrCreateResource);
  }
  // A type-1 space without model file keeps its empty model file name: it is
  // a flat plane over DefaultModel, and an empty name survives save and load.
  return AddCustomContentSpace(*space, error, timeoutMs);
}

int CQVEnvironmentContentSpaces::DeleteCustomContentSpaces(uint32_t typ, int32_t bSave, int32_t* error,
                                                           uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  return ContentSpaceGuarded(frame_.lock, true, timeoutMs, error, [&] {
    SQVContentSpaceList& list = contentSpaces_->list;
    int32_t removed = 0;
    for (SQVCustomContentSpace* s = list.first; s != nullptr;) {
      SQVCustomContentSpace* next = s->next;
      if (s->typ == typ) {
        list.Remove(s);
        ++removed;
      }
      s = next;
    }
    if (removed == 0) return Refuse(error, kQVErrObjectNotFound);
    if (bSave != 0) return SaveContentSpacesLocked(nullptr, error);
    return 1;
  });
}

int CQVEnvironmentContentSpaces::DeleteCustomContentSpace(const char* name, int32_t* error,
                                                          uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  if (IsEmpty(name)) return Refuse(error, kQVErrParamMismatch);
  return ContentSpaceGuarded(frame_.lock, true, timeoutMs, error, [&] {
    SQVContentSpaceList& list = contentSpaces_->list;
    SQVCustomContentSpace* space = list.FindByName(name);
    if (space == nullptr) return Refuse(error, kQVErrObjectNotFound);
    list.Remove(space);
    return 1;
  });
}

// ---------------------------------------------------------------------------
// The file

int CQVEnvironmentContentSpaces::LoadContentSpacesIni(const char16_t* fileName, int32_t* error,
                                                      uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  return ContentSpaceGuarded(frame_.lock, true, timeoutMs, error, [&]() -> int {
    try {
      const std::string given = ptext::Utf16ToUtf8(ptext::ToU16String(fileName));
      std::string path;
      if (!given.empty() && pfs::ClassifyWinPath(given) == pfs::WinPathKind::kRooted) {
        path = pfs::ToForwardSlashes(given);
      } else {
        int32_t findError = 21;
        if (folders_.FindFile(&path,
                              given.empty() ? std::string_view(kDefaultFileName) : std::string_view(given),
                              kQVFindRead, folders_.PathExtension(), &findError) != 1) {
          return Refuse(error, findError);
        }
      }

      // The file's text is UTF-8 (the narrow text of the whole system); a
      // UTF-16 file with a byte order mark is converted by the parser.
      pxml::Document document;
      const pxml::XmlStatus status = document.Load(path);
      if (!status.Ok()) {
        LogPrintf(0, 2, "Custom content spaces not loaded from \"%s\": %s (line %i).", path.c_str(),
                  status.reason.c_str(), status.line);
        switch (status.error) {
          case pxml::XmlError::kIo:
            return Refuse(error, kQVErrFileNotAccessible);
          case pxml::XmlError::kOutOfMemory:
            return Refuse(error, kQVErrCreateResource);
          default:
            return Refuse(error, kQVErrGetData);
        }
      }
      // File version and build change nothing in the reading.
      const pxml::Node root = document.Root();
      if (!root || root.Name() != "Qelvar") {
        LogPrintf(0, 2, "Custom content spaces not loaded from \"%s\": no root element Qelvar.", path.c_str());
        return Refuse(error, kQVErrGetData);
      }

      SQVContentSpaceFile& file = *contentSpaces_;
      file.Clear();
      const std::u16string widePath = ptext::Utf8ToUtf16(path);
      if (widePath.size() < std::size(file.fileName)) ptext::CopyText(file.fileName, widePath);

      int32_t rejected = 0;
      for (const pxml::Node node : root.ChildElements("ContentSpace")) {
        auto space = std::make_unique<SQVCustomContentSpace>();
        const int32_t read = space->ReadXml(node);
        if (read == 1) {
          file.list.PushBack(space.release());
        } else if (read < 0) {
          ++rejected;
          const std::string name = node.Attribute("Name").value_or("");
          LogPrintf(0, 1, "Custom content space \"%s\" in \"%s\" is not valid and was not loaded.", name.c_str(),
                    path.c_str());
        }
      }

      // Model files: an absolute readable name stays; otherwise the name's
      // last component is looked for in the data folders_.
      for (SQVCustomContentSpace* s = file.list.first; s != nullptr;) {
        SQVCustomContentSpace* next = s->next;
        const std::string model(ptext::TextOf(s->Model3D.Name));
        if (IsBlank(model)) {
          std::memset(s->Model3D.Name, 0, sizeof s->Model3D.Name);
          s = next;
          continue;
        }
        std::string found;
        bool resolved = pfs::ClassifyWinPath(model) == pfs::WinPathKind::kRooted &&
                        folders_.FindFile(&found, model, kQVFindRead, {}, nullptr) == 1;
        if (!resolved) {
          const std::string_view last = LastNameComponent(model);
          // An empty name would find a folder, and "." or ".." would leave
          // the folders searched.
          resolved = !last.empty() && last != "." && last != ".." &&
                     folders_.FindFile(&found, last, kQVFindRead, folders_.PathExtension(), nullptr) == 1 &&
                     !ptext::CopyText(s->Model3D.Name, found).truncated;
        }
        if (!resolved) {
          if (s->typ == kQVCntSpaceModelUV) {
            LogPrintf(0, 1, "Custom content space \"%s\": model file \"%s\" not found; the space was not loaded.",
                      std::string(ptext::TextOf(s->Name)).c_str(), model.c_str());
            file.list.Remove(s);
          } else {
            std::memset(s->Model3D.Name, 0, sizeof s->Model3D.Name);
          }
        }
        s = next;
      }

      file.bLoaded = rejected == 0 ? 1 : 0;
      return rejected == 0 ? 1 : Refuse(error, kQVErrAreaUnavailable);
    } catch (const std::bad_alloc&) {
      return Refuse(error, kQVErrCreateResource);
    }
  });
}

int CQVEnvironmentContentSpaces::SaveContentSpacesIni(const char16_t* fileName, int32_t* error,
                                                      uint32_t timeoutMs) {
  if (!frame_.IsReady()) return Refuse(error, kQVErrAreaNotInitialized);
  return ContentSpaceGuarded(frame_.lock, false, timeoutMs, error, [&] { return SaveContentSpacesLocked(fileName, error); });
}

int CQVEnvironmentContentSpaces::SaveContentSpacesLocked(const char16_t* fileName, int32_t* error) {
  try {
    std::u16string target;
    if (folders_.ResolveWriteFileName(&target, kDefaultFileNameW, ptext::ToU16String(fileName), nullptr) !=
        1) {
      return Refuse(error, kQVErrAreaUnavailable);
    }
    std::string text = "<?xml version=\"1.0\"?>\n<Qelvar>\n  <File version=\"1.0.0\" />\n\n";
    for (const SQVCustomContentSpace* s = contentSpaces_->list.first; s != nullptr; s = s->next) {
      if (QVWriteContentSpaceXmlText(text, *s) != 1) {
        LogPrintf(0, 2, "Custom content spaces not saved: content space \"%s\" could not be written.",
                  std::string(ptext::TextOf(s->Name)).c_str());
        return Refuse(error, kQVErrAreaUnavailable);
      }
    }
    text += "</Qelvar>\n";
    text += kFormatComment;
    // Written whole or not at all: a failed save leaves the previous file.
    const pfs::FsStatus status = pfs::WriteFileAtomic(ptext::Utf16ToUtf8(target), WithCrLf(text));
    if (!status.Ok()) {
      LogPrintf(0, 2, "Custom content spaces not saved: %s", status.message.c_str());
      return Refuse(error, kQVErrAreaUnavailable);
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return Refuse(error, kQVErrAreaUnavailable);
  }
}
