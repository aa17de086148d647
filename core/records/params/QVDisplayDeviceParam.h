#pragma once
// Display device entries of the device definition file QVDevices.ini: per
// display (keyed by its name and the address of the core that drives it) a
// description, the extended and external optics parameters, and intrinsics
// and poses per image size. The environment keeps the entries in one list,
// stores them as Display elements and exchanges them with other cores in a
// packed form (little-endian, no gaps):
//   plain part   1384 bytes: Name 72, Core 72, Desc 144 (72 UTF-16 units),
//                extended parameters 48, external parameters 1044, 4 zero
//   intrinsics   int32 n, n x 44 bytes
//   poses        int32 m, m x 464 bytes
// A packed list is an int32 count followed by that many packed entries.
//
// Nothing here locks: the environment's lock guards the list.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/records/optics/QVDeviceOpticsParam.h"
#include "core/records/optics/QVIntrinsicParameter.h"
#include "core/records/optics/QVModelPoseParameter3D.h"
#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/base/QVList.h"
#include "platform/xml/Node.h"

inline constexpr uint64_t kQVDisplayDevicePlainSize = 1384;

struct SQVDisplayDeviceParam {
  // Plain part, copied and packed as one block.
  // Name of the display device, at most 71 bytes.
  char Name[72] = {};
  // Address of the driving core, at most 71 bytes; empty when the entry is
  // bound to no core.
  char Core[72] = {};
  char16_t Desc[72] = {};
  SQVExtendedParameter Extended;
  SQVExternParameter Extern;
  // The gap before the size word, zero on the wire.
  int32_t reserved = 0;
  uint64_t plainSize = kQVDisplayDevicePlainSize;

  // At most one entry per image size, one pose per image size.
  CQVIntrinsicArray Intrinsics;
  CQVModelPoseArray Poses;
  // Links of SQVDisplayDeviceParamList.
  SQVDisplayDeviceParam* next = nullptr;
  SQVDisplayDeviceParam* previous = nullptr;

  SQVDisplayDeviceParam() noexcept = default;
  SQVDisplayDeviceParam(const SQVDisplayDeviceParam&) = delete;
  SQVDisplayDeviceParam& operator=(const SQVDisplayDeviceParam&) = delete;

  // Plain part zeroed, size word set, both arrays emptied and freed; the
  // links stay. Returns this.
  SQVDisplayDeviceParam* Init() noexcept;
  // Frees both arrays and zeroes the plain part.
  void Reset() noexcept { Init(); }
  // Plain part, then intrinsics and poses; the links stay. 1, or 0 when an
  // array cannot be copied (the plain part is then already copied).
  int32_t Copy(const SQVDisplayDeviceParam& source) noexcept;
  // As Copy; a null source resets this entry and gives 1.
  int32_t CopyFrom(const SQVDisplayDeviceParam* source) noexcept;
  // Takes the valid intrinsics and poses of source (replacing those of the
  // same size) and its extended and external parameters. Null source: error
  // 1, result 1. Another Name or Core: error 13, result 0, nothing changed.
  // A failed append: error 43, result 0 (what was merged stays). Else error
  // 0, result 1. error may be null.
  int32_t Merge(const SQVDisplayDeviceParam* source, int32_t* error) noexcept;

  // Bytes of the packed entry.
  uint64_t PackedSize() const noexcept;
  // Writes the packed entry at the cursor. 1 written; 0 when the cursor has
  // no memory or no byte left; -1 when the rest of the buffer is too short
  // (the cursor stands after the last item written).
  int32_t Pack(CQVByteWriter& cursor) const noexcept;
};
static_assert(std::is_standard_layout_v<SQVDisplayDeviceParam>);
static_assert(offsetof(SQVDisplayDeviceParam, Core) == 72);
static_assert(offsetof(SQVDisplayDeviceParam, Desc) == 144);
static_assert(offsetof(SQVDisplayDeviceParam, Extended) == 288);
static_assert(offsetof(SQVDisplayDeviceParam, Extern) == 336);
static_assert(offsetof(SQVDisplayDeviceParam, reserved) == 1380);
static_assert(offsetof(SQVDisplayDeviceParam, plainSize) == kQVDisplayDevicePlainSize);

// Heap entries linked through next and previous; the list owns them (Clear
// and Remove delete).
struct SQVDisplayDeviceParamList
    : CQVListT<SQVDisplayDeviceParam, &SQVDisplayDeviceParam::next, &SQVDisplayDeviceParam::previous> {
  // With a core address (not null, not empty) the entry of that Name and
  // Core; without one the entry of that Name and an empty Core. Null when
  // there is none.
  SQVDisplayDeviceParam* Find(const char* name, const char* core) const noexcept;
  // Links an entry (from new, in no list) at the tail; the list owns it.
  void Append(SQVDisplayDeviceParam* entry) noexcept { PushBack(entry); }
  // Unlinks and deletes the entry; false when it is not in this list.
  bool Remove(SQVDisplayDeviceParam* entry) noexcept;
  void Release() noexcept { Clear(); }

  // Stores a valid intrinsics entry for the display (name, core address),
  // creating the display entry when there is none, and replacing the entry of
  // the same size. 1 (error 0); 0 with error 13 for an invalid entry or a
  // name that is empty or longer than 71 bytes (a core address too); -1 with
  // error 37 when no display entry can be made, or 43 when the intrinsics
  // cannot grow (a display entry made for it is removed again).
  int32_t PutIntrinsic(const SQVIntrinsicParameter& entry, const char* name, const char* core,
                       int32_t* error) noexcept;
  // Checks the named files of parameters (CheckFiles: unreadable names are
  // emptied in the caller's record and logged), then stores them for the
  // display, creating its entry when there is none. 1 (error 0); 0 with
  // error 13 for an empty or too long name or core address; -1 with error 37
  // when no entry can be made.
  int32_t PutExternParameter(SQVExternParameter& parameters, const char* name, const char* core,
                             int32_t* error) noexcept;

  // Bytes of the packed list (all entries, or only those bound to a core).
  uint64_t PackedSize(int32_t bOnlyWithCore) const noexcept;
  // Writes the packed list. Results as SQVDisplayDeviceParam::Pack.
  int32_t Pack(CQVByteWriter& cursor, int32_t bOnlyWithCore) const noexcept;
  // Replaces the list with a packed list received from another core. Every
  // count is checked against the bytes left before anything is allocated,
  // and the texts are made to end inside their fields. 1 read; 0 when the
  // cursor has no memory or no byte left; -1 for short or malformed input or
  // no memory: the list is then empty.
  int32_t Unpack(CQVByteReader& cursor) noexcept;
};

// Appends a Display element to parent: Name, Core (also when empty), Desc,
// then ExtendedParameter, ExternParameter, IntrinsicParameter (valid entries;
// nothing for an empty array) and ModelPoseParameter3D (valid poses; nothing
// for an empty array). 1 written; 0 for a null parent; -1 when a node cannot
// be made (the element stays as far as it was built).
int32_t QVWriteDisplayDeviceXml(const SQVDisplayDeviceParam& entry, platform::xml::Node parent);
