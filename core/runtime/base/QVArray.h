#pragma once
// The core's growable array. It holds plain records only: elements are moved
// and copied as raw bytes, never through constructors, and records that own
// buffers copy those themselves through their own CopyFrom.
//
// Growth is by a fixed margin (five elements unless the instance says
// otherwise), which callers can observe through the capacity and rely on.
// Appending many elements that way costs quadratic time, so the byte and text
// buffers, whose capacity nobody looks at, grow geometrically when they are
// appended to (Extend and Append); their SetCapacity, SetCount and CopyFrom
// size exactly as every other instance does.
//
// The containers do not lock: the record that owns one serialises access to
// it with its own lock.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "core/runtime/base/QVMem.h"

// How the slots of a freshly allocated buffer start out.
enum class QVNewSlots : int32_t {
  kUninitialised,  // scalars: whatever the heap gave
  kDefault,        // value-initialised: pointers null, records their defaults
};

// Elements of byte and text buffers.
template <typename T>
inline constexpr bool kQVIsBufferElement =
    std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char> ||
    std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> || std::is_same_v<T, std::byte>;

// What an instance fixes about itself. An instance that differs (a zero-filled
// array of doubles, a text builder with a larger margin) derives from this and
// shadows the member it changes.
template <typename T>
struct QVArrayTraits {
  static constexpr QVNewSlots kNewSlots =
      std::is_arithmetic_v<T> ? QVNewSlots::kUninitialised : QVNewSlots::kDefault;
  // Spare slots added beyond what a growing call needs.
  static constexpr uint64_t kGrowStep = 5;
  // Extend and Append at least double the capacity when they grow.
  static constexpr bool kGeometricGrowth = kQVIsBufferElement<T>;
};

namespace qv_detail {

// A buffer of n slots from the core heap, initialised as the instance says;
// null when n bytes cannot be had (n = 0 included: no caller asks for it).
template <typename T, QVNewSlots kNewSlots>
T* AllocateSlots(uint64_t n) noexcept {
  uint64_t bytes = 0;
  if (n == 0 || __builtin_mul_overflow(n, uint64_t{sizeof(T)}, &bytes) || bytes > SIZE_MAX) return nullptr;
  uint8_t* raw = QVAllocMem(static_cast<size_t>(bytes));
  if (raw == nullptr) return nullptr;
  T* slots = reinterpret_cast<T*>(raw);
  if constexpr (kNewSlots == QVNewSlots::kDefault) std::uninitialized_value_construct_n(slots, n);
  return slots;
}

template <typename T, QVNewSlots kNewSlots>
void InitialiseSlots(T* first, uint64_t n) noexcept {
  if constexpr (kNewSlots == QVNewSlots::kDefault) {
    for (uint64_t i = 0; i < n; ++i) ::new (static_cast<void*>(first + i)) T();
  } else {
    (void)first;
    (void)n;
  }
}

template <typename T>
void CopySlots(T* to, const T* from, uint64_t n) noexcept {
  if (n != 0) std::memmove(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(T));
}

// The capacity a growing call asks for: base plus the margin, and with
// geometric growth at least twice the current capacity. False on overflow.
template <typename Traits>
bool GrownCapacity(uint64_t base, uint64_t capacity, uint64_t* grown) noexcept {
  if (__builtin_add_overflow(base, Traits::kGrowStep, grown)) return false;
  if constexpr (Traits::kGeometricGrowth) {
    uint64_t doubled = 0;
    if (!__builtin_mul_overflow(capacity, uint64_t{2}, &doubled)) *grown = std::max(*grown, doubled);
  }
  return true;
}

}  // namespace qv_detail

template <typename T, typename Traits = QVArrayTraits<T>>
class CQVArrayT {
  static_assert(std::is_trivially_copyable_v<T>, "array elements are copied as raw bytes");
  static_assert(alignof(T) <= alignof(std::max_align_t), "the core heap aligns for fundamental types only");
  static_assert(Traits::kNewSlots == QVNewSlots::kDefault || std::is_trivially_default_constructible_v<T>,
                "elements with defaults must be initialised");
  static_assert(Traits::kGrowStep > 0);

 public:
  using ElementType = T;

  // Fields in the system's order. Users read count and buffer directly and
  // may lower count themselves (0 empties the array and keeps the buffer);
  // slots beyond count keep whatever they last held. The element size is
  // never changed, not even by Release.
  uint64_t elementSize = sizeof(T);
  T* buffer = nullptr;
  uint64_t capacity = 0;
  uint64_t byteCapacity = 0;
  uint64_t count = 0;

