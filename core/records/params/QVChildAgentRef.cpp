#include "core/records/params/QVChildAgentRef.h"

#include <cstring>

#include "core/runtime/agents/QVAgent.h"

static_assert(sizeof(SQVChildAgentRef::strAgentName) == kQVNameChars);

int SQVChildAgentRef::InitFromAgent(CQVAgent* agent, uint32_t callerValue) noexcept {
  if (agent == nullptr) return 0;
  qState = 0;
  idAgent = agent->id;
  tAgent = static_cast<uint32_t>(agent->typeCode);
  tAgentSub = static_cast<uint32_t>(agent->kind);
  pAgent = agent;
  std::memcpy(strAgentName, agent->name, sizeof strAgentName);
  // The agent's name field is terminated by its setter; keep the copy so
  // whatever it holds.
  strAgentName[sizeof strAgentName - 1] = '\0';
  value = callerValue;
  pData = nullptr;
  index = -1;
  flags = 0;
  return 1;
}
