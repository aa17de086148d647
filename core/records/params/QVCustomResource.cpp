#include "core/records/params/QVCustomResource.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

constexpr bool IsResourceKind(int32_t kind) noexcept {
  return kind >= kQVCustomResCamera && kind < kQVCustomResNone;
}

// A text too long for its field leaves the field empty rather than cut.
template <size_t N>
void SetField(char16_t (&field)[N], std::u16string_view text) noexcept {
  if (text.size() >= N) text = {};
  pt::CopyText(field, text);
}

template <size_t N>
bool EndsInside(const char16_t (&field)[N]) noexcept {
  return pt::BoundedLength(field, N) < N;
}

constexpr uint64_t kEntrySize = sizeof(SQVUMA_CustomResource);

}  // namespace

SQVCustomResource* SQVCustomResourceList::At(int64_t index) noexcept {
  if (index < 0 || static_cast<uint64_t>(index) >= entries.count) return nullptr;
  return &entries.buffer[index];
}

const SQVCustomResource* SQVCustomResourceList::At(int64_t index) const noexcept {
  if (index < 0 || static_cast<uint64_t>(index) >= entries.count) return nullptr;
  return &entries.buffer[index];
}

int SQVCustomResourceList::FindByUidStr(int32_t* index, const char16_t* text, int32_t kind) const noexcept {
  if (index != nullptr) *index = -1;
  if (text == nullptr) return 0;
  return FindText(index, std::u16string_view(text, pt::Utf16Length(text)), kind);
}

int SQVCustomResourceList::FindText(int32_t* index, std::u16string_view text, int32_t kind) const noexcept {
  if (index != nullptr) *index = -1;
  if (text.empty() || !IsResourceKind(kind)) return 0;
  for (uint64_t i = 0; i < entries.count; ++i) {
    const SQVCustomResource& e = entries.buffer[i];
    if (e.tResource == kind && pt::TextOf(e.uidStr) == text) {
      if (index != nullptr) *index = static_cast<int32_t>(i);
      return 1;
    }
  }
  return 0;
}

int SQVCustomResourceList::FindByUid(int32_t* index, int32_t number, int32_t kind) const noexcept {
  if (index != nullptr) *index = -1;
  if (number < 0 || !IsResourceKind(kind)) return 0;
  for (uint64_t i = 0; i < entries.count; ++i) {
    const SQVCustomResource& e = entries.buffer[i];
    if (e.tResource == kind && e.uid == number) {
      if (index != nullptr) *index = static_cast<int32_t>(i);
      return 1;
    }
  }
  return 0;
}

int SQVCustomResourceList::AddFromDevice(int32_t* index, const SQVDeviceDesc* device, int32_t kind) noexcept {
  if (index != nullptr) *index = -1;
  if (device == nullptr || !IsResourceKind(kind)) return 0;
  int32_t at = -1;
  SQVCustomResource* e = nullptr;
  std::u16string_view uidStr = pt::TextOf(device->uidStr);
  // Text that fills its whole field has lost its end: no identifier.
  if (uidStr.size() >= std::size(device->uidStr)) uidStr = {};
  if (!uidStr.empty()) {
    if (FindText(&at, uidStr, kind) == 1) {
      e = At(at);
    } else {
      at = static_cast<int32_t>(entries.count);
      e = entries.Append();
      if (e == nullptr) return -1;
      e->tResource = kind;
      SetField(e->uidStr, uidStr);
    }
    e->fIdentify = kQVCustomResIdUidStr;
  } else if (device->resID >= 0) {
    e = FindOrAppendUid(&at, device->resID, kind, nullptr);
    if (e == nullptr) return -1;
    e->fIdentify = kQVCustomResIdUid;
  } else {
    return 0;
  }

  e->bActive = device->bActive;
  if ((e->fIdentify & kQVCustomResIdUid) == 0 && device->resID >= 0) {
    e->uid = device->resID;
    e->fIdentify |= kQVCustomResIdUid;
  }
  if (device->hDevice != 0) {
    e->hDevice = device->hDevice;
    e->fIdentify |= kQVCustomResIdHDevice;
  }
  if (device->iSysEnum >= 0) {
    e->iSysEnum = device->iSysEnum;
    e->fIdentify |= kQVCustomResIdSysEnum;
  }
  if (device->orgDescStr[0] != u'\0') {
    SetField(e->orgDesc, pt::TextOf(device->orgDescStr));
    e->fIdentify |= kQVCustomResIdOrgDesc;
  }
  if (device->tDevClass >= 0) {
    e->tDevClass = device->tDevClass;
    e->fIdentify |= kQVCustomResIdDevClass;
  }
  if ((e->fParam & kQVCustomResParamStrDesc) == 0 && device->descStr[0] != u'\0') {
    SetField(e->strDesc, pt::TextOf(device->descStr));
    e->fParam |= kQVCustomResParamStrDesc;
  }
  if ((e->fParam & kQVCustomResParamStrDesc) != 0 && (e->fIdentify & kQVCustomResIdOrgDesc) == 0) {
    SetField(e->orgDesc, pt::TextOf(e->strDesc));
    e->fIdentify |= kQVCustomResIdOrgDesc;
  }
  e->bTouched = 1;
  bFilled = 1;
  if (index != nullptr) *index = at;
  return 1;
}

