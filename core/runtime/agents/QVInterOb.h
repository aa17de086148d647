#pragma once
// The link between a subscriber agent and a data set: CQVInterOb holds its
// fields and the notification; CQVIO_Subscribe is the concrete subscription,
// the subscriber's handle on the data set. Through it the subscriber locks
// the data set shared or exclusive, reads and writes request codes while it
// holds the lock, and is told when the data set changed (request 55, with a
// shared hand-over hold) or closed (request 59).
//
// The entity's activation is the armed state: 2 armed (accepts
// notifications), 1 disarmed (notified or holding a lock), 0 closed.
//
// A hold is given back by exactly one party: whoever clears the hold mode
// under the subscription's entity lock (its own Unlock, Disarm, Rearm,
// Close, or the data set's RemoveSubscriber). A lock through the subscription
// records its hold mode only once the data set's lock was obtained, so a hold
// that does not exist yet is never given back. Subscription operations
// release their own entity lock before they call into the data set; only the
// data set takes a subscription's entity lock under its own (Notify, Close).
//
// A subscription holds a reference on its data set from Create to Destroy
// (or its last release) and leaves the data set's array before it goes.

#include <cstdint>

#include "core/runtime/entities/QVEntity.h"
#include "core/runtime/entities/QVParam.h"

class CQVAgent;
class CQVDataSet;

class CQVInterOb : public CQVEntity {
 public:
  CQVAgent* pAgent = nullptr;
  // 0 no subscriber, 2 the front-end transceiver (type 9), 1 any other.
  int32_t tSubscriber = 0;
  // The data set's owner when the subscription was created (null when the
  // data set was neither created nor open then).
  CQVAgent* pOwner = nullptr;
  CQVDataSet* pDataSet = nullptr;
  // options.tmThreshold is the time threshold of a paced subscription.
  SQVSubscribeOptions options;
  // 0 no hold, 1 shared (read or hand-over), 3 exclusive.
  int32_t tLockMode = 0;
  // 0 to the handler, 1 an input of the processing cycle, 2 paces others.
  int32_t tDelivery = 0;
  int32_t tDeliveryAtNotify = 0;
  int32_t bHandOver = 0;
  int32_t valNotify = 0;
  // Which subscriber classes the next unlock through this subscription
  // notifies (bit 0 agents, bit 1 the transceiver).
  int32_t fUnlockChange = 0;
  int32_t keep = 0;
  int32_t bRepost = 0;
  int32_t fPendingMask = 0;
  int32_t fPendingValue = 0;
  // 0 to 2, or 3 for none.
  int32_t tPendingDelivery = 3;

  // Accepted when the subscription is open and armed, (kind & kind mask) and
  // (audience & subscriber class) are not 0 and tick >= the threshold
  // (unsigned): disarmed, holding the hand-over hold, request 55 posted to the
  // subscriber. A notification whose request cannot be queued is not
  // accepted. 1 accepted, 0 not.
  virtual int Notify(int32_t changeKind, int32_t audienceBits, uint32_t tick, int32_t notifiedValue);

  // Notify in two halves, for the data set that notifies many subscriptions
  // and hands their holds over before it tells them, outside its locks.
  // Accept: true when the notification is accepted (the state changes as
  // Notify's). Deliver: posts request 55 to the subscriber (the one the
  // subscription had when it accepted, kept alive by the caller; null when it
  // was already on its way out); false when it could not be queued and the
  // notification was taken back (the caller then ends the hold it had added
  // for it).
  bool AcceptNotification(int32_t changeKind, int32_t audienceBits, uint32_t tick, int32_t notifiedValue);
  bool DeliverNotification(CQVAgent* subscriber);

 protected:
  CQVInterOb();

 private:
  // What an accepted notification replaced, for taking it back.
  int32_t modeBeforeNotification_ = 0;
  int32_t valueBeforeNotification_ = 0;
};

class CQVIO_Subscribe final : public CQVInterOb {
 public:
  // Mode bits of Lock.
  enum : int32_t { kLockRead = 1, kLockWrite = 2 };

  CQVIO_Subscribe();

  // 1 created; 0 (error 9) when not in state 0; -1 with error 5, 24 or 13 of
  // the entity, 3 (parameter kind) or 13 (parameter check); a failed Create
  // leaves the subscription destroyed.
  int Create(CQVParam* param) override;
  // Appends itself to its data set's array (under the data-set registry). 1;
  // 0 with error 9 when not created; -1 with error 10 (no created
  // subscriber), 12 (registry not ready), 17 (registry lock) or 58 (data set
  // not registered or not attachable); a failed Open leaves it created.
  int Open(int32_t* error) override;
  // Gives its hold back (the others notified with its recorded audience),
  // leaves its data set's array and drops to created. 1.
  int Close(uint32_t timeoutMs) override;
  // Leaves the data set's array, drops its reference and clears every
  // field. 1, or -1 when an event handle did not close.
  int Destroy() override;

