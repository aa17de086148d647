#include "core/agents/QVOwnDataSet.h"

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVCreateParams.h"

CQVIO_Subscribe* QVMakeOwnDataSet(CQVAgent* agent, CQVDataSet* made, const char* name, int32_t* error,
                                  CQVDataSetCreateParam* param, const SQVSubscribeOptions* options) {
  int32_t ignored = 0;
  if (error == nullptr) error = &ignored;
  if (made == nullptr) {
    *error = kQVErrCreateDataSet;
    return nullptr;
  }
  CQVDataSetCreateParam plain;
  CQVDataSetCreateParam& p = param != nullptr ? *param : plain;
  p.core = agent->core;
  p.defaultTimeout = agent->defaultTimeout;
  p.pOwner = agent;
  if (p.SetName(name) != 1 || QVNextInstanceNumber(agent->core, &p.id, agent->defaultTimeout) != 1) {
    made->Release();
    *error = kQVErrParamMismatch;
    return nullptr;
  }
  if (made->Create(&p) != 1) {
    *error = p.error != kQVErrNone ? p.error : kQVErrCreateDataSet;
    made->Release();
    return nullptr;
  }
  SQVSubscribeOptions none;
  CQVIO_Subscribe* subscription = nullptr;
  const int r = agent->subscriptions.Subscribe(made, options != nullptr ? options : &none, 0, error, &subscription);
  if (r != 1) {
    // Not taken into the agent's list: the data set goes with the reference.
    made->Destroy();
  }
  made->Release();
  return r == 1 ? subscription : nullptr;
}
