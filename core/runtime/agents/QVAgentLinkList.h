#pragma once
// The agents an agent uses (a member of every CQVAgent): entries for the
// input agents and for the scheduler agents it has linked. Linking an input
// agent that is only created registers, opens and starts it; a closing agent
// releases the agents it owns through these entries (request 17).
//
// The list belongs to its owner's thread: only that thread changes it, other
// agents reach it through requests. An entry's agent pointer is a plain
// reference; whoever needs to reach the agent looks it up again by id in the
// registry that keeps it alive (ReachEntry).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/entities/QVEntity.h"
#include "core/runtime/entities/QVParam.h"

class CQVAgent;

// Selects agents by type code: true (non-zero) to select.
using QVTypeFilter = int32_t (*)(int32_t typeCode);

struct SQVLinkEntry {
  // The linked agent's owner (for an input agent: its controller) was this
  // list's owner when it was linked; the control flag of the scheduler
  // agents.
  int32_t ownerFlag = 0;
  // The hand-over mark: control was handed to another scheduler agent that
  // may hand it back.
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
  // Fills the entry from the agent: owner flag 0, id, type code, kind, the
  // agent, its name, the link value, reserved pointer null, resource index
  // -1, last field 0; the released mark is left as it is. 1, or 0 for a null
  // agent (nothing changed).
  int Init(CQVAgent* linked, int32_t value);
};
static_assert(std::is_trivially_copyable_v<SQVLinkEntry>);
static_assert(sizeof(SQVLinkEntry) == 128);
static_assert(offsetof(SQVLinkEntry, releasedMark) == 4);
static_assert(offsetof(SQVLinkEntry, agentId) == 8);
static_assert(offsetof(SQVLinkEntry, typeCode) == 12);
static_assert(offsetof(SQVLinkEntry, kind) == 16);
static_assert(offsetof(SQVLinkEntry, agent) == 24);
static_assert(offsetof(SQVLinkEntry, agentName) == 32);
static_assert(offsetof(SQVLinkEntry, linkValue) == 104);
static_assert(offsetof(SQVLinkEntry, reserved) == 112);
static_assert(offsetof(SQVLinkEntry, resourceIndex) == 120);
static_assert(offsetof(SQVLinkEntry, reserved2) == 124);

struct SQVAgentLinkList {
  // 1 valid.
  int32_t state = 0;
  CQVAgent* owner = nullptr;
  CQVArrayT<SQVLinkEntry> inputs;
  CQVArrayT<SQVLinkEntry> schedulers;

  // Links an agent. *entry is the new or existing entry (valid until the
  // list changes) or null.
  //  - A scheduler agent (kind 1) gets an entry once: 1 (error 0, or 77 when
  //    it was linked already).
  //  - A process agent (kind 2) gets no entry: 1 when it has an owner that is
  //    not this list's owner; -1 with error 5 (no owner) or 77 (ours).
  //  - An input agent (kind 0) linked already: its owner flag is refreshed,
  //    1 with error 77. An open one gets an entry; one that is only created is
  //    first registered in the core's registry of input agents, opened and
  //    started (any failure there: -1 with error 51, nothing left behind).
  //    The owner flag tells whether this list's owner controls it.
  // 0 with error 12 when the list is not valid; -1 with error 5 (no agent,
  // not created, no core), 13 (another kind) or 43 (no memory).
  int Add(SQVLinkEntry** entry, CQVAgent* agent, int32_t linkValue, uint32_t timeoutMs, int32_t* error);

  // Releases the input agent with this id: when this list's owner controls
  // it or handed control on (owner flag or released mark) and it is open, it
  // is asked to drop every reference to the owner (request 17, waited for;
  // with post52 and the owner flag a request 52 goes first), then the entry
  // is removed. 1 (also when there was no such entry); -1 when the request
  // could not be posted or the entry not removed; 0 not valid.
  int Release(int32_t agentId, int32_t post52, uint32_t timeoutMs);
  // Release for every input entry whose type the filter selects (request 52
  // first where post52Filter selects the type of an owned entry). An entry
  // that cannot be removed is cleared in place. 1 / -1; 0 when not valid or
  // without filter.
  int ReleaseMatching(QVTypeFilter filter, QVTypeFilter post52Filter, uint32_t timeoutMs);

  // The entry of this agent id (input entries first). 1 found, 0 not.
  int FindEntry(SQVLinkEntry** entry, int32_t agentId);
  // Index of the input entry with this id, or -1.
  int64_t FindInputIndex(int32_t agentId) const;

  // Copies the entries the filter selects (bit 0 of mask: input entries,
  // bit 1: scheduler entries, in that order; with ownedOnly only those with
  // the owner flag) into out, emptied first. 1 something copied, 0 nothing
  // (or no entries, no filter, no mask bit), -1 no memory.
  int CollectEntries(CQVArrayT<SQVLinkEntry>* out, int32_t mask, QVTypeFilter filter,
                     int32_t ownedOnly) const;

  // 0 when a display agent is linked without owner flag, else 1.
  int AllDisplaysOwned() const;
  // 0 when any entry lacks its owner flag, else 1.
  int AllOwned() const;

  // The entry's agent, looked up again by id in the registry that keeps it
  // alive (scheduler entries in the agent registry, the others in the core's
  // registry of input agents); null when it is no longer registered.
  CQVEntityRef<CQVAgent> ReachEntry(const SQVLinkEntry& entry, uint32_t timeoutMs) const;

  // Frees both arrays; not valid.
  void Destroy() {
    inputs.Release();
    schedulers.Release();
    state = 0;
    owner = nullptr;
  }

 private:
  // The release requests of one entry (52 and 17); the entry stays.
  int ReleaseEntry(const SQVLinkEntry& entry, bool post52, uint32_t timeoutMs);
  // Registers, opens and starts an input agent that is only created.
  bool RegisterInput(CQVAgent* agent, uint32_t timeoutMs);
};
