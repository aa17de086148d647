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

 protected:
  // The input agent's loop without window messages, on the passive column.
  uint8_t RequestKind() const override;
  void OnDataSetClosed(CQVIO_Subscribe* subscription, uint32_t* error) override;
};
