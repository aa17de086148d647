#pragma once
// The data-set base: an entity that one agent publishes (its owner) and
// others subscribe to, with a readers-writer lock over its content. A holder
// that unlocks with an audience notifies the interested subscriptions
// (request 55) and hands each of them a shared hold of the lock, so the data
// they are told about cannot change before they have looked at it.
//
// This is the first form that the agents need: life cycle, lock and unlock
// with hand-over holds, and the subscription array. Reading and writing by
// request code (Read, Write, WriteFrame), RemoveSubscriber and the look-ups
// by name and id are added with the data-set mechanism.

#include <atomic>
#include <cstdint>

#include "core/runtime/QVArray.h"
#include "core/runtime/QVEntity.h"
#include "core/runtime/QVRWLock.h"

class CQVAgent;
class CQVIO_Subscribe;

class CQVDataSet : public CQVEntity {
 public:
  // The content lock; its owner handle is the data set's gate, so closing the
  // data set aborts every wait for it.
  CQVRWLock dataLock;
  CQVAgent* owner = nullptr;
  int32_t ownerOnlyWrite = 0;
  std::atomic<CQVAgent*> exclusiveHolder{nullptr};
  // Subscriptions in the array with option bit 0 (paced).
  int32_t pacedCount = 0;
  // Guarded by the entity lock.
  CQVArrayT<CQVIO_Subscribe*> subscriptions;

  explicit CQVDataSet(int32_t typeCodeValue);

  // The concrete data set's request codes; the defaults serve none (-1).
  virtual int OnRead(uint32_t code, void* buffer, CQVAgent* reader);
  virtual int OnWrite(uint32_t code, void* buffer, CQVAgent* writer);

  // 1 created; errors 9, 5, 27, 24, 13 of the entity, 3, 13, 25 and 138 here.
  int Create(CQVParam* param) override;
  // 1 open (every hold that Close kept is freed); 0 with error 9; -1.
  int Open(int32_t* error) override;
  // Locks the content exclusively and keeps it locked until the next Open;
  // subscriptions are detached and told with request 59. Lowest result.
  int Close(uint32_t timeoutMs) override;
  int Destroy() override;

  // The content lock for an agent: CQVRWLock::Lock's result; -2 when not
  // created, no agent, or exclusive for a non-owner under the owner-only flag.
  int Lock(CQVAgent* agent, int exclusive, uint32_t timeoutMs);
  // Ends the holder's hold; with an audience, notifies every subscription but
  // the excepted one and hands a shared hold to each that accepted.
  // CQVRWLock::Unlock's result; -2 when not allowed.
  int Unlock(CQVAgent* holder, CQVIO_Subscribe* excepted, int32_t audience, int32_t reserved, int32_t value);
};
