#pragma once
// Input agents (cameras, displays, file loaders): kind 0, with the control
// stack that records which scheduler agent controls the agent and who waits
// for control. The active loop also dispatches the window messages of its
// thread between requests.

#include <cstdint>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVControlStack.h"

class CQVActiveAgent : public CQVAgent {
 public:
  SQVControlStack controlStack;
  // Set to 1 by construction, Close and Destroy; otherwise the derived
  // agent's.
  int32_t closedMark = 1;

  explicit CQVActiveAgent(int32_t typeCodeValue);

  // CQVAgent::Create, the control stack (error 28 when already valid) and
  // OnCreate (exception: error 138); life state 1.
  int Create(CQVParam* param) override;
  // CQVAgent::Open and OnOpen; activation 0, life state 2.
  int Open(int32_t* error) override;
  // Removes the agent from the control stack (handing control on when it was
  // the controller) under the entity lock, then CQVAgent::ReleaseAgent.
  int ReleaseAgent(CQVAgent* agent) override;
  // The request loop (window messages served between requests).
  int Run(int32_t* loopResult, uint32_t* error) override;

  // Display agents' queue checks. 1 when a request 110 whose extra value
  // shares a bit with mask (any, for mask 0) is queued, else 0; -1 guard.
  int HasQueuedCode110(uint32_t mask, uint32_t timeoutMs);
  // Removes every queued 66 and a 65 directly behind a removed one. 1
  // removed, 0 none, -1 guard.
  int RemoveQueuedCode66();

 protected:
  // Close: suspended and OnClose when open, waiting controllers told.
  int DoTerminate(uint32_t timeoutMs) override;
  // Life state 0, OnDestroy, control stack destroyed.
  int DoDestroy() override;
  SQVControlStack* ControlStack() override { return &controlStack; }
  uint8_t RequestKind() const override;
  // Without controller the agent has nothing left to do.
  bool EndsWithoutController() const override;
  // Display agents of type 4 and 5 hand a closed input to their handler;
  // other input agents end their work.
  void OnDataSetClosed(CQVIO_Subscribe* subscription, uint32_t* error) override;
  // Error 67: an agent with a controller reports its end to the agents that
  // work with it (ReportEnd), failing that (or without controller) it
  // reports failure.
  void EndWithClosedInput(uint32_t* error);
};
