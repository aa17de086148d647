#include "core/records/params/QVDisplayDeviceParam.h"

#include <cstring>
#include <new>

#include "core/records/params/QVDeviceEntryParts.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"

using platform::text::CopyText;
using platform::xml::Node;
using qv_device_entry::FieldEquals;

namespace {

void SetError(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
}

// A key text of the caller: present, and short enough for its field.
bool FitsField(const char* text, size_t capacity) { return std::strlen(text) < capacity; }

// A name the put operations can key an entry by; the core address may be
// null or empty.
bool IsUsableKey(const char* name, const char* core) {
  return name != nullptr && name[0] != '\0' && FitsField(name, 72) &&
         (core == nullptr || FitsField(core, 72));
}

// The found or a new entry (appended at the tail); null when none can be
// made. created tells which.
SQVDisplayDeviceParam* FindOrCreate(SQVDisplayDeviceParamList& list, const char* name, const char* core,
                                    bool* created) {
  *created = false;
  if (SQVDisplayDeviceParam* found = list.Find(name, core)) return found;
  auto* entry = new (std::nothrow) SQVDisplayDeviceParam;
  if (entry == nullptr) return nullptr;
  CopyText(entry->Name, name);
  if (core != nullptr) CopyText(entry->Core, core);
  list.Append(entry);
  *created = true;
  return entry;
}

bool SameKey(const SQVDisplayDeviceParam& a, const SQVDisplayDeviceParam& b) {
  return FieldEquals(a.Name, platform::text::TextOf(b.Name)) &&
         FieldEquals(a.Core, platform::text::TextOf(b.Core));
}

// The plain part as it goes on the wire: gaps zero.
void PlainImage(const SQVDisplayDeviceParam& e, uint8_t (&out)[kQVDisplayDevicePlainSize]) {
  std::memcpy(out, &e, kQVDisplayDevicePlainSize);
  std::memset(out + offsetof(SQVDisplayDeviceParam, Extended) + offsetof(SQVExtendedParameter, reserved), 0,
              sizeof(int32_t));
  std::memset(out + offsetof(SQVDisplayDeviceParam, reserved), 0, sizeof(int32_t));
}

// Reads one packed entry into a fresh entry; -1 when the input is short or
// malformed or memory runs out.
int32_t UnpackEntry(CQVByteReader& in, SQVDisplayDeviceParam& e) {
  uint8_t plain[kQVDisplayDevicePlainSize];
  if (in.Read(plain, sizeof plain) != 1) return -1;
  std::memcpy(static_cast<void*>(&e), plain, sizeof plain);
  // Texts from another core end inside their fields; gaps stay zero.
  e.Name[sizeof e.Name - 1] = '\0';
  e.Core[sizeof e.Core - 1] = '\0';
  e.Desc[sizeof e.Desc / sizeof e.Desc[0] - 1] = u'\0';
  e.Extern.TerminateNames();
  e.Extended.reserved = 0;
  e.reserved = 0;
  e.plainSize = kQVDisplayDevicePlainSize;
  if (qv_device_entry::UnpackArray(in, e.Intrinsics) != 1) return -1;
  if (qv_device_entry::UnpackArray(in, e.Poses) != 1) return -1;
  return 1;
}

// The smallest packed entry: plain part and two zero counts.
constexpr uint64_t kMinPackedEntry = kQVDisplayDevicePlainSize + 8;

}  // namespace

SQVDisplayDeviceParam* SQVDisplayDeviceParam::Init() noexcept {
  std::memset(Name, 0, sizeof Name);
  std::memset(Core, 0, sizeof Core);
  std::memset(Desc, 0, sizeof Desc);
  Extended = SQVExtendedParameter{};
  Extern = SQVExternParameter{};
  reserved = 0;
  plainSize = kQVDisplayDevicePlainSize;
  Intrinsics.Release();
  Poses.Release();
  return this;
}

int32_t SQVDisplayDeviceParam::Copy(const SQVDisplayDeviceParam& source) noexcept {
  if (&source == this) return 1;
  std::memcpy(static_cast<void*>(this), &source, kQVDisplayDevicePlainSize);
  plainSize = kQVDisplayDevicePlainSize;
  if (Intrinsics.CopyFrom(source.Intrinsics) != 1) return 0;
  if (Poses.CopyFrom(source.Poses) != 1) return 0;
  return 1;
}

int32_t SQVDisplayDeviceParam::CopyFrom(const SQVDisplayDeviceParam* source) noexcept {
  if (source == nullptr) {
    Reset();
    return 1;
  }
  return Copy(*source);
}

int32_t SQVDisplayDeviceParam::Merge(const SQVDisplayDeviceParam* source, int32_t* error) noexcept {
  if (source == nullptr) {
    SetError(error, kQVErrNothingToDo);
    return 1;
  }
  if (!SameKey(*this, *source)) {
    SetError(error, kQVErrParamMismatch);
    return 0;
  }
  if (source == this) {
    SetError(error, kQVErrNone);
    return 1;
  }
  for (const SQVIntrinsicParameter& entry : source->Intrinsics) {
    if (entry.IsValid() != 0 && QVPutIntrinsic(Intrinsics, entry) != 1) {
      SetError(error, kQVErrCreateDynamicList);
      return 0;
    }
  }
  for (const SQVModelPoseParameter3D& pose : source->Poses) {
    if (pose.IsValid() != 0 && qv_device_entry::PutPoseBySize(Poses, pose) != 1) {
      SetError(error, kQVErrCreateDynamicList);
      return 0;
    }
  }
  Extended = source->Extended;
  Extern = source->Extern;
  SetError(error, kQVErrNone);
  return 1;
}

