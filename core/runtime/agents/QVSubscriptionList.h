#pragma once
// The subscriptions of one agent (a member of every CQVAgent): the
// subscriptions themselves, the agent's own data sets, and the providers
// (the owners of the data sets it subscribes to, each once).
//
// The list is the agent's: its own thread changes it (or another thread
// while the agent's thread does not run).

#include <cstdint>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/entities/QVEntityList.h"
#include "core/runtime/entities/QVParam.h"

class CQVAgent;
class CQVDataSet;
class CQVIO_Subscribe;

struct SQVSubscriptionList {
  // 1 valid.
  int32_t state = 0;
  CQVAgent* owner = nullptr;
  // Holds one reference on each subscription.
  SQVEntityList list;
  // Own data sets hold one reference each (an open one is also held by the
  // data-set registry); providers hold none.
  CQVArrayT<CQVDataSet*> ownDataSets;
  CQVArrayT<CQVAgent*> providers;

  SQVSubscriptionList() = default;
  SQVSubscriptionList(const SQVSubscriptionList&) = delete;
  SQVSubscriptionList& operator=(const SQVSubscriptionList&) = delete;
  ~SQVSubscriptionList() { Clear(); }

  // Creates a subscription of the owner to the data set (an own data set when
  // the owner owns it). 1 (*out set when given); 0 list not valid (error 12);
  // -1 with error 5, 77, 11, 13, 32, 34 or the creation error.
  int Subscribe(CQVDataSet* dataSet, const SQVSubscribeOptions* options, int32_t deliveryMode, int32_t* error,
                CQVIO_Subscribe** out = nullptr);
  // Clears *subscription, unlinks, closes (when open) and deletes it; drops
  // its provider when no other subscription has that owner. 1 (error 0, or
  // 77 when it was not in the list); 0 with error 5.
  int Unsubscribe(CQVIO_Subscribe** subscription, uint32_t timeoutMs, int32_t* error);
  // Disarms every subscription, giving holds back. 1; -1 error 58; 0 error 12.
  int DisarmAll(int32_t* error);
  // Arms every subscription; 1, or the first result other than 1.
  int ArmAll();
  // At the start of a cycle: pacing subscriptions (delivery mode 2) set the
  // threshold of their data set's paced subscriptions. 1 / -1 / 0.
  int SetPacedThresholds(uint32_t tick);
  // Takes an own data set out of the data-set registry (when open), closes,
  // destroys and releases it, and drops it from the own data sets. 1 (error
  // 0); 0 list not valid (error 12); -1 with error 5 (no owner), 23 (no own
  // data set with that id) or 81 (it could not be taken out of the registry
  // or closed cleanly; it is gone all the same).
  int DestroyOwnDataSet(int32_t id, uint32_t timeoutMs, uint32_t* error);
  // Deletes every subscription (without closing it) and destroys every own
  // data set that is not open; frees the arrays; not valid, no owner. 1.
  int Clear();

  // The subscription with that id, or null.
  CQVIO_Subscribe* FindById(int32_t id) const;
  bool HasProvider(const CQVAgent* agent) const;
  void RemoveProvider(const CQVAgent* agent);
};
