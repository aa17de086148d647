#include "core/records/params/QVContentSpaceList.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

using platform::text::TextOf;

int32_t SQVContentSpaceList::Put(const SQVCustomContentSpace& space) noexcept {
  const std::string_view name = TextOf(space.Name);
  if (!name.empty()) {
    if (SQVCustomContentSpace* target = Find(space.typ, name)) {
      if (target == &space) return 1;
      return target->CopyFrom(space) == 1 ? 1 : -1;
    }
  }
  auto* copy = new (std::nothrow) SQVCustomContentSpace();
  if (copy == nullptr) return -1;
  if (copy->CopyFrom(space) != 1) {
    delete copy;
    return -1;
  }
  PushBack(copy);
  return 1;
}

int32_t SQVContentSpaceList::FindModelFileSpace(SQVCustomContentSpace** out,
                                                const char16_t* name) const noexcept {
  if (out != nullptr) *out = nullptr;
  if (name == nullptr || name[0] == u'\0') return 0;
  // The name as the list stores names: UTF-8, at most 259 bytes.
  char narrow[260];
  try {
    if (platform::text::CopyText(narrow, std::u16string_view(name, platform::text::Utf16Length(name)))
            .truncated) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const std::string_view wanted = TextOf(narrow);
  for (SQVCustomContentSpace* s = first; s != nullptr; s = s->next) {
    if (s->typ == kQVCntSpaceVCR && TextOf(s->Name) == wanted) {
      if (out != nullptr) *out = s;
      return 1;
    }
  }
  return 0;
}

SQVCustomContentSpace* SQVContentSpaceList::Find(uint32_t typ, std::string_view name) const noexcept {
  for (SQVCustomContentSpace* s = first; s != nullptr; s = s->next) {
    if (s->typ == typ && TextOf(s->Name) == name) return s;
  }
  return nullptr;
}

SQVCustomContentSpace* SQVContentSpaceList::FindByName(std::string_view name) const noexcept {
  for (SQVCustomContentSpace* s = first; s != nullptr; s = s->next) {
    if (TextOf(s->Name) == name) return s;
  }
  return nullptr;
}

void SQVContentSpaceFile::Clear() noexcept {
  ClearList();
  bLoaded = 0;
  std::memset(fileName, 0, sizeof fileName);
}

int32_t SQVCntSpaceInfoList::Add(const SQVCustomContentSpace& space) noexcept {
  SQVUMA_CustomCntSpaceInfo* slot = entries.Append();
  if (slot == nullptr) return 0;
  space.GetListInfo(slot);
  return 1;
}

int32_t SQVCntSpaceInfoList::ToCtrlData(SQVUMA_GUICtrlData* data) const noexcept {
  if (data == nullptr || data->initBuffer == nullptr || data->initSize < sizeof(uint32_t)) return 0;
  if (data->type != kQVGUICtrlCntSpaceInfoList) return -1;
  uint32_t count = 0;
  if (entries.count == 0) {
    QVDestroyWorkBuffer(data);
  } else {
    const uint64_t bytes = entries.count * sizeof(SQVUMA_CustomCntSpaceInfo);
    if (bytes > UINT32_MAX || QVCreateWorkBuffer(data, static_cast<uint32_t>(bytes), entries.buffer) != 1) {
      std::memcpy(data->initBuffer, &count, sizeof count);
      return -1;
    }
    count = static_cast<uint32_t>(entries.count);
  }
  std::memcpy(data->initBuffer, &count, sizeof count);
  return 1;
}
