#pragma once
// Process agents: one processing step owned by a scheduler agent (kind 2).
// They report to their owner (kQVAgentReqStepFinished, ...Failed, ...Crashed)
// and answer with -1 the requests whose rows leave process agents out (the
// input agents' and the display requests).

#include <cstdint>

#include "core/runtime/agents/QVAgent.h"

class CQVProcessAgent : public CQVAgent {
 public:
  explicit CQVProcessAgent(int32_t typeCodeValue);

  // CQVAgent::Create and OnCreate; life state 1.
  int Create(CQVParam* param) override;
  int Open(int32_t* error) override;
  int Run(int32_t* loopResult, uint32_t* error) override;

 protected:
  uint8_t RequestKind() const override;
  // Reports go to the owner (kQVAgentReqStepFinished, kQVAgentReqStepFailed).
  void ReportFinished(int32_t value) override;
  void ReportFailure(int32_t value, int32_t suspendFirst) override;
  void ResetWorkSteps() override;
  int DoTerminate(uint32_t timeoutMs) override;
  int DoDestroy() override;
};
