#pragma once
// The idle scheduler's data-set watcher "PA_MANAGEDS_IDLE_<n>" (process agent,
// type code 54). It subscribes to the idle scheduler's data sets and to the
// two device lists and turns every relevant change into an entry of the
// inbox "IDLE_ACTIVESUBS", followed by request 68 to the idle scheduler:
// this is how a behaviour request that a front end wrote into "APP" reaches
// the scheduler, which is never posted to by the front end itself.
//
// Entries: a behaviour request of "APP" (inbox code 115), the hand-over
// report of "MANAGE_INTERN" (122), a board request of "CURRENT_IMGCNTBOARD"
// (128, as a subscription node the inbox then owns) and the update codes of
// the device lists and resource data sets (131). Request 68 is posted only
// when the inbox had no pending change before the write, so that a burst of
// changes while the scheduler is busy leads to one request.

#include <cstdint>

#include "core/runtime/agents/QVProcessAgent.h"
#include "core/runtime/entities/QVEntity.h"

class CQVIO_Subscribe;

class CQVPA_ManageIdleDS final : public CQVProcessAgent {
 public:
  // The watched data sets, in the order of the create parameter.
  enum ESource : int32_t {
    kApp = 0,
    kResource,
    kAbsResource,
    kIntern,
    kActiveSubs,
    kImgCntBoard,
    kDevInfoIn,
    kDevInfoOut,
    kSourceCount
  };
  // The change mask each subscription wants, by source.
  static const int32_t kChangeMasks[kSourceCount];

  int32_t ids[kSourceCount];
  CQVIO_Subscribe* sources[kSourceCount];

  CQVPA_ManageIdleDS();

  // Subscribes the eight data sets in order: 1, or -1 with error 12 (no
  // data-set registry), 13 (a negative id or another parameter), 17 (the
  // registry lock), 21 (no such data set) or the subscription's error.
  int OnCreate(CQVParam* param) override;
  int OnDestroy() override;
  // Request 55 of an open subscription is forwarded; everything else is 1.
  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code, void* pointer) override;

 private:
  void ForgetSources();
  int32_t SourceOf(const CQVIO_Subscribe* subscription) const;
  // Writes one entry into the inbox and posts 68 when the inbox had nothing
  // pending. 1 written (or dropped because the inbox could not be locked);
  // -1 the write failed.
  int Forward(uint32_t code, void* record);
  int ForwardFrontendRequest(CQVIO_Subscribe* app);
  int ForwardReport(CQVIO_Subscribe* intern);
  int ForwardBoardRequest(CQVIO_Subscribe* board);
  int ForwardUpdate(CQVIO_Subscribe* source, int32_t value);
};

// Registers the watcher's class under its type code (once).
void QVRegisterManageIdleDSClass();
