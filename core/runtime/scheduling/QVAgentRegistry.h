#pragma once
// The agent registry: the running scheduler agents of the core ("IDLE"
// first, then the behaviour agents), through which requests are addressed
// to them by id, name, type code or as a group. Beside each agent it keeps a
// node with a copy of the agent's state, its event entries and its
// observers; whenever a node changes, the front end is told with window
// message 1070 and every observing agent with a request (102 changed, 103
// unregistered, 104 unregistered after its behaviour ended, 105 event).
//
// The registry is what the agent runtime finds through its registry seam:
// installed there (QVSetAgentRegistrySeam), it receives the state and step
// changes of scheduler agents and serves the look-ups of "IDLE" and of
// agents by id.
//
// The lock is taken shared for look-ups and posts, exclusively for changes.
// It is never held while a request that waits for an answer is posted, nor
// while observers are told, nor while an agent is stopped; a registry lock
// is always taken before a data set's or a child set's lock. The list holds
// one reference on every registered agent.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/agents/QVAgentLinkList.h"
#include "core/runtime/agents/QVAgentRegistrySeam.h"
#include "core/runtime/agents/QVAgentRequests.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"
#include "core/runtime/entities/QVEntityList.h"
#include "core/runtime/entities/QVParam.h"
#include "core/runtime/sync/QVRWLock.h"
#include "platform/messages/Msg.h"

class CQVAgent;

// The registry tells the front end with kQVMsgAgentRegistry (wParam the
// notice observers receive as a request, lParam the agent's id).

// Register flags.
inline constexpr int32_t kQVRegisterFirstOnly = 1;
inline constexpr int32_t kQVRegisterAtFront = 2;

struct SQVAgentEvent {
  // 0..49; 50 marks an empty slot.
  int32_t kind = 50;
  int32_t eventId = -1;
  int32_t agentId = -1;
  int32_t value = 0;
};
static_assert(std::is_trivially_copyable_v<SQVAgentEvent>);
static_assert(sizeof(SQVAgentEvent) == 16);
static_assert(offsetof(SQVAgentEvent, agentId) == 8);

struct SQVObserverKey {
  // Non-zero: active.
  int32_t valid = 0;
  // 0 by id, 2 by id and name, 4 by name and id; any other mode matches every
  // key of equal valid flag and mode.
  int32_t matchMode = 5;
  char name[kQVNameChars] = {};
  int32_t observerId = -1;

  bool Matches(const SQVObserverKey& other) const;
};
static_assert(std::is_trivially_copyable_v<SQVObserverKey>);
static_assert(sizeof(SQVObserverKey) == 84);
static_assert(offsetof(SQVObserverKey, name) == 8);
static_assert(offsetof(SQVObserverKey, observerId) == 80);

// Observer notify-mask bits (only the low five count).
inline constexpr int32_t kQVObserveLifeState = 1;
inline constexpr int32_t kQVObserveActivation = 2;
inline constexpr int32_t kQVObserveStep = 4;
inline constexpr int32_t kQVObserveUnregistered = 8;
inline constexpr int32_t kQVObserveEvent = 16;

struct SQVAgentObserver {
  int32_t mask = 0;
  // The observed agent's id; the pointer of the notification request.
  int32_t observedId = -1;
  SQVObserverKey key;

  // Only these receive requests; the others are bookkeeping for other
  // readers.
  bool Active() const { return key.valid != 0 && mask != 0 && key.matchMode == 0; }
};
static_assert(std::is_trivially_copyable_v<SQVAgentObserver>);
static_assert(sizeof(SQVAgentObserver) == 92);
static_assert(offsetof(SQVAgentObserver, key) == 8);

struct SQVAgentNode {
  int32_t id = -1;
  int32_t typeCode = 61;
  int32_t kind = 3;
  int32_t lifeState = 3;
  int32_t activation = 3;
  int32_t step = 0;
  int32_t errorValue = 0;
  // The byte size of the plain part above, which users that mirror it copy
  // as one block.
  uint64_t plainSize = 32;
  CQVArrayT<SQVAgentEvent> events;
  CQVArrayT<SQVAgentObserver> observers;
  SQVAgentNode* next = nullptr;
  SQVAgentNode* previous = nullptr;

  // Appends a copy of every observer whose mask shares bits with mask (low
  // five bits), its mask cut to the shared bits. 1; 0 when an entry could
  // not be appended (the walk goes on).
  int CollectObservers(CQVArrayT<SQVAgentObserver>* out, int32_t mask) const;
};
static_assert(offsetof(SQVAgentNode, errorValue) == 24);
static_assert(offsetof(SQVAgentNode, plainSize) == 32);
static_assert(offsetof(SQVAgentNode, events) == 40);

// The first entity of the list with exactly this name, or null.
CQVEntity* FindEntityByName(const SQVEntityList& list, const char* name);

// Failures below return -2 (error 12 when not ready) unless stated; a lock
// that cannot be taken returns the lock's result (0 time-out, -1 aborted, -2
// failed) with error 17. Codes 17 to 44 carry a reply slot and are refused
// without one (-2, error 13).
struct SQVAgentRegistry final : CQVAgentRegistrySeam {
  CQVRWLock lock;
  std::atomic<int32_t> ready{0};
  std::atomic<platform::messages::WindowId> window{platform::messages::kNoWindow};
  SQVEntityList agents;
  CQVListT<SQVAgentNode> nodes;

  SQVAgentRegistry() = default;
  SQVAgentRegistry(const SQVAgentRegistry&) = delete;
  SQVAgentRegistry& operator=(const SQVAgentRegistry&) = delete;
  ~SQVAgentRegistry() override { Destroy(); }

