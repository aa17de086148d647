#include "core/records/params/QVCameraIntrinsics.h"

#include <cstring>
#include <new>
#include <string_view>

#include "core/records/params/QVDeviceEntryParts.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

namespace {

void SetError(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
}

bool IsUsableName(const char* name) { return name != nullptr && name[0] != '\0' && std::strlen(name) < 72; }

// The pattern of the three put operations: find or create the camera, store
// the element with put, and never leave a new camera without it.
template <typename Put>
int32_t PutElement(SQVCameraIntrinsicsList& list, const char* name, int32_t* error, Put put) {
  SQVCameraIntrinsics* camera = list.FindByName(name);
  bool created = false;
  if (camera == nullptr) {
    camera = new (std::nothrow) SQVCameraIntrinsics;
    if (camera == nullptr) {
      SetError(error, kQVErrCreateResource);
      return -1;
    }
    CopyText(camera->Name, name);
    list.PushBack(camera);
    created = true;
  }
  if (put(*camera) != 1) {
    if (created) list.Remove(camera);
    SetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  SetError(error, kQVErrNone);
  return 1;
}

// The smallest packed entry: plain part and three zero counts.
constexpr uint64_t kMinPackedEntry = kQVCameraPlainSize + 12;

}  // namespace

SQVCameraIntrinsics* SQVCameraIntrinsics::Init() noexcept {
  std::memset(Name, 0, sizeof Name);
  std::memset(Desc, 0, sizeof Desc);
  plainSize = kQVCameraPlainSize;
  Intrinsics.Release();
  Poses.Release();
  Conversions.Release();
  return this;
}

int32_t SQVCameraIntrinsics::Copy(const SQVCameraIntrinsics& source) noexcept {
  if (&source == this) return 1;
  std::memcpy(static_cast<void*>(this), &source, kQVCameraPlainSize);
  plainSize = kQVCameraPlainSize;
  if (Intrinsics.CopyFrom(source.Intrinsics) != 1) return 0;
  if (Poses.CopyFrom(source.Poses) != 1) return 0;
  if (Conversions.CopyFrom(source.Conversions) != 1) return 0;
  return 1;
}

int32_t SQVCameraIntrinsics::CopyFrom(const SQVCameraIntrinsics* source) noexcept {
  if (source == nullptr) {
    Reset();
    return 1;
  }
  return Copy(*source);
}

int32_t SQVCameraIntrinsics::Merge(const SQVCameraIntrinsics* source) noexcept {
  if (source == nullptr || source == this) return 1;
  if (TextOf(Name) != TextOf(source->Name)) return 0;
  for (const SQVIntrinsicParameter& entry : source->Intrinsics) {
    if (entry.IsValid() != 0 && QVPutIntrinsic(Intrinsics, entry) != 1) return 0;
  }
  for (const SQVModelPoseParameter3D& pose : source->Poses) {
    if (pose.IsValid() != 0 && qv_device_entry::PutPoseBySize(Poses, pose) != 1) return 0;
  }
  for (const SQVCamSpaceConvertParam& conversion : source->Conversions) {
    if (conversion.IsValid() != 0 && QVPutCamSpaceConvert(Conversions, conversion) != 1) return 0;
  }
  return 1;
}

uint64_t SQVCameraIntrinsics::PackedSize() const noexcept {
  return kQVCameraPlainSize + qv_device_entry::PackedArraySize(Intrinsics) +
         qv_device_entry::PackedArraySize(Poses) + qv_device_entry::PackedArraySize(Conversions);
}

int32_t SQVCameraIntrinsics::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  int r = cursor.Write(this, kQVCameraPlainSize);
  if (r == 1) r = qv_device_entry::PackArray(cursor, Intrinsics);
  if (r == 1) r = qv_device_entry::PackArray(cursor, Poses);
  if (r == 1) r = qv_device_entry::PackArray(cursor, Conversions);
  return r == 1 ? 1 : -1;
}

int32_t SQVCameraIntrinsics::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  Reset();
  if (cursor.Read(static_cast<void*>(this), kQVCameraPlainSize) != 1) return -1;
  // Texts from another core end inside their fields.
  Name[sizeof Name - 1] = '\0';
  Desc[sizeof Desc / sizeof Desc[0] - 1] = u'\0';
  if (qv_device_entry::UnpackArray(cursor, Intrinsics) != 1) return -1;
  if (qv_device_entry::UnpackArray(cursor, Poses) != 1) return -1;
  if (qv_device_entry::UnpackArray(cursor, Conversions) != 1) return -1;
  for (SQVCamSpaceConvertParam& conversion : Conversions) {
    conversion.dstName[sizeof conversion.dstName - 1] = '\0';
    conversion.mapFile[sizeof conversion.mapFile - 1] = '\0';
  }
  return 1;
}

SQVCameraIntrinsics* SQVCameraIntrinsicsList::FindByName(const char* name) const noexcept {
  if (name == nullptr) return nullptr;
  const std::string_view wanted(name);
  for (SQVCameraIntrinsics* e = first; e != nullptr; e = e->next) {
    if (qv_device_entry::FieldEquals(e->Name, wanted)) return e;
  }
  return nullptr;
}

