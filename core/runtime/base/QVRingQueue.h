#pragma once
// A first-in-first-out queue kept in a ring: taking the head only advances
// the head index, appending writes behind the last element, and nothing is
// moved until a full ring grows, which at least doubles it (the elements
// then start at index 0 of the new buffer). A queue that falls behind
// therefore catches up in time linear in its backlog. Elements are plain
// records, copied as raw bytes. The queue does not lock: its owner does.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/runtime/base/QVArray.h"

template <typename T, typename Traits = QVArrayTraits<T>>
class CQVRingQueueT {
  static_assert(std::is_trivially_copyable_v<T>, "queue elements are copied as raw bytes");
  static_assert(alignof(T) <= alignof(std::max_align_t), "the core heap aligns for fundamental types only");
  static_assert(Traits::kNewSlots == QVNewSlots::kDefault || std::is_trivially_default_constructible_v<T>,
                "elements with defaults must be initialised");

 public:
  using ElementType = T;
  // The capacity of the first buffer when none was reserved.
  static constexpr uint64_t kFirstCapacity = 10;

  // The queued elements are count slots from headIndex on, wrapping at the
  // capacity.
  uint64_t elementSize = sizeof(T);
  T* buffer = nullptr;
  uint64_t capacity = 0;
  uint64_t byteCapacity = 0;
  uint64_t headIndex = 0;
  uint64_t count = 0;

  CQVRingQueueT() noexcept = default;
  // Reserves n slots; a failed reservation leaves an empty queue that grows
  // on its first Push.
  explicit CQVRingQueueT(uint64_t reserve) noexcept { Reserve(reserve); }
  ~CQVRingQueueT() { Release(); }
  CQVRingQueueT(const CQVRingQueueT&) = delete;
  CQVRingQueueT& operator=(const CQVRingQueueT&) = delete;

  uint64_t Count() const noexcept { return count; }
  bool IsEmpty() const noexcept { return count == 0; }

  // The i-th queued element counted from the head; null beyond the end.
  T* At(uint64_t i) noexcept { return i < count ? buffer + Slot(i) : nullptr; }
  const T* At(uint64_t i) const noexcept { return i < count ? buffer + Slot(i) : nullptr; }
  T* Front() noexcept { return At(0); }
  T* Back() noexcept { return count == 0 ? nullptr : buffer + Slot(count - 1); }
  const T* Back() const noexcept { return count == 0 ? nullptr : buffer + Slot(count - 1); }

  // Appends behind the last element; a full ring first grows to twice its
  // capacity (kFirstCapacity when it has none). 1, or 0 when no memory could
  // be had (queue unchanged).
  int Push(const T& value) noexcept {
    if (count == capacity) {
      // The value may live in this very buffer, which growing frees.
      alignas(T) unsigned char copy[sizeof(T)];
      std::memcpy(copy, static_cast<const void*>(&value), sizeof(T));
      uint64_t grown = kFirstCapacity;
      if (capacity != 0 && __builtin_mul_overflow(capacity, uint64_t{2}, &grown)) return 0;
      if (Rebuild(grown, count) != 1) return 0;
      std::memcpy(static_cast<void*>(buffer + Slot(count)), copy, sizeof(T));
    } else {
      std::memcpy(static_cast<void*>(buffer + Slot(count)), static_cast<const void*>(&value), sizeof(T));
    }
    ++count;
    return 1;
  }

  // Takes the head into *out (when out is not null). 1 taken, 0 empty. A
  // queue that runs empty restarts at index 0.
  int PopFront(T* out) noexcept {
    if (count == 0) return 0;
    if (out != nullptr)
      std::memcpy(static_cast<void*>(out), static_cast<const void*>(buffer + headIndex), sizeof(T));
    --count;
    headIndex = count == 0 || headIndex + 1 == capacity ? 0 : headIndex + 1;
    return 1;
  }

  // Removes every queued element for which pred is true, keeping the order of
  // the rest, in one pass and in place. Returns how many were removed.
  template <typename Pred>
  uint64_t RemoveIf(Pred pred) {
    uint64_t kept = 0;
    for (uint64_t i = 0; i < count; ++i) {
      T* const from = buffer + Slot(i);
      if (pred(static_cast<const T&>(*from))) continue;
      if (kept != i) std::memcpy(static_cast<void*>(buffer + Slot(kept)), static_cast<const void*>(from), sizeof(T));
      ++kept;
    }
    const uint64_t removed = count - kept;
    for (uint64_t i = kept; i < count; ++i) qv_detail::InitialiseSlots<T, Traits::kNewSlots>(buffer + Slot(i), 1);
    count = kept;
    if (count == 0) headIndex = 0;
    return removed;
  }

  // Reallocates to exactly n slots holding the first min(Count(), n) queued
  // elements from index 0; n = 0 frees everything. 1, or 0 when no memory
  // could be had (queue unchanged).
  int Reserve(uint64_t n) noexcept {
    if (n == 0) {
      Release();
      return 1;
    }
    return Rebuild(n, count < n ? count : n);
  }

  // Empty, buffer kept.
  void Clear() noexcept { headIndex = count = 0; }

  // Frees the buffer and zeroes everything but the element size.
  void Release() noexcept {
    QVFreeMem(buffer);
    buffer = nullptr;
    capacity = 0;
    byteCapacity = 0;
    headIndex = 0;
    count = 0;
  }

  // Exchanges buffers and contents with another queue.
  void Swap(CQVRingQueueT& other) noexcept {
    std::swap(buffer, other.buffer);
    std::swap(capacity, other.capacity);
    std::swap(byteCapacity, other.byteCapacity);
    std::swap(headIndex, other.headIndex);
    std::swap(count, other.count);
  }

 private:
  uint64_t Slot(uint64_t i) const noexcept {
    const uint64_t s = headIndex + i;
    return s >= capacity ? s - capacity : s;
  }

  // A new buffer of n slots receiving the first keep queued elements at 0.
  int Rebuild(uint64_t n, uint64_t keep) noexcept {
    T* fresh = qv_detail::AllocateSlots<T, Traits::kNewSlots>(n);
    if (fresh == nullptr) return 0;
    if (buffer != nullptr && keep != 0) {
      const uint64_t first = capacity - headIndex < keep ? capacity - headIndex : keep;
      qv_detail::CopySlots(fresh, buffer + headIndex, first);
      qv_detail::CopySlots(fresh + first, buffer, keep - first);
    }
    QVFreeMem(buffer);
    buffer = fresh;
    capacity = n;
    byteCapacity = n * sizeof(T);
    headIndex = 0;
    count = keep;
    return 1;
  }
};

static_assert(std::is_standard_layout_v<CQVRingQueueT<int32_t>>);
static_assert(sizeof(CQVRingQueueT<int32_t>) == 48);
static_assert(offsetof(CQVRingQueueT<int32_t>, headIndex) == 32);
static_assert(offsetof(CQVRingQueueT<int32_t>, count) == 40);
