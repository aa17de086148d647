#pragma once
// What the display and camera entries of the device definition file share:
// storing a pose by its image size, and the packed form of their arrays (an
// int32 count, then the elements' memory images).

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "core/records/optics/QVModelPoseParameter3D.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVByteCursor.h"

namespace qv_device_entry {

// The integer part of an image size; 0 for anything that is not a number
// in the int32 range (it then matches no stored pose).
inline int32_t TruncatedSize(double value) noexcept {
  if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
  return static_cast<int32_t>(value);
}

// Overwrites the first pose whose truncated size equals the new pose's
// (when that size is positive) or appends a copy. 1, or 0 when the array
// cannot grow (nothing changed).
inline int32_t PutPoseBySize(CQVModelPoseArray& poses, const SQVModelPoseParameter3D& pose) noexcept {
  const int32_t w = TruncatedSize(pose.width);
  const int32_t h = TruncatedSize(pose.height);
  if (poses.count != 0 && w > 0 && h > 0) {
    for (SQVModelPoseParameter3D& held : poses) {
      if (TruncatedSize(held.width) == w && TruncatedSize(held.height) == h) {
        held = pose;
        return 1;
      }
    }
  }
  return poses.Append(&pose) != nullptr ? 1 : 0;
}

// Count and elements, item by item, so that a short buffer leaves the cursor
// after the last item written. The cursor's result (1, or -1 when short).
template <typename T>
int PackArray(CQVByteWriter& out, const CQVArrayT<T>& items) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  if (items.count > static_cast<uint64_t>(INT32_MAX)) return -1;
  int r = out.WriteI32(static_cast<int32_t>(items.count));
  for (uint64_t i = 0; r == 1 && i < items.count; ++i) r = out.Write(&items.buffer[i], sizeof(T));
  return r;
}

template <typename T>
uint64_t PackedArraySize(const CQVArrayT<T>& items) noexcept {
  return 4 + items.count * sizeof(T);
}

// Reads a count and that many elements into the array, replacing its
// contents. The count comes from another core: a negative one, or one whose
// elements are not all in the bytes left, is refused before the array grows.
// 1, or -1 (short input, bad count, no memory; the array is then empty).
template <typename T>
int UnpackArray(CQVByteReader& in, CQVArrayT<T>& items) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  items.count = 0;
  int32_t n = 0;
  if (in.ReadI32(n) != 1 || n < 0) return -1;
  const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(T);
  if (bytes > in.Remaining()) return -1;
  if (n == 0) return 1;
  if (items.capacity < static_cast<uint64_t>(n) && items.SetCapacity(static_cast<uint64_t>(n), false) != 1) {
    return -1;
  }
  if (in.Read(items.buffer, bytes) != 1) return -1;
  items.count = static_cast<uint64_t>(n);
  return 1;
}

// The text of a fixed field equals text (a null text counts as empty).
template <typename Char, size_t N>
bool FieldEquals(const Char (&field)[N], std::basic_string_view<Char> text) noexcept {
  size_t length = 0;
  while (length < N && field[length] != 0) ++length;
  return std::basic_string_view<Char>(field, length) == text;
}

}  // namespace qv_device_entry
