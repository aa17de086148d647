#pragma once
// The core's intrusive doubly linked list. Each element record carries its
// own next and previous pointers as fields (which fields is part of the
// element type). The list owns its elements: they are allocated with new,
// and removing one deletes it, so its destructor releases its contents. The
// list does not lock: its owner does.

#include <cstdint>

template <typename T, T* T::*Next = &T::next, T* T::*Previous = &T::previous>
class CQVListT {
 public:
  using ElementType = T;

  // Header fields in the system's order.
  T* first = nullptr;
  T* last = nullptr;
  int32_t count = 0;

  CQVListT() noexcept = default;
  ~CQVListT() { Clear(); }
  CQVListT(const CQVListT&) = delete;
  CQVListT& operator=(const CQVListT&) = delete;

  // Links an element (allocated with new, in no list) at the tail and takes
  // ownership of it.
  void PushBack(T* element) noexcept {
    ++count;
    element->*Next = nullptr;
    element->*Previous = last;
    if (last != nullptr) {
      last->*Next = element;
    } else {
      first = element;
    }
    last = element;
  }

  // Unlinks an element of this list and hands it back to the caller, links
  // cleared.
  T* Unlink(T* element) noexcept {
    --count;
    T* next = element->*Next;
    T* previous = element->*Previous;
    if (previous != nullptr) {
      previous->*Next = next;
    } else {
      first = next;
    }
    if (next != nullptr) {
      next->*Previous = previous;
    } else {
      last = previous;
    }
    element->*Next = nullptr;
    element->*Previous = nullptr;
    return element;
  }

  // Unlinks an element of this list and deletes it.
  void Remove(T* element) noexcept { delete Unlink(element); }

  // Deletes every element.
  void Clear() noexcept {
    while (first != nullptr) Remove(first);
  }

  int32_t Count() const noexcept { return count; }
  bool IsEmpty() const noexcept { return first == nullptr; }
};