int SQVCustomResourceList::AddFromCalibSet(int32_t* index, const SQVCalibSetEntry* calibSet) noexcept {
  if (index != nullptr) *index = -1;
  if (calibSet == nullptr) return 0;
  const uint32_t ext = static_cast<uint32_t>(calibSet->MethDesc.fExtCalib);
  int32_t key = -1;
  // A set marked super compound is keyed by its super-compound number only:
  // without one it is refused, never filed under a number of another kind.
  if ((ext & kQVExtCalibSuperCompound) != 0) {
    key = calibSet->superCompoundID;
  } else if ((ext & kQVExtCalibDisplayCompound) != 0) {
    key = calibSet->compoundID;
  }
  if (key < 0) return 0;

  int32_t at = -1;
  SQVCustomResource* e = nullptr;
  bool fresh = false;
  e = FindOrAppendUid(&at, key, kQVCustomResCalib, &fresh);
  if (e == nullptr) return -1;
  e->bActive = calibSet->uidCompoundDS >= 0 ? 1 : 0;
  char16_t name[kQVDisplayNameUnits] = {};
  if (calibSet->GetDisplayName(name) == 1) {
    static_assert(sizeof name == sizeof e->strDesc);
    SetField(e->strDesc, pt::TextOf(name));
    e->fParam |= kQVCustomResParamStrDesc;
  }
  if (fresh && (e->fIdentify & kQVCustomResIdOrgDesc) == 0) {
    SetField(e->orgDesc, pt::TextOf(e->strDesc));
    e->fIdentify |= kQVCustomResIdOrgDesc;
  }
  e->bTouched = 1;
  bFilled = 1;
  if (index != nullptr) *index = at;
  return 1;
}

SQVCustomResource* SQVCustomResourceList::FindOrAppendUid(int32_t* at, int32_t number, int32_t kind,
                                                           bool* fresh) noexcept {
  if (fresh != nullptr) *fresh = false;
  if (FindByUid(at, number, kind) == 1) return At(*at);
  *at = static_cast<int32_t>(entries.count);
  SQVCustomResource* e = entries.Append();
  if (e == nullptr) return nullptr;
  e->tResource = kind;
  e->uid = number;
  e->fIdentify = kQVCustomResIdUid;
  if (fresh != nullptr) *fresh = true;
  return e;
}

int SQVCustomResourceList::AddById(int32_t* index, int32_t number, int32_t kind) noexcept {
  if (index != nullptr) *index = -1;
  if (number < 0 || !IsResourceKind(kind)) return 0;
  int32_t at = -1;
  SQVCustomResource* e = nullptr;
  e = FindOrAppendUid(&at, number, kind, nullptr);
  if (e == nullptr) return -1;
  e->bActive = 1;
  e->bTouched = 1;
  bFilled = 1;
  if (index != nullptr) *index = at;
  return 1;
}

int SQVCustomResourceList::CopyParams(int64_t index, const SQVCustomResource* source,
                                      int32_t copyOrgDesc) noexcept {
  SQVCustomResource* e = At(index);
  if (e == nullptr || source == nullptr) return 0;
  if (e == source) return 1;
  if (copyOrgDesc == 1 && (source->fIdentify & kQVCustomResIdOrgDesc) != 0) {
    SetField(e->orgDesc, pt::TextOf(source->orgDesc));
    e->fIdentify |= kQVCustomResIdOrgDesc;
  }
  if ((source->fParam & kQVCustomResParamStrDesc) != 0) {
    SetField(e->strDesc, pt::TextOf(source->strDesc));
    e->fParam |= kQVCustomResParamStrDesc;
  }
  if ((source->fParam & kQVCustomResParamCaptureMode) != 0) {
    e->captureMode = source->captureMode;
    e->fParam |= kQVCustomResParamCaptureMode;
  }
  return 1;
}

int SQVCustomResourceList::RemapCalibIds(int32_t offset, CQVIdMap& idMap) noexcept {
  for (SQVCustomResource& e : entries) {
    if (e.tResource != kQVCustomResCalib) continue;
    const bool usable = (e.fIdentify & kQVCustomResIdUid) != 0 && e.uid >= 0;
    // QVRemapId refuses offset 0 and a map that cannot grow: the entry then
    // names no calibration of the save.
    if (!usable || QVRemapId(&e.uid, offset, idMap) != 1) e = SQVCustomResource{};
  }
  return 1;
}