bool SQVCameraIntrinsicsList::Remove(SQVCameraIntrinsics* entry) noexcept {
  for (SQVCameraIntrinsics* e = first; e != nullptr; e = e->next) {
    if (e == entry) {
      CQVListT::Remove(entry);
      return true;
    }
  }
  return false;
}

int32_t SQVCameraIntrinsicsList::PutIntrinsic(const SQVIntrinsicParameter& entry, const char* name,
                                              int32_t* error) noexcept {
  if (entry.IsValid() == 0 || !IsUsableName(name)) {
    SetError(error, kQVErrParamMismatch);
    return 0;
  }
  return PutElement(*this, name, error,
                    [&](SQVCameraIntrinsics& camera) { return QVPutIntrinsic(camera.Intrinsics, entry); });
}

int32_t SQVCameraIntrinsicsList::PutPose(const SQVModelPoseParameter3D& pose, const char* name,
                                         int32_t* error) noexcept {
  if (pose.IsValid() == 0 || !IsUsableName(name)) {
    SetError(error, kQVErrParamMismatch);
    return 0;
  }
  return PutElement(*this, name, error, [&](SQVCameraIntrinsics& camera) {
    return qv_device_entry::PutPoseBySize(camera.Poses, pose);
  });
}

int32_t SQVCameraIntrinsicsList::PutConversion(const SQVCamSpaceConvertParam& conversion,
                                               const char* name) noexcept {
  if (conversion.IsValid() == 0 || !IsUsableName(name)) return 0;
  return PutElement(*this, name, nullptr, [&](SQVCameraIntrinsics& camera) {
    return QVPutCamSpaceConvert(camera.Conversions, conversion);
  });
}

int32_t SQVCameraIntrinsicsList::GetNamesForSize(CQVArrayT<SQVCameraName>& names, int32_t width,
                                                 int32_t height, int32_t* error) const noexcept {
  names.count = 0;
  if (first == nullptr) {
    SetError(error, kQVErrObjectNotFound);
    return 1;
  }
  const uint64_t wanted = static_cast<uint64_t>(count) + 5;
  if (names.capacity < static_cast<uint64_t>(count) && names.SetCapacity(wanted, false) != 1) {
    SetError(error, kQVErrCreateDynamicList);
    return 0;
  }
  if (width > 0 && height > 0) {
    for (const SQVCameraIntrinsics* e = first; e != nullptr; e = e->next) {
      if (e->Name[0] == '\0') continue;
      for (const SQVIntrinsicParameter& entry : e->Intrinsics) {
        if (entry.width == width && entry.height == height) {
          SQVCameraName name;
          CopyText(name.Name, TextOf(e->Name));
          if (names.Append(&name) == nullptr) {
            SetError(error, kQVErrCreateDynamicList);
            return 0;
          }
          break;
        }
      }
    }
  }
  SetError(error, kQVErrNone);
  return 1;
}

uint64_t SQVCameraIntrinsicsList::PackedSize() const noexcept {
  uint64_t size = 4;
  for (const SQVCameraIntrinsics* e = first; e != nullptr; e = e->next) size += e->PackedSize();
  return size;
}

int32_t SQVCameraIntrinsicsList::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  if (cursor.WriteI32(count) != 1) return -1;
  for (const SQVCameraIntrinsics* e = first; e != nullptr; e = e->next) {
    if (e->Pack(cursor) != 1) return -1;
  }
  return 1;
}

int32_t SQVCameraIntrinsicsList::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  Clear();
  int32_t n = 0;
  if (cursor.ReadI32(n) != 1 || n < 0 || static_cast<uint64_t>(n) * kMinPackedEntry > cursor.Remaining()) {
    return -1;
  }
  for (int32_t i = 0; i < n; ++i) {
    auto* entry = new (std::nothrow) SQVCameraIntrinsics;
    if (entry == nullptr || entry->Unpack(cursor) != 1) {
      delete entry;
      Clear();
      return -1;
    }
    PushBack(entry);
  }
  return 1;
}

int32_t QVWriteCameraXml(const SQVCameraIntrinsics& entry, Node parent) {
  if (!parent) return 0;
  Node element = parent.AppendElement("Camera");
  if (!element || !element.SetAttribute("Name", TextOf(entry.Name)) ||
      !element.SetAttributeUtf16("Desc", TextOf(entry.Desc))) {
    return -1;
  }
  if (QVWriteIntrinsicParamXml(element, entry.Intrinsics) == -1 ||
      QVWriteModelPoseXmlDom(element, entry.Poses) == -1 ||
      QVWriteCameraSpaceConvertXml(element, entry.Conversions) == -1) {
    return -1;
  }
  return 1;
}

void SQVCamSpaceConvertMap::Reset() noexcept {
  Map.Reset();
  std::memset(Name, 0, sizeof Name);
  Convert = SQVCamSpaceConvertParam{};
}

void SQVCamSpaceConvertMap::Release() noexcept {
  Reset();
  Map.Free();
}

int32_t SQVCamSpaceConvertMap::IsValid() const noexcept {
  const SQVImgFrame* frame = Map.GetFrame(0);
  return Name[0] != '\0' && Convert.IsValid() != 0 && Map.fmt.Width == Convert.width &&
                 Map.fmt.Height == Convert.height && Map.fmt.tImage == kQVImgFloatBGRA && frame != nullptr &&
                 frame->IsAllocated() != 0
             ? 1
             : 0;
}
