#include "core/runtime/agents/QVPassiveAgent.h"

CQVPassiveAgent::CQVPassiveAgent() : CQVActiveAgent(kTypeCode) {}

uint8_t CQVPassiveAgent::RequestKind() const { return kQVReqKindPassive; }

void CQVPassiveAgent::OnDataSetClosed(CQVIO_Subscribe*, uint32_t* error) {
  // The front-end transceiver outlives the data sets it serves.
  if (typeCode == kTypeCode) return;
  EndWithClosedInput(error);
}
