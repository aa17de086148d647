#pragma once
// "APP", the idle scheduler's front-end data set: the front end's window,
// the entry tables of its start record, and one slot for a behaviour request
// (QVBehaviourRequest writes it with 115; the idle scheduler's watcher takes
// it with a read of 115). A request that carries a completion handle cannot
// be overwritten before it is taken, so a waiting caller's request is never
// lost; a request without one that is not yet taken is replaced by the next.

#include <cstdint>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/datasets/QVUMA_BehaviourRequest.h"
#include "core/runtime/params/QVDSPParams.h"
#include "platform/messages/Msg.h"

// The buffer of requests 78 and 79: an index (clamped and written back) and
// the entry to copy out of or into the table (84 or 96 bytes).
struct SQVFrontendDefRequest {
  int32_t iIndex = 0;
  int32_t iReserved = 0;
  void* entry = nullptr;
};

class CQVDS_AppFrontend final : public CQVItemDataSet {
 public:
  // Bit of fChanged: a behaviour request is stored.
  static constexpr uint32_t kRequestStored = 0x400;

  SQVUMA_BehaviourRequest request;
  platform::messages::WindowId hFrontendWnd = platform::messages::kNoWindow;
  int32_t qInputDef = 0;
  uint8_t inputDefs[kQVFrontendDefsMax][kQVFrontendInputDefBytes] = {};
  int32_t qOutputDef = 0;
  uint8_t outputDefs[kQVFrontendDefsMax][kQVFrontendOutputDefBytes] = {};

  CQVDS_AppFrontend();

 protected:
  // Requires a CQVDSP_AppFrontend (else -1, error 3); counts outside 0..4
  // are refused with error 13.
  int OnCreate(CQVParam* param) override;

 private:
  static const SQVDataSetItemTable& Table();

  int TakeRequest(void* buffer, CQVAgent* reader);
  int StoreRequest(void* buffer, CQVAgent* writer);
  int ReadInputDef(void* buffer, CQVAgent* reader);
  int WriteInputDef(void* buffer, CQVAgent* writer);
  int ReadOutputDef(void* buffer, CQVAgent* reader);
  int WriteOutputDef(void* buffer, CQVAgent* writer);
};