int SQVCustomResourceList::ExportToGui(SQVUMA_GUICtrlData* ctrl) const noexcept {
  if (ctrl == nullptr || ctrl->initBuffer == nullptr || ctrl->type != kQVGUICtrlCustomResources ||
      ctrl->initSize < sizeof(uint64_t)) {
    return 0;
  }
  uint64_t active = 0;
  for (const SQVCustomResource& e : entries) {
    if (e.bActive != 0) ++active;
  }
  if (bFilled == 0) active = 0;
  // Exactly the entries handed out: a larger buffer of an earlier export
  // would carry stale entries past the count.
  QVDestroyWorkBuffer(ctrl);
  if (active != 0) {
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(active, kEntrySize, &bytes) ||
        QVCreateWorkBuffer(ctrl, static_cast<size_t>(bytes), nullptr) != 1) {
      return -1;
    }
    uint8_t* slot = ctrl->workBuffer;
    for (const SQVCustomResource& e : entries) {
      if (e.bActive == 0) continue;
      SQVUMA_CustomResource g{};
      g.bActive = e.bActive;
      g.tResource = e.tResource;
      g.fIdentify = e.fIdentify;
      g.fParam = e.fParam;
      g.fModified = 0;
      g.uid = (e.fIdentify & kQVCustomResIdUid) != 0 ? e.uid : -1;
      if ((e.fIdentify & kQVCustomResIdUidStr) != 0) SetField(g.uidStr, pt::TextOf(e.uidStr));
      g.hDevice = (e.fIdentify & kQVCustomResIdHDevice) != 0 ? e.hDevice : 0;
      g.iSysEnum = (e.fIdentify & kQVCustomResIdSysEnum) != 0 ? e.iSysEnum : -1;
      if ((e.fIdentify & kQVCustomResIdOrgDesc) != 0) SetField(g.orgDesc, pt::TextOf(e.orgDesc));
      g.tDevClass = (e.fIdentify & kQVCustomResIdDevClass) != 0 ? e.tDevClass : -1;
      if ((e.fParam & kQVCustomResParamStrDesc) != 0) SetField(g.strDesc, pt::TextOf(e.strDesc));
      std::memcpy(slot, &g, sizeof g);
      slot += sizeof g;
    }
  }
  std::memcpy(ctrl->initBuffer, &active, sizeof active);
  return 1;
}

int SQVCustomResourceList::ImportFromGui(int32_t* unchanged, const SQVUMA_GUICtrlData* ctrl) noexcept {
  if (unchanged != nullptr) *unchanged = 1;
  if (ctrl == nullptr || ctrl->type < kQVGUICtrlFirst || ctrl->type > kQVGUICtrlLast) return 0;
  if ((ctrl->initSize != 0 && ctrl->initBuffer == nullptr) ||
      (ctrl->workSize != 0 && ctrl->workBuffer == nullptr) || ctrl->initBuffer == nullptr ||
      ctrl->type != kQVGUICtrlCustomResources || ctrl->initSize < sizeof(uint64_t)) {
    return 0;
  }
  uint64_t count = 0;
  std::memcpy(&count, ctrl->initBuffer, sizeof count);
  if (ctrl->workBuffer == nullptr || count == 0) return 1;
  // The count comes from the front end: its entries must lie in the buffer.
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, kEntrySize, &bytes) || bytes > ctrl->workSize) return 0;

  bool applied = false;
  for (uint64_t i = 0; i < count; ++i) {
    SQVUMA_CustomResource g;
    std::memcpy(&g, ctrl->workBuffer + i * kEntrySize, sizeof g);
    if (g.fModified == 0) continue;
    if (!EndsInside(g.uidStr) || !EndsInside(g.orgDesc) || !EndsInside(g.strDesc)) continue;
    int32_t at = -1;
    if ((g.fIdentify & kQVCustomResIdUidStr) != 0) {
      if (FindText(&at, pt::TextOf(g.uidStr), g.tResource) != 1) continue;
    } else if ((g.fIdentify & kQVCustomResIdUid) != 0) {
      if (g.uid < 0 || FindByUid(&at, g.uid, g.tResource) != 1) continue;
    } else {
      continue;
    }
    if ((g.fModified & kQVCustomResourceStrDescModified) == 0) continue;
    SQVCustomResource* e = At(at);
    if (g.strDesc[0] != u'\0') {
      SetField(e->strDesc, pt::TextOf(g.strDesc));
      QVReplaceFileNameChars(e->strDesc);
      e->fParam |= kQVCustomResParamStrDesc;
    } else if ((e->fIdentify & kQVCustomResIdOrgDesc) != 0) {
      SetField(e->strDesc, pt::TextOf(e->orgDesc));
      e->fParam |= kQVCustomResParamStrDesc;
    } else {
      e->fParam &= ~kQVCustomResParamStrDesc;
      SetField(e->strDesc, {});
    }
    applied = true;
  }
  if (applied && unchanged != nullptr) *unchanged = 0;
  return 1;
}
