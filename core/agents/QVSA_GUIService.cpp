#include "core/agents/QVSA_GUIService.h"

#include "core/agents/QVOwnDataSet.h"
#include "core/agents/QVSyncPayload.h"
#include "core/records/datasets/QVDS_GUIService.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVSAPParams.h"

CQVSA_GUIService::CQVSA_GUIService() : CQVSchedulerAgent(kQVTypeGUIService) {}

int CQVSA_GUIService::OnCreate(CQVParam* param) {
  const CQVSAP_GUIService* p = QVAcceptCreateParam<CQVSAP_GUIService>(param);
  if (p == nullptr) return -1;
  int32_t error = kQVErrNone;
  ownSubscription = QVMakeOwnDataSet(this, new CQVDS_GUIService(), name, &error);
  if (ownSubscription == nullptr) {
    param->error = error != kQVErrNone ? error : kQVErrCreateDataSet;
    return -1;
  }
  creationFlags = p->value;
  trigger.SetMask(1);
  return 1;
}

int CQVSA_GUIService::OnClose(uint32_t timeoutMs) {
  (void)timeoutMs;
  // The subscription list closes the subscription itself.
  ownSubscription = nullptr;
  return 1;
}

int CQVSA_GUIService::OnDestroy() {
  ownSubscription = nullptr;
  creationFlags = 0;
  return 1;
}

int CQVSA_GUIService::HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code,
                                    void* pointer) {
  if (error != nullptr) *error = kQVErrNone;
  if (result != nullptr) *result = 1;
  if (cycleFlag == 0 && QVSyncPayloadMissing(code, pointer)) {
    if (result != nullptr) *result = -1;
    return 1;
  }
  if (code == kQVAgentReqDataSetChanged) {
    auto* s = static_cast<CQVIO_Subscribe*>(pointer);
    if (s != nullptr && s->IsLocked()) s->Unlock(0, 0);
  }
  return 1;
}
