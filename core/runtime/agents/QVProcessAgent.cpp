#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVProcessAgent.h"

#include <algorithm>

CQVProcessAgent::CQVProcessAgent(int32_t typeCodeValue) : CQVAgent(kKindProcess, typeCodeValue) {}

int CQVProcessAgent::Create(CQVParam* param) {
  const int r = CQVAgent::Create(param);
  if (r != 1) return r;
  return FinishCreate(param);
}

int CQVProcessAgent::Open(int32_t* error) { return OpenWithHook(error); }

int CQVProcessAgent::Run(int32_t* loopResult, uint32_t* error) { return RunRequestLoop(loopResult, error); }

uint8_t CQVProcessAgent::RequestKind() const { return kQVReqKindProcess; }

void CQVProcessAgent::ReportFinished(int32_t value) { ReportToOwner(kQVAgentReqStepFinished, value, 1); }

void CQVProcessAgent::ReportFailure(int32_t value, int32_t suspendFirst) {
  ReportToOwner(kQVAgentReqStepFailed, value, suspendFirst);
}

// A step that ends leaves its step and result value as they are: only its
// report goes out.
void CQVProcessAgent::ResetWorkSteps() {}

int CQVProcessAgent::DoTerminate(uint32_t timeoutMs) {
  const int r = CloseIfOpen(timeoutMs);
  return std::min(r, CQVAgent::DoTerminate(timeoutMs));
}

int CQVProcessAgent::DoDestroy() {
  SetLifeState(0);
  int r;
  try {
    r = OnDestroy() > 0 ? 1 : -1;
  } catch (...) {
    r = -1;
  }
  return std::min(r, CQVAgent::DoDestroy());
}
