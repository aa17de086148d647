#pragma once
// Finding, subscribing to and locking data sets through the core's data-set
// registry, by name or by id. They are operations of the core state
// (SQVCoreState's members of the same names forward here); the agents, which
// sit below the core state, call these free functions on the data-set
// registry that the core services hold for a core (QVDataSetRegistry).
//
// The registry lock is taken before a data set's lock and held only for one
// look-up or one short lock attempt: a caller waiting for a busy data set
// never keeps data sets from being registered or removed, and no
// synchronous request is posted while it is held. A data set found is
// handed out as a counted reference, valid without the registry lock.

#include <cstdint>

#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/entities/QVEntity.h"
#include "core/runtime/entities/QVParam.h"

class CQVAgent;
class CQVIO_Subscribe;

// How long one attempt on a busy data set's lock lasts while the registry is
// held shared.
inline constexpr uint32_t kQVDataSetLockAttemptMs = 5;

// 1 found (error 0); -2 with error 10 (registry not ready), 5 (no name, or a
// negative id) or 23 (no such data set); the registry lock's result with
// error 17.
int QVFindDataSetByName(SQVCoreState* core, CQVEntityRef<CQVDataSet>* out, const char* name, int32_t* error,
                        uint32_t timeoutMs);
int QVFindDataSetById(SQVCoreState* core, CQVEntityRef<CQVDataSet>* out, int32_t id, int32_t* error,
                      uint32_t timeoutMs);

// Subscribes the agent to a registered data set (delivery mode 0) and, with
// open set, opens the subscription (after the registry was released); a
// subscription that does not open is unsubscribed again (error 32). 1 with
// the subscription in *out (owned by the agent's list); -2 with error 12
// (registry not ready), 13 (no agent, a negative id or no name), 21 (not
// registered), 32, or the error of SQVSubscriptionList::Subscribe; the
// registry lock's result with error 17. Runs on the agent's own thread (or
// while it has none running): it changes the agent's subscription list.
int QVSubscribeDataSetById(SQVCoreState* core, CQVIO_Subscribe** out, int32_t id, CQVAgent* agent,
                           int32_t open, const SQVSubscribeOptions* options, int32_t reserved, int32_t* error,
                           uint32_t timeoutMs);
int QVSubscribeDataSetByName(SQVCoreState* core, CQVIO_Subscribe** out, const char* name, CQVAgent* agent,
                             int32_t open, const SQVSubscribeOptions* options, int32_t reserved,
                             int32_t* error, uint32_t timeoutMs);

// Locks a registered data set for the holder (exclusive or shared), in
// attempts of kQVDataSetLockAttemptMs under the registry's shared lock until
// the time-out has passed. 1 locked (error 0, the data set in *out); 0 the
// time-out passed (error 18); -2 with error 5 (no name, negative id), 10
// (registry not ready), 23 (no such data set) or 18 (not allowed: no holder,
// not created, the owner-only rule; or the data set closed or was destroyed);
// the registry lock's result with error 17. The holder ends its hold with
// CQVDataSet::Unlock.
int QVLockDataSetByName(SQVCoreState* core, CQVEntityRef<CQVDataSet>* out, const char* name, CQVAgent* holder,
                        int32_t exclusive, int32_t* error, uint32_t timeoutMs);
int QVLockDataSetById(SQVCoreState* core, CQVEntityRef<CQVDataSet>* out, int32_t id, CQVAgent* holder,
                      int32_t exclusive, int32_t* error, uint32_t timeoutMs);
// The same for a given data set, which must still be registered: 1, 0
// time-out, -1 the registry wait was aborted, -2 otherwise.
int QVLockDataSet(SQVCoreState* core, CQVDataSet* dataSet, CQVAgent* holder, int32_t exclusive,
                  int32_t reserved, uint32_t timeoutMs);