uint64_t SQVDisplayDeviceParam::PackedSize() const noexcept {
  return kQVDisplayDevicePlainSize + qv_device_entry::PackedArraySize(Intrinsics) +
         qv_device_entry::PackedArraySize(Poses);
}

int32_t SQVDisplayDeviceParam::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  uint8_t plain[kQVDisplayDevicePlainSize];
  PlainImage(*this, plain);
  int r = cursor.Write(plain, sizeof plain);
  if (r == 1) r = qv_device_entry::PackArray(cursor, Intrinsics);
  if (r == 1) r = qv_device_entry::PackArray(cursor, Poses);
  return r == 1 ? 1 : -1;
}

SQVDisplayDeviceParam* SQVDisplayDeviceParamList::Find(const char* name, const char* core) const noexcept {
  if (name == nullptr) return nullptr;
  const std::string_view wanted(name);
  const std::string_view address = core != nullptr ? std::string_view(core) : std::string_view();
  for (SQVDisplayDeviceParam* e = first; e != nullptr; e = e->next) {
    if (FieldEquals(e->Name, wanted) && FieldEquals(e->Core, address)) return e;
  }
  return nullptr;
}

bool SQVDisplayDeviceParamList::Remove(SQVDisplayDeviceParam* entry) noexcept {
  for (SQVDisplayDeviceParam* e = first; e != nullptr; e = e->next) {
    if (e == entry) {
      CQVListT::Remove(entry);
      return true;
    }
  }
  return false;
}

int32_t SQVDisplayDeviceParamList::PutIntrinsic(const SQVIntrinsicParameter& entry, const char* name,
                                                const char* core, int32_t* error) noexcept {
  if (entry.IsValid() == 0 || !IsUsableKey(name, core)) {
    SetError(error, kQVErrParamMismatch);
    return 0;
  }
  bool created = false;
  SQVDisplayDeviceParam* device = FindOrCreate(*this, name, core, &created);
  if (device == nullptr) {
    SetError(error, kQVErrCreateResource);
    return -1;
  }
  if (QVPutIntrinsic(device->Intrinsics, entry) != 1) {
    if (created) Remove(device);
    SetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  SetError(error, kQVErrNone);
  return 1;
}

int32_t SQVDisplayDeviceParamList::PutExternParameter(SQVExternParameter& parameters, const char* name,
                                                      const char* core, int32_t* error) noexcept {
  if (!IsUsableKey(name, core)) {
    SetError(error, kQVErrParamMismatch);
    return 0;
  }
  bool created = false;
  SQVDisplayDeviceParam* device = FindOrCreate(*this, name, core, &created);
  if (device == nullptr) {
    SetError(error, kQVErrCreateResource);
    return -1;
  }
  (void)parameters.CheckFiles();
  device->Extern = parameters;
  SetError(error, kQVErrNone);
  return 1;
}

uint64_t SQVDisplayDeviceParamList::PackedSize(int32_t bOnlyWithCore) const noexcept {
  uint64_t size = 4;
  for (const SQVDisplayDeviceParam* e = first; e != nullptr; e = e->next) {
    if (bOnlyWithCore == 0 || e->Core[0] != '\0') size += e->PackedSize();
  }
  return size;
}

int32_t SQVDisplayDeviceParamList::Pack(CQVByteWriter& cursor, int32_t bOnlyWithCore) const noexcept {
  if (!cursor.IsUsable()) return 0;
  int32_t n = 0;
  for (const SQVDisplayDeviceParam* e = first; e != nullptr; e = e->next) {
    if (bOnlyWithCore == 0 || e->Core[0] != '\0') ++n;
  }
  if (cursor.WriteI32(n) != 1) return -1;
  for (const SQVDisplayDeviceParam* e = first; e != nullptr; e = e->next) {
    if ((bOnlyWithCore == 0 || e->Core[0] != '\0') && e->Pack(cursor) != 1) return -1;
  }
  return 1;
}

int32_t SQVDisplayDeviceParamList::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  Clear();
  int32_t n = 0;
  if (cursor.ReadI32(n) != 1 || n < 0 || static_cast<uint64_t>(n) * kMinPackedEntry > cursor.Remaining()) {
    return -1;
  }
  for (int32_t i = 0; i < n; ++i) {
    auto* entry = new (std::nothrow) SQVDisplayDeviceParam;
    if (entry == nullptr || UnpackEntry(cursor, *entry) != 1) {
      delete entry;
      Clear();
      return -1;
    }
    Append(entry);
  }
  return 1;
}

int32_t QVWriteDisplayDeviceXml(const SQVDisplayDeviceParam& entry, Node parent) {
  if (!parent) return 0;
  Node element = parent.AppendElement("Display");
  if (!element || !element.SetAttribute("Name", platform::text::TextOf(entry.Name)) ||
      !element.SetAttribute("Core", platform::text::TextOf(entry.Core)) ||
      !element.SetAttributeUtf16("Desc", platform::text::TextOf(entry.Desc))) {
    return -1;
  }
  if (QVWriteExtendedParameterXml(entry.Extended, element) == -1 ||
      QVWriteExternParameterXml(entry.Extern, element) == -1 ||
      QVWriteIntrinsicParamXml(element, entry.Intrinsics) == -1 ||
      QVWriteModelPoseXmlDom(element, entry.Poses) == -1) {
    return -1;
  }
  return 1;
}
