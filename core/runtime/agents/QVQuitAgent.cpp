#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVQuitAgent.h"

#include "core/runtime/agents/QVAgent.h"

int QVQuitAgent(CQVAgent* agent, uint32_t timeoutMs, int32_t* error) {
  if (agent == nullptr || agent->LifeState() != 2 || !agent->ThreadHandle() || agent->OnAgentThread()) {
    return QVStopAgent(agent, timeoutMs, error);
  }
  if (error != nullptr) *error = kQVErrNone;
  const CQVEntityRef<CQVAgent> held(agent);
  int t = 1;
  if (agent->PostRequest(kQVAgentReqQuit, timeoutMs, nullptr, nullptr) != 1) {
    t = agent->Terminate(timeoutMs);
  } else if (agent->WaitThreadEnd(timeoutMs) == 0) {
    t = agent->Terminate(timeoutMs);
  }
  if (t != 1 && error != nullptr) *error = kQVErrAgentTermination;
  return agent->CloseThread(error);
}
