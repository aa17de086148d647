#pragma once
// The core's intrusive doubly linked list. Each element record carries its
// own next and previous pointers as fields (which fields is part of the
// element type). The list owns its elements: they are allocated with new,
// and removing one deletes it, so its destructor releases its contents. The
// list does not lock: its owner does.
//
// The calibration records' lists (mask-and-image nodes, warp grids, handle
// sets, calibration-entry nodes) are instances of this one template: data
// sets copy them on every request through Assign, which reuses the target's
// nodes. Assign asks the element type for a default constructor (a new node
// with its defaults) and `CopyFrom(const T&)` giving 1 (or true) when done.

#include <cstdint>
#include <new>

template <typename T, T* T::*Next = &T::next, T* T::*Previous = &T::previous>
class CQVListT {
 public:
  using ElementType = T;

  // Header fields in the system's order.
  T* first = nullptr;
  T* last = nullptr;
  // Set to first by Assign; callers walk the list with it.
  T* cursor = nullptr;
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

  // PushBack under the name of the record lists: false for a null node.
  bool Append(T* element) noexcept {
    if (element == nullptr) return false;
    PushBack(element);
    return true;
  }

  // Makes the list equal to source node by node: the list's own nodes are
  // copied into in order, missing ones are made and appended, surplus ones
  // deleted; cursor then names the first node. A failed copy or a node that
  // cannot be made empties the list and gives false, so the list is never
  // left half old and half new.
  bool Assign(const CQVListT& source) noexcept {
    if (&source == this) {
      cursor = first;
      return true;
    }
    T* p = first;
    for (const T* s = source.first; s != nullptr; s = s->*Next) {
      if (p != nullptr) {
        if (!CopyNode(*p, *s)) {
          Clear();
          return false;
        }
        p = p->*Next;
        continue;
      }
      T* fresh = new (std::nothrow) T();
      if (fresh == nullptr || !CopyNode(*fresh, *s)) {
        delete fresh;
        Clear();
        return false;
      }
      PushBack(fresh);
    }
    while (p != nullptr) {
      T* surplus = p;
      p = p->*Next;
      Remove(surplus);
    }
    cursor = first;
    return true;
  }

  // Unlinks an element of this list and hands it back to the caller, links
  // cleared.
  T* Unlink(T* element) noexcept {
    if (cursor == element) cursor = element->*Next;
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
    cursor = nullptr;
  }

  int32_t Count() const noexcept { return count; }
  bool IsEmpty() const noexcept { return first == nullptr; }

 private:
  static bool CopyNode(T& target, const T& source) noexcept {
    return static_cast<int>(target.CopyFrom(source)) == 1;
  }
};
