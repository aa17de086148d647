#pragma once
// The passive agent: the front-end transceiver (type code 9). It shares the
// input agent's life cycle and control stack and differs only in its loop,
// which waits without dispatching window messages and answers with -1 the
// requests whose rows leave passive agents out (the display requests).

#include <cstdint>

#include "core/runtime/agents/QVActiveAgent.h"

class CQVPassiveAgent : public CQVActiveAgent {
 public:
  static constexpr int32_t kTypeCode = 9;
  CQVPassiveAgent();
  int Run(int32_t* loopResult, uint32_t* error) override;
};