  // Creates the lock and makes the registry ready. 1, or 0 when it already
  // was (or the lock could not be created).
  int Create(platform::messages::WindowId notificationWindow = platform::messages::kNoWindow);
  void SetWindow(platform::messages::WindowId notificationWindow);
  // Not ready; every node freed, every agent still listed destroyed and its
  // reference dropped (no stop: a thread still running is abandoned); the
  // lock destroyed.
  void Destroy();

  // Opens a created agent (state 1), starts its thread and lists it with a
  // node. flags: kQVRegisterFirstOnly, kQVRegisterAtFront. Errors 5, 77
  // (name used), 49 (not first, or Open failed: terminated), 51 (thread not
  // started), 17.
  int Register(CQVAgent* agent, int32_t* error, int32_t flags, uint32_t timeoutMs);
  // Unlists the agent, stops it (QVQuitAgent, its error) and tells the front
  // end (103, or 104 when the agent's behaviour had ended) and the observers.
  // 1 (error 1 when nobody observed it; 12, 5, 17, 21 or 59 when telling an
  // observer failed); -2 with error 5 or 22 (not registered).
  int Unregister(CQVAgent* agent, int32_t* error, uint32_t timeoutMs);
  // Stops and destroys every agent but "IDLE", last registered first. 1; 0
  // not ready or empty; -1 the lock was not taken.
  int UnregisterAll(uint32_t timeoutMs);

  // Errors 13 (id < 0), 22 (none).
  int FindById(CQVEntityRef<CQVAgent>* out, int32_t id, int32_t* error, uint32_t timeoutMs);
  // The ids of the agents of a scheduler type, in order. Errors 13 (not a
  // scheduler type), 43, 22 (none).
  int ListIdsByType(CQVArrayT<int32_t>* ids, int32_t typeCode, int32_t* error, uint32_t timeoutMs);
  // The first agent of a scheduler type. 1 / -2.
  int FindByType(CQVEntityRef<CQVAgent>* out, int32_t typeCode, uint32_t timeoutMs);
  // The name of the agent with the id, among the registered agents and their
  // child agents, into name (kQVNameChars bytes, emptied first). Errors 13
  // (id < 0 or no buffer), 22.
  int GetAgentInfo(char* name, int32_t id, int32_t* error, uint32_t timeoutMs);

  // Stores step and error value in the agent's node and tells the front end
  // (102, also when nothing changed) and the step observers. 1; -2 for id < 0
  // or no node.
  int ReportStep(int32_t step, int32_t errorValue, int32_t agentId, uint32_t timeoutMs);
  // add 1: adds or updates the entry (kind, event id, agent id) with the
  // value and tells the front end (105) and the event observers; add 0:
  // removes it, telling nobody. 1; -2 for kind >= 50, negative ids, no node,
  // no memory, or a missing entry to remove.
  int SetEventEntry(int32_t add, int32_t agentId, int32_t kind, int32_t eventId, int32_t value,
                    uint32_t timeoutMs);
  // What the watching agents do: the observer of the agent with an equal key
  // gets the mask; without one a new observer is appended. 1; -2 for no node
  // or no memory.
  int SetObserver(int32_t observedId, const SQVObserverKey& key, int32_t mask, uint32_t timeoutMs);

  // One request to one registered agent. 1 when the post returned 1, else
  // -2 (by id: error 21 no such agent, 59 the post failed).
  int PostToAgentByName(const char* name, uint32_t code, uint32_t timeoutMs, void* pointer);
  int PostToAgent(CQVAgent* agent, uint32_t code, uint32_t timeoutMs, void* pointer);
  int PostToAgentById(int32_t id, uint32_t code, uint32_t timeoutMs, int32_t* error, void* pointer);
  // To every registered agent but except: asynchronous codes to those open
  // or closing, synchronous ones in turn to those open and active, the
  // pointer's reply slot made ready again after each answer. 1, -2.
  int Broadcast(uint32_t code, void* pointer, uint32_t timeoutMs, CQVAgent* except);
  // The same for the agents whose id is listed (an empty list: 1 at once).
  int PostToAgents(uint32_t code, const CQVArrayT<int32_t>& ids, void* pointer, uint32_t timeoutMs);
  // Request 6 (control of that input agent revoked) to every agent of the
  // control stack entries that is still registered and open; not queued
  // twice in a row. 1; -2 not ready.
  int PostControlRevoked(const CQVArrayT<SQVLinkEntry>& entries, int32_t inputAgentId,
                         uint32_t timeoutMs) override;

  // --- The runtime's seam. ---
  int FindIdle(uint32_t timeoutMs, CQVEntityRef<CQVAgent>* out) override;
  int FindById(int32_t id, uint32_t timeoutMs, CQVEntityRef<CQVAgent>* out) override;
  int GetNodeState(int32_t id, uint32_t timeoutMs, SQVAgentNodeState* out) override;
  void StateChanged(CQVAgent* agent, int32_t what, int32_t value) override;
  void StepChanged(CQVAgent* agent, int32_t step, int32_t value) override;

 private:
  SQVAgentNode* FindNode(int32_t id) const;
  // Unlinks and frees the node of this id, if any; the lock is held.
  void RemoveNode(int32_t id);
  void PostWindow(int32_t what, int32_t agentId) const;
  // Posts code to every active observer (each looked up under the shared
  // lock). Error 12, 5, 17, 21 or 59 for a failure.
  void TellObservers(int32_t code, const CQVArrayT<SQVAgentObserver>& observers, uint32_t timeoutMs,
                     int32_t* error);
  // Collects (with references) the agents a broadcast reaches, in order.
  template <typename Select>
  int SendToSelected(uint32_t code, void* pointer, uint32_t timeoutMs, Select select);
};