  // Takes the data set's lock through the subscription (exclusive with the
  // write bit): the data set's Lock result; 0 when it already holds a lock
  // (or a lock is being taken through it); -2 when not open or neither mode
  // bit is set. A failed lock re-arms an open subscription.
  int Lock(int32_t mode, uint32_t timeoutMs);
  // Takes the lock exclusively, first giving back a shared hold it had
  // (*gaveBack then 1). 1 / the lock's result / the give-back's failure; -2
  // when it holds the exclusive hold already or is not open.
  int LockForWrite(int32_t* gaveBack, uint32_t timeoutMs);
  // Gives the hold back and re-arms: the data set's unlock result (the
  // recorded audience is notified, this subscription excepted); -2 when it
  // holds nothing, or when its own lock does not exist (re-armed without
  // giving a hold back).
  int Unlock(int32_t reserved, int32_t notifiedValue);
  // The data set's Read / Write with the subscriber as the agent; 0 unless
  // the subscription holds a lock with the read (any hold) or write
  // (exclusive) right.
  int Read(uint32_t code, void* buffer);
  int Write(uint32_t code, void* buffer);
  // While it holds a lock: the next unlock notifies nobody; true. Otherwise
  // false.
  bool DiscardChanges();

  // 1 armed (or already holding), 0 a party is not open, -1 no lock.
  int Arm();
  // 1; -1 when giving a hold back failed. *hadHold is 1 when it was
  // disarmed and holding.
  int Disarm(int32_t* hadHold);
  // After a processing cycle: gives the hand-over hold back, or keeps it once
  // when keep is set (re-delivering a deferred notification). 1 / 0 / -1.
  int Rearm(int32_t keepFlag);
  // Applies a pending option change and delivery mode. 1, 0 not created.
  int ApplyPendingOptions();
  // True when set (or already set).
  bool SetThreshold(uint32_t tick, int32_t force);
  int ResetThreshold();

  // Queries under the subscription's lock; false when not created.
  bool IsLocked();
  bool IsPaced();
  bool IsReady();
  bool IsModeOneWithoutValue();
  bool HasValue();
  bool HoldsNotifiedLock();
  // A notification is valid while the subscription is disarmed, holds,
  // has it pending and the delivery mode did not change since. A holding
  // subscription whose notification is no longer valid gives its hold back.
  // *modeOneWithoutValue: delivery mode 1 and value 0.
  bool CheckNotification(int32_t* modeOneWithoutValue);
  // A notification that arrives while the hold is kept only marks itself
  // deferred: true (deferred flag set) when the keep flag is set.
  bool DeferIfKept();

 protected:
  // The subscription list owns subscriptions; the last release deletes them.
  ~CQVIO_Subscribe() override;

 private:
  friend class CQVDataSet;

  // Threshold -1 for a paced subscription, else 0; the lock is held.
  void ResetThresholdLocked();
  // Clears a hold it has (disarmed, hold mode set) under the lock and gives
  // it back through the data set with the recorded audience. 1 nothing held
  // or given back; -1 the give-back failed. *hadHold as Disarm.
  int GiveBackHold(int32_t* hadHold, int32_t activationAfter, bool clearKeep);
  // For CQVDataSet::RemoveSubscriber (the data set's entity lock held): clears
  // the hand-over hold of a pending notification; true when it had one, and
  // the caller gives it back.
  bool TakeNotifiedHold();
  // Leaves the data set's array and drops the reference on it.
  void LeaveDataSet();

  // A Lock through the subscription waits for the data set's lock.
  int32_t locking_ = 0;
  // The paced flag under which it joined its data set's array.
  bool attachedPaced_ = false;
};

// Reads a code from the subscribed data set: takes a read lock with the
// subscription's default time-out (a lock it already holds is used as it
// is), reads, and releases the lock only when this call took it. The read
// result; -1 for a null buffer, a subscription not open, or no hold.
int QVReadSubscribedDataSet(void* buffer, uint32_t code, CQVIO_Subscribe** subscription);

// The subscriber's read and write locks through a subscription, for its own
// thread: a notification whose hold the lock takes over (or gives back) is
// consumed, its queued requests 55 removed. 1 holding; -1 not; 0 the
// subscription is not open.
int QVReadLockSubscription(CQVAgent* agent, CQVIO_Subscribe* subscription);
int QVWriteLockSubscription(CQVAgent* agent, CQVIO_Subscribe* subscription);
