#pragma once
// Process agents: one processing step owned by a scheduler agent (kind 2).
// They report to their owner (46 done, 47 failed, 48 crashed) and answer the
// input agents' requests (1, 26, 27, 30) and the display requests with -1.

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
  int DoTerminate(uint32_t timeoutMs) override;
  int DoDestroy() override;
};
