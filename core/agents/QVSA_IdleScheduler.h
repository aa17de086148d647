#pragma once
// The idle scheduler "IDLE" (type code 14): the root scheduler agent that
// start-up creates, registers first, activates and starts, and below which
// every behaviour of the core runs. It receives the end reports of the other
// scheduler agents.
//
// This is its first form: it keeps the front end's idle option and entries,
// answers its activation (19) and its start (23) with 1, and accepts the end
// reports. Creating scheduler agents by type name, the front-end data set
// "APP" with its behaviour requests, the operating-system information agent
// and the GUI service come with the rest of its subsystem.

#include <cstdint>
#include <vector>

#include "core/environment/QVAppFrontendData.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"

class CQVSA_IdleScheduler : public CQVSchedulerAgent {
 public:
  CQVSA_IdleScheduler();
  ~CQVSA_IdleScheduler() override;

  // What the front end's start record gave: the idle option and the agent
  // and channel entries for the front-end data set (at most four each).
  int32_t idleOption = 0;
  std::vector<QVRunTimeEnvironement::SQVAppAgentEntry> agentEntries;
  std::vector<QVRunTimeEnvironement::SQVAppChannelEntry> channelEntries;

  // Takes the start record from the CQVSAP_IdleCreate parameter; any other
  // parameter is refused (error 3).
  int OnPreCreate(CQVParam* param) override;
  // Arms the start trigger: a start request (23) runs one processing cycle.
  int OnActivate(uint32_t* error, int64_t a, int64_t b) override;
  // The processing cycle of a start and the end reports of scheduler agents
  // are handled with 1.
  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code,
                    void* pointer) override;
};

// Makes a new idle scheduler object (the creator's reference): the factory the
// core state's start-up uses.
CQVSchedulerAgent* QVNewIdleScheduler();
