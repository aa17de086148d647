#pragma once
// A mesh set: a plain part, a list of nodes that each hold a list of
// sub-entries, and an index array naming every sub-entry in list order. The
// agents that exchange one fix what the plain part, a node and a sub-entry
// hold; the set fixes how it is copied: the node lists deeply, then the index
// and every sub-entry's parent link rebuilt so that they point into the copy,
// never back into the source.
//
// Nodes and sub-entries live in linked lists, so the index and the parent
// links stay valid while the lists grow. The set does not lock: its owner
// does.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

namespace qv_mesh_set {

// A record with its own copy (CopyFrom giving 1 when done) is copied through
// it; a plain record is assigned. 1, or 0 when the copy failed.
template <typename T>
int CopyData(T& to, const T& from) noexcept {
  if constexpr (requires { to.CopyFrom(from); }) {
    return static_cast<int>(to.CopyFrom(from)) == 1 ? 1 : 0;
  } else {
    static_assert(std::is_trivially_copyable_v<T>, "plain records are copied by assignment");
    to = from;
    return 1;
  }
}

}  // namespace qv_mesh_set

template <typename Plain, typename NodeData, typename EntryData>
struct SQVMeshSetT {
  static_assert(std::is_trivially_copyable_v<Plain>, "the plain part is copied and zeroed as bytes");
  static_assert(sizeof(Plain) >= 8, "the first eight bytes of the plain part are answered alone");

  struct SNode;

  struct SEntry {
    EntryData data{};
    // The node whose list holds this entry (set by Reindex).
    SNode* parent = nullptr;
    SEntry* next = nullptr;
    SEntry* previous = nullptr;

    // The data only; the parent link is the owning set's to set.
    int CopyFrom(const SEntry& source) noexcept { return qv_mesh_set::CopyData(data, source.data); }
  };

  struct SNode {
    NodeData data{};
    CQVListT<SEntry> entries;
    SNode* next = nullptr;
    SNode* previous = nullptr;

    int CopyFrom(const SNode& source) noexcept {
      if (qv_mesh_set::CopyData(data, source.data) != 1) return 0;
      return entries.Assign(source.entries) ? 1 : 0;
    }
  };

  Plain plain{};
  CQVListT<SNode> nodes;
  // Every sub-entry of every node, in node order and within a node in list
  // order. Grows five slots at a time.
  CQVArrayT<SEntry*> index;

  SQVMeshSetT() noexcept = default;
  SQVMeshSetT(const SQVMeshSetT&) = delete;
  SQVMeshSetT& operator=(const SQVMeshSetT&) = delete;

  // Nodes and their sub-entries deleted, the index freed, the plain part
  // zeroed.
  void Clear() noexcept {
    nodes.Clear();
    index.Release();
    std::memset(static_cast<void*>(&plain), 0, sizeof plain);
  }

  // Makes this set a copy of source: the node lists deeply, then the index
  // and the parent links rebuilt over the copy, then the plain part. 1; on a
  // failure 0 with this set cleared.
  int CopyFrom(const SQVMeshSetT& source) noexcept {
    if (!nodes.Assign(source.nodes) || Reindex() != 1) {
      Clear();
      return 0;
    }
    if (&source != this) plain = source.plain;
    return 1;
  }

  // Sets every sub-entry's parent link to its node and rebuilds the index
  // from the lists. 1, or 0 when the index could not grow.
  int Reindex() noexcept {
    index.Clear();
    for (SNode* node = nodes.first; node != nullptr; node = node->next) {
      for (SEntry* entry = node->entries.first; entry != nullptr; entry = entry->next) {
        entry->parent = node;
        if (index.Append(entry) != 1) return 0;
      }
    }
    return 1;
  }

  // A new node at the end of the list (its data the defaults); null when it
  // could not be made.
  SNode* AddNode() noexcept {
    SNode* node = new (std::nothrow) SNode();
    if (node != nullptr) nodes.PushBack(node);
    return node;
  }

  // A new sub-entry at the end of the node's list, its parent link set
  // (its data the defaults); null when it could not be made. The index is
  // not touched: a builder calls Reindex once it has added its entries.
  SEntry* AddEntry(SNode* node) noexcept {
    if (node == nullptr) return nullptr;
    SEntry* entry = new (std::nothrow) SEntry();
    if (entry == nullptr) return nullptr;
    entry->parent = node;
    node->entries.PushBack(entry);
    return entry;
  }
};