  CQVArrayT() noexcept = default;
  ~CQVArrayT() { Release(); }
  // Copies go through CopyFrom, which can fail.
  CQVArrayT(const CQVArrayT&) = delete;
  CQVArrayT& operator=(const CQVArrayT&) = delete;
  CQVArrayT(CQVArrayT&& other) noexcept { Take(other); }
  CQVArrayT& operator=(CQVArrayT&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }

  // Reallocates to exactly n elements, every slot initialised as the instance
  // says. With keep the first min(count, n) elements are carried over (a
  // smaller n truncates), without it the array ends up empty. n = 0 frees
  // everything. 1, or 0 when the memory could not be had (array unchanged).
  int SetCapacity(uint64_t n, bool keep = true) noexcept {
    if (n == 0) {
      Release();
      return 1;
    }
    if (keep && buffer != nullptr) {
      // Resized in place where the heap can: the kept elements stay, every
      // other slot starts as a fresh buffer's slots do.
      uint64_t bytes = 0;
      if (__builtin_mul_overflow(n, uint64_t{sizeof(T)}, &bytes) || bytes > SIZE_MAX) return 0;
      uint8_t* grown = QVReallocMem(buffer, static_cast<size_t>(bytes));
      if (grown == nullptr) return 0;
      buffer = reinterpret_cast<T*>(grown);
      count = std::min(count, n);
      qv_detail::InitialiseSlots<T, Traits::kNewSlots>(buffer + count, n - count);
      capacity = n;
      byteCapacity = n * sizeof(T);
      return 1;
    }
    T* fresh = qv_detail::AllocateSlots<T, Traits::kNewSlots>(n);
    if (fresh == nullptr) return 0;
    if (buffer != nullptr) {
      QVFreeMem(buffer);
    }
    count = 0;
    buffer = fresh;
    capacity = n;
    byteCapacity = n * sizeof(T);
    return 1;
  }

  // Raises the count by n; the new elements hold whatever their slots hold and
  // the caller fills them. A short array first grows to count + n + margin,
  // contents kept. 1, or 0 when growing failed (count unchanged).
  int Extend(uint64_t n) noexcept {
    uint64_t target = 0;
    if (__builtin_add_overflow(count, n, &target)) return 0;
    if (capacity < target) {
      uint64_t grown = 0;
      if (!qv_detail::GrownCapacity<Traits>(target, capacity, &grown) || SetCapacity(grown, true) != 1) {
        return 0;
      }
    }
    count = target;
    return 1;
  }

  // Sets the count to n. An array too small for n is reallocated to n + margin
  // without keeping its contents: the old elements are gone and the slots are
  // fresh. 1, or 0 when growing failed (count unchanged).
  int SetCount(uint64_t n) noexcept {
    if (capacity < n) {
      uint64_t grown = 0;
      if (__builtin_add_overflow(n, Traits::kGrowStep, &grown) || SetCapacity(grown, false) != 1) return 0;
    }
    count = n;
    return 1;
  }

  // Pointer arrays: appends the pointer. 1, or 0 when growing failed.
  int Append(T value) noexcept requires std::is_pointer_v<T> {
    T* slot = Append();
    if (slot == nullptr) return 0;
    *slot = value;
    return 1;
  }

  // Record arrays: copies the record into a new last slot and returns that
  // slot; null when growing failed or no record was given.
  T* Append(const T* record) noexcept requires(!std::is_pointer_v<T>) {
    if (record == nullptr) return nullptr;
    // The record may live in this very buffer, which growing frees.
    alignas(T) unsigned char copy[sizeof(T)];
    std::memcpy(copy, static_cast<const void*>(record), sizeof(T));
    T* slot = Append();
    if (slot != nullptr) std::memcpy(static_cast<void*>(slot), copy, sizeof(T));
    return slot;
  }

  // A new last slot for the caller to fill; it holds what the slot last held
  // (its fresh value in a newly grown buffer). A full array grows to
  // count + margin first, contents kept. Null when growing failed.
  T* Append() noexcept {
    if (count >= capacity) {
      uint64_t grown = 0;
      if (!qv_detail::GrownCapacity<Traits>(count, capacity, &grown) || SetCapacity(grown, true) != 1) {
        return nullptr;
      }
    }
    return &buffer[count++];
  }

