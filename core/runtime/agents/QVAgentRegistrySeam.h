#pragma once
// What the agent runtime needs of the agent registry, which is built on top
// of it: finding the idle scheduler "IDLE" (end and crash reports go there),
// finding a registered scheduler agent by id (a closing agent releases the
// scheduler agents it links), and telling the registry that a scheduler
// agent's state or step changed. The registry installs itself here; until
// then nothing is found and nothing is told.

#include <cstdint>
#include <memory>

#include "core/runtime/agents/QVAgentLinkList.h"
#include "core/runtime/entities/QVEntity.h"

class CQVAgent;

// What the registry's node of a scheduler agent says of it.
struct SQVAgentNodeState {
  int32_t typeCode = 61;
  int32_t activation = 3;
  int32_t step = 0;
};

class CQVAgentRegistrySeam {
 public:
  virtual ~CQVAgentRegistrySeam() = default;
  // The agent named "IDLE", looked up under the registry's shared lock with
  // the time-out. 1 with a reference in *out; 0 when the registry is not
  // ready or has no such agent; -1 when its lock was not obtained.
  virtual int FindIdle(uint32_t timeoutMs, CQVEntityRef<CQVAgent>* out) = 0;
  // A registered agent by id; results as FindIdle.
  virtual int FindById(int32_t id, uint32_t timeoutMs, CQVEntityRef<CQVAgent>* out) = 0;
  // A scheduler agent's life state (what 1) or activation (what 2) changed.
  virtual void StateChanged(CQVAgent* agent, int32_t what, int32_t value) {
    (void)agent;
    (void)what;
    (void)value;
  }
  // Request 6 to the scheduler agents of the entries: their control over
  // the input agent was revoked. This default finds each by id. 1.
  virtual int PostControlRevoked(const CQVArrayT<SQVLinkEntry>& entries, int32_t inputAgentId,
                                 uint32_t timeoutMs);
  // The node of a registered agent, read under the registry's shared lock
  // with the time-out. 1 with *out filled; 0 when the registry is not ready
  // or has no node of that id; -1 when its lock was not obtained. This
  // default knows no nodes.
  virtual int GetNodeState(int32_t id, uint32_t timeoutMs, SQVAgentNodeState* out) {
    (void)id;
    (void)timeoutMs;
    (void)out;
    return 0;
  }
  // A scheduler agent's step changed (step, value).
  virtual void StepChanged(CQVAgent* agent, int32_t step, int32_t value) {
    (void)agent;
    (void)step;
    (void)value;
  }
};

// Installs the registry (null removes it). Calls in progress keep the one
// they started with.
void QVSetAgentRegistrySeam(std::shared_ptr<CQVAgentRegistrySeam> seam);
// The installed registry, or null.
std::shared_ptr<CQVAgentRegistrySeam> QVGetAgentRegistrySeam();

// Shorthands: 0 when no registry is installed.
int QVFindIdleAgent(uint32_t timeoutMs, CQVEntityRef<CQVAgent>* out);
int QVFindRegisteredAgent(int32_t id, uint32_t timeoutMs, CQVEntityRef<CQVAgent>* out);
int QVGetRegisteredAgentState(int32_t id, uint32_t timeoutMs, SQVAgentNodeState* out);
// Request 6 to the scheduler agents of the entries, through the installed
// registry. Used by the control
// stacks of input agents. 1; 0 when no registry is installed.
int QVPostControlRevoked(const CQVArrayT<SQVLinkEntry>& entries, int32_t inputAgentId, uint32_t timeoutMs);
