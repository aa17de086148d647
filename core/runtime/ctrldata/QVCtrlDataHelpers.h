#pragma once
// Small records that travel around the GUI transceiver and the network
// controller, and the helpers that set them up and release them. The records
// with a size word are byte records (fixed size, fixed-width fields); the
// others own a core array whose element type their user chooses.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

// A small request record: its head fields, then an array.
template <typename T>
struct SQVRequestArrayRecord {
  int32_t id = 0;
  int32_t kind = 0;
  void* first = nullptr;
  void* second = nullptr;
  CQVArrayT<T> items;
};

// Frees the record's array and clears it; the head fields stay.
template <typename T>
void QVReleaseRecordArray(SQVRequestArrayRecord<T>* record) noexcept {
  if (record != nullptr) record->items.Release();
}

// Five int32 values and an array.
template <typename T>
struct SQVIdArrayRecord {
  int32_t values[5] = {0, 0, 0, 0, 0};
  CQVArrayT<T> items;
};

// Makes to a copy of from. False when to's array cannot grow; to is then left
// as it was, never half-copied.
template <typename T>
bool QVCopyIdArrayRecord(SQVIdArrayRecord<T>* to, const SQVIdArrayRecord<T>& from) noexcept {
  if (to == nullptr) return false;
  if (to == &from) return true;
  if (to->items.CopyFrom(from.items) != 1) return false;
  std::memcpy(to->values, from.values, sizeof(to->values));
  return true;
}

// An interaction as a node of the transceiver's lists; a new node is in its
// released state.
template <typename T>
struct SQVInteractionNode {
  int32_t id = -1;
  int32_t type = kQVGUIInteractionNone;
  int32_t index = -1;
  int32_t subIndex = -1;
  int32_t value = 0;
  int32_t count = 0;
  int32_t doneCount = 0;
  void* data = nullptr;
  CQVArrayT<T> items;
};

// Frees the node's array and returns it to its defaults: counts and value 0,
// id -1, type 50 (none), both indices -1, no data.
template <typename T>
void QVReleaseInteractionNode(SQVInteractionNode<T>* node) noexcept {
  if (node == nullptr) return;
  node->items.Release();
  node->count = 0;
  node->doneCount = 0;
  node->value = 0;
  node->id = -1;
  node->type = kQVGUIInteractionNone;
  node->index = -1;
  node->subIndex = -1;
  node->data = nullptr;
}

// A node that carries a result and an array.
template <typename T>
struct SQVResultNode {
  int32_t id = 0;
  int32_t result = 0;
  CQVArrayT<T> items;
};

// Frees the node's array and clears it; the other fields stay.
template <typename T>
void QVReleaseNodeArray(SQVResultNode<T>* node) noexcept {
  if (node != nullptr) node->items.Release();
}

// The status of a behaviour's agent as the network controller passes it on.
// The four values after the indices are those of a registry node that has no
// agent yet: type kQVTypeNone, kind kQVAgentKindNone, life state and
// activation 3.
struct SQVBehaviourStatusNode {
  uint32_t size;
  int32_t id;
  int32_t type;  // interaction type
  int32_t index;
  int32_t subIndex;
  int32_t agentType;
  int32_t agentKind;
  int32_t lifeState;
  int32_t activation;
  int32_t step;
  int32_t error;
  uint8_t reserved[92];
};
static_assert(sizeof(SQVBehaviourStatusNode) == 136);
static_assert(offsetof(SQVBehaviourStatusNode, agentType) == 20);
static_assert(offsetof(SQVBehaviourStatusNode, reserved) == 44);
static_assert(std::is_trivially_copyable_v<SQVBehaviourStatusNode>);

// Everything zero except: size 136, id -1, type 47, both indices -1, agent
// type kQVTypeNone, kind kQVAgentKindNone, life state and activation 3. Null
// is ignored.
void QVInitBehaviourStatusNode(SQVBehaviourStatusNode* node) noexcept;

// The display-pose record (the header of a display-pose file and the record
// that carries it between cores). Only its size and its size word are shared
// with the files; the indices and the count are the record's defaults.
struct SQVDisplayPoseRecord {
  uint32_t size;
  int32_t indices[5];
  int32_t count;
  uint8_t body[2948];
};
static_assert(sizeof(SQVDisplayPoseRecord) == 2976);
static_assert(offsetof(SQVDisplayPoseRecord, body) == 28);
static_assert(std::is_trivially_copyable_v<SQVDisplayPoseRecord>);

// Clears the record and sets size 2976, the five indices -1 and the count 5.
// Null is ignored.
void QVInitDisplayPoseRecord(SQVDisplayPoseRecord* record) noexcept;
