#pragma once
// The link between a subscriber agent and a data set: CQVInterOb holds its
// fields and the notification; CQVIO_Subscribe is the concrete subscription.
// The entity's activation is the armed state: 2 armed (accepts
// notifications), 1 disarmed (notified or holding a lock), 0 closed.
//
// This is the first form that the agents and their request loops need: the
// life cycle, Notify, arming, giving holds back, re-arming after a cycle and
// the queries the loop makes. Locking through a subscription for reading and
// writing (Lock, LockForWrite, Read, Write, DiscardChanges) is added with the
// data-set mechanism.

#include <cstdint>

#include "core/runtime/QVEntity.h"
#include "core/runtime/QVParam.h"

class CQVAgent;
class CQVDataSet;

class CQVInterOb : public CQVEntity {
 public:
  CQVAgent* subscriber = nullptr;
  // 0 no subscriber, 2 the front-end transceiver (type 9), 1 any other.
  int32_t subscriberClass = 0;
  CQVAgent* dataSetOwner = nullptr;
  CQVDataSet* dataSet = nullptr;
  // options.threshold is the time threshold of a paced subscription.
  SQVSubscribeOptions options;
  // 0 no hold, 1 shared (read or hand-over), 3 exclusive.
  int32_t holdMode = 0;
  // 0 to the handler, 1 an input of the processing cycle, 2 paces others.
  int32_t deliveryMode = 0;
  int32_t modeAtNotification = 0;
  int32_t pending = 0;
  int32_t value = 0;
  // Which subscriber classes the next unlock through this subscription
  // notifies (bit 0 agents, bit 1 the transceiver).
  int32_t audience = 0;
  int32_t keep = 0;
  int32_t deferred = 0;
  int32_t pendingOptionMask = 0;
  int32_t pendingOptionValues = 0;
  // 0 to 2, or 3 for none.
  int32_t pendingDeliveryMode = 3;

  // 1 accepted (disarmed, holding, request 55 posted to the subscriber), 0
  // not.
  virtual int Notify(int32_t changeKind, int32_t audienceBits, uint32_t tick, int32_t notifiedValue);

 protected:
  CQVInterOb();
};

class CQVIO_Subscribe final : public CQVInterOb {
 public:
  CQVIO_Subscribe();

  int Create(CQVParam* param) override;
  // Appends itself to its data set's array (under the data-set registry).
  int Open(int32_t* error) override;
  // Gives its hold back and leaves its data set's array.
  int Close(uint32_t timeoutMs) override;
  int Destroy() override;

  // 1 armed (or already holding), 0 a party is not open.
  int Arm();
  // 1; -1 when giving a hold back failed. *hadHold is 1 when it was
  // disarmed and holding.
  int Disarm(int32_t* hadHold);
  // After a processing cycle: gives the hand-over hold back, or keeps it once
  // when keep is set (re-delivering a deferred notification). 1 / 0 / -1.
  int Rearm(int32_t keepFlag);
  // Gives the hold back and re-arms: the data set's unlock result; -2 when
  // it holds nothing.
  int Unlock(int32_t reserved, int32_t notifiedValue);
  // Applies a pending option change and delivery mode. 1, 0 not created.
  int ApplyPendingOptions();
  // True when set (or already set).
  bool SetThreshold(uint32_t tick, int32_t force);
  int ResetThreshold();

  // Queries under the subscription's lock; false when not created.
  bool IsLocked();
  bool IsPaced();
  bool IsReady();
  bool HoldsNotifiedLock();
  // A notification is valid while the subscription is disarmed, holds,
  // has it pending and the delivery mode did not change since. A holding
  // subscription whose notification is no longer valid gives its hold back.
  // *modeOneWithoutValue: delivery mode 1 and value 0.
  bool CheckNotification(int32_t* modeOneWithoutValue);
  // A notification that arrives while the hold is kept only marks itself
  // deferred: true (deferred flag set) when the keep flag is set.
  bool DeferIfKept();

 private:
  bool TakeLock();
  void ReleaseLock();
  // Threshold -1 for a paced subscription, else 0; the lock is held.
  void ResetThresholdLocked();
};
