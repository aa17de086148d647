#pragma once
// The data-set base: an entity that one agent publishes (its owner) and
// others subscribe to, with a readers-writer lock over its content. A holder
// that unlocks with an audience notifies the interested subscriptions
// (request 55) and hands each of them a shared hold of the lock, so the data
// they are told about cannot change before they have looked at it.
//
// Concrete data sets serve numbered request codes through ReadRequest and WriteRequest;
// callers reach those only through Read, Write and WriteFrame, which check
// the state, the lock and the owner-only rule first.
//
// Locks, outermost first: a registry lock, then this data set's content lock
// (dataLock) or its entity lock, then a subscription's entity lock. The
// entity lock guards the subscription array and is held while notifications
// are accepted; the subscribers are woken after every lock is released.
// Nothing here waits for a registry while holding it.
//
// The array holds plain pointers: every subscription holds a reference on its
// data set and leaves the array (under the entity lock) before it goes, so an
// entry never outlives its subscription.

#include <atomic>
#include <cstdint>
#include <shared_mutex>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/entities/QVEntity.h"
#include "core/runtime/sync/QVRWLock.h"

class CQVAgent;
class CQVIO_Subscribe;

class CQVDataSet : public CQVEntity {
 public:
  // Change kinds that Unlock hands to CQVInterOb::Notify.
  enum : int32_t {
    kChangeOtherShared = 1,
    kChangeOtherExclusive = 3,
    kChangeOwnerShared = 4,
    kChangeOwnerExclusive = 12,
  };
  // The request code of a frame written by a capture callback.
  static constexpr uint32_t kFrameWriteCode = 150;

  // The content lock; its owner handle is the data set's gate, so closing the
  // data set aborts every wait for it.
  CQVRWLock dataLock;
  CQVAgent* owner = nullptr;
  int32_t ownerOnlyWrite = 0;
  std::atomic<CQVAgent*> exclusiveHolder{nullptr};
  // Subscriptions in the array with option bit 0 (paced). Entity lock.
  int32_t pacedCount = 0;
  // Open subscriptions to this data set. Entity lock.
  CQVArrayT<CQVIO_Subscribe*> subscriptions;

  explicit CQVDataSet(int32_t typeCodeValue);

  // The concrete data set's request codes; the defaults serve none (-1).
  virtual int ReadRequest(uint32_t code, void* buffer, CQVAgent* reader);
  virtual int WriteRequest(uint32_t code, void* buffer, CQVAgent* writer);

  // 1 created; errors 9, 5, 27, 24, 13 of the entity, 3, 13, 25 and 138 here.
  int Create(CQVParam* param) override;
  // 1 open (every hold that Close kept is freed); 0 with error 9; -1.
  int Open(int32_t* error) override;
  // Locks the content exclusively and keeps it locked until the next Open;
  // open subscriptions drop to created, their subscribers get request 59
  // (pointer: the subscription's id) and the array is emptied. Lowest result.
  int Close(uint32_t timeoutMs) override;
  // Ends every wait for the content lock (the gate is set first), empties the
  // array and drops the locks. Lowest result.
  int Destroy() override;

  // Requests by code. 0 when not allowed: not created, no agent, for Read no
  // buffer; while open Read needs the lock held (by the exclusive holder when
  // there is one) and Write needs it held exclusively by the writer; Write
  // and WriteFrame keep to the owner-only rule; WriteFrame needs no lock but
  // is refused while another agent holds the lock exclusively. Otherwise the
  // slot's result (an exception gives -1).
  int Read(uint32_t code, void* buffer, CQVAgent* reader);
  int Write(uint32_t code, void* buffer, CQVAgent* writer);
  int WriteFrame(void* buffer, CQVAgent* writer);

  // The content lock for an agent: CQVRWLock::Lock's result; -2 when not
  // created, no agent, or exclusive for a non-owner under the owner-only flag.
  int Lock(CQVAgent* agent, int32_t exclusive, uint32_t timeoutMs);
  // Ends the holder's hold; with an audience, notifies every subscription but
  // the excepted one and hands a shared hold to each that accepted: the
  // holds are theirs before this hold ends, and their requests 55 are posted
  // after it, once no lock is held (the subscriptions and subscribers kept
  // alive by references meanwhile), so each subscriber is woken once and
  // finds nothing of the notifier's locked. CQVRWLock::Unlock's result; -2
  // when not allowed (not created, no holder, not held, or held exclusively
  // by another agent).
  int Unlock(CQVAgent* holder, CQVIO_Subscribe* excepted, int32_t audience, int32_t reserved, int32_t value);
  // Unlock with audience 3 when changed is not 0, else audience 0.
  int UnlockChanged(CQVAgent* holder, CQVIO_Subscribe* excepted, int32_t changed, int32_t reserved, int32_t value);

  // Removes every empty entry and every created or open subscription of the
  // agent from the array; a removed subscription that still held the
  // hand-over hold of a notification gives it back. The paced count is left
  // as it is. 1; 0 not created; -1 no agent or no entity lock.
  int RemoveSubscriber(CQVAgent* agent);
  // 1 when a created or open subscription has an open subscriber of kind 1
  // or 2 (a scheduler or process agent); 0 otherwise and when not created.
  int HasActiveSubscriber();
  // Appends the subscriber of every created or open subscription except the
  // owner, once per subscription. 1; 0 not created; -1 no memory or no entity
  // lock.
  int CollectSubscriberAgents(CQVArrayT<CQVAgent*>* out);

  // Used by CQVIO_Subscribe::Open and Close: appends (once) or removes the
  // subscription under the entity lock, counting it among the paced ones when
  // paced is set. 1 done; 0 refused (not created, or the entity lock gone).
  int AttachSubscription(CQVIO_Subscribe* subscription, bool paced);
  int DetachSubscription(CQVIO_Subscribe* subscription, bool paced);

 protected:
  ~CQVDataSet() override;

 private:
  // Held exclusively by an unlock that notifies, from its first notification
  // until its own hold has ended; releases that notify nobody take it
  // shared (see Unlock).
  std::shared_mutex notifying_;
};

// Holds an entity's lock (its auto-reset event) for a scope. A waiter whose
// entity is destroyed while it waits is passed through, and passes the wake
// on when it leaves, so no waiter is left blocked on a dropped event. Held()
// is false when the lock could not be taken or the entity was destroyed
// meanwhile; the holder then touches nothing that the lock guards.
class CQVEntityLockScope {
 public:
  explicit CQVEntityLockScope(CQVEntity& entity);
  ~CQVEntityLockScope();
  CQVEntityLockScope(const CQVEntityLockScope&) = delete;
  CQVEntityLockScope& operator=(const CQVEntityLockScope&) = delete;

  bool Held() const { return held_; }
  // Ends the hold early (the destructor then does nothing).
  void Release();

 private:
  CQVEntity& entity_;
  platform::kernel::EventHandle event_;
  bool taken_ = false;
  bool held_ = false;
};