  // Inserts a copy of the record at position min(i, count), the elements from
  // there on moving up by one. The array is rebuilt to exactly count + 1
  // slots. The inserted element, or null (array unchanged) when no record was
  // given or memory failed.
  T* InsertAt(const T* record, uint64_t i) noexcept requires(!std::is_pointer_v<T>) {
    if (record == nullptr) return nullptr;
    uint64_t n = 0;
    if (__builtin_add_overflow(count, uint64_t{1}, &n)) return nullptr;
    T* fresh = qv_detail::AllocateSlots<T, Traits::kNewSlots>(n);
    if (fresh == nullptr) return nullptr;
    const uint64_t at = std::min(i, count);
    qv_detail::CopySlots(fresh, buffer, at);
    // The record may live in the old buffer: copied before that is freed.
    std::memcpy(static_cast<void*>(fresh + at), static_cast<const void*>(record), sizeof(T));
    qv_detail::CopySlots(fresh + at + 1, buffer + at, count - at);
    QVFreeMem(buffer);
    buffer = fresh;
    count = n;
    capacity = n;
    byteCapacity = n * sizeof(T);
    return &buffer[at];
  }

  // Removes element i. The last element is dropped by lowering the count;
  // any other is removed by rebuilding the buffer at the same capacity, so the
  // slots beyond the new count are fresh. 1, or 0 when i >= count.
  int RemoveAt(uint64_t i) noexcept {
    if (i >= count) return 0;
    if (i + 1 == count) {
      --count;
      return 1;
    }
    T* fresh = qv_detail::AllocateSlots<T, Traits::kNewSlots>(capacity);
    if (fresh != nullptr) {
      qv_detail::CopySlots(fresh, buffer, i);
      qv_detail::CopySlots(fresh + i, buffer + i + 1, count - i - 1);
      QVFreeMem(buffer);
      buffer = fresh;
    } else {
      // Without memory for a rebuild the removal still succeeds in place; only
      // the vacated slot is made fresh.
      qv_detail::CopySlots(buffer + i, buffer + i + 1, count - i - 1);
      qv_detail::InitialiseSlots<T, Traits::kNewSlots>(buffer + count - 1, 1);
    }
    --count;
    return 1;
  }

  // Makes this array's elements a bytewise copy of the other's. A short array
  // is reallocated to exactly other.count; the capacity is never reduced.
  // 1, or 0 when the element sizes differ or growing failed (nothing changed).
  template <typename U, typename UTraits>
  int CopyFrom(const CQVArrayT<U, UTraits>& other) noexcept {
    if (other.elementSize != elementSize) return 0;
    if (static_cast<const void*>(&other) == static_cast<const void*>(this)) return 1;
    if (capacity < other.count && SetCapacity(other.count, false) != 1) return 0;
    if (other.count != 0) {
      std::memcpy(static_cast<void*>(buffer), static_cast<const void*>(other.buffer),
                  other.count * elementSize);
    }
    count = other.count;
    return 1;
  }

  // Count 0, buffer kept.
  void Clear() noexcept { count = 0; }

  // Frees the buffer; the element size stays, so the array can be reused.
  void Release() noexcept {
    QVFreeMem(buffer);
    buffer = nullptr;
    capacity = 0;
    byteCapacity = 0;
    count = 0;
  }

  uint64_t Count() const noexcept { return count; }
  bool IsEmpty() const noexcept { return count == 0; }
  T& operator[](uint64_t i) noexcept { return buffer[i]; }
  const T& operator[](uint64_t i) const noexcept { return buffer[i]; }
  T* begin() noexcept { return buffer; }
  T* end() noexcept { return buffer + count; }
  const T* begin() const noexcept { return buffer; }
  const T* end() const noexcept { return buffer + count; }

 private:
  void Take(CQVArrayT& other) noexcept {
    buffer = other.buffer;
    capacity = other.capacity;
    byteCapacity = other.byteCapacity;
    count = other.count;
    other.buffer = nullptr;
    other.capacity = 0;
    other.byteCapacity = 0;
    other.count = 0;
  }
};

// The field order of the system's array record.
static_assert(std::is_standard_layout_v<CQVArrayT<int32_t>>);
static_assert(sizeof(CQVArrayT<int32_t>) == 40);
static_assert(offsetof(CQVArrayT<int32_t>, elementSize) == 0);
static_assert(offsetof(CQVArrayT<int32_t>, buffer) == 8);
static_assert(offsetof(CQVArrayT<int32_t>, capacity) == 16);
static_assert(offsetof(CQVArrayT<int32_t>, byteCapacity) == 24);
static_assert(offsetof(CQVArrayT<int32_t>, count) == 32);
