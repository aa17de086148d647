#include "core/records/params/QVDisplayIdentTable.h"

#include "platform/text/FixedText.h"

int SQVDisplayIdentTable::AddEntry(const SQVDisplayIdentEntry& entry,
                                   std::span<const std::u16string_view> ids) noexcept {
  const uint64_t idsBefore = deviceIds.count;
  if (idsBefore + ids.size() > UINT32_MAX) return 0;
  for (std::u16string_view id : ids) {
    SQVDeviceIdText* slot = deviceIds.Append();
    if (slot == nullptr) {
      deviceIds.count = idsBefore;
      return 0;
    }
    *slot = SQVDeviceIdText{};
    platform::text::CopyText(slot->text, id);
  }
  SQVDisplayIdentEntry e = entry;
  e.iFirstDeviceId = static_cast<uint32_t>(idsBefore);
  e.qDeviceIds = static_cast<uint32_t>(ids.size());
  if (entries.Append(&e) == nullptr) {
    deviceIds.count = idsBefore;
    return 0;
  }
  return 1;
}

std::span<const SQVDeviceIdText> SQVDisplayIdentTable::DeviceIdsOf(const SQVDisplayIdentEntry& entry) const noexcept {
  const uint64_t end = uint64_t{entry.iFirstDeviceId} + entry.qDeviceIds;
  if (entry.qDeviceIds == 0 || end > deviceIds.count) return {};
  return {deviceIds.buffer + entry.iFirstDeviceId, entry.qDeviceIds};
}

const SQVDisplayIdentEntry* SQVDisplayIdentTable::FindByDeviceId(std::u16string_view id) const noexcept {
  if (id.empty()) return nullptr;
  for (const SQVDisplayIdentEntry& e : entries) {
    for (const SQVDeviceIdText& t : DeviceIdsOf(e)) {
      if (platform::text::TextOf(t.text) == id) return &e;
    }
  }
  return nullptr;
}

const SQVDisplayIdentEntry* SQVDisplayIdentTable::FindByName(std::string_view name) const noexcept {
  if (name.empty()) return nullptr;
  for (const SQVDisplayIdentEntry& e : entries) {
    if (platform::text::TextOf(e.szName) == name) return &e;
  }
  return nullptr;
}

int SQVDisplayIdentTable::CopyFrom(const SQVDisplayIdentTable& other) noexcept {
  if (&other == this) return 1;
  if (entries.CopyFrom(other.entries) != 1 || deviceIds.CopyFrom(other.deviceIds) != 1) {
    Release();
    return 0;
  }
  bValid = other.bValid;
  return 1;
}

void SQVDisplayIdentTable::Reset() noexcept {
  bValid = 0;
  entries.Clear();
  deviceIds.Clear();
}

void SQVDisplayIdentTable::Release() noexcept {
  bValid = 0;
  entries.Release();
  deviceIds.Release();
}
