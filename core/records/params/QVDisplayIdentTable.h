#pragma once
// The display identification table: what the operating-system information
// agent learns about the monitors attached to the machine, published by
// "DEVINFO_OUT" (request 21). Each entry names a monitor by its hardware id
// and lists the identification strings of the device entries that show it,
// so a display that moved to another output is still found by its monitor.
//
// The device identification strings of all entries sit in one array, an
// entry's strings in one run (iFirstDeviceId, qDeviceIds); both arrays copy
// as plain bytes. A table comes from another agent: runs that leave the
// string array are never followed.

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

inline constexpr int32_t kQVIdentNameChars = 72;
inline constexpr int32_t kQVIdentDeviceIdChars = 260;

// Flags of an identification entry.
inline constexpr uint32_t kQVIdentEntryValid = 0x1;
inline constexpr uint32_t kQVIdentFriendlyName = 0x8;

// One device identification string (wide, zero-terminated).
struct SQVDeviceIdText {
  char16_t text[kQVIdentDeviceIdChars];
};
static_assert(std::is_trivially_copyable_v<SQVDeviceIdText>);

struct SQVDisplayIdentEntry {
  // The monitor's hardware id (narrow).
  char szName[kQVIdentNameChars];
  uint32_t fFlags;
  // The monitor's preferred size; 0 or below when unknown.
  int32_t width;
  int32_t height;
  // Valid when fFlags has kQVIdentFriendlyName.
  char16_t wszFriendlyName[kQVIdentNameChars];
  // The entry's run in the table's deviceIds.
  uint32_t iFirstDeviceId;
  uint32_t qDeviceIds;
};
static_assert(std::is_trivially_copyable_v<SQVDisplayIdentEntry>);

struct SQVDisplayIdentTable {
  // Not 0 once the agent has filled the table.
  int32_t bValid = 0;
  CQVArrayT<SQVDisplayIdentEntry> entries;
  CQVArrayT<SQVDeviceIdText> deviceIds;

  SQVDisplayIdentTable() noexcept = default;
  SQVDisplayIdentTable(const SQVDisplayIdentTable&) = delete;
  SQVDisplayIdentTable& operator=(const SQVDisplayIdentTable&) = delete;

  // Appends an entry (its run set here) with its device identification
  // strings (each cut at a character within the field). 1; 0 when memory ran
  // out, the table then as it was.
  int AddEntry(const SQVDisplayIdentEntry& entry, std::span<const std::u16string_view> ids) noexcept;
  // The entry's device identification strings; empty when its run leaves
  // the string array.
  std::span<const SQVDeviceIdText> DeviceIdsOf(const SQVDisplayIdentEntry& entry) const noexcept;
  // The first entry holding that device identification string (compared
  // exactly); null when none does or the id is empty.
  const SQVDisplayIdentEntry* FindByDeviceId(std::u16string_view id) const noexcept;
  // The first entry with that hardware id; null when none.
  const SQVDisplayIdentEntry* FindByName(std::string_view name) const noexcept;

  // Both arrays, then the valid word. 1; 0 when an array could not be copied,
  // this table then emptied (never half old and half new).
  int CopyFrom(const SQVDisplayIdentTable& other) noexcept;
  // Not valid, no entries (memory kept).
  void Reset() noexcept;
  // Reset, and the memory freed.
  void Release() noexcept;
};
