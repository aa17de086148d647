#pragma once
// The agents an agent uses (a member of every CQVAgent): entries for the
// input agents and for the scheduler agents it has linked. A closing agent
// releases the agents it owns through these entries (request 17).
//
// First form: the entry record and the list's arrays. Adding and releasing
// links (Add, Release, ReleaseMatching, FindEntry, CollectEntries) come with
// the agent helper objects.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/QVArray.h"
#include "core/runtime/QVParam.h"

class CQVAgent;

struct SQVLinkEntry {
  // The linked agent's owner was this list's owner when it was linked.
  int32_t ownerFlag = 0;
  int32_t releasedMark = 0;
  int32_t agentId = -1;
  int32_t typeCode = 61;
  int32_t kind = 3;
  CQVAgent* agent = nullptr;
  char agentName[kQVNameChars] = {};
  // Bit 0: control may be handed over directly; bit 1: others may queue.
  int32_t linkValue = 0;
  void* reserved = nullptr;
  int32_t resourceIndex = -1;
  int32_t reserved2 = 0;

  // Zeros with agent id -1, resource index -1, type code 61 and kind 3: an
  // entry that names no agent.
  void Clear() { *this = SQVLinkEntry{}; }
};
static_assert(std::is_trivially_copyable_v<SQVLinkEntry>);
static_assert(sizeof(SQVLinkEntry) == 128);
static_assert(offsetof(SQVLinkEntry, agent) == 24);
static_assert(offsetof(SQVLinkEntry, agentName) == 32);
static_assert(offsetof(SQVLinkEntry, linkValue) == 104);
static_assert(offsetof(SQVLinkEntry, resourceIndex) == 120);

struct SQVAgentLinkList {
  // 1 valid.
  int32_t state = 0;
  CQVAgent* owner = nullptr;
  CQVArrayT<SQVLinkEntry> inputs;
  CQVArrayT<SQVLinkEntry> schedulers;

  // Frees both arrays; not valid.
  void Destroy() {
    inputs.Release();
    schedulers.Release();
    state = 0;
    owner = nullptr;
  }
};
