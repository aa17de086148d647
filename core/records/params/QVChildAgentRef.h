#pragma once
// What the 3D-model calibration keeps about each process agent it starts:
// which agent, under which name and kinds it was created, and a value of the
// caller's. Resetting the record and the array of records belong to the
// calibration agent. In memory only (it holds pointers).

#include <cstddef>
#include <cstdint>
#include <type_traits>

class CQVAgent;

struct SQVChildAgentRef {
  uint64_t qState = 0;
  int32_t idAgent = -1;
  // The agent's type code and its kind (input, scheduler, process).
  uint32_t tAgent = 0;
  uint32_t tAgentSub = 0;
  // Not owned.
  CQVAgent* pAgent = nullptr;
  // The agent's name as registered; zero-terminated.
  char strAgentName[72] = {};
  uint32_t value = 0;
  void* pData = nullptr;
  int32_t index = -1;
  uint32_t flags = 0;

  // Fills the record from agent: state 0, id, type code, kind, the agent
  // itself, its name, value, no data, index -1, flags 0. 1; 0 without an
  // agent (the record unchanged).
  int InitFromAgent(CQVAgent* agent, uint32_t callerValue) noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVChildAgentRef>);
static_assert(offsetof(SQVChildAgentRef, idAgent) == 8);
static_assert(offsetof(SQVChildAgentRef, pAgent) == 24);
static_assert(offsetof(SQVChildAgentRef, strAgentName) == 32);
static_assert(offsetof(SQVChildAgentRef, value) == 104);
static_assert(offsetof(SQVChildAgentRef, pData) == 112);
static_assert(offsetof(SQVChildAgentRef, index) == 120);
static_assert(sizeof(SQVChildAgentRef) == 128);
