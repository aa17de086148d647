#include "core/runtime/agents/QVPassiveAgent.h"

CQVPassiveAgent::CQVPassiveAgent() : CQVActiveAgent(kTypeCode) {}

int CQVPassiveAgent::Run(int32_t* loopResult, uint32_t* error) {
  return RunRequestLoop(EQVLoopFlavour::kPassive, loopResult, error);
}
