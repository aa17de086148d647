#pragma once
// Camera entries of the device definition file QVDevices.ini: per camera
// (keyed by its name, compared exactly) a description and its intrinsics,
// poses and camera-space conversions per image size. The environment keeps
// the entries in one list, stores them as Camera elements and exchanges them
// with other cores in a packed form (little-endian, no gaps):
//   plain part    216 bytes: Name 72, Desc 144 (72 UTF-16 units)
//   intrinsics    int32 n, n x 44 bytes
//   poses         int32 m, m x 464 bytes
//   conversions   int32 k, k x 352 bytes
// A packed list is an int32 count followed by that many packed entries.
//
// Also here: the camera-space conversion map the multi-projector
// calibration builds from a camera's conversion.
//
// Nothing here locks: the environment's lock guards the list.

#include <cstddef>
#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/optics/QVCamSpaceConvertParam.h"
#include "core/records/optics/QVIntrinsicParameter.h"
#include "core/records/optics/QVModelPoseParameter3D.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/base/QVList.h"
#include "platform/xml/Node.h"

inline constexpr uint64_t kQVCameraPlainSize = 216;

struct SQVCameraIntrinsics {
  // Plain part, copied and packed as one block.
  // Camera name, at most 71 bytes: the key of the entry.
  char Name[72] = {};
  char16_t Desc[72] = {};
  uint64_t plainSize = kQVCameraPlainSize;

  // At most one element per image size (conversions: per camera image size).
  CQVIntrinsicArray Intrinsics;
  CQVModelPoseArray Poses;
  CQVCamSpaceConvertArray Conversions;
  // Links of SQVCameraIntrinsicsList.
  SQVCameraIntrinsics* next = nullptr;
  SQVCameraIntrinsics* previous = nullptr;

  SQVCameraIntrinsics() noexcept = default;
  SQVCameraIntrinsics(const SQVCameraIntrinsics&) = delete;
  SQVCameraIntrinsics& operator=(const SQVCameraIntrinsics&) = delete;

  // Plain part zeroed, size word set, the three arrays emptied and freed;
  // the links stay. Returns this.
  SQVCameraIntrinsics* Init() noexcept;
  void Reset() noexcept { Init(); }
  // Plain part, intrinsics, poses and conversions; the links stay. 1, or 0
  // as soon as an array cannot be copied.
  int32_t Copy(const SQVCameraIntrinsics& source) noexcept;
  // As Copy; a null source resets this entry and gives 1.
  int32_t CopyFrom(const SQVCameraIntrinsics* source) noexcept;
  // Takes the valid intrinsics, poses and conversions of source, replacing
  // those of the same size. 1 (also for a null source); 0 for another Name
  // (nothing changed) or at once when an array cannot grow (what was merged
  // stays).
  int32_t Merge(const SQVCameraIntrinsics* source) noexcept;

  uint64_t PackedSize() const noexcept;
  // Writes the packed entry at the cursor. 1 written; 0 when the cursor has
  // no memory or no byte left; -1 when the rest of the buffer is too short
  // (the cursor stands after the last item written).
  int32_t Pack(CQVByteWriter& cursor) const noexcept;
  // Reset, then reads one packed entry received from another core: every
  // count is checked against the bytes left before its array grows, and the
  // texts are made to end inside their fields. 1 read; 0 when the cursor has
  // no memory or no byte left; -1 for short or malformed input or no memory
  // (the entry keeps what was read; callers discard it).
  int32_t Unpack(CQVByteReader& cursor) noexcept;
};
static_assert(std::is_standard_layout_v<SQVCameraIntrinsics>);
static_assert(offsetof(SQVCameraIntrinsics, Desc) == 72);
static_assert(offsetof(SQVCameraIntrinsics, plainSize) == kQVCameraPlainSize);

// An element of the name lists of GetNamesForSize.
struct SQVCameraName {
  char Name[72] = {};
};
static_assert(sizeof(SQVCameraName) == 72);

struct SQVCameraIntrinsicsList
    : CQVListT<SQVCameraIntrinsics, &SQVCameraIntrinsics::next, &SQVCameraIntrinsics::previous> {
  // The first entry whose Name equals name exactly; null when none (also for
  // a null name).
  SQVCameraIntrinsics* FindByName(const char* name) const noexcept;
  // Unlinks and deletes the entry; false when it is not in this list.
  bool Remove(SQVCameraIntrinsics* entry) noexcept;
  void Release() noexcept { Clear(); }

  // Store one element for the named camera, creating its entry at the tail
  // when there is none; an element of the same size is replaced (a pose
  // matches when the camera has poses and the truncated sizes are positive
  // and equal). The element must be valid and the name non-empty and at
  // most 71 bytes. 1 (error 0); 0 with error 13 for a bad element or name;
  // -1 with error 37 when no entry can be made, or 43 when the array cannot
  // grow (an entry made for it is removed again). PutConversion has no
  // error out and gives the same results.
  int32_t PutIntrinsic(const SQVIntrinsicParameter& entry, const char* name, int32_t* error) noexcept;
  int32_t PutPose(const SQVModelPoseParameter3D& pose, const char* name, int32_t* error) noexcept;
  int32_t PutConversion(const SQVCamSpaceConvertParam& conversion, const char* name) noexcept;

  // Replaces names' contents with the Name of every camera, in list order,
  // that has an intrinsics entry of exactly width x height (both positive),
  // each once. An empty list: error 21 and 1; names cannot grow: error 43
  // and 0; else error 0 and 1. error may be null.
  int32_t GetNamesForSize(CQVArrayT<SQVCameraName>& names, int32_t width, int32_t height,
                          int32_t* error) const noexcept;

  uint64_t PackedSize() const noexcept;
  // The count and every entry. Results as SQVCameraIntrinsics::Pack.
  int32_t Pack(CQVByteWriter& cursor) const noexcept;
  // Replaces the list with a packed list received from another core, entry
  // by entry through SQVCameraIntrinsics::Unpack. 1 read; 0 when the cursor
  // has no memory or no byte left; -1 for short or malformed input or no
  // memory: the list is then empty.
  int32_t Unpack(CQVByteReader& cursor) noexcept;
};

// Appends a Camera element to parent: Name, Desc, then IntrinsicParameter
// (valid entries), ModelPoseParameter3D (valid poses) and
// CameraSpaceConvertParameter (valid conversions); nothing for an empty
// array. 1 written; 0 for a null parent; -1 when a node cannot be made.
int32_t QVWriteCameraXml(const SQVCameraIntrinsics& entry, platform::xml::Node parent);

// A camera's conversion with its map loaded: the map is an image of type 7
// (x, y, z and a validity value per camera pixel).
struct SQVCamSpaceConvertMap {
  // The camera's name.
  char Name[72] = {};
  SQVCamSpaceConvertParam Convert;
  SQVImgBuffer Map;

  // Map frames released and its format zeroed; Name and Convert zeroed.
  void Reset() noexcept;
  // Reset, and the map's frame list freed.
  void Release() noexcept;
  // 1 when Name is set, the conversion is valid, and the map is a
  // width x height image of type 7 with a first frame; else 0.
  int32_t IsValid() const noexcept;
};
