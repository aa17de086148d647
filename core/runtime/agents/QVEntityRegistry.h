#pragma once
// A registry of entities: a readers-writer lock, a ready flag and an entity
// list. The core state holds two: the data-set registry and the registry of
// input, GUI-transceiver and process agents (the scheduler agents have their
// own agent registry). Look-ups take the lock shared and release it before
// they return, handing out a counted reference so that the entity found
// stays alive without the lock; registration and removal take it
// exclusively. A registry lock is always taken before a data set's lock.
//
// The list holds its own reference on every listed entity: Register adds
// one, Unregister and Destroy release it.

#include <cstdint>

#include "core/runtime/entities/QVEntity.h"
#include "core/runtime/entities/QVEntityList.h"
#include "core/runtime/sync/QVHold.h"
#include "core/runtime/sync/QVRWLock.h"

class CQVAgent;

struct SQVEntityRegistry {
  CQVRWLock lock;
  // 1 exactly when the lock was created.
  int32_t ready = 0;
  SQVEntityList list;

  SQVEntityRegistry() = default;
  SQVEntityRegistry(const SQVEntityRegistry&) = delete;
  SQVEntityRegistry& operator=(const SQVEntityRegistry&) = delete;
  ~SQVEntityRegistry() { Destroy(); }

  // Creates the lock (without owner handle); ready when that succeeded. 1 or
  // 0 (already created).
  int Create();
  // Releases every listed entity and destroys the lock; not ready.
  void Destroy();

  // Lists an entity whose name is not listed yet (checked under the
  // exclusive lock). 1 (error 0); -2 with error 12 (not ready), 5 (null) or
  // 77 (name used); the lock result with error 17.
  int Register(CQVEntity* entity, int32_t* error, uint32_t timeoutMs);

  // Removes the agent and stops it (QVStopAgent with the same time-out and
  // error). 1 removed and stopped; -2 refused with error 12 (not ready), 5
  // (no agent) or 22 (not listed: the agent is left running); the lock
  // result with error 17.
  int Unregister(CQVAgent* agent, int32_t* error, uint32_t timeoutMs);

  // The first listed agent with that id. 1 found; -2 with error 12, 13 (id
  // below 0, the lock untouched) or 22; the lock result with error 17.
  int FindById(CQVEntityRef<CQVAgent>* out, int32_t id, int32_t* error, uint32_t timeoutMs);
  // The first listed entity with that id / exact name; same results, error
  // 21 when not found.
  int FindEntityById(CQVEntityRef<CQVEntity>* out, int32_t id, int32_t* error, uint32_t timeoutMs);
  int FindByName(CQVEntityRef<CQVEntity>* out, const char* name, int32_t* error, uint32_t timeoutMs);

  // Posts a request to a listed agent: asynchronous codes while the shared
  // lock is held, codes 17 to 44 after it was released (the post waits for
  // the answer). 1 when the post returned 1, else -2.
  int PostToAgent(CQVAgent* agent, uint32_t code, uint32_t timeoutMs, void* pointer);
};

// PostToAgent's body, for every registry that lists agents under a lock: the
// agent must be listed; an asynchronous code is posted while the shared lock
// is held, a synchronous one (it waits for the answer) after the lock was
// released, with a reference keeping the agent alive. 1 when the post
// returned 1, else -2.
int QVPostToListedAgent(CQVRWLock& lock, const SQVEntityList& list, CQVAgent* agent, uint32_t code,
                        uint32_t timeoutMs, void* pointer);
// Posts to an agent found under the hold: an asynchronous code goes out
// while the hold lasts; for a synchronous one the hold ends first, a
// reference keeping the agent alive. The post's result.
int QVPostFoundAgent(CQVHold& hold, CQVAgent* agent, uint32_t code, uint32_t timeoutMs, void* pointer);
