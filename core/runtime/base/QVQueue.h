#pragma once
// The core's first-in-first-out queue: the growable array with a read
// position. Taking the head only advances the head index; the unread
// elements move to the front only when the buffer is reallocated or the head
// index reaches the instance's compaction threshold, and a queue that runs
// empty restarts at index 0 without copying. Elements are plain records,
// copied as raw bytes. The queue does not lock: its owner does.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

// Growth step and compaction threshold belong to the instance (the agent
// request queue grows by 10 and compacts at 40).
template <typename T>
struct QVQueueTraits : QVArrayTraits<T> {
  static constexpr uint64_t kCompactAt = 40;
};

template <typename T, typename Traits = QVQueueTraits<T>>
class CQVQueueT {
  static_assert(std::is_trivially_copyable_v<T>, "queue elements are copied as raw bytes");
  static_assert(alignof(T) <= alignof(std::max_align_t), "the core heap aligns for fundamental types only");
  static_assert(Traits::kNewSlots == QVNewSlots::kDefault || std::is_trivially_default_constructible_v<T>,
                "elements with defaults must be initialised");
  static_assert(Traits::kGrowStep > 0 && Traits::kCompactAt > 0);

 public:
  using ElementType = T;

  // Fields in the system's order. The queued elements are those from
  // headIndex up to (not including) endIndex.
  uint64_t elementSize = sizeof(T);
  T* buffer = nullptr;
  uint64_t capacity = 0;
  uint64_t byteCapacity = 0;
  uint64_t headIndex = 0;
  uint64_t endIndex = 0;

  CQVQueueT() noexcept = default;
  // Reserves n slots; a failed reservation leaves an empty queue that grows
  // on its first Push.
  explicit CQVQueueT(uint64_t reserve) noexcept { Reserve(reserve); }
  ~CQVQueueT() { Release(); }
  CQVQueueT(const CQVQueueT&) = delete;
  CQVQueueT& operator=(const CQVQueueT&) = delete;

  uint64_t Count() const noexcept { return endIndex - headIndex; }
  bool IsEmpty() const noexcept { return endIndex == headIndex; }

  // The i-th queued element counted from the head; null beyond the end.
  T* At(uint64_t i) noexcept { return i < Count() ? buffer + headIndex + i : nullptr; }
  const T* At(uint64_t i) const noexcept { return i < Count() ? buffer + headIndex + i : nullptr; }
  T* Front() noexcept { return At(0); }
  T* Back() noexcept { return IsEmpty() ? nullptr : buffer + endIndex - 1; }

  // Appends at the end index. A full buffer is reallocated to
  // endIndex + step slots with the unread elements moved to its start.
  // 1, or 0 when no memory could be had (queue unchanged).
  int Push(const T& value) noexcept {
    // The value may live in this very buffer, which growing frees.
    alignas(T) unsigned char copy[sizeof(T)];
    std::memcpy(copy, static_cast<const void*>(&value), sizeof(T));
    if (endIndex >= capacity) {
      uint64_t grown = 0;
      if (__builtin_add_overflow(endIndex, Traits::kGrowStep, &grown) || Rebuild(grown, Count()) != 1) {
        return 0;
      }
    }
    std::memcpy(static_cast<void*>(buffer + endIndex), copy, sizeof(T));
    ++endIndex;
    return 1;
  }

  // Takes the head into *out (when out is not null). 1 taken, 0 empty.
  int PopFront(T* out) noexcept {
    if (IsEmpty()) return 0;
    if (out != nullptr)
      std::memcpy(static_cast<void*>(out), static_cast<const void*>(buffer + headIndex), sizeof(T));
    ++headIndex;
    if (headIndex == endIndex) {
      headIndex = 0;
      endIndex = 0;
    } else if (headIndex >= Traits::kCompactAt) {
      CompactInPlace();
    }
    return 1;
  }

  // Removes the i-th queued element counted from the head, keeping the order
  // of the rest. Removing the last one only lowers the end index; any other
  // moves the unread elements to the front. 1, or 0 when i >= Count().
  int RemoveAt(uint64_t i) noexcept {
    const uint64_t n = Count();
    if (i >= n) return 0;
    if (i + 1 == n) {
      --endIndex;
      if (endIndex == headIndex) headIndex = endIndex = 0;
      return 1;
    }
    const uint64_t oldEnd = endIndex;
    qv_detail::CopySlots(buffer, buffer + headIndex, i);
    qv_detail::CopySlots(buffer + i, buffer + headIndex + i + 1, n - i - 1);
    headIndex = 0;
    endIndex = n - 1;
    qv_detail::InitialiseSlots<T, Traits::kNewSlots>(buffer + endIndex, oldEnd - endIndex);
    return 1;
  }

  // Removes every queued element for which pred is true, keeping the order of
  // the rest; the survivors move to the front. Returns how many were removed.
  template <typename Pred>
  uint64_t RemoveIf(Pred pred) {
    uint64_t kept = 0;
    const uint64_t oldEnd = endIndex;
    for (uint64_t i = headIndex; i < oldEnd; ++i) {
      if (pred(static_cast<const T&>(buffer[i]))) continue;
      if (kept != i) qv_detail::CopySlots(buffer + kept, buffer + i, 1);
      ++kept;
    }
    const uint64_t removed = Count() - kept;
    if (removed == 0 && headIndex == 0) return 0;
    headIndex = 0;
    endIndex = kept;
    qv_detail::InitialiseSlots<T, Traits::kNewSlots>(buffer + kept, oldEnd - kept);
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
    return Rebuild(n, Count() < n ? Count() : n);
  }

  // Empty, buffer kept.
  void Clear() noexcept { headIndex = endIndex = 0; }

  // Frees the buffer and zeroes everything but the element size.
  void Release() noexcept {
    QVFreeMem(buffer);
    buffer = nullptr;
    capacity = 0;
    byteCapacity = 0;
    headIndex = 0;
    endIndex = 0;
  }

 private:
  // A new buffer of n slots receiving the first keep queued elements.
  int Rebuild(uint64_t n, uint64_t keep) noexcept {
    T* fresh = qv_detail::AllocateSlots<T, Traits::kNewSlots>(n);
    if (fresh == nullptr) return 0;
    if (buffer != nullptr) qv_detail::CopySlots(fresh, buffer + headIndex, keep);
    QVFreeMem(buffer);
    buffer = fresh;
    capacity = n;
    byteCapacity = n * sizeof(T);
    headIndex = 0;
    endIndex = keep;
    return 1;
  }

  // Moves the unread elements to the start of the same buffer; the vacated
  // slots become fresh, as in a rebuilt buffer. Cannot fail, unlike a rebuild
  // into a new buffer, which would gain nothing.
  void CompactInPlace() noexcept {
    const uint64_t n = Count();
    const uint64_t oldEnd = endIndex;
    qv_detail::CopySlots(buffer, buffer + headIndex, n);
    headIndex = 0;
    endIndex = n;
    qv_detail::InitialiseSlots<T, Traits::kNewSlots>(buffer + n, oldEnd - n);
  }
};

static_assert(std::is_standard_layout_v<CQVQueueT<int32_t>>);
static_assert(sizeof(CQVQueueT<int32_t>) == 48);
static_assert(offsetof(CQVQueueT<int32_t>, headIndex) == 32);
static_assert(offsetof(CQVQueueT<int32_t>, endIndex) == 40);
